// The activity notifications as the demo user sees them: opened from the
// chat helpers, read-only cards newest first without the creation notice,
// older ones paged in at the end, deleted by drag and by the delete-only
// multi-select (after a yes, on the server and here), and "Clear all".
#include "chat_screen_fixture.h"

#include "config/action_type.h"
#include "helpers/chat_helper.h"
#include "providers/api/endpoint_guid.h"
#include "views/widgets/drawer/app_drawer.h"
#include "registry.h"
#include "views/window_frame.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/screens/notification_screen.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/notification_row.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>

namespace kxtest {
namespace {

const QString kNotes = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5d0");

class NotificationScreenTest : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it has to be checked
        // here before the registry is used.
        if (HasFatalFailure()) return;
        // As the sign-in does: the notification conversation is remembered.
        await(kx::Registry::instance().conversations().serverGetNotificationConversation());
        ASSERT_EQ(kx::Data::notificationConversationId().value_or(QString()), kNotes);
    }

    // A notification at `unixTime` stored on the server, made from the demo's newest.
    Json addServerNotification(qint64 unixTime, const QString &typeId = QString())
    {
        // A reference into the server's own store, so the push_back below is what the app will be
        // served. The store must not be empty, because its last entry is the pattern.
        Json &stored = serverMessages(kNotes);
        // A copy, since push_back may move the elements. A second call copies the notification
        // added by the first, so a TypeID given once carries over to later calls that pass none.
        Json m = stored.back();
        // Fresh ids keep the copy from being taken for the message it was made from.
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        m["MessageID"] = id;
        m["UUID"] = id;
        m["UnixTime"] = unixTime;
        // The time makes the text distinct: 1760000060000 gives "Older notification
        // 1760000060000".
        m["Body"] = "Older notification " + std::to_string(unixTime);
        m.erase("TemplateText");
        if (!typeId.isEmpty()) m["TypeID"] = typeId.toStdString();
        stored.push_back(m);
        return m;
    }

    // Waits in two steps, for the page and then for its first row, and gives nullptr if either
    // fails to come. An empty conversation therefore counts as a failure here. The spinner may
    // still be showing on return; tests that depend on loading being finished wait for it
    // themselves.
    kx::NotificationScreen *openNotifications()
    {
        kx::spawn(kx::ChatHelper::openChatScreenWithID(kNotes, navigator));
        if (!waitFor([&] { return qobject_cast<kx::NotificationScreen *>(navigator->currentPage()) != nullptr; }))
            return nullptr;
        auto *screen = qobject_cast<kx::NotificationScreen *>(navigator->currentPage());
        if (!waitFor([&] { return screen->rows() && screen->rows()->rowCount() > 0; })) return nullptr;
        return screen;
    }

    // Reads the row model, which leaves out the creation notice, and not messages(), which counts
    // it.
    static QStringList bodiesShown(const kx::NotificationScreen *screen)
    {
        QStringList out;
        for (int i = 0; i < screen->rows()->rowCount(); ++i) out << screen->rows()->message(i)->body;
        return out;
    }

    // Looks for an exact body in the server's store; an entry without a Body counts as an empty
    // text.
    bool serverHolds(const QString &body)
    {
        for (const Json &m : serverMessages(kNotes))
            if (QString::fromStdString(m.value("Body", std::string())) == body) return true;
        return false;
    }

