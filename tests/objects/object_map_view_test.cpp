// The map body: which objects get pins and which place the camera (west and
// south of 0,0 too), when new objects rebuild the pins, and the body itself
// online (pins, a cluster, a card) and offline.
#include "object_fixture.h"

#include "../common/screenshots.h"
#include "models/object_model.h"
#include "views/screens/objects/object_map_view.h"
#include "platform/permissions.h"
#include "providers/location_provider.h"
#include "registry.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QWheelEvent>
#include <functional>

using namespace kxtest;
namespace MapPlan = kx::ObjectMapPlan;

namespace {

// The id doubles as the name. A coordinate of 0 counts as not set, so (0, 0) makes an object
// without a place.
kx::ObjectModelPtr placedObject(const QString &id, double lat, double lon)
{
    auto o = kx::ObjectModel::empty(id);
    o->name = id;
    o->latitude = lat;
    o->longitude = lon;
    return o;
}

// Reduces objects to their ids, so that a failed comparison prints something readable.
QStringList mapIds(const QList<kx::ObjectModelPtr> &list)
{
    QStringList out;
    for (const auto &o : list) out << o->objectID;
    return out;
}

TEST(ObjectMapViewTest, PinsAndFittingTakeTheirOwnRule)
{
    // One object for each way a coordinate can be missing, plus one with both negative. A test for
    // values above 0 in place of values other than 0 would lose the southern and western ones.
    const QList<kx::ObjectModelPtr> objects{placedObject("north-east", 10, 20), placedObject("on-equator", 0, 15),
                                            placedObject("south-west", -33.9, -18.4), placedObject("nowhere", 0, 0),
                                            placedObject("west-only", 0, -5)};
    // A pin needs both coordinates; fitting needs either, whatever its sign.
    EXPECT_EQ(mapIds(MapPlan::pinned(objects)), (QStringList{"north-east", "south-west"}));
    const auto points = MapPlan::fitPoints(objects);
    // Four of the five remain: "nowhere" is dropped, and the two with a single zero coordinate
    // count here though they get no pin. The order of the input is kept, so index 1 is
    // "on-equator".
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[1], (kx::map::LatLng{0, 15}));
    EXPECT_EQ(points[2], (kx::map::LatLng{-33.9, -18.4}));

    struct Case {
        const char *name;
        QList<kx::ObjectModelPtr> objects;
        MapPlan::Positioning::Kind kind;
        // The order is south, west, north, east. The field is compared for the Fit cases alone and
        // stays empty in the others.
        kx::map::LatLngBounds bounds;
    };
    // No usable point gives None, one gives Centre, two give Fit. The south-west pair catches
    // bounds that start from zero: a maximum begun at 0 would report north as 0 where -1 is right.
    const Case cases[] = {
        {"none", {}, MapPlan::Positioning::Kind::None, {}},
        {"only 0,0", {placedObject("a", 0, 0)}, MapPlan::Positioning::Kind::None, {}},
        {"one", {placedObject("a", 10, 20)}, MapPlan::Positioning::Kind::Centre, {}},
        {"one in the south-west", {placedObject("a", -10, -20)}, MapPlan::Positioning::Kind::Centre, {}},
        {"two",
         {placedObject("a", 10, 20), placedObject("b", -10, -20)},
         MapPlan::Positioning::Kind::Fit,
         {-10, -20, 10, 20}},
        {"south-west pair",
         {placedObject("a", -1, -2), placedObject("b", -3, -4)},
         MapPlan::Positioning::Kind::Fit,
         {-3, -4, -1, -2}},
    };
    for (const Case &c : cases) {
        const auto p = MapPlan::positioning(c.objects);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        if (c.kind == MapPlan::Positioning::Kind::Centre) {
            EXPECT_EQ(p.centre, (kx::map::LatLng{c.objects[0]->latitude, c.objects[0]->longitude})) << c.name;
        }
        if (c.kind == MapPlan::Positioning::Kind::Fit) {
            // The bounds are optional, so they are checked before they are read.
            ASSERT_TRUE(p.bounds) << c.name;
            EXPECT_DOUBLE_EQ(p.bounds->south, c.bounds.south) << c.name;
            EXPECT_DOUBLE_EQ(p.bounds->west, c.bounds.west) << c.name;
            EXPECT_DOUBLE_EQ(p.bounds->north, c.bounds.north) << c.name;
            EXPECT_DOUBLE_EQ(p.bounds->east, c.bounds.east) << c.name;
        }
    }
}

