// Read receipts end to end: Teo, on a socket of his own, tells the stand-in
// server he has read the chat; my chat row of the newest message then shows
// his avatar, and no other row does.
#include "chat_screen_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "providers/ws/ws_messages.h"
#include "registry.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/recipient_seen.h"
#include "views/widgets/others/overlay_container.h"

#include <QWebSocket>

namespace kxtest {
namespace {

// The TypeID of the frame a ReaderClient introduces itself with; the tests hold back their
// receipts until the server has recorded a welcome for it.
const QString kWelcomeKind = QStringLiteral("a2a9468d-92ab-4176-b883-233ff53ddafd");

// Teo's client: says who it is, then sends what it is told to.
class ReaderClient {
public:
    ReaderClient(const QString &url, const QString &token)
        : m_token(token)
    {
        // Connected before open() so the signal can't be missed. The flag is set after the
        // introduction is handed to the socket, so once isOpen() is true a later seen() follows it
        // on the wire.
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            send({{"Type", "Client"}, {"TypeID", kx::ss(kWelcomeKind)}});
            m_open = true;
        });
        m_socket.open(QUrl(url));
    }
    bool isOpen() const { return m_open; }
    // Takes the frame by value because it adds the token to it; the introduction and the receipts
    // both pass through here, so neither goes out without one.
    void send(Json frame)
    {
        frame["AuthToken"] = kx::ss(m_token);
        m_socket.sendTextMessage(QString::fromStdString(frame.dump()));
    }
    // The read receipt the app sends when a chat is open.
    void seen(const QString &conversationId)
    {
        send({{"Type", "client"},
              {"UUID", kx::ss(QUuid::createUuid().toString(QUuid::WithoutBraces))},
              {"Event", "seen"},
              {"BodyType", "Event"},
              {"Body", "Seen"},
              {"TypeID", kx::ss(kx::WsKind::TypeMessageSeen)},
              {"ConversationID", kx::ss(conversationId)}});
    }

private:
    QString m_token;
    QWebSocket m_socket;
    bool m_open = false;
};

using ReceiptsTest = ChatScreenFixture;

// Asks the delegate for the row's plan at the viewport's present width, so the tests check what
// the row would show and not just what the conversation holds.
QStringList seenBy(kx::ChatMessageList *list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    return list->rowDelegate()->planAt(index, list->viewport()->width()).seenBy;
}

TEST_F(ReceiptsTest, AMemberWhoReadsShowsUnderTheNewestMessageTheySaw)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    kx::ChatMessageList *list = chat->messageList();

    const QString body = QStringLiteral("Did the tomatoes make it?");
    kx::spawn(chat->bloc().sendChatInputMessageText(body));
    // The body alone is not enough: a message still being sent has a row but no messageID. Waiting
    // for the ID means the server has the message before Teo reads the chat.
    ASSERT_TRUE(waitFor([&] {
        const int n = chat->messages()->rowCount();
        const auto last = chat->messages()->message(n - 1);
        return last && last->body == body && !last->messageID.isEmpty();
    }));
    const int newest = chat->messages()->rowCount() - 1;
    // The baseline: with no reader here yet, the avatar found later must come from Teo's receipt.
    EXPECT_TRUE(seenBy(list, newest).isEmpty());

    ReaderClient teo(server->wsUrl(), server->state().issueToken(kTeo));
    // isOpen() only says the introduction was sent. The second welcome, on top of the one for the
    // app's own channel, shows the server took it.
    ASSERT_TRUE(waitFor([&] { return teo.isOpen() && wsServer->welcomes().size() >= 2; }));
    teo.seen(kChatTeo);

    ASSERT_TRUE(waitFor([&] { return seenBy(list, newest) == QStringList{kTeo}; }));
    // One receipt marks a single row: with newest at 4, rows 0 to 3 must stay empty although Teo
    // has read those too.
    for (int row = 0; row < newest; ++row) EXPECT_TRUE(seenBy(list, row).isEmpty()) << row;

    // Drawn: a row of avatars under the message, which opens who and when.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex index = list->model()->index(newest, 0);
    QStyleOptionViewItem option;
    // visualRect() is in viewport coordinates, so the receipts rectangle worked out from it can be
    // clicked on the viewport as it is.
    option.rect = list->visualRect(index);
    const QRect receipts = list->rowDelegate()->seenRect(option, index);
    ASSERT_FALSE(receipts.isNull());
    EXPECT_EQ(receipts.height(), kx::RecipientSeen::kAvatar);
    EXPECT_TRUE(option.rect.contains(receipts));
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat_receipts")));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, receipts.center());
    ASSERT_NE(list->receiptsOverlay(), nullptr);
    ASSERT_TRUE(waitFor([&] { return list->receiptsOverlay()->isOpen(); }));
    auto *panel = list->receiptsOverlay()->panel()->findChild<kx::RecipientSeenPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->lines().size(), 1);
    // Only the name and the separator are compared; what follows is left open.
    EXPECT_TRUE(panel->lines().first().startsWith(QStringLiteral("Teo Varga|")))
        << panel->lines().first().toStdString();
    list->receiptsOverlay()->closeOverlay();
}

TEST_F(ReceiptsTest, TheServerPassesOnOnlyAMembersReceipt)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    int receipts = 0;
    // Registered once the chat is shown, so changes made while opening it are not counted. It
    // counts any change of this conversation, whatever the cause.
    registry().bus().listen(&kx::ChangeBus::conversationChanged, chat,
                            [&](const std::shared_ptr<kx::ConversationModel> &c) {
                                if (c && c->id == kChatTeo) ++receipts;
                            });
    // Zoe is no member of my chat with Teo: her receipt changes nothing there.
    ReaderClient zoe(server->wsUrl(), server->state().issueToken(kZoe));
    ASSERT_TRUE(waitFor([&] { return zoe.isOpen() && wsServer->welcomes().size() >= 2; }));
    zoe.seen(kChatTeo);
    // That nothing happened can't be waited for, so Teo's valid receipt, sent after Zoe's, marks
    // the end: had hers also raised a change by then, the count would be 2 and not 1.
    ReaderClient teo(server->wsUrl(), server->state().issueToken(kTeo));
    ASSERT_TRUE(waitFor([&] { return teo.isOpen() && wsServer->welcomes().size() >= 3; }));
    teo.seen(kChatTeo);
    ASSERT_TRUE(waitFor([&] { return receipts >= 1; }));
    const auto c = kx::Registry::instance().conversations().getById(kChatTeo);
    ASSERT_NE(c, nullptr);
    for (const kx::Joiner &j : c->joiners) EXPECT_NE(j.joinerID, kZoe);
    EXPECT_EQ(receipts, 1);
}

} // namespace
} // namespace kxtest
