// The search page on home against the stand-in server: the route's query
// used once, tabs and their Domains, a new search emptying the lists but not
// the tabs, paging and refresh while loading, the map's area searches, the
// saved search and the home bar's button.
#include "search_fixture.h"

#include "models/data.h"
#include "models/object_model.h"
#include "models/search_option.h"
#include "models/user_setting.h"
#include "platform/json.h"
#include "platform/dialogs.h"
#include "routed_window.h"
#include "views/screens/search/category_screen.h"
#include "screenshots.h"
#include "views/lists/object_list_model.h"
#include "views/screens/home_screen.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/search/search_option_screen.h"
#include "views/screens/search/search_page.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QPropertyAnimation>

using namespace kxtest;
using kx::SearchPage;

namespace {

// Each test opens the page inside a real routed window and drives it by clicks, keys and direct
// calls, then reads what the server received. Searches are debounced, so a test has to let that
// time pass through settled() or advance() before it expects a request. Request counts are
// compared with a count taken just before the action, which keeps the steps independent of how
// many searches ran earlier.
class SearchPageTest : public SearchFixture {
public:
    void SetUp() override
    {
        SearchFixture::SetUp();
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        // Closing runs in the reverse order of set-up: the window and its routes go first, then
        // what the base fixture holds.
        closeRoutedWindow(window, navigator, false);
        SearchFixture::TearDown();
    }

    kx::HomeScreen *home() const
    {
        // Null when there is no route yet or when the top route shows something other than the
        // home screen, so open() can poll this while the push is still under way.
        kx::RoutePtr top = navigator->routes().isEmpty() ? nullptr : navigator->routes().last();
        return top ? qobject_cast<kx::HomeScreen *>(top->widget()) : nullptr;
    }

