// Frames pushed by the stand-in server through the channel's frame handling:
// routing by type, the chat handling's cache steps and change events, client
// events, server events to the dispatcher, then the message listeners.
#include "ws_fixture.h"

#include "models/object_model.h"
#include "providers/ws/ws_messages.h"

#include <QWebSocket>
#include <stdexcept>

using namespace kxtest;
using kx::Json;

namespace {

struct RecordingDispatcher : kx::ServerEventDispatcher {
    QStringList kinds;
    QCoro::Task<> handleServerMessageReceived(kx::MessageModel m) override
    {
        kinds << m.bodyTypeID;
        co_return;
    }
};

const QString kWsIncomingP2p = QStringLiteral("c0a1b2c3-0000-4000-8000-0000000000a1");    // cached chat, not listed
const QString kGroup = QStringLiteral("c0a1b2c3-0000-4000-8000-0000000000a2");            // cached chat, listed
const QString kWsIncomingBucket = QStringLiteral("c0a1b2c3-0000-4000-8000-0000000000a3"); // cached, not a chat
const QString kUnknown = QStringLiteral("c0a1b2c3-0000-4000-8000-0000000000a4");          // not cached

} // namespace

class WsIncomingFixture : public WsChannelFixture {
protected:
    void SetUp() override
    {
        WsChannelFixture::SetUp();
        auto object = [](const QString &id, QLatin1String type) {
            return std::make_shared<kx::ObjectModel>(id, QString(), QString(type), QString(), QString());
        };
        caches.objects[kWsIncomingP2p] = object(kWsIncomingP2p, kx::ObjectTypes::ChatP2P);
        caches.objects[kGroup] = object(kGroup, kx::ObjectTypes::Group);
        caches.objects[kWsIncomingBucket] =
            object(kWsIncomingBucket, QLatin1String("d6a1f0a2-0000-4000-8000-0000000000b1"));
        caches.chatList << kGroup;
        registry().setServerEvents(&dispatcher);
        registry().bus().listen(&kx::ChangeBus::changed, &listening,
                                [this](const QString &key, const kx::ChangeValue &value) {
                                    QString what;
                                    if (std::holds_alternative<QString>(value)) what = std::get<QString>(value);
                                    if (auto *o = std::get_if<std::shared_ptr<kx::ObjectModel>>(&value); o && *o)
                                        what = (*o)->objectID + QStringLiteral("@%1").arg((*o)->updatedAt);
                                    changes << key.left(8) + QStringLiteral(":") + what;
                                });
    }

    RecordingDispatcher dispatcher;
    QStringList changes;
};

TEST_F(WsIncomingFixture, FramesAreRoutedByTypeAndEveryMessageReachesTheListenersInOrder)
{
    QStringList heard;
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening,
                            [&](const kx::MessageModel &m) { heard << "a:" + m.uuid; });
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening,
                            [&](const kx::MessageModel &) { throw std::runtime_error("listener broke"); });
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening,
                            [&](const kx::MessageModel &m) { heard << "c:" + m.uuid; });
    ASSERT_TRUE(connectAndWait());

    const QString other = QStringLiteral("0b1e1d2c-0000-4000-8000-000000000002");
    const QStringList frames = {
        // The server's echo of an own message, for a chat missing from the chat list.
        QStringLiteral(
            R"({"Type":"Chat","UUID":"u-own","MessageID":"m-1","SenderID":"%1","ConversationID":"%2","UnixTime":1765432100500})")
            .arg(userId, kWsIncomingP2p),
        // Someone else in a listed group: the cached object moves to the message's time.
        QStringLiteral(
            R"({"Type":"chat","UUID":"u-grp","MessageID":"m-2","SenderID":"%1","ConversationID":"%2","UnixTime":1765432100777})")
            .arg(other, kGroup),
        // A cached object that is not a chat: no list check.
        QStringLiteral(
            R"({"UUID":"u-bkt","MessageID":"m-3","SenderID":"%1","ConversationID":"%2","UnixTime":1765432100888})")
            .arg(other, kWsIncomingBucket),
        // No Type at all, no cached object: caches only.
        QStringLiteral(R"({"UUID":"u-none","MessageID":"m-4","SenderID":"%1","ConversationID":"%2"})")
            .arg(other, kUnknown),
        // A server event goes to the dispatcher.
        QStringLiteral(R"({"Type":"Server","UUID":"u-srv","TypeID":"2098857D-0DB6-40DD-B38B-34749CBE1061"})"),
        // Read receipts: by event, even without a kind ...
        QStringLiteral(R"({"Type":"Client","UUID":"u-seen","Event":"seen","TypeID":""})"),
        // ... and by kind.
        QStringLiteral(
            R"({"Type":"client","UUID":"u-seen2","Event":"info","TypeID":"D22B2C10-7A2E-498D-89CD-3B92A76C82D6"})"),
        // A call signal: only the call provider.
        QStringLiteral(
            R"({"Type":"Client","UUID":"u-call","Event":"videocall","TypeID":"6525c531-937a-4533-8408-3f67118c2d13"})"),
    };
    for (const auto &f : frames) wsServer->pushToAll(f);
    ASSERT_TRUE(waitFor([&] { return heard.size() == 2 * frames.size(); }));

    QStringList expectedHeard;
    for (const auto &u : {"u-own", "u-grp", "u-bkt", "u-none", "u-srv", "u-seen", "u-seen2", "u-call"})
        expectedHeard << QStringLiteral("a:") + u << QStringLiteral("c:") + u;
    EXPECT_EQ(heard, expectedHeard);
    EXPECT_EQ(logLinesContaining(">>> callback(message): listener broke"), int(frames.size()));

    // Chat handling: stored and made last message, in arrival order; the own
    // echo and the others' messages alike are Sent.
    EXPECT_EQ(caches.stored, (QStringList{"u-own", "u-grp", "u-bkt", "u-none"}));
    EXPECT_EQ(caches.lastMessages, caches.stored);
    EXPECT_EQ(caches.storedStatus, std::vector<kx::MessageStatus>(4, kx::MessageStatus::Sent));
    EXPECT_EQ(changes, (QStringList{"8eb58dac:CHAT_LIST", "30f50167:" + kGroup + "@1765432100777",
                                    "30f50167:" + kWsIncomingBucket + "@1765432100888"}));
    // The unlisted chat object was left as it was.
    EXPECT_EQ(caches.objects[kWsIncomingP2p]->updatedAt, 0);

    EXPECT_EQ(dispatcher.kinds, (QStringList{"2098857d-0db6-40dd-b38b-34749cbe1061"}));
    EXPECT_EQ(caches.seen, (QStringList{"u-seen", "u-seen2"}));
    EXPECT_EQ(caches.callSignals, (QStringList{"u-seen", "u-seen2", "u-call"}));
    EXPECT_EQ(channel->lastReceiveTime(), kx::Clock::nowMs());
}

