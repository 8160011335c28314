// The walk through the window's frame: sign-up of a new number to home, every
// side-menu entry opened and left again, and the window resized.
#include "walk_fixture.h"

#include "views/widgets/message/chat_message_delegate.h"
#include "views/window_frame.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QStyleOptionViewItem>

namespace kxtest {
namespace {

// Checks both ends of the sign-up: the name held in the app's user data, and the side menu present
// in the window.
TEST_F(NewUserWalkTest, SignsUpANewNumberAndLandsAtHome)
{
    // A fatal assert inside a helper only returns from that helper; the wrapper makes its failure
    // end the test here as well.
    ASSERT_NO_FATAL_FAILURE(signUp());
    EXPECT_EQ(kx::Data::user()->name, QStringLiteral("Nova Walker"));
    EXPECT_NE(named(QStringLiteral("kxAppDrawer")), nullptr);
    shoot(QStringLiteral("01-home"));
}

// Ten entries times four ways out make forty round trips within one sign-up. Each trip starts at
// /home and has to end there, since the next one picks its entry from the home page's side menu.
TEST_F(NewUserWalkTest, EverySideMenuEntryLeadsBack)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // Each entry as the side menu labels it, and how the user leaves it.
    struct Case {
        // Matched against the text shown in the side menu, so a reworded entry has to be changed
        // here too.
        const char *label;
        const char *shot;
    } cases[] = {
        {"Account", "02-account"},
        {"Profile", "02-profile"},
        {"Feeds", "02-feeds"},
        {"Search", "02-search"},
        {"Notifications", "02-notifications"},
        {"QrCode", "02-qrcode"},
        {"Links", "02-links"},
        {"Favorites", "02-favorites"},
        {"Create chat", "02-create-chat"},
        {"Create group", "02-create-group"},
    };
    enum class Way { escape, altLeft, mouseBack, arrow };
    for (const auto &c : cases) {
        for (const Way way : {Way::escape, Way::altLeft, Way::mouseBack, Way::arrow}) {
            // The number is the position in Way: 0 is escape, 3 is the arrow.
            SCOPED_TRACE(std::string(c.label) + " left by way " + std::to_string(int(way)));
            ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
            auto *menu = named(QStringLiteral("kxAppDrawer"));
            ASSERT_NE(menu, nullptr);
            QWidget *entry = nullptr;
            // The result of the wait is dropped because the assert on entry decides. The search
            // stays within the menu, so the same word elsewhere in the window is not clicked.
            waitFor([&] { return (entry = withText(QString::fromLatin1(c.label), menu)) != nullptr; });
            ASSERT_NE(entry, nullptr);
            click(entry);
            // Home must be left before going back is tried; otherwise the wait for /home below
            // could succeed on the page that was never left.
            ASSERT_TRUE(waitFor([&] { return route() != QLatin1String("/home"); }));
            const QString opened = route();
            // A page still to come sits in the frame: the side menu stays.
            if (named(QStringLiteral("kxPlaceholderScreen"))) {
                EXPECT_NE(named(QStringLiteral("kxAppDrawer")), nullptr) << opened.toStdString();
            }
            // Every page shows a way back.
            QWidget *arrow = named(QStringLiteral("kxAppBarBack"));
            if (!arrow) arrow = named(QStringLiteral("kxAppBarSubBack"));
            EXPECT_NE(arrow, nullptr) << opened.toStdString();
            // One picture per entry is enough, as all four ways open the same page.
            if (way == Way::escape) shoot(QString::fromLatin1(c.shot));
            switch (way) {
            case Way::escape: key(Qt::Key_Escape); break;
            case Way::altLeft: key(Qt::Key_Left, Qt::AltModifier); break;
            case Way::mouseBack: mouseBack(); break;
            case Way::arrow: click(arrow); break;
            }
            EXPECT_TRUE(waitRoute(QStringLiteral("/home"))) << opened.toStdString();
            // The expectation above records the failure but runs on; from a wrong page every later
            // trip would fail too.
            if (route() != QLatin1String("/home")) return;
        }
    }
}

// Builds two chats, leaves Teo's open and Zoë's with an unread message, then at each width checks
// the open chat first and the chat list after it.
TEST_F(NewUserWalkTest, EveryListAndBarLaysOutAgainAtEachWidth)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kZoeName));
    peer->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Hello Zoe, are you around this afternoon?")));
    // Two bodies are the message and Zoë's answer; waiting for both keeps the answer from arriving
    // after her chat is left.
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kZoeId).size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    for (int i = 1; i <= 4; ++i) {
        const QString text = QStringLiteral("Message %1 with enough words to wrap in a narrow window").arg(i);
        ASSERT_NO_FATAL_FAILURE(typeAndSend(text));
        // Teo's answer, in the chat beside the message.
        ASSERT_TRUE(waitFor([&] {
            kx::ChatScreen *chat = chatScreen();
            // Each round adds a message and an answer, so after the third there must be six on the
            // server and six rows in view of the model. Checking both shows that the answer has
            // also reached the client.
            return serverBodiesWith(kTeoId).size() == 2 * i && chat && chat->messages()->rowCount() == 2 * i;
        }));
    }
    // All four of Teo's answers are in by now, so the row counts stay put during the resizing.
    peer->setEnabled(false);
    // Zoë writes meanwhile: her chat waits unread in the list.
    const QString zoeChat = conversationWith(kZoeId);
    ASSERT_FALSE(zoeChat.isEmpty());
    // Posted while Teo's chat is open. The loop below opens only Teo's chat, so this message stays
    // unread and its badge is expected at all four widths.
    peer->postAs(kZoeId, zoeChat, Json{{"BodyType", "Text"}, {"Body", "Are you there?"}});

    // Each row of the chat laid out for the width it has; no bubble over
    // another or over another row's time.
    const auto chatRowsFit = [&](std::string *why) {
        auto *list = qobject_cast<kx::ChatMessageList *>(messageList());
        if (!list) return false;
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        struct Shown {
            int row;
            QRect bubble, time;
        };
        std::vector<Shown> shown;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            const QRect rect = list->visualRect(index);
            // Rows outside the viewport are skipped, as they may still have an estimated height.
            if (!rect.intersects(list->viewport()->rect())) continue;
            option.rect = rect;
            if (list->rowDelegate()->isEstimated(index)) {
                *why = "row " + std::to_string(r) + " is in view but not laid out";
                return false;
            }
            // Asks for the height afresh and compares it with the one the list uses. Text that
            // wraps to more lines at 480 than at 1280 needs a taller row, so a height kept from
            // before the resize shows up here.
            if (list->itemDelegate()->sizeHint(option, index).height() != rect.height()) {
                *why = "row " + std::to_string(r) + " keeps the height of another width";
                return false;
            }
            shown.push_back(
                {r, list->rowDelegate()->bubbleRect(option, index), list->rowDelegate()->timeRect(option, index)});
        }
        for (const Shown &a : shown)
            for (const Shown &b : shown) {
                // Takes each pair once and no row with itself: rows 4, 5 and 6 give 4-5, 4-6 and
                // 5-6.
                if (a.row >= b.row) continue;
                if (a.bubble.intersects(b.bubble) || a.bubble.intersects(b.time) || b.bubble.intersects(a.time)) {
                    *why = "rows " + std::to_string(a.row) + " and " + std::to_string(b.row) + " overlap";
                    return false;
                }
            }
        // With no row in view nothing was checked, so that does not count as a fit.
        return !shown.empty();
    };
    // Every chat keeps its date, and its date and unread badge lie whole in the list.
    const auto listRowsFit = [&](std::string *why) {
        const auto rows = chatRows();
        if (rows.size() != 3) { // the two chats and the club every newcomer is in
            *why = std::to_string(rows.size()) + " rows";
            return false;
        }
        bool badge = false;
        for (kx::ObjectListTile *row : rows) {
            // Climbs to the scroll area around the row, because its viewport is what cuts the row
            // off.
            QWidget *area = row->parentWidget();
            while (area && !qobject_cast<QAbstractScrollArea *>(area)) area = area->parentWidget();
            if (!area) return false;
            QWidget *viewport = static_cast<QAbstractScrollArea *>(area)->viewport();
            const QString title = row->currentPlan().title;
            // The date must be both in the row's plan and given a place to be drawn.
            if (row->currentPlan().time.isEmpty() || row->timeRect().isNull()) {
                *why = title.toStdString() + " shows no date";
                return false;
            }
            for (const QRect &part : {row->timeRect(), row->badgeRect()}) {
                // Rows without a badge have a null rectangle; the date's was already checked
                // above.
                if (part.isNull()) continue;
                // The rectangles are in the row's own coordinates and have to be moved into the
                // viewport's before comparing.
                const QRect inView(row->mapTo(viewport, part.topLeft()), part.size());
                if (!viewport->rect().contains(inView)) {
                    *why = title.toStdString() + " is cut at the list's edge";
                    return false;
                }
            }
            badge = badge || (title == kZoeName && !row->badgeRect().isNull());
        }
        if (!badge) *why = "no unread badge on Zoë's chat";
        return badge;
    };
    // Narrows in two steps and then returns to 1280, so rows must both grow and shrink back.
    for (const int width : {1280, 700, 480, 1280}) {
        SCOPED_TRACE(width);
        window->resize(width, width == 1280 ? 800 : 600);
        QCoreApplication::processEvents();
        // From the second round on, the chat is being reopened by the click that ended the round
        // before.
        ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
        std::string why;
        EXPECT_TRUE(waitFor([&] { return chatRowsFit(&why); })) << why;
        // The chat's bar names the contact at every width.
        auto *title = named<QLabel>(QStringLiteral("kxChatTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), kTeoName);
        // Pictured once the chat has settled.
        EXPECT_TRUE(waitFor([&] { return named(QStringLiteral("kxChatSpinner")) == nullptr; }));
        shoot(QStringLiteral("14-chat-%1").arg(width));
        ASSERT_NO_FATAL_FAILURE(backHome());
        EXPECT_TRUE(waitFor([&] { return listRowsFit(&why); })) << why;
        shoot(QStringLiteral("14-list-%1").arg(width));
        // Reopens Teo's chat from the list, ready for the next width.
        click(chatRow(kTeoName));
    }
}

} // namespace
} // namespace kxtest
