// "Nearby": the geodesic distance against GeographicLib's values, the send
// test of positions, and the screen against the stand-in server's WebSocket:
// the ordered query of each map report, results replacing the pins, the
// searching bar and what is stored.
#include "search_fixture.h"

#include "endpoint_handlers.h"
#include "helpers/map_math.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "platform/permissions.h"
#include "providers/location_provider.h"
#include "routed_window.h"
#include "screenshots.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/search/search_near_me.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"

#include <QAbstractButton>
#include <cmath>

using namespace kxtest;
using kx::SearchNearMe;
using kx::map::LatLng;

namespace {

// Checks the distance formula and the send test on plain numbers first, then the whole screen over
// a live connection. The screen tests open it by its route, then move the map, deliver positions
// or push result frames, and read the effect from the client's frames, the notifier and the pins.
// `kNearbyQueryKind` is the TypeID that tells these queries from the client's other frames. Frames
// travel through the event loop, so a test waits for what should happen, and where nothing should,
// it runs the loop a fixed number of times before it looks.
const char *const kNearbyQueryKind = "7b99bd80-b1ef-4e81-82e5-70ea51bec16c";

// Distances computed with GeographicLib 2.0 (Geodesic.WGS84.Inverse), metres.
TEST(SearchNearMeTest, VincentyInverseMatchesGeographicLib)
{
    struct Case {
        LatLng from, to;
        double metres;
    };
    // The first three are steps of 8 to 10 m, the scale at which the send test decides; the others
    // reach across continents and include zero and negative coordinates.
    const std::vector<Case> cases = {
        {{50.45, 30.5234}, {50.450072, 30.5234}, 8.009116},
        {{50.5, 30.51}, {50.5000718, 30.51}, 7.986938},
        {{50.5, 30.51}, {50.50009, 30.51}, 10.011482},
        {{50.45, 30.5234}, {48.8566, 2.3522}, 2029653.234688},
        {{0, 0}, {0, 1}, 111319.490793},
        {{-33.8688, 151.2093}, {51.5074, -0.1278}, 16989295.770540},
        {{40.7128, -74.006}, {34.0522, -118.2437}, 3944422.231490},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.latitude << "," << c.from.longitude << " -> " << c.to.latitude);
        // One millimetre plus a billionth of the distance: about 3 mm for the 2,030 km case and 18
        // mm for the 16,989 km one.
        EXPECT_NEAR(kx::map::vincentyDistance(c.from, c.to), c.metres, 1e-3 + c.metres * 1e-9);
    }
    // Vincenty's formula divides by the sine of the angle between the points, which is zero here,
    // so equal points are a case of their own.
    EXPECT_EQ(kx::map::vincentyDistance({47.37, 8.54}, {47.37, 8.54}), 0);
    // Nearly antipodal: no answer of the series, but a finite distance.
    const double far = kx::map::vincentyDistance({0, 0}, {0.5, 179.7});
    EXPECT_TRUE(std::isfinite(far));
    // Half the way round the Earth is about 20,000 km. The bound is loose, as only a rough
    // distance is expected here.
    EXPECT_GT(far, 19.9e6);
}

