/*
 * Passes positions from the shared PositionSource to the WebSocket channel while the user wants
 * it. m_requested holds the wish and m_sharing the fact, and they differ while permission is
 * asked, after a refusal or after a stream error. The switch leads through the permission check to
 * startListen(), after which each position reaches send(). A stream error stops the sharing and,
 * while the wish stands, schedules one later restart.
 */
#include "providers/live_location.h"

#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "spawn.h"

namespace kx {
namespace {

std::unique_ptr<LiveLocation> &liveLocationSlot()
{
    static std::unique_ptr<LiveLocation> s;
    return s;
}

} // namespace

const QString LiveLocation::kTypeLiveLocation = QStringLiteral("c81c0deb-ef4d-4e12-91dd-6b9577c44c8e");

LiveLocation &LiveLocation::instance()
{
    if (!liveLocationSlot()) liveLocationSlot() = std::make_unique<LiveLocation>();
    return *liveLocationSlot();
}

void LiveLocation::reset()
{
    // Destroying the object would drop its connections but leave the shared source running, so the
    // stream is stopped first.
    if (liveLocationSlot()) liveLocationSlot()->stopListen({});
    liveLocationSlot().reset();
}

QCoro::Task<> LiveLocation::initialize()
{
    if (m_initialised) co_return;
    // Set before the wait, so an overlapping second call returns at once; close() clears it for
    // the next sign-in.
    m_initialised = true;
    if (Registry::instance().applicationService().getLiveLocationTracking()) co_await switchLiveLocationTracking(true);
}

QCoro::Task<> LiveLocation::switchLiveLocationTracking(bool on)
{
    Registry::instance().applicationService().setLiveLocationTracking(on);
    // The wish is recorded and announced before the permission question, so the settings show the
    // switch while the user is still deciding.
    m_requested = on;
    Q_EMIT stateChanged();
    if (!on) {
        stopListen({});
        co_return;
    }
    QPointer<LiveLocation> self(this);
    const bool granted = co_await LocationProvider::isLocationPermissionGranted();
    if (!self) co_return;
    if (!granted) {
        // m_requested stays true here: the switch remains on and stopReason() explains why nothing
        // is shared.
        self->stopListen(QStringLiteral("no location permission"));
        co_return;
    }
    // Switched off again while the permission was asked.
    if (!self->m_requested) co_return;
    self->startListen();
}

void LiveLocation::close()
{
    Registry::instance().applicationService().setLiveLocationTracking(false);
    m_requested = false;
    m_initialised = false;
    stopListen({});
}

void LiveLocation::startListen()
{
    // A second pair of connections would send every position twice.
    if (m_sharing) return;
    PositionSource &source = LocationProvider::positionSource();
    // Distances do not carry over from an earlier run of sharing; the first message after a start
    // is measured from (0, 0).
    m_lastSent.reset();
    // Both signals are connected before startUpdates(), so nothing emitted during the start is
    // missed.
    m_positions = connect(&source, &PositionSource::positionUpdated, this, &LiveLocation::send);
    m_errors = connect(&source, &PositionSource::updateFailed, this, [this](const QString &error) {
        Utils::logError(QStringLiteral("=== Location Provider === ERROR: ") + error);
        stopListen(error);
        // One restart at a time: an error that comes while a restart is already waiting adds no
        // second one.
        if (m_requested && !m_restartPending) spawn(this, restartLater());
    });
    if (!source.startUpdates()) {
        Utils::logError(QStringLiteral("=== Location Provider === _startListen: no position stream"));
        stopListen(QStringLiteral("no position stream"));
        return;
    }
    m_sharing = true;
    m_stopReason.clear();
    Q_EMIT sharingChanged(true);
    Q_EMIT stateChanged();
}

void LiveLocation::stopListen(const QString &reason)
{
    disconnect(m_positions);
    disconnect(m_errors);
    m_stopReason = reason;
    // sharingChanged() and the source's stop happen only if sharing was running; stateChanged()
    // goes out regardless, since the reason may have changed.
    if (m_sharing) {
        m_sharing = false;
        LocationProvider::positionSource().stopUpdates();
        Q_EMIT sharingChanged(false);
    }
    Q_EMIT stateChanged();
}

QCoro::Task<> LiveLocation::restartLater()
{
    m_restartPending = true;
    QPointer<LiveLocation> self(this);
    // A true result also means the object still exists, which is why self is used below without
    // another check.
    const bool passed = co_await delay(kRestartAfter, self);
    if (!passed) co_return;
    // Cleared before the tests below, so a later stream error can schedule a restart even if this
    // one has nothing to do.
    self->m_restartPending = false;
    // Switched off (or on again by hand) meanwhile: nothing to restart.
    if (!self->m_requested || self->m_sharing) co_return;
    self->startListen();
}

Json LiveLocation::message(const GeoPosition &p, const QString &authToken, std::optional<map::LatLng> last)
{
    Json m = Json::object();
    m["AuthToken"] = authToken.toStdString();
    m["Type"] = "Client";
    m["TypeID"] = kTypeLiveLocation.toStdString();
    m["Latitude"] = p.point.latitude;
    m["Longitude"] = p.point.longitude;
    m["Altitude"] = p.altitude;
    m["Timestamp"] = p.timestamp;
    m["Accuracy"] = p.accuracy;
    m["Heading"] = p.heading;
    m["HeadingAccuracy"] = p.headingAccuracy;
    m["Speed"] = p.speed;
    m["SpeedAccuracy"] = p.speedAccuracy;
    m["IsMocked"] = p.mocked;
    m["DistanceBefore"] = map::haversineMeters(last.value_or(map::LatLng{}), p.point);
    return m;
}

void LiveLocation::send(const GeoPosition &position)
{
    const auto auth = Data::authInfo();
    if (!auth || auth->token.isEmpty() || auth->uid.isEmpty()) return; // nobody signed in: dropped
    Json m = message(position, auth->token, m_lastSent);
    Registry::instance().channel().send(m);
    // Only positions handed to the channel move this point. One dropped for lack of a sign-in adds
    // its distance to the next message sent.
    m_lastSent = position.point;
}

} // namespace kx