TEST(ObjectMapViewTest, NewObjectsRebuildPinsOnlyWhenTheyDiffer)
{
    const QList<kx::ObjectModelPtr> before{placedObject("a", 1, 2), placedObject("b", 3, 4)};
    struct Case {
        const char *name;
        QList<kx::ObjectModelPtr> after;
        bool different;
    };
    // The order of the objects does not matter, which is why the first case is reversed. "an id
    // gone" keeps both the count and the places and changes one id, so comparing counts or
    // positions alone would miss it; "moved" changes nothing but one longitude.
    const Case cases[] = {
        {"same ids and places", {placedObject("b", 3, 4), placedObject("a", 1, 2)}, false},
        {"one more", {placedObject("a", 1, 2), placedObject("b", 3, 4), placedObject("c", 5, 6)}, true},
        {"an id gone", {placedObject("a", 1, 2), placedObject("c", 3, 4)}, true},
        {"moved", {placedObject("a", 1, 2), placedObject("b", 3, 4.5)}, true},
    };
    for (const Case &c : cases) EXPECT_EQ(MapPlan::checkDifferent(before, c.after), c.different) << c.name;
}

TEST(ObjectMapViewTest, FittingKeepsTheFourInsetsFree)
{
    // Less the insets, 800 x 600 leaves a room of 720 x 480 for the pins: x from 40 to 760 and y
    // from 80 to 560.
    const QSizeF view(800, 600);
    struct Case {
        const char *name;
        kx::map::LatLngBounds bounds;
        bool capped; // so close that the zoom stops at 17
    };
    const Case cases[] = {
        {"town", {47.37, 8.53, 47.39, 8.56}, false},
        {"across the equator and Greenwich", {-34.6, -58.4, 47.4, 8.5}, false},
        {"south-west only", {-34.9, -70.7, -8.0, -34.9}, false},
        {"one metre apart", {47.37, 8.54, 47.37001, 8.54001}, true},
    };
    for (const Case &c : cases) {
        const kx::map::Camera camera = MapPlan::fitCamera(c.bounds, view);
        EXPECT_LE(camera.zoom, MapPlan::kMaxFitZoom) << c.name;
        // Screen y grows downwards, so the south-west corner is the left and bottom edge of the
        // bounds and the north-east corner the right and top edge.
        const QPointF sw = kx::map::toScreen(camera, view, c.bounds.southWest());
        const QPointF ne = kx::map::toScreen(camera, view, c.bounds.northEast());
        // Whole pins (96 x 96, centred on their points) inside the view less
        // 40 left, 80 top, 40 right and 40 bottom.
        const double half = MapPlan::kFitPinHalfBox;
        // The half pin is taken off at the left and top and added at the right and bottom, because
        // the whole pin has to fit and not just its point. Half a pixel of slack absorbs rounding.
        EXPECT_GE(sw.x() - half, 40 - 0.5) << c.name;
        EXPECT_LE(ne.x() + half, 760 + 0.5) << c.name;
        EXPECT_GE(ne.y() - half, 80 - 0.5) << c.name;
        EXPECT_LE(sw.y() + half, 560 + 0.5) << c.name;
        // The room's middle holds the bounds' middle: 20 pixels below the view's.
        EXPECT_NEAR((sw.x() + ne.x()) / 2, 400, 0.5) << c.name;
        // The top inset is larger than the bottom one, so the middle of the room is (80 + 560) / 2
        // = 320, not 300.
        EXPECT_NEAR((sw.y() + ne.y()) / 2, 320, 0.5) << c.name;
        if (c.capped) {
            // Bounds this small would fill the room only at a closer zoom than allowed, so the
            // limit decides and no side needs to touch.
            EXPECT_DOUBLE_EQ(camera.zoom, MapPlan::kMaxFitZoom) << c.name;
        } else {
            // Tight: one pair of sides touches its insets.
            const bool wide = std::abs(sw.x() - half - 40) < 0.5 && std::abs(ne.x() + half - 760) < 0.5;
            const bool tall = std::abs(ne.y() - half - 80) < 0.5 && std::abs(sw.y() + half - 560) < 0.5;
            // Whether width or height limits the zoom depends on the shape of the bounds, so one
            // of the two is enough. Without this check a camera zoomed out much too far would pass
            // the inset checks.
            EXPECT_TRUE(wide || tall) << c.name;
        }
    }
}

