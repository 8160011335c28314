/*
 * Draws the recorded traces of a message as lines on a map, with pins at the points that carry a
 * text. The notifier turns the message's JSON into traces, markers, a centre and bounds, then
 * signals the widget, which redraws from it. The same widget serves as a still preview in the chat
 * and as a full page that follows updates of its message; a click on the preview opens the page.
 * If the device is offline when the widget is built, it has no map at all and shows a notice, so
 * later code has to allow for a null map.
 */
#include "views/widgets/map/location_trace.h"

#include "locale/kx_localization.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kx {
namespace {

const QColor kLineColour(0x00, 0x9D, 0xDC);
const QColor kOfflineColour(0xF0, 0x34, 0x3E);

// A missing key or a value that is not a number gives 0, so a malformed point does not throw.
double traceCoordinate(const Json &point, const char *key)
{
    const auto it = point.find(key);
    return it != point.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The coroutine keeps its own share of the message, so it stays alive even if the preview switches
// to another one while the dialog is open.
QCoro::Task<> openFullPage(QWidget *context, std::shared_ptr<const MessageModel> message)
{
    auto *page = new LocationTrace(*message, true);
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("/location_trace"));
    co_await showDialog(context, page, options);
}

LocationTraceData pointOf(const Json &j)
{
    LocationTraceData d;
    // An entry that is not an object still yields a default point, so a trace has as many points
    // as its list has entries.
    if (!j.is_object()) return d;
    d.latitude = traceCoordinate(j, "Latitude");
    d.longitude = traceCoordinate(j, "Longitude");
    const auto text = j.find("Text");
    if (text != j.end() && text->is_string()) d.text = QString::fromStdString(text->get<std::string>());
    return d;
}

QList<LocationTraceData> traceOf(const Json &list)
{
    QList<LocationTraceData> trace;
    for (const Json &point : list) trace.append(pointOf(point));
    return trace;
}

} // namespace

const QString LocationTrace::kTypeLocationTrace = QStringLiteral("c8f44168-0765-4171-9aee-ca711b3ca62c");

// "Traces", a list of lists, wins whenever it is an array, even an empty one; otherwise
// "Locations" is read as one single trace. Old traces, markers and bounds are dropped first, but
// the centre stays when the message has no points.
void LocationTraceNotifier::setTraces(const MessageModel &message)
{
    m_traces.clear();
    m_markers.clear();
    m_bounds.reset();
    const Json &raw = message.raw;
    const auto traces = raw.find("Traces");
    const auto locations = raw.find("Locations");
    if (traces != raw.end() && traces->is_array()) {
        for (const Json &t : *traces)
            if (t.is_array()) m_traces.append(traceOf(t));
    } else if (locations != raw.end() && locations->is_array()) {
        m_traces.append(traceOf(*locations));
    }
    QList<map::LatLng> points;
    for (const auto &trace : std::as_const(m_traces)) {
        for (const LocationTraceData &p : trace) {
            points.append({p.latitude, p.longitude});
            // Ids start at 1 and run on across all traces: with two labelled points in the first
            // trace, the first labelled one of the second gets 3. They start over with each
            // message.
            if (!p.text.isEmpty()) m_markers.append({int(m_markers.size()) + 1, p});
        }
    }
    // Bounds need at least two points. A single point only sets the centre, and fitBounds() then
    // leaves the zoom alone.
    if (points.size() >= 2) {
        m_bounds = map::LatLngBounds::around(points);
        m_center = map::midpoint(m_bounds->southWest(), m_bounds->northEast());
    } else if (points.size() == 1) {
        m_center = points.first();
    }
    Q_EMIT changed();
}

// Also true when there are no traces at all, since all_of holds for an empty list.
bool LocationTraceNotifier::isTraceEmpty() const
{
    return std::all_of(m_traces.begin(), m_traces.end(), [](const auto &t) { return t.isEmpty(); });
}

