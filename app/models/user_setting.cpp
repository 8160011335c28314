#include "models/user_setting.h"
#include "platform/json_input.h"

#include <array>

namespace kx {

using namespace kx::json;

namespace {

struct Switch {
    const char *key;
    bool AccountFunctions::*field;
    bool whenMissing;
    bool alwaysOn; // not read: on for every account
};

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

AccountFunctions AccountFunctions::fromJson(const Json &value)
{
    AccountFunctions f;
    if (!value.is_object()) return f;
    f.raw = value;
    for (const Switch &s : switches) f.*(s.field) = s.alwaysOn ? true : readBool(value, s.key, s.whenMissing);
    return f;
}

Json AccountFunctions::toJson() const
{
    Json j = Json::object();
    for (const Switch &s : switches) j[s.key] = this->*(s.field);
    return j;
}

AccountMode UserSetting::parseAccountMode(const Json &value)
{
    const QString text = asText(value).toLower();
    if (text == QLatin1String("advanced")) return AccountMode::ADVANCED;
    if (text == QLatin1String("anonymous")) return AccountMode::ANONYMOUS;
    return AccountMode::SIMPLE;
}

UserSetting UserSetting::fromJson(const Json &map)
{
    json::requireObjectOrNull(map, "user setting");
    UserSetting s;
    s.language = readString(map, "Language", QStringLiteral("en"));
    s.theme = readString(map, "Theme", QStringLiteral("Light"));
    s.enableTouchPinLock = readInt(map, "EnableTouchPinLock", 1);
    s.newMessageSignal = readInt(map, "NewMessageSignal", 0);
    s.recoveryEmail = readString(map, "RecoveryEmail");
    s.tempEmail = readString(map, "TempEmail");
    s.loginPhone1 = readString(map, "LoginPhone1");
    s.loginPhone2 = readString(map, "LoginPhone2");
    const Json *functions = find(map, "AccountFunctions");
    s.accountFunctions = AccountFunctions::fromJson(functions ? *functions : Json());
    const Json *mode = find(map, "AccountMode");
    s.accountMode = parseAccountMode(mode ? *mode : Json());
    s.autoMergeContacts = readBool(map, "AutoMergeContacts", false);
    return s;
}

Json UserSetting::toJson() const
{
    Json j = Json::object();
    j["Language"] = ss(language);
    j["Theme"] = ss(theme);
    j["EnableTouchPinLock"] = enableTouchPinLock;
    j["NewMessageSignal"] = newMessageSignal;
    j["TempEmail"] = ss(tempEmail);
    j["RecoveryEmail"] = ss(recoveryEmail);
    j["LoginPhone1"] = ss(loginPhone1);
    j["LoginPhone2"] = ss(loginPhone2);
    j["AccountFunctions"] = accountFunctions.toJson();
    j["AccountMode"] = ss(jsonText(accountMode));
    j["AutoMergeContacts"] = autoMergeContacts;
    return j;
}

QString UserSetting::toString() const
{
    Json j = Json::object();
    j["Language"] = ss(language);
    j["Theme"] = ss(theme);
    j["EnableTouchPinLock"] = enableTouchPinLock;
    j["NewMessageSignal"] = newMessageSignal;
    j["TempEmail"] = ss(tempEmail);
    j["RecoveryEmail"] = ss(recoveryEmail);
    j["AccountMode"] = ss(jsonText(accountMode));
    j["AutoMergeContacts"] = autoMergeContacts;
    return dump(j);
}

} // namespace kx