using ObjectMapViewBodyTest = ObjectFixture;

// The device stands in the town; its address is looked up from a fixed book.
class ObjectMapFixedAddresses : public kx::Geocoder {
public:
    // The fixed answer makes the address predictable and keeps the lookup off the network.
    QCoro::Task<QString> reverse(kx::map::LatLng) override { co_return QStringLiteral("Allotment lane 1"); }
    QCoro::Task<std::optional<kx::map::LatLng>> search(QString) override { co_return std::nullopt; }
};

// Gives the object fixture a device whose place, permission and address are fixed. The tests read
// currentAsked on the position source to see whether a view asked for the device's place.
class ObjectMapDeviceTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        position = std::make_shared<kx::FakePositionSource>();
        position->position = kx::GeoPosition{{47.3769, 8.5417}};
        kx::LocationProvider::setPositionSource(position);
        kx::LocationProvider::setGeocoder(std::make_shared<ObjectMapFixedAddresses>());
        permissions = std::make_shared<kx::FakePermissionService>();
        // With the permission granted beforehand the location path can run through without a
        // prompt.
        permissions->statuses[kx::DevicePermission::Location] = kx::PermissionStatus::Granted;
        // The registry gets a bare pointer while the fixture keeps ownership, so the service has
        // to outlive its registration.
        kx::Registry::instance().setPermissions(permissions.get());
    }
    void TearDown() override
    {
        // Unregistered first: the fixture's members are destroyed after this, and the registry
        // would otherwise keep a pointer to a service that is gone. The base class comes last,
        // mirroring SetUp.
        kx::Registry::instance().setPermissions(nullptr);
        kx::LocationProvider::reset();
        ObjectFixture::TearDown();
    }
    std::shared_ptr<kx::FakePositionSource> position;
    std::shared_ptr<kx::FakePermissionService> permissions;
};

