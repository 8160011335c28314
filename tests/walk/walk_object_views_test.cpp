// The walk through the object pages: the demo's guide, shared with every
// newcomer, is opened from the favourites; its board and its root list lead
// to one page of each view type, and its channel tile to the live channel.
#include "walk_fixture.h"

#include "models/tile_board/tile_view.h"
#include "views/lists/object_list_model.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/object_channel_view.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/slidable/slide_me.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/tile_view/tile_view_widget.h"

namespace kxtest {
namespace {

// The guide is the page with the tiles, and the five ids after it are rows of its root list.
// waitObjectScreen compares an id with the shown object's objectID by plain equality, so the
// spelling here, lower case included, must match what the server sends.
const QString kWalkGuideId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0001");
const QString kWalkGuideMapId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0002");
const QString kWalkGuideCalendarId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0003");
const QString kWalkGuideRulesId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0004");
const QString kWalkGuideBoardId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0005");
const QString kWalkGuideLibraryId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0006");

class ObjectViewsWalkTest : public NewUserWalkTest {
protected:
    // Null while another kind of page is current or the object page is hidden. Callers ask again
    // inside a wait, since a click or a step back takes some turns of the event loop to show.
    kx::ObjectViewScreen *objectScreen() const
    {
        auto *nav = kx::Registry::instance().navigator();
        auto *screen = nav ? qobject_cast<kx::ObjectViewScreen *>(nav->currentPage()) : nullptr;
        return screen && screen->isVisible() ? screen : nullptr;
    }
    // The object page on `id` once its first load ended.
    kx::ObjectViewScreen *waitObjectScreen(const QString &id) const
    {
        kx::ObjectViewScreen *screen = nullptr;
        waitFor([&] {
            screen = objectScreen();
            // Both parts are needed: the id keeps the wait from ending on the object page that was
            // there before the click, and a non-empty watchedID marks the end of the first load.
            return screen && screen->object() && screen->object()->objectID == id && !screen->watchedID().isEmpty();
        });
        return screen;
    }
    // Clicks the row of `id` in a list of object rows.
    static void clickObjectRow(kx::ListViewObject *list, const QString &id)
    {
        ASSERT_NE(list, nullptr);
        kx::SlideMe *row = nullptr;
        // Rows get their widgets as they scroll into the list's view.
        ASSERT_TRUE(waitFor([&] {
            // rowOf is negative until the list has the object, and rowWidget is null until its row
            // is drawn. Scrolling on each try brings the row into view as soon as it exists, even
            // far down the list.
            const int r = list->model()->rowOf(id);
            if (r >= 0) list->view()->scrollTo(list->model()->index(r));
            return (row = list->rowWidget(id)) != nullptr;
        })) << id.toStdString();
        // The click goes to the tile inside the row, not to the SlideMe around it, which wraps the
        // content that can be slid.
        auto *tile = row->findChild<kx::ObjectListTile *>();
        ASSERT_NE(tile, nullptr);
        click(tile);
    }
    // The guide from the favourites, on its tile page.
    kx::ObjectTileView *openGuide()
    {
        // The ASSERT macros can only be used in functions that return void, so each step that
        // fails here gives null instead, and the tests assert on the result.
        openFromMenu("Favorites", "/bookmark");
        auto *favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
        if (!favorites) return nullptr;
        clickObjectRow(favorites->list(), kWalkGuideId);
        kx::ObjectViewScreen *guide = waitObjectScreen(kWalkGuideId);
        if (!guide) return nullptr;
        auto *tiles = qobject_cast<kx::ObjectTileView *>(guide->bodyWidget());
        if (!tiles) return nullptr;
        // The board and its rows come with the first load.
        waitTicking([&] { return tiles->rootList()->rowWidget(kWalkGuideMapId) != nullptr; });
        return tiles;
    }
    void back()
    {
        // Alt+Left stands for the user's step back. It only sets the navigation going, so callers
        // still wait for the page they expect.
        key(Qt::Key_Left, Qt::AltModifier);
        QCoreApplication::processEvents();
    }
};

TEST_F(ObjectViewsWalkTest, EveryViewTypeOfTheGuideOpensFromItsRows)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    kx::ObjectTileView *tiles = openGuide();
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(route(), QStringLiteral("/object_view"));
    EXPECT_EQ(tiles->board()->tileView()->getTiles().size(), 7u);
    shoot(QStringLiteral("30-object-guide-tiles"));

