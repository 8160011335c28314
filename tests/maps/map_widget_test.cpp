// The map widget against the stand-in tile server: which tiles a camera asks
// for, what a missing tile looks like, the cache, input and the buttons.
#include "maps_fixture.h"

#include "views/widgets/map/cached_network_tile_provider.h"
#include "views/widgets/map/map_overlays.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWheelEvent>

using namespace kx;
using namespace mapstest;

namespace {

class MapWidgetTest : public MapsFixture {
protected:
    MapWidget *showMap(const map::Camera &camera, QSize size = QSize(512, 512))
    {
        auto *map = new MapWidget;
        map->setParent(holder.get());
        map->resize(size);
        map->moveTo(camera.center, camera.zoom);
        holder->resize(size);
        holder->show();
        map->show();
        return map;
    }
    QStringList sortedRequests()
    {
        QStringList r = es().tileRequests;
        r.sort();
        return r;
    }
    void SetUp() override
    {
        MapsFixture::SetUp();
        holder = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        holder.reset();
        MapsFixture::TearDown();
    }
    std::unique_ptr<QWidget> holder;
};

TEST_F(MapWidgetTest, AsksForTheTilesOfItsCameraOnceAndDrawsThem)
{
    MapWidget *map = showMap({{0, 0}, 1});
    ASSERT_TRUE(tilesSettled(map));
    EXPECT_EQ(sortedRequests(), (QStringList{"1/0/0", "1/0/1", "1/1/0", "1/1/1"}));
    // Every quadrant shows its tile, not the blank background.
    const QImage shot = map->grab().toImage();
    for (const QPoint p : {QPoint(128, 128), QPoint(384, 128), QPoint(128, 384), QPoint(384, 384)})
        EXPECT_NE(shot.pixelColor(p), kMapBackground) << p.x() << ',' << p.y();

    // A second map of the same place: from the cache, no request (also once
    // the cache is read back from its index).
    delete map;
    FileCacheManager::reset();
    MapWidget *again = showMap({{0, 0}, 1});
    ASSERT_TRUE(tilesSettled(again));
    EXPECT_EQ(es().tileRequests.size(), 4);
    EXPECT_NE(again->grab().toImage().pixelColor(128, 128), kMapBackground);

    // Panning by half the view asks only for the new column (x wraps).
    again->moveTo(again->pointAt(QPointF(512, 256)), 1);
    ASSERT_TRUE(tilesSettled(again));
    EXPECT_EQ(es().tileRequests.size(), 4);
    again->moveTo({0, 0}, 2);
    ASSERT_TRUE(tilesSettled(again));
    EXPECT_EQ(es().tileRequests.mid(4).size(), 4);
    EXPECT_TRUE(es().tileRequests.mid(4).contains(QStringLiteral("2/1/1")));
}

TEST_F(MapWidgetTest, AMissingTileLeavesItsSquareBlank)
{
    es().missingTiles = {QStringLiteral("1/0/0")};
    MapWidget *map = showMap({{0, 0}, 1});
    ASSERT_TRUE(tilesSettled(map));
    const QImage shot = map->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 100), kMapBackground);
    EXPECT_NE(shot.pixelColor(400, 100), kMapBackground);
    // It is asked for again by a new map (nothing was stored for it).
    delete map;
    MapWidget *again = showMap({{0, 0}, 1});
    ASSERT_TRUE(tilesSettled(again));
    EXPECT_EQ(es().tileRequests.count(QStringLiteral("1/0/0")), 2);
    EXPECT_EQ(es().tileRequests.count(QStringLiteral("1/1/1")), 1);
}