    // "/search" opened with `arguments`; the page once its first search ended.
    SearchPage *open(const QVariant &arguments = {})
    {
        // The push is only started here. The wait below finds the page by polling the home screen
        // until the search page is current and visible.
        kx::spawn(window.get(), navigator->pushNamed(QStringLiteral("/search"), arguments));
        SearchPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = home() ? qobject_cast<SearchPage *>(home()->currentPageWidget()) : nullptr;
            return page && page->isVisible();
        }));
        // A failed wait is recorded by EXPECT_TRUE but does not stop the helper, so the page can
        // still be null here. Callers assert on the result before they use it.
        if (page) settled(page);
        return page;
    }

    // The debounce let through and the answer shown.
    void settled(SearchPage *page, qsizetype requests = -1)
    {
        advance(kx::SearchBloc::kDebounceMs);
        // With a count, the request itself is waited for first. Right after the debounce the page
        // may not be loading yet, and the next wait would then pass on the old answer. The default
        // of -1 skips this for callers that expect no particular number.
        if (requests >= 0) {
            EXPECT_TRUE(waitFor([&] { return searchRequests() >= requests; }));
        }
        // Not loading is not enough by itself: a page whose first search has not begun is idle
        // too, so the Initial state is ruled out as well.
        EXPECT_TRUE(waitFor(
            [&] { return !page->isLoading() && page->bloc()->state().kind != kx::SearchState::Kind::Initial; }));
        // A few more rounds of the event loop let work queued by the state change, such as layout,
        // finish before the test looks at widgets.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    static void clickTab(SearchPage *page, int index)
    {
        // A real mouse press at the middle of the tab, so the tab bar's own click handling takes
        // part instead of the index being set directly.
        QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect(index).center());
    }

    static QStringList tabNames(SearchPage *page)
    {
        QStringList out;
        for (int i = 0; i < page->tabs()->count(); ++i) out << page->tabs()->tabText(i);
        return out;
    }

    bool saveToastShown() const
    {
        // The message counts whether it was recorded in `shown` or is visible as a toast in the
        // window. An entry in `shown` stays until it is cleared, so a test that saves twice has to
        // clear it in between.
        return shown.contains(QStringLiteral("success: Save success"))
               || shownToast(window.get()) == QLatin1String("Save success");
    }

    // Needs at least one search to have been sent, because last() must not be called on an empty
    // list. The body is returned by value, so indexing it cannot change the server's record.
    Json lastSearchBody() const { return server->requestsTo(QString::fromLatin1(kSearchGuid)).last().body; }

    void seedTwoGroups()
    {
        // Objects 0 to 2 go to "People" and 3 and 4 to "Places", so a search that matches them all
        // gives five rows and the tabs "All", "People" and "Places".
        seedPublic(5, QStringLiteral("Tea house"), [](int i) {
            return i < 3 ? QStringList{QStringLiteral("People")} : QStringList{QStringLiteral("Places")};
        });
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

TEST_F(SearchPageTest, RouteQueryIsSearchedOnceAndNotReusedLater)
{
    seedTwoGroups();
    QVariantMap arguments{{QStringLiteral("s"), QStringLiteral("tea")}};
    SearchPage *page = open(arguments);
    ASSERT_TRUE(page);
    // The route's query also fills the text field. Exactly one request shows that filling it did
    // not start a second search, and the count of 2 further down builds on this.
    ASSERT_EQ(searchRequests(), 1);
    EXPECT_EQ(lastSearchBody()["Search"], "tea");
    EXPECT_EQ(page->optionBar()->queryField()->text(), QStringLiteral("tea"));
    // Another page and back: a new page with an empty query.
    home()->notifier()->setCurrentPage(0);
    // Index 4 is the search page within the home screen, as the cast on the next line confirms.
    home()->notifier()->setCurrentPage(4);
    auto *again = qobject_cast<SearchPage *>(home()->currentPageWidget());
    ASSERT_TRUE(again && again != page);
    ASSERT_TRUE(waitFor([&] { return searchRequests() == 2; }));
    EXPECT_EQ(lastSearchBody()["Search"], "");
}

// A tab is remembered by its position, not its name. Tab 2 is "Places" among three tabs, but the
// narrowed answer leaves only "All" and "Places", at 0 and 1. The selection stays at 2, beyond the
// last tab, so the list is empty even though the server found two objects.
TEST_F(SearchPageTest, TabsSendDomainsByPositionAndANewSearchKeepsTheTabs)
{
    seedTwoGroups();
    SearchPage *page = open(QVariantMap{{QStringLiteral("s"), QStringLiteral("Tea house")}});
    ASSERT_TRUE(page);
    EXPECT_EQ(tabNames(page), (QStringList{"All", "People", "Places"}));
    EXPECT_EQ(page->model()->rowCount(), 5);

    // The "Places" tab: Domains of that one name; until the answer the
    // lists are empty and the tabs stay.
    const qsizetype before = searchRequests();
    clickTab(page, 2);
    // Only the debounce is let through here, without settled(), because the test has to see the
    // page between the request and its answer.
    advance(kx::SearchBloc::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->isLoading(); }));
    EXPECT_EQ(tabNames(page), (QStringList{"All", "People", "Places"}));
    EXPECT_EQ(page->model()->rowCount(), 0);
    settled(page, before + 1);
    EXPECT_EQ(lastSearchBody()["Domains"], Json::array({"Places"}));
    // The answer has one group: the third tab is past it and shows nothing.
    EXPECT_EQ(tabNames(page), (QStringList{"All", "Places"}));
    EXPECT_EQ(page->selectedTab(), 2);
    EXPECT_EQ(page->model()->rowCount(), 0);
    // "All" unsets Domains.
    clickTab(page, 0);
    settled(page, before + 2);
    // Indexing a JSON object by a missing key yields null here, so this holds both when Domains is
    // sent as null and when it is left out.
    EXPECT_TRUE(lastSearchBody()["Domains"].is_null());
    EXPECT_EQ(page->model()->rowCount(), 5);
}