    // A drag of `dx` across the row.
    static void drag(kx::NotificationScreen *screen, int row, int dx)
    {
        // Mouse events go to the viewport, whose coordinates visualRect uses. A negative `dx`
        // drags to the left, which opens a row's delete pane; a positive one closes it.
        QWidget *viewport = screen->list()->viewport();
        const QRect rect = screen->list()->visualRect(screen->rows()->index(row, 0));
        const QPoint from = rect.center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Built by hand to state that the left button is held: a move has no button of its own
        // (NoButton), but its held buttons must include the left one to count as a drag. sendEvent
        // delivers it at once, so it falls between press and release.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)),
                         viewport->mapToGlobal(QPointF(from + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
};

TEST_F(NotificationScreenTest, ShowsTheCardsNewestFirstReadOnlyAndOpensTheirObjects)
{
    // Added before the screen opens, so it arrives with the first load as a fifth message beside
    // the demo's four.
    addServerNotification(1766000000000LL, kx::ContentKinds::TypeNoticeConversationCreated);
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(kx::NavigatorHistory::instance().currentRouteName(), QStringLiteral("/chat_notification"));
    ASSERT_TRUE(waitFor([&] { return !screen->spinner()->isVisibleTo(screen); }));
    // Read-only: nothing to type into.
    EXPECT_TRUE(screen->findChildren<kx::MessageComposer *>().isEmpty());
    // Newest first; the conversation's creation notice is no row.
    EXPECT_EQ(bodiesShown(screen), (QStringList{"Someone liked your group", "Someone commented on your group",
                                                "Someone asks for access", "Someone viewed your group"}));
    // Five messages are held for four rows: the notice was loaded and then left out of the rows,
    // not lost on the way.
    EXPECT_EQ(screen->messages()->rowCount(), 5);
    EXPECT_FALSE(screen->emptyText()->isVisibleTo(screen));
    // The cards name their objects once these are loaded.
    kx::NotificationTexts *texts = screen->rowDelegate()->texts();
    // The names come in asynchronously, so the text is polled. The newest message is fetched anew
    // on each try and not held across updates.
    ASSERT_TRUE(waitFor([&] {
        const kx::MessageModelPtr newest = screen->rows()->message(0);
        return texts->shownText(*newest, kx::messageIdentity(*newest))
               == QStringLiteral("\"Teo Varga\" liked \"Garden club\"");
    }));
    // Every card resolved and with its actor, before the pictures.
    ASSERT_TRUE(waitFor([&] {
        // A resolved text begins with the quoted actor name, while the plain bodies begin with
        // "Someone"; the leading quote tells the two apart for any row.
        for (int i = 0; i < screen->rows()->rowCount(); ++i) {
            const kx::MessageModelPtr m = screen->rows()->message(i);
            if (!texts->shownText(*m, kx::messageIdentity(*m)).startsWith(QLatin1Char('"')) || !texts->actor(*m))
                return false;
        }
        return true;
    }));
    // A second opening while it is shown pushes nothing.
    QWidget *shown = navigator->currentPage();
    kx::spawn(kx::ChatHelper::openChatScreenWithID(kNotes, navigator));
    QCoreApplication::processEvents();
    // The same page pointer on top means the second call opened no further screen.
    EXPECT_EQ(navigator->currentPage(), shown);

    for (const auto &[w, h] : {std::pair{800, 600}, std::pair{1280, 800}}) {
        window->resize(w, h);
        // Lets the layout follow the new size before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("notification_screen-%1x%2").arg(w).arg(h)));
    }

    // A tap on a card opens the object it is about.
    const QRect card = screen->list()->visualRect(screen->rows()->index(0, 0));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_TRUE(waitFor([&] { return navigator->currentPage() != shown; }));
}

TEST_F(NotificationScreenTest, DraggedRowsAreDeletedAfterAYesOnly)
{
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->rows()->rowCount(), 4);
    // Opening a pane also puts its row into the selection, which is what the counts below observe.
    drag(screen, 0, -60);
    drag(screen, 1, -60);
    ASSERT_EQ(screen->selection().size(), 2u);
    // A drag back closes one pane; a drag the other way again opens it.
    drag(screen, 1, 60);
    EXPECT_EQ(screen->selection().size(), 1u);
    drag(screen, 1, -60);
    ASSERT_EQ(screen->selection().size(), 2u);
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("notification_screen_panes")));

    // The rectangles are worked out on each tap, since they depend on the current layout. A tap on
    // the first row's pane acts on the whole selection, hence the "2 selected items" in the
    // question.
    const auto tapPane = [&] {
        const QRect row = screen->list()->visualRect(screen->rows()->index(0, 0));
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                          kx::NotificationDelegate::paneRect(row).center());
    };
    tapPane();
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    auto *question = dialog()->findChild<QLabel *>(QStringLiteral("kxDialogMessage"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Apply to 2 selected items ?"));
    EXPECT_TRUE(answerDialog(false));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    // A "no" leaves both the rows and the open panes alone, so the next tapPane needs no new
    // drags.
    EXPECT_EQ(screen->rows()->rowCount(), 4);
    EXPECT_EQ(screen->selection().size(), 2u);

    tapPane();
    EXPECT_TRUE(answerDialog(true));
    // Four rows less the two selected.
    ASSERT_TRUE(waitFor([&] { return screen->rows()->rowCount() == 2; }));
    EXPECT_TRUE(screen->selection().empty());
    EXPECT_EQ(bodiesShown(screen), (QStringList{"Someone asks for access", "Someone viewed your group"}));
    // The server is polled because its store may change later than the list does.
    EXPECT_TRUE(waitFor([&] { return !serverHolds(QStringLiteral("Someone liked your group")); }));
    EXPECT_FALSE(serverHolds(QStringLiteral("Someone commented on your group")));
    EXPECT_TRUE(serverHolds(QStringLiteral("Someone asks for access")));
}

TEST_F(NotificationScreenTest, TheMultiSelectOffersDeleteAloneAndDeletesTheTickedRows)
{
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    const kx::MessageModelPtr newest = screen->rows()->message(0);
    screen->openSelection(kx::messageIdentity(*newest));
    ASSERT_TRUE(waitFor([&] { return screen->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(screen->selectionDialog());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->actions(), std::vector<kx::ActionType>{kx::ActionType::Delete});
    // Opening from a message ticks it, so the selection is emptied to show that the offered action
    // does not depend on ticks.
    select->selection()->clear();
    EXPECT_EQ(select->actions(), std::vector<kx::ActionType>{kx::ActionType::Delete});
    select->run(kx::ActionType::Delete); // nothing ticked: nothing happens
    // The same dialog is still there: with nothing ticked, run neither asks nor closes it.
    EXPECT_EQ(screen->selectionDialog(), select);
    // Rows 2 and 3 are the two oldest, "Someone asks for access" and "Someone viewed your group",
    // so the two newest must remain.
    select->selection()->add(screen->rows()->message(2));
    select->selection()->add(screen->rows()->message(3));
    select->run(kx::ActionType::Delete);
    EXPECT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return screen->rows()->rowCount() == 2; }));
    EXPECT_EQ(bodiesShown(screen), (QStringList{"Someone liked your group", "Someone commented on your group"}));
    EXPECT_FALSE(serverHolds(QStringLiteral("Someone viewed your group")));
}

