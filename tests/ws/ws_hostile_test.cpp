// The channel against servers that misbehave on purpose: an upgrade never
// answered, a message that never ends, a frame too large, frames that are too
// deep or are not messages, a server that refuses every TLS handshake, frames
// cut anywhere, and frames over the caps or broken that pile up while the
// client's thread is held.
#include "ws_fixture.h"

#include "platform/input_limits.h"
#include "raw_ws_server.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>

using namespace kxtest;
using kx::testserver::RawWsServer;
using Step = RawWsServer::Step;

namespace {

// A hostile TLS server on a thread of its own: it goes on sending while the
// test holds the client's thread.
class ServerThread : public QThread {
public:
    explicit ServerThread(QList<QList<Step>> scripts)
        : m_scripts(std::move(scripts))
    {}
    ~ServerThread() override
    {
        quit();
        wait();
    }
    // Starts it; its address, empty when it could not listen.
    QString begin()
    {
        start();
        m_ready.acquire();
        return m_url;
    }
    const RawWsServer &server() const { return *m_server; }

protected:
    void run() override
    {
        RawWsServer server(RawWsServer::Mode::Script, true);
        server.setScripts(m_scripts);
        if (server.listen() != 0) m_url = server.url(QStringLiteral("wss"));
        m_server = &server;
        m_ready.release();
        exec();
        m_server = nullptr;
    }

private:
    QList<QList<Step>> m_scripts;
    QSemaphore m_ready;
    QString m_url;
    std::atomic<RawWsServer *> m_server = nullptr;
};

// Holds the client's thread, reading nothing, until the server has pushed
// all that the socket buffers between them take.
void holdClientThread(const RawWsServer &server)
{
    qint64 last = -1;
    for (int still = 0, i = 0; still < 20 && i < 2000; ++i) {
        QThread::msleep(5);
        const qint64 sent = server.bytesSent();
        still = sent == last ? still + 1 : 0;
        last = sent;
    }
}

QString deepFrame(int depth)
{
    QString out;
    for (int i = 0; i < depth; ++i) out += QStringLiteral("{\"a\":");
    out += QStringLiteral("1");
    for (int i = 0; i < depth; ++i) out += QLatin1Char('}');
    return out;
}

} // namespace

TEST_F(WsChannelFixture, AnUnansweredUpgradeIsCutAtTheTimeLimitAndRetried)
{
    RawWsServer silent(RawWsServer::Mode::Silent);
    ASSERT_NE(silent.listen(), 0);
    kx::Config::wsUrl = silent.url();
    channel->connect(false);
    ASSERT_TRUE(waitFor([&] { return silent.connectionCount() == 1; }));
    advance(kx::limits::kWsHandshakeTimeoutMs - 1);
    EXPECT_TRUE(channel->hasSocket());
    advance(1);
    EXPECT_FALSE(channel->hasSocket());
    EXPECT_EQ(channel->failedAttempts(), 1);
    advance(kx::WsChannel::kReconnectDelayMs);
    EXPECT_TRUE(channel->hasSocket());
    EXPECT_TRUE(waitFor([&] { return silent.connectionCount() == 2; }));
}

TEST_F(WsChannelFixture, AMessageThatNeverEndsIsClosedWith1009AndTheChannelGoesOn)
{
    RawWsServer endless(RawWsServer::Mode::EndlessFragments);
    ASSERT_NE(endless.listen(), 0);
    kx::Config::wsUrl = endless.url();
    channel->connect(false);
    // The socket's end, as the channel saw it: closed by the client for too much data.
    ASSERT_TRUE(waitFor([&] { return logLinesContaining(QStringLiteral("closeReason: 1009")) == 1; }, 60000));
    if (endless.clientCloseCode() != 0) {
        EXPECT_EQ(endless.clientCloseCode(), 1009);
    }
    // What the client took in before closing is bounded by the message cap
    // (plus what the sockets buffer), not by what the server would send.
    EXPECT_LT(endless.bytesSent(), 4 * kx::limits::kWsMaxIncomingMessageBytes);
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
    advance(kx::WsChannel::kReconnectDelayMs);
    EXPECT_TRUE(waitFor([&] { return endless.connectionCount() == 2; }));
}

TEST_F(WsChannelFixture, AFrameOverTheCapIsRefusedAndNothingIsStored)
{
    ASSERT_TRUE(connectAndWait());
    Json big = chatMap(QString(int(kx::limits::kWsMaxIncomingMessageBytes) + 1024, QLatin1Char('x')),
                       QStringLiteral("0b1e1d2c-0000-4000-8000-0000000b16b1"));
    server->wsSendToAll(QString::fromStdString(big.dump()));
    ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }, 30000));
    EXPECT_TRUE(caches.stored.isEmpty());
    advance(kx::WsChannel::kReconnectDelayMs);
    EXPECT_TRUE(waitFor([&] { return channel->isConnected(); }));
}

