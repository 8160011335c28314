// 500 chat messages while the server cuts the TCP connection at 5 seeded
// random moments: afterwards the server holds every message exactly once and
// nothing waits in the client's queue.
#include "ws_fixture.h"

#include <QElapsedTimer>
#include <random>
#include <set>

using namespace kxtest;

TEST_F(WsChannelFixture, FiveCutsWhileSending500MessagesLoseAndDoubleNothing)
{
    constexpr int kMessages = 500;
    constexpr int kCuts = 5;
    const QString conversation = QStringLiteral("c0a1b2c3-0000-4000-8000-00000000fa17");
    std::mt19937 rng(20251214);
    std::uniform_int_distribution<int> moment(1, kMessages - 2);
    std::set<int> cutAt;
    while (int(cutAt.size()) < kCuts) cutAt.insert(moment(rng));

    ASSERT_TRUE(connectAndWait(true));
    QElapsedTimer clock;
    clock.start();
    std::set<QString> sent;
    int tookAtOnce = 0;
    for (int i = 0; i < kMessages; ++i) {
        auto m = channel->sendMsg(conversation, std::nullopt, QStringLiteral("message %1").arg(i));
        // The message store hands back at each connect only what the socket
        // did not take; what it took and lost is the channel's own business.
        if (m->status != kx::MessageStatus::Sent)
            caches.track(m->toJson());
        else
            ++tookAtOnce;
        sent.insert(m->uuid);
        if (cutAt.count(i)) wsServer->cutAll();
        QTest::qWait(1); // the network moves on while the sender goes on
        advance(40);     // so do reconnects (360 ms)
    }
    const bool settled = waitFor(
        [&] {
            advance(100);
            return int(wsServer->accepted().size()) == kMessages && channel->missedMessages().empty()
                   && caches.outbox.empty() && channel->unconfirmedCount() == 0 && channel->isConnected();
        },
        30000);

    std::set<QString> received;
    for (const auto &a : wsServer->accepted()) received.insert(a.uuid);
    const int chatFrames = int(wsServer->accepted().size()) + wsServer->duplicateChats();
    std::printf("[ figures  ] %d messages (%d taken by a socket at once, %d queued), %d cuts at", kMessages, tookAtOnce,
                kMessages - tookAtOnce, kCuts);
    for (int c : cutAt) std::printf(" #%d", c);
    std::printf("; %d connections, %d maps handed back by the store at %d drains, %d chat frames at the server "
                "(%d sent again after a lost echo), %zu distinct stored, %d welcomes, client queue %zu, %lld ms\n",
                wsServer->connectionsAccepted(), caches.reloaded, caches.loads, chatFrames, wsServer->duplicateChats(),
                received.size(), int(wsServer->welcomes().size()), channel->missedMessages().size(),
                (long long)clock.elapsed());

    std::map<int, int> perConnection;
    for (const auto &f : server->wsFrames()) ++perConnection[f.client];
    for (auto [c, n] : perConnection) std::printf("[ figures  ] connection %d: %d frames\n", c, n);
    ASSERT_TRUE(settled);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(int(wsServer->accepted().size()), kMessages); // stored once per UUID
    EXPECT_EQ(int(server->state().messages[conversation.toStdString()].size()), kMessages);
    EXPECT_TRUE(channel->missedMessages().empty());
    EXPECT_EQ(channel->unconfirmedCount(), 0);
    EXPECT_GE(wsServer->connectionsAccepted(), kCuts + 1);
    EXPECT_EQ(wsServer->refusedFrames(), 0);
}
