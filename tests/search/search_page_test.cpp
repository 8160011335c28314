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
#include "routed_window.h"
#include "screenshots.h"
#include "views/lists/object_list_model.h"
#include "views/screens/home_screen.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/search/search_option_screen.h"
#include "views/screens/search/search_page.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace kxtest;
using kx::SearchPage;

namespace {

class SearchPageTest : public SearchFixture {
public:
    void SetUp() override
    {
        SearchFixture::SetUp();
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        closeRoutedWindow(window, navigator, false);
        SearchFixture::TearDown();
    }

    kx::HomeScreen *home() const
    {
        kx::RoutePtr top = navigator->routes().isEmpty() ? nullptr : navigator->routes().last();
        return top ? qobject_cast<kx::HomeScreen *>(top->widget()) : nullptr;
    }

    // "/search" opened with `arguments`; the page once its first search ended.
    SearchPage *open(const QVariant &arguments = {})
    {
        kx::spawn(window.get(), navigator->pushNamed(QStringLiteral("/search"), arguments));
        SearchPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = home() ? qobject_cast<SearchPage *>(home()->currentPageWidget()) : nullptr;
            return page && page->isVisible();
        }));
        if (page) settled(page);
        return page;
    }

    // The debounce let through and the answer shown.
    void settled(SearchPage *page, qsizetype requests = -1)
    {
        advance(kx::SearchBloc::kDebounceMs);
        if (requests >= 0) {
            EXPECT_TRUE(waitFor([&] { return searchRequests() >= requests; }));
        }
        EXPECT_TRUE(waitFor(
            [&] { return !page->isLoading() && page->bloc()->state().kind != kx::SearchState::Kind::Initial; }));
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    static void clickTab(SearchPage *page, int index)
    {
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
        return shown.contains(QStringLiteral("success: Save success"))
               || shownToast(window.get()) == QLatin1String("Save success");
    }

    Json lastSearchBody() const { return server->requestsTo(QString::fromLatin1(kSearchGuid)).last().body; }

    void seedTwoGroups()
    {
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
    ASSERT_EQ(searchRequests(), 1);
    EXPECT_EQ(lastSearchBody()["Search"], "tea");
    EXPECT_EQ(page->optionBar()->queryField()->text(), QStringLiteral("tea"));
    // Another page and back: a new page with an empty query.
    home()->notifier()->setCurrentPage(0);
    home()->notifier()->setCurrentPage(4);
    auto *again = qobject_cast<SearchPage *>(home()->currentPageWidget());
    ASSERT_TRUE(again && again != page);
    ASSERT_TRUE(waitFor([&] { return searchRequests() == 2; }));
    EXPECT_EQ(lastSearchBody()["Search"], "");
}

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
    EXPECT_TRUE(lastSearchBody()["Domains"].is_null());
    EXPECT_EQ(page->model()->rowCount(), 5);
}

TEST_F(SearchPageTest, PagingAtTheEndAndRefreshAreIgnoredWhileLoading)
{
    seedPublic(120, QStringLiteral("Teapot"), [](int) { return QStringList{QStringLiteral("Buckets")}; });
    SearchPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->model()->rowCount(), 50);
    const qsizetype before = searchRequests();
    page->loadMore();
    advance(kx::SearchBloc::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->isLoading(); }));
    // While the page loads: neither paging nor a refresh asks again.
    page->loadMore();
    QTest::keyClick(page, Qt::Key_F5);
    settled(page, before + 1);
    EXPECT_EQ(searchRequests(), before + 1);
    EXPECT_EQ(lastSearchBody()["Skip"], 50);
    EXPECT_EQ(page->model()->rowCount(), 100);
    // Idle again: F5 searches anew from the start.
    QTest::keyClick(page, Qt::Key_F5);
    settled(page, before + 2);
    EXPECT_EQ(lastSearchBody()["Skip"], 0);
}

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
    EXPECT_EQ(body["LeftLongitude"].get<double>(), page->mapBounds()->west);

    // A drag ends in a search of the new area.
    auto *map = qobject_cast<kx::ObjectMapView *>(page->mapBody());
    ASSERT_TRUE(map);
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
    EXPECT_FALSE(page->mapBounds());
    settled(page, before + 3);
    EXPECT_FALSE(lastSearchBody().contains("LeftLongitude"));
    EXPECT_EQ(page->body()->currentWidget(), static_cast<QWidget *>(page->refreshLoading()));
}

