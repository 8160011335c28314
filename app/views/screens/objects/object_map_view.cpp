/*
 * Shows objects as avatar pins on a map and keeps the camera, the pins and the offline notice in
 * step with the objects given. The plan functions are plain computations: which objects get a pin,
 * whether a new list needs new pins, and where the camera goes. setObjects and showEvent both lead
 * to position(), guarded by m_positioned, which ends with the signal positioned(), either directly
 * or after locateDevice() has asked for the device's place. A pin's marker id is its index in
 * m_pinned, so the canvas's faces, the markers and openPopup all depend on that one list.
 */
#include "views/screens/objects/object_map_view.h"

#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/kx_connectivity.h"
#include "providers/location_provider.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/avatar/avatar_scene.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/object/object_list_tile.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <cmath>

namespace kx {

namespace ObjectMapPlan {

// Null entries are dropped and the order is kept, since an index in the result becomes a marker
// id. An object at latitude 0, longitude 10 gets no pin, although fitPoints counts it.
QList<ObjectModelPtr> pinned(const QList<ObjectModelPtr> &objects)
{
    QList<ObjectModelPtr> out;
    for (const auto &o : objects)
        if (o && o->latitude != 0 && o->longitude != 0) out << o;
    return out;
}

QList<map::LatLng> fitPoints(const QList<ObjectModelPtr> &objects)
{
    QList<map::LatLng> out;
    // Any coordinate other than 0 places the object, west and south of 0,0 included.
    for (const auto &o : objects)
        if (o && (o->latitude != 0 || o->longitude != 0)) out << map::LatLng{o->latitude, o->longitude};
    return out;
}

// Counts points, not distinct places: two objects on one spot still give Fit, with a box around
// that spot. A default Positioning, kind None, is what sends position() to the device's place.
Positioning positioning(const QList<ObjectModelPtr> &objects)
{
    const QList<map::LatLng> points = fitPoints(objects);
    Positioning p;
    if (points.isEmpty()) return p;
    if (points.size() == 1) {
        p.kind = Positioning::Kind::Centre;
        p.centre = points.first();
        return p;
    }
    p.kind = Positioning::Kind::Fit;
    p.bounds = map::LatLngBounds::around(points);
    if (p.bounds) p.centre = map::boundsCenter(*p.bounds);
    return p;
}

// Matches objects by id, so order does not count: A, B against B, A at unchanged coordinates gives
// false, and setObjects keeps the pins it has. A changed name alone gives false too.
bool checkDifferent(const QList<ObjectModelPtr> &before, const QList<ObjectModelPtr> &after)
{
    if (before.size() != after.size()) return true;
    for (const auto &old : before) {
        if (!old) continue;
        const auto it = std::find_if(after.begin(), after.end(),
                                     [&old](const ObjectModelPtr &o) { return o && o->objectID == old->objectID; });
        if (it == after.end()) return true;
        if ((*it)->latitude != old->latitude || (*it)->longitude != old->longitude) return true;
    }
    return false;
}

map::Camera fitCamera(const map::LatLngBounds &bounds, const QSizeF &view)
{
    // A pin reaches 48 beyond its point on each side, so 96 comes off both dimensions. A view of
    // 800 x 600 leaves 800 - 80 - 96 = 624 by 600 - 120 - 96 = 384. The floor of 1.0 keeps the
    // room positive when the view is smaller than its insets.
    const double pins = 2 * kFitPinHalfBox;
    const QSizeF room(std::max(1.0, view.width() - kFitInsets.left() - kFitInsets.right() - pins),
                      std::max(1.0, view.height() - kFitInsets.top() - kFitInsets.bottom() - pins));
    const double zoom = map::fitZoom(bounds, room, 0, kMaxFitZoom);
    // The room's middle lies off the view's by half the difference of the insets.
    const QPointF shift((kFitInsets.left() - kFitInsets.right()) / 2, (kFitInsets.top() - kFitInsets.bottom()) / 2);
    // With insets of 80 above and 40 below, the shift is (0, 20). The camera's centre goes 20
    // pixels up, so the bounds' centre shows at 320 in a view 600 high, midway between 80 + 48 =
    // 128 and 600 - 88 = 512.
    const QPointF middle = map::project(map::boundsCenter(bounds), zoom) - shift;
    return {map::unproject(middle, zoom), zoom};
}

} // namespace ObjectMapPlan

namespace {

constexpr double kObjectMapPinAvatar = 24;
// Where the avatar sits in the pin's 96 x 96 box: in its head.
constexpr QPointF kObjectMapPinFace{24, 12};
constexpr int kObjectMapProgressHeight = 4;

// The map whose pins carry their objects' avatars.
class ObjectMapCanvas final : public MapWidget {
public:
    explicit ObjectMapCanvas(QWidget *parent)
        : MapWidget(parent)
    {
        // A picture that arrives is drawn in every pin that shows it.
        connect(&AvatarImages::instance(), &AvatarImages::ready, this, [this] { update(); });
    }
    // The list must be the one the marker ids were counted from, because paintMarkerFace looks a
    // face up by id alone.
    void setFaces(const QList<ObjectModelPtr> &objects) { m_faces = objects; }

protected:
    void paintMarkerFace(QPainter &painter, const MapMarker &marker, const QRectF &box) override
    {
        // The device's place has the id -1 and so gets no face; the upper check covers an id
        // beyond the current list.
        if (marker.id < 0 || marker.id >= m_faces.size() || !m_faces[marker.id]) return;
        const ObjectModelPtr &object = m_faces[marker.id];
        AvatarContext context;
        context.appOnline = KxConnectivity::isOnline();
        context.ownId = Data::user() ? Data::user()->objectID : QString();
        context.person = [](const QString &) { return std::pair<ObjectModelPtr, bool>(nullptr, false); };
        // The layers are laid out in the painter's coordinates: a box at (100, 200) puts the
        // avatar's corner at (124, 212).
        const QPointF origin = box.topLeft() + kObjectMapPinFace;
        std::vector<AvatarLayer> layers;
        if (object->objectTypeID == ObjectTypes::User)
            layers = AvatarScene::user(object, false, kObjectMapPinAvatar, origin, {}, context);
        else {
            AvatarScene::GeneralInput input;
            input.object = object;
            layers = AvatarScene::general(input, kObjectMapPinAvatar, origin, context);
        }
        // The painter is shared with the rest of the map's drawing, so the render hint and
        // whatever the layers change are undone afterwards.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paint::avatarLayers(painter, layers,
                            [](const QString &address) { return AvatarImages::instance().image(address); });
        painter.restore();
    }

private:
    QList<ObjectModelPtr> m_faces;
};

// Turns a failure into an empty result after logging it, so the awaiting locateDevice() still
// reaches the end where it clears the busy state.
QCoro::Task<std::optional<map::LatLng>> objectMapDevicePlace()
{
    try {
        co_return co_await LocationProvider::getCurrentLocation();
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("ObjectMapView: ERROR: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ObjectMapView: ERROR: unknown");
    }
    co_return std::nullopt;
}

// A failed lookup gives an empty address instead of an exception: the marker of the device's place
// stays usable without one.
QCoro::Task<QString> objectMapAddressOf(map::LatLng point)
{
    try {
        co_return co_await LocationProvider::getLocationAddress(point.latitude, point.longitude);
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("ObjectMapView: ERROR: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ObjectMapView: ERROR: unknown");
    }
    co_return QString();
}

} // namespace

