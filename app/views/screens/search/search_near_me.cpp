/*
 * Keeps a map of nearby objects up to date by asking the server over the channel and showing what
 * it answers. Two paths lead to sendQuery: device positions, thinned out by SendTest, and the
 * map's reports of its area, which go out at once. They share state: a report is sent with the
 * last fix, and a fix falls back on the last reported area. Answers come back separately over the
 * change bus into messageArrived, which fills the notifier, and the notifier's changed signal
 * passes objects and the searching mark on to the map.
 */
#include "views/screens/search/search_near_me.h"

#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "providers/location_provider.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/objects/object_map_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace kx {

// --- NearMePlan ---

namespace NearMePlan {

// Without a point both coordinates are sent as null, so the keys are present in each query.
Json query(const map::LatLngBounds &area, const std::optional<map::LatLng> &point, const QString &token)
{
    Json q = Json::object();
    q["Type"] = "client";
    q["TypeID"] = kTypeNearbySearch;
    q["AuthToken"] = token.toStdString();
    q["Left"] = area.west;
    q["Top"] = area.north;
    q["Right"] = area.east;
    q["Bottom"] = area.south;
    q["Latitude"] = point ? Json(point->latitude) : Json(nullptr);
    q["Longitude"] = point ? Json(point->longitude) : Json(nullptr);
    return q;
}

// The distance is taken from the fix just before, passed or not, so steps of 8 m never pass by
// distance, however many follow each other; they pass by time. A move of 10.4 m rounds to 10 and
// fails, 10.6 m rounds to 11 and passes. The seconds are cut to whole ones: 30,999 ms gives 30 and
// fails, 31,000 ms gives 31 and passes.
bool SendTest::take(const map::LatLng &fix, qint64 nowMs)
{
    // The default point only fills in for a missing previous fix; the first fix passes whatever
    // distance comes out.
    const map::LatLng from = m_previous.value_or(map::LatLng{});
    const double meters = std::round(map::vincentyDistance(from, fix));
    bool pass = false;
    if (!m_previous || meters > kMinMoveMeters)
        pass = true;
    else if (m_lastQueryMs != 0)
        pass = (nowMs - m_lastQueryMs) / 1000 > kMinIntervalSeconds;
    if (pass) m_lastQueryMs = nowMs;
    // Stored also when the fix fails, because the map's reports send this point as the user's
    // place.
    m_previous = fix;
    return pass;
}

} // namespace NearMePlan

// --- NearMeObjectNotifier ---

void NearMeObjectNotifier::setObjects(QList<std::shared_ptr<ObjectModel>> objects)
{
    m_objects = std::move(objects);
    Q_EMIT changed();
}

void NearMeObjectNotifier::setSearching(bool on)
{
    m_searching = on;
    Q_EMIT changed();
}

// --- SearchNearMe ---

