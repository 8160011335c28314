#pragma once
// The settings and account screens against the stand-in server: the
// helpers' fixture (real store, stand-in server, the channel) in a 1280x800
// window with the app's frame, signed in as me with a sign-in number; my
// organisation "Garden Works" and Bob's "Bob's Bakery", shared with me.
#include "../helpers/helper_fixture.h"
#include "screenshots.h"

#include "models/user_setting.h"
#include "providers/api/endpoint_guid.h"
#include "services/settings_save_queue.h"
#include "views/window_frame.h"

#include <QAbstractButton>
#include <QLabel>

namespace kxtest {

inline const QString kSettingsOrg = QStringLiteral("d5000000-0000-4000-8000-000000000001");
inline const QString kSettingsShared = QStringLiteral("d5000000-0000-4000-8000-000000000002");

class SettingsFixture : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        if (HasFatalFailure()) return;
        kx::SettingsSaveQueue::reset();
        auto &st = server->state();
        kx::testserver::User *me = st.user(kMe);
        ASSERT_NE(me, nullptr);
        me->countryCode = QStringLiteral("+84");
        me->phone = QStringLiteral("901234567");
        me->object["Name"] = "Ann";
        addAccount(kSettingsOrg, QStringLiteral("Garden Works"), kMe);
        addAccount(kSettingsShared, QStringLiteral("Bob's Bakery"), kBob);
        endpoints().accountOwner.erase(kSettingsShared);
        endpoints().sharedAccounts[kMe] = {kSettingsShared};
        endpoints().codeValue = QStringLiteral("4711");
        auto *auth = kx::Data::authInfo().get();
        auth->countryCode = QStringLiteral("+84");
        auth->phone = QStringLiteral("901234567");
        auto user = kx::ObjectModel::empty(kMe);
        user->objectTypeID = kx::ObjectTypes::User;
        user->name = QStringLiteral("Ann");
        kx::Data::setUser(user);
        auto settings = std::make_shared<kx::UserSetting>();
        settings->accountMode = kx::AccountMode::SIMPLE;
        kx::Data::setUserSettings(settings);
        application().setUserSettings(*settings);

        // The window as the app has it: the kept frame around framed pages.
        if (navigator) navigator->removeObserver(&kx::NavigatorHistory::instance());
        window.reset();
        QCoreApplication::processEvents();
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        navigator->setRouteFactory([](const kx::RouteSettings &settings) -> QWidget * {
            if (settings.name == QLatin1String("/home"))
                return new kx::PlaceholderScreen(settings.name, settings.name, {}, kx::Navigator::framedPageHost());
            return kx::AppRoutes::onGenerateRoute(settings);
        });
        kx::WindowFrame::install(navigator);
        navigator->addObserver(&kx::NavigatorHistory::instance());
        kx::Registry::instance().setNavigator(navigator);
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        kx::SettingsSaveQueue::reset();
        HelperFixture::TearDown();
    }

    void addAccount(const QString &id, const QString &name, const QString &owner)
    {
        kx::testserver::User account(id, name);
        account.object = Json{{"ObjectID", kx::ss(id)},
                              {"ObjectTypeID", kx::ss(QString(kx::ObjectTypes::User))},
                              {"ObjectOwnerID", kx::ss(owner)},
                              {"Name", kx::ss(name)}};
        server->state().addUser(account);
        if (owner == kMe) endpoints().accountOwner[id] = kMe;
    }

    // Opens a route and waits until its page is current.
    template <typename T>
    T *openPage(const QString &route)
    {
        kx::spawn(navigator->pushNamed(route));
        T *page = nullptr;
        waitFor([&] { return (page = qobject_cast<T *>(navigator->currentPage())) != nullptr; });
        return page;
    }
    template <typename T>
    T *current() const
    {
        return qobject_cast<T *>(navigator->currentPage());
    }

    int requests(const char *guid) const { return int(server->requestsTo(QString::fromLatin1(guid)).size()); }
    // The settings map the server keeps for `user`.
    Json serverSettings(const QString &user = kMe) { return endpoints().userSettings[user]; }
    // The newest toast, the queued ones let run first.
    QString lastToast()
    {
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && o->pendingToasts() > 0 && i < 50; ++i) {
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
        return toastText();
    }
    // Lets every toast go, so the next one is the one asked about.
    void clearToasts()
    {
        for (int i = 0; i < 5; ++i) {
            advance(kx::Overlay::kToastMs * 3);
            QCoreApplication::processEvents();
        }
    }
    // A click on the middle of `w`.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Every text of the labels under `root` whose object name is `name`.
    static QStringList texts(QWidget *root, const QString &name)
    {
        QStringList out;
        for (QLabel *l : root->findChildren<QLabel *>(name))
            if (l->isVisibleTo(root)) out << l->text();
        return out;
    }
    static TestServer::Fault failOn(const char *guid, int times = 1)
    {
        auto fault = TestServer::Fault::tokenRejected(Json("500"), QByteArray("Settings store is down"));
        fault.times = times;
        return fault.on(QString::fromLatin1(guid));
    }
};

} // namespace kxtest
