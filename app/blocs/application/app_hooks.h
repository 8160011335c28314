#pragma once
// What the app shell, the application state holder and the welcome route ask
// of services that live in other parts of the app (the application cache
// service, the user endpoints, the location, notification,
// share and call services, the data helper). Each service fills its entry
// when it exists; until then an entry does what the desktop needs without it
// (mostly nothing), so the shell runs on its own.
#include <QCoroTask>
#include <QString>
#include <functional>

namespace kx {

struct APIResult;

// The running program's package information (its version block).
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;     // "2.5.17"
    QString buildNumber; // "4"
};

struct AppHooks {
    // --- start-up and lifecycle ---
    // The package information; default: the version this build was made with.
    std::function<PackageInfo()> packageInfo;
    // Root start and end: local notifications, received shared content, the
    // system call screen. On the desktop none of them has anything to do.
    std::function<void()> registerLocalNotification;
    std::function<void()> cancelLocalNotification;
    std::function<void()> registerSharingIntent;
    std::function<void()> cancelSharingIntent;
    std::function<void()> initializeCallKit;
    // Stores live-location sharing as off and stops the position stream.
    std::function<QCoro::Task<>()> closeLocation;

    // --- sign-out ---
    std::function<QCoro::Task<>(QString language)> setAppLanguage;
    std::function<QCoro::Task<>()> setUserAgreement;
    // Removes the stored identity, user, lock switch and settings.
    std::function<QCoro::Task<>()> clearApplicationData;
    // The server's sign-out, started with the current token and not awaited.
    // Default: the user endpoint's sign-out request.
    std::function<void()> userSignOut;

    // --- restore at the welcome route ---
    // Restores Data's identity, user and settings from local storage.
    std::function<QCoro::Task<>()> loadAuthenticateDataFromLocal;
    // The data load after a sign-in.
    std::function<QCoro::Task<>()> loadDataAfterSignIn;
    // Whether the PIN or biometric lock is switched on.
    std::function<bool()> touchIdPinLockScreen;

    // --- sign-in ---
    // Sets and stores the identity and the own user object of a sign-in
    // answer; completes once Data holds them.
    std::function<QCoro::Task<>(const APIResult &result, QString countryCode, QString phone)> storageAuthenticate;
    // Stores the PIN or biometric lock switch.
    std::function<void(bool on)> setTouchIDPinLockScreen;

    static AppHooks &instance();
    static void reset();
};

// Helpers that run an entry when it is set.
void callHook(const std::function<void()> &f);
QCoro::Task<> awaitHook(std::function<QCoro::Task<>()> f);

} // namespace kx