TEST(SearchNearMeTest, SendTestOfFixSequences)
{
    // The steps are offsets from this moment, and only the differences between them count.
    constexpr qint64 t0 = 1765432100000LL;
    const LatLng here{50.5, 30.51};
    const LatLng eightMetres{50.5000718, 30.51}; // 7.99 m: rounds to 8
    // About 11.01 m, at the 111.24 km per degree that the 7.99 m step above gives.
    const LatLng elevenMetres{50.5000990, 30.51};
    struct Step {
        LatLng fix;
        qint64 at;
        bool sends;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    // After the first fix, which passes at once, distance and time both count. The 8 m step is
    // refused at 30.9 s and passes at 31 s, while 11 m passes after one second. In the last case
    // the fix at 31 s comes only 11 s after the refused one, yet it is 31 s after the one that
    // passed, so it sends.
    const std::vector<Case> cases = {
        {"first fix", {{here, t0, true}}},
        {"8 m at 29 s", {{here, t0, true}, {eightMetres, t0 + 29000, false}}},
        {"8 m at 31 s", {{here, t0, true}, {eightMetres, t0 + 31000, true}}},
        {"8 m at 30.9 s", {{here, t0, true}, {eightMetres, t0 + 30900, false}}},
        {"11 m at once", {{here, t0, true}, {elevenMetres, t0 + 1000, true}}},
        // The count runs from the last passing fix, not from the last fix.
        {"small steps", {{here, t0, true}, {eightMetres, t0 + 20000, false}, {here, t0 + 31000, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One object for all steps of a case, since `take` remembers the last passing fix, and a
        // new one for each case.
        kx::NearMePlan::SendTest test;
        for (const Step &s : c.steps) EXPECT_EQ(test.take(s.fix, s.at), s.sends);
    }
}

// The screen with location permission granted and a fake position source, so that a test decides
// when a position arrives.
class SearchNearMeScreenTest : public SearchFixture {
public:
    void SetUp() override
    {
        SearchFixture::SetUp();
        positions = std::make_shared<kx::FakePositionSource>();
        kx::LocationProvider::setPositionSource(positions);
        permissions.statuses[kx::DevicePermission::Location] = kx::PermissionStatus::Granted;
        // The registry gets a plain pointer to a member of this fixture, so TearDown must put null
        // back before the fixture is destroyed.
        kx::Registry::instance().setPermissions(&permissions);
        // Connected before a screen opens, so that its first query can go out and a pushed frame
        // has a connection to arrive on.
        ASSERT_TRUE(connectLive());
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        // The window goes first, while the permissions and the position source its screen uses are
        // still in place.
        closeRoutedWindow(window, navigator, false);
        kx::Registry::instance().setPermissions(nullptr);
        kx::LocationProvider::setPositionSource(nullptr);
        SearchFixture::TearDown();
    }

    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(*server); }

    SearchNearMe *open()
    {
        kx::spawn(window.get(), navigator->pushNamed(QString::fromLatin1(SearchNearMe::kRouteName)));
        SearchNearMe *screen = nullptr;
        // The route may not be on top yet, or its widget not shown, so both the type and the
        // visibility belong to the wait.
        EXPECT_TRUE(waitFor([&] {
            kx::RoutePtr top = navigator->routes().isEmpty() ? nullptr : navigator->routes().last();
            screen = top ? qobject_cast<SearchNearMe *>(top->widget()) : nullptr;
            return screen && screen->isVisible();
        }));
        return screen;
    }

    QList<Json> queries() const
    {
        QList<Json> out;
        // A frame without a TypeID is read as an empty string and passed over.
        for (const Json &f : wsServer->clientFrames())
            if (f.value("TypeID", std::string()) == kNearbyQueryKind) out << f;
        return out;
    }

    static QStringList idsOf(const QList<std::shared_ptr<kx::ObjectModel>> &objects)
    {
        QStringList out;
        for (const auto &o : objects) out << o->objectID;
        return out;
    }

    // A result frame pushed to me with these public objects.
    void pushResult(const QStringList &ids, const QString &name)
    {
        // Keyed by ID, as the frame wants it. All objects of one push share the name and the
        // place, so a test tells results apart by the name it gave.
        Json objects = Json::object();
        for (const QString &id : ids)
            objects[id.toStdString()] = {
                {"ObjectID", kx::ss(id)}, {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
                {"Name", kx::ss(name)},   {"Security", "public"},
                {"Latitude", 47.37},      {"Longitude", 8.54}};
        Json frame = {{"Type", "Server"},
                      {"TypeID", kx::NearMePlan::kTypeNearbyResult},
                      {"Objects", objects},
                      {"ParentObjects", Json::object()},
                      {"OwnerObjects", Json::object()}};
        wsServer->pushToUser(kMe, QString::fromStdString(frame.dump()));
    }

    std::shared_ptr<kx::FakePositionSource> positions;
    kx::FakePermissionService permissions;
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

TEST_F(SearchNearMeScreenTest, MapReportsSendTheOrderedQueryAndTheServerAnswersWithTheArea)
{
    // Two public places inside Zurich's area, one far away.
    seedPublic(3, QStringLiteral("Place"), [](int) { return QStringList{QStringLiteral("Nearby")}; });
    const double coords[3][2] = {{47.371, 8.541}, {47.372, 8.542}, {40.0, -3.7}};
    for (int i = 0; i < 3; ++i) {
        // `seedPublic` gives no coordinates; they are written straight into the server's state
        // before the screen asks.
        Json &o = server->state().objects[publicId(i).toStdString()];
        o["Latitude"] = coords[i][0];
        o["Longitude"] = coords[i][1];
    }
    SearchNearMe *screen = open();
    ASSERT_TRUE(screen);
    screen->mapView()->map()->moveTo({47.37, 8.54}, 13);
    const kx::map::LatLngBounds area = *screen->mapView()->visibleBounds();
    // Counted first, because the screen may already have sent a query for the area it opened on.
    const qsizetype before = queries().size();
    screen->mapReported(area);
    // The search counts as running from the report itself, before the query has reached the
    // server.
    EXPECT_TRUE(screen->notifier()->searching());
    ASSERT_TRUE(waitFor([&] { return queries().size() > before; }));
    const Json q = queries().last();
    QStringList keys;
    // Walked in the frame's own order, as the order of the fields is checked too. Only the first
    // eight are compared; what follows them is left open.
    for (auto it = q.begin(); it != q.end(); ++it) keys << QString::fromStdString(it.key());
    // The server drops AuthToken after reading the sender from it.
    EXPECT_EQ(keys.mid(0, 8),
              (QStringList{"Type", "TypeID", "Left", "Top", "Right", "Bottom", "Latitude", "Longitude"}));
    EXPECT_EQ(q["Type"], "client");
    EXPECT_EQ(q["Left"].get<double>(), area.west);
    EXPECT_EQ(q["Top"].get<double>(), area.north);
    // A map report knows no device position, so Latitude is null. A query caused by a position
    // carries it, as the next test shows.
    EXPECT_TRUE(q["Latitude"].is_null());
    ASSERT_TRUE(waitFor([&] { return !screen->notifier()->objects().isEmpty(); }));
    // The place at (40.0, -3.7) lies outside the reported area and is left out.
    EXPECT_EQ(idsOf(screen->notifier()->objects()), (QStringList{publicId(0), publicId(1)}));
    EXPECT_FALSE(screen->notifier()->searching());
    EXPECT_EQ(screen->mapView()->markers().size(), 2);
}

TEST_F(SearchNearMeScreenTest, PositionsSendOnlyWhenTheSendTestPassesAndNeedAnArea)
{
    // A fix before the map has any area: nothing goes out, the count starts.
    auto *hidden = new SearchNearMe;
    hidden->positionArrived(kx::GeoPosition{{47.37, 8.54}});
    // The fix has passed the send test and set its time, although no query could follow.
    EXPECT_EQ(hidden->sendTest().lastQueryMs(), kNow);
    delete hidden;
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(queries().isEmpty());

    SearchNearMe *screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->isFollowing() && positions->updating(); }));
    // The map's own report of its area once shown goes first.
    ASSERT_TRUE(waitFor([&] { return queries().size() == 1; }));
    const qsizetype before = queries().size();
    // The clock has not moved since the hidden screen took a fix at this same place, so a query
    // here shows that each screen keeps its own count.
    positions->deliver(kx::GeoPosition{{47.37, 8.54}});
    ASSERT_TRUE(waitFor([&] { return queries().size() == before + 1; }));
    EXPECT_EQ(queries().last()["Latitude"].get<double>(), 47.37);
    // 8 m later within 30 s: nothing; after 31 s: again.
    advance(29000);
    positions->deliver(kx::GeoPosition{{47.3700718, 8.54}});
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(queries().size(), before + 1);
    // 29 s and 2 s make 31 s since the fix that passed; the refused one in between has not
    // restarted the count.
    advance(2000);
    positions->deliver(kx::GeoPosition{{47.37, 8.54}});
    ASSERT_TRUE(waitFor([&] { return queries().size() == before + 2; }));
}

TEST_F(SearchNearMeScreenTest, ResultsReplaceThePinsAndStoreOnlyUnknownObjects)
{
    // With the server silent, the results seen below are those the test pushes.
    es().nearbySilent = true;
    SearchNearMe *screen = open();
    ASSERT_TRUE(screen);
    // An object the store holds already keeps its stored copy.
    const QString known = QStringLiteral("5e000000-0000-4000-8000-000000000901");
    auto stored = kx::ObjectModel::fromJson(Json{{"ObjectID", kx::ss(known)}, {"Name", "Stored name"}});
    // Awaited, so that the object is in the store before a result names it.
    await(objects().save(stored));

    pushResult({known, QStringLiteral("5e000000-0000-4000-8000-000000000902")}, QStringLiteral("First"));
    ASSERT_TRUE(waitFor([&] { return screen->notifier()->objects().size() == 2; }));
    pushResult({QStringLiteral("5e000000-0000-4000-8000-000000000903")}, QStringLiteral("Second"));
    // Down from two to one: the second result replaces the first and is not added to it.
    ASSERT_TRUE(waitFor([&] { return screen->notifier()->objects().size() == 1; }));
    EXPECT_EQ(screen->notifier()->objects().first()->name, QStringLiteral("Second"));
    ASSERT_TRUE(waitFor([&] { return objects().exist(QStringLiteral("5e000000-0000-4000-8000-000000000903")); }));
    // The first push carried this object under the name "First", which must not reach the store.
    EXPECT_EQ(objects().get(known)->name, QStringLiteral("Stored name"));

    // The bar goes after 10 s without an answer; a late answer still counts.
    screen->mapReported(kx::map::LatLngBounds{47.3, 8.4, 47.4, 8.6});
    EXPECT_TRUE(screen->notifier()->searching());
    EXPECT_TRUE(screen->mapView()->searchingBar()->isVisible());
    // One millisecond short of the 10 s, then the last one, to pin the limit exactly.
    advance(9999);
    EXPECT_TRUE(screen->notifier()->searching());
    advance(1);
    ASSERT_TRUE(waitFor([&] { return !screen->notifier()->searching(); }));
    EXPECT_FALSE(screen->mapView()->searchingBar()->isVisible());
    pushResult({QStringLiteral("5e000000-0000-4000-8000-000000000904")}, QStringLiteral("Late"));
    ASSERT_TRUE(waitFor([&] { return screen->notifier()->objects().first()->name == QStringLiteral("Late"); }));

    // A malformed result leaves the pins as they are.
    wsServer->pushToUser(kMe, QStringLiteral(R"({"Type":"Server","TypeID":"%1","Objects":{"x":{"Name":5}}})")
                                  .arg(QString::fromLatin1(kx::NearMePlan::kTypeNearbyResult)));
    // The Name in that frame is a number instead of text. No change is expected, so there is
    // nothing to wait for, and the loop gets twenty rounds to bring the frame in.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(screen->notifier()->objects().first()->name, QStringLiteral("Late"));
}

// The screen follows the device itself: its map's zoom bar offers only the zoom buttons.
TEST_F(SearchNearMeScreenTest, TheZoomBarHasNoCurrentLocationButton)
{
    SearchNearMe *screen = open();
    ASSERT_TRUE(screen);
    kx::LocationNavigationOptions *bar = screen->mapView()->navigation();
    // Asked relative to the bar, so the answer depends on what the bar itself hides and not on
    // whether the window is on screen.
    EXPECT_TRUE(bar->zoomInButton()->isVisibleTo(bar));
    EXPECT_TRUE(bar->zoomOutButton()->isVisibleTo(bar));
    // The button exists but is hidden. Stops here on null, since the next line uses it.
    ASSERT_NE(bar->currentButton(), nullptr);
    EXPECT_FALSE(bar->currentButton()->isVisibleTo(bar));
}

TEST_F(SearchNearMeScreenTest, Screenshot)
{
    seedPublic(6, QStringLiteral("Tea place"), [](int) { return QStringList{QStringLiteral("Nearby")}; });
    for (int i = 0; i < 6; ++i) {
        Json &o = server->state().objects[publicId(i).toStdString()];
        // Latitudes from 47.365 to 47.380 and three repeating longitudes spread the six pins over
        // the map.
        o["Latitude"] = 47.365 + 0.003 * i;
        o["Longitude"] = 8.53 + 0.005 * (i % 3);
    }
    SearchNearMe *screen = open();
    ASSERT_TRUE(screen);
    screen->mapView()->map()->moveTo({47.372, 8.54}, 14);
    // The bounds are read after `moveTo`, so the query covers the area seen in the picture.
    screen->mapReported(*screen->mapView()->visibleBounds());
    ASSERT_TRUE(waitFor([&] { return screen->notifier()->objects().size() == 6; }));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-near-me")));
}

} // namespace
