#pragma once
// What the app shell, the application state holder and the welcome route ask
// of services in other parts of the app (the application cache service, the
// user endpoints, the location, notification, share and call services, the
// data helper), through Registry::appServices(). The base answers as the
// desktop does without those services (mostly nothing); start-up wires in
// the real ones.
#include <QCoroTask>
#include <QString>

namespace kx {

struct APIResult;

// The running program's package information (its version block).
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;     // "2.5.17"
    QString buildNumber; // "4"
};

class AppServices {
public:
    virtual ~AppServices();

    // --- start-up and lifecycle ---
    // The version this build was made with.
    virtual PackageInfo packageInfo();
    // Root start and end: local notifications (whose message listener runs
    // on the desktop too, showing nothing), received shared content, the
    // system call screen (nothing to do on the desktop).
    virtual void registerLocalNotification() {}
    virtual void cancelLocalNotification() {}
    virtual void registerSharingIntent() {}
    virtual void cancelSharingIntent() {}
    virtual void initializeCallKit() {}
    // The home screen opened (a user is signed in): live-location sharing
    // resumes when its stored switch is on.
    virtual QCoro::Task<> initializeLocation();
    // Stores live-location sharing as off and stops the position stream
    // (also at sign-out, while the switch still names the leaving user).
    virtual QCoro::Task<> closeLocation();

    // --- sign-out ---
    virtual QCoro::Task<> setAppLanguage(QString language);
    virtual QCoro::Task<> setUserAgreement();
    // Removes the stored identity, user, lock switch and settings.
    virtual QCoro::Task<> clearApplicationData();
    // The server's sign-out with the current token, not awaited.
    virtual void userSignOut();

    // --- restore at the welcome route ---
    // Restores Data's identity, user and settings from local storage.
    virtual QCoro::Task<> loadAuthenticateDataFromLocal();
    // The data load after a sign-in.
    virtual QCoro::Task<> loadDataAfterSignIn();
    // Whether the PIN or biometric lock is switched on.
    virtual bool touchIdPinLockScreen() { return false; }

    // --- sign-in ---
    // Sets and stores the identity and the own user object of a sign-in
    // answer; completes once Data holds them.
    virtual QCoro::Task<> storageAuthenticate(const APIResult &result, QString countryCode, QString phone);
    // Stores the PIN or biometric lock switch.
    virtual void setTouchIDPinLockScreen(bool) {}
};

} // namespace kx
