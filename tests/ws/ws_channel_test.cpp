#include "platform/logger.h"
#include "ws_fixture.h"

#include "providers/ws/ws_messages.h"
#include "providers/ws/ws_connection.h"
#include "spawn.h"
#include "ws_relay.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kxtest;
using kx::Json;

namespace {

const QString kLive = QStringLiteral("c81c0deb-ef4d-4e12-91dd-6b9577c44c8e");

// The most a TCP send buffer may grow to here, in whole megabytes (4 when unknown).
int kernelSendBufferMaxMb()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!f.open(QIODevice::ReadOnly)) return 4;
    const auto fields =
        QString::fromLatin1(f.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const qint64 max = fields.size() == 3 ? fields[2].toLongLong() : 0;
    return max > 0 ? int((max + (1 << 20) - 1) >> 20) : 4;
}

} // namespace

TEST_F(WsChannelFixture, SendWhileOfflineQueuesOnceWithoutStatusAndDropsWelcome)
{
    setOnline(false);
    Json map = chatMap("hi");
    EXPECT_FALSE(channel->send(map));
    EXPECT_FALSE(map.contains("Status"));
    ASSERT_TRUE(map.contains("UUID")); // the caller's map got its UUID
    EXPECT_FALSE(channel->send(map));
    EXPECT_EQ(channel->missedMessages().size(), 1u);

    channel->sendWelcomeMsg();
    channel->connect(true);
    EXPECT_EQ(channel->missedMessages().size(), 1u);
    EXPECT_FALSE(channel->hasSocket());
    EXPECT_EQ(wsServer->connectionsAccepted(), 0);

    // A typing note is not kept offline; a seen note is.
    EXPECT_FALSE(channel->sendEvent("c1", std::nullopt, kx::MessageEvent::Typing, "typing"));
    EXPECT_EQ(channel->missedMessages().size(), 1u);
    EXPECT_FALSE(channel->sendEvent("c1", std::nullopt, kx::MessageEvent::Seen, "Seen"));
    EXPECT_EQ(channel->missedMessages().size(), 2u);

    // Deleting a message that was never sent takes it out of the queue.
    auto msg = kx::MessageModel::fromJson(map);
    channel->deleteMissedMessage(*msg);
    EXPECT_EQ(channel->missedMessages().size(), 1u);
}

TEST_F(WsChannelFixture, OfflineLogLinesKeepOnlyTheNewestAndPushNothingElseOut)
{
    // Log lines go to the server outside the local and test environments.
    const kx::Environment was = kx::Config::environment;
    kx::Config::environment = kx::Environment::PROD;
    setOnline(false);
    Json chat = chatMap("hi");
    EXPECT_FALSE(channel->send(chat));
    const size_t lines = kx::WsChannel::kMaxQueuedLogs + 150;
    for (size_t i = 0; i < lines; ++i) channel->sendLogs(QStringLiteral("line %1").arg(i));
    kx::Config::environment = was;

    QStringList logs;
    int chats = 0;
    for (const Json &map : channel->missedMessages()) {
        if (kx::wsmsg::isClientLog(map))
            logs << kx::qs(map["Body"].get<std::string>());
        else
            chats += map["Body"] == "hi";
    }
    EXPECT_EQ(chats, 1);
    ASSERT_EQ(size_t(logs.size()), kx::WsChannel::kMaxQueuedLogs);
    EXPECT_EQ(logs.front(), QStringLiteral("line %1").arg(lines - kx::WsChannel::kMaxQueuedLogs));
    EXPECT_EQ(logs.back(), QStringLiteral("line %1").arg(lines - 1));
}

