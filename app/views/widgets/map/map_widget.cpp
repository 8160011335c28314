/*
 * Draws a tiled map with markers, clusters, lines, a circle and popups, and turns mouse input into
 * camera moves and signals. Camera moves go through moveTo(), which limits the camera, requests
 * tiles, places popups and emits cameraMoved() with a mark naming the cause; setZoomLimits() alone
 * changes the zoom without it. Tiles live in m_tiles by URL, filled from cached files or by
 * coroutines, and painting draws just what has arrived. Marker groups are computed on demand for
 * one zoom and shared by painting, hit tests and popup layout, so a change of markers or
 * clustering must reset m_groupsZoom.
 */
#include "views/widgets/map/map_widget.h"

#include "platform/kx_exception.h"
#include "spawn.h"
#include "views/widgets/map/cached_network_tile_provider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kx {
namespace {

const QColor kMapBackground(0xE5, 0xE3, 0xDF);
const QColor kPinColour(0xF0, 0x34, 0x3E);
// Pixels the pointer must travel before a press becomes a drag; a smaller shake still counts as a
// tap.
constexpr double kDragSlop = 4;

// An empty path tells loadTile() that the fetch failed. The URL is taken by value so that it
// outlives the caller while the coroutine is suspended.
QCoro::Task<QString> fetchTile(QString url)
{
    try {
        co_return co_await CachedNetworkTileProvider::getFile(url);
    } catch (const KxException &) {
        co_return QString();
    }
}

void paintPin(QPainter &p, const QPointF &tip, double height)
{
    // A drop with its point at `tip` and a hole in its head.
    const double w = height * 0.62;
    const double r = w / 2;
    // For a height of 48 the radius is 14.88 and the head's centre lies 48 - 14.88 - 1.92 = 31.2
    // above the tip. The 4% term leaves a little room at the top for the outline.
    const QPointF head(tip.x(), tip.y() - height + r + height * 0.04);
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(tip + QPointF(-r * 0.35, -height * 0.28), head + QPointF(-r, r * 0.55), head + QPointF(-r, 0));
    // Starts at the left of the head and runs clockwise over the top to the right, where the
    // second curve leads back to the tip.
    path.arcTo(QRectF(head.x() - r, head.y() - r, w, w), 180, -180);
    path.cubicTo(head + QPointF(r, r * 0.55), tip + QPointF(r * 0.35, -height * 0.28), tip);
    path.addEllipse(head, r * 0.38, r * 0.38);
    // With this rule the inner ellipse is cut out of the drop instead of being filled with it.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(kPinColour.darker(130), 1));
    p.setBrush(kPinColour);
    p.drawPath(path);
}

QFont clusterFont()
{
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    return font;
}

// The disc grows with a long count so the number stays inside it.
double clusterDiscRadius(int count)
{
    const QFontMetricsF metrics(clusterFont());
    // The 12 leaves 6 pixels on either side of the number: one 50 pixels wide asks for a disc of
    // 62, used when that is more than kClusterDisc.
    const double text = metrics.horizontalAdvance(QString::number(count)) + 12;
    return std::max(double(MapWidget::kClusterDisc), text) / 2;
}

void paintCluster(QPainter &p, const QPointF &at, int count)
{
    // clusterAt() uses the same radius, so the area that takes a tap matches the drawn disc.
    const double r = clusterDiscRadius(count);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kPinColour);
    p.drawEllipse(at, r, r);
    p.setFont(clusterFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(count));
}

} // namespace