ObjectMapView::ObjectMapView(QWidget *parent)
    : ObjectMapBody(parent)
{
    setObjectName(QStringLiteral("kxObjectMap"));
    auto *stack = new QStackedLayout(this);
    m_map = new ObjectMapCanvas(this);
    m_map->setZoomLimits(ObjectMapPlan::kMinZoom, ObjectMapPlan::kMaxZoom);
    m_map->setClustering(true);
    // A starting view until position() runs. It comes before cameraMoved is connected, so this
    // move is not taken for one by the user.
    m_map->moveTo(ObjectMapPlan::kDefaultCentre, ObjectMapPlan::kPlaceZoom);
    stack->addWidget(m_map);
    m_navigation = new LocationNavigationOptions(m_map, ObjectMapPlan::kMinZoom, std::nullopt, true);
    m_progress = new QProgressBar(m_map);
    m_progress->setObjectName(QStringLiteral("kxMapProgress"));
    // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(kObjectMapProgressHeight);
    m_progress->hide();
    m_offline = new QLabel(KxLocalization::trans(this, QStringLiteral("Network broken")), this);
    m_offline->setObjectName(QStringLiteral("kxMapOffline"));
    m_offline->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_offline);
    // Needs both pages in the stack, as it picks one of m_map and m_offline to show.
    followOnline();
    connect(m_map, &MapWidget::markerTapped, this, [this](int id) { openPopup(id); });
    connect(m_map, &MapWidget::tapped, this, [this](const map::LatLng &point) {
        // The device's place takes taps on its 30 x 30 middle.
        if (m_current) {
            // Both places are compared in screen pixels, so the area that takes the tap keeps its
            // size at every zoom. A tap 12 right and 9 below toggles the card; one 16 to the right
            // goes on to close the popups.
            const QPointF at = m_map->screenPoint(*m_current);
            const QPointF tap = m_map->screenPoint(point);
            if (std::abs(at.x() - tap.x()) <= 15 && std::abs(at.y() - tap.y()) <= 15) return toggleCurrentPopup();
        }
        m_map->closePopups();
    });
    // A drag reports its area when the button is let go, the zoom bar and a
    // move to the device's place at once; a wheel zoom does not.
    m_map->installEventFilter(this);
    connect(m_map, &MapWidget::cameraMoved, this, [this](const QString &mark) {
        // Only noted here: eventFilter reads the flag at the release and sends the report.
        if (mark == QLatin1String("drag")) m_dragMoved = true;
        if (mark == QLatin1String("zoom") || mark == QLatin1String("current")) {
            if (const auto bounds = visibleBounds()) Q_EMIT boundsReported(*bounds);
        }
        // Moved by the user: a resize leaves their view alone.
        if (!m_fitting) m_showsFit = false;
    });
    auto *bar = new QProgressBar(m_map);
    bar->setObjectName(QStringLiteral("kxMapSearching"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bar->hide();
    m_searchingBar = bar;
}

// Watches the map without consuming its events: each one goes on to the base class, whose answer
// is returned.
bool ObjectMapView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_map) {
        // Each press starts afresh, so a click that moves nothing reports no area when released.
        if (event->type() == QEvent::MouseButtonPress) m_dragMoved = false;
        if (event->type() == QEvent::MouseButtonRelease && m_dragMoved) {
            m_dragMoved = false;
            // After the map has handled the release.
            QTimer::singleShot(0, this, [this] {
                if (const auto bounds = visibleBounds()) Q_EMIT boundsReported(*bounds);
            });
        }
        if (event->type() == QEvent::Resize) {
            // The bar is in no layout, so its width has to follow the map by hand.
            m_searchingBar->setFixedWidth(m_map->width());
            // Laid out again (a window resized, a page shown at its real size): the pins fit that.
            if (m_showsFit && isVisible()) fit();
        }
    }
    return ObjectMapBody::eventFilter(watched, event);
}