LocationTrace::LocationTrace(const MessageModel &message, bool fullPage, QWidget *parent)
    : QWidget(parent)
    , m_messageId(message.messageID)
    , m_fullPage(fullPage)
    , m_notifier(new LocationTraceNotifier(this))
{
    setObjectName(QStringLiteral("kxLocationTrace"));
    m_notifier->setTraces(message);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (fullPage)
        outer->addWidget(new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Location")), nullptr, false, {},
                                         nullptr, this));
    if (!KxConnectivity::isOnline()) {
        m_offline = new QLabel(KxLocalization::trans(this, QStringLiteral("Network broken")), this);
        m_offline->setObjectName(QStringLiteral("kxTraceOffline"));
        m_offline->setAlignment(Qt::AlignCenter);
        QPalette pal = m_offline->palette();
        pal.setColor(QPalette::WindowText, kOfflineColour);
        m_offline->setPalette(pal);
        outer->addWidget(m_offline, 1);
        // m_map stays null from here on, and neither updates nor redraws are connected.
        // showMessage() refuses such a widget, so it is not reused once the device is online
        // again.
        return;
    }
    m_map = new MapWidget(this);
    m_map->setZoomLimits(0, map::kMaxTileZoom);
    m_map->moveTo(m_notifier->center().value_or(map::kDefaultCenter), kInitialZoom);
    outer->addWidget(m_map, 1);
    connect(m_map, &MapWidget::markerTapped, this, &LocationTrace::toggleMarker);
    if (fullPage) {
        connect(m_map, &MapWidget::tapped, m_map, &MapWidget::closePopups);
        m_navigation = new LocationNavigationOptions(m_map, 4, std::nullopt, true);
        // Updates of this message, as long as the page is open.
        connect(&Registry::instance().bus(), &ChangeBus::messageReceived, this, [this](const MessageModel &m) {
            if (m.bodyTypeID != kTypeLocationTrace || m.messageID != m_messageId) return;
            m_notifier->setTraces(m);
            fitBounds(); // the page follows the growing trace
        });
    } else {
        m_map->setInteractive(false);
    }
    connect(m_notifier, &LocationTraceNotifier::changed, this, &LocationTrace::redraw);
    // setTraces() ran at the top, before changed was connected, so the first drawing has to be
    // asked for here.
    redraw();
}

// Gives a preview another message. It refuses before touching anything if this is a full page, was
// built offline or is offline now, so the caller can build a new widget instead.
bool LocationTrace::showMessage(const MessageModel &message)
{
    if (m_fullPage || !m_map || !KxConnectivity::isOnline()) return false;
    m_messageId = message.messageID;
    // Marker ids start over with the new message, so an old popup would otherwise sit under an id
    // that now means another point.
    m_map->closePopups();
    m_notifier->setTraces(message); // redrawn
    // The notifier keeps the last centre when no point comes; a new preview has none.
    const map::LatLng center =
        m_notifier->isTraceEmpty() ? map::kDefaultCenter : m_notifier->center().value_or(map::kDefaultCenter);
    m_map->moveTo(center, kInitialZoom);
    m_fitted = false; // fitted again once shown
    return true;
}

// Fits once per message: showMessage() clears the flag and the next show event fits again. Later
// shows keep the view as it is.
void LocationTrace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_map && !m_fitted) {
        m_fitted = true;
        QTimer::singleShot(0, this, &LocationTrace::fitBounds); // once the map has its size
    }
}

void LocationTrace::fitBounds()
{
    if (!m_notifier->bounds()) return;
    const double zoom = map::fitZoom(*m_notifier->bounds(), m_map->size(), kFitMargin, map::kMaxTileZoom);
    m_map->moveTo(m_notifier->center().value_or(map::kDefaultCenter), zoom);
}

void LocationTrace::redraw()
{
    if (!m_map) return;
    QList<QList<map::LatLng>> lines;
    for (const auto &trace : m_notifier->traces()) {
        QList<map::LatLng> line;
        for (const LocationTraceData &p : trace) line.append({p.latitude, p.longitude});
        lines.append(line);
    }
    // The lists replace what the map drew before, so an empty trace has to pass an empty list to
    // clear the lines of the previous message.
    m_map->setPolylines(m_notifier->isTraceEmpty() ? QList<QList<map::LatLng>>{} : lines, kLineColour, 4);
    QList<MapMarker> markers;
    for (const LocationTraceMarker &m : m_notifier->markers())
        markers.append({m.id, {m.data.latitude, m.data.longitude}, MarkerLook::TracePin});
    m_map->setMarkers(markers);
}

// At most one of these texts is open at a time. Whether the tapped one was open is read before
// closePopups(), so a second tap closes it.
void LocationTrace::toggleMarker(int id)
{
    const bool open = m_map->popup(id) != nullptr;
    m_map->closePopups();
    if (open) return;
    for (const LocationTraceMarker &m : m_notifier->markers())
        if (m.id == id) m_map->setPopup(id, MarkerAddress::withText(m.data.text));
}

LocationTraceMapView::LocationTraceMapView(const MessageModel &message, QWidget *parent)
    : QWidget(parent)
    , m_message(std::make_shared<const MessageModel>(message))
    , m_trace(new LocationTrace(message, false, this))
{
    setObjectName(QStringLiteral("kxLocationTraceMapView"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_trace);
}

bool LocationTraceMapView::showMessage(const MessageModel &message)
{
    if (!m_trace->showMessage(message)) return false;
    // Replaced only after the trace has accepted the message, so that a click opens the page for
    // what the preview really shows.
    m_message = std::make_shared<const MessageModel>(message);
    return true;
}

void LocationTraceMapView::mousePressEvent(QMouseEvent *event) { event->accept(); } // the release opens the page

void LocationTraceMapView::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the preview cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    spawn(this, openFullPage(this, m_message));
}

// An ignored wheel event goes on to the parent widget, so the surrounding view can scroll while
// the pointer is over the preview.
void LocationTraceMapView::wheelEvent(QWheelEvent *event) { event->ignore(); }

} // namespace kx
