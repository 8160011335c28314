// A message coming into the chat in view, with the services wired as at
// start-up: the chat counts as open (nothing unread, a read receipt goes
// out), its list takes the one message as one row, and a count in the side
// menu changes its badge alone.
#include "chat_screen_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "views/window_frame.h"
#include "views/widgets/drawer/app_drawer.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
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

Json fromTeo(const QString &messageId, const QString &body) { return chatFrom(kTeo, kChatTeo, messageId, body); }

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
                unreadSeen = kx::Registry::instance().conversations().getUnreadMessageCount(c.conversationId);
        });
        if (c.chatInView) {
            kx::ChatScreen *chat = openChat(c.conversationId);
            ASSERT_NE(chat, nullptr);
            ASSERT_TRUE(shown(chat));
        } else {
            await(kx::Registry::instance().conversations().getLazyConversation(c.conversationId));
            ASSERT_NE(openHome(), nullptr);
        }
        auto conversation = kx::Registry::instance().conversations().getById(c.conversationId);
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

TEST_F(OpenChatTest, EachMessageReachesTheOpenListAsOneRowChange)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    kx::MessageListModel *model = chat->messages();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(model, &QAbstractItemModel::layoutChanged);
    const auto settle = [&] {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    };
    const auto clearSpies = [&] {
        for (QSignalSpy *spy : {&inserted, &changed, &removed, &reset, &moved}) spy->clear();
    };
    // The row of a body (rows go by time, and a message being sent has the local one).
    const auto row = [&](const QString &body) -> kx::MessageModelPtr {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->message(i)->body == body) return model->message(i);
        return nullptr;
    };
    // One change of one row: {inserted, changed}.
    const auto counts = [&] {
        EXPECT_EQ(removed.size(), 0);
        EXPECT_EQ(reset.size(), 0);
        EXPECT_EQ(moved.size(), 0);
        return std::pair{int(inserted.size()), int(changed.size())};
    };

    // Another member's message: one row in.
    int rows = model->rowCount();
    ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(fromTeo("m-teo-1", "one").dump())), 1);
    ASSERT_TRUE(waitFor([&] { return row(QStringLiteral("one")) != nullptr; }));
    settle();
    EXPECT_EQ(counts(), (std::pair{1, 0}));
    EXPECT_EQ(model->rowCount(), rows + 1);

    // Mine, sent at once: one row in when the server's copy comes.
    clearSpies();
    rows = model->rowCount();
    kx::spawn(chat->bloc().sendChatInputMessageText(QStringLiteral("two")));
    ASSERT_TRUE(waitFor([&] { return row(QStringLiteral("two")) != nullptr; }));
    settle();
    EXPECT_EQ(counts(), (std::pair{1, 0}));
    EXPECT_EQ(model->rowCount(), rows + 1);
    EXPECT_FALSE(row(QStringLiteral("two"))->messageID.isEmpty());

    // Mine while offline: one row in as it is being sent, and the server's
    // copy after the reconnect takes that row.
    clearSpies();
    rows = model->rowCount();
    connectivity->checkStatus(kx::ConnectivityResult::none);
    kx::spawn(chat->bloc().sendChatInputMessageText(QStringLiteral("three")));
    ASSERT_TRUE(waitFor([&] { return row(QStringLiteral("three")) != nullptr; }));
    settle();
    EXPECT_EQ(counts(), (std::pair{1, 0}));
    EXPECT_EQ(row(QStringLiteral("three"))->status, kx::MessageStatus::Sending);
    clearSpies();
    connectivity->checkStatus(kx::ConnectivityResult::wifi);
    advance(kx::WsChannel::kReconnectDelayMs);
    ASSERT_TRUE(waitFor([&] { return !row(QStringLiteral("three"))->messageID.isEmpty(); }));
    settle();
    EXPECT_EQ(counts(), (std::pair{0, 1}));
    EXPECT_EQ(model->rowCount(), rows + 1);
    EXPECT_EQ(row(QStringLiteral("three"))->status, kx::MessageStatus::Sent);
}

TEST_F(OpenChatTest, AReactionCountChangesItsBadgeAndNotTheSideMenu)
{
    // Reactions are on for the account.
    kx::Data::userSettings()->accountFunctions.objectEnableFeedback = true;
    // The channel's object, as the chat list caches it, with feedback on.
    const auto channel = await(kx::Registry::instance().objects().serverGet(kNews));
    ASSERT_NE(channel, nullptr);
    channel->enableFeedback = 1;
    kx::ChatScreen *chat = openChat(kNews);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    kx::NavigationGrid *entries = chat->frame()->drawer()->screenEntries();
    const QString reactions = QStringLiteral("action:Reactions");
    const auto view = [&]() -> kx::NavigationItemView * {
        for (kx::NavigationItemView *v : entries->views())
            if (v->item().route == reactions) return v;
        return nullptr;
    };
    ASSERT_NE(view(), nullptr);
    const auto object = chat->bloc().object();
    ASSERT_NE(object, nullptr);
    QSignalSpy parts(chat, &kx::FramedScreen::frameOptionsChanged);

    const qint64 others = object->dislikeCount + object->viewCount + object->commentCount;
    QLabel *firstBadge = nullptr;
    for (const qint64 likes : {1, 2, 5}) {
        SCOPED_TRACE(likes);
        object->likeCount = likes;
        parts.clear();
        // Whatever the chat shows again reads the counts anew.
        chat->bloc().stopLoading();
        const qint64 total = likes + others;
        ASSERT_EQ(view()->item().badgeCount, total);
        QLabel *badge = view()->findChild<QLabel *>(QStringLiteral("kxNavigationBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QString::number(total));
        // Once shown, the same badge takes the new count.
        if (firstBadge) {
            EXPECT_EQ(badge, firstBadge);
        }
        firstBadge = badge;
        // The side menu's entries are not set again.
        for (const auto &emitted : parts) EXPECT_EQ(emitted.at(0).toInt(), int(kx::FramedScreen::BadgePart));
    }
}

} // namespace
} // namespace kxtest