// Empty while the map is hidden, which includes the offline page being shown, or has no size.
// Callers report an area only when there is one.
std::optional<map::LatLngBounds> ObjectMapView::visibleBounds() const
{
    if (!m_map->isVisible() || m_map->width() <= 0 || m_map->height() <= 0) return std::nullopt;
    return map::visibleBounds(m_map->camera(), QSizeF(m_map->size()));
}

void ObjectMapView::setSearching(bool on)
{
    m_searchingBar->setVisible(on);
    // Brought above the map's other children, such as cards opened after the bar was made.
    if (on) m_searchingBar->raise();
}

ObjectMapView::~ObjectMapView() = default;

void ObjectMapView::setObjects(const QList<std::shared_ptr<ObjectModel>> &objects, bool loading)
{
    m_loading = loading;
    m_progress->setVisible(m_busy || m_loading);
    // Compared before m_objects is replaced, as the old list is needed. The new list is stored
    // even when no pin changes, so a later position() works from the latest objects.
    const bool different = ObjectMapPlan::checkDifferent(m_objects, objects);
    m_objects = objects;
    if (different) {
        // The camera stays where it is: new objects only bring new pins.
        m_map->closePopups();
        rebuildMarkers();
    }
    followOnline();
    // A hidden view leaves this to showEvent, when the map has its real size to fit into.
    if (!m_positioned && isVisible() && mapShown()) position();
}