// With 120 matches the first answer brings 50 rows. Paging asks with Skip 50 and brings the list
// to 100, and a refresh starts again at Skip 0.
TEST_F(SearchPageTest, PagingAtTheEndAndRefreshAreIgnoredWhileLoading)
{
    seedPublic(120, QStringLiteral("Teapot"), [](int) { return QStringList{QStringLiteral("Buckets")}; });
    SearchPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->model()->rowCount(), 50);
    const qsizetype before = searchRequests();
    page->loadMore();
    advance(kx::SearchBloc::kDebounceMs);
    // The page must really be loading before the next two calls, otherwise they would reach an
    // idle page and be right to send requests.
    ASSERT_TRUE(waitFor([&] { return page->isLoading(); }));
    // While the page loads: neither paging nor a refresh asks again.
    page->loadMore();
    QTest::keyClick(page, Qt::Key_F5);
    // settled() lets another debounce pass, so a paging or refresh request that was merely delayed
    // would go out now and show up in the exact count below.
    settled(page, before + 1);
    EXPECT_EQ(searchRequests(), before + 1);
    EXPECT_EQ(lastSearchBody()["Skip"], 50);
    EXPECT_EQ(page->model()->rowCount(), 100);
    // Idle again: F5 searches anew from the start.
    QTest::keyClick(page, Qt::Key_F5);
    settled(page, before + 2);
    EXPECT_EQ(lastSearchBody()["Skip"], 0);
}

// Three searches are expected in turn, each counted from `before`: the area first shown, the area
// after the drag, and the list without an area.
TEST_F(SearchPageTest, MapAreaSearchesUntilTheListComesBack)
{
    seedTwoGroups();
    SearchPage *page = open();
    ASSERT_TRUE(page);
    const qsizetype before = searchRequests();
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    EXPECT_TRUE(page->isMapMode());
    // The map tells its area once shown, which searches there.
    ASSERT_TRUE(waitFor([&] { return page->mapBounds().has_value(); }));
    settled(page, before + 1);
    Json body = lastSearchBody();
    for (const char *key : {"LeftLongitude", "TopLatitude", "RightLongitude", "BottomLatitude"})
        EXPECT_TRUE(body.contains(key)) << key;
    // The west edge that was sent must equal the page's own bounds exactly, which ties the request
    // to the area on screen and not to an earlier one.
    EXPECT_EQ(body["LeftLongitude"].get<double>(), page->mapBounds()->west);

    // A drag ends in a search of the new area.
    auto *map = qobject_cast<kx::ObjectMapView *>(page->mapBody());
    ASSERT_TRUE(map);
    // The drag runs from x 300 to 200 at a constant y of 200, so the map moves sideways. The west
    // edge is therefore the value to watch; the latitudes need not change.
    const double westBefore = page->mapBounds()->west;
    QWidget *surface = map->map();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(surface, QPoint(250, 200));
    QTest::mouseMove(surface, QPoint(200, 200));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_TRUE(waitFor([&] { return page->mapBounds()->west != westBefore; }));
    settled(page, before + 2);
    EXPECT_EQ(lastSearchBody()["LeftLongitude"].get<double>(), page->mapBounds()->west);

    // Back to the list: no area.
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    EXPECT_FALSE(page->isMapMode());
    // The bounds exist only in map mode. Dropping them is what keeps the area out of the next
    // request.
    EXPECT_FALSE(page->mapBounds());
    settled(page, before + 3);
    EXPECT_FALSE(lastSearchBody().contains("LeftLongitude"));
    EXPECT_EQ(page->body()->currentWidget(), static_cast<QWidget *>(page->refreshLoading()));
}

