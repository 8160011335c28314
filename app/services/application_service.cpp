/*
 * Keeps small persistent entries in two places: the identity, own user and REST address go through
 * the keyring or the preference store, settings and switches through one box of JSON values. Box
 * access runs through get() and set(), which do nothing useful until init() has opened the box, so
 * init() comes before any call that needs stored settings. Loading at start-up fills the shared
 * Data state from these entries, and the per-user keys are in turn built from the user held there.
 * Failures of the preference store are logged or replaced by defaults, not thrown to the caller.
 */
#include "services/application_service.h"
#include "providers/ws/change_bus.h"
#include "registry.h"

#include "config/config.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/search_option.h"
#include "models/user_setting.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/exception_text.h"
#include "platform/preferences.h"
#include "providers/api/general_api.h"
#include "providers/api/object_api.h"
#include "providers/ws/ws_channel.h"
#include "services/secret_store.h"
#include "spawn.h"

namespace kx {
namespace {

std::unique_ptr<ApplicationService> &applicationServiceSlot()
{
    static std::unique_ptr<ApplicationService> s;
    return s;
}

// Logged once per process: from then on the identity lives in the preference file.
bool warnedNoKeyring = false;

// Preference writes are not reported to the caller either.
void setPreference(const QString &key, const QString &value)
{
    // Swallowed so that the caller's remaining steps still run. The warning names the key but not
    // the value, which can be the identity in clear text.
    try {
        Preferences::setValue(key, value);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ApplicationService: the preference %1 was not written: %2")
                              .arg(key, exceptionText(std::current_exception(), 500)));
    }
}

void removePreference(const QString &key)
{
    try {
        if (Preferences::contains(key)) Preferences::remove(key);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ApplicationService: the preference %1 was not removed: %2")
                              .arg(key, exceptionText(std::current_exception(), 500)));
    }
}

} // namespace

// These keys carry no server or user prefix. "RestURL" lies in the preference store, so it is one
// entry for all servers; the other two lie in the box, whose own name contains the server.
const QString ApplicationService::kRestUrlKey = QStringLiteral("RestURL");
const QString ApplicationService::kAppLanguageKey = QStringLiteral("AppLanguage");
const QString ApplicationService::kUserAgreementKey = QStringLiteral("UserAgreement");

ApplicationService &ApplicationService::instance()
{
    if (!applicationServiceSlot()) applicationServiceSlot() = std::make_unique<ApplicationService>();
    return *applicationServiceSlot();
}

// References obtained from instance() dangle after this. The next instance() builds a new service
// without a box, so init() has to run again before settings can be read.
void ApplicationService::reset()
{
    applicationServiceSlot().reset();
    warnedNoKeyring = false;
}

// --- keys ---

QString ApplicationService::serverKey(const QString &suffix) { return (Config::serverName + suffix).toUpper(); }

// The key follows whoever is in Data at the moment of the call: id "ab1" with "_SearchOption"
// gives "AB1_SEARCHOPTION". With no user set it is the bare suffix, "_SEARCHOPTION".
QString ApplicationService::userKey(const QString &suffix)
{
    const auto &user = Data::user();
    return ((user ? user->objectID : QString()) + suffix).toUpper();
}

// Names the entry in the keyring as well as in the preference store, which lets reading and
// clearing look in both places with one key.
QString ApplicationService::tokenKey() { return serverKey(QStringLiteral("_token")); }
QString ApplicationService::userObjectKey() { return serverKey(QStringLiteral("_user")); }
QString ApplicationService::boxName() { return serverKey(QStringLiteral("_kavendrix")); }
QString ApplicationService::settingsKey() { return serverKey(QStringLiteral("_userSettings")); }
QString ApplicationService::lockKey() { return serverKey(QStringLiteral("_TouchLockScreen")); }
QString ApplicationService::sinceTimeMomentKey() { return userKey(QStringLiteral("_SinceTimeMoment")); }
QString ApplicationService::liveLocationTrackingKey() { return userKey(QStringLiteral("_LiveLocationTracking")); }
QString ApplicationService::searchOptionKey() { return userKey(QStringLiteral("_SearchOption")); }

// --- settings box ---

QCoro::Task<> ApplicationService::init() { m_box = co_await BoxStore::instance().openBox<Json>(boxName()); }

// Both tests are needed: the pointer is null before init(), and a box held here can have been
// closed since.
bool ApplicationService::isOpen() const { return m_box && m_box->isOpen(); }

