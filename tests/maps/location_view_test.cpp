// The place view as a full page and as the preview that opens it.
#include "maps_fixture.h"

#include "platform/dialogs.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/map/map_overlays.h"

#include <QWheelEvent>

using namespace kx;
using namespace mapstest;

namespace {

// Shows a place on the map in two forms and checks what each does with input. The full page places
// its markers, signals that it is ready, then loads the address into the popup, so the tests wait
// for these in that order. The preview leaves its camera alone under wheel and drag, and opens a
// full page for the same place on release. The fixture owns the full page under test, while a
// preview belongs to the navigator's page.
class LocationViewTest : public MapsFixture {
protected:
    // Longitude comes first here, the reverse of LatLng: showView(11.5755, 48.1374, true) must
    // centre on LatLng{48.1374, 11.5755}.
    LocationView *showView(std::optional<double> lon, std::optional<double> lat, bool fullPage)
    {
        view.reset(new LocationView(lon, lat, fullPage));
        view->resize(800, 600);
        view->show();
        return view.get();
    }
    void TearDown() override
    {
        view.reset();
        MapsFixture::TearDown();
    }
    std::unique_ptr<LocationView> view;
};

TEST_F(LocationViewTest, FullPageShowsThePlaceItsAddressAndTheDevice)
{
    // Set before the view exists, so that it finds a device position and shows a second marker
    // beside the place.
    setDevice(LatLng{48.1395, 11.5801});
    LocationView *v = showView(11.5755, 48.1374, true);
    QSignalSpy ready(v, &LocationView::ready);
    // Waits for a signal sent after this point, so it depends on the view not becoming ready while
    // it is being shown.
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_FALSE(v->isLoading());
    EXPECT_EQ(v->map()->camera().center, (LatLng{48.1374, 11.5755}));
    EXPECT_DOUBLE_EQ(v->map()->camera().zoom, 16);
    ASSERT_EQ(v->map()->markers().size(), 2);
    auto *popup = qobject_cast<MarkerAddress *>(v->map()->popup(LocationView::kPlaceMarker));
    ASSERT_NE(popup, nullptr);
    // The popup is there before its address, which is still loading when the view reports ready.
    ASSERT_TRUE(waitFor([&] { return !popup->isLoading(); }));
    EXPECT_EQ(popup->text(), QStringLiteral("Marienplatz, Altstadt, München, Bayern, 80331, Deutschland"));
    EXPECT_TRUE(popup->isVisible());
    // Above its pin, centred on it.
    const QPointF pin = v->map()->screenPoint({48.1374, 11.5755});
    EXPECT_NEAR(popup->geometry().center().x(), pin.x(), 1);
    EXPECT_LE(popup->geometry().bottom(), pin.y());
    ASSERT_NE(v->navigation(), nullptr);
    ASSERT_TRUE(tilesSettled(v->map()));
    kxtest::screenshotThemes(v, QStringLiteral("maps-location-view"));

    // A tap elsewhere closes the popup and centres the tapped point.
    const LatLng target = v->map()->pointAt(QPointF(100, 400));
    QTest::mouseClick(v->map(), Qt::LeftButton, {}, QPoint(100, 400));
    QCoreApplication::processEvents();
    EXPECT_EQ(v->map()->popup(LocationView::kPlaceMarker), nullptr);
    EXPECT_NEAR(v->map()->camera().center.latitude, target.latitude, 1e-9);
    EXPECT_NEAR(v->map()->camera().center.longitude, target.longitude, 1e-9);
    // Tapping the pin opens its popup again.
    const QPointF again = v->map()->screenPoint({48.1374, 11.5755});
    QTest::mouseClick(v->map(), Qt::LeftButton, {}, again.toPoint());
    EXPECT_NE(v->map()->popup(LocationView::kPlaceMarker), nullptr);
}

TEST_F(LocationViewTest, WithoutADevicePositionOnlyThePlace)
{
    setDevice(std::nullopt);
    LocationView *v = showView(std::nullopt, std::nullopt, true);
    QSignalSpy ready(v, &LocationView::ready);
    ASSERT_TRUE(ready.wait(5000));
    ASSERT_EQ(v->map()->markers().size(), 1);
    // Missing coordinates become (0, 0), and the place still gets its marker.
    EXPECT_EQ(v->map()->markers().first().point, (LatLng{0, 0}));
    EXPECT_FALSE(v->devicePosition().has_value());
}

TEST_F(LocationViewTest, PreviewIgnoresDragAndWheelAndOpensTheFullPage)
{
    auto *preview = new LocationMapView(-74.0, 40.7, navigator->currentPage());
    preview->resize(400, LocationMapView::kHeight);
    preview->show();
    EXPECT_EQ(preview->height(), 200);
    QCoreApplication::processEvents();
    const map::Camera before = preview->view()->map()->camera();
    QWheelEvent wheel(QPointF(100, 80), preview->mapToGlobal(QPointF(100, 80)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview->childAt(100, 80) ? preview->childAt(100, 80) : preview, &wheel);
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(preview, QPoint(150, 120));
    EXPECT_EQ(preview->view()->map()->camera().center, before.center);
    EXPECT_DOUBLE_EQ(preview->view()->map()->camera().zoom, before.zoom);
    // Neither press nor movement may open the page; that waits for the release.
    EXPECT_EQ(topDialog(window.get()), nullptr);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(150, 120));
    ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) != nullptr; }));
    auto *full = topDialog(window.get())->findChild<LocationView *>();
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full->navigation(), nullptr);
    // The unequal coordinates, one of them negative, would expose a swap of longitude and latitude
    // on the way to the full page.
    EXPECT_EQ(full->map()->camera().center, (LatLng{40.7, -74.0}));
}

} // namespace
