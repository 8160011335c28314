/*
 * Builds the widgets laid over a map: a row of buttons that move its camera, and a white box with
 * an address or a fixed text. The bar is a child of the map, reads the camera afresh at a zoom
 * click and watches the map's resize events to stay at the bottom centre. The address box starts
 * its lookup in the constructor and shows a spinner until setAddress() is called with the result.
 * Both lookups turn an exception into an empty result, and their callbacks hold a QPointer because
 * the widget may be gone by then.
 */
#include "views/widgets/map/map_overlays.h"

#include "platform/icon_font.h"
#include "providers/location_provider.h"
#include "spawn.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/others/loading_view.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kPopupWidth = 300;
constexpr int kPopupHeight = 80;

// A square grey button with a white icon.
class MapButton : public QAbstractButton {
public:
    MapButton(const IconData &icon, const QString &tip, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setToolTip(tip);
        // The button paints only an icon, so screen readers need the name in words.
        setAccessibleName(tip);
        setFixedSize(LocationNavigationOptions::kButton, LocationNavigationOptions::kButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // At rest the grey is about 90% opaque (230 of 255) and the map shines through; while
        // pressed it is solid and darker.
        p.fillRect(rect(), isDown() ? QColor(0x61, 0x61, 0x61) : QColor(0x75, 0x75, 0x75, 230));
        const int size = 24;
        // Centres the icon: a 36-pixel button leaves (36 - 24) / 2 = 6 pixels on each side. The
        // pixel ratio keeps it sharp on high-density screens.
        p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                     IconFont::pixmap(m_icon, size, Qt::white, devicePixelRatioF()));
    }

private:
    IconData m_icon;
};

QCoro::Task<std::optional<map::LatLng>> currentLocation()
{
    try {
        co_return co_await LocationProvider::getCurrentLocation();
    } catch (...) {
        co_return std::nullopt; // swallowed: the button then does nothing
    }
}

// The point is taken by value so that the coroutine frame owns it across the suspension. An empty
// string stands for a failed lookup.
QCoro::Task<QString> addressOf(map::LatLng point)
{
    try {
        co_return co_await LocationProvider::getLocationAddress(point.latitude, point.longitude);
    } catch (...) {
        co_return QString();
    }
}

} // namespace