Json ApplicationService::get(const QString &key) const
{
    if (!isOpen()) return nullptr;
    // The value is copied out, so changing the result does not change the box; use set() for that.
    const auto value = m_box->get(key);
    return value ? *value : Json();
}

void ApplicationService::set(const QString &key, Json value)
{
    if (!isOpen()) return;
    spawn(m_box->put(key, std::make_shared<Json>(std::move(value))));
}

std::optional<bool> ApplicationService::getBool(const QString &key) const
{
    const Json value = get(key);
    // Only a real boolean counts. A stored 1 or "true" gives nullopt, which the switch getters
    // turn into false.
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

void ApplicationService::remove(const QString &key)
{
    if (!isOpen()) return;
    spawn(m_box->deleteKey(key));
}

// --- identity and own user ---

QCoro::Task<> ApplicationService::saveAuthInfo(AuthInfo authInfo)
{
    const QString key = tokenKey();
    const QString text = authInfo.toString();
    if (co_await SecretStore::current().write(key, text)) {
        // A copy from a run without a keyring must not outlive this one.
        removePreference(key);
    } else {
        if (!warnedNoKeyring) {
            warnedNoKeyring = true;
            Utils::logWarning(QStringLiteral("No keyring answers: the sign-in is kept in the preference file %1, "
                                             "readable by this user only")
                                  .arg(Preferences::filePath()));
        }
        // Reached only when the keyring refused the write; the identity is then stored as plain
        // JSON text under the same key.
        setPreference(key, text);
    }
    setPreference(kRestUrlKey, Config::restUrl);
}

QCoro::Task<AuthInfo> ApplicationService::getAuthInfo()
{
    const QString key = tokenKey();
    try {
        // Any status other than Found leads to the preference store, so a keyring that does not
        // answer is treated like one without the entry.
        const SecretStore::ReadResult secret = co_await SecretStore::current().read(key);
        // Nothing in the keyring: an identity kept in clear is still taken.
        const QString text = secret.status == SecretStore::Status::Found ? secret.value : Preferences::string(key);
        if (text.isEmpty()) co_return AuthInfo();
        const Json map = json::parse(text);
        // Text can be valid JSON and still no identity, such as "[1]" or "12"; fromJson only gets
        // an object.
        if (!map.is_object()) co_return AuthInfo();
        co_return AuthInfo::fromJson(map);
    } catch (...) {
        // A damaged identity means being signed out.
        co_return AuthInfo();
    }
}

QCoro::Task<QString> ApplicationService::getAuthTokenLocal()
{
    // Gives the token as stored. The switch to the sign-in token in
    // loadAuthenticateDataFromLocal() happens in memory only and does not show here.
    const AuthInfo info = co_await getAuthInfo();
    co_return info.token;
}

QCoro::Task<QString> ApplicationService::getRestURLLocal()
{
    // A failing read and an empty entry end the same way, with the configured address.
    try {
        const QString stored = Preferences::string(kRestUrlKey);
        if (!stored.isEmpty()) co_return stored;
    } catch (...) {
    }
    co_return Config::restUrl;
}

QCoro::Task<> ApplicationService::clearAuthToken()
{
    // Both places are cleared, whichever one the last save used; a copy left in either would be
    // read by getAuthInfo() and bring the identity back.
    const QString key = tokenKey();
    co_await SecretStore::current().remove(key);
    removePreference(key);
}

// Nothing is awaited before the reference is used, and a QCoro task starts at once, so the user
// need not outlive the call.
QCoro::Task<> ApplicationService::saveUserAuthenticate(const ObjectModel &user)
{
    setPreference(userObjectKey(), user.toString());
    co_return;
}

QCoro::Task<> ApplicationService::loadAuthenticateDataFromLocal()
{
    auto auth = std::make_shared<AuthInfo>(co_await getAuthInfo());
    // Set before the token check, so without a usable token Data holds the identity just read
    // while its user and settings stay untouched.
    Data::authInfo() = auth;
    if (!auth->isAuthToken()) co_return;
    // Data shares this object, so the new token is visible there too. With token "A" and sign-in
    // token "B", Data ends up with "B".
    if (!auth->tokenSignIn.isEmpty() && auth->tokenSignIn != auth->token) auth->token = auth->tokenSignIn;

    // The cached object is preferred because it is the full record; the placeholder below has only
    // what the identity knows and is not written to the cache here.
    ObjectModelPtr user = CacheLookup::current().object(auth->uid);
    if (!user) {
        user = ObjectModel::empty(auth->uid);
        user->objectTypeID = ObjectTypes::User;
        user->name = auth->name;
        user->description = auth->headline;
        user->kavendrixId = auth->kavendrixId;
    }
    Data::setUser(user);
    // Read from the box, so these are the defaults if init() has not run yet.
    Data::setUserSettings(std::make_shared<UserSetting>(getUserSettings()));
}

// --- account settings ---

UserSetting ApplicationService::getUserSettings() const
{
    const Json stored = get(settingsKey());
    if (!stored.is_object()) return UserSetting();
    try {
        return UserSetting::fromJson(stored);
    } catch (...) {
        Utils::logWarning(QStringLiteral("ApplicationService: the stored settings are not readable: ")
                          + exceptionText(std::current_exception(), 500));
        return UserSetting();
    }
}

void ApplicationService::setUserSettings(const UserSetting &settings) { set(settingsKey(), settings.toJson()); }

QCoro::Task<> ApplicationService::loadUserSettingFromServer()
{
    const APIResult result = co_await GeneralAPI::instance().getUserSettingsRequest();
    if (!result.success) co_return;
    const Json *map = json::find(result.data, "UserSetting");
    if (!map || !map->is_object()) co_return;
    std::shared_ptr<UserSetting> settings;
    try {
        // Parsed completely before Data or the box is touched, so an unreadable answer cannot
        // leave the two half updated.
        settings = std::make_shared<UserSetting>(UserSetting::fromJson(*map));
    } catch (...) {
        Utils::logWarning(QStringLiteral("ApplicationService: the server's settings are not readable: ")
                          + exceptionText(std::current_exception(), 500));
        co_return;
    }
    Data::setUserSettings(settings);
    // Dropped silently while the box is closed; Data then has the new settings for this run only.
    setUserSettings(*settings);
}

// --- switches ---

void ApplicationService::setTouchIDPinLockScreen(bool on) { set(lockKey(), on); }

bool ApplicationService::getTouchIDPinLockScreen() const { return getBool(lockKey()).value_or(false); }

void ApplicationService::setAppLanguage(const QString &language) { set(kAppLanguageKey, ss(language)); }

std::optional<QString> ApplicationService::getAppLanguage() const
{
    const Json value = get(kAppLanguageKey);
    if (!value.is_string()) return std::nullopt;
    return qs(value.get<std::string>());
}

void ApplicationService::setUserAgreement() { set(kUserAgreementKey, true); }

bool ApplicationService::getUserAgreement() const { return getBool(kUserAgreementKey).value_or(false); }

void ApplicationService::setLiveLocationTracking(bool on) { set(liveLocationTrackingKey(), on); }

bool ApplicationService::getLiveLocationTracking() const { return getBool(liveLocationTrackingKey()).value_or(false); }

void ApplicationService::setSearchOption(const SearchOption &option) { set(searchOptionKey(), option.toJson()); }

// --- moments ---

QCoro::Task<> ApplicationService::checkNewMoment()
{
    const Json stored = get(sinceTimeMomentKey());
    qint64 since = stored.is_number_integer() ? stored.get<qint64>() : 0;
    // An absent, non-integer, zero or negative entry ends up below 1 and becomes the start of
    // today: at 14:30 the count begins at 00:00 of the same day. A stored 1700000000000 is used as
    // it is.
    if (since < 1) since = Clock::now().date().startOfDay().toMSecsSinceEpoch();
    const qint64 count = co_await ObjectAPI::instance().checkNewMomentRequest(since);
    // Written even when the count is 0, which clears an older number. It precedes the notification
    // so that listeners read the new count.
    Data::newMoments() = count;
    Utils::logScreen(QStringLiteral("Data.newMoments: %1").arg(count), 1);
    if (count > 0) Registry::instance().bus().notifyChanged(ObjectEventId::KeyNewMoments);
}

void ApplicationService::setSinceTimeMoment()
{
    // Without new moments the stored time stays where it was. Otherwise it moves to now and the
    // count drops to 0, so a second call in a row does nothing.
    if (Data::newMoments() <= 0) return;
    set(sinceTimeMomentKey(), Clock::nowMs());
    Data::newMoments() = 0;
}

// --- sign-out ---

QCoro::Task<> ApplicationService::clear()
{
    // Only stored entries go; Data keeps what it holds in memory. The two box removals are started
    // without waiting, so awaiting clear() does not wait for them.
    remove(lockKey());
    remove(settingsKey());
    co_await clearAuthToken();
    removePreference(userObjectKey());
}

} // namespace kx
