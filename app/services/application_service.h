#pragma once
// What the app keeps across runs beside the caches: the signed-in identity,
// the own user object and the REST address in the preference store, and the
// account settings and a few switches of the device and of the signed-in
// user in the settings box (<SERVER>_KAVENDRIX). The only reader and writer
// of these entries.
//
// The identity goes to the system keyring (SecretStore) under its preference
// key; where no keyring answers it goes to the preference file, which only
// its owner can read, and the log says so once. A plain-text identity found
// in the preference file is still read.
//
// Box reads give null and box writes are dropped until init() has opened the
// settings box; the preference entries work at any time. Keys built from the
// server name or the user id are upper-cased as a whole.
#include "platform/json.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace kx {

class AuthInfo;
class ObjectModel;
class UserSetting;
class SearchOption;
template <typename T>
class Box;

class ApplicationService {
public:
    static const QString kRestUrlKey;       // "RestURL"
    static const QString kAppLanguageKey;   // "AppLanguage"
    static const QString kUserAgreementKey; // "UserAgreement"

    // The process's one is Registry::applicationService(); a renewed one
    // (tests) leaves the box with the store.
    ApplicationService() = default;
    ApplicationService(const ApplicationService &) = delete;
    ApplicationService &operator=(const ApplicationService &) = delete;

    // --- keys ---
    // (serverName + suffix) upper-cased: the identity, own user, box name,
    // settings and lock keys.
    static QString serverKey(const QString &suffix);
    // (Data::user()'s id + suffix) upper-cased: the per-user entries.
    static QString userKey(const QString &suffix);
    static QString tokenKey();                // <SERVER>_TOKEN
    static QString userObjectKey();           // <SERVER>_USER
    static QString boxName();                 // <SERVER>_KAVENDRIX
    static QString settingsKey();             // <SERVER>_USERSETTINGS
    static QString lockKey();                 // <SERVER>_TOUCHLOCKSCREEN
    static QString sinceTimeMomentKey();      // <USER>_SINCETIMEMOMENT
    static QString liveLocationTrackingKey(); // <USER>_LIVELOCATIONTRACKING
    static QString searchOptionKey();         // <USER>_SEARCHOPTION

    // --- settings box ---
    // Opens the box by its name and keeps it (the same box when already open).
    QCoro::Task<> init();
    bool isOpen() const;
    // Null when absent or while the box is not open.
    Json get(const QString &key) const;
    // Started, not awaited; a read right after sees the new value.
    void set(const QString &key, Json value);
    std::optional<bool> getBool(const QString &key) const;
    void remove(const QString &key);

    // --- identity and own user (preference store) ---
    // Writes the identity, then "RestURL" = Config::restUrl.
    QCoro::Task<> saveAuthInfo(AuthInfo authInfo);
    // The stored identity; the empty one when there is none or it cannot be read.
    QCoro::Task<AuthInfo> getAuthInfo();
    QCoro::Task<QString> getAuthTokenLocal();
    // Stored "RestURL", else Config::restUrl.
    QCoro::Task<QString> getRestURLLocal();
    QCoro::Task<> clearAuthToken();
    QCoro::Task<> saveUserAuthenticate(const ObjectModel &user);
    // Restores Data's identity, user (the cached object, else a placeholder
    // from the identity) and settings. The in-memory token becomes the
    // sign-in token when that differs; the stored entry stays as it is.
    QCoro::Task<> loadAuthenticateDataFromLocal();

    // --- account settings ---
    // Stored settings, else the defaults (account mode ANONYMOUS).
    UserSetting getUserSettings() const;
    void setUserSettings(const UserSetting &settings);
    // Takes the server's settings into Data and the box; any failure changes nothing.
    QCoro::Task<> loadUserSettingFromServer();

    // --- switches ---
    void setTouchIDPinLockScreen(bool on);
    bool getTouchIDPinLockScreen() const;
    void setAppLanguage(const QString &language);
    std::optional<QString> getAppLanguage() const; // only a stored text
    void setUserAgreement();
    bool getUserAgreement() const; // only a stored bool
    void setLiveLocationTracking(bool on);
    bool getLiveLocationTracking() const;
    void setSearchOption(const SearchOption &option);

    // --- moments ---
    // Counts the feed items since the moments were last seen (today's local
    // midnight when never) into Data::newMoments(); announces KeyNewMoments
    // when there are any.
    QCoro::Task<> checkNewMoment();
    // Marks them seen now; nothing while Data::newMoments() is 0.
    void setSinceTimeMoment();

    // Sign-out: the lock switch and settings leave the box, the identity and
    // own user the preference store. "AppLanguage", "UserAgreement",
    // "RestURL" and the per-user entries stay.
    QCoro::Task<> clear();

private:
    std::shared_ptr<Box<Json>> m_box;
    // Logged once: from then on the identity lives in the preference file.
    bool m_warnedNoKeyring = false;
};

} // namespace kx