TEST_F(WsChannelFixture, TheQueueKnowsItsIdsWhateverTheirCase)
{
    setOnline(false);
    Json lower = chatMap("a");
    lower["UUID"] = "ab-cd";
    Json upper = chatMap("a again");
    upper["UUID"] = "AB-CD";
    channel->addMissedMessage(lower);
    channel->addMissedMessage(upper);
    ASSERT_EQ(channel->missedMessages().size(), 1u);
    EXPECT_EQ(channel->missedMessages().front()["Body"], "a");

    // Maps without an id are never taken for one another.
    Json bare = chatMap("no id");
    bare.erase("UUID");
    channel->addMissedMessage(bare);
    channel->addMissedMessage(bare);
    EXPECT_EQ(channel->missedMessages().size(), 3u);

    // Gone under another case, and welcome again afterwards.
    channel->deleteMissedMessage(QStringLiteral("Ab-Cd"));
    EXPECT_EQ(channel->missedMessages().size(), 2u);
    channel->deleteMissedMessage(QStringLiteral("ab-cd"));
    EXPECT_EQ(channel->missedMessages().size(), 2u);
    channel->addMissedMessage(upper);
    ASSERT_EQ(channel->missedMessages().size(), 3u);
    EXPECT_EQ(channel->missedMessages().back()["Body"], "a again");
}

TEST_F(WsChannelFixture, SendBetweenResetAndReconnectIsDrainedBeforeTheWelcome)
{
    kx::Logger::setEnabled(true);
    kx::Logger::clearRecords();
    ASSERT_TRUE(connectAndWait());
    channel->reset();
    EXPECT_FALSE(channel->hasSocket());
    // The old socket's end arrives before the reconnect and asks for one more reset.
    ASSERT_TRUE(waitFor([&] { return channel->reconnectCounter() == 2; }));
    auto sent = channel->sendMsg(std::nullopt, QStringLiteral("0b1e1d2c-0000-4000-8000-000000000002"), "while away");
    EXPECT_EQ(sent->status, kx::MessageStatus::Unknown); // queued: not Sent
    EXPECT_EQ(channel->missedMessages().size(), 1u);

    advance(kx::WsChannel::kReconnectDelayMs - 1);
    QTest::qWait(20);
    EXPECT_EQ(wsServer->connectionsAccepted(), 1);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 2 && !wsServer->accepted().isEmpty(); }));
    EXPECT_TRUE(channel->missedMessages().empty());
    // One new socket: the drained message, the welcome, and the second
    // reconnect's welcome on the socket it found open.
    EXPECT_EQ(wsServer->connectionsAccepted(), 2);
    const auto frames = framesOf(1);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(kx::json::readString(frames[0], "UUID"), sent->uuid);
    EXPECT_TRUE(kx::wsmsg::isWelcome(frames[1]));
    EXPECT_TRUE(kx::wsmsg::isWelcome(frames[2]));
    // What went out after a reconnect is no error: one quiet line says it.
    int said = 0;
    for (const auto &r : kx::Logger::records()) {
        if (!r.message.contains(QLatin1String("_resendMissedMessage"))) continue;
        ++said;
        EXPECT_LT(r.level.value, kx::LogLevels::SEVERE.value) << r.message.toStdString();
    }
    EXPECT_EQ(said, 1);
    kx::Logger::reset();
}

TEST_F(WsChannelFixture, CloseThenEndOfStreamDoesNotReconnect)
{
    ASSERT_TRUE(connectAndWait());
    channel->reset(); // a reconnect is pending ...
    channel->close(); // ... and close cancels it
    EXPECT_EQ(channel->reconnectCounter(), -1);
    ASSERT_TRUE(waitFor([&] { return wsServer->connectionCount() == 0; }));
    QTest::qWait(50);
    advance(2000);
    QTest::qWait(50);
    EXPECT_FALSE(channel->hasSocket());
    EXPECT_EQ(wsServer->connectionsAccepted(), 1);
    EXPECT_EQ(channel->reconnectCounter(), -1);
    EXPECT_EQ(logLinesContaining("WsChannel.closed"), 1);

    // A later reset counts from -1 again and reconnects.
    channel->reset();
    EXPECT_EQ(channel->reconnectCounter(), 0);
    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 1; }));
}