// The cast relies on the layout being the QStackedLayout set in the constructor.
bool ObjectMapView::mapShown() const { return static_cast<QStackedLayout *>(layout())->currentWidget() == m_map; }

void ObjectMapView::followOnline()
{
    auto *stack = static_cast<QStackedLayout *>(layout());
    QWidget *shown = KxConnectivity::isOnline() ? static_cast<QWidget *>(m_map) : m_offline;
    // Without a change of page nothing is reset, so repeated calls while online leave the camera
    // where the user put it.
    if (stack->currentWidget() == shown) return;
    stack->setCurrentWidget(shown);
    // A map that comes back is a new one: it places itself again once shown.
    if (shown == m_map) m_positioned = false;
}

void ObjectMapView::rebuildMarkers()
{
    m_pinned = ObjectMapPlan::pinned(m_objects);
    // The faces go in before the markers, so the ids handed over below already find their objects
    // when the map paints.
    static_cast<ObjectMapCanvas *>(m_map)->setFaces(m_pinned);
    QList<MapMarker> markers;
    if (m_current) markers << MapMarker{kCurrentMarker, *m_current, MarkerLook::CurrentPosition};
    // Ids count the pinned objects, not the given ones: of three objects with the second at 0, 0,
    // the third gets id 1.
    for (int i = 0; i < m_pinned.size(); ++i)
        markers << MapMarker{i, {m_pinned[i]->latitude, m_pinned[i]->longitude}, MarkerLook::AvatarPin};
    m_map->setMarkers(markers);
}

void ObjectMapView::showEvent(QShowEvent *event)
{
    ObjectMapBody::showEvent(event);
    // The connection may have changed while the view was hidden; the right page must be up before
    // mapShown() is asked.
    followOnline();
    m_progress->setGeometry(0, 0, m_map->width(), kObjectMapProgressHeight);
    if (!m_positioned && mapShown()) position();
    // Once laid out, the map tells where it stands.
    QTimer::singleShot(0, this, [this] {
        // The view can be hidden again before the timer fires.
        if (!isVisible()) return;
        if (const auto bounds = visibleBounds()) Q_EMIT boundsReported(*bounds);
    });
}

// Qt's isHidden() tells a widget hidden itself from one whose parent was hidden. In the second
// case it is false and the camera is kept for the next show.
void ObjectMapView::hideEvent(QHideEvent *event)
{
    ObjectMapBody::hideEvent(event);
    // Taken off its page by the host (not hidden with the page): shown again,
    // it is a new map that places itself once more.
    if (isHidden()) m_positioned = false;
}

void ObjectMapView::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setGeometry(0, 0, m_map->width(), kObjectMapProgressHeight);
    // Two causes share the bar: it stays until both positioning and loading have ended.
    m_progress->setVisible(m_busy || m_loading);
}

void ObjectMapView::position()
{
    // Set before any work, so objects arriving while locateDevice() is still waiting do not start
    // a second positioning.
    m_positioned = true;
    setBusy(true);
    const ObjectMapPlan::Positioning p = ObjectMapPlan::positioning(m_objects);
    if (p.kind == ObjectMapPlan::Positioning::Kind::Centre) m_map->moveTo(p.centre, ObjectMapPlan::kPlaceZoom);
    // Empty unless there is a box to fit. fit() is called either way, because it also clears
    // m_showsFit left from an earlier showing.
    m_fitted = p.kind == ObjectMapPlan::Positioning::Kind::Fit ? p.bounds : std::nullopt;
    fit();
    if (!m_initialCentre && p.kind == ObjectMapPlan::Positioning::Kind::None) {
        // Nothing placed: the device's place, when it can be had.
        spawn(this, locateDevice());
        return;
    }
    // A given centre stands for the device's place and has the last word over the pins.
    if (m_initialCentre) {
        m_current = m_initialCentre;
        m_address.clear();
        rebuildMarkers();
        // The mark makes the cameraMoved handler report the new area. The move also clears
        // m_showsFit, so a later resize does not pull the camera back to the pins.
        m_map->moveTo(*m_current, ObjectMapPlan::kPlaceZoom, QStringLiteral("current"));
    }
    setBusy(false);
    Q_EMIT positioned();
}