TEST_F(NotificationScreenTest, ClearAllEmptiesTheConversationHereAndOnTheServer)
{
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    auto conversation = kx::Registry::instance().conversations().getById(kNotes);
    ASSERT_NE(conversation, nullptr);
    // Starts from a non-zero count; otherwise the 0 expected at the end would prove nothing.
    conversation->unreadCount = 3;
    // Asked directly first and declined; the second time the same question is reached through the
    // menu entry's id.
    screen->clearAll();
    EXPECT_TRUE(answerDialog(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->rows()->rowCount(), 4);

    screen->navigationItemTapped(QStringLiteral("clear_all"));
    EXPECT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return screen->emptyText()->isVisibleTo(screen); }));
    EXPECT_EQ(screen->emptyText()->text(), QStringLiteral("No data"));
    // Looked up again in the registry, so the check reads what the app holds now and not the
    // pointer taken before the clearing.
    EXPECT_EQ(kx::Registry::instance().conversations().getById(kNotes)->unreadCount, 0);
    EXPECT_TRUE(waitFor([&] { return serverMessages(kNotes).empty(); }));
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("notification_screen_empty")));
}

TEST_F(NotificationScreenTest, TheEndOfTheListBringsOlderNotifications)
{
    // Older than the demo's four: two pages' worth.
    for (int i = 0; i < 60; ++i) addServerNotification(1760000000000LL + i * 60000LL);
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->spinner()->isVisibleTo(screen); }));
    // The first load must bring fewer than 4 + 60 = 64 rows, or there would be nothing left to
    // page in.
    const int first = screen->rows()->rowCount();
    EXPECT_LT(first, 64);
    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Just short of the end: nothing more.
    bar->setValue(bar->maximum() - 1);
    // Gives a load wrongly started by this position a chance to show before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->rows()->rowCount(), first);
    // The scroll bar is set again on each try because every page that arrives raises the maximum:
    // the old value is then no longer the end, and the next page needs a new move there. Polling
    // the count alone would stop after one page.
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum());
        return screen->rows()->rowCount() == 64;
    }));
    // Still newest first.
    for (int i = 1; i < screen->rows()->rowCount(); ++i)
        EXPECT_GE(screen->rows()->message(i - 1)->unixTime, screen->rows()->message(i)->unixTime);
}

