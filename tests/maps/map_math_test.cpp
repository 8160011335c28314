// The map arithmetic against values worked out by hand.
#include "helpers/map_math.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <numbers>

using namespace kx::map;

namespace {

// Checks the pure functions behind the map with tables of inputs and expected results: projection,
// fitting, zoom steps, tile choice, addresses, distances and clustering. No widget or server is
// involved, so a failure points at the arithmetic itself. The functions share one pixel space, in
// which the world is 256 * 2^zoom pixels wide, x grows eastward from longitude -180 and y grows
// southward from the highest latitude. Many expected numbers follow directly from that.
TEST(MapMath, ProjectionRoundTrips)
{
    struct Case {
        LatLng p;
        double zoom;
    };
    const Case cases[] = {{{0, 0}, 0},         {{48.1, 11.5}, 16},   {{40.7, -74.0}, 13},   {{-33.87, 151.21}, 3.5},
                          {{85.0, 179.9}, 18}, {{-85.0, -179.9}, 0}, {{50.5, 30.51}, 17.6}, {{1e-7, -1e-7}, 18}};
    for (const Case &c : cases) {
        const LatLng back = unproject(project(c.p, c.zoom), c.zoom);
        EXPECT_NEAR(back.latitude, c.p.latitude, 1e-9) << c.p.latitude << ',' << c.p.longitude << " z" << c.zoom;
        EXPECT_NEAR(back.longitude, c.p.longitude, 1e-9) << c.p.latitude << ',' << c.p.longitude << " z" << c.zoom;
    }
    // Fixed points of the projection.
    EXPECT_EQ(project({0, 0}, 0), QPointF(128, 128));
    // At zoom 2 the world is 256 * 4 = 1024 pixels wide, so its north-west corner has y = 0 and
    // its eastern edge x = 1024.
    EXPECT_NEAR(project({kMaxLatitude, -180}, 2).y(), 0, 1e-6);
    EXPECT_NEAR(project({-kMaxLatitude, 180}, 2).x(), 1024, 1e-9);
    // Beyond the projection's edge a latitude is held at the edge.
    EXPECT_NEAR(project({89.9, 0}, 1).y(), 0, 1e-6);
}

TEST(MapMath, ScreenPointOfAClick)
{
    // At zoom 1 the world is 512 pixels wide and fills the view exactly, so view pixels equal
    // world pixels. A click at x = 384 is 128 right of the centre, and 128 / 512 * 360 = 90
    // degrees east.
    const Camera camera{{0, 0}, 1};
    const QSizeF view(512, 512); // the whole world at zoom 1
    struct Case {
        QPointF click;
        LatLng expected;
    };
    const Case cases[] = {{{256, 256}, {0, 0}},
                          {{0, 0}, {kMaxLatitude, -180}},
                          {{384, 256}, {0, 90}},
                          {{128, 256}, {0, -90}},
                          {{512, 512}, {-kMaxLatitude, 180}}};
    for (const Case &c : cases) {
        const LatLng p = fromScreen(camera, view, c.click);
        EXPECT_NEAR(p.latitude, c.expected.latitude, 1e-9) << c.click.x() << ',' << c.click.y();
        EXPECT_NEAR(p.longitude, c.expected.longitude, 1e-9) << c.click.x() << ',' << c.click.y();
        // Back through the inverse, so the two directions cannot drift apart.
        const QPointF again = toScreen(camera, view, p);
        EXPECT_NEAR(again.x(), c.click.x(), 1e-6);
        EXPECT_NEAR(again.y(), c.click.y(), 1e-6);
    }
    // Off-centre camera at a high zoom: a click one pixel right of the centre.
    const Camera munich{{48.1, 11.5}, 16};
    const LatLng right = fromScreen(munich, QSizeF(400, 300), QPointF(201, 150));
    // The world is 256 * 65536 pixels wide at zoom 16, so one pixel is about 0.0000215 degrees.
    // The click keeps the centre's height of 150, so the latitude must not change.
    EXPECT_NEAR(right.longitude - 11.5, 360.0 / (256 * 65536.0), 1e-12);
    EXPECT_NEAR(right.latitude, 48.1, 1e-12);
}

TEST(MapMath, FitBoundsWithMargins)
{
    // The height in pixels at zoom 0 of the band from 10 degrees south to 10 degrees north, about
    // 14.3. The southern y is the larger one, hence the order of the subtraction.
    const double tenDegreesTall = project({-10, 0}, 0).y() - project({10, 0}, 0).y();
    struct Case {
        LatLngBounds bounds;
        QSizeF view;
        double margin;
        double maxZoom;
        double zoom;
    };
    // Bounds are south, west, north, east. The margin is taken off both sides: 280 - 2 * 12 = 256
    // free pixels, and a quarter of the world is 64 pixels at zoom 0, so the zoom is log2(256 /
    // 64) = 2. The smaller of the width's and the height's zoom counts, then the cap and the lower
    // limit of 0. An extent of zero sets no limit of its own.
    const Case cases[] = {
        {{0, -45, 0, 45}, {280, 280}, 12, 18, 2}, // a quarter of the world in 256 free pixels
        {{0, -45, 0, 45}, {256, 256}, 0, 18, 2},  // same without a margin
        {{0, -45, 0, 45}, {256, 256}, 12, 18, std::log2(232.0 / 64)},
        {{-10, -180, 10, 180}, {256, 1000}, 0, 18, 0},                                // the width decides
        {{-10, 0, 10, 0.001}, {1000, 100}, 20, 18, std::log2(60.0 / tenDegreesTall)}, // the height decides
        {{48.1, 11.5, 48.1, 11.5}, {400, 300}, 20, 18, 18},                           // one point: the cap
        {{48.0, 11.0, 48.2, 11.8}, {400, 300}, 0, 5, 5},                              // capped
        {{-80, -180, 80, 180}, {10, 10}, 20, 18, 0}, // larger than the view: at least 0
    };
    for (const Case &c : cases)
        EXPECT_NEAR(fitZoom(c.bounds, c.view, c.margin, c.maxZoom), c.zoom, 1e-9)
            << c.bounds.south << ',' << c.bounds.west << ' ' << c.view.width() << 'x' << c.view.height();
    // The latitudes are symmetric about the equator, so their middle is 0 whether taken in degrees
    // or in projected pixels. The longitudes give (-20 + 40) / 2 = 10.
    const LatLng centre = boundsCenter({-10, -20, 10, 40});
    EXPECT_NEAR(centre.latitude, 0, 1e-9);
    EXPECT_NEAR(centre.longitude, 10, 1e-9);
}

TEST(MapMath, ZoomButtonSteps)
{
    const QSizeF view(400, 300);
    struct Case {
        double from;
        double minZoom;
        double in;
        double out;
    };
    // Negative, about -0.12. The height decides because 276 / 300 is less than 376 / 400 for the
    // width.
    const double shrink = std::log2(276.0 / 300); // the 12-pixel margin on the short side
    // A step starts from the zoom that fits the visible area with its margin, at most 17, and then
    // adds or takes one. From 10 that is about 9.88, giving 10.88 and 8.88. From 17.6 it is about
    // 17.48, cut to 17, giving 18 and 16. Zooming out stops at the row's minimum: 2.5 would reach
    // about 1.38 and is held at 2.
    const Case cases[] = {
        {17.6, 4, 18, 16}, // the fit is capped at 17 first
        {17.0, 4, 17 + shrink + 1, 16 + shrink},
        {4.3, 4, 5.3 + shrink, 4}, // not about 3.3: the place view's minimum holds
        {10, 2, 11 + shrink, 9 + shrink},
        {2.5, 2, 3.5 + shrink, 2},
    };
    for (const Case &c : cases) {
        const Camera camera{{48.1, 11.5}, c.from};
        EXPECT_NEAR(zoomInFrom(camera, view), c.in, 1e-6) << c.from;
        EXPECT_NEAR(zoomOutFrom(camera, view, c.minZoom), c.out, 1e-6) << c.from;
    }
}

TEST(MapMath, TilesForACamera)
{
    // Sorted as text, so this table checks which tiles are chosen and not their order; the order
    // has its own check below.
    auto ids = [](const QList<TileId> &tiles) {
        QStringList out;
        for (const TileId &t : tiles) out << QStringLiteral("%1/%2/%3").arg(t.z).arg(t.x).arg(t.y);
        out.sort();
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        Camera camera;
        QSizeF view;
        QString tiles;
    };
    // At zoom 0 a view 600 pixels wide spans world x from -172 to 428, hence columns -1, 0 and 1,
    // left unwrapped at this stage. Zoom 19.4 uses tiles of level 18, the highest, where the
    // centre is the corner between columns 131071 and 131072. In the first row the view ends
    // exactly on a tile edge and takes no further tile.
    const Case cases[] = {
        {{{0, 0}, 1}, {512, 512}, QStringLiteral("1/0/0 1/0/1 1/1/0 1/1/1")},
        {{{0, 0}, 1.2}, {100, 100}, QStringLiteral("1/0/0 1/0/1 1/1/0 1/1/1")}, // rounded to 1, scaled
        {{{0, 0}, 0}, {600, 200}, QStringLiteral("0/-1/0 0/0/0 0/1/0")},        // columns repeat, no rows off the world
        {{{0, 0}, 2}, {256, 256}, QStringLiteral("2/1/1 2/1/2 2/2/1 2/2/2")},
        {{{0, 0}, 19.4},
         {10, 10},
         QStringLiteral("18/131071/131071 18/131071/131072 18/131072/131071 18/131072/131072")},
    };
    for (const Case &c : cases) EXPECT_EQ(ids(visibleTiles(c.camera, c.view)), c.tiles) << c.camera.zoom;
    // Nearest the centre first.
    const QList<TileId> near = visibleTiles({{0.5, 0.5}, 3}, QSizeF(1000, 1000));
    ASSERT_FALSE(near.isEmpty());
    EXPECT_EQ(near.first(), (TileId{3, 4, 3}));
    // The drawn rectangle of a tile lines up with the projection.
    const QRectF r = tileRect({{0, 0}, 1.5}, QSizeF(400, 400), 2, 2, 2);
    const QPointF p = toScreen({{0, 0}, 1.5}, QSizeF(400, 400), {0, 0});
    EXPECT_NEAR(r.left(), p.x(), 1e-9);
    EXPECT_NEAR(r.top(), p.y(), 1e-9);
    EXPECT_NEAR(r.width(), 256 * std::exp2(-0.5), 1e-9);
}

TEST(MapMath, TileAddressesAndAcceptedServices)
{
    const QString t = QStringLiteral("https://tiles.example.org/{z}/{x}/{y}.png");
    EXPECT_EQ(tileUrl(t, {3, 5, 2}), QStringLiteral("https://tiles.example.org/3/5/2.png"));
    // Columns wrap round the world modulo 2^z: at level 2 there are 4, so -1 becomes 3, and 5
    // becomes 1 in the next check.
    EXPECT_EQ(tileUrl(t, {2, -1, 0}), QStringLiteral("https://tiles.example.org/2/3/0.png"));
    EXPECT_EQ(tileUrl(t, {2, 5, 1}), QStringLiteral("https://tiles.example.org/2/1/1.png"));

    struct Case {
        const char *text;
        bool accepted;
    };
    const Case services[] = {
        {"https://geo.example.org/", true},
        {"https://127.0.0.1:4433/x", true},
        {"http://127.0.0.1:8080/json", true},
        {"http://localhost/json", true},
        {"http://[::1]:80/", true},
        {"http://geo.example.org/", false},
        {"http://10.0.0.1/", false},
        {"ftp://geo.example.org/", false},
        {"file:///etc/passwd", false},
        {"https:///nohost", false},
        {"https://user:pw@geo.example.org/", false},
        {"javascript:alert(1)", false},
    };
    for (const Case &c : services)
        EXPECT_EQ(acceptedServiceUrl(QUrl(QString::fromLatin1(c.text))), c.accepted) << c.text;

    // Templates also need their placeholders: the fourth row is https with a host but lacks {y},
    // and is refused.
    const Case templates[] = {
        {"https://tiles.example.org/{z}/{x}/{y}.png", true},
        {"https://127.0.0.1:4433/tiles/{z}/{x}/{y}.png", true},
        {"http://tiles.example.org/{z}/{x}/{y}.png", false},
        {"https://tiles.example.org/{z}/{x}.png", false},
        {"file:///tmp/{z}/{x}/{y}.png", false},
        {"", false},
    };
    for (const Case &c : templates) EXPECT_EQ(acceptedTileTemplate(QString::fromLatin1(c.text)), c.accepted) << c.text;
}

TEST(MapMath, Geodesy)
{
    // One degree on a sphere of the equatorial radius. The third check takes opposite points, the
    // longest distance there is, which is half the circumference.
    EXPECT_NEAR(haversineMeters({0, 0}, {0, 1}), 111319.49, 0.01);
    EXPECT_NEAR(haversineMeters({48.1, 11.5}, {48.1, 11.5}), 0, 1e-9);
    EXPECT_NEAR(haversineMeters({0, 0}, {0, 180}), std::numbers::pi * kEarthRadius, 1e-6);

    const LatLng mid = midpoint({0, 0}, {0, 90});
    EXPECT_NEAR(mid.latitude, 0, 1e-9);
    EXPECT_NEAR(mid.longitude, 45, 1e-9);
    // A plain average of 170 and -170 would be 0, on the wrong side of the globe. The result may
    // come as 180 or -180, hence the absolute value. The latitude exceeds 10 because the shortest
    // path between two points on a northern parallel bends towards the pole.
    const LatLng mid2 = midpoint({10, 170}, {10, -170}); // across the date line
    EXPECT_NEAR(std::abs(mid2.longitude), 180, 1e-9);
    EXPECT_GT(mid2.latitude, 10);

    struct Case {
        LatLng from;
        double bearing;
        double meters;
        LatLng to;
        double tolerance;
    };
    // One degree along the equator and along a meridian on the ellipsoid.
    const Case cases[] = {
        {{0, 0}, 90, 111319.4908, {0, 1}, 1e-8},   {{0, 0}, 0, 110574.3886, {1, 0}, 1e-6},
        {{0, 0}, 270, 111319.4908, {0, -1}, 1e-8}, {{0, 0}, 180, 110574.3886, {-1, 0}, 1e-6},
        {{48.1, 11.5}, 0, 0, {48.1, 11.5}, 1e-12},
    };
    for (const Case &c : cases) {
        const LatLng p = destination(c.from, c.bearing, c.meters);
        EXPECT_NEAR(p.latitude, c.to.latitude, c.tolerance) << c.bearing;
        EXPECT_NEAR(p.longitude, c.to.longitude, c.tolerance) << c.bearing;
    }

    // The radius is one degree of longitude at the equator, so the box reaches exactly 1 degree
    // east and west, but 111319.4908 / 110574.3886, about 1.0067 degrees, north and south.
    const LatLngBounds b = circleBounds({0, 0}, 111319.4908);
    EXPECT_NEAR(b.east, 1, 1e-8);
    EXPECT_NEAR(b.west, -1, 1e-8);
    // At the equator a degree north is shorter than a degree east.
    EXPECT_NEAR(b.north, 111319.4908 / 110574.3886, 1e-6);
    EXPECT_NEAR(b.south, -b.north, 1e-12);
}

TEST(MapMath, NoPointOnlyAtTheOrigin)
{
    struct Case {
        LatLng p;
        bool point;
    };
    // Both coordinates have to be zero for there to be no point: (0, 5) on the equator is one.
    // Negative zero compares equal to zero, so the last row is none.
    const Case cases[] = {{{0, 0}, false},        {{48.1, 11.5}, true}, {{40.7, -74.0}, true},
                          {{-33.9, 151.2}, true}, {{0, 5}, true},       {{-0.0, 0.0}, false}};
    for (const Case &c : cases) EXPECT_EQ(isPoint(c.p), c.point) << c.p.latitude << ',' << c.p.longitude;
    // Without points there is no box at all, rather than an empty one at the origin.
    EXPECT_FALSE(LatLngBounds::around({}).has_value());
}

} // namespace

