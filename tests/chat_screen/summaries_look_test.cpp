// What the demo user sees of last messages and activity notifications: the
// chat list's rows summarise each chat's last message by its kind, and the
// notification conversation shows cards with the objects' names in place of
// the server's placeholders. Pictures of both in both themes.
#include "chat_screen_fixture.h"

#include "views/lists/object_list_model.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/notification_row.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/slidable/slide_me.h"

namespace kxtest {
namespace {

const QString kSummariesLookNotes = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5d0");

using SummariesLookTest = ChatScreenFixture;

kx::ObjectListTile *tile(kx::ChatListPage *page, const QString &id)
{
    kx::SlideMe *row = page->list()->rowWidget(id);
    return row ? row->findChild<kx::ObjectListTile *>() : nullptr;
}

TEST_F(SummariesLookTest, TheChatListSummarisesEachLastMessageByKind)
{
    kx::HomeScreen *home = openHome();
    auto *page = home ? qobject_cast<kx::ChatListPage *>(home->currentPageWidget()) : nullptr;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] {
        // The rows' avatars bring their conversations into the cache.
        for (const QString &id : {kChatTeo, kGardenClub, kNews, kChatZoe})
            if (!tile(page, id) || tile(page, id)->currentPlan().lastMessage.kind == kx::LastMessagePlan::Kind::None)
                return false;
        return true;
    }));
    using Kind = kx::LastMessagePlan::Kind;
    const kx::LastMessagePlan teo = tile(page, kChatTeo)->currentPlan().lastMessage;
    EXPECT_EQ(teo.kind, Kind::Text);
    EXPECT_EQ(teo.prefix + teo.text, QStringLiteral("You: Hi Teo"));
    EXPECT_FALSE(teo.bold);

    const kx::LastMessagePlan garden = tile(page, kGardenClub)->currentPlan().lastMessage;
    EXPECT_EQ(garden.kind, Kind::Photos);
    EXPECT_EQ(garden.photos.size(), 3u);
    ASSERT_TRUE(waitFor([&] {
        return tile(page, kGardenClub)->findChildren<QWidget *>(QStringLiteral("lastMessageThumbnail")).size() == 3;
    }));

    const kx::ObjectRowPlan zoe = tile(page, kChatZoe)->currentPlan();
    EXPECT_EQ(zoe.lastMessage.text, QStringLiteral("Let me know how they grow"));
    EXPECT_EQ(zoe.lastMessage.prefix, QString()); // a one-to-one chat names nobody
    EXPECT_TRUE(zoe.lastMessage.bold);
    EXPECT_EQ(zoe.unreadBadge, QStringLiteral("1"));

    const kx::LastMessagePlan news = tile(page, kNews)->currentPlan().lastMessage;
    EXPECT_EQ(news.prefix + news.text, QStringLiteral("Lost cat: grey, answers to Pixel"));

    // The thumbnails come through the file cache before the picture is taken.
    EXPECT_TRUE(waitFor([&] {
        for (auto *image :
             tile(page, kGardenClub)->findChildren<kx::CachedImage *>(QStringLiteral("lastMessageThumbnail")))
            if (image->state() != kx::CachedImage::State::Loaded) return false;
        return true;
    }));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat_list_last_messages")));
}

TEST_F(SummariesLookTest, NotificationRowsNameTheirObjectsAndDays)
{
    kx::ChatScreen *chat = openChat(kSummariesLookNotes);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    kx::ChatMessageList *list = chat->messageList();
    kx::NotificationTexts *texts = list->rowDelegate()->notifications();
    const auto textOf = [&](const QString &body) {
        for (int i = 0; i < chat->messages()->rowCount(); ++i) {
            const kx::MessageModelPtr m = chat->messages()->message(i);
            if (m->body == body) return texts->shownText(*m, kx::messageIdentity(*m));
        }
        return QString();
    };
    ASSERT_TRUE(waitFor([&] {
        return textOf(QStringLiteral("Someone liked your group"))
               == QStringLiteral("\"Teo Varga\" liked \"Garden club\"");
    }));
    EXPECT_TRUE(waitFor([&] {
        return textOf(QStringLiteral("Someone asks for access"))
               == QStringLiteral("\"山田 花子\" asks to follow \"Neighbourhood news\"");
    }));
    // The access request shows the asker.
    for (int i = 0; i < chat->messages()->rowCount(); ++i) {
        const kx::MessageModelPtr m = chat->messages()->message(i);
        if (m->body != QLatin1String("Someone asks for access")) continue;
        ASSERT_TRUE(waitFor([&] { return texts->actor(*m) != nullptr; }));
        EXPECT_EQ(texts->actor(*m)->name, QStringLiteral("山田 花子"));
    }
    EXPECT_EQ(kx::NotificationRow::timeText(chat->messages()->message(chat->messages()->rowCount() - 1)->unixTime)
                  .section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Today "));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat_notifications")));

    // A tap on a card opens the object it is about; a chat is handed to the
    // chat screen in place of this one.
    const kx::RoutePtr before = navigator->currentRoute();
    const int newest = chat->messages()->rowCount() - 1;
    const QString target = kx::NotificationRow::targetId(*chat->messages()->message(newest));
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect card = list->visualRect(list->model()->index(newest, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_TRUE(waitFor([&] { return navigator->currentRoute() != before; }));
    if (auto *opened = qobject_cast<kx::ChatScreen *>(navigator->currentPage())) {
        EXPECT_EQ(opened->shownArgs().conversationID.value_or(QString()), target);
    }
}

TEST_F(SummariesLookTest, AGroupShowsWhoReadWhere)
{
    kx::ChatScreen *chat = openChat(kGardenClub);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    kx::ChatMessageList *list = chat->messageList();
    // Zoë read up to my compost note; Teo sent the newest message, so he
    // shows nowhere.
    QStringList shownUnder;
    ASSERT_TRUE(waitFor([&] {
        shownUnder.clear();
        for (int row = 0; row < chat->messages()->rowCount(); ++row) {
            const QStringList seen =
                list->rowDelegate()->planAt(list->model()->index(row, 0), list->viewport()->width()).seenBy;
            if (!seen.isEmpty()) shownUnder << chat->messages()->message(row)->body + QLatin1Char('=') + seen.join(',');
        }
        return !shownUnder.isEmpty();
    }));
    EXPECT_EQ(shownUnder, QStringList{QStringLiteral("Compost delivery is on Friday=") + kZoe});
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat_group_receipts")));
}

} // namespace
} // namespace kxtest