// The end of a session: the frames the channel took finish their handling
// before the stop completes; what comes after is not taken, and nothing
// opens the socket again.
TEST_F(WsChannelFixture, AStopFinishesTheFramesTakenAndTakesNoMore)
{
    // Storing waits for the store's turn, here a second of fake time.
    class SlowStore : public RecordingCaches {
    public:
        QStringList started;
        QCoro::Task<> storeMessage(kx::MessageModel &m) override
        {
            started << m.uuid;
            const QString uuid = m.uuid;
            const bool passed = co_await kx::delay(std::chrono::milliseconds(1000), &context);
            if (passed) stored << uuid;
        }
        QObject context;
    } slow;
    registry().setChannelCaches(&slow);
    ASSERT_TRUE(connectAndWait(true));
    ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 1; }));
    for (const char *uuid : {"u-1", "u-2"})
        wsServer->pushToUser(
            userId,
            QStringLiteral(R"({"Type":"Chat","UUID":"%1","MessageID":"m-%1","Body":"x"})").arg(QLatin1String(uuid)));
    ASSERT_TRUE(waitFor([&] { return slow.started.size() == 2; }));

    bool stopped = false;
    kx::spawn(&listening, channel->stopTakingFrames(), [&] { stopped = true; });
    wsServer->pushToUser(userId, QStringLiteral(R"({"Type":"Chat","UUID":"u-3","MessageID":"m-3","Body":"x"})"));
    QTest::qWait(100);
    EXPECT_FALSE(stopped);
    advance(1000);
    ASSERT_TRUE(waitFor([&] { return stopped; }));
    EXPECT_EQ(slow.stored, QStringList({"u-1", "u-2"}));
    EXPECT_EQ(slow.started, QStringList({"u-1", "u-2"}));

    channel->reset();
    channel->connect(true);
    advance(10000);
    QTest::qWait(50);
    EXPECT_FALSE(channel->hasSocket());
    EXPECT_EQ(wsServer->connectionsAccepted(), 1);
}

TEST_F(WsChannelFixture, ServerCloseWithACodeIsLoggedAndReconnects)
{
    ASSERT_TRUE(connectAndWait());
    wsServer->closeAll(4000, QStringLiteral("maintenance"));
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
    EXPECT_EQ(logLinesContaining("communication has been closed. closeReason: 4000:maintenance"), 1);
    EXPECT_EQ(channel->reconnectCounter(), 1);
    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return channel->isConnected() && wsServer->welcomes().size() == 1; }));
    // The first frame on the new socket sets the counter back.
    wsServer->pushToAll(QStringLiteral("heartbeat"));
    ASSERT_TRUE(waitFor([&] { return channel->reconnectCounter() == 0; }));
}

TEST_F(WsChannelFixture, RefusedConnectionsRetryAfterGrowingWaitsAndLoseNoBufferedWrite)
{
    wsServer->setRefuseConnections(true);
    channel->connect();
    // Written while the socket is still opening: buffered by us, "Sent" for the caller.
    Json map = chatMap("early");
    EXPECT_TRUE(channel->send(map));
    EXPECT_EQ(channel->pendingWrites(), 1);
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
    // The failed socket gave its buffer back to the queue, without Status.
    ASSERT_EQ(channel->missedMessages().size(), 1u);
    EXPECT_FALSE(channel->missedMessages().front().contains("Status"));
    EXPECT_EQ(logLinesContaining("WsChannel.connect() - channel.stream.listen - onError"), 1);

    EXPECT_EQ(wsServer->connectionsRefused(), 1);
    for (int attempt = 2; attempt <= 4; ++attempt) {
        // 360 ms after the first failure, then doubling (up to a quarter less, at random).
        const int failures = attempt - 1;
        const int full = kx::WsChannel::kReconnectDelayMs << std::max(0, failures - 1);
        const int least = failures <= 1 ? full : full - full / 4;
        advance(least - 1);
        QTest::qWait(20);
        EXPECT_FALSE(channel->hasSocket()); // not before the wait
        EXPECT_EQ(wsServer->connectionsRefused(), attempt - 1);
        advance(full - least + 1);
        EXPECT_TRUE(channel->hasSocket());
        ASSERT_TRUE(waitFor([&] { return !channel->hasSocket() && wsServer->connectionsRefused() == attempt; }));
        ASSERT_EQ(channel->missedMessages().size(), 1u);
    }
    wsServer->setRefuseConnections(false);
    advance(kx::WsChannel::kReconnectDelayMs << 3);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1 && wsServer->welcomes().size() == 1; }));
    EXPECT_TRUE(channel->missedMessages().empty());
    EXPECT_EQ(wsServer->duplicateChats(), 0);
    EXPECT_EQ(wsServer->accepted().first().uuid, kx::json::readString(map, "UUID"));
}