LocationNavigationOptions::LocationNavigationOptions(MapWidget *map, double minZoom, std::optional<map::LatLng> point,
                                                     bool showCurrentLocation)
    : QWidget(map)
    , m_map(map)
    , m_minZoom(minZoom)
    , m_point(point)
{
    setObjectName(QStringLiteral("kxMapNavigation"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_in = new MapButton(Icons::add, QStringLiteral("Zoom in"), this);
    m_out = new MapButton(Icons::remove, QStringLiteral("Zoom out"), this);
    row->addWidget(m_in);
    row->addWidget(m_out);
    connect(m_in, &QAbstractButton::clicked, this, &LocationNavigationOptions::zoomIn);
    connect(m_out, &QAbstractButton::clicked, this, &LocationNavigationOptions::zoomOut);
    if (showCurrentLocation) {
        m_current =
            new MapButton(IconData{0xe55c, IconFamily::Material}, QStringLiteral("Show current location"), this);
        row->addWidget(m_current);
        connect(m_current, &QAbstractButton::clicked, this, &LocationNavigationOptions::showCurrentLocation);
    }
    map->installEventFilter(this);
    place();
    // A child added to a map that is already visible stays hidden until it is shown explicitly.
    show();
}

void LocationNavigationOptions::zoomIn()
{
    const map::Camera camera = m_map->camera();
    const map::LatLngBounds visible = map::visibleBounds(camera, m_map->size());
    m_map->moveTo(map::boundsCenter(visible), map::zoomInFrom(camera, m_map->size()), QStringLiteral("zoom"));
}

// The bar has its own lower limit because the map's can be wider: LocationView lets its map go
// down to 0 but gives the bar 4.
void LocationNavigationOptions::zoomOut()
{
    const map::Camera camera = m_map->camera();
    const map::LatLngBounds visible = map::visibleBounds(camera, m_map->size());
    m_map->moveTo(map::boundsCenter(visible), map::zoomOutFrom(camera, m_map->size(), m_minZoom),
                  QStringLiteral("zoom"));
}

// A usable point from the constructor wins over the device position and is reached at once, with
// centred() emitted before the call returns. Otherwise the move and the signal wait for the
// lookup, and neither happens when it fails.
void LocationNavigationOptions::showCurrentLocation()
{
    // Any point but (0, 0) is a point, west of Greenwich and south of the equator too.
    if (m_point && map::isPoint(*m_point)) {
        m_map->moveTo(*m_point, kCurrentZoom, QStringLiteral("current"));
        Q_EMIT centred();
        return;
    }
    QPointer<LocationNavigationOptions> self(this);
    spawn(this, currentLocation(), [self](const std::optional<map::LatLng> &here) {
        if (!self || !here) return;
        self->m_map->moveTo(*here, kCurrentZoom, QStringLiteral("current"));
        Q_EMIT self->centred();
    });
}

void LocationNavigationOptions::setCurrentLocationShown(bool shown)
{
    if (!m_current) return;
    m_current->setVisible(shown);
    // Hiding a button narrows the row, from 3 * 36 + 2 * 2 = 112 pixels to 2 * 36 + 2 = 74, so it
    // has to be centred again.
    place();
}

bool LocationNavigationOptions::eventFilter(QObject *watched, QEvent *event)
{
    // The map already has its new size when the resize event is delivered, so place() can read it
    // here. The event is passed on, as the map needs it too.
    if (watched == m_map && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void LocationNavigationOptions::place()
{
    adjustSize();
    // For a 112 x 36 bar on a 400 x 200 map this gives x = (400 - 112) / 2 = 144 and y = 200 - 36
    // - 4 = 160.
    move((m_map->width() - width()) / 2, m_map->height() - height() - 4);
    raise();
}

MarkerAddress::MarkerAddress(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("kxMarkerAddress"));
    setFixedSize(kPopupWidth, kPopupHeight);
    m_label->setObjectName(QStringLiteral("kxMarkerAddressText"));
    // Keeps markup characters in an address or label as literal text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    m_label->setPalette(pal);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 6);
    box->addWidget(m_label);
}

MarkerAddress::MarkerAddress(map::LatLng point, QWidget *parent)
    : MarkerAddress(parent)
{
    m_loading = true;
    m_spinner = new LoadingView(24, 2, 0, this);
    // The spinner is not in the layout, so it is centred by hand; this works because the box has a
    // fixed size.
    m_spinner->move((kPopupWidth - m_spinner->width()) / 2, (kPopupHeight - m_spinner->height()) / 2);
    QPointer<MarkerAddress> self(this);
    spawn(this, addressOf(point), [self](const QString &address) {
        if (self) self->setAddress(address);
    });
}

// Uses the private constructor, which starts no lookup, so isLoading() is false from the start and
// loaded() is not emitted.
MarkerAddress *MarkerAddress::withText(const QString &text, QWidget *parent)
{
    auto *box = new MarkerAddress(parent);
    box->m_label->setWordWrap(false);
    // The 16 is the layout's left and right margin of 8 each, which leaves 284 pixels for the
    // single line.
    box->m_label->setText(box->m_label->fontMetrics().elidedText(text, Qt::ElideRight, kPopupWidth - 16));
    return box;
}

QString MarkerAddress::text() const { return m_label->text(); }

// Also runs with an empty text after a failed lookup, so the spinner goes away and the box is left
// blank.
void MarkerAddress::setAddress(const QString &text)
{
    m_label->setText(text);
    m_loading = false;
    if (m_spinner) m_spinner->deleteLater();
    m_spinner = nullptr;
    Q_EMIT loaded();
}

void MarkerAddress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset puts the 1-pixel outline fully inside the widget; on the bare edge half
    // of it would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace kx