TEST_F(MapWidgetTest, AnUnreachableTileServerIsLeftAloneForAWhileThenAskedAgain)
{
    useFakeClock(1767225600000LL);
    // A port nothing listens on any more: every fetch gets no answer at all.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Config::osmTemplateUrl = QStringLiteral("https://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(port);
    MapWidget *first = showMap({{0, 0}, 1});
    EXPECT_EQ(first->pendingTiles(), 4);
    ASSERT_TRUE(tilesSettled(first));
    EXPECT_EQ(first->grab().toImage().pixelColor(128, 128), kMapBackground);
    delete first;
    struct Case {
        const char *what;
        qint64 laterMs;
        double zoom;
        int asked; // tiles fetched as the map shows
    };
    const Case cases[] = {
        {"the same tiles at once", 0, 1, 0},
        {"other tiles of the same server", 0, 2, 0},
        {"just before the retry", CachedNetworkTileProvider::kUnreachableRetryMs - 1, 1, 0},
        {"once the retry time passed", CachedNetworkTileProvider::kUnreachableRetryMs, 2, 4},
        {"then none again", CachedNetworkTileProvider::kUnreachableRetryMs, 1, 0},
    };
    qint64 passed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Clock::advance(std::chrono::milliseconds(c.laterMs - passed));
        passed = c.laterMs;
        MapWidget *map = showMap({{0, 0}, c.zoom});
        EXPECT_EQ(map->pendingTiles(), c.asked);
        ASSERT_TRUE(tilesSettled(map));
        EXPECT_EQ(map->grab().toImage().pixelColor(128, 128), kMapBackground);
        delete map;
    }
    // The same tiles from a server that answers: fetched and drawn.
    Config::osmTemplateUrl = base() + QStringLiteral("tiles/{z}/{x}/{y}.png");
    MapWidget *served = showMap({{0, 0}, 1});
    EXPECT_EQ(served->pendingTiles(), 4);
    ASSERT_TRUE(tilesSettled(served));
    EXPECT_NE(served->grab().toImage().pixelColor(128, 128), kMapBackground);
}

TEST_F(MapWidgetTest, TileTemplateFromTheConfigurationOnlyOverHttps)
{
    struct Case {
        QString configured;
        QString used;
    };
    const QString ours = base() + QStringLiteral("tiles/{z}/{x}/{y}.png");
    const Case cases[] = {
        {ours, ours},
        {QStringLiteral("http://tiles.example.org/{z}/{x}/{y}.png"), CachedNetworkTileProvider::kBuiltInTemplate},
        {QStringLiteral("file:///tmp/{z}/{x}/{y}.png"), CachedNetworkTileProvider::kBuiltInTemplate},
        {QStringLiteral("https://tiles.example.org/tile.png"), CachedNetworkTileProvider::kBuiltInTemplate},
    };
    for (const Case &c : cases) {
        Config::osmTemplateUrl = c.configured;
        EXPECT_EQ(CachedNetworkTileProvider::templateUrl(), c.used) << c.configured.toStdString();
    }
    // A map built under a rejected template asks our server for nothing.
    MapWidget *map = showMap({{0, 0}, 1});
    QCoreApplication::processEvents();
    EXPECT_TRUE(es().tileRequests.isEmpty());
    delete map;
}

TEST_F(MapWidgetTest, DragPansWheelZoomsAroundTheCursorAndATapNamesItsPoint)
{
    MapWidget *map = showMap({{48.1, 11.5}, 10}, QSize(400, 300));
    QSignalSpy taps(map, &MapWidget::tapped);

    const LatLng under = map->pointAt(QPointF(100, 80));
    QWheelEvent wheel(QPointF(100, 80), map->mapToGlobal(QPointF(100, 80)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map, &wheel);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 11);
    const LatLng still = map->pointAt(QPointF(100, 80));
    EXPECT_NEAR(still.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(still.longitude, under.longitude, 1e-9);

    map->setWheelZoom(false);
    QCoreApplication::sendEvent(map, &wheel);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 11);

    const LatLng before = map->camera().center;
    const LatLng grabbed = map->pointAt(QPointF(200, 150));
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(map, QPoint(230, 150));
    QTest::mouseMove(map, QPoint(260, 190));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(260, 190));
    EXPECT_TRUE(taps.isEmpty()); // a drag is no tap
    const LatLng nowAt = map->pointAt(QPointF(260, 190));
    EXPECT_NEAR(nowAt.latitude, grabbed.latitude, 1e-9);
    EXPECT_NEAR(nowAt.longitude, grabbed.longitude, 1e-9);
    EXPECT_NE(map->camera().center, before);

    const LatLng expected = map->pointAt(QPointF(50, 60));
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(50, 60));
    ASSERT_EQ(taps.size(), 1);
    const auto tapped = taps.first().first().value<LatLng>();
    EXPECT_NEAR(tapped.latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(tapped.longitude, expected.longitude, 1e-9);

    // Without input (a preview) nothing moves.
    map->setInteractive(false);
    QCoreApplication::sendEvent(map, &wheel);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 11);
}