// The three ways to delete, as a person takes them: each refused by the
// server keeps every row and the unread count and says why; once the server
// agrees again the same steps delete.
TEST_F(NotificationScreenTest, RefusedDeletesKeepTheRowsAndTheBadge)
{
    kx::NotificationScreen *screen = openNotifications();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->spinner()->isVisibleTo(screen); }));
    auto conversation = kx::Registry::instance().conversations().getById(kNotes);
    ASSERT_NE(conversation, nullptr);
    // Set by hand so that there is a count to keep when a delete is refused and to lose when
    // everything is cleared.
    conversation->unreadCount = 4;
    // Taken once, ahead of the loop. Comparing with it in the second and third turns also shows
    // that the partial deletes before them left the count as it was.
    const qint64 badge = kx::ChatHelper::countUnreadNotification();
    ASSERT_GT(badge, 0);
    // A reference into the server's live state: while an endpoint's guid is a key here, its
    // requests are refused with the stored text, and erasing the key allows them again.
    auto &refuse = kx::testserver::endpointState(*server).refuse;
    const QString guid = QString::fromLatin1(kx::EndpointGuid::General::notificationDeleteRequest);

    // The right button is delivered as a QContextMenuEvent, the event on which a view opens its
    // context action, while the left one is an ordinary click. Works on either list, the screen's
    // or the dialog's.
    const auto clickRowOf = [](QAbstractItemView *view, int row, Qt::MouseButton button) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        if (button == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, r.center(), view->viewport()->mapToGlobal(r.center()));
            QApplication::sendEvent(view->viewport(), &menu);
        } else {
            QTest::mouseClick(view->viewport(), button, {}, r.center());
        }
        QCoreApplication::processEvents();
    };
    struct Way {
        const char *name;
        // The assertions inside these lambdas leave only the lambda when they fail; the loop then
        // still goes on to answerDialog.
        std::function<void()> ask; // up to the confirmation
        // Rows left over all turns so far, not rows deleted: 4 - 1 = 3, then 3 - 2 = 1, then 0.
        // The ways share one screen, so changing their order changes these numbers.
        int rowsAfter;             // once allowed
    };
    const std::vector<Way> ways = {
        {"drag and its delete action",
         [&] {
             drag(screen, 0, -60);
             const QRect row = screen->list()->visualRect(screen->rows()->index(0, 0));
             QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                               kx::NotificationDelegate::paneRect(row).center());
         },
         3},
        {"multi-select with a second row ticked",
         [&] {
             clickRowOf(screen->list(), 0, Qt::RightButton);
             ASSERT_TRUE(waitFor([&] { return screen->selectionDialog() != nullptr; }));
             auto *select = qobject_cast<kx::MessageSelectDialog *>(screen->selectionDialog());
             ASSERT_NE(select, nullptr);
             // The dialog lists them oldest first: tick the newest one's neighbour.
             const int newest = select->list()->model()->rowCount() - 1;
             // With three rows left the newest sits at index 2 in the dialog, so index 1 is
             // ticked.
             clickRowOf(select->list(), newest - 1, Qt::LeftButton);
             // The row that was right-clicked comes ticked already, and the neighbour makes two.
             ASSERT_EQ(select->selection()->length(), 2);
             QTest::mouseClick(select->actionButton(kx::ActionType::Delete), Qt::LeftButton);
         },
         1},
        {"Clear all in the side menu",
         [&] {
             kx::NavigationItemView *entry = nullptr;
             // Found by its visible label, so hidden entries with the same text are passed over.
             for (auto *v : window->findChildren<kx::NavigationItemView *>())
                 if (v->isVisible() && v->labelText().compare(QStringLiteral("Clear all"), Qt::CaseInsensitive) == 0)
                     entry = v;
             ASSERT_NE(entry, nullptr);
             QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
         },
         0},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const QStringList before = bodiesShown(screen);
        // Must be in place before the question is answered, as the request goes out after the yes.
        refuse[guid] = QStringLiteral("Notifications are read-only now");
        way.ask();
        EXPECT_TRUE(answerDialog(true));
        // The toast shows that the refusal has come back; without waiting for it, the unchanged
        // rows below might just mean that no reply had arrived yet.
        ASSERT_TRUE(waitFor([&] { return toastText() == QStringLiteral("Notifications are read-only now"); }));
        EXPECT_EQ(bodiesShown(screen), before);
        EXPECT_EQ(kx::ChatHelper::countUnreadNotification(), badge);
        // No creation notice is stored in this test, so the server's count and the number of rows
        // can be compared directly.
        EXPECT_EQ(serverMessages(kNotes).size(), size_t(before.size()));
        if (std::string(way.name) == "Clear all in the side menu") {
            EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("notification-refused")));
        }
        // Allowed again: the same steps delete (an open pane stays open, so the
        // drag is not needed twice).
        refuse.erase(guid);
        // Clears the refusal's text, so that the empty toast expected at the end of the turn
        // speaks for the second attempt alone.
        advance(10000); // the toast has gone by
        QCoreApplication::processEvents();
        if (std::string(way.name) == "drag and its delete action") {
            const QRect row = screen->list()->visualRect(screen->rows()->index(0, 0));
            QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                              kx::NotificationDelegate::paneRect(row).center());
        } else {
            way.ask();
        }
        EXPECT_TRUE(answerDialog(true));
        // The last way empties the list, which shows as the placeholder text and brings the unread
        // count to 0; the others are recognised by their remaining rows.
        if (way.rowsAfter == 0) {
            ASSERT_TRUE(waitFor([&] { return screen->emptyText()->isVisibleTo(screen); }));
            EXPECT_EQ(kx::ChatHelper::countUnreadNotification(), 0);
        } else {
            ASSERT_TRUE(waitFor([&] { return screen->rows()->rowCount() == way.rowsAfter; }));
        }
        // A delete that succeeds does so without a message.
        EXPECT_TRUE(toastText().isEmpty());
    }
}

} // namespace
} // namespace kxtest