// The offsets decide which part of a pin sits on the point. markerBox() holds matching anchors for
// taps and popups, so a change here usually needs one there.
void paintMarker(QPainter &p, const QPointF &at, MarkerLook look)
{
    // Keeps the pen, brush and render hint set here from leaking into what the caller paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (look) {
    case MarkerLook::PlacePin: paintPin(p, at + QPointF(0, 24), 48); break;  // centred on the point
    case MarkerLook::AvatarPin: paintPin(p, at + QPointF(0, 48), 96); break; // the 96 box centred on the point
    case MarkerLook::TracePin: paintPin(p, at, 48 * 46.0 / 48); break;       // lower edge on the point
    case MarkerLook::CurrentPosition:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x90, 0xCA, 0xF9, int(255 * 0.7)));
        p.drawEllipse(at, 48, 48);
        p.setBrush(QColor(0x21, 0x96, 0xF3));
        p.drawEllipse(at, 8, 8);
        break;
    }
    p.restore();
}

MapWidget::MapWidget(QWidget *parent)
    : QWidget(parent)
    , m_template(CachedNetworkTileProvider::templateUrl())
{
    setObjectName(QStringLiteral("kxMap"));
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_clock.start();
}

// Latitude is held within kMaxLatitude and longitude is wrapped, so 190 becomes -170. The signal
// comes last, when tiles and popups already match the new camera.
void MapWidget::moveTo(const map::LatLng &center, double zoom, const QString &mark)
{
    m_camera.center = {std::clamp(center.latitude, -map::kMaxLatitude, map::kMaxLatitude),
                       std::remainder(center.longitude, 360.0)};
    // The remainder can give either sign for the date line; 540, for example, yields -180. One
    // value is kept for it.
    if (m_camera.center.longitude == -180) m_camera.center.longitude = 180;
    m_camera.zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    requestTiles();
    layoutPopups();
    update();
    Q_EMIT cameraMoved(mark);
}

// The zoom is computed from the widget's current size, so a call before the map is laid out fits
// the wrong area.
void MapWidget::fitBounds(const map::LatLngBounds &bounds, double margin, double maxZoom, const QString &mark)
{
    moveTo(map::boundsCenter(bounds), map::fitZoom(bounds, size(), margin, maxZoom), mark);
}

void MapWidget::setZoomLimits(double minZoom, double maxZoom)
{
    m_minZoom = std::clamp(minZoom, 0.0, double(map::kMaxTileZoom));
    // The lower limit is settled first because it bounds this clamp: limits of 10 and 5 end up as
    // 10 and 10. Neither a repaint nor cameraMoved() follows from here.
    m_maxZoom = std::clamp(maxZoom, m_minZoom, double(map::kMaxTileZoom));
    m_camera.zoom = std::clamp(m_camera.zoom, m_minZoom, m_maxZoom);
}

void MapWidget::setInteractive(bool on)
{
    m_interactive = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void MapWidget::setMarkers(const QList<MapMarker> &markers)
{
    m_markers = markers;
    // Must come before layoutPopups(), which asks inCluster() and would otherwise see groups of
    // the old markers.
    m_groupsZoom.reset();
    for (auto it = m_popups.begin(); it != m_popups.end();) {
        // A popup survives when its id is still among the new markers, and layoutPopups() then
        // moves it to that marker's point; the others are deleted.
        const bool kept =
            std::any_of(m_markers.begin(), m_markers.end(), [&](const MapMarker &m) { return m.id == it->first; });
        if (kept) {
            ++it;
        } else {
            if (it->second) it->second->deleteLater();
            it = m_popups.erase(it);
        }
    }
    layoutPopups();
    update();
}

void MapWidget::setClustering(bool on)
{
    if (on == m_clustering) return;
    m_clustering = on;
    m_groupsZoom.reset();
    layoutPopups();
    update();
}

const QList<MapCluster> &MapWidget::groups() const
{
    // Grouping works on world pixels, which depend on the zoom but not on the centre, so dragging
    // the map reuses the result.
    if (m_groupsZoom && *m_groupsZoom == m_camera.zoom) return m_groups;
    m_groups.clear();
    m_groupsZoom = m_camera.zoom;
    if (!m_clustering) return m_groups;
    QList<QPointF> world;
    QList<int> ids;
    for (const MapMarker &m : m_markers) {
        // The device position stays out of the groups, so it is neither counted nor hidden by a
        // cluster.
        if (m.look == MarkerLook::CurrentPosition) continue;
        world.append(map::project(m.point, m_camera.zoom));
        ids.append(m.id);
    }
    // Markers standing alone come back as groups of one; callers test for more than one id before
    // treating a group as a cluster.
    for (const QList<int> &group : map::clusterGroups(world, kClusterRadius)) {
        MapCluster cluster;
        QPointF sum;
        for (int i : group) {
            cluster.ids.append(ids[i]);
            sum += world[i];
        }
        // Averages projected pixels rather than degrees, so the disc lands in the visual middle:
        // members at x 100 and 140 give 120.
        cluster.center = map::unproject(sum / double(group.size()), m_camera.zoom);
        m_groups.append(cluster);
    }
    return m_groups;
}

QList<MapCluster> MapWidget::clusters() const
{
    QList<MapCluster> out;
    for (const MapCluster &c : groups())
        if (c.ids.size() > 1) out.append(c);
    return out;
}

bool MapWidget::inCluster(int markerId) const
{
    return std::any_of(groups().begin(), groups().end(),
                       [markerId](const MapCluster &c) { return c.ids.size() > 1 && c.ids.contains(markerId); });
}

std::optional<MapCluster> MapWidget::clusterAt(const QPointF &pos) const
{
    const QList<MapCluster> &all = groups();
    // Goes backwards because later discs are painted on top, and the topmost one should take the
    // tap.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->ids.size() < 2) continue;
        if (QLineF(screenPoint(it->center), pos).length() <= clusterDiscRadius(int(it->ids.size()))) return *it;
    }
    return std::nullopt;
}