TEST_F(MapWidgetTest, NavigationButtons)
{
    MapWidget *map = showMap({{48.1, 11.5}, 17.6}, QSize(400, 300));
    map->setZoomLimits(4, 18);
    setDevice(LatLng{47.37, 8.54});
    auto *nav = new LocationNavigationOptions(map, 4, LatLng{48.1, 11.5}, true);
    QSignalSpy moves(map, &MapWidget::cameraMoved);
    QTest::mouseClick(nav->zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 18);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first().first().toString(), QStringLiteral("zoom"));
    map->moveTo({48.1, 11.5}, 4.3);
    QTest::mouseClick(nav->zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 4);
    EXPECT_EQ(nav->zoomInButton()->toolTip(), QStringLiteral("Zoom in"));
    EXPECT_EQ(nav->zoomOutButton()->toolTip(), QStringLiteral("Zoom out"));
    EXPECT_EQ(nav->currentButton()->toolTip(), QStringLiteral("Show current location"));
    delete nav;

    // "Show current location": a given point is used unless it is (0, 0),
    // west and south included; otherwise the device position, if any.
    struct Case {
        std::optional<LatLng> given;
        std::optional<LatLng> device;
        std::optional<LatLng> centre; // none: the camera stays
    };
    const Case cases[] = {
        {LatLng{48.1, 11.5}, LatLng{47.37, 8.54}, LatLng{48.1, 11.5}},
        {LatLng{40.7, -74.0}, LatLng{47.37, 8.54}, LatLng{40.7, -74.0}},
        {LatLng{-33.9, 151.2}, std::nullopt, LatLng{-33.9, 151.2}},
        {LatLng{0, 0}, LatLng{47.37, 8.54}, LatLng{47.37, 8.54}},
        {std::nullopt, LatLng{47.37, 8.54}, LatLng{47.37, 8.54}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given ? c.given->longitude : 999);
        setDevice(c.device);
        map->moveTo({10, 10}, 5);
        auto *buttons = new LocationNavigationOptions(map, 4, c.given, true);
        QSignalSpy centred(buttons, &LocationNavigationOptions::centred);
        const int asked = position->currentAsked;
        QTest::mouseClick(buttons->currentButton(), Qt::LeftButton);
        if (c.centre) {
            ASSERT_TRUE(centred.size() == 1 || centred.wait(5000));
            EXPECT_NEAR(map->camera().center.latitude, c.centre->latitude, 1e-9);
            EXPECT_NEAR(map->camera().center.longitude, c.centre->longitude, 1e-9);
            EXPECT_DOUBLE_EQ(map->camera().zoom, 16);
        } else {
            ASSERT_TRUE(waitFor([&] { return position->currentAsked > asked; }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(centred.isEmpty());
            EXPECT_EQ(map->camera().center, (LatLng{10, 10}));
        }
        delete buttons;
    }
}

} // namespace

