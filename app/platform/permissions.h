#pragma once
// Device permissions behind one interface: the desktop implementation and a
// scripted fake for tests. Screens never ask the operating system directly.
#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace kx {

enum class DevicePermission {
    Contacts,
    Location,
    Photos,
    Camera,
    Microphone,
    Notifications,
    SystemAlertWindow,
    Storage,
    ManageExternalStorage,
};

enum class PermissionStatus {
    Granted,
    Denied,
    PermanentlyDenied, // the system no longer asks; only its settings page can grant it
    Restricted,        // not offered on this device
    Limited,
};

QString permissionStatusName(PermissionStatus status);

class PermissionService {
public:
    virtual ~PermissionService() = default;
    virtual QCoro::Task<PermissionStatus> status(DevicePermission permission) = 0;
    // Asks the system; answers the status afterwards.
    virtual QCoro::Task<PermissionStatus> request(DevicePermission permission) = 0;
    // Opens the app's page of the system settings; false when there is none.
    virtual bool openAppSettings() = 0;
};

// Desktop: no phone contacts; location as the positioning service reports it;
// everything else is granted; there is no settings page to open.
class DesktopPermissionService : public PermissionService {
public:
    QCoro::Task<PermissionStatus> status(DevicePermission permission) override;
    QCoro::Task<PermissionStatus> request(DevicePermission permission) override;
    bool openAppSettings() override { return false; }

private:
    // Agreed once, the location stays agreed for the run, as a granted
    // permission stays granted: the explanation is not shown again.
    bool m_locationAgreed = false;
};

// Scripted statuses; records what was asked.
class FakePermissionService : public PermissionService {
public:
    std::map<DevicePermission, PermissionStatus> statuses;     // default Denied
    std::map<DevicePermission, PermissionStatus> afterRequest; // default: unchanged
    std::vector<DevicePermission> requested;
    int settingsOpened = 0;

    QCoro::Task<PermissionStatus> status(DevicePermission permission) override;
    QCoro::Task<PermissionStatus> request(DevicePermission permission) override;
    bool openAppSettings() override;
};

} // namespace kx