TEST_F(WsChannelFixture, DeepAndNonMessageFramesAreLoggedOnceMaskedAndNeverStored)
{
    ASSERT_TRUE(connectAndWait());
    kx::Utils::reset();
    kx::Utils::enableLogging(true);
    kx::Utils::setConsoleSink([](const QString &) {});
    const QStringList junk{
        deepFrame(40000),
        deepFrame(kx::limits::kJsonMaxDepth + 1),
        QStringLiteral(R"({"Type":5,"AuthToken":"tok-secret-1"})"),
        QStringLiteral(R"({"":""})"),
        QStringLiteral(R"({"Type":"Chat","Body":"no key","Token":"tok-secret-2"})"),
        QStringLiteral(R"({"Type":"Chat","UUID":17})"),
    };
    for (const QString &frame : junk) server->wsSendToAll(frame);
    const QString marker = QStringLiteral("0b1e1d2c-0000-4000-8000-00000000aa01");
    server->wsSendToAll(QString::fromStdString(chatMap(QStringLiteral("real"), marker).dump()));
    ASSERT_TRUE(waitFor([&] { return caches.stored.contains(marker); }));
    EXPECT_EQ(caches.stored, QStringList{marker});
    EXPECT_TRUE(channel->isConnected());

    QStringList errors;
    for (const auto &r : kx::Utils::records())
        if (r.level.value == kx::LogLevels::SEVERE.value && r.message.contains(">>> _onMessageReceived ERROR"))
            errors << r.message;
    EXPECT_EQ(errors.size(), junk.size()) << errors.join('\n').left(2000).toStdString();
    for (const auto &r : kx::Utils::records()) {
        EXPECT_FALSE(r.message.contains("tok-secret")) << r.message.left(300).toStdString();
        EXPECT_LE(r.message.size(), 5000);
    }
}

TEST_F(WsChannelFixture, ARefusingTlsServerIsRetriedWithGrowingWaitsUntilASuccess)
{
    RawWsServer refusing(RawWsServer::Mode::Refuse);
    ASSERT_NE(refusing.listen(), 0);
    kx::Config::wsUrl = refusing.url(QStringLiteral("wss"));
    channel->connect(false);
    // 20 s of fake time; each attempt's failure is awaited before time moves on.
    for (int simulated = 0; simulated < 20000;) {
        if (channel->hasSocket()) {
            ASSERT_TRUE(waitFor([&] { return !channel->hasSocket(); }));
            continue;
        }
        advance(50);
        simulated += 50;
    }
    // Every 360 ms would be some 55 attempts; doubling waits give a handful.
    EXPECT_GE(refusing.connectionCount(), 4);
    EXPECT_LE(refusing.connectionCount(), 8);
    EXPECT_GE(channel->failedAttempts(), 4);

    // The next success ends the back-off: a reset waits the plain delay again.
    kx::Config::wsUrl = server->wsUrl();
    for (int i = 0; i < 1000 && !channel->isConnected(); ++i) {
        if (channel->hasSocket())
            waitFor([&] { return channel->isConnected() || !channel->hasSocket(); });
        else
            advance(1000);
    }
    ASSERT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->failedAttempts(), 0);
    channel->reset();
    EXPECT_FALSE(channel->hasSocket());
    advance(kx::WsChannel::kReconnectDelayMs);
    EXPECT_TRUE(channel->hasSocket());
}

TEST_F(WsChannelFixture, AFrameCutAnywhereLeavesNothingForTheNextConnection)
{
    const QString before = QStringLiteral("0b1e1d2c-0000-4000-8000-0000000c0001");
    const QString cutShort = QStringLiteral("0b1e1d2c-0000-4000-8000-0000000c0002");
    const QString after = QStringLiteral("0b1e1d2c-0000-4000-8000-0000000c0003");
    auto textFrame = [&](const QString &body, const QString &uuid) {
        return RawWsServer::frame(0x81, QByteArray::fromStdString(chatMap(body, uuid).dump()));
    };
    // Long enough for a two-byte length: 4 header bytes, then the payload.
    const QByteArray cut = textFrame(QString(300, QLatin1Char('c')), cutShort);
    ASSERT_EQ(quint8(cut[1]), 126);
    const struct {
        const char *where;
        qsizetype sent;
    } cuts[] = {
        {"in the header", 1},
        {"in the length", 3},
        {"after the first payload byte", 5},
        {"in the middle of the payload", 4 + (cut.size() - 4) / 2},
        {"before the last byte", cut.size() - 1},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.where);
        RawWsServer server(RawWsServer::Mode::Script, true);
        server.setScripts({{Step::send(textFrame(QStringLiteral("one"), before) + cut.left(c.sent)), Step::cut()},
                           {Step::send(textFrame(QStringLiteral("two"), after))}});
        ASSERT_NE(server.listen(), 0);
        kx::Config::wsUrl = server.url(QStringLiteral("wss"));
        caches.stored.clear();
        channel->connect(false);
        // The cut ends the first connection; the channel comes back after its delay.
        ASSERT_TRUE(waitFor([&] { return caches.stored.size() == 1 && !channel->hasSocket(); }));
        advance(kx::WsChannel::kReconnectDelayMs);
        ASSERT_TRUE(waitFor([&] { return caches.stored.size() == 2; }));
        EXPECT_EQ(caches.stored, (QStringList{before, after}));
        EXPECT_EQ(server.connectionCount(), 2);
        channel->close();
    }
}