namespace {

// The groups hold indexes into the points. A point joins the nearest group whose first point is
// within the radius, the radius itself included, and otherwise starts a group of its own. In the
// chain, 120 is too far from 0 and starts a second group, which 180 joins at a distance of 60. A
// radius of 0 is a case apart: even coinciding points stay separate.
TEST(MapMath, ClusterGroups)
{
    struct Case {
        const char *name;
        QList<QPointF> points;
        double radius;
        QList<QList<int>> groups;
    };
    const Case cases[] = {
        {"none", {}, 80, {}},
        {"one alone", {{10, 10}}, 80, {{0}}},
        {"close pair joins", {{0, 0}, {50, 50}}, 80, {{0, 1}}},
        {"at the radius joins", {{0, 0}, {80, 0}}, 80, {{0, 1}}},
        {"just beyond stays apart", {{0, 0}, {80.5, 0}}, 80, {{0}, {1}}},
        {"same point", {{5, 5}, {5, 5}, {5, 5}}, 80, {{0, 1, 2}}},
        // Distance counts from a group's first point, not from its last member:
        // a chain 60 px apart does not make one long group.
        {"chain", {{0, 0}, {60, 0}, {120, 0}, {180, 0}}, 80, {{0, 1}, {2, 3}}},
        // The nearest group wins, not the first one found.
        {"nearest group", {{0, 0}, {150, 0}, {90, 0}}, 80, {{0}, {1, 2}}},
        {"equal distance: the earlier group", {{0, 0}, {160, 0}, {80, 0}}, 80, {{0, 2}, {1}}},
        // Neighbouring grid cells are looked at: across a cell edge and negative pixels.
        {"across cells", {{79, 79}, {81, 81}, {-1, -1}}, 80, {{0, 1}, {2}}},
        {"far apart", {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}, {1010, 995}}, 80, {{0}, {1}, {2}, {3, 4}}},
        {"no radius keeps all apart", {{0, 0}, {0, 0}}, 0, {{0}, {1}}},
    };
    // Compares the order too: groups come in the order of their first points, and the indexes
    // inside each one ascend.
    for (const Case &c : cases) EXPECT_EQ(clusterGroups(c.points, c.radius), c.groups) << c.name;
}

} // namespace