TEST_F(ObjectMapDeviceTest, WithoutPlacedObjectsTheMapGoesToTheDevice)
{
    // Offline the view shows a notice in place of the map, so there would be no camera or marker
    // to check.
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    kx::ObjectMapView view;
    view.resize(800, 600);
    // (0, 0) counts as no place, so there is neither a pin nor a point to fit, and the view falls
    // back to the device.
    view.setObjects({placedObject("nowhere", 0, 0)}, false);
    view.show();
    // The place arrives asynchronously, so the test waits for both the end of the work and a
    // location.
    ASSERT_TRUE(waitFor([&] { return !view.isBusy() && view.currentLocation(); }));
    EXPECT_EQ(*view.currentLocation(), (kx::map::LatLng{47.3769, 8.5417}));
    EXPECT_EQ(view.currentAddress(), QStringLiteral("Allotment lane 1"));
    EXPECT_DOUBLE_EQ(view.map()->camera().zoom, MapPlan::kPlaceZoom);
    EXPECT_EQ(view.map()->camera().center, *view.currentLocation());
    // Its mark is on the map; a tap on it opens the address, a second closes it.
    ASSERT_EQ(view.map()->markers().size(), 1);
    EXPECT_EQ(view.map()->markers()[0].look, kx::MarkerLook::CurrentPosition);
    // The mark is clicked where the map draws it, so the position is computed from the camera as
    // it stands now. The same point serves the second tap, since opening the address must not move
    // the map.
    const QPoint at = view.map()->screenPoint(*view.currentLocation()).toPoint();
    QTest::mouseClick(view.map(), Qt::LeftButton, {}, at);
    // Opening is waited for, while after the second tap one round of events is enough for the
    // popup to be gone.
    ASSERT_TRUE(waitFor([&] { return view.map()->popup(kx::ObjectMapView::kCurrentMarker) != nullptr; }));
    EXPECT_TRUE(view.map()->popup(kx::ObjectMapView::kCurrentMarker)->findChildren<QLabel *>().size() >= 1);
    QTest::mouseClick(view.map(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.map()->popup(kx::ObjectMapView::kCurrentMarker), nullptr);
    EXPECT_FALSE(view.progress()->isVisible());

    // Placed objects keep the map on them: the device is not asked.
    const int asked = position->currentAsked;
    kx::ObjectMapView placed;
    placed.resize(800, 600);
    placed.setObjects({placedObject("a", 47.38, 8.55)}, false);
    placed.show();
    QCoreApplication::processEvents();
    // With an object to stand on there is nothing to look up, so the view is idle after a single
    // round of events.
    EXPECT_FALSE(placed.isBusy());
    EXPECT_EQ(position->currentAsked, asked);
    EXPECT_FALSE(placed.currentLocation());
}

TEST_F(ObjectMapDeviceTest, ZoomBarAndCurrentPlaceReportTheAreaAWheelDoesNot)
{
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.setObjects({placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)}, false);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.isBusy(); }));
    QCoreApplication::processEvents();
    kx::MapWidget *map = view.map();
    struct Case {
        const char *name;
        std::function<void()> act;
        int reports;
        bool atOnce; // reported before the event loop runs again
    };
    // The cases run in this order on one view. "current place" centres the map on the device
    // before the wheel turns, and the check of the centre at the end depends on that. It has to
    // fetch the place first, so its report comes later than those of the zoom buttons.
    const Case cases[] = {
        {"zoom in", [&] { QTest::mouseClick(view.navigation()->zoomInButton(), Qt::LeftButton); }, 1, true},
        {"zoom out", [&] { QTest::mouseClick(view.navigation()->zoomOutButton(), Qt::LeftButton); }, 1, true},
        {"current place", [&] { QTest::mouseClick(view.navigation()->currentButton(), Qt::LeftButton); }, 1, false},
        {"wheel",
         [&] {
             // The wheel turns over the middle of the 800 x 600 view; elsewhere a zoom about the
             // pointer would shift the centre.
             QWheelEvent wheel(QPointF(400, 300), map->mapToGlobal(QPointF(400, 300)), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(map, &wheel);
         },
         0, true},
    };
    for (const Case &c : cases) {
        // A new spy for each case starts the count at zero.
        QSignalSpy reports(&view, &kx::ObjectMapBody::boundsReported);
        c.act();
        if (c.atOnce) {
            EXPECT_EQ(reports.size(), c.reports) << c.name;
        }
        // For the wheel this holds at once, since zero reports are expected; the round of events
        // after it gives an unwanted late report the chance to show up.
        ASSERT_TRUE(waitFor([&] { return reports.size() >= c.reports; })) << c.name;
        QCoreApplication::processEvents();
        // Counted again for equality, because the wait is also satisfied by too many reports.
        ASSERT_EQ(reports.size(), c.reports) << c.name;
        if (c.reports == 0) continue;
        // The area the camera shows after the move.
        const auto shown = view.visibleBounds();
        ASSERT_TRUE(shown) << c.name;
        const auto reported = reports.first().first().value<kx::map::LatLngBounds>();
        EXPECT_DOUBLE_EQ(reported.south, shown->south) << c.name;
        EXPECT_DOUBLE_EQ(reported.east, shown->east) << c.name;
    }
    // The wheel zoomed about the middle, where the device's place stands.
    EXPECT_NEAR(map->camera().center.latitude, 47.3769, 1e-9);
    EXPECT_NEAR(map->camera().center.longitude, 8.5417, 1e-9);
}

