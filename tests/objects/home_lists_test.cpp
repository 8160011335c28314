// Home with real lists: the chat page's rows come from the server, a swipe
// action on a row reaches the server and the row shows its outcome.
#include "object_fixture.h"

#include "../common/screenshots.h"
#include "routed_window.h"
#include "blocs/object_list/links_bloc.h"
#include "blocs/object_list/object_list_bloc.h"
#include "helpers/routes.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "server_state.h"
#include "views/lists/object_list_model.h"
#include "views/screens/home_screen.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/object_list_page.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_attributes_status.h"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

using namespace kxtest;
using kx::ActionType;

namespace {

// Selects the mute endpoint of the test server, for reading its requests and for making it refuse.
const char *const kMuteGuid = "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF";

// The tests open home pages by route in a real window and wait for rows fetched from the test
// server. Swipe actions are tapped on the row widgets themselves, and their outcome is read in
// three places: the actions the row then offers, the server's state and the cached object.
class HomeListsTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        auto settings = std::make_shared<kx::UserSetting>();
        // Muting is switched on in the user's settings before the window opens, so the pages are
        // built with it in place.
        settings->accountFunctions.objectMute = true;
        kx::Data::setUserSettings(settings);
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        // The window goes first, while the server and services of the base fixture still exist for
        // its pages.
        closeRoutedWindow(window, navigator, false);
        ObjectFixture::TearDown();
    }

    kx::HomeScreen *openHome(const char *route = "/home")
    {
        // The push is started and not awaited. Running the pending events lets the page come up,
        // and the result is null if the page on top is not a home screen.
        kx::spawn(navigator->pushNamed(QString::fromLatin1(route)));
        QCoreApplication::processEvents();
        return qobject_cast<kx::HomeScreen *>(navigator->currentPage());
    }

    static kx::ObjectListPage *listPage(kx::HomeScreen *home)
    {
        // Null when the route shows a page of another type, so the callers assert it before use.
        return qobject_cast<kx::ObjectListPage *>(home->currentPageWidget());
    }

    // Taps the pane cell of `action` on the row of `id`.
    static bool tap(kx::ListViewObject *list, const QString &id, ActionType action)
    {
        // A row that has no widget yet gives false, so a caller can tell a missing row or action
        // from a tap that was made.
        kx::SlideMe *row = list->rowWidget(id);
        if (!row) return false;
        // The start pane is searched before the end pane, and the first match is used. The index
        // counts within its own pane, so pane and index have to be passed on together.
        for (kx::SlidePane pane : {kx::SlidePane::Start, kx::SlidePane::End}) {
            const auto &actions = pane == kx::SlidePane::Start ? row->startActions() : row->endActions();
            for (int i = 0; i < int(actions.size()); ++i)
                if (actions[size_t(i)].actionType == action) {
                    // The pane is opened before its cell is tapped, as a user would swipe first.
                    row->open(pane);
                    row->tapCell(pane, i);
                    return true;
                }
        }
        return false;
    }

    // Whether the row's panes offer `action` (a muted chat offers Unmute in place of Mute).
    static bool offers(kx::ListViewObject *list, const QString &id, ActionType action)
    {
        kx::SlideMe *row = list->rowWidget(id);
        if (!row) return false;
        for (const auto &a : row->allActions())
            if (a.actionType == action) return true;
        return false;
    }
    static bool showsMuted(kx::ListViewObject *list, const QString &id)
    {
        // Both halves are needed: Unmute must have taken the place of Mute, not joined it. A
        // missing row offers neither and so counts as not muted.
        return offers(list, id, ActionType::Unmute) && !offers(list, id, ActionType::Mute);
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

TEST_F(HomeListsTest, MuteFromAChatRowReachesTheServerAndARefusalPutsTheRowBack)
{
    kx::HomeScreen *home = openHome();
    ASSERT_NE(home, nullptr);
    kx::ObjectListPage *page = listPage(home);
    ASSERT_NE(page, nullptr);
    kx::ListViewObject *list = page->list();
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(kTeam) && list->rowWidget(kNews); }));
    EXPECT_FALSE(showsMuted(list, kTeam));
    // The check above would also pass for a missing row, so this one makes sure that the row is
    // there and still offers Mute.
    EXPECT_TRUE(offers(list, kTeam, ActionType::Mute));

    ASSERT_TRUE(tap(list, kTeam, ActionType::Mute));
    ASSERT_TRUE(waitFor([&] { return showsMuted(list, kTeam); }));
    ASSERT_TRUE(waitFor([&] { return !server->requestsTo(QString::fromLatin1(kMuteGuid)).isEmpty(); }));
    const kx::Json item = lastBody(kMuteGuid)["Items"][0];
    EXPECT_EQ(item["ObjectID"], kx::ss(kTeam));
    EXPECT_EQ(item["Mute"], true);
    // Polled, because the request being recorded does not yet mean that the server's object has
    // changed.
    ASSERT_TRUE(waitFor([&] { return onServer(kTeam).value("Muted", 0) == 1; }));
    // A successful mute shows no toast. The window may have no overlay at all, which counts as
    // none.
    EXPECT_TRUE(!kx::Overlay::of(window.get()) || !kx::Overlay::of(window.get())->currentToast());

    // Refused: the row offers Unmute at once, then Mute again with the server's word.
    kx::testserver::endpointState(*server).refuse[QString::fromLatin1(kMuteGuid)] = QStringLiteral("Muting is off");
    // The first tap left a pane open, and it is closed before the next row is swiped.
    list->closeAllSlidable();
    ASSERT_TRUE(tap(list, kNews, ActionType::Mute));
    // The second request is the one for the news row, the first having been the team's.
    ASSERT_TRUE(waitFor([&] { return requestCount(kMuteGuid) == 2; }));
    kx::Overlay *overlay = kx::Overlay::of(window.get());
    ASSERT_TRUE(waitFor([&] { return overlay && overlay->currentToast(); }));
    EXPECT_EQ(overlay->currentToast()->text(), QStringLiteral("Muting is off"));
    // No toast is waiting behind the one on screen, so the refusal is told once.
    EXPECT_EQ(overlay->pendingToasts(), 0);
    EXPECT_FALSE(showsMuted(list, kNews));
    // Putting the news row back must not touch the team row, whose mute was accepted.
    EXPECT_TRUE(showsMuted(list, kTeam));
    EXPECT_EQ(objects().get(kNews)->muted, 0);
}