TEST_F(WsChannelFixture, FramesOverTheCapsOrBrokenMetWithTheClientThreadHeldEndOnlyTheirConnection)
{
    constexpr qint64 kFlood = 50LL * 1024 * 1024;
    const struct {
        const char *what;
        QList<Step> steps;
        int chatBytes = 256 * 1024;
    } hostile[] = {
        // The first chat is a frame just under the cap, its text over the text limit.
        {"a frame over the cap", {Step::flood(kFlood)}, int(kx::limits::kWsMaxIncomingMessageBytes) - 64 * 1024},
        {"reserved bits", {Step::send(RawWsServer::frame(0xC1, "x")), Step::flood(kFlood)}},
        {"a reserved opcode", {Step::send(RawWsServer::frame(0x83, "x")), Step::flood(kFlood)}},
        {"text that is not UTF-8", {Step::send(RawWsServer::frame(0x81, "\xff\xfe")), Step::flood(kFlood)}},
        {"a masked frame", {Step::send(QByteArray("\x81\x81\x01\x02\x03\x04x", 7)), Step::flood(kFlood)}},
        {"a ping over 125 bytes", {Step::send(RawWsServer::frame(0x89, QByteArray(200, 'p'))), Step::flood(kFlood)}},
        {"a continuation without a message", {Step::send(RawWsServer::frame(0x80, "x")), Step::flood(kFlood)}},
        {"a message over the cap in two frames",
         {Step::send(RawWsServer::frame(0x01, QByteArray(6 * 1024 * 1024, 'f'))),
          Step::send(RawWsServer::frame(0x80, QByteArray(3 * 1024 * 1024, 'f'))), Step::flood(kFlood)}},
        {"a frame cut short", {Step::send(RawWsServer::frameHeader(0x81, 1000) + QByteArray(10, 'x')), Step::cut()}},
    };
    // Each connection starts with a chat (under the cap) before its hostile part.
    QList<QList<Step>> scripts;
    QStringList uuids;
    for (const auto &h : hostile) {
        uuids << QStringLiteral("0b1e1d2c-0000-4000-8000-0000000d%1").arg(scripts.size(), 4, 10, QLatin1Char('0'));
        const Json chat = chatMap(QString(h.chatBytes, QLatin1Char('b')), uuids.last());
        scripts << (QList<Step>{Step::send(RawWsServer::frame(0x81, QByteArray::fromStdString(chat.dump())))}
                    + h.steps);
    }
    ServerThread thread(scripts);
    const QString url = thread.begin();
    ASSERT_FALSE(url.isEmpty());
    const RawWsServer &server = thread.server();
    kx::Config::wsUrl = url;
    channel->connect(false);
    for (int round = 0; round < 50; ++round) {
        const int turn = round % int(scripts.size());
        SCOPED_TRACE(std::to_string(round) + ": " + hostile[turn].what);
        if (round > 0) advance(kx::WsChannel::kReconnectDelayMs);
        ASSERT_TRUE(waitFor([&] { return server.upgradeCount() == round + 1; }, 30000));
        holdClientThread(server);
        ASSERT_TRUE(waitFor([&] { return caches.stored.size() == round + 1 && !channel->hasSocket(); }, 60000));
        EXPECT_EQ(caches.stored.last(), uuids[turn]);
        // One close at most: a close written from inside the read would read and close again.
        ASSERT_LE(server.mostCloseFramesOnAConnection(), 1);
    }
    EXPECT_EQ(server.connectionCount(), 50);
}

TEST(WsReconnectDelay, DoublesFromThePlainDelayUpToTheCap)
{
    EXPECT_EQ(kx::WsChannel::reconnectDelayMs(0), kx::WsChannel::kReconnectDelayMs);
    EXPECT_EQ(kx::WsChannel::reconnectDelayMs(1), kx::WsChannel::kReconnectDelayMs);
    for (int failures : {2, 3, 5, 8, 30, 1000}) {
        SCOPED_TRACE(failures);
        const qint64 full = std::min<qint64>(qint64(kx::WsChannel::kReconnectDelayMs) << std::min(failures - 1, 20),
                                             kx::limits::kWsReconnectMaxDelayMs);
        for (int i = 0; i < 20; ++i) {
            const int d = kx::WsChannel::reconnectDelayMs(failures);
            EXPECT_LE(d, full);
            EXPECT_GE(d, full * 3 / 4);
        }
    }
}