TEST_F(ObjectMapDeviceTest, NewObjectsBringPinsButLeaveTheCameraAlone)
{
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    const QList<kx::ObjectModelPtr> first{placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)};
    struct Case {
        const char *name;
        QList<kx::ObjectModelPtr> objects;
        int pins;
    };
    // The lists are set one after another on the same view, going from two pins to one to none.
    const Case cases[] = {
        {"others far away", {placedObject("c", 52.52, 13.40), placedObject("d", 40.41, -3.70)}, 2},
        {"one of them", {placedObject("c", 52.52, 13.40)}, 1},
        {"none", {}, 0},
    };
    // Moved by the user, or still as fitted when shown.
    for (const bool dragged : {true, false}) {
        kx::ObjectMapView view;
        view.resize(800, 600);
        view.setObjects(first, false);
        view.show();
        ASSERT_TRUE(waitFor([&] { return !view.isBusy(); }));
        kx::MapWidget *map = view.map();
        if (dragged) {
            QTest::mousePress(map, Qt::LeftButton, {}, QPoint(400, 300));
            QTest::mouseMove(map, QPoint(430, 300));
            QTest::mouseMove(map, QPoint(460, 340));
            QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(460, 340));
            QCoreApplication::processEvents();
        }
        // Noted after the drag, so that the later comparisons show the effect of the new objects
        // alone.
        const kx::map::Camera before = map->camera();
        const int asked = position->currentAsked;
        for (const Case &c : cases) {
            view.setObjects(c.objects, false);
            QCoreApplication::processEvents();
            // The pins follow the new list at once, though the camera below stays where it was,
            // even when the new pins lie far outside the view.
            EXPECT_EQ(view.markers().size(), c.pins) << c.name;
            EXPECT_EQ(map->camera().center, before.center) << c.name << dragged;
            EXPECT_DOUBLE_EQ(map->camera().zoom, before.zoom) << c.name << dragged;
            EXPECT_FALSE(view.isBusy()) << c.name;
        }
        // A new size leaves the user's view, or fits the first pins to it, never the later ones.
        view.resize(900, 700);
        QCoreApplication::processEvents();
        const double zoom =
            dragged ? before.zoom : MapPlan::fitCamera({47.37, 8.53, 47.39, 8.56}, QSizeF(map->size())).zoom + 0.01;
        EXPECT_NEAR(map->camera().zoom, zoom, 1e-9) << dragged;
        // Nothing placed now, yet the device is not asked again.
        EXPECT_EQ(position->currentAsked, asked) << dragged;
        EXPECT_FALSE(view.currentLocation()) << dragged;
    }
}