void MapWidget::openCluster(const MapCluster &cluster)
{
    // At the zoom limit the markers cannot be pulled further apart, so the ids are handed to
    // whoever listens and the camera stays.
    if (m_camera.zoom >= m_maxZoom) {
        Q_EMIT clusterTapped(cluster.ids);
        return;
    }
    QList<map::LatLng> points;
    for (const MapMarker &m : std::as_const(m_markers))
        if (cluster.ids.contains(m.id)) points.append(m.point);
    const auto bounds = map::LatLngBounds::around(points);
    if (!bounds) return;
    // At least one level in, so a tap always makes progress.
    const double fitted = map::fitZoom(*bounds, size(), kClusterRadius / 2, m_maxZoom);
    // From zoom 10 a fit of 10.3 is raised to 11, while a fit of 14 is kept. Near the limit the
    // step is cut short: from 17.5 with a maximum of 18 it goes to 18.
    const double zoom = std::max(fitted, std::min(m_camera.zoom + 1, m_maxZoom));
    // Not the zoom bar's mark: a map that reports zoom-bar moves leaves this one alone.
    moveTo(map::boundsCenter(*bounds), zoom, QStringLiteral("cluster"));
}

void MapWidget::setPolylines(const QList<QList<map::LatLng>> &lines, const QColor &colour, int width)
{
    m_lines = lines;
    m_lineColour = colour;
    m_lineWidth = width;
    update();
}

// An empty centre or a radius of 0 or less draws no circle, which is also how to remove one.
void MapWidget::setCircle(const std::optional<map::LatLng> &center, double meters, const QColor &colour, int width)
{
    m_circleCenter = center;
    m_circleMeters = meters;
    m_circleColour = colour;
    m_circleWidth = width;
    update();
}

// The map becomes the popup's parent and deletes the one it replaces; a null popup just removes
// the entry. Setting the same widget again must not delete it, hence the comparison.
void MapWidget::setPopup(int markerId, QWidget *popup)
{
    auto it = m_popups.find(markerId);
    if (it != m_popups.end() && it->second && it->second != popup) it->second->deleteLater();
    if (!popup) {
        if (it != m_popups.end()) m_popups.erase(it);
        return;
    }
    popup->setParent(this);
    m_popups[markerId] = popup;
    // Shown before the layout pass, which may hide it again if its marker is inside a cluster.
    popup->show();
    layoutPopups();
}

