/*
 * Maps an account's settings and its function switches to and from JSON through tables that pair
 * each key with a member pointer. UserSetting::fromJson walks kSettingFields and lets std::visit
 * pick the readSetting overload for the member's type; writeSettings walks the same table with
 * settingValue. AccountFunctions is nested as one field and has its own table of switches. A new
 * setting needs a row, and a new member type also needs a place in the variant and both overloads.
 */
#include "models/user_setting.h"
#include "platform/json_input.h"

#include <array>
#include <variant>

namespace kx {

using namespace kx::json;

namespace {

// One row per switch; alwaysOn takes precedence, so whenMissing has no effect in such a row.
struct Switch {
    const char *key;
    bool AccountFunctions::*field;
    bool whenMissing;
    bool alwaysOn; // not read: on for every account
};

// The array size must match the number of rows. Too many rows do not compile, but too few leave
// trailing entries with a null key and a null member pointer, which the loops below would use.
// "BottomMenu" is the only switch read from the map that is on when missing.
const std::array<Switch, 29> switches = {{
    {"ObjectTemplate", &AccountFunctions::objectTemplate, false, false},
    {"ObjectManageAccess", &AccountFunctions::objectManageAccess, true, true},
    {"ObjectTileview", &AccountFunctions::objectTileview, false, false},
    {"ObjectVisibility", &AccountFunctions::objectVisibility, false, false},
    {"ObjectSecurity", &AccountFunctions::objectSecurity, false, false},
    {"ObjectEnableFeedback", &AccountFunctions::objectEnableFeedback, false, false},
    {"ObjectLocation", &AccountFunctions::objectLocation, false, false},
    {"ObjectCategory", &AccountFunctions::objectCategory, false, false},
    {"ObjectTimespan", &AccountFunctions::objectTimespan, false, false},
    {"ObjectShare", &AccountFunctions::objectShare, false, false},
    {"ObjectCopy", &AccountFunctions::objectCopy, false, false},
    {"ObjectMute", &AccountFunctions::objectMute, false, false},
    {"ObjectPin", &AccountFunctions::objectPin, false, false},
    {"ObjectTag", &AccountFunctions::objectTag, false, false},
    {"BottomMenu", &AccountFunctions::bottomMenu, true, false},
    {"SwipingMenu", &AccountFunctions::swipingMenu, false, false},
    {"TagFilter", &AccountFunctions::tagFilter, false, false},
    {"SavedSearch", &AccountFunctions::savedSearch, false, false},
    {"SwitchAccount", &AccountFunctions::switchAccount, true, true},
    {"Channel", &AccountFunctions::channel, false, false},
    {"Tunnel", &AccountFunctions::tunnel, false, false},
    {"Form", &AccountFunctions::form, false, false},
    {"WebView", &AccountFunctions::webView, false, false},
    {"Appointment", &AccountFunctions::appointment, false, false},
    {"Calendar", &AccountFunctions::calendar, false, false},
    {"ContentBucket", &AccountFunctions::contentBucket, false, false},
    {"MessageTemplate", &AccountFunctions::messageTemplate, false, false},
    {"ShareLocation", &AccountFunctions::shareLocation, false, false},
    {"LongPressMenu", &AccountFunctions::longPressMenu, false, false},
}};

} // namespace

// These texts are the ones parseAccountMode recognises, so a mode survives writing and reading.
// The empty result is reached only for a value outside the enumerators.
QString jsonText(AccountMode mode)
{
    switch (mode) {
    case AccountMode::SIMPLE: return QStringLiteral("simple");
    case AccountMode::ADVANCED: return QStringLiteral("advanced");
    case AccountMode::ANONYMOUS: return QStringLiteral("anonymous");
    }
    return {};
}

QString debugText(AccountMode mode) { return QStringLiteral("AccountMode.") + jsonText(mode).toUpper(); }

// Anything but an object returns before the table is walked, so even the always-on switches then
// keep their members' initial values.
AccountFunctions AccountFunctions::fromJson(const Json &value)
{
    AccountFunctions f;
    if (!value.is_object()) return f;
    f.raw = value;
    for (const Switch &s : switches) f.*(s.field) = s.alwaysOn ? true : readBool(value, s.key, s.whenMissing);
    return f;
}

// Writes from the members only; raw is not consulted, so keys without a row in the table are not
// written.
Json AccountFunctions::toJson() const
{
    Json j = Json::object();
    for (const Switch &s : switches) j[s.key] = this->*(s.field);
    return j;
}

// Case does not matter. A missing or unknown mode becomes SIMPLE, so a new mode needs a line here
// as well as in jsonText.
AccountMode UserSetting::parseAccountMode(const Json &value)
{
    const QString text = asText(value).toLower();
    if (text == QLatin1String("advanced")) return AccountMode::ADVANCED;
    if (text == QLatin1String("anonymous")) return AccountMode::ANONYMOUS;
    return AccountMode::SIMPLE;
}

namespace {

using Setting = std::variant<QString UserSetting::*, qint64 UserSetting::*, bool UserSetting::*,
                             AccountFunctions UserSetting::*, AccountMode UserSetting::*>;

// The variant holds a pointer to a member, not a value, so one table serves every UserSetting
// object.
struct SettingField {
    const char *key;
    Setting member;
    bool sent; // part of the text sent to the server
};

// The stored form in order. A missing text, number or switch reads as the
// member's initial value.
constexpr SettingField kSettingFields[] = {
    {"Language", &UserSetting::language, true},
    {"Theme", &UserSetting::theme, true},
    {"EnableTouchPinLock", &UserSetting::enableTouchPinLock, true},
    {"NewMessageSignal", &UserSetting::newMessageSignal, true},
    {"TempEmail", &UserSetting::tempEmail, true},
    {"RecoveryEmail", &UserSetting::recoveryEmail, true},
    {"LoginPhone1", &UserSetting::loginPhone1, false},
    {"LoginPhone2", &UserSetting::loginPhone2, false},
    {"AccountFunctions", &UserSetting::accountFunctions, false},
    {"AccountMode", &UserSetting::accountMode, true},
    {"AutoMergeContacts", &UserSetting::autoMergeContacts, true},
};

// The current value of out doubles as the default. UserSetting::fromJson passes a fresh object, so
// a missing key leaves the initial value.
void readSetting(const Json &map, const char *key, QString &out) { out = readString(map, key, out); }
void readSetting(const Json &map, const char *key, qint64 &out) { out = readInt(map, key, out); }
void readSetting(const Json &map, const char *key, bool &out) { out = readBool(map, key, out); }

// Unlike the overloads above, this one does not fall back on out: a missing key replaces it with a
// default AccountFunctions.
void readSetting(const Json &map, const char *key, AccountFunctions &out)
{
    const Json *v = find(map, key);
    out = AccountFunctions::fromJson(v ? *v : Json());
}

void readSetting(const Json &map, const char *key, AccountMode &out)
{
    const Json *v = find(map, key);
    out = UserSetting::parseAccountMode(v ? *v : Json());
}

// The overloads keep the JSON types apart: a switch is written as true or false and not as a
// number, and a mode as its lower-case text.
Json settingValue(const QString &v) { return ss(v); }
Json settingValue(qint64 v) { return v; }
Json settingValue(bool v) { return v; }
Json settingValue(const AccountFunctions &v) { return v.toJson(); }
Json settingValue(AccountMode v) { return ss(jsonText(v)); }

// With sentOnly set, both login phones and "AccountFunctions" are left out; otherwise every row is
// written.
Json writeSettings(const UserSetting &s, bool sentOnly)
{
    Json j = Json::object();
    // The lambda is compiled once for each member type in the variant, which is how the right
    // settingValue overload is chosen. A type without an overload of its own may fail to compile
    // here.
    for (const SettingField &f : kSettingFields)
        if (f.sent || !sentOnly) std::visit([&](auto member) { j[f.key] = settingValue(s.*member); }, f.member);
    return j;
}

} // namespace

// Keys without a row in kSettingFields are not read, so toJson does not write them back.
UserSetting UserSetting::fromJson(const Json &map)
{
    json::requireObject(map, "user setting");
    UserSetting s;
    for (const SettingField &f : kSettingFields)
        std::visit([&](auto member) { readSetting(map, f.key, s.*member); }, f.member);
    return s;
}

Json UserSetting::toJson() const { return writeSettings(*this, false); }

QString UserSetting::toString() const { return dump(writeSettings(*this, true)); }

} // namespace kx