// A given centre stands for the device's place: it has the last word over
// the pins and the device is not asked. One given after the map was placed
// moves it there at once and reports the area; one given while another is
// set waits for the next placing.
TEST_F(ObjectMapDeviceTest, AGivenCentreStandsForTheDevice)
{
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    const kx::map::LatLng zurich{47.3769, 8.5417};
    const kx::map::LatLng geneva{46.2044, 6.1432};
    const QList<kx::ObjectModelPtr> berlin{placedObject("a", 52.52, 13.40), placedObject("b", 52.53, 13.41)};
    struct Case {
        const char *name;
        QList<kx::ObjectModelPtr> objects;
        std::optional<kx::map::LatLng> before; // given before the map is shown
        std::optional<kx::map::LatLng> after;  // given once it is placed
        kx::map::LatLng centre;
        bool reported; // the later centre reported its area at once
    };
    // The last case is the subtle one: Geneva was set before the map was shown, so Zurich, given
    // later, does not move the camera or report an area. In "after pins" no centre was set, so the
    // same call moves the map off the pins.
    const Case cases[] = {
        {"over pins", berlin, zurich, std::nullopt, zurich, false},
        {"without pins", {}, zurich, std::nullopt, zurich, false},
        {"after pins", berlin, std::nullopt, zurich, zurich, true},
        {"after another", berlin, geneva, zurich, geneva, false},
    };
    for (const Case &c : cases) {
        const int asked = position->currentAsked;
        kx::ObjectMapView view;
        view.resize(800, 600);
        view.setInitialCentre(c.before);
        view.setObjects(c.objects, false);
        view.show();
        ASSERT_TRUE(waitFor([&] { return !view.isBusy(); })) << c.name;
        QCoreApplication::processEvents();
        // Created after the placing has finished, so it counts the report of the later centre and
        // none from showing the map.
        QSignalSpy reports(&view, &kx::ObjectMapBody::boundsReported);
        if (c.after) view.setInitialCentre(c.after);
        // Nothing runs the event loop between setting the later centre and these checks, so the
        // move and its report have to happen within the call.
        EXPECT_EQ(view.map()->camera().center, c.centre) << c.name;
        EXPECT_DOUBLE_EQ(view.map()->camera().zoom, MapPlan::kPlaceZoom) << c.name;
        // The given centre is reported as the current location although the device was not asked
        // for one.
        EXPECT_EQ(view.currentLocation(), std::optional<kx::map::LatLng>(c.centre)) << c.name;
        EXPECT_EQ(position->currentAsked, asked) << c.name;
        EXPECT_EQ(reports.size(), c.reported ? 1 : 0) << c.name;
        // Its mark is the device's.
        QList<kx::MarkerLook> looks;
        // Pins share the map with this mark, so the markers are filtered by its id. Comparing the
        // whole list also proves that there is exactly one.
        for (const kx::MapMarker &m : view.map()->markers())
            if (m.id == kx::ObjectMapView::kCurrentMarker) looks << m.look;
        EXPECT_EQ(looks, QList<kx::MarkerLook>{kx::MarkerLook::CurrentPosition}) << c.name;
    }
}

TEST_F(ObjectMapDeviceTest, AMapTakenOffItsPageAndShownAgainPlacesItselfAnew)
{
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    // A page that switches between a list and the map, as the search page does.
    QWidget page;
    // The layout hands both widgets to the page, which deletes them, hence the plain new. The
    // first widget added is the current one, so the map starts out hidden.
    auto *stack = new QStackedLayout(&page);
    auto *list = new QWidget;
    stack->addWidget(list);
    auto *view = new kx::ObjectMapView;
    stack->addWidget(view);
    page.resize(800, 600);
    view->setObjects({placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)}, false);
    stack->setCurrentWidget(view);
    page.show();
    ASSERT_TRUE(waitFor([&] { return !view->isBusy(); }));
    kx::MapWidget *map = view->map();
    // A drag moves the map away from its fitted place, so that keeping the view and placing it
    // anew can be told apart.
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(map, QPoint(430, 300));
    QTest::mouseMove(map, QPoint(460, 340));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(460, 340));
    QCoreApplication::processEvents();

    // Hidden with its page (another page over it) it keeps the user's view.
    const kx::map::Camera dragged = map->camera();
    // Hiding the page hides the map along with it, yet the map stays the current widget of the
    // stack. That must not count as being taken off the page.
    page.hide();
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(map->camera().center, dragged.center);

    // Switched to the list and back with other objects: it stands on those.
    stack->setCurrentWidget(list);
    // The new objects are set while the map is off the page, and it has to use them when it
    // returns.
    view->setObjects({placedObject("c", 52.52, 13.40)}, false);
    stack->setCurrentWidget(view);
    ASSERT_TRUE(waitFor([&] { return !view->isBusy(); }));
    // A single placed object is centred at the fixed place zoom, so neither the drag nor the
    // earlier fit of two objects has any part in the result.
    EXPECT_EQ(map->camera().center, (kx::map::LatLng{52.52, 13.40}));
    EXPECT_DOUBLE_EQ(map->camera().zoom, MapPlan::kPlaceZoom);
}