TEST_F(SearchPageTest, SaveSearchAsksForATitleAndSavesAnEmptyOneToo)
{
    ASSERT_TRUE(connectLive());
    SearchPage *page = open();
    ASSERT_TRUE(page);
    for (const QString &title : {QStringLiteral("Tea places"), QString()}) {
        SCOPED_TRACE(title.toStdString());
        const qsizetype framesBefore = server->wsFrames().size();
        page->onSaveSearch();
        kx::DialogLayer *layer = nullptr;
        ASSERT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
        auto *field = layer->findChild<QLineEdit *>(QStringLiteral("kxSaveSearchTitle"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, title);
        QTest::mouseClick(layer->findChild<QToolButton *>(QStringLiteral("kxSaveSearchDone")), Qt::LeftButton);
        Json frame;
        ASSERT_TRUE(waitFor([&] {
            for (qsizetype i = framesBefore; i < server->wsFrames().size(); ++i) {
                const Json f = kx::json::parse(server->wsFrames()[i].text.toUtf8());
                if (f.is_object() && f.value("TypeID", std::string()) == kSavedSearchType) frame = f;
            }
            return frame.is_object();
        }));
        EXPECT_EQ(frame["Body"], kx::ss(title));
        EXPECT_TRUE(waitFor([&] { return saveToastShown(); }));
        shown.clear();
    }
    // The close button saves nothing.
    const qsizetype framesBefore = server->wsFrames().size();
    page->onSaveSearch();
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    ASSERT_TRUE(answerTopDialog(window.get(), false));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(server->wsFrames().size(), framesBefore);
    EXPECT_FALSE(shown.contains(QStringLiteral("success: Save success")));
}

TEST_F(SearchPageTest, HomeButtonTurnsFromSavedSearchesToSaveOnceTheBarReportsAnOption)
{
    auto settings =
        std::make_shared<kx::UserSetting>(kx::Data::userSettings() ? *kx::Data::userSettings() : kx::UserSetting());
    settings->accountFunctions.savedSearch = true;
    kx::Data::setUserSettings(settings);
    SearchPage *page = open();
    ASSERT_TRUE(page);
    auto button = [&](const char *name) { return window->findChild<QToolButton *>(QString::fromLatin1(name)); };
    ASSERT_TRUE(waitFor([&] { return button("kxHomeSavedSearches") != nullptr; }));
    EXPECT_FALSE(button("kxHomeSaveSearch"));
    QTest::keyClicks(page->optionBar()->queryField(), QStringLiteral("tea"));
    advance(kx::SearchOptionScreen::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return button("kxHomeSaveSearch") != nullptr; }));
    EXPECT_FALSE(button("kxHomeSavedSearches"));
    // It opens the title dialog of this page.
    QTest::mouseClick(button("kxHomeSaveSearch"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    EXPECT_TRUE(kx::topDialog(window.get())->findChild<QLineEdit *>(QStringLiteral("kxSaveSearchTitle")));
    ASSERT_TRUE(answerTopDialog(window.get(), false));
}

TEST_F(SearchPageTest, ScreenshotsOfTheListAndTheMap)
{
    seedPublic(8, QStringLiteral("Tea house"), [](int i) {
        return i % 3 == 0 ? QStringList{QStringLiteral("People")} : QStringList{QStringLiteral("Places")};
    });
    for (int i = 0; i < 8; ++i) {
        Json &o = server->state().objects[publicId(i).toStdString()];
        o["Latitude"] = 47.37 + 0.004 * i;
        o["Longitude"] = 8.54 + 0.006 * (i % 4);
        o["Description"] = "Tea, cakes and a quiet corner";
    }
    SearchPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-page")));
    QTest::mouseClick(page->displayToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->mapBounds().has_value(); }));
    settled(page);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-map")));
}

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
    const auto pinsOutside = [&] {
        QStringList out;
        // Whole pins inside the view less the fit's insets.
        const double half = kx::ObjectMapPlan::kFitPinHalfBox;
        const QMarginsF insets = kx::ObjectMapPlan::kFitInsets + QMarginsF(half, half, half, half);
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
    ASSERT_GE(std::count_if(canvas->markers().begin(), canvas->markers().end(),
                            [](const kx::MapMarker &m) { return m.look == kx::MarkerLook::AvatarPin; }),
              6);
    for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(1024, 700)}) {
        window->resize(size);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(pinsOutside().join(QStringLiteral("; ")).toStdString(), std::string())
            << size.width() << "x" << size.height() << " map " << canvas->width() << "x" << canvas->height();
    }
    // Zoomed in by the wheel: a new size leaves the user's view as it is.
    const QPointF middle = QRectF(canvas->rect()).center();
    QWheelEvent wheel(middle, canvas->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    const kx::map::Camera zoomed = canvas->camera();
    window->resize(800, 600);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(canvas->camera().zoom, zoomed.zoom);
}

} // namespace
