/*
 * Answers permission questions from a probe of the position service for location and from fixed
 * values for the rest, while the fake answers from its maps. A desktop location request stores its
 * outcome in m_locationAgreed, which later status calls consult. Without a position service,
 * location is therefore Restricted until it has been requested and Granted afterwards.
 */
#include "platform/permissions.h"

#include <QGeoPositionInfoSource>

namespace kx {
namespace {

bool locationRefused()
{
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // A missing source counts as not refused here, whereas locationStatus() reports it as
    // Restricted.
    return source && source->error() == QGeoPositionInfoSource::AccessError;
}

PermissionStatus locationStatus()
{
    // Created without a parent, the source belongs to the caller, and the unique_ptr frees it on
    // return.
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source) return PermissionStatus::Restricted;
    if (source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods)
        return PermissionStatus::Denied;
    if (source->error() == QGeoPositionInfoSource::AccessError) return PermissionStatus::Denied;
    return PermissionStatus::Granted;
}

} // namespace

QString permissionStatusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::Granted: return QStringLiteral("granted");
    case PermissionStatus::Denied: return QStringLiteral("denied");
    case PermissionStatus::PermanentlyDenied: return QStringLiteral("permanentlyDenied");
    case PermissionStatus::Restricted: return QStringLiteral("restricted");
    case PermissionStatus::Limited: return QStringLiteral("limited");
    }
    // Reached just for a value outside the enum; leaving out `default` lets the compiler warn
    // about an unhandled status.
    return {};
}

QCoro::Task<PermissionStatus> DesktopPermissionService::status(DevicePermission permission)
{
    switch (permission) {
    case DevicePermission::Contacts:
    case DevicePermission::SystemAlertWindow: co_return PermissionStatus::Restricted;
    case DevicePermission::Location:
        // The service is probed anew on each call, so an earlier agreement does not hide a refusal
        // that came later.
        if (m_locationAgreed && !locationRefused()) co_return PermissionStatus::Granted;
        co_return locationStatus();
    default: co_return PermissionStatus::Granted;
    }
}

QCoro::Task<PermissionStatus> DesktopPermissionService::request(DevicePermission permission)
{
    // Nothing to ask on the desktop: the answer is the status as it stands.
    // A machine without a position service refuses nobody, though: the person
    // agreed, and a place can still be chosen on the map. Only a service that
    // turned the app away refuses.
    if (permission == DevicePermission::Location) {
        // Each request overwrites the flag, so a refusal also takes back an earlier agreement.
        m_locationAgreed = !locationRefused();
        co_return m_locationAgreed ? PermissionStatus::Granted : PermissionStatus::Denied;
    }
    co_return co_await status(permission);
}

QCoro::Task<PermissionStatus> FakePermissionService::status(DevicePermission permission)
{
    auto it = statuses.find(permission);
    co_return it == statuses.end() ? PermissionStatus::Denied : it->second;
}

QCoro::Task<PermissionStatus> FakePermissionService::request(DevicePermission permission)
{
    requested.push_back(permission);
    // The scripted outcome is written into `statuses` so that it lasts: with Denied before and
    // Granted scripted, this request and later status() calls answer Granted.
    if (auto it = afterRequest.find(permission); it != afterRequest.end()) statuses[permission] = it->second;
    co_return co_await status(permission);
}

bool FakePermissionService::openAppSettings()
{
    ++settingsOpened;
    return true;
}

} // namespace kx
