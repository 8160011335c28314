/*
 * Checks the records that describe the signed-in user: the credentials in AuthInfo, the
 * preferences in UserSetting, and the feature switches in AccountFunctions that the settings hold.
 * Each is read from a map and written back, and the tests fix which defaults apply on which path.
 * An object built by its constructor and one read from an empty map can differ, so the two are
 * checked apart. A value of the wrong type throws, but the account mode falls back instead.
 */
#include "models/auth_info.h"
#include "models/user_setting.h"
#include "models_test_util.h"

using namespace kx;

namespace {

class IdentityTest : public kxtest::ModelsTest {};

// Gives the names of the switches that are on, in the order toJson writes them, so the expected
// lists below depend on that order as well. A value that is not a boolean would make get throw.
QStringList onSwitches(const AccountFunctions &f)
{
    QStringList on;
    const Json j = f.toJson();
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.value().get<bool>()) on << QString::fromStdString(it.key());
    return on;
}

} // namespace

TEST_F(IdentityTest, AuthInfoRoundTripHoldsTheTokenTwice)
{
    AuthInfo a;
    a.name = "Mira";
    a.phone = "5550100";
    a.countryCode = "49";
    a.uid = "u-me";
    a.kavendrixId = "mira";
    a.headline = "Hi";
    a.tokenSignIn = "sign-in";
    a.recoveryEmail = "m@example.org";
    a.token = "tok";
    const QString text = a.toString();
    // The token goes out under both TOKEN, in first place, and AUTH_TOKEN, in last place.
    EXPECT_EQ(text, R"({"TOKEN":"tok","AUTH_UID":"u-me","AUTH_KAVENDRIXID":"mira","AUTH_NAME":"Mira",)"
                    R"("AUTH_PHONE":"5550100","AUTH_COUNTRY_CODE":"49","AUTH_HEADLINE":"Hi",)"
                    R"("AUTH_TOKEN_SIGN_IN":"sign-in","RECOVERY_EMAIL":"m@example.org","AUTH_TOKEN":"tok"})");
    const AuthInfo back = AuthInfo::fromJson(json::parse(text));
    EXPECT_EQ(back.toString(), text);
    EXPECT_TRUE(back.isAuthToken());
}

TEST_F(IdentityTest, AuthInfoSignedInNeedsTokenAndUser)
{
    // Only AUTH_TOKEN is read back. A map with TOKEN alone leaves token empty, and so does not
    // count as signed in.
    EXPECT_FALSE(AuthInfo::fromJson(Json::parse(R"({"TOKEN":"t"})")).isAuthToken());
    EXPECT_EQ(AuthInfo::fromJson(Json::parse(R"({"TOKEN":"t"})")).token, "");
    // Token and user id are both needed; either one alone is not enough.
    EXPECT_FALSE(AuthInfo::fromJson(Json::parse(R"({"AUTH_TOKEN":"t"})")).isAuthToken());
    EXPECT_FALSE(AuthInfo::fromJson(Json::parse(R"({"AUTH_UID":"u"})")).isAuthToken());
    EXPECT_TRUE(AuthInfo::fromJson(Json::parse(R"({"AUTH_UID":"u","AUTH_TOKEN":"t"})")).isAuthToken());
    EXPECT_THROW(AuthInfo::fromJson(Json::parse(R"({"AUTH_PHONE":5550100})")), JsonTypeError);

    AuthInfo a = AuthInfo::fromJson(Json::parse(R"({"AUTH_UID":"u","AUTH_TOKEN":"t","AUTH_NAME":"n"})"));
    // Clears the record in place, and does not ask whether it is empty: afterwards it writes the
    // same text as a new one.
    a.empty();
    EXPECT_EQ(a.toString(), AuthInfo().toString());
}

TEST_F(IdentityTest, SettingsDefaults)
{
    const UserSetting fresh;
    // The constructor starts as ANONYMOUS, but reading a map without a mode gives SIMPLE.
    EXPECT_EQ(fresh.accountMode, AccountMode::ANONYMOUS);
    const UserSetting read = UserSetting::fromJson(Json::object());
    EXPECT_EQ(read.language, "en");
    EXPECT_EQ(read.theme, "Light");
    EXPECT_EQ(read.enableTouchPinLock, 1);
    EXPECT_EQ(read.newMessageSignal, 0);
    // Joining the four texts tests them at once, since the result is empty only if each part is.
    EXPECT_EQ(read.recoveryEmail + read.tempEmail + read.loginPhone1 + read.loginPhone2, "");
    EXPECT_EQ(read.accountMode, AccountMode::SIMPLE);
    EXPECT_FALSE(read.autoMergeContacts);
    // With no AccountFunctions key the switches take the constructor's defaults, not the shorter
    // set that AccountFunctions::fromJson gives for an empty map.
    EXPECT_EQ(json::dump(read.accountFunctions.toJson()), json::dump(AccountFunctions().toJson()));
}

