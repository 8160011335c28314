// The map body: which objects get pins and which place the camera (west and
// south of 0,0 too), when new objects rebuild the pins, and the body itself
// online (pins, a cluster, a card) and offline.
#include "object_fixture.h"

#include "../common/screenshots.h"
#include "models/object_model.h"
#include "views/screens/objects/object_map_view.h"
#include "views/widgets/map/map_widget.h"

#include <QLabel>

using namespace kxtest;
namespace MapPlan = kx::ObjectMapPlan;

namespace {

kx::ObjectModelPtr placedObject(const QString &id, double lat, double lon)
{
    auto o = kx::ObjectModel::empty(id);
    o->name = id;
    o->latitude = lat;
    o->longitude = lon;
    return o;
}

QStringList mapIds(const QList<kx::ObjectModelPtr> &list)
{
    QStringList out;
    for (const auto &o : list) out << o->objectID;
    return out;
}

TEST(ObjectMapViewTest, PinsAndFittingTakeTheirOwnRule)
{
    const QList<kx::ObjectModelPtr> objects{placedObject("north-east", 10, 20), placedObject("on-equator", 0, 15),
                                            placedObject("south-west", -33.9, -18.4), placedObject("nowhere", 0, 0),
                                            placedObject("west-only", 0, -5)};
    // A pin needs both coordinates; fitting needs either, whatever its sign.
    EXPECT_EQ(mapIds(MapPlan::pinned(objects)), (QStringList{"north-east", "south-west"}));
    const auto points = MapPlan::fitPoints(objects);
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[1], (kx::map::LatLng{0, 15}));
    EXPECT_EQ(points[2], (kx::map::LatLng{-33.9, -18.4}));

    struct Case {
        const char *name;
        QList<kx::ObjectModelPtr> objects;
        MapPlan::Positioning::Kind kind;
        kx::map::LatLngBounds bounds;
    };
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
    const Case cases[] = {
        {"same ids and places", {placedObject("b", 3, 4), placedObject("a", 1, 2)}, false},
        {"one more", {placedObject("a", 1, 2), placedObject("b", 3, 4), placedObject("c", 5, 6)}, true},
        {"an id gone", {placedObject("a", 1, 2), placedObject("c", 3, 4)}, true},
        {"moved", {placedObject("a", 1, 2), placedObject("b", 3, 4.5)}, true},
    };
    for (const Case &c : cases) EXPECT_EQ(MapPlan::checkDifferent(before, c.after), c.different) << c.name;
}

using ObjectMapViewBodyTest = ObjectFixture;

TEST_F(ObjectMapViewBodyTest, OnlineShowsPinsAndACardOfflineTheNotice)
{
    QList<kx::ObjectModelPtr> objects;
    for (int i = 0; i < 6; ++i)
        objects << placedObject(QStringLiteral("near-%1").arg(i), 50.45 + i * 0.0002, 30.52 + i * 0.0002);
    objects << placedObject(QStringLiteral("far"), 50.40, 30.60);
    const bool online = kx::KxConnectivity::isOnline();
    kx::ObjectMapView view;
    view.resize(800, 600);
    view.setObjects(objects, false);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.markers().size(), 7);
    EXPECT_EQ(view.map()->isVisible(), online);
    EXPECT_EQ(view.offlineLabel()->isVisible(), !online);
    if (online) {
        EXPECT_FALSE(view.map()->clusters().isEmpty());
        view.openPopup(6);
        ASSERT_TRUE(view.map()->popup(6));
        view.openPopup(42); // no such pin
        EXPECT_TRUE(view.map()->popup(6));
        kxtest::screenshotSizesAndThemes(&view, "object-view-map");
    }

    setOnline(false);
    kx::ObjectMapView offline;
    offline.show();
    EXPECT_TRUE(offline.offlineLabel()->isVisible());
    EXPECT_EQ(offline.offlineLabel()->text(), QStringLiteral("Network broken"));
}

} // namespace
