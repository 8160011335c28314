// Two people in one conversation over the stand-in server: I send through the
// chat controller while my connection is cut now and then; Bob, on a socket
// of his own, must see every message once and in order, and my store must
// hold one copy of each.
#include "chat_fixture.h"

#include "providers/ws/ws_channel.h"

#include <QWebSocket>
#include <algorithm>
#include <set>

namespace kxtest {
namespace {

constexpr int kMessages = 200;
const QString kWelcomeKind = QStringLiteral("a2a9468d-92ab-4176-b883-233ff53ddafd");

// Bob's client: a plain WebSocket that says who it is once and keeps the
// bodies of the chat messages it is sent.
class PeerClient {
public:
    PeerClient(const QString &url, const QString &token)
        : m_token(token)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
            const Json frame = Json::parse(text.toStdString(), nullptr, false);
            if (frame.is_object() && frame.value("Type", "") == "Chat") bodies << kx::json::asText(frame["Body"]);
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            Json hello = {{"Type", "Client"}, {"AuthToken", kx::ss(m_token)}, {"TypeID", kx::ss(kWelcomeKind)}};
            m_socket.sendTextMessage(QString::fromStdString(hello.dump()));
        });
        m_socket.open(QUrl(url));
    }

    QStringList bodies;

private:
    QString m_token;
    QWebSocket m_socket;
};

using ChatTwoClientsTest = ChatFixture;

TEST_F(ChatTwoClientsTest, EveryMessageReachesTheOtherSideOnceAndInOrderAcrossCuts)
{
    openTeam();
    PeerClient bob(server->wsUrl(), server->state().issueToken(kBob));
    ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 1 && wsServer->connectionCount() == 2; }));

    QStringList sent;
    const std::set<int> cutAt = {50, 110, 160};
    int cuts = 0;
    for (int i = 0; i < kMessages; ++i) {
        if (cutAt.count(i)) {
            // The next socket once it is up and has said who it is (the cut before may still be healing).
            ASSERT_TRUE(waitFor([&] {
                if (!channel().isConnected()) advance(kx::WsChannel::kReconnectDelayMs);
                return wsServer->cutUser(kMe) == 1;
            }));
            ++cuts;
        }
        const QString body = QStringLiteral("a-%1").arg(i, 3, 10, QLatin1Char('0'));
        sent << body;
        await(bloc->sendChatInputMessageText(body));
        QCoreApplication::processEvents();
        // Lets the reconnect after a cut come (it waits on the fake clock).
        if (!channel().isConnected()) advance(kx::WsChannel::kReconnectDelayMs);
    }
    EXPECT_EQ(cuts, 3);
    ASSERT_TRUE(waitFor(
        [&] {
            if (!channel().isConnected()) advance(kx::WsChannel::kReconnectDelayMs);
            return bob.bodies.size() >= kMessages && channel().unconfirmedCount() == 0
                   && channel().missedMessages().empty();
        },
        20000))
        << bob.bodies.size();
    QCoreApplication::processEvents();

    EXPECT_EQ(bob.bodies, sent);
    EXPECT_EQ(wsServer->accepted().size(), kMessages);
    // The connection really went down in between: the server saw each of my sockets.
    EXPECT_GE(wsServer->connectionsAccepted(), 1 + 1 + cuts);

    QStringList stored;
    for (const auto &m : bloc->messageList()) {
        if (!m->body.startsWith(QLatin1String("a-"))) continue;
        stored << m->body;
        EXPECT_FALSE(m->messageID.isEmpty()) << m->body.toStdString();
        EXPECT_EQ(m->status, kx::MessageStatus::Sent) << m->body.toStdString();
    }
    // Equal times (the server's clock) leave the order open: each body once is what counts.
    stored.sort();
    EXPECT_EQ(stored, sent);
}

} // namespace
} // namespace kxtest