// The map stands on the option's place, chosen while it shows or before it
// is shown again; without a place it stands on the pins.
TEST_F(SearchPageTest, TheMapStandsOnTheOptionsPlace)
{
    seedPublic(2, QStringLiteral("Tea house"), [](int) { return QStringList{QStringLiteral("Places")}; });
    for (int i = 0; i < 2; ++i) {
        // A reference, so the coordinates land in the server's own object and are part of its
        // answers. This has to happen before the page opens and searches.
        Json &o = server->state().objects[publicId(i).toStdString()];
        // The pins lie at 52.52, 13.40 and 52.53, 13.41, far from both places chosen below, so a
        // map standing on the pins cannot be mistaken for one standing on a place.
        o["Latitude"] = 52.52 + 0.01 * i;
        o["Longitude"] = 13.40 + 0.01 * i;
    }
    SearchPage *page = open();
    ASSERT_TRUE(page);
    auto *view = qobject_cast<kx::ObjectMapView *>(page->mapBody());
    ASSERT_TRUE(view);
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->mapBounds().has_value() && !view->isBusy(); }));
    settled(page);
    // Where the pins place it.
    const kx::map::LatLng pins = view->map()->camera().center;

    // One change of the option's place and where the map must stand afterwards. An empty `place`
    // means the clear button is clicked, and an empty `centre` means the position measured from
    // the pins is expected.
    struct Step {
        const char *name;
        bool inMap; // chosen while the map shows, else in the list before it is shown again
        std::optional<kx::PickedLocation> place; // none: the place row cleared
        std::optional<kx::map::LatLng> centre;   // none: the pins
    };
    // The order matters, since each step starts from the state the last one left. Every round ends
    // with the map showing, so the second and third first click back to the list, and the third
    // has a place to clear only because the second chose one.
    const Step steps[] = {
        {"while the map shows", true, kx::PickedLocation{47.3769, 8.5417, QStringLiteral("Zurich")},
         kx::map::LatLng{47.3769, 8.5417}},
        {"another in the list", false, kx::PickedLocation{46.2044, 6.1432, QStringLiteral("Geneva")},
         kx::map::LatLng{46.2044, 6.1432}},
        {"cleared in the list", false, std::nullopt, std::nullopt},
    };
    for (const Step &step : steps) {
        if (page->isMapMode() != step.inMap) QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
        settled(page);
        if (step.place)
            page->optionBar()->placeChosen(step.place);
        else
            page->optionBar()->locationRow()->clearButton()->click();
        settled(page);
        if (!page->isMapMode()) QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
        const kx::map::LatLng expected = step.centre.value_or(pins);
        // The debounce is let through on each try because the map may only move once a further
        // search has been answered. The tolerance of 1e-6 degrees is about 0.1 m of latitude.
        ASSERT_TRUE(waitFor([&] {
            advance(kx::SearchBloc::kDebounceMs);
            const kx::map::LatLng c = view->map()->camera().center;
            return !view->isBusy() && std::abs(c.latitude - expected.latitude) < 1e-6
                   && std::abs(c.longitude - expected.longitude) < 1e-6;
        })) << step.name;
        const kx::map::Camera camera = view->map()->camera();
        // Zoom and current location are checked only for a chosen place. When the map stands on
        // the pins, the zoom follows from how they are spread.
        if (step.centre) {
            EXPECT_DOUBLE_EQ(camera.zoom, kx::ObjectMapPlan::kPlaceZoom) << step.name;
            EXPECT_EQ(view->currentLocation(), step.centre) << step.name;
        }
        // The area shown is the one searched.
        const kx::map::LatLng at = camera.center;
        // The newest request may still be one without an area, so contains() is asked before the
        // const body is indexed. The strict comparisons then require the map's centre to lie
        // inside the searched area, not on its edge.
        EXPECT_TRUE(waitFor([&] {
            advance(kx::SearchBloc::kDebounceMs);
            const Json body = lastSearchBody();
            return body.contains("BottomLatitude") && body["BottomLatitude"].get<double>() < at.latitude
                   && body["TopLatitude"].get<double>() > at.latitude
                   && body["LeftLongitude"].get<double>() < at.longitude
                   && body["RightLongitude"].get<double>() > at.longitude;
        })) << step.name;
    }
}