TEST_F(ObjectMapViewBodyTest, PinsCarryAvatarsAndTheZoomBarWorks)
{
    if (!kx::KxConnectivity::isOnline()) GTEST_SKIP() << "the map needs the link";
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.setObjects({placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)}, false);
    view.show();
    QCoreApplication::processEvents();
    for (const kx::MapMarker &m : view.map()->markers()) EXPECT_EQ(m.look, kx::MarkerLook::AvatarPin);
    // Fitted with the insets, a hundredth of a step closer.
    const auto fitted = MapPlan::fitCamera({47.37, 8.53, 47.39, 8.56}, QSizeF(view.map()->size()));
    // The zoom is a fraction, so the extra hundredth is visible in the camera; a comparison with
    // the plain fitted zoom would fail.
    EXPECT_NEAR(view.map()->camera().zoom, fitted.zoom + 0.01, 1e-9);
    ASSERT_NE(view.navigation(), nullptr);
    EXPECT_TRUE(view.navigation()->isVisible());
    ASSERT_NE(view.navigation()->currentButton(), nullptr);
    const double before = view.map()->camera().zoom;
    QTest::mouseClick(view.navigation()->zoomInButton(), Qt::LeftButton);
    EXPECT_GT(view.map()->camera().zoom, before);
    // The loading flag shows the bar across the top.
    view.setObjects({placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)}, true);
    EXPECT_TRUE(view.progress()->isVisible());
}

// The zoom bar keeps its "Show current location" button unless the caller
// hides it, and stays centred with the buttons it shows.
TEST_F(ObjectMapViewBodyTest, TheCurrentLocationButtonGoesOnlyWhenHidden)
{
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    kx::LocationNavigationOptions *bar = view.navigation();
    ASSERT_NE(bar->currentButton(), nullptr);
    struct Case {
        const char *name;
        bool hide;
        int buttons;
    };
    // The steps share one view, so "shown again" proves that hiding can be undone.
    for (const Case c : {Case{"kept", false, 3}, Case{"hidden", true, 2}, Case{"shown again", false, 3}}) {
        view.setHideLocationButton(c.hide);
        QCoreApplication::processEvents();
        // Asked relative to the bar, so the answer does not depend on whether the bar itself is on
        // screen.
        EXPECT_EQ(bar->currentButton()->isVisibleTo(bar), !c.hide) << c.name;
        EXPECT_TRUE(bar->zoomInButton()->isVisibleTo(bar)) << c.name;
        EXPECT_TRUE(bar->zoomOutButton()->isVisibleTo(bar)) << c.name;
        const int kButton = kx::LocationNavigationOptions::kButton;
        // Buttons stand 2 pixels apart, with one gap fewer than buttons: three give 3 * kButton +
        // 4 and two give 2 * kButton + 2. The bar has to shrink with the hidden button and not
        // leave a hole.
        EXPECT_EQ(bar->width(), c.buttons * kButton + (c.buttons - 1) * 2) << c.name;
        // One pixel of tolerance, because the bar sits on whole pixels while half a width may not
        // be whole.
        EXPECT_NEAR(bar->x() + bar->width() / 2.0, view.map()->width() / 2.0, 1) << c.name;
    }
}

