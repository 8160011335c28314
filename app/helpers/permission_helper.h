#pragma once
// Asks for a device permission, explaining first why the app wants it.
// Instances hold no state: `co_await PermissionHelper().requestPermission(this, PermissionType::Camera)`.
#include "platform/permissions.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace kx {

enum class PermissionType {
    Contact,
    Location,
    Photo,
    Camera,
    Microphone,
    Notification,
    SystemAlertWindow,
    Storage,
    ManageExternalStorage,
};

QString toString(PermissionType type); // "PermissionType.Camera"
DevicePermission devicePermissionOf(PermissionType type);

class PermissionHelper {
public:
    // True when the permission is, or becomes, granted. Never throws: errors
    // are printed and answer false.
    QCoro::Task<bool> requestPermission(QWidget *context, PermissionType type) const;
    // Asks the system directly, without the explanation; platform errors pass on.
    QCoro::Task<bool> requestAskPermission(PermissionType type) const;

    // How location consent is asked (the location service's own check once it
    // exists); by default the platform's location permission.
    using LocationCheck = std::function<QCoro::Task<bool>()>;
    static void setLocationPermissionCheck(LocationCheck check);
    static void reset();

    static QString titleKey(PermissionType type);
    static QString descriptionKey(PermissionType type);

private:
    QCoro::Task<PermissionStatus> getPermissionStatus(PermissionType type) const;
    static QString translate(const QWidget *context, const QString &key);
};

} // namespace kx