TEST_F(SearchPageTest, SaveSearchAsksForATitleAndSavesAnEmptyOneToo)
{
    // Saving a search sends a frame over the web socket, which needs the live connection.
    ASSERT_TRUE(connectLive());
    SearchPage *page = open();
    ASSERT_TRUE(page);
    // The second title is empty: nothing is typed, and the frame must still be sent with an empty
    // title in its body.
    for (const QString &title : {QStringLiteral("Tea places"), QString()}) {
        SCOPED_TRACE(title.toStdString());
        // Marks where this round's frames begin, so the search below cannot find the frame saved
        // in the round before.
        const qsizetype framesBefore = server->wsFrames().size();
        page->onSaveSearch();
        kx::DialogLayer *layer = nullptr;
        ASSERT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
        auto *field = layer->findChild<QLineEdit *>(QStringLiteral("kxSaveSearchTitle"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, title);
        QTest::mouseClick(layer->findChild<QToolButton *>(QStringLiteral("kxSaveSearchDone")), Qt::LeftButton);
        Json frame;
        // Other frames may arrive in between, so each new one is parsed and picked by its TypeID.
        // `frame` starts as null and becomes an object only when a match was found, which is what
        // ends the wait.
        ASSERT_TRUE(waitFor([&] {
            for (qsizetype i = framesBefore; i < server->wsFrames().size(); ++i) {
                const Json f = kx::json::parse(server->wsFrames()[i].text.toUtf8());
                if (f.is_object() && f.value("TypeID", std::string()) == kSavedSearchType) frame = f;
            }
            return frame.is_object();
        }));
        EXPECT_EQ(frame["Body"], kx::ss(title));
        EXPECT_TRUE(waitFor([&] { return saveToastShown(); }));
        // Without this the message of the first save would satisfy the check of the second, and
        // also fail the last check of the test.
        shown.clear();
    }
    // The close button saves nothing.
    const qsizetype framesBefore = server->wsFrames().size();
    page->onSaveSearch();
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    ASSERT_TRUE(answerTopDialog(window.get(), false));
    // A frame that must not come cannot be waited for. These rounds give an unwanted one time to
    // arrive before the counts are compared.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(server->wsFrames().size(), framesBefore);
    EXPECT_FALSE(shown.contains(QStringLiteral("success: Save success")));
}

TEST_F(SearchPageTest, HomeButtonTurnsFromSavedSearchesToSaveOnceTheBarReportsAnOption)
{
    // Works on a copy of the current settings, or on defaults when there are none, and puts it in
    // place before the page opens so that the home bar is built with saved searches enabled.
    auto settings =
        std::make_shared<kx::UserSetting>(kx::Data::userSettings() ? *kx::Data::userSettings() : kx::UserSetting());
    settings->accountFunctions.savedSearch = true;
    kx::Data::setUserSettings(settings);
    SearchPage *page = open();
    ASSERT_TRUE(page);
    // Looks the button up by name on every call, so no pointer is kept to a button that the bar
    // has since replaced.
    auto button = [&](const char *name) { return window->findChild<QToolButton *>(QString::fromLatin1(name)); };
    ASSERT_TRUE(waitFor([&] { return button("kxHomeSavedSearches") != nullptr; }));
    EXPECT_FALSE(button("kxHomeSaveSearch"));
    QTest::keyClicks(page->optionBar()->queryField(), QStringLiteral("tea"));
    // This is the option bar's own debounce, separate from the one for searches. The typed text is
    // reported to the home bar only after it has passed.
    advance(kx::SearchOptionScreen::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return button("kxHomeSaveSearch") != nullptr; }));
    EXPECT_FALSE(button("kxHomeSavedSearches"));
    // It opens the title dialog of this page.
    QTest::mouseClick(button("kxHomeSaveSearch"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    EXPECT_TRUE(kx::topDialog(window.get())->findChild<QLineEdit *>(QStringLiteral("kxSaveSearchTitle")));
    // Closes the dialog again so that it is not left open when the window is torn down.
    ASSERT_TRUE(answerTopDialog(window.get(), false));
}

TEST_F(SearchPageTest, ScreenshotsOfTheListAndTheMap)
{
    seedPublic(8, QStringLiteral("Tea house"), [](int i) {
        // Objects 0, 3 and 6 are "People" and the other five "Places", so both groups appear in
        // the pictures.
        return i % 3 == 0 ? QStringList{QStringLiteral("People")} : QStringList{QStringLiteral("Places")};
    });
    for (int i = 0; i < 8; ++i) {
        Json &o = server->state().objects[publicId(i).toStdString()];
        o["Latitude"] = 47.37 + 0.004 * i;
        // The longitude repeats after four objects while the latitude keeps rising, so no two pins
        // share a position.
        o["Longitude"] = 8.54 + 0.006 * (i % 4);
        o["Description"] = "Tea, cakes and a quiet corner";
    }
    SearchPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-page")));
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->mapBounds().has_value(); }));
    // The area search started by showing the map must be answered first, so that the pictures show
    // its result and not a loading state.
    settled(page);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-map")));
}