QWidget *MapWidget::popup(int markerId) const
{
    const auto it = m_popups.find(markerId);
    return it == m_popups.end() ? nullptr : it->second.data();
}

void MapWidget::closePopups()
{
    // The widgets are deleted later, as one may be in the middle of handling an event, but the
    // entries go now, so popup() returns null at once.
    for (auto &[id, w] : m_popups)
        if (w) w->deleteLater();
    m_popups.clear();
}

QPointF MapWidget::screenPoint(const map::LatLng &p) const { return map::toScreen(m_camera, size(), p); }
map::LatLng MapWidget::pointAt(const QPointF &screen) const { return map::fromScreen(m_camera, size(), screen); }

bool MapWidget::isFading() const
{
    const qint64 now = m_clock.elapsed();
    return std::any_of(m_tiles.begin(), m_tiles.end(),
                       [now](const Tile &t) { return t.readyAt >= 0 && now - t.readyAt < kFadeMs; });
}

void MapWidget::requestTiles()
{
    // Hidden or empty maps load nothing; showEvent() and resizeEvent() call again once there is
    // something to show.
    if (!isVisible() || width() <= 0 || height() <= 0) return;
    for (const map::TileId &id : map::visibleTiles(m_camera, size())) {
        const QString url = CachedNetworkTileProvider::url(m_template, id);
        auto it = m_tiles.find(url);
        if (it != m_tiles.end()) {
            // The growing counter records the order of use for dropUnusedTiles(). A known tile is
            // not requested again, even if it is still loading or has failed.
            it->usedAt = ++m_use;
            continue;
        }
        Tile &tile = m_tiles[url];
        tile.usedAt = ++m_use;
        // A cached file is loaded right here and appears without a fade. If it cannot be read, the
        // code goes on towards a download.
        if (const auto path = CachedNetworkTileProvider::cachedFile(url); path && tile.image.load(*path)) continue;
        if (CachedNetworkTileProvider::unreachableRecently(url)) {
            tile.failed = true;
            continue;
        }
        loadTile(url);
    }
    // Runs after the loop so that the tiles just needed carry the newest stamps and go last.
    dropUnusedTiles();
}

void MapWidget::loadTile(const QString &url)
{
    Tile &tile = m_tiles[url];
    tile.loading = true;
    // Counterpart of the decrement at the top of tileArrived().
    ++m_pending;
    QPointer<MapWidget> self(this);
    spawn(this, fetchTile(url), [self, url](const QString &path) {
        if (self) self->tileArrived(url, path, path.isEmpty());
    });
}

void MapWidget::tileArrived(const QString &url, const QString &path, bool failed)
{
    // Counted down before any return, so the number stays right even if the tile's entry is gone.
    --m_pending;
    auto it = m_tiles.find(url);
    if (it == m_tiles.end()) return;
    it->loading = false;
    // A file that arrives but does not decode counts as a failure too; the null image makes
    // paintEvent() skip the tile.
    if (failed || !it->image.load(path)) {
        it->failed = true;
        it->image = QImage();
        return;
    }
    // Starts the fade-in, which tiles read straight from the cache do not get.
    it->readyAt = m_clock.elapsed();
    update();
}

void MapWidget::dropUnusedTiles()
{
    if (m_tiles.size() <= kMaxKeptTiles) return;
    QList<qint64> uses;
    // Tiles still loading are left out here and below, since their result is yet to be stored in
    // the entry.
    for (const Tile &t : std::as_const(m_tiles))
        if (!t.loading) uses.append(t.usedAt);
    std::sort(uses.begin(), uses.end());
    const qsizetype excess = m_tiles.size() - kMaxKeptTiles;
    if (uses.isEmpty() || excess <= 0) return;
    // With three tiles too many and the oldest stamps 5, 6 and 9, the cutoff is uses[2] = 9 and
    // those three are erased. If fewer idle tiles exist than the excess, the minimum keeps the
    // index in range.
    const qint64 cutoff = uses[std::min(excess, uses.size()) - 1];
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!it->loading && it->usedAt <= cutoff)
            it = m_tiles.erase(it);
        else
            ++it;
    }
}