void ObjectMapView::fit()
{
    m_showsFit = m_fitted.has_value();
    if (!m_fitted) return;
    const map::Camera fitted = ObjectMapPlan::fitCamera(*m_fitted, m_map->size());
    // Tells the cameraMoved handler that this move is the fit itself; otherwise m_showsFit would
    // be cleared and the next resize would not fit again.
    m_fitting = true;
    m_map->moveTo(fitted.center, fitted.zoom + 0.01);
    m_fitting = false;
}

QCoro::Task<> ObjectMapView::locateDevice()
{
    QPointer<ObjectMapView> self(this);
    const std::optional<map::LatLng> here = co_await objectMapDevicePlace();
    // The view may have been destroyed during the wait, so self is checked after each co_await
    // before a member is touched.
    if (!self) co_return;
    // A centre given meanwhile has already placed the map.
    if (here && !m_initialCentre) {
        m_current = here;
        rebuildMarkers();
        m_map->moveTo(*here, ObjectMapPlan::kPlaceZoom, QStringLiteral("current"));
        // Asked for after the marker is in place and the map has moved, so a slow address lookup
        // does not hold those up.
        const QString address = co_await objectMapAddressOf(*here);
        if (!self) co_return;
        // Checked again, as a centre given during this second wait has replaced the place this
        // address belongs to.
        if (!m_initialCentre) m_address = address;
    }
    setBusy(false);
    Q_EMIT positioned();
}

// From none to A the map moves. From A to B just stores B, which the next position() uses.
// Clearing it leaves marker and camera alone, but the next centre given is then taken at once.
void ObjectMapView::setInitialCentre(const std::optional<map::LatLng> &centre)
{
    const bool taken = !m_initialCentre && centre;
    m_initialCentre = centre;
    if (!taken) return;
    m_current = centre;
    m_address.clear();
    m_map->closePopups();
    rebuildMarkers();
    // A map not placed yet goes there when it places itself.
    if (m_positioned) m_map->moveTo(*centre, ObjectMapPlan::kPlaceZoom, QStringLiteral("current"));
}

void ObjectMapView::setHideLocationButton(bool hide) { m_navigation->setCurrentLocationShown(!hide); }

void ObjectMapView::toggleCurrentPopup()
{
    if (!m_current) return;
    // Read before closePopups(), which would remove the very card asked about.
    const bool open = m_map->popup(kCurrentMarker) != nullptr;
    m_map->closePopups();
    if (open) return;
    MarkerAddress *card = MarkerAddress::withText(m_address, m_map);
    card->setObjectName(QStringLiteral("kxMapCurrentPopup"));
    m_map->setPopup(kCurrentMarker, card);
}

void ObjectMapView::openPopup(int index)
{
    // Also turns away kCurrentMarker, -1, whose card is opened by toggleCurrentPopup().
    if (index < 0 || index >= m_pinned.size()) return;
    m_map->closePopups();
    ObjectListTileOptions options;
    options.showAvatarOwner = true;
    options.bordered = true;
    auto *card = new ObjectListTile(m_pinned[index], options, m_map);
    card->setObjectName(QStringLiteral("kxMapPopup"));
    card->setMaximumSize(300, 100);
    // The handler keeps its own pointer: a tap on the card opens this object even if m_pinned has
    // been replaced since.
    const ObjectModelPtr object = m_pinned[index];
    connect(card, &ObjectListTile::tapped, this,
            [this, object] { spawn(this, DataHelper::navigateToViewObjectModel(this, object, false)); });
    m_map->setPopup(index, card);
}

} // namespace kx
