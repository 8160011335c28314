#pragma once
// The account's settings and its feature switches.
#include "platform/json.h"

#include <QString>

namespace kx {

enum class AccountMode { SIMPLE, ADVANCED, ANONYMOUS };
QString jsonText(AccountMode mode);  // "simple", "advanced", "anonymous"
QString debugText(AccountMode mode); // "AccountMode.SIMPLE"

// 29 feature switches of the account.
class AccountFunctions {
public:
    Json raw = Json::object(); // the map read; empty for the constant defaults

    bool objectTemplate = false;
    bool objectManageAccess = true;
    bool objectTileview = true;
    bool objectVisibility = true;
    bool objectSecurity = true;
    bool objectEnableFeedback = true;
    bool objectLocation = false;
    bool objectCategory = true;
    bool objectTimespan = true;
    bool objectShare = false;
    bool objectCopy = false;
    bool objectMute = false;
    bool objectPin = false;
    bool objectTag = false;
    bool bottomMenu = true;
    bool swipingMenu = true;
    bool tagFilter = false;
    bool savedSearch = false;
    bool switchAccount = true;
    bool channel = false;
    bool tunnel = false;
    bool form = false;
    bool webView = false;
    bool appointment = false;
    bool calendar = false;
    bool contentBucket = false;
    bool messageTemplate = false;
    bool shareLocation = false;
    bool longPressMenu = false;

    // A non-map gives the constant defaults; from a map a missing switch is
    // false ("BottomMenu" true), and "ObjectManageAccess" and "SwitchAccount"
    // are always true. A present non-boolean throws JsonTypeError.
    static AccountFunctions fromJson(const Json &value);
    Json toJson() const; // the 29 switches in declaration order
};

class UserSetting {
public:
    QString language = QStringLiteral("en");
    QString theme = QStringLiteral("Light");
    qint64 enableTouchPinLock = 1;
    qint64 newMessageSignal = 0;
    QString tempEmail;
    QString recoveryEmail;
    QString loginPhone1;
    QString loginPhone2;
    AccountFunctions accountFunctions;
    // Before any settings are loaded; a read map without a valid mode gives SIMPLE.
    AccountMode accountMode = AccountMode::ANONYMOUS;
    bool autoMergeContacts = false;

    static UserSetting fromJson(const Json &map);
    // The form kept in the settings box (11 keys).
    Json toJson() const;
    // The compact text sent to the server (8 keys: no login phones, no switches).
    QString toString() const;

    static AccountMode parseAccountMode(const Json &value);
};

} // namespace kx