TEST_F(WsChannelFixture, StoredMessagesGetTheCurrentTokenFirstAndQueuedTokensStay)
{
    // As the store keeps it: no token.
    Json stored = Json::object();
    stored["Type"] = "Chat";
    stored["UUID"] = "5d2b7c1e-1111-1000-8000-000000000001";
    stored["Body"] = "from the store";
    stored["ConversationID"] = "c-1";
    caches.outbox["5d2b7c1e-1111-1000-8000-000000000001"] = stored;
    // An empty token is no token.
    Json emptyToken = stored;
    emptyToken["UUID"] = "5d2b7c1e-1111-1000-8000-000000000003";
    emptyToken["AuthToken"] = "";
    caches.outbox["5d2b7c1e-1111-1000-8000-000000000003"] = emptyToken;
    // Queued under another account's token: must not leave under ours.
    Json other = chatMap("other account", QStringLiteral("5d2b7c1e-1111-1000-8000-000000000002"));
    other["AuthToken"] = "someone-elses-token";
    channel->addMissedMessage(other);

    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 2 && wsServer->refusedFrames() == 1; }));
    const auto frames = framesOf(0);
    ASSERT_EQ(frames.size(), 3);
    // Queue order: the map queued first, then what the store handed back.
    EXPECT_EQ(kx::json::readString(frames[0], "AuthToken"), QStringLiteral("someone-elses-token"));
    const Json &fromStore = frames[1];
    EXPECT_EQ(kx::json::readString(fromStore, "UUID"), QStringLiteral("5d2b7c1e-1111-1000-8000-000000000001"));
    EXPECT_EQ(fromStore.begin().key(), "AuthToken");
    EXPECT_EQ(kx::json::readString(fromStore, "AuthToken"), token);
    EXPECT_EQ(kx::json::readString(frames[2], "AuthToken"), token);
    EXPECT_EQ(wsServer->accepted().first().senderId, userId);
}

TEST_F(WsChannelFixture, LiveLocationBacklogGoesOneByOneUnder20AndInOnePostFrom20)
{
    struct Rest : kx::WsRestOps {
        bool succeed = true;
        QList<Json> posts;
        QCoro::Task<bool> sendMessages(QString, Json maps) override
        {
            posts << maps;
            co_return succeed;
        }
    } rest;
    registry().setRestOps(&rest);

    struct Case {
        int points;
        bool postOk;
        int written; // frames by the socket
        int posted;  // maps in the one post
        size_t requeued;
    };
    const Case cases[] = {{3, true, 3 + 5, 0, 0}, {25, true, 5, 25, 0}, {25, false, 5, 25, 25}};
    int client = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        SCOPED_TRACE(c.postOk);
        setOnline(false);
        rest.posts.clear();
        rest.succeed = c.postOk;
        for (int i = 0; i < c.points; ++i) {
            Json p = Json::object();
            p["AuthToken"] = kx::ss(token);
            p["Type"] = "client";
            p["TypeID"] = kx::ss(kLive);
            p["Body"] = i;
            channel->send(p);
        }
        for (int i = 0; i < 5; ++i) channel->send(chatMap(QStringLiteral("chat %1").arg(i)));
        ASSERT_EQ(channel->missedMessages().size(), size_t(c.points + 5));
        setOnline(true);
        ASSERT_TRUE(connectAndWait());
        ASSERT_TRUE(waitFor([&] { return int(framesOf(client).size()) == c.written; }));
        QTest::qWait(20);
        EXPECT_EQ(int(framesOf(client).size()), c.written);
        ASSERT_EQ(rest.posts.size(), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(int(rest.posts.first().size()), c.posted);
        }
        EXPECT_EQ(channel->missedMessages().size(), c.requeued);
        ++client;
        channel->close();
        ASSERT_TRUE(waitFor([&] { return wsServer->connectionCount() == 0; }));
        while (!channel->missedMessages().empty())
            channel->deleteMissedMessage(kx::wsmsg::uuidOf(channel->missedMessages().front()));
    }
}