    // One row of the table per view type: the object to open, the body the screen must plan for
    // it, the objectName of the widget that must be built, and the name of the picture. The id is
    // a reference, which is fine as the constants outlive the table.
    struct Page {
        const QString &id;
        kx::ObjectViewPlan::Body body;
        const char *widget;
        const char *shot;
    };
    const Page pages[] = {
        {kWalkGuideMapId, kx::ObjectViewPlan::Body::Map, "kxObjectMap", "31-object-map"},
        {kWalkGuideBoardId, kx::ObjectViewPlan::Body::Default, "kxObjectDefaultBody", "32-object-default"},
        {kWalkGuideRulesId, kx::ObjectViewPlan::Body::Detail, "kxObjectDetail", "33-object-detail"},
        {kWalkGuideLibraryId, kx::ObjectViewPlan::Body::List, "kxObjectListBody", "34-object-list"},
        {kWalkGuideCalendarId, kx::ObjectViewPlan::Body::Calendar, "kxObjectCalendar", "35-object-calendar"},
    };
    // Each turn starts and ends on the guide, so the order of the pages doesn't matter to the
    // clicks, only to the numbers of the pictures.
    for (const Page &page : pages) {
        SCOPED_TRACE(page.widget);
        auto *guide = waitObjectScreen(kWalkGuideId);
        ASSERT_NE(guide, nullptr);
        // The tile page is taken anew from the screen now current, so no turn depends on widgets
        // kept from before the last page was opened.
        tiles = qobject_cast<kx::ObjectTileView *>(guide->bodyWidget());
        ASSERT_NE(tiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickObjectRow(tiles->rootList(), page.id));
        kx::ObjectViewScreen *screen = waitObjectScreen(page.id);
        ASSERT_NE(screen, nullptr);
        // The plan and the widget are checked together, as the body may be chosen before its
        // widget is there. The null check has to stand before objectName is read.
        ASSERT_TRUE(waitTicking([&] {
            return screen->body() == page.body && screen->bodyWidget()
                   && screen->bodyWidget()->objectName() == QLatin1String(page.widget);
        }));
        if (page.body == kx::ObjectViewPlan::Body::Map) {
            auto *map = qobject_cast<kx::ObjectMapView *>(screen->bodyWidget());
            ASSERT_NE(map, nullptr);
            // Fifty places, the partner gardens west and south of 0,0 among them.
            ASSERT_TRUE(waitTicking([&] { return map->markers().size() == 50; }));
        }
        // The rows come after the list widget itself, hence a second wait. A wrong count is only
        // an EXPECT, so the remaining view types are still walked.
        if (page.body == kx::ObjectViewPlan::Body::List) {
            auto *list = qobject_cast<kx::ListViewObject *>(screen->bodyWidget());
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(waitTicking([&] { return list->model()->rowCount() == 3; }));
        }
        if (page.body == kx::ObjectViewPlan::Body::Default) {
            EXPECT_NE(waitText(QStringLiteral("Work party next Sunday, 10 am")), nullptr);
        }
        shoot(QString::fromLatin1(page.shot));
        back();
        // This proves that the step back reached the guide. Whether its load has ended is left to
        // waitObjectScreen at the top of the next turn.
        ASSERT_TRUE(waitFor([&] {
            auto *s = objectScreen();
            return s && s->object() && s->object()->objectID == kWalkGuideId;
        }));
    }
}

TEST_F(ObjectViewsWalkTest, TheGuidesChannelTileOpensTheLiveChannel)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NE(openGuide(), nullptr);
    // The wide channel tile on the board's third row, once the board the server sent is drawn.
    QRect cell;
    QWidget *tile = nullptr;
    kx::TileViewWidget *board = nullptr;
    ASSERT_TRUE(waitTicking([&] {
        auto *guide = waitObjectScreen(kWalkGuideId);
        auto *tiles = guide ? qobject_cast<kx::ObjectTileView *>(guide->bodyWidget()) : nullptr;
        board = tiles ? tiles->board() : nullptr;
        if (!board) return false;
        QWidget *area = board->boardArea();
        // Row 2 counted from 0 is the third row, and the tile is two cells wide and one high.
        // Taking off the area's position turns the rectangle into the area's own coordinates,
        // which the cells' geometry uses: with the area at 10,40 a cell at 10,240 becomes 0,200.
        cell = board->cellRect(2, 0, 2, 1).translated(-area->pos());
        // The cells all carry the same object name, so the wanted one is found by place: the
        // visible cell that covers the centre of the computed rectangle.
        for (QWidget *w : area->findChildren<QWidget *>(QStringLiteral("kxTileCell")))
            if (w->isVisible() && w->geometry().contains(cell.center())) tile = w;
        return tile != nullptr;
    }));
    board = nullptr;
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitRoute(QString::fromLatin1(kx::ObjectChannelView::kRouteName)));
    auto *nav = kx::Registry::instance().navigator();
    kx::ObjectChannelView *channel = nullptr;
    // The route changes before the channel's content has arrived, so the page is read again on
    // each try until exactly three entries are shown.
    ASSERT_TRUE(waitTicking([&] {
        channel = nav ? qobject_cast<kx::ObjectChannelView *>(nav->currentPage()) : nullptr;
        return channel && channel->shown().size() == 3;
    }));
    EXPECT_NE(waitText(QStringLiteral("Last call for the pumpkin weigh-in")), nullptr);
    shoot(QStringLiteral("36-object-channel"));
}

TEST_F(ObjectViewsWalkTest, TheLinksAndFeedsPagesOfferTheirMaps)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // The contacts on a map: the links page's toggle, then back to the list.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Links", "/links"));
    QWidget *toggle = waitNamed(QStringLiteral("kxLinksMapToggle"));
    ASSERT_NE(toggle, nullptr);
    click(toggle);
    auto *linksMap = waitNamed<kx::ObjectMapView>(QStringLiteral("kxObjectMap"));
    ASSERT_NE(linksMap, nullptr);
    shoot(QStringLiteral("37-links-map"));
    click(named(QStringLiteral("kxLinksMapToggle")));
    // The feeds page's map is waited for later under the same object name, so the links map has to
    // be gone first. The old pointer is asked, which relies on the toggle hiding the map and not
    // deleting it.
    ASSERT_TRUE(waitTicking([&] { return !linksMap->isVisible(); }));

    // The feeds' map button.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Feeds", "/moments"));
    QWidget *feedsMap = waitNamed(QStringLiteral("kxMomentMapButton"));
    ASSERT_NE(feedsMap, nullptr);
    click(feedsMap);
    ASSERT_NE(waitNamed<kx::ObjectMapView>(QStringLiteral("kxObjectMap")), nullptr);
    shoot(QStringLiteral("38-feeds-map"));
}

} // namespace
} // namespace kxtest