TEST_F(HomeListsTest, HomePagesShowTheirLists)
{
    // The lists are seeded with 130 entries. The pages below need just 50 rows to pass, as a list
    // page need not have loaded its whole list, while the contacts are expected in full.
    kx::testserver::seedObjectLists(server->state(), kMe, 130, kNow);
    struct Case {
        const char *route;
        const char *shot;
    };
    for (const Case &c :
         {Case{"/home", "home_chats"}, Case{"/bookmark", "home_bookmarks"}, Case{"/moments", "home_moments"}}) {
        SCOPED_TRACE(c.route);
        kx::HomeScreen *home = openHome(c.route);
        ASSERT_NE(home, nullptr);
        kx::ObjectListPage *page = listPage(home);
        ASSERT_NE(page, nullptr);
        // The wait also asks for loading to be over, so the screenshots show a settled page. The
        // limit is raised to 30 seconds for the long lists.
        ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() >= 50 && !page->bloc()->isLoadingPage(); }, 30000));
        QCoreApplication::processEvents();
        kxtest::screenshotSizesAndThemes(window.get(), QString::fromLatin1(c.shot));
    }
    // Links: the contact tab first, the named lists after it.
    kx::HomeScreen *home = openHome("/links");
    ASSERT_NE(home, nullptr);
    // This route holds its own type of page, so listPage() is not used for it.
    auto *links = qobject_cast<kx::LinksPage *>(home->currentPageWidget());
    ASSERT_NE(links, nullptr);
    advance(kx::LinksBloc::kDebounceMs); // loading waits out the debounce
    ASSERT_TRUE(waitFor([&] { return links->model()->rowCount() == 130; }, 30000));
    EXPECT_EQ(links->tabs()->tabText(0), QStringLiteral("Contacts"));
    EXPECT_EQ(links->tabs()->currentIndex(), 0);
    kxtest::screenshotThemes(window.get(), QStringLiteral("home_links_contacts"));
}

TEST_F(HomeListsTest, AnEmptyListGivesItsRoomToTheText)
{
    kx::HomeScreen *home = openHome("/bookmark");
    ASSERT_NE(home, nullptr);
    kx::ObjectListPage *page = listPage(home);
    ASSERT_NE(page, nullptr);
    auto *text = page->findChild<QLabel *>(QStringLiteral("kxListEmpty"));
    ASSERT_NE(text, nullptr);
    // No bookmarks are seeded in this test. The text is waited for, since the page cannot know
    // that the list is empty before the server has answered.
    ASSERT_TRUE(waitFor([&] { return text->isVisible(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->model()->rowCount(), 0);
    // A hidden list takes no room in the layout. The text's centre must then lie within a quarter
    // of the page's height from the middle: on a page 800 high, between 200 and 600.
    EXPECT_FALSE(page->findChild<kx::ListViewObject *>()->isVisible());
    // In the middle of the page, not squeezed under an empty list.
    EXPECT_LT(std::abs(text->geometry().center().y() - page->height() / 2), page->height() / 4);
}

} // namespace