TEST_F(WsChannelFixture, HeartbeatResetsTheCounterOnlyAndMessagesSetTheReceiveTime)
{
    int calls = 0;
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening, [&](const kx::MessageModel &) { ++calls; });
    ASSERT_TRUE(connectAndWait());
    advance(100000);
    EXPECT_EQ(channel->latestMessageReceivedFromNow(), 0); // nothing received yet

    // Shut, then opened without writing anything: the counter stays at -1
    // until the first frame.
    channel->close();
    ASSERT_TRUE(waitFor([&] { return wsServer->connectionCount() == 0; }));
    ASSERT_TRUE(connectAndWait());
    ASSERT_EQ(channel->reconnectCounter(), -1);
    wsServer->pushToAll(QStringLiteral("heartbeat"));
    ASSERT_TRUE(waitFor([&] { return channel->reconnectCounter() == 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(channel->lastReceiveTime(), 0);

    wsServer->pushToAll(QStringLiteral(R"({"Type":"Chat","UUID":"u-1","MessageID":"m-1","Body":"x"})"));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    EXPECT_EQ(channel->lastReceiveTime(), kx::Clock::nowMs());
    advance(7900);
    EXPECT_EQ(channel->latestMessageReceivedFromNow(), 7);
    wsServer->pushToAll(QStringLiteral("heartbeat"));
    QTest::qWait(50);
    EXPECT_EQ(channel->latestMessageReceivedFromNow(), 7);
}

TEST_F(WsChannelFixture, BadFramesAreLoggedAndDroppedAndTheChannelStaysUp)
{
    int calls = 0;
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening, [&](const kx::MessageModel &) { ++calls; });
    ASSERT_TRUE(connectAndWait());
    const QString big = QStringLiteral("{\"Body\":\"") + QString(1 << 20, QChar('x')); // 1 MB, never closed
    const QStringList bad = {
        QStringLiteral("not json at all"),
        QStringLiteral("[1,2,3]"),
        QStringLiteral(R"({"Type":"Chat","UnixTime":"yesterday"})"),
        QStringLiteral(R"({"Type":"Chat","UpdatedAt":1.5})"),
        big,
        QString(1 << 20, QChar('y')),
    };
    for (const auto &b : bad) wsServer->pushToAll(b);
    wsServer->pushToAll(QStringLiteral(R"({"Type":"Chat","UUID":"after","Body":"still here"})"));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }, 10000));
    EXPECT_EQ(logLinesContaining(">>> _onMessageReceived ERROR: "), bad.size());
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(wsServer->connectionsAccepted(), 1);
    // The logged frame is cut, not a megabyte long.
    for (const auto &r : kx::Utils::records()) EXPECT_LT(r.message.size(), 10000);
}

TEST_F(WsChannelFixture, PingsKeepAHealthyLinkAndASilentPeerIsCut)
{
    kx::testserver::WsRelay relay(server->port());
    ASSERT_NE(relay.listen(), 0);
    kx::Config::wsUrl = relay.wsUrl();
    kx::Config::webSocketPingInterval = 10;
    ASSERT_TRUE(connectAndWait());
    for (int i = 0; i < 3; ++i) {
        advance(10000);
        QTest::qWait(100); // the pong comes back over the network
    }
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->reconnectCounter(), 0);

    relay.silenceExisting();
    advance(10000); // ping goes unanswered ...
    QTest::qWait(50);
    EXPECT_TRUE(channel->hasSocket());
    advance(10000); // ... and the next interval cuts the socket
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
    EXPECT_EQ(logLinesContaining("closeReason: 1001:no answer to ping"), 1);
    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return channel->isConnected() && wsServer->welcomes().size() == 1; }));
}