// As long as the user has not touched the map, every new window size must fit the pins again.
// After a wheel zoom the same kind of resize has to leave the zoom alone.
TEST_F(SearchPageTest, TheMapKeepsEveryPinInViewAsTheWindowChangesUntilTheUserMovesIt)
{
    seedPublic(6, QStringLiteral("Tea house"), [](int) { return QStringList{QStringLiteral("Places")}; });
    for (int i = 0; i < 6; ++i) {
        Json &o = server->state().objects[publicId(i).toStdString()];
        // Spread wider north to south than east to west, so a shorter window needs a new fit.
        o["Latitude"] = 47.30 + 0.03 * i;
        o["Longitude"] = 8.54 + 0.004 * (i % 2);
    }
    SearchPage *page = open();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->mapBounds().has_value(); }));
    settled(page);
    auto *mapView = page->findChild<kx::ObjectMapView *>();
    ASSERT_TRUE(mapView);
    kx::MapWidget *canvas = mapView->map();
    // Returns one line of text for each pin that lies outside, with its position and the permitted
    // area, and nothing when all fit. A failed comparison therefore says which pin is off and by
    // how much.
    const auto pinsOutside = [&] {
        QStringList out;
        // Whole pins inside the view less the fit's insets.
        const double half = kx::ObjectMapPlan::kFitPinHalfBox;
        // Half a pin's box is added on each side because the check below tests a single point for
        // each pin, while the whole pin has to fit.
        const QMarginsF insets = kx::ObjectMapPlan::kFitInsets + QMarginsF(half, half, half, half);
        // Leaves 3 pixels of slack on each side: with a total inset of 40, for example, each edge
        // moves in by 37.
        const QRectF inside =
            QRectF(canvas->rect())
                .adjusted(insets.left() - 3, insets.top() - 3, 3 - insets.right(), 3 - insets.bottom());
        for (const kx::MapMarker &m : canvas->markers()) {
            const QPointF at = canvas->screenPoint(m.point);
            if (m.look == kx::MarkerLook::AvatarPin && !inside.contains(at))
                out << QStringLiteral("%1 at %2,%3 outside %4,%5-%6,%7")
                           .arg(m.id)
                           .arg(at.x())
                           .arg(at.y())
                           .arg(inside.left())
                           .arg(inside.top())
                           .arg(inside.right())
                           .arg(inside.bottom());
        }
        return out;
    };
    // Guards the checks below, which would pass without testing anything if the map had no pins.
    ASSERT_GE(std::count_if(canvas->markers().begin(), canvas->markers().end(),
                            [](const kx::MapMarker &m) { return m.look == kx::MarkerLook::AvatarPin; }),
              6);
    // The sizes go down, up and down again, so the fit is tested both when the map loses room and
    // when it gains some.
    for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(1024, 700)}) {
        window->resize(size);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(pinsOutside().join(QStringLiteral("; ")).toStdString(), std::string())
            << size.width() << "x" << size.height() << " map " << canvas->width() << "x" << canvas->height();
    }
    // Zoomed in by the wheel: a new size leaves the user's view as it is.
    const QPointF middle = QRectF(canvas->rect()).center();
    // An angle of 240 is two notches of an ordinary wheel, turned forward. The event is sent
    // straight to the map, so its effect can be read from the camera right afterwards.
    QWheelEvent wheel(middle, canvas->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    const kx::map::Camera zoomed = canvas->camera();
    // Differs from the last size of the loop, so the map really gets a resize that would have led
    // to a new fit before the zoom.
    window->resize(800, 600);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(canvas->camera().zoom, zoomed.zoom);
}