TEST_F(IdentityTest, SwitchesFromAMapDifferFromTheConstantDefaults)
{
    EXPECT_EQ(onSwitches(AccountFunctions()),
              QStringList({"ObjectManageAccess", "ObjectTileview", "ObjectVisibility", "ObjectSecurity",
                           "ObjectEnableFeedback", "ObjectCategory", "ObjectTimespan", "BottomMenu", "SwipingMenu",
                           "SwitchAccount"}));
    // From an empty map three switches are on, against ten from the constructor. ObjectTileview,
    // for one, is on above and off here.
    EXPECT_EQ(onSwitches(AccountFunctions::fromJson(Json::object())),
              QStringList({"ObjectManageAccess", "BottomMenu", "SwitchAccount"}));
    const auto set = AccountFunctions::fromJson(
        Json::parse(R"({"ObjectManageAccess":false,"SwitchAccount":false,"BottomMenu":false,"LongPressMenu":true})"));
    // ObjectManageAccess and SwitchAccount stay on although the map says false, while BottomMenu
    // follows the map and goes off.
    EXPECT_EQ(onSwitches(set), QStringList({"ObjectManageAccess", "SwitchAccount", "LongPressMenu"}));
    EXPECT_EQ(set.toJson().at("ObjectManageAccess"), true);
    // The map as received is kept in raw, so it can disagree with the value that toJson writes.
    EXPECT_EQ(set.raw.at("ObjectManageAccess"), false);
    EXPECT_EQ(AccountFunctions::fromJson(Json::parse("[1]")).objectTileview, true); // not a map: defaults
    EXPECT_THROW(AccountFunctions::fromJson(Json::parse(R"({"Channel":"true"})")), JsonTypeError);
    EXPECT_THROW(AccountFunctions::fromJson(Json::parse(R"({"Channel":1})")), JsonTypeError);
    // Fixes the number of switches written, so adding or removing one means changing this count
    // too.
    EXPECT_EQ(AccountFunctions().toJson().size(), 29u);
}

TEST_F(IdentityTest, AccountModeParsing)
{
    struct Case {
        Json value;
        AccountMode mode;
    };
    // Names match in any case. An unknown name, null or a number gives SIMPLE and does not throw.
    const Case cases[] = {
        {"simple", AccountMode::SIMPLE}, {"Advanced", AccountMode::ADVANCED}, {"ANONYMOUS", AccountMode::ANONYMOUS},
        {"expert", AccountMode::SIMPLE}, {nullptr, AccountMode::SIMPLE},      {1, AccountMode::SIMPLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(UserSetting::parseAccountMode(c.value), c.mode);
    }
    EXPECT_EQ(debugText(AccountMode::ADVANCED), "AccountMode.ADVANCED");
}

TEST_F(IdentityTest, SettingsStoredFormAndServerText)
{
    const Json stored = kxtest::fixture(QStringLiteral("models_settings.json"));
    const UserSetting s = UserSetting::fromJson(stored);
    EXPECT_EQ(s.language, "de");
    EXPECT_EQ(s.accountMode, AccountMode::ADVANCED);
    EXPECT_TRUE(s.autoMergeContacts);
    EXPECT_TRUE(s.accountFunctions.channel);
    EXPECT_EQ(kxtest::keysOf(s.toJson()),
              QStringList({"Language", "Theme", "EnableTouchPinLock", "NewMessageSignal", "TempEmail", "RecoveryEmail",
                           "LoginPhone1", "LoginPhone2", "AccountFunctions", "AccountMode", "AutoMergeContacts"}));
    // Writing, reading and writing again must give the same text, so nothing is lost in the stored
    // form.
    EXPECT_EQ(json::dump(UserSetting::fromJson(s.toJson()).toJson()), json::dump(s.toJson()));
    // The server text is shorter than the stored form: it leaves out both login phones and the
    // account functions.
    EXPECT_EQ(s.toString(), R"({"Language":"de","Theme":"Dark","EnableTouchPinLock":0,"NewMessageSignal":1,)"
                            R"("TempEmail":"t@example.org","RecoveryEmail":"r@example.org","AccountMode":"advanced",)"
                            R"("AutoMergeContacts":true})");
    for (const char *bad : {R"({"EnableTouchPinLock":"1"})", R"({"AutoMergeContacts":1})", R"({"Language":7})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UserSetting::fromJson(Json::parse(bad)), JsonTypeError);
    }
}