TEST_F(WsChannelFixture, AnOldSocketThatEndsLateLeavesTheNewOneAlone)
{
    kx::testserver::WsRelay relay(server->port());
    ASSERT_NE(relay.listen(), 0);
    kx::Config::wsUrl = relay.wsUrl();
    ASSERT_TRUE(connectAndWait());
    // The peer stops reading: a large write fills every buffer on the way, so
    // the old socket's close waits for it and its end comes late.
    relay.freezeExisting();
    for (int mb = 0; mb < kernelSendBufferMaxMb() + 4; ++mb) {
        Json padding = Json::object();
        padding["AuthToken"] = kx::ss(token);
        padding["Type"] = "client";
        padding["Body"] = std::string(1 << 20, 'p');
        ASSERT_TRUE(channel->send(padding));
    }
    channel->reset();
    EXPECT_EQ(channel->reconnectCounter(), 1);
    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return channel->isConnected() && wsServer->welcomes().size() == 1; }));
    EXPECT_EQ(logLinesContaining("communication has been closed"), 0); // the old one still hangs
    const auto counter = channel->reconnectCounter();
    // Past the grace period the old socket is cut; its end must not touch the new one.
    advance(kx::WsConnection::kCloseGraceMs);
    ASSERT_TRUE(waitFor([&] { return logLinesContaining("communication has been closed") == 1; }));
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->reconnectCounter(), counter);
    advance(kx::WsChannel::kReconnectDelayMs);
    QTest::qWait(50);
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(wsServer->connectionsAccepted(), 2);
    EXPECT_EQ(wsServer->welcomes().size(), 1);
    // The megabyte writes were logged cut, not in full.
    for (const auto &r : kx::Utils::records()) EXPECT_LT(r.message.size(), 10000);
}

// Each wait of a socket ends with what it watches, and a channel that goes
// leaves no reconnect waiting: nothing stays suspended on the clock.
TEST_F(WsChannelFixture, TheWaitsOfASocketAndOfTheChannelEndWithWhatTheyWatch)
{
    kx::Config::webSocketPingInterval = 10;
    ASSERT_TRUE(connectAndWait());
    EXPECT_EQ(kx::Clock::pendingDelays(), 1); // the ping: the handshake watch is over

    channel->close(); // the close handshake ends the ping and the close's grace
    ASSERT_TRUE(waitFor([&] { return wsServer->connectionCount() == 0 && kx::Clock::pendingDelays() == 0; }));

    ASSERT_TRUE(connectAndWait());
    channel->reset();
    EXPECT_GE(kx::Clock::pendingDelays(), 1); // the reconnect
    registry().setChannel(nullptr);
    channel.reset();
    EXPECT_EQ(kx::Clock::pendingDelays(), 0);
}

TEST_F(WsChannelFixture, AChatMessageTheSocketTookButLostGoesAgainOnce)
{
    kx::testserver::WsRelay relay(server->port());
    ASSERT_NE(relay.listen(), 0);
    kx::Config::wsUrl = relay.wsUrl();
    ASSERT_TRUE(connectAndWait());
    relay.silenceExisting(); // bytes written now never reach the server
    auto lost = channel->sendMsg(QStringLiteral("c-1"), std::nullopt, QStringLiteral("into the void"));
    ASSERT_EQ(lost->status, kx::MessageStatus::Sent); // the socket took it
    EXPECT_EQ(channel->unconfirmedCount(), 1);
    relay.cutAll();
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
    // Taken back, as queued maps are: without Status.
    ASSERT_EQ(channel->missedMessages().size(), 1u);
    EXPECT_EQ(kx::wsmsg::uuidOf(channel->missedMessages().front()), lost->uuid);
    EXPECT_FALSE(channel->missedMessages().front().contains("Status"));
    EXPECT_EQ(channel->unconfirmedCount(), 0);

    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1 && channel->unconfirmedCount() == 0; }));
    EXPECT_EQ(wsServer->accepted().first().uuid, lost->uuid);
    EXPECT_EQ(wsServer->duplicateChats(), 0);
    EXPECT_TRUE(channel->missedMessages().empty());
}