namespace {

TEST_F(MapWidgetTest, CloseMarkersJoinIntoClustersThatATapOpens)
{
    MapWidget *map = showMap({{50.45, 30.53}, 12}, QSize(800, 600));
    QList<MapMarker> markers;
    int id = 0;
    // Five markers a few pixels apart downtown, three further east, one alone,
    // and the device position beside the first five (it never joins a cluster).
    for (const LatLng p : {LatLng{50.450, 30.520}, LatLng{50.452, 30.523}, LatLng{50.448, 30.517},
                           LatLng{50.451, 30.515}, LatLng{50.449, 30.526}})
        markers.append(MapMarker{++id, p});
    for (const LatLng p : {LatLng{50.450, 30.600}, LatLng{50.453, 30.604}, LatLng{50.447, 30.598}})
        markers.append(MapMarker{++id, p});
    markers.append(MapMarker{++id, {50.420, 30.450}});
    markers.append(MapMarker{100, {50.4505, 30.5205}, MarkerLook::CurrentPosition});
    map->setMarkers(markers);
    map->setPopup(1, new QWidget);
    EXPECT_TRUE(map->clusters().isEmpty()); // off until asked for

    map->setClustering(true);
    QCoreApplication::processEvents();
    const QList<MapCluster> clusters = map->clusters();
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_EQ(clusters[0].ids, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(clusters[1].ids, (QList<int>{6, 7, 8}));
    // A member's popup hides while its marker is inside a cluster.
    ASSERT_NE(map->popup(1), nullptr);
    EXPECT_FALSE(map->popup(1)->isVisible());

    // The disc is drawn in the pins' red with the count on it; the lone marker as a pin.
    ASSERT_TRUE(tilesSettled(map));
    const QPointF disc = map->screenPoint(clusters[1].center);
    const QImage shot = map->grab().toImage();
    const QColor red = shot.pixelColor((disc + QPointF(-14, 0)).toPoint());
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 90);
    bool digit = false; // white strokes of the count inside the disc
    for (int dx = -5; dx <= 5; ++dx)
        for (int dy = -6; dy <= 6; ++dy) {
            const QColor c = shot.pixelColor((disc + QPointF(dx, dy)).toPoint());
            digit = digit || (c.red() > 230 && c.green() > 230 && c.blue() > 230);
        }
    EXPECT_TRUE(digit);

    auto *window = holder.get();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(map);
    // Tiles of the larger size in the cache first, so every picture shows them.
    window->resize(1280, 800);
    ASSERT_TRUE(tilesSettled(map));
    kxtest::screenshotSizesAndThemes(window, QStringLiteral("maps-clusters"));
    window->resize(800, 600);
    QCoreApplication::processEvents();
    ASSERT_EQ(map->size(), QSize(800, 600));

    // A tap on a marker inside a cluster opens the cluster: the camera zooms
    // in on its members, which part.
    QSignalSpy markerTaps(map, &MapWidget::markerTapped);
    const double before = map->camera().zoom;
    QTest::mouseClick(map, Qt::LeftButton, {}, map->screenPoint(map->clusters()[0].center).toPoint());
    EXPECT_TRUE(markerTaps.isEmpty());
    EXPECT_GE(map->camera().zoom, before + 1);
    for (int member = 1; member <= 5; ++member)
        EXPECT_TRUE(QRectF(map->rect()).contains(map->screenPoint(markers[member - 1].point))) << member;
    for (const MapCluster &c : map->clusters()) EXPECT_FALSE(c.ids.contains(1)) << "marker 1 stands alone again";
    EXPECT_TRUE(map->popup(1)->isVisible());
}

TEST_F(MapWidgetTest, AClusterThatCannotPartIsReportedAtTheHighestZoom)
{
    MapWidget *map = showMap({{48.1, 11.5}, 15}, QSize(400, 300));
    map->setClustering(true);
    map->setMarkers(QList<MapMarker>{MapMarker{7, {48.1, 11.5}}, MapMarker{9, {48.1, 11.5}}});
    QSignalSpy reported(map, &MapWidget::clusterTapped);
    for (int tap = 0; tap < 5 && reported.isEmpty(); ++tap) {
        ASSERT_EQ(map->clusters().size(), 1);
        QTest::mouseClick(map, Qt::LeftButton, {}, map->screenPoint({48.1, 11.5}).toPoint());
    }
    EXPECT_DOUBLE_EQ(map->camera().zoom, map::kMaxTileZoom);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().first().value<QList<int>>(), (QList<int>{7, 9}));
}

} // namespace