TEST_F(WsIncomingFixture, AFailingChatHandlingSkipsTheListenersAndTheReceiveTime)
{
    struct Failing : RecordingCaches {
        QCoro::Task<> storeMessage(kx::MessageModel &) override
        {
            throw std::runtime_error("store is gone");
            co_return;
        }
    } failing;
    registry().setChannelCaches(&failing);
    int calls = 0;
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening, [&](const kx::MessageModel &) { ++calls; });
    ASSERT_TRUE(connectAndWait());
    wsServer->pushToAll(QStringLiteral(R"({"Type":"Chat","UUID":"u-1","MessageID":"m-1"})"));
    ASSERT_TRUE(waitFor([&] { return logLinesContaining(">>> _onMessageReceived ERROR: store is gone") == 1; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(channel->lastReceiveTime(), 0);
    // The channel goes on with the next frame.
    registry().setChannelCaches(&caches);
    wsServer->pushToAll(QStringLiteral(R"({"Type":"Chat","UUID":"u-2","MessageID":"m-2"})"));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    EXPECT_TRUE(channel->isConnected());
}

// The stand-in server relays a chat message to the other members of its
// conversation and echoes it to the sender only.
TEST_F(WsIncomingFixture, ServerRelaysToTheOtherMemberAndEchoesToTheSender)
{
    kx::testserver::User peer;
    peer.id = QStringLiteral("0b1e1d2c-0000-4000-8000-000000000002");
    peer.name = QStringLiteral("Peer");
    server->state().addUser(peer);
    const QString peerToken = server->state().issueToken(peer.id);
    Json conversation = Json::object();
    conversation["ConversationID"] = kx::ss(kGroup);
    conversation["Joins"] = Json::array({Json{{"JoinerID", kx::ss(userId)}}, Json{{"JoinerID", kx::ss(peer.id)}}});
    server->state().conversations[kGroup.toStdString()] = conversation;

    // The peer is a bare socket that says who it is with its first frame.
    QWebSocket peerSocket;
    QStringList peerGot;
    QObject::connect(&peerSocket, &QWebSocket::textMessageReceived, &peerSocket,
                     [&](const QString &t) { peerGot << t; });
    peerSocket.open(QUrl(server->wsUrl()));
    ASSERT_TRUE(waitFor([&] { return peerSocket.state() == QAbstractSocket::ConnectedState; }));
    Json hello = Json::object();
    hello["AuthToken"] = kx::ss(peerToken);
    hello["Type"] = "client";
    hello["Event"] = "version";
    hello["TypeID"] = "a2a9468d-92ab-4176-b883-233ff53ddafd";
    peerSocket.sendTextMessage(kx::json::dump(hello));
    ASSERT_TRUE(waitFor([&] { return wsServer->welcomes().size() == 1; }));

    QStringList mine;
    registry().bus().listen(&kx::ChangeBus::messageReceived, &listening,
                            [&](const kx::MessageModel &m) { mine << m.uuid + "/" + m.messageID; });
    channel->connect();
    ASSERT_TRUE(waitFor([&] { return channel->isConnected() && wsServer->connectionCount() == 2; }));
    auto sent = channel->sendMsg(kGroup, std::nullopt, QStringLiteral("hello group"));
    ASSERT_EQ(sent->status, kx::MessageStatus::Sent);
    ASSERT_TRUE(waitFor([&] { return mine.size() == 1 && peerGot.size() == 1; }));
    const auto *accepted = wsServer->acceptedByUuid(sent->uuid);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(mine.first(), sent->uuid + "/" + accepted->messageId);
    const Json relayed = kx::json::parse(peerGot.first().toUtf8());
    EXPECT_EQ(kx::json::readString(relayed, "MessageID"), accepted->messageId);
    EXPECT_EQ(kx::json::readString(relayed, "SenderID"), userId);
    EXPECT_FALSE(relayed.contains("AuthToken"));
    EXPECT_EQ(channel->unconfirmedCount(), 0); // the echo confirmed it
    peerSocket.abort();
}
