// A message coming into the chat in view, with the services wired as at
// start-up: the chat counts as open (nothing unread, a read receipt goes out).
#include "chat_screen_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "providers/ws/change_bus.h"

#include <QUuid>
#include <optional>

namespace kxtest {
namespace {

using OpenChatTest = ChatScreenFixture;

// A chat frame from a contact to me, as the server relays it.
Json chatFrom(const QString &sender, const QString &conversationId, const QString &messageId, const QString &body)
{
    return {{"Type", "Chat"},
            {"MessageID", kx::ss(messageId)},
            {"UUID", kx::ss(QUuid::createUuid().toString(QUuid::WithoutBraces))},
            {"ConversationID", kx::ss(conversationId)},
            {"SenderID", kx::ss(sender)},
            {"Body", kx::ss(body)},
            {"UnixTime", kDemoNow + 1000},
            {"Status", "Sent"}};
}

// The read receipts the server got for a conversation.
int receipts(const kx::testserver::WsServer &ws, const QString &conversationId)
{
    int n = 0;
    for (const Json &frame : ws.clientFrames())
        n += kx::json::readString(frame, "Event").compare(QLatin1String("seen"), Qt::CaseInsensitive) == 0
             && kx::json::readString(frame, "ConversationID").compare(conversationId, Qt::CaseInsensitive) == 0;
    return n;
}

TEST_F(OpenChatTest, AMessageIntoTheChatInViewIsReadAtOnce)
{
    struct Case {
        const char *name;
        bool chatInView;
        QString conversationId;
        QString sender;
    };
    for (const Case &c : {Case{"home in view", false, kChatZoe, kZoe}, Case{"chat in view", true, kChatTeo, kTeo}}) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("m-") + c.name;
        // The unread count as the listeners of the message find it once the
        // caches took it, the first of them before the chat's own.
        QObject listening;
        std::optional<qint64> unreadSeen;
        registry().bus().listen(&kx::ChangeBus::messageReceived, &listening, [&](const kx::MessageModel &m) {
            if (m.messageID == id)
                unreadSeen = kx::ConversationService::instance().getUnreadMessageCount(c.conversationId);
        });
        if (c.chatInView) {
            kx::ChatScreen *chat = openChat(c.conversationId);
            ASSERT_NE(chat, nullptr);
            ASSERT_TRUE(shown(chat));
        } else {
            await(kx::ConversationService::instance().getLazyConversation(c.conversationId));
            ASSERT_NE(openHome(), nullptr);
        }
        auto conversation = kx::ConversationService::instance().getById(c.conversationId);
        ASSERT_NE(conversation, nullptr);
        ASSERT_TRUE(waitFor([&] { return !c.chatInView || conversation->unreadCount == 0; }));
        conversation->unreadCount = 0;
        const int receiptsBefore = receipts(*wsServer, c.conversationId);

        const Json frame = chatFrom(c.sender, c.conversationId, id, QStringLiteral("hello"));
        ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(frame.dump())), 1);
        ASSERT_TRUE(waitFor([&] { return unreadSeen.has_value(); }));
        if (c.chatInView) {
            EXPECT_EQ(*unreadSeen, 0);
            EXPECT_TRUE(waitFor([&] { return receipts(*wsServer, c.conversationId) == receiptsBefore + 1; }));
        } else {
            EXPECT_EQ(*unreadSeen, 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(receipts(*wsServer, c.conversationId), receiptsBefore);
        }
        EXPECT_EQ(conversation->unreadCount, *unreadSeen);
    }
}

} // namespace
} // namespace kxtest