// The area that takes a tap and carries the popup on its top edge. For a point at (100, 200) a
// place pin covers x 85 to 115 and y 185 to 215, while a trace pin reaches from y 154 down to the
// point itself.
QRectF MapWidget::markerBox(const MapMarker &marker) const
{
    const QPointF at = screenPoint(marker.point);
    switch (marker.look) {
    case MarkerLook::PlacePin: return {at.x() - 15, at.y() - 15, 30, 30};
    case MarkerLook::TracePin: return {at.x() - 23, at.y() - 46, 46, 46};
    case MarkerLook::CurrentPosition: return {at.x() - 48, at.y() - 48, 96, 96};
    case MarkerLook::AvatarPin: return {at.x() - 48, at.y() - 48, 96, 96};
    }
    return {};
}

void MapWidget::layoutPopups()
{
    for (auto &[id, w] : m_popups) {
        if (!w) continue;
        const auto marker =
            std::find_if(m_markers.begin(), m_markers.end(), [id = id](const MapMarker &m) { return m.id == id; });
        if (marker == m_markers.end()) continue;
        // A marker gone into a cluster hides its popup until it stands alone.
        w->setVisible(!inCluster(id));
        const QRectF box = markerBox(*marker);
        w->adjustSize();
        // Centres the popup above the marker's box. A 300 x 80 popup for a place pin at (400, 300)
        // has its box top at 285 and so goes to (250, 205).
        w->move(int(box.center().x() - w->width() / 2.0), int(box.top() - w->height()));
        w->raise();
    }
}

std::optional<int> MapWidget::markerAt(const QPointF &pos) const
{
    for (auto it = m_markers.rbegin(); it != m_markers.rend(); ++it) {
        // The position disc is passed over, so a tap on it reaches a marker below or the map;
        // clustered markers are not drawn and cannot be hit.
        if (it->look == MarkerLook::CurrentPosition || inCluster(it->id)) continue;
        if (markerBox(*it).contains(pos)) return it->id;
    }
    return std::nullopt;
}

void MapWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kMapBackground);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qint64 now = m_clock.elapsed();
    bool fading = false;
    for (const map::TileId &id : map::visibleTiles(m_camera, size())) {
        const auto it = m_tiles.constFind(CachedNetworkTileProvider::url(m_template, id));
        // A tile that is missing, loading or failed leaves the background visible.
        if (it == m_tiles.cend() || it->image.isNull()) continue;
        double opacity = 1;
        if (it->readyAt >= 0 && now - it->readyAt < kFadeMs) {
            opacity = double(now - it->readyAt) / kFadeMs;
            fading = true;
        }
        p.setOpacity(opacity);
        // Rounded out so neighbouring tiles leave no hairline between them.
        const QRectF r = map::tileRect(m_camera, size(), id.z, id.x, id.y);
        p.drawImage(QRectF(r.topLeft(), r.size() + QSizeF(0.5, 0.5)), it->image);
    }
    // The last tile may have left a partial opacity, which would also fade the lines and markers.
    p.setOpacity(1);
    // Schedules the next frame only while a tile is fading, so a finished map stops repainting.
    if (fading) QTimer::singleShot(16, this, qOverload<>(&QWidget::update));

    p.setRenderHint(QPainter::Antialiasing);
    if (m_circleCenter && m_circleMeters > 0) {
        // Converts metres to pixels at the circle's own latitude, as the scale varies with it: 500
        // metres at 2 metres per pixel give a radius of 250.
        const double radius = m_circleMeters / map::metersPerPixel(m_circleCenter->latitude, m_camera.zoom);
        p.setPen(QPen(m_circleColour, m_circleWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(screenPoint(*m_circleCenter), radius, radius);
    }
    QPen linePen(m_lineColour, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(linePen);
    p.setBrush(Qt::NoBrush);
    for (const auto &line : m_lines) {
        if (line.size() < 2) continue;
        QPolygonF poly;
        for (const map::LatLng &pt : line) poly << screenPoint(pt);
        p.drawPolyline(poly);
    }
    // Gathers the hidden ids once instead of searching the groups for each marker.
    QSet<int> clustered;
    for (const MapCluster &c : groups())
        if (c.ids.size() > 1)
            for (int id : c.ids) clustered.insert(id);
    for (const MapMarker &m : m_markers)
        if (!clustered.contains(m.id)) {
            paintMarker(p, screenPoint(m.point), m.look);
            if (m.look == MarkerLook::AvatarPin) paintMarkerFace(p, m, markerBox(m));
        }
    // Painted last, above the single markers; mouseReleaseEvent() tests clusters first to match.
    for (const MapCluster &c : groups())
        if (c.ids.size() > 1) paintCluster(p, screenPoint(c.center), int(c.ids.size()));
}

void MapWidget::resizeEvent(QResizeEvent *event)
{
    // The camera centre stays in the middle of the widget, so a new size shifts what lies around
    // it and uncovers new tiles.
    QWidget::resizeEvent(event);
    requestTiles();
    layoutPopups();
}

void MapWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestTiles();
    layoutPopups();
}

void MapWidget::mousePressEvent(QMouseEvent *event)
{
    if (!m_interactive || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A set m_pressPos means a press is under way; moves and releases without one go to the base
    // class.
    m_pressPos = event->position();
    m_lastPos = event->position();
    m_dragging = false;
}

void MapWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPos) return QWidget::mouseMoveEvent(event);
    // m_lastPos is left alone below the threshold, so the first real drag step includes the pixels
    // held back and the map does not lag behind the pointer.
    if (!m_dragging && QLineF(*m_pressPos, event->position()).length() < kDragSlop) return;
    m_dragging = true;
    const QPointF delta = event->position() - m_lastPos;
    m_lastPos = event->position();
    // The centre moves against the pointer: dragging 10 pixels to the right puts it 10 world
    // pixels further left, and the map follows the hand.
    const QPointF c = map::project(m_camera.center, m_camera.zoom) - delta;
    moveTo(map::unproject(c, m_camera.zoom), m_camera.zoom, QStringLiteral("drag"));
}

void MapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressPos) return QWidget::mouseReleaseEvent(event);
    // Remembered and then reset before any signal goes out, so a handler that opens something does
    // not find a press still active.
    const bool tap = !m_dragging;
    m_pressPos.reset();
    m_dragging = false;
    if (!tap) return;
    if (const auto cluster = clusterAt(event->position()))
        openCluster(*cluster);
    else if (const auto id = markerAt(event->position()))
        Q_EMIT markerTapped(*id);
    else
        Q_EMIT tapped(pointAt(event->position()));
}

void MapWidget::wheelEvent(QWheelEvent *event)
{
    // The base class ignores the event, so a scroll area around the map can use it.
    if (!m_interactive || !m_wheelZoom) return QWidget::wheelEvent(event);
    // One notch of a usual wheel is 120, a whole zoom level; finer devices give fractions, such as
    // 30 for a quarter.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    // The point under the cursor stays where it is.
    const QPointF at = event->position();
    const map::LatLng anchor = pointAt(at);
    // Limited here as well as in moveTo(), because the centre below is computed for this zoom and
    // would be wrong if it were cut afterwards.
    const double zoom = std::clamp(m_camera.zoom + steps, m_minZoom, m_maxZoom);
    const QPointF anchorWorld = map::project(anchor, zoom);
    // With the cursor at (300, 100) on an 800 x 600 map, the centre lies 100 to the right of and
    // 200 below the anchor.
    const QPointF centreWorld = anchorWorld - at + QPointF(width() / 2.0, height() / 2.0);
    moveTo(map::unproject(centreWorld, zoom), zoom, QStringLiteral("wheel"));
    event->accept();
}

} // namespace kx
