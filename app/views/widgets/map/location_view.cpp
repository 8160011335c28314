/*
 * Shows one place on a map, either bare or as a full page with an app bar, zoom buttons and an
 * address popup. The constructor centres the map and draws the pin at once; the first show event
 * then queues start(). On a full page that covers the map with a spinner until the device lookup
 * ends, with or without a position, and then adds the device marker and the popup. LocationMapView
 * wraps the bare form, keeps the coordinates as given and builds a new full page from them on a
 * left click.
 */
#include "views/widgets/map/location_view.h"

#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "providers/location_provider.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/others/loading_view.h"

#include <QMouseEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kx {
namespace {

QCoro::Task<std::optional<map::LatLng>> askDevicePosition()
{
    try {
        co_return co_await LocationProvider::getCurrentLocation();
    } catch (...) {
        co_return std::nullopt; // shown without the device position
    }
}

QCoro::Task<> openFullPage(QWidget *context, std::optional<double> longitude, std::optional<double> latitude)
{
    auto *page = new LocationView(longitude, latitude, true);
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("/location_view"));
    co_await showDialog(context, page, options);
}

} // namespace

// The arguments come longitude first, while LatLng takes latitude first, hence the swap in
// m_place. A missing coordinate counts as 0.
LocationView::LocationView(std::optional<double> longitude, std::optional<double> latitude, bool fullPage,
                           QWidget *parent)
    : QWidget(parent)
    , m_place{latitude.value_or(0), longitude.value_or(0)}
    , m_fullPage(fullPage)
    , m_map(new MapWidget)
{
    setObjectName(QStringLiteral("kxLocationView"));
    m_map->setZoomLimits(0, map::kMaxTileZoom);
    m_map->moveTo(m_place, kZoom);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!fullPage) {
        // Makes the map transparent for the mouse, so clicks reach the LocationMapView around it.
        m_map->setInteractive(false);
        outer->addWidget(m_map);
        showMarkers();
        // m_stack, m_navigation and m_spinner stay null in the bare form, so start() has to test
        // m_fullPage before it touches the stack.
        return;
    }
    outer->addWidget(
        new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Location")), nullptr, false, {}, nullptr, this));
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto *loadingPage = new QWidget(body);
    auto *loadingBox = new QVBoxLayout(loadingPage);
    loadingBox->setContentsMargins(0, 50, 0, 0);
    m_spinner = new LoadingView(40, 4, 4, loadingPage);
    loadingBox->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    loadingBox->addStretch();
    // The order fixes the indexes start() uses: 0 is the map, 1 the spinner page.
    m_stack->addWidget(m_map);
    m_stack->addWidget(loadingPage);
    outer->addWidget(body, 1);
    m_navigation = new LocationNavigationOptions(m_map, kMinZoom, m_place, true);
    connect(m_map, &MapWidget::tapped, this, [this](const map::LatLng &p) {
        m_map->closePopups();
        m_map->moveTo(p, kZoom);
    });
    connect(m_map, &MapWidget::markerTapped, this, &LocationView::toggleMarker);
    showMarkers();
}

void LocationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the widget is hidden and shown; the flag keeps the lookup
    // and ready() to one run.
    if (m_started) return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, &LocationView::start);
}

void LocationView::start()
{
    if (!m_fullPage) {
        Q_EMIT ready();
        return;
    }
    m_loading = true;
    m_stack->setCurrentIndex(1);
    QPointer<LocationView> self(this);
    spawn(this, askDevicePosition(), [self](const std::optional<map::LatLng> &here) {
        if (!self) return;
        self->m_loading = false;
        self->m_device = here;
        // Showing the map page again triggers the map's showEvent, which requests the tiles it
        // skips while hidden.
        self->m_stack->setCurrentIndex(0);
        self->showMarkers();
        self->m_map->setPopup(kPlaceMarker, new MarkerAddress(self->m_place));
        Q_EMIT self->ready();
    });
}

void LocationView::setPlace(const map::LatLng &place)
{
    m_place = place;
    // setMarkers() keeps a popup whose marker id survives, so without this the old address would
    // stay above the new place.
    m_map->closePopups();
    m_map->moveTo(m_place, kZoom);
    showMarkers();
}

void LocationView::showMarkers()
{
    QList<MapMarker> markers;
    // Added first so that the place pin is painted over the wide position disc.
    if (m_device) markers.append({kDeviceMarker, *m_device, MarkerLook::CurrentPosition});
    markers.append({kPlaceMarker, m_place, MarkerLook::PlacePin});
    m_map->setMarkers(markers);
}

void LocationView::toggleMarker(int id)
{
    // Read before closePopups(), which forgets the popups. A tap on a marker with an open popup
    // thus only closes it; the next tap builds a new box with a new lookup.
    const bool open = m_map->popup(id) != nullptr;
    m_map->closePopups();
    if (open) return;
    for (const MapMarker &m : m_map->markers())
        if (m.id == id) m_map->setPopup(id, new MarkerAddress(m.point));
}

LocationMapView::LocationMapView(std::optional<double> longitude, std::optional<double> latitude, QWidget *parent)
    : QWidget(parent)
    , m_longitude(longitude)
    , m_latitude(latitude)
    , m_view(new LocationView(longitude, latitude, false, this))
{
    setObjectName(QStringLiteral("kxLocationMapView"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
}

void LocationMapView::setPlace(std::optional<double> longitude, std::optional<double> latitude)
{
    m_longitude = longitude;
    m_latitude = latitude;
    m_view->setPlace({latitude.value_or(0), longitude.value_or(0)});
}

void LocationMapView::mousePressEvent(QMouseEvent *event) { event->accept(); } // the release opens the page

void LocationMapView::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the preview before the release opens nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    spawn(this, openFullPage(this, m_longitude, m_latitude));
}

// Ignored so that a scroll area around the preview still gets the wheel.
void LocationMapView::wheelEvent(QWheelEvent *event) { event->ignore(); }

} // namespace kx