TEST_F(ObjectMapViewBodyTest, OnlineShowsPinsAndACardOfflineTheNotice)
{
    QList<kx::ObjectModelPtr> objects;
    // The six stand 0.0002 degrees apart, 0.001 from first to last, so close that they have to
    // merge into a cluster. The seventh lies well away from them.
    for (int i = 0; i < 6; ++i)
        objects << placedObject(QStringLiteral("near-%1").arg(i), 50.45 + i * 0.0002, 30.52 + i * 0.0002);
    objects << placedObject(QStringLiteral("far"), 50.40, 30.60);
    const bool online = kx::KxConnectivity::isOnline();
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.setObjects(objects, false);
    view.show();
    QCoreApplication::processEvents();
    // The pins are built from the objects with or without a connection; what the connection
    // decides is whether the map or the notice is shown.
    EXPECT_EQ(view.markers().size(), 7);
    EXPECT_EQ(view.map()->isVisible(), online);
    EXPECT_EQ(view.offlineLabel()->isVisible(), !online);
    if (online) {
        EXPECT_FALSE(view.map()->clusters().isEmpty());
        // The near objects take 0 to 5, so 6 is the far one, which stands outside the cluster.
        view.openPopup(6);
        ASSERT_TRUE(view.map()->popup(6));
        view.openPopup(42); // no such pin
        // An unknown index is ignored and does not close the card that is open.
        EXPECT_TRUE(view.map()->popup(6));
        kxtest::screenshotSizesAndThemes(&view, "object-view-map");
    }

    setOnline(false);
    // A new view without objects shows the notice from the start, so the notice does not wait for
    // setObjects.
    kx::ObjectMapView offline;
    offline.show();
    EXPECT_TRUE(offline.offlineLabel()->isVisible());
    EXPECT_EQ(offline.offlineLabel()->text(), QStringLiteral("Network broken"));
}

TEST_F(ObjectMapViewBodyTest, TheNoticeGivesWayToTheMapOnceGivenObjectsOnline)
{
    // Set before the view exists, so its first display is the notice and the map has not been
    // placed yet.
    setOnline(false);
    const QList<kx::ObjectModelPtr> one{placedObject("a", 47.37, 8.53)};
    const QList<kx::ObjectModelPtr> two{placedObject("a", 47.37, 8.53), placedObject("b", 47.39, 8.56)};
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.setObjects(one, false);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.offlineLabel()->isVisible());
    EXPECT_FALSE(view.map()->isVisible());

    struct Step {
        const char *name;
        bool online;
        QList<kx::ObjectModelPtr> objects;
        bool map;
        std::optional<kx::map::LatLng> centre; // where the map placed itself when it came back
    };
    // The steps build on each other in one view. The second passes the list the view already
    // holds, so equal objects must not keep the map from coming back. The fourth follows two
    // objects given offline, and the map has to stand on the single current one, not between the
    // two.
    const Step steps[] = {
        {"still offline", false, one, false, std::nullopt},
        {"online, the same objects", true, one, true, kx::map::LatLng{47.37, 8.53}},
        {"offline again", false, two, false, std::nullopt},
        {"online again", true, one, true, kx::map::LatLng{47.37, 8.53}},
    };
    for (const Step &step : steps) {
        setOnline(step.online);
        // Puts the camera somewhere else first; if the view failed to place itself again, the
        // centre would still be this point and the check below would notice.
        view.map()->moveTo({50.5, 30.51}, 10);
        // The connection alone is not expected to swap notice and map here; the checks come after
        // the objects are given.
        view.setObjects(step.objects, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.map()->isVisible(), step.map) << step.name;
        EXPECT_EQ(view.offlineLabel()->isVisible(), !step.map) << step.name;
        if (step.centre) {
            EXPECT_EQ(view.map()->camera().center, *step.centre) << step.name;
            EXPECT_DOUBLE_EQ(view.map()->camera().zoom, MapPlan::kPlaceZoom) << step.name;
        }
    }
}

} // namespace