TEST_F(WsChannelFixture, QueuedFilesMessagesGoThroughTheReUpload)
{
    struct Rest : kx::WsRestOps {
        QStringList uploaded; // names handed to uploadFile
        QStringList failing;  // names whose upload fails
        QList<Json> deleted;
        QCoro::Task<Json> uploadFile(QString path, QString, QString) override
        {
            const QString name = QFileInfo(path).fileName();
            uploaded << name;
            if (failing.contains(name)) co_return Json();
            co_return Json{{"FileID", kx::ss("id-" + name)}, {"FileName", kx::ss(name)}};
        }
        void deleteFiles(QString, Json ids) override { deleted << ids; }
    } rest;
    registry().setRestOps(&rest);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto makeFile = [&](const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return f.fileName();
    };
    rest.failing << "b2.png";

    struct Case {
        const char *uuid;
        QStringList files; // local paths; "gone-*" never exist; "id:*" a file the server holds
        bool sent;
        QStringList sentIds;
    };
    const QString kind = QStringLiteral("1403842a-bc4f-4fda-bfb3-2da5a30833d6");
    const QList<Case> cases = {
        {"5d2b7c1e-2222-1000-8000-000000000001",
         {makeFile("a1.png"), dir.filePath("gone-a2.png")},
         true,
         {"id-a1.png"}},
        {"5d2b7c1e-2222-1000-8000-000000000002", {makeFile("b1.png"), makeFile("b2.png")}, false, {}},
        {"5d2b7c1e-2222-1000-8000-000000000003", {dir.filePath("gone-c1.png")}, false, {}},
        // Already on the server: kept in place, unless it is one of the uploads being deleted.
        {"5d2b7c1e-2222-1000-8000-000000000004",
         {"id:held-d0", makeFile("d1.png"), "id:old-5d2b7c1e-2222-1000-8000-000000000004"},
         true,
         {"held-d0", "id-d1.png"}},
        {"5d2b7c1e-2222-1000-8000-000000000005", {"id:held-e0"}, false, {}}, // nothing to upload: not a re-upload
    };
    for (const auto &c : cases) {
        Json files = Json::array();
        for (const auto &f : c.files) {
            if (f.startsWith("id:"))
                files.push_back(Json{{"FileID", kx::ss(f.mid(3))}, {"FileName", "held.png"}});
            else
                files.push_back(Json{{"FileName", kx::ss(QFileInfo(f).fileName())}, {"FileLocalPath", kx::ss(f)}});
        }
        Json map = Json::object();
        map["AuthToken"] = kx::ss(token);
        map["Type"] = "Chat";
        map["UUID"] = c.uuid;
        map["TypeID"] = kx::ss(kind);
        map["Seen"] = 0;
        map["Files"] = files;
        map["Body"] = "";
        map["ConversationID"] = "c-files";
        map["UploadedStatus"] = 0;
        map["OldUploadedFileIDs"] = Json::array({kx::ss(QStringLiteral("old-") + c.uuid)});
        map["Caption"] = "not carried over";
        channel->addMissedMessage(map);
    }
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(wsServer->accepted().size(), 2);
    EXPECT_TRUE(channel->missedMessages().empty()); // failed ones wait in the store
    EXPECT_EQ(rest.uploaded, (QStringList{"a1.png", "b1.png", "b2.png", "d1.png"}));
    EXPECT_EQ(rest.deleted.size(), cases.size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uuid);
        const auto *accepted = wsServer->acceptedByUuid(QString::fromLatin1(c.uuid));
        ASSERT_EQ(accepted != nullptr, c.sent);
        if (!accepted) continue;
        const Json &m = accepted->message;
        EXPECT_EQ(kx::json::readString(m, "TypeID"), kind);
        EXPECT_EQ(kx::json::readString(m, "ConversationID"), QStringLiteral("c-files"));
        EXPECT_FALSE(m.contains("UploadedStatus"));
        EXPECT_FALSE(m.contains("Caption"));
        QStringList ids;
        for (const auto &f : m["Files"]) ids << kx::json::readString(f, "FileID");
        EXPECT_EQ(ids, c.sentIds);
    }
}

TEST_F(WsChannelFixture, TheProcessChannelIsTheRegistrysAndIsTheServerLink)
{
    registry().setChannel(nullptr);
    kx::WsChannel &a = registry().channel();
    EXPECT_EQ(&a, kx::Data::webSocket());
    EXPECT_EQ(&a, &registry().channel());
    kx::Data::clear();
    EXPECT_EQ(&a, &registry().channel()); // sign-out keeps it

    // The request layer and the connectivity watcher reach this channel.
    kx::ServerLink &link = registry().serverLink();
    EXPECT_EQ(&link, static_cast<kx::ServerLink *>(&a));
    link.close();
    EXPECT_EQ(a.reconnectCounter(), -1);
    link.reset();
    EXPECT_EQ(a.reconnectCounter(), 0);
    a.close();
}