// What keeps `w` from being seen whole on `page`: hidden, cut by a parent
// between them, or squeezed below the height its content needs. Empty when
// it is shown whole.
QString searchPageCutOff(QWidget *w, QWidget *page)
{
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (!w->isVisible()) return name + QStringLiteral(" hidden");
    const QRect at(w->mapTo(page, QPoint(0, 0)), w->size());
    // Starts from the page's own area and is cut down by each parent on the way up. What remains
    // is the part of the page where `w` can be seen, even if several nested parents clip it.
    QRect shown = page->rect();
    for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
        shown &= QRect(p->mapTo(page, QPoint(0, 0)), p->size());
    // For example, a row at y 300-339 inside a parent that ends at y 319 is reported as "at y
    // 300-339, shown y 0-319". Cuts at the sides are caught as well, though the text gives only
    // the heights.
    if (!shown.contains(at))
        return QStringLiteral("%1 at y %2-%3, shown y %4-%5")
            .arg(name)
            .arg(at.top())
            .arg(at.bottom())
            .arg(shown.top())
            .arg(shown.bottom());
    // A widget whose text wraps needs a height that depends on its present width, so that is asked
    // for where the widget supports it. The minimum size hint serves for the others.
    const int need = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
    if (w->height() < need) return QStringLiteral("%1 %2 high of %3").arg(name).arg(w->height()).arg(need);
    return {};
}

// Every option row in use, with its clear icon, and "Clear all", each shown
// whole on the page however the bar came to be open.
TEST_F(SearchPageTest, AnOpenOptionBarShowsEveryRowAndClearAllWhole)
{
    seedTwoGroups();
    kx::CategorySearchHierarchyEntity cakes;
    cakes.categoryID = QStringLiteral("a1");
    cakes.categoryTitle = QStringLiteral("Cakes");
    // Set before the page opens, so the category chosen below is already among the known ones.
    kx::Data::searchCategories() = {cakes};
    SearchPage *page = open();
    ASSERT_TRUE(page);
    kx::SearchOptionScreen *bar = page->optionBar();
    const qint64 start = QDateTime(QDate(2026, 3, 5), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)).toMSecsSinceEpoch();
    const QString address = QStringLiteral("Bahnhofstrasse 1, 8001 Zurich, Switzerland");
    // Reports the choices one after another, as separate changes to a bar that is already open,
    // whereas setAll below hands over a complete option in one go.
    const auto chooseAll = [&] {
        bar->categoryChosen(kx::CategoryScreen::Choice(cakes));
        bar->timeSpanChosen(kx::SearchDateTimeMode{start, end, true});
        bar->placeChosen(kx::PickedLocation{47.37, 8.54, address});
    };
    const auto setAll = [&] {
        auto option = page->bloc()->option();
        option->query = QStringLiteral("bakery");
        option->category = {{"a1", "Cakes"}};
        option->switchOnCategory = true;
        option->switchOnAvailableTime = true;
        option->startTime = start;
        option->endTime = end;
        option->location = kx::GeoPoint{47.37, 8.54};
        option->address = address;
        bar->setOption(option);
    };
    QPropertyAnimation *motion = bar->section()->animation();
    // Jumps the animation straight to its end, so the section goes from folded to open in one
    // step. openAndWait lets it run through the heights in between, which puts the layout through
    // a different sequence.
    const auto openToTheEnd = [&] {
        QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
        motion->setCurrentTime(kx::SearchOptionExpandedSection::kDurationMs);
    };
    const auto openAndWait = [&] {
        QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return motion->state() == QAbstractAnimation::Stopped; }));
    };
    struct Case {
        const char *name;
        std::function<void()> steps;
    };
    const std::vector<Case> cases = {
        {"chosen while folded, then opened",
         [&] {
             setAll();
             openToTheEnd();
         }},
        {"opened, then chosen in the pickers",
         [&] {
             openToTheEnd();
             chooseAll();
         }},
        {"chosen while folded, then opened at its own pace",
         [&] {
             setAll();
             openAndWait();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->resize(1280, 800);
        // Every round must begin with an empty and folded bar. Moving the animation to its start
        // keeps a section opened by the round before from carrying over.
        bar->clearAll();
        motion->setCurrentTime(0);
        settled(page);
        // The arrow toggles, so clicking it on a bar that is still open would fold it and the case
        // would test the wrong thing.
        ASSERT_FALSE(bar->isExpanded());
        c.steps();
        settled(page);
        ASSERT_TRUE(bar->isExpanded());
        ASSERT_EQ(bar->section()->openness(), 1.0);
        // Confirms that all three options are set, since the test is about rows in use and their
        // clear icons.
        ASSERT_TRUE(page->bloc()->option()->switchOnCategory && page->bloc()->option()->switchOnAvailableTime
                    && page->bloc()->option()->location);
        // The bar was opened in the large window, so the second size also tests shrinking the page
        // while the bar is open.
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            window->resize(size);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            QStringList cut;
            // Three rows with three widgets each, and the link after them, make ten checks. All
            // reasons are collected so that one failure lists everything that is cut off.
            for (kx::SearchOptionRow *row : {bar->categoryRow(), bar->timeSpanRow(), bar->locationRow()})
                for (QWidget *w : {static_cast<QWidget *>(row), static_cast<QWidget *>(row->clearButton()),
                                   static_cast<QWidget *>(row->titleLabel())})
                    if (const QString why = searchPageCutOff(w, page); !why.isEmpty()) cut << why;
            if (const QString why = searchPageCutOff(bar->clearAllLink(), page); !why.isEmpty()) cut << why;
            EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), std::string())
                << size.width() << "x" << size.height();
        }
    }
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-page-options")));

    // Half way through folding: the rows keep their height and slide under
    // the query line, the bottom ones (and "Clear all") still whole.
    QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
    // Paused before the time is set, otherwise the animation would run on from the middle while
    // the events below are processed.
    motion->pause();
    motion->setCurrentTime(kx::SearchOptionExpandedSection::kDurationMs / 2);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The exact value does not matter, only that the section is neither folded nor fully open,
    // since the row heights are to be checked in between.
    const double half = bar->section()->openness();
    ASSERT_GT(half, 0.0);
    ASSERT_LT(half, 1.0);
    // The rows must keep the full height their text needs at this width. Folding may hide part of
    // them but must not squeeze them.
    for (QWidget *row : {static_cast<QWidget *>(bar->categoryRow()), static_cast<QWidget *>(bar->timeSpanRow()),
                         static_cast<QWidget *>(bar->locationRow())})
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->objectName().toStdString();
    EXPECT_EQ(searchPageCutOff(bar->clearAllLink(), page).toStdString(), std::string());
    motion->setCurrentTime(kx::SearchOptionExpandedSection::kDurationMs);
}

