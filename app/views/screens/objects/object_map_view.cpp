#include "views/screens/objects/object_map_view.h"

#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "providers/kx_connectivity.h"
#include "spawn.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/object/object_list_tile.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>

namespace kx {

namespace ObjectMapPlan {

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

} // namespace ObjectMapPlan

namespace {
// Around the fitted points: the larger of the Part's insets.
constexpr double kObjectMapFitMargin = 80;
} // namespace

ObjectMapView::ObjectMapView(QWidget *parent)
    : ObjectMapBody(parent)
{
    setObjectName(QStringLiteral("kxObjectMap"));
    auto *stack = new QStackedLayout(this);
    m_map = new MapWidget(this);
    m_map->setZoomLimits(ObjectMapPlan::kMinZoom, ObjectMapPlan::kMaxZoom);
    m_map->setClustering(true);
    m_map->moveTo(ObjectMapPlan::kDefaultCentre, ObjectMapPlan::kPlaceZoom);
    stack->addWidget(m_map);
    m_offline = new QLabel(KxLocalization::trans(this, QStringLiteral("Network broken")), this);
    m_offline->setObjectName(QStringLiteral("kxMapOffline"));
    m_offline->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_offline);
    stack->setCurrentWidget(KxConnectivity::isOnline() ? static_cast<QWidget *>(m_map) : m_offline);
    connect(m_map, &MapWidget::markerTapped, this, [this](int id) { openPopup(id); });
    connect(m_map, &MapWidget::tapped, m_map, &MapWidget::closePopups);
    // A drag reports its area when the button is let go; a wheel zoom does not.
    m_map->installEventFilter(this);
    connect(m_map, &MapWidget::cameraMoved, this, [this](const QString &mark) {
        if (mark == QLatin1String("drag")) m_dragMoved = true;
    });
    auto *bar = new QProgressBar(m_map);
    bar->setObjectName(QStringLiteral("kxMapSearching"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bar->hide();
    m_searchingBar = bar;
}

bool ObjectMapView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_map) {
        if (event->type() == QEvent::MouseButtonPress) m_dragMoved = false;
        if (event->type() == QEvent::MouseButtonRelease && m_dragMoved) {
            m_dragMoved = false;
            // After the map has handled the release.
            QTimer::singleShot(0, this, [this] {
                if (const auto bounds = visibleBounds()) Q_EMIT boundsReported(*bounds);
            });
        }
        if (event->type() == QEvent::Resize) m_searchingBar->setFixedWidth(m_map->width());
    }
    return ObjectMapBody::eventFilter(watched, event);
}

std::optional<map::LatLngBounds> ObjectMapView::visibleBounds() const
{
    if (!m_map->isVisible() || m_map->width() <= 0 || m_map->height() <= 0) return std::nullopt;
    return map::visibleBounds(m_map->camera(), QSizeF(m_map->size()));
}

void ObjectMapView::setSearching(bool on)
{
    m_searchingBar->setVisible(on);
    if (on) m_searchingBar->raise();
}

ObjectMapView::~ObjectMapView() = default;

void ObjectMapView::setObjects(const QList<std::shared_ptr<ObjectModel>> &objects, bool loading)
{
    Q_UNUSED(loading);
    const bool different = ObjectMapPlan::checkDifferent(m_objects, objects);
    m_objects = objects;
    if (!different) return;
    m_map->closePopups();
    rebuildMarkers();
    m_positioned = false;
    if (isVisible()) position();
}

void ObjectMapView::rebuildMarkers()
{
    m_pinned = ObjectMapPlan::pinned(m_objects);
    QList<MapMarker> markers;
    for (int i = 0; i < m_pinned.size(); ++i)
        markers << MapMarker{i, {m_pinned[i]->latitude, m_pinned[i]->longitude}, MarkerLook::PlacePin};
    m_map->setMarkers(markers);
}

void ObjectMapView::showEvent(QShowEvent *event)
{
    ObjectMapBody::showEvent(event);
    if (!m_positioned) position();
    // Once laid out, the map tells where it stands.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) return;
        if (const auto bounds = visibleBounds()) Q_EMIT boundsReported(*bounds);
    });
}

void ObjectMapView::position()
{
    m_positioned = true;
    const ObjectMapPlan::Positioning p = ObjectMapPlan::positioning(m_objects);
    if (p.kind == ObjectMapPlan::Positioning::Kind::Centre) m_map->moveTo(p.centre, ObjectMapPlan::kPlaceZoom);
    if (p.kind == ObjectMapPlan::Positioning::Kind::Fit && p.bounds)
        m_map->fitBounds(*p.bounds, kObjectMapFitMargin, ObjectMapPlan::kMaxFitZoom);
}

void ObjectMapView::openPopup(int index)
{
    if (index < 0 || index >= m_pinned.size()) return;
    m_map->closePopups();
    ObjectListTileOptions options;
    options.showAvatarOwner = true;
    options.bordered = true;
    auto *card = new ObjectListTile(m_pinned[index], options, m_map);
    card->setObjectName(QStringLiteral("kxMapPopup"));
    card->setMaximumSize(300, 100);
    const ObjectModelPtr object = m_pinned[index];
    connect(card, &ObjectListTile::tapped, this,
            [this, object] { spawn(this, DataHelper::navigateToViewObjectModel(this, object, false)); });
    m_map->setPopup(index, card);
}

} // namespace kx
