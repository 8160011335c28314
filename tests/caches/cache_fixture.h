#pragma once
// The message and conversation caches end to end: a real store in a
// temporary folder, the stand-in server (REST and WebSocket) on loopback with
// the chat seed, the process's WebSocket channel routed to the caches, the
// connectivity watcher on a fake network and the fake clock.
#include "config/config.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "providers/api/api_provider.h"
#include "providers/kx_connectivity.h"
#include "providers/server_link_hooks.h"
#include "providers/ws/ws_channel.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/store_adapters.h"
#include "test_server.h"
#include "test_util.h"
#include "ws_server.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace kxtest {

using kx::Json;
using kx::testserver::TestServer;
using kx::testserver::WsServer;

inline const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
inline const QString kBob = QStringLiteral("a1000000-0000-4000-8000-000000000002");
inline const QString kCarol = QStringLiteral("a1000000-0000-4000-8000-000000000003");
inline const QString kNotifier = QStringLiteral("a1000000-0000-4000-8000-0000000000ff");
inline const QString kTeam = QStringLiteral("c2000000-0000-4000-8000-000000000001");
// Fake "now" of the tests; the seed's messages are a few minutes older.
inline constexpr qint64 kNow = 1765432100000LL;
// The navigation's answers, set by each test.
class FakeChatScreen : public kx::ChatScreenState {
public:
    bool chatOpen = false;
    QString conversation;
    bool isChatScreen() const override { return chatOpen; }
    QString currentConversation() const override { return conversation; }
};

class CacheFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        if (qEnvironmentVariableIsEmpty("KX_TEST_LOG")) kx::Utils::setConsoleSink([](const QString &) {});
        kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(kNow));
        kx::Data::reset();
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::registerStoreAdapters(kx::BoxStore::instance());

        server = std::make_unique<TestServer>();
        server->state().load(fixture(QStringLiteral("chat_seed.json")));
        ASSERT_NE(server->listen(), 0);
        wsServer = std::make_unique<WsServer>(*server);
        token = server->state().issueToken(kMe);
        kx::Config::restUrl = server->restUrl();
        kx::Config::wsUrl = server->wsUrl();
        kx::Config::webSocketPingInterval = 0;
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = kMe;
        kx::Data::user() = kx::ObjectModel::empty(kMe);

        kx::KxConnectivity::reset();
        kx::ServerLinkHooks::reset();
        kx::ServerLinkHooks::instance().resetChannel = [] { kx::WsChannel::instance().reset(); };
        kx::ServerLinkHooks::instance().closeChannel = [] { kx::WsChannel::instance().close(); };
        connectivity = std::make_unique<kx::KxConnectivity>(&fakeNetwork);
        channel().setDelegate(&delegate);
        changes = channel().addObjectListener([this](const QString &key, const kx::ChangeValue &value) {
            if (key != kx::ObjectEventId::TypeConversationChanged) return;
            const auto *c = std::get_if<std::shared_ptr<kx::ConversationModel>>(&value);
            conversationChanges << (c && *c ? (*c)->id : QStringLiteral("<none>"));
        });

        kx::MessageService::reset();
        kx::ConversationService::reset();
        kx::ConversationService::setChatScreenState(&screen);
        await(messages().init());
        await(conversations().init());
    }

    void TearDown() override
    {
        channel().close();
        channel().setDelegate(nullptr);
        connectivity.reset();
        kx::ConversationService::setChatScreenState(nullptr);
        kx::ConversationService::setObjectHooks({});
        kx::ConversationService::reset();
        kx::MessageService::reset();
        kx::BoxStore::reset();
        kx::Data::reset();
        kx::ServerLinkHooks::reset();
        kx::KxConnectivity::reset();
        wsServer.reset();
        server.reset();
        kx::APIProvider::reset();
        kx::Clock::useReal();
        kx::Config::reset();
        kx::Utils::reset();
    }

    static kx::WsChannel &channel() { return kx::WsChannel::instance(); }
    static kx::MessageService &messages() { return kx::MessageService::instance(); }
    static kx::ConversationService &conversations() { return kx::ConversationService::instance(); }

    template <typename Pred>
    static bool waitFor(Pred pred, int ms = 5000)
    {
        return QTest::qWaitFor(pred, ms);
    }

    void advance(int ms) { kx::Clock::advance(std::chrono::milliseconds(ms)); }

    bool connectAndWait()
    {
        channel().connect(false);
        return waitFor([&] { return channel().isConnected() && wsServer->connectionCount() == 1; });
    }

    // Through the connectivity watcher, as at run time: offline closes the
    // channel, online resets it (the reconnect waits 360 ms of fake time).
    void setOnline(bool online)
    {
        connectivity->checkStatus(online ? kx::ConnectivityResult::wifi : kx::ConnectivityResult::none);
        if (online) advance(kx::WsChannel::kReconnectDelayMs);
    }

    // A chat frame as the server sends it to me.
    static Json chatFrame(const QString &messageId, const QString &sender, qint64 unixTime,
                          const QString &conversation = kTeam, const QString &uuid = {})
    {
        return {{"Type", "Chat"},
                {"MessageID", kx::ss(messageId)},
                {"UUID", kx::ss(uuid.isEmpty() ? QStringLiteral("u-") + messageId : uuid)},
                {"ConversationID", kx::ss(conversation)},
                {"SenderID", kx::ss(sender)},
                {"Body", "hi"},
                {"UnixTime", unixTime},
                {"Status", "Sent"}};
    }

    // Pushes a frame to me and waits until the channel has handled it.
    bool push(const Json &frame)
    {
        const int before = handled;
        if (wsServer->pushToUser(kMe, QString::fromStdString(frame.dump())) != 1) return false;
        return waitFor([&] { return handled > before; });
    }

    // Counts frames handled by the channel (listeners run after the caches).
    void countHandledFrames()
    {
        channel().addListener([this](const kx::MessageModel &) { ++handled; });
    }

    QTemporaryDir dir;
    kx::FakeConnectivity fakeNetwork;
    std::unique_ptr<kx::KxConnectivity> connectivity;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<WsServer> wsServer;
    QString token;
    kx::MessageCacheDelegate delegate;
    FakeChatScreen screen;
    kx::ListenerToken changes = 0;
    QStringList conversationChanges;
    int handled = 0;
};

} // namespace kxtest