// A short window with the bar open: the results still scroll to their last row.
TEST_F(SearchPageTest, AShortWindowWithTheBarOpenStillScrollsToTheLastResult)
{
    seedPublic(20, QStringLiteral("Tea house"), [](int) { return QStringList{QStringLiteral("Places")}; });
    SearchPage *page = open();
    ASSERT_TRUE(page);
    kx::SearchOptionScreen *bar = page->optionBar();
    auto option = page->bloc()->option();
    option->category = {{"a1", "Cakes"}};
    option->switchOnCategory = true;
    option->switchOnAvailableTime = true;
    option->startTime = kNow;
    // One day after the start, in milliseconds.
    option->endTime = kNow + 86400000;
    option->location = kx::GeoPoint{47.37, 8.54};
    option->address = QStringLiteral("Bahnhofstrasse 1, 8001 Zurich, Switzerland");
    bar->setOption(option);
    QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
    bar->section()->animation()->setCurrentTime(kx::SearchOptionExpandedSection::kDurationMs);
    window->resize(800, 600);
    settled(page);
    // A widget cannot be made smaller than its minimum size, so this makes sure that the window
    // really took the short size and the rest of the test means something.
    EXPECT_EQ(window->size(), QSize(800, 600));
    const int rows = page->model()->rowCount();
    ASSERT_GE(rows, 20);
    QAbstractItemView *view = page->list()->view();
    // If the open bar took all the height there would be no area left to scroll in, and the row
    // check below would say nothing useful.
    ASSERT_GT(view->viewport()->height(), 0);
    const QModelIndex last = page->model()->index(rows - 1);
    view->scrollTo(last);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Read only after the events have run, since the position is relative to the viewport and
    // changes with scrolling. The whole row must fit inside, not just its top edge.
    const QRect lastRow = view->visualRect(last);
    EXPECT_TRUE(view->viewport()->rect().contains(lastRow))
        << "last row " << lastRow.top() << "-" << lastRow.bottom() << " in " << view->viewport()->height();
    // The viewport itself lies whole inside the page.
    EXPECT_EQ(searchPageCutOff(view->viewport(), page).toStdString(), std::string());
}

} // namespace
