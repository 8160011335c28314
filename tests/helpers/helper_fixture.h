#pragma once
// The helpers end to end: the caches' fixture (real store, stand-in server,
// the process's channel) with the object and application caches opened for
// me and wired in as at start-up, plus a shown window whose global navigator builds
// the app's routes and reports to the navigation history, a fake launcher
// behind the real gate, and a file cache in the temporary folder.
#include "../caches/cache_fixture.h"
#include "routed_window.h"

#include "endpoint_handlers.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/navigator_history.h"
#include "app_routes.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/cache_lookup.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "platform/permissions.h"
#include "platform/preferences.h"
#include "services/application_service.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "services/secret_store.h"
#include "views/screens/placeholder_screen.h"
#include "spawn.h"
#include "registry.h"

#include <QVBoxLayout>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kxtest {

class HelperFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        if (HasFatalFailure()) return;
        kx::Config::notificationReceiverId = kNotifier;
        kx::NavigatorHistory::reset();
        kx::DataHelper::setFileCacheRoot(dir.filePath(QStringLiteral("files")));
        kx::Preferences::setFolder(dir.filePath(QStringLiteral("prefs")));
        kx::Config::serverName = QStringLiteral("cloud");
        wireApp();
        await(objects().init());
        await(application().init());
        launcher = std::make_shared<kx::FakeLauncher>();
        kx::Registry::instance().setLauncher(launcher.get());

        window = std::make_unique<QWidget>();
        window->resize(480, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        // Home is only the bottom of the stack here: the real one pages its
        // chat list from the server and stores it while the tests run.
        navigator->setRouteFactory([](const kx::RouteSettings &settings) -> QWidget * {
            if (settings.name == QLatin1String("/home")) return new kx::PlaceholderScreen(settings.name, settings.name);
            return kx::AppRoutes::onGenerateRoute(settings);
        });
        navigator->addObserver(&kx::NavigatorHistory::instance());
        kx::Registry::instance().setNavigator(navigator);
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (navigator) navigator->removeObserver(&kx::NavigatorHistory::instance());
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::NavigatorHistory::reset();
        kx::KxLocalization::reset();
        kx::DataHelper::setFileCacheRoot({});
        kx::Preferences::reset();
        kx::Preferences::setFolder({});
        CacheFixture::TearDown();
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    static kx::ObjectService &objects() { return kx::Registry::instance().objects(); }
    static kx::ApplicationService &application() { return kx::Registry::instance().applicationService(); }

    // An object the stand-in server holds, owned by me unless said otherwise.
    void serverObject(const QString &id, const QString &type, const QString &name, const QString &owner = kMe)
    {
        server->state().objects[kx::ss(id)] = Json{{"ObjectID", kx::ss(id)},
                                                   {"ObjectTypeID", kx::ss(type)},
                                                   {"ObjectOwnerID", kx::ss(owner)},
                                                   {"Name", kx::ss(name)},
                                                   {"Security", "private"}};
    }

    QStringList stack() const
    {
        QStringList out;
        for (const auto &r : navigator->routes()) out << r->name();
        return out;
    }
    kx::RoutePtr top() const { return navigator->currentRoute(); }
    QVariantMap topArguments() const { return top() ? top()->arguments().toMap() : QVariantMap(); }
    kx::PlaceholderScreen *page() const { return qobject_cast<kx::PlaceholderScreen *>(navigator->currentPage()); }
    QWidget *here() const { return navigator->currentPage(); }

    kx::DialogLayer *dialog() const { return kx::topDialog(window.get()); }
    // Answers the open confirm dialog.
    bool answerDialog(bool yes)
    {
        return waitFor([&] { return dialog() != nullptr; }) && answerTopDialog(window.get(), yes);
    }
    QString toastText() const { return shownToast(window.get()); }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    std::shared_ptr<kx::FakeLauncher> launcher;
};

} // namespace kxtest
