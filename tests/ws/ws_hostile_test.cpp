// The channel against servers that misbehave on purpose: an upgrade never
// answered, a message that never ends, a frame too large, frames that are too
// deep or are not messages, and a server that refuses every TLS handshake.
#include "ws_fixture.h"

#include "platform/input_limits.h"
#include "raw_ws_server.h"

using namespace kxtest;
using kx::testserver::RawWsServer;

namespace {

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
