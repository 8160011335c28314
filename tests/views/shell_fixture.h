#pragma once
// The app shell in a shown 1280x800 window: the app's route table on the
// global navigator with its history, a signed-in user, and the stand-in
// server on request (for the frames the shell sends).
#include "fixture_base.h"
#include "routed_window.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/navigator.h"
#include "providers/ws/ws_channel.h"
#include "providers/ws/ws_messages.h"
#include "spawn.h"

#include <QVBoxLayout>

namespace kxtest {

class ShellFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        kx::NavigatorHistory::reset();
        kx::Data::reset();
        auto user = kx::ObjectModel::empty(QStringLiteral("0b1e1d2c-0000-4000-8000-000000000001"));
        user->objectTypeID = kx::ObjectTypes::User;
        user->name = QStringLiteral("Ann Example");
        user->kavendrixId = QStringLiteral("ann.example");
        user->description = QStringLiteral("Builds things");
        kx::Data::setUser(user);
        settings(false, false);
        navigator = openRoutedWindow(window, true);
    }

    void TearDown() override
    {
        closeRoutedWindow(window, navigator, true);
        kx::Data::reset();
        FixtureBase::TearDown();
    }

    // The account's switches that the shell reads.
    static void settings(bool templates, bool channel, bool savedSearch = false,
                         kx::AccountMode mode = kx::AccountMode::SIMPLE)
    {
        auto s = std::make_shared<kx::UserSetting>();
        s->accountFunctions.messageTemplate = templates;
        s->accountFunctions.channel = channel;
        s->accountFunctions.savedSearch = savedSearch;
        s->accountMode = mode;
        kx::Data::setUserSettings(s);
    }

    template <typename T = QWidget>
    T *open(const char *route)
    {
        kx::spawn(navigator->pushNamed(QString::fromLatin1(route)));
        QCoreApplication::processEvents();
        return qobject_cast<T *>(navigator->currentPage());
    }

    // The stand-in server with the user signed in and the channel connected.
    void connectChannel()
    {
        startServer();
        kx::testserver::User me;
        me.id = kx::Data::user()->objectID;
        me.name = kx::Data::user()->name;
        server->state().addUser(me);
        kx::Data::authInfo()->token = server->state().issueToken(me.id);
        kx::Data::authInfo()->uid = me.id;
        kx::Data::webSocket()->connect(false);
        ASSERT_TRUE(waitFor([&] { return kx::Data::webSocket()->isConnected() && wsServer->connectionCount() == 1; }));
    }

    // The view reports the server received: screen id and object ids.
    QList<std::pair<QString, kx::Json>> reports() const
    {
        QList<std::pair<QString, kx::Json>> out;
        for (const kx::Json &frame : wsServer->clientFrames())
            if (frame.value("TypeID", "") == kx::WsKind::TypeReportView.toStdString())
                out.append({QString::fromStdString(frame.value("ScreenId", "")), frame.value("ObjectIDs", kx::Json())});
        return out;
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

} // namespace kxtest
