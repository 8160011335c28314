#pragma once
// The message and conversation caches end to end: a real store in a
// temporary folder, the stand-in server (REST and WebSocket) on loopback with
// the chat seed, the process's WebSocket channel routed to the caches, the
// connectivity watcher on a fake network and the fake clock.
#include "fixture_base.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/store_adapters.h"
#include "test_util.h"

#include <QCoroTask>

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

class CacheFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        useFakeClock(kNow);
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::registerStoreAdapters(kx::BoxStore::instance());

        startServer();
        server->state().load(fixture(QStringLiteral("chat_seed.json")));
        token = server->state().issueToken(kMe);
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = kMe;
        kx::Data::setUser(kx::ObjectModel::empty(kMe));

        kx::KxConnectivity::reset();
        connectivity = std::make_unique<kx::KxConnectivity>(&fakeNetwork);
        registry().setChannelCaches(&caches);
        registry().setChatScreen(&screen);
        registry().bus().listen(&kx::ChangeBus::conversationChanged, &listening,
                                [this](const std::shared_ptr<kx::ConversationModel> &c) {
                                    conversationChanges << (c ? c->id : QStringLiteral("<none>"));
                                });

        await(messages().init());
        await(conversations().init());
    }

    void TearDown() override
    {
        channel().close();
        connectivity.reset();
        // Writes still queued resume their writers when flushed: let that
        // happen while the services those writers belong to still exist.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        // The caches let go of their boxes before the store goes.
        kx::Registry::reset();
        kx::BoxStore::reset();
        kx::KxConnectivity::reset();
        FixtureBase::TearDown();
    }

    static kx::WsChannel &channel() { return registry().channel(); }
    static kx::MessageService &messages() { return kx::Registry::instance().messages(); }
    static kx::ConversationService &conversations() { return kx::Registry::instance().conversations(); }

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
        registry().bus().listen(&kx::ChangeBus::messageReceived, &listening,
                                [this](const kx::MessageModel &) { ++handled; });
    }

    kx::FakeConnectivity fakeNetwork;
    std::unique_ptr<kx::KxConnectivity> connectivity;
    QString token;
    kx::MessageChannelCaches caches;
    FakeChatScreen screen;
    // The context of the fixture's bus connections.
    QObject listening;
    QStringList conversationChanges;
    int handled = 0;
};

} // namespace kxtest
