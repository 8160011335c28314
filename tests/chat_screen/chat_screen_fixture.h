#pragma once
// The app as the demo user sees it: the stand-in server on loopback with the
// demo data (chats with history, a group, a channel), its contacts able to
// answer (DemoPeer, off until a test turns it on, then answering at once and
// in order), a real store and caches wired as at start-up, the channel
// connected, and home on a navigator with the app's routes in a shown window.
#include "../common/screenshots.h"
#include "registry.h"
#include "routed_window.h"
#include "config/config.h"
#include "fixture_base.h"
#include "test_util.h"

#include "demo_peer.h"
#include "endpoint_handlers.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/box_store.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "views/screens/chat/chat_screen.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/home_screen.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"

#include <QLabel>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <memory>

namespace kxtest {

using kx::Json;

inline const QString kMira = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
inline const QString kTeo = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02");
inline const QString kZoe = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e03");
inline const QString kChatTeo = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5c6");
inline const QString kChatZoe = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5c7");
inline const QString kGardenClub = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d501");
inline const QString kNews = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d502");
// A little after the demo's newest message.
inline constexpr qint64 kDemoNow = 1767226000000LL;

class ChatScreenFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        useFakeClock(kDemoNow);
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::registerStoreAdapters(kx::BoxStore::instance());
        kx::ConversationWatch::reset();
        kx::NavigatorHistory::reset();

        startServer();
        const QString demo = kx::testserver::TestServer::demoDataDir();
        server->state().loadDir(demo);
        kx::testserver::loadDemoFiles(*server, demo);
        peer = std::make_unique<kx::testserver::DemoPeer>(*server, *wsServer);
        peer->setEnabled(false);

        kx::Data::reset();
        kx::Data::authInfo()->token = server->state().issueToken(kMira);
        kx::Data::authInfo()->uid = kMira;
        auto me = kx::ObjectModel::empty(kMira);
        me->objectTypeID = kx::ObjectTypes::User;
        me->name = QStringLiteral("Mira Solen");
        kx::Data::setUser(me);
        auto settings = std::make_shared<kx::UserSetting>();
        settings->accountFunctions.objectPin = true;
        settings->accountFunctions.longPressMenu = true;
        kx::Data::setUserSettings(settings);

        kx::KxConnectivity::reset();
        connectivity = std::make_unique<kx::KxConnectivity>(&network);
        wireApp();
        await(kx::Registry::instance().messages().init());
        await(kx::Registry::instance().conversations().init());
        await(kx::Registry::instance().objects().init());
        // The contacts, as the sign-in's loading caches them.
        for (const QString &contact : {kTeo, kZoe}) await(kx::Registry::instance().objects().serverGet(contact));
        // With the welcome: the server knows whose socket it is from then on.
        registry().channel().connect(true);
        ASSERT_TRUE(waitFor([&] { return registry().channel().isConnected() && !wsServer->welcomes().isEmpty(); }));

        navigator = openRoutedWindow(window, true);
        // Uploads go to the stand-in server too.
        uploadUrl = kx::Config::uploadFileUrl;
        kx::Config::uploadFileUrl =
            QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
    }

    void TearDown() override
    {
        closeRoutedWindow(window, navigator, true);
        kx::Config::uploadFileUrl = uploadUrl;
        kx::ConversationWatch::reset();
        registry().channel().close();
        connectivity.reset();
        peer.reset();
        kx::Registry::reset();
        kx::BoxStore::reset();
        kx::KxConnectivity::reset();
        kx::Data::reset();
        FixtureBase::TearDown();
    }

    void advance(int ms) { kx::Clock::advance(std::chrono::milliseconds(ms)); }

    kx::HomeScreen *openHome()
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        QCoreApplication::processEvents();
        return qobject_cast<kx::HomeScreen *>(navigator->currentPage());
    }

    // The chat screen of a conversation, pushed as the chat helpers push it.
    kx::ChatScreen *openChat(const QString &conversationId)
    {
        kx::ChatScreenArgs args;
        args.conversationID = conversationId;
        kx::spawn(kx::Routes::open(navigator, kx::Routes::chatRoute(args)));
        QCoreApplication::processEvents();
        return qobject_cast<kx::ChatScreen *>(navigator->currentPage());
    }

    // Waits until the screen shows its first page of messages.
    static bool shown(kx::ChatScreen *screen)
    {
        return waitFor([&] {
            return screen->messages() && screen->messages()->rowCount() > 0 && !screen->spinner()->isVisibleTo(screen);
        });
    }

    static QStringList bodies(const kx::MessageListModel *model)
    {
        QStringList out;
        for (int i = 0; model && i < model->rowCount(); ++i) out << model->message(i)->body;
        return out;
    }

    // The texts a widget shows of its messages, as plain text.
    static QStringList shownTexts(const QWidget *widget)
    {
        QStringList out;
        for (auto *label : widget->findChildren<QLabel *>(QStringLiteral("kxRichTextPiece")))
            out << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return out;
    }

    kx::DialogLayer *dialog() const { return kx::topDialog(window.get()); }
    bool answerDialog(bool yes)
    {
        return waitFor([&] { return dialog() != nullptr; }) && answerTopDialog(window.get(), yes);
    }
    QString toastText() const { return shownToast(window.get()); }

    // What the server holds of a conversation's messages.
    Json &serverMessages(const QString &conversationId)
    {
        return server->state().messages[conversationId.toStdString()];
    }

    kx::FakeConnectivity network;
    std::unique_ptr<kx::KxConnectivity> connectivity;
    std::unique_ptr<kx::testserver::DemoPeer> peer;
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    QString uploadUrl;
};

} // namespace kxtest