SearchNearMe::SearchNearMe(QWidget *parent)
    : FramedScreen(parent)
    , m_map(new ObjectMapView(this))
    , m_notifier(new NearMeObjectNotifier(this))
{
    setObjectName(QStringLiteral("kxSearchNearMe"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map, 1);
    // The screen follows the device itself: the zoom bar has no current-location button here.
    m_map->setHideLocationButton(true);
    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Nearby"));
    options.margin = QMargins();
    options.screen = SCREEN::SEARCH;
    // Narrow windows show the bottom bar with search marked.
    options.showBottomBar = true;
    options.pageIndex = 4;
    setFrameOptions(std::move(options));

    // The map's own reports do not go through SendTest, so they neither wait for its interval nor
    // restart it.
    connect(m_map, &ObjectMapBody::boundsReported, this, &SearchNearMe::mapReported);
    connect(m_notifier, &NearMeObjectNotifier::changed, this, [this] {
        m_map->setObjects(m_notifier->objects(), false);
        m_map->setSearching(m_notifier->searching());
    });
    onBus(&ChangeBus::messageReceived, [this](const MessageModel &m) { messageArrived(m); });
}

SearchNearMe::~SearchNearMe()
{
    // Updates are stopped only if this screen started them; a source that was already running
    // stays on for whoever else uses it.
    disconnect(m_positions);
    if (m_startedUpdates) LocationProvider::positionSource().stopUpdates();
}

void SearchNearMe::showEvent(QShowEvent *event)
{
    FramedScreen::showEvent(event);
    // A show event comes each time the screen is shown again; a second followPosition would
    // connect the position signal twice.
    if (m_started) return;
    m_started = true;
    spawn(this, followPosition());
}

QCoro::Task<> SearchNearMe::followPosition()
{
    QPointer<SearchNearMe> self(this);
    const bool granted = co_await LocationProvider::isLocationPermissionGranted();
    // Without a position the map's own reports still ask.
    if (!self || !granted) co_return;
    PositionSource &source = LocationProvider::positionSource();
    m_positions = connect(&source, &PositionSource::positionUpdated, this,
                          [this](const GeoPosition &position) { positionArrived(position); });
    // Started after the connection is made, so that the first fix is not missed.
    if (!source.updating()) m_startedUpdates = source.startUpdates();
}

void SearchNearMe::positionArrived(const GeoPosition &position)
{
    // The test runs before the area is looked up, so a fix is remembered even when there is no
    // area to ask for.
    if (!m_sendTest.take(position.point, Clock::nowMs())) return;
    // The area shown now, else the one last reported; none: nothing is sent.
    std::optional<map::LatLngBounds> area = m_map->visibleBounds();
    if (!area) area = m_lastArea;
    sendQuery(area, position.point);
}

void SearchNearMe::mapReported(const map::LatLngBounds &bounds)
{
    m_lastArea = bounds;
    sendQuery(bounds, m_sendTest.previous());
}

void SearchNearMe::sendQuery(const std::optional<map::LatLngBounds> &area, const std::optional<map::LatLng> &point)
{
    if (!area) return;
    try {
        const auto &auth = Data::authInfo();
        Json q = NearMePlan::query(*area, point, auth ? auth->token : QString());
        // Offline it waits in the channel and goes after the reconnection.
        Registry::instance().channel().send(q);
    } catch (const std::exception &e) {
        Utils::logDebug(QStringLiteral("SearchNearMe: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only when nothing was thrown, so a failed send shows no searching bar.
    m_notifier->setSearching(true);
    spawn(this, clearSearchingLater());
}

QCoro::Task<> SearchNearMe::clearSearchingLater()
{
    // With queries at 0 s and 8 s, the first timer clears the bar at 10 s, when the second query
    // is 2 s old.
    const bool passed = co_await delay(std::chrono::milliseconds(NearMePlan::kSearchingMs), this);
    // Any earlier timer clears a bar still shown; a later query starts its own.
    if (passed && m_notifier->searching()) m_notifier->setSearching(false);
}

void SearchNearMe::messageArrived(const MessageModel &message)
{
    const Json &raw = message.raw;
    const Json *type = json::find(raw, "Type");
    const Json *kind = json::find(raw, "TypeID");
    if (!type || !type->is_string() || !kind || !kind->is_string()) return;
    if (QString::fromStdString(type->get<std::string>()).compare(QLatin1String("server"), Qt::CaseInsensitive) != 0)
        return;
    // The received id is lowered before the comparison, so the constant has to stay in lower case.
    if (QString::fromStdString(kind->get<std::string>()).toLower() != QLatin1String(NearMePlan::kTypeNearbyResult))
        return;
    try {
        ObjectService &store = Registry::instance().objects();
        QList<std::shared_ptr<ObjectModel>> shown;
        auto keep = [&store, this](const ObjectModelPtr &object) {
            // An object already stored keeps the stored copy.
            if (object && !object->objectID.isEmpty() && !store.exist(object->objectID))
                spawn(this, store.save(object));
        };
        if (const Json *objects = json::find(raw, "Objects"); objects && objects->is_object())
            for (const auto &[id, map] : objects->items()) {
                ObjectModelPtr object = ObjectModel::fromJson(map);
                if (!object) continue;
                shown << object;
                keep(object);
            }
        // Parents and owners are only stored; the pins come from "Objects" alone.
        for (const char *key : {"ParentObjects", "OwnerObjects"})
            if (const Json *more = json::find(raw, key); more && more->is_object())
                for (const auto &[id, map] : more->items()) keep(ObjectModel::fromJson(map));
        // An exception above skips both calls: the old pins stay and the timer ends the searching
        // state. An answer without "Objects" does get here and empties the map.
        m_notifier->setSearching(false);
        m_notifier->setObjects(std::move(shown));
    } catch (const std::exception &e) {
        Utils::logDebug(QStringLiteral("SearchNearMe: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace kx
