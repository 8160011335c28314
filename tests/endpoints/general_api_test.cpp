// GeneralAPI against the stand-in server: each operation's request as the
// server recorded it and the answer as its callers read it; the search's
// conditional keys; the device id and push tokens on the desktop; answers
// the configuration and the settings cannot take.
#include "api_general_object_fixture.h"

#include "helpers/storage_helper.h"
#include "root_zone.h"
#include "models/category_search_hierarchy.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "providers/api/endpoint_guid.h"

#include <QRegularExpression>
#include <QTest>

using namespace kx;
using namespace kxtest;
using namespace kxtest::genobj;
namespace GeneralG = kx::EndpointGuid::General;

namespace {

// Looks the instance up on each call instead of keeping a reference, so a test that calls
// GeneralAPI::reset() asks for it anew on its next operation.
GeneralAPI &generalApi() { return GeneralAPI::instance(); }

ObjectModelPtr model(const Json &map) { return ObjectModel::fromJson(map); }

class GeneralApiTest : public EndpointTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the two assignments after it are what the tests start
        // from.
        EndpointTest::SetUp();
        // Version and device ID are pinned because expected bodies spell them out: the
        // saveDeviceInfo case wants "2.5.17+4" and "dev-1", and the token posts want "dev-1" too.
        // A change here has to be carried into those texts.
        Config::clientVersion = QStringLiteral("2.5.17+4");
        Data::refererDeviceId() = QStringLiteral("dev-1");
    }

    std::vector<EndpointCase> passThroughCases();
};

std::vector<EndpointCase> GeneralApiTest::passThroughCases()
{
    return {
        {"getUserSettingsRequest", GeneralG::getUserSettingsRequest,
         [this] {
             // Settings other than the defaults are stored beforehand, so reading "de" back shows
             // that the answer came from the server. The request body is empty: the account is not
             // named in it.
             es().userSettings[kAna] = Json{{"Language", "de"}, {"Theme", "Dark"}};
         },
         [] { return generalApi().getUserSettingsRequest(); }, "{}",
         [](const APIResult &r) {
             EXPECT_EQ(UserSetting::fromJson(r.data["UserSetting"]).language, QStringLiteral("de"));
         }},
        {"accountSetInterestRequest",
         GeneralG::accountSetInterestRequest,
         {},
         [] {
             return generalApi().accountSetInterestRequest({"c-food", "c-sport"});
         },
         R"({"Categories":["c-food","c-sport"]})",
         [this](const APIResult &) {
             EXPECT_EQ(es().interests[kAna], QStringList({"c-food", "c-sport"}));
         }},
        {"accountRegisterRecoveryEmailRequest",
         GeneralG::accountRegisterRecoveryEmailRequest,
         {},
         [] { return generalApi().accountRegisterRecoveryEmailRequest("ana@example.org"); },
         R"({"Email":"ana@example.org"})",
         [this](const APIResult &) { EXPECT_EQ(es().recoveryEmails[kAna], QStringLiteral("ana@example.org")); }},
        {"createBusinessRequest",
         GeneralG::createBusinessRequest,
         {},
         [] { return generalApi().createBusinessRequest("Ana Ltd", "Bread daily"); },
         R"({"Name":"Ana Ltd","TagLine":"Bread daily"})",
         [this](const APIResult &r) {
             // The ID of the new account is known only from the answer, so the model is read from
             // there first and its objectID is then looked for among the sub-accounts. The tag
             // line sent as TagLine comes back as the description.
             const auto account = ObjectModel::fromJson(r.data["Object"]);
             EXPECT_EQ(account->name, QStringLiteral("Ana Ltd"));
             EXPECT_EQ(account->description, QStringLiteral("Bread daily"));
             // The new account is one of Ana's sub-accounts from now on.
             const APIResult subs = run(generalApi().getSubAccountsRequest());
             ASSERT_TRUE(subs.success);
             // Asserted and not merely expected, because the next line indexes the first element.
             // A failing ASSERT leaves only this lambda, not the test that runs the table.
             ASSERT_EQ(subs.data["SubAccounts"].size(), 1u);
             EXPECT_EQ(subs.data["SubAccounts"][0]["ObjectID"], ss(account->objectID));
         }},
        {"getSubAccountsRequest",
         GeneralG::getSubAccountsRequest,
         {},
         [] { return generalApi().getSubAccountsRequest(); },
         "{}",
         [](const APIResult &r) { EXPECT_TRUE(r.data["SubAccounts"].is_array()); }},
        {"applicationCreateAppConnectRequest",
         GeneralG::applicationCreateAppConnectRequest,
         {},
         [] { return generalApi().applicationCreateAppConnectRequest("reg-1", std::nullopt); },
         R"({"RegistrationID":"reg-1","AccountID":null})",
         [this](const APIResult &) { EXPECT_EQ(es().devices[kAna]["RegistrationID"], "reg-1"); }},
        {"saveDeviceInfo",
         GeneralG::saveDeviceInfo,
         {},
         [] {
             // The caller passes just the device map. It travels nested under DeviceInfo, with the
             // device ID and the client version that SetUp pinned added beside it.
             return generalApi().saveDeviceInfo(Json{{"Model", "PC"}, {"Cores", 8}});
         },
         R"({"DeviceInfo":{"Model":"PC","Cores":8},"DeviceId":"dev-1","Version":"2.5.17+4"})",
         [this](const APIResult &) { EXPECT_EQ(es().devices[kAna]["DeviceId"], "dev-1"); }},
        {"updateFCMToken", GeneralG::updateFCMToken, [] { GeneralAPI::pushToken() = QStringLiteral("  fcm-1\n"); },
         [] { return generalApi().updateFCMToken(); }, R"({"DeviceId":"dev-1","Fcm":"fcm-1","Platform":"linux"})",
         [this](const APIResult &) { EXPECT_EQ(es().devices[kAna]["Fcm"], "fcm-1"); }},
        {"searchObjectRequest",
         GeneralG::searchObjectRequest,
         {},
         [] { return generalApi().searchObjectRequest({.search = "shop"}); },
         R"({"Search":"shop","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})",
         [](const APIResult &r) {
             // Objects is keyed by object ID, while the groups of ListView hold lists of IDs that
             // refer to it. The comparison with a one-element array also shows that "shop" matches
             // nothing besides Ben's bucket. Owners come in a map of their own, keyed by owner ID.
             ASSERT_TRUE(r.data["Objects"].contains(kBenBucket));
             EXPECT_EQ(r.data["ListView"]["Groups"][0]["ObjectIDs"], Json::array({kBenBucket}));
             EXPECT_TRUE(r.data["OwnerObjects"].contains(kBen));
             EXPECT_TRUE(r.data["ParentObjects"].is_object());
         }},
        {"categorySearchHierarchy", GeneralG::categorySearchHierarchy,
         [this] { es().categories = kxtest::fixture("models_categories.json")["Categories"]; },
         [] { return generalApi().categorySearchHierarchy(); }, "{}",
         [](const APIResult &r) {
             // The whole data is parsed, not a field of it. The categories are asserted before
             // they are dereferenced, and the text for "c-cakes" is the path of names from the top
             // category down to it, joined with slashes.
             const auto tree = CategorySearchHierarchy::fromJson(r.data);
             ASSERT_TRUE(tree.categories);
             EXPECT_EQ(getCategoryTreeText("c-cakes", *tree.categories), QStringLiteral("Food/Bakery/Cakes"));
         }},
        {"objectWatchRequest",
         GeneralG::objectWatchRequest,
         {},
         [] { return generalApi().objectWatchRequest(kBenBucket); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002"})",
         [this](const APIResult &) { EXPECT_TRUE(es().watched[kAna].contains(kBenBucket)); }},
        {"objectStopWatchRequest", GeneralG::objectStopWatchRequest, [this] { es().watched[kAna].insert(kBenBucket); },
         [] { return generalApi().objectStopWatchRequest(kBenBucket); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002"})",
         [this](const APIResult &) { EXPECT_FALSE(es().watched[kAna].contains(kBenBucket)); }},
        {"accessListAccessRequest", GeneralG::accessListAccessRequest,
         [this] {
             // A pending request by Ben for Ana's bucket. The call asks for the entries of that
             // bucket as Ana, so the ObjectID here must equal the one passed to the call, or the
             // list would come back without it.
             es().accessEntries.push_back(Json{{"ObjectID", kAnaBucket},
                                               {"ObjectTypeID", kBucketType},
                                               {"ObjectOwnerID", kAna},
                                               {"AccessorID", kBen},
                                               {"AccessorTypeID", kUserType},
                                               {"Role", "Viewer"},
                                               {"Status", "Pending"},
                                               {"UpdatedAt", 5}});
         },
         [] { return generalApi().accessListAccessRequest({kAnaBucket}); },
         R"({"ObjectIDs":["a0000000-0000-4000-8000-000000000001"]})",
         [](const APIResult &r) {
             auto list = ObjectAccessEntityList::fromJson(r.data["Document"]);
             const auto entries = list.getListObjectAccessEntity(kAnaBucket);
             // The size is asserted because entries[0] is read next.
             ASSERT_EQ(entries.size(), 1);
             EXPECT_EQ(entries[0].accessorID, QString::fromLatin1(kBen));
             EXPECT_TRUE(entries[0].isPending());
         }},
        {"accessObjectRequest",
         GeneralG::accessObjectRequest,
         {},
         [this] { return generalApi().accessObjectRequest({model(stored(kBenBucket))}, kAna, kUserType); },
         R"({"Items":[{"ObjectID":"b0000000-0000-4000-8000-000000000002","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d",
            "ObjectOwnerID":"1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b","AccessorID":"7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c",
            "AccessorTypeID":"d3dcc4c3-45e9-4160-bed4-a36be214471d","Role":null}]})",
         [this](const APIResult &) {
             ASSERT_FALSE(es().accessEntries.empty());
             const Json &entry = es().accessEntries.back();
             EXPECT_EQ(entry["ObjectID"], kBenBucket);
             EXPECT_EQ(entry["AccessorID"], kAna);
             EXPECT_EQ(entry["Status"], "Pending");
         }},
        {"accessGetShareCodeRequest",
         GeneralG::accessGetShareCodeRequest,
         {},
         [] { return generalApi().accessGetShareCodeRequest(kAnaBucket, kBucketType); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000001","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"})",
         [this](const APIResult &r) {
             // The code is made by the server, so it can be checked only for being present and for
             // opening the object it was issued for.
             const QString code = json::readString(r.data, "ShareCode");
             ASSERT_FALSE(code.isEmpty());
             // Ben reaches the object through the code.
             const QString benToken = server.state().issueToken(kBen);
             // The signed-in identity is shared state in Data::authInfo(), and uid and token must
             // change together for the next request to go out as Ben.
             Data::authInfo()->uid = kBen;
             Data::authInfo()->token = benToken;
             const APIResult access = run(generalApi().accessGetShareAccessRequest(code));
             // Ana is put back before the result is asserted. A failing ASSERT returns at once,
             // and were the restore placed after it, the remaining cases of the table would run as
             // Ben.
             Data::authInfo()->uid = kAna;
             Data::authInfo()->token = token;
             ASSERT_TRUE(access.success) << access.message.toStdString();
             EXPECT_EQ(access.data["Document"]["ObjectID"], kAnaBucket);
         }},
        {"accessGetShareAccessRequest", GeneralG::accessGetShareAccessRequest,
         [this] {
             es().shareCodes["CODE-2"] = Json{{"ObjectID", kBenBucket}, {"Role", "Viewer"}};
         },
         [] { return generalApi().accessGetShareAccessRequest("CODE-2"); }, R"({"ShareCode":"CODE-2"})",
         [](const APIResult &r) { EXPECT_EQ(r.data["Document"]["ObjectID"], kBenBucket); }},
        {"accountApproveSignInRequest",
         GeneralG::accountApproveSignInRequest,
         {},
         [] { return generalApi().accountApproveSignInRequest("sign-1"); },
         R"({"Type":"server","TypeID":"8528C5F1-DB1D-42D6-BB4D-D7D08198CF52","SignInToken":"sign-1"})",
         [this](const APIResult &) { EXPECT_TRUE(es().approvedSignIns.contains("sign-1")); }},
        {"getLoginTokenDetailsRequest",
         GeneralG::getLoginTokenDetailsRequest,
         {},
         [] { return generalApi().getLoginTokenDetailsRequest("lt-1"); },
         R"({"LoginTokenID":"lt-1"})",
         [](const APIResult &r) { EXPECT_FALSE(json::readString(r.data, "Message").isEmpty()); }},
        {"approveLoginWebExtRequest",
         GeneralG::approveLoginWebExtRequest,
         {},
         [] { return generalApi().approveLoginWebExtRequest("lt-1"); },
         R"({"LoginTokenID":"lt-1"})",
         [this](const APIResult &r) {
             EXPECT_FALSE(json::readString(r.data, "Message").isEmpty());
             EXPECT_TRUE(es().approvedLoginTokens.contains("lt-1"));
         }},
        {"getTunnelTokenDetailsRequest", GeneralG::getTunnelTokenDetailsRequest,
         [this] {
             // The token "tt-1" is mapped to an object owned by Ben and marked private; the
             // details answer still carries it as Object, and its name is what the check reads.
             es().tunnels["tt-1"] = object("c0000000-0000-4000-8000-00000000000a",
                                           "f8d5566e-ce54-4892-9722-e02914736666", kBen, "Ben's desk", "private");
         },
         [] { return generalApi().getTunnelTokenDetailsRequest("tt-1"); }, R"({"TunnelTokenID":"tt-1"})",
         [](const APIResult &r) {
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->name, QStringLiteral("Ben's desk"));
         }},
        {"approveTunnelTokenRequest",
         GeneralG::approveTunnelTokenRequest,
         [this] { es().tunnels["tt-1"] = Json::object(); },
         [] { return generalApi().approveTunnelTokenRequest("tt-1"); },
         R"({"TunnelTokenID":"tt-1"})",
         {}},
        {"accountLoginTunnelWebRequest",
         GeneralG::accountLoginTunnelWebRequest,
         {},
         [] { return generalApi().accountLoginTunnelWebRequest("tun-1"); },
         R"({"TunnelID":"tun-1","CreateOneTimeUseToken":false})",
         [](const APIResult &r) {
             // The session and the address are made by the server, so only their form is checked.
             // The call leaves out the one-time token argument, which goes out as
             // CreateOneTimeUseToken false, and the answer accordingly holds a null
             // OneTimeUseToken.
             EXPECT_TRUE(json::readString(r.data, "TunnelUrl").startsWith("https://"));
             EXPECT_FALSE(json::readString(r.data, "TunnelSession").isEmpty());
             EXPECT_EQ(json::readString(r.data, "AccessRole"), QStringLiteral("Viewer"));
             EXPECT_TRUE(r.data["OneTimeUseToken"].is_null());
         }},
        {"getListWebResourceRequest", GeneralG::getListWebResourceRequest,
         [this] {
             es().webResources = Json::array({Json{{"Name", "Wiki"}}});
         },
         [] { return generalApi().getListWebResourceRequest(); }, "{}",
         [](const APIResult &r) { EXPECT_EQ(r.data["Resources"][0]["Name"], "Wiki"); }},
        {"notificationDeleteRequest all", GeneralG::notificationDeleteRequest,
         [this] {
             // One message for each receiver in the same list: deleting all as Ana must remove m-1
             // and leave Ben's m-2. No item list is passed, so Items is expected as null.
             server.state().messages["n-1"] = Json::array(
                 {Json{{"MessageID", "m-1"}, {"ReceiverID", kAna}}, Json{{"MessageID", "m-2"}, {"ReceiverID", kBen}}});
         },
         [] { return generalApi().notificationDeleteRequest(true); }, R"({"DeleteAll":true,"Items":null})",
         [this](const APIResult &) {
             EXPECT_EQ(server.state().messages["n-1"], Json::array({Json{{"MessageID", "m-2"}, {"ReceiverID", kBen}}}));
         }},
        {"notificationDeleteRequest some", GeneralG::notificationDeleteRequest,
         [this] {
             // Both messages are Ana's this time, so it is the item list that decides: m-3 is
             // named and goes, m-1 is not named and stays.
             server.state().messages["n-1"] = Json::array(
                 {Json{{"MessageID", "m-1"}, {"ReceiverID", kAna}}, Json{{"MessageID", "m-3"}, {"ReceiverID", kAna}}});
         },
         [] { return generalApi().notificationDeleteRequest(false, QStringList{"m-3"}); },
         R"({"DeleteAll":false,"Items":["m-3"]})",
         [this](const APIResult &) {
             EXPECT_EQ(server.state().messages["n-1"], Json::array({Json{{"MessageID", "m-1"}, {"ReceiverID", kAna}}}));
         }},
        {"getLanguageRequest", GeneralG::getLanguageRequest,
         [this] {
             es().languages["de"] = Json{{"Filter", "Filtern"}};
         },
         [] { return generalApi().getLanguageRequest("de"); }, R"({"LangCode":"de"})",
         [](const APIResult &r) { EXPECT_EQ(r.data["Document"]["Filter"], "Filtern"); }},
    };
}

TEST_F(GeneralApiTest, EveryOperationSendsItsBodyAndReadsItsAnswer)
{
    // The Platform sent by updateFCMToken follows this setting, and its case expects "linux".
    // Setting it here keeps the result from depending on the system the tests run on.
    Config::operatingSystem = QStringLiteral("linux");
    runCases(passThroughCases());
}

TEST_F(GeneralApiTest, AnswersTheOperationsDoNotReadAreHandedOnUnchanged)
{
    Config::operatingSystem = QStringLiteral("linux");
    // The same calls meet a list of mixed values and then a bare text in place of the usual
    // object. These operations leave the reading of fields to their callers, so a strange shape
    // must reach the caller as it is and not become a failure. The table is built afresh for each
    // run.
    runPassThrough(passThroughCases(), Json::array({1, "two", nullptr}));
    runPassThrough(passThroughCases(), Json("text"));
}

// Config is read straight after run() returns, with no further waiting, so the values must already
// be in place when the result arrives.
TEST_F(GeneralApiTest, ServerConfigurationIsAppliedBeforeTheResultIsHandedBack)
{
    // Upper case on purpose: Config::notificationReceiverId must end up as "abc-1", while
    // Config::server keeps the value as sent, "ABC-1". Code comparing receiver IDs has to know
    // which of the two it holds.
    es().config["NotificationReceiverID"] = "ABC-1";
    es().config["WebSocketPingInterval"] = 45;
    const APIResult r = run(generalApi().loadServerConfig());
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(sent(GeneralG::loadServerConfig), (Json{{"ClientVersion", "2.5.17+4"}}));
    EXPECT_EQ(Config::wsUrl, server.wsUrl());
    EXPECT_EQ(Config::restUrl, server.restUrl());
    // The upload address is not compared with one the server hands out but built here from its
    // host and port, with the scheme https and the fixed path CloudServer/file.
    EXPECT_EQ(Config::uploadFileUrl, QStringLiteral("https://%1/CloudServer/file/").arg(server.hostAndPort()));
    EXPECT_EQ(Config::notificationReceiverId, QStringLiteral("abc-1"));
    EXPECT_EQ(Config::webSocketPingInterval, 45);
    EXPECT_EQ(Config::server.value("NotificationReceiverID"), QStringLiteral("ABC-1"));
}

// Answers the configuration cannot take give a failed result, never an
// exception; what decodeFromJson took before its error stays.
TEST_F(GeneralApiTest, ServerConfigurationTheAppCannotTakeFails)
{
    struct Case {
        const char *name;
        Json envelope;
        const char *message;       // part of the result's message
        const char *receiverAfter; // Config::notificationReceiverId afterwards
    };
    // All but one of these fail before a setting is taken, so the receiver stays "keep". In
    // "locales not a list" the Document itself is usable: "NEW" is taken and lowered to "new", and
    // only then does SupportedLocales fail, its value being a text that even when parsed yields a
    // string and no list.
    const Case cases[] = {
        {"data is a list", Json{{"Success", true}, {"Data", Json::array({1})}}, "expected object", "keep"},
        {"data is a text", Json{{"Success", true}, {"Data", "config"}}, "expected object", "keep"},
        {"no Document", Json{{"Success", true}, {"Data", Json{{"Other", 1}}}}, "Document", "keep"},
        {"Document is a list", Json{{"Success", true}, {"Data", Json{{"Document", Json::array()}}}}, "Document",
         "keep"},
        {"locales not a list",
         Json{{"Success", true},
              {"Data", Json{{"Document", Json{{"NotificationReceiverID", "NEW"}, {"SupportedLocales", "\"en\""}}}}}},
         "SupportedLocales", "new"},
        {"refused", Json{{"Success", false}, {"ResponseStatus", Json{{"Message", "Maintenance"}}}}, "Maintenance",
         "keep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset in each round because a failed load can leave a changed value behind: after the
        // locales case it is "new", and the refused case that follows expects "keep".
        Config::notificationReceiverId = QStringLiteral("keep");
        const Json envelope = c.envelope;
        // The handler returns the full envelope, Success flag included, so that refusals can be
        // played as well. It captures its own copy, since it stays installed after this round's
        // variables are gone.
        server.setHandler(GeneralG::loadServerConfig, TestServer::Access::Anyone,
                          [envelope](TestServer::Call &) { return envelope; });
        const APIResult r = run(generalApi().loadServerConfig());
        EXPECT_FALSE(r.success);
        // Only a part of the message is compared; for the broken shapes that part names the
        // offending key or the expected type, and for a refusal it is the server's own text.
        EXPECT_TRUE(r.message.contains(QLatin1String(c.message))) << r.message.toStdString();
        EXPECT_EQ(r.code, QString());
        EXPECT_EQ(Config::notificationReceiverId, QString::fromLatin1(c.receiverAfter));
        EXPECT_EQ(Config::restUrl, server.restUrl());
    }
}

// Saving has two effects: the server stores the settings, and the answer replaces
// Data::userSettings(). The test checks the request, then the local copy, then what a separate
// load returns.
TEST_F(GeneralApiTest, SavedSettingsBecomeTheServersCopy)
{
    UserSetting mine;
    mine.language = QStringLiteral("fr");
    mine.theme = QStringLiteral("Dark");
    const APIResult r = run(generalApi().saveUserSettingsRequest(mine.toString()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // The settings travel as one JSON text inside Data, not as a nested object, which is why the
    // string itself is compared.
    EXPECT_EQ(sent(GeneralG::saveUserSettingsRequest), (Json{{"Data", ss(mine.toString())}}));
    ASSERT_TRUE(Data::userSettings());
    EXPECT_EQ(Data::userSettings()->language, QStringLiteral("fr"));
    EXPECT_EQ(Data::userSettings()->theme, QStringLiteral("Dark"));
    // Stored on the server: read back by the next load.
    const APIResult loaded = run(generalApi().getUserSettingsRequest());
    EXPECT_EQ(UserSetting::fromJson(loaded.data["UserSetting"]).language, QStringLiteral("fr"));
}

TEST_F(GeneralApiTest, SettingsAnswersAreReadOrRefusedWithoutAnException)
{
    struct Case {
        const char *name;
        Json data;
        bool success;
        const char *languageAfter; // "old": Data::userSettings unchanged
        bool logged;               // "(configurationRequest) : ..." sent to the server
    };
    // UserSetting is looked at first and Document.Data second. If neither is there, or
    // Document.Data is null, the save still succeeds and the old settings stay; a list as data
    // counts as having neither. A value that is present but of the wrong shape fails and is
    // logged. A text is refused even when it holds valid settings JSON, as in "UserSetting is a
    // text".
    const Case cases[] = {
        {"UserSetting", Json{{"UserSetting", Json{{"Language", "it"}}}}, true, "it", false},
        {"Document.Data", Json{{"Document", Json{{"Data", Json{{"Language", "es"}}}}}}, true, "es", false},
        {"UserSetting before Document",
         Json{{"Document", Json{{"Data", Json{{"Language", "es"}}}}}, {"UserSetting", Json{{"Language", "it"}}}}, true,
         "it", false},
        {"Document.Data null", Json{{"Document", Json{{"Data", nullptr}}}}, true, "old", false},
        {"neither", Json{{"Other", 1}}, true, "old", false},
        {"data is a list", Json::array({1}), true, "old", false},
        {"UserSetting is a list", Json{{"UserSetting", Json::array({1})}}, false, "old", true},
        {"UserSetting is a text", Json{{"UserSetting", "{\"Language\":\"it\"}"}}, false, "old", true},
        {"Document.Data is a text", Json{{"Document", Json{{"Data", "x"}}}}, false, "old", true},
        {"a setting of the wrong type", Json{{"UserSetting", Json{{"Language", 5}}}}, false, "old", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object in each round, so that "old" afterwards means this round changed nothing,
        // and not that an earlier language happened to survive.
        auto old = std::make_shared<UserSetting>();
        old->language = QStringLiteral("old");
        Data::setUserSettings(old);
        serverLogs.clear();
        const Json data = c.data;
        // The answer is the same whatever is posted, which is why default settings will do for the
        // save below.
        server.setHandler(GeneralG::saveUserSettingsRequest, TestServer::Access::User,
                          [data](TestServer::Call &) { return TestServer::ok(data); });
        const APIResult r = run(generalApi().saveUserSettingsRequest(UserSetting().toString()));
        EXPECT_EQ(r.success, c.success) << r.message.toStdString();
        EXPECT_EQ(Data::userSettings()->language, QString::fromLatin1(c.languageAfter));
        if (c.logged) {
            ASSERT_EQ(serverLogs.size(), 1);
            EXPECT_TRUE(serverLogs[0].startsWith("(configurationRequest) : ")) << serverLogs[0].toStdString();
            // The failed result and the server log carry the same text: cutting the 25 characters
            // of the prefix from the log entry must leave exactly the result's message.
            EXPECT_EQ(r.message, serverLogs[0].mid(QStringLiteral("(configurationRequest) : ").size()));
            EXPECT_EQ(r.code, QString());
        } else {
            EXPECT_TRUE(serverLogs.isEmpty());
        }
    }
}

TEST_F(GeneralApiTest, SearchSendsPlaceAreaAndDistanceOnlyWhenSet)
{
    using Args = GeneralAPI::SearchArgs;
    struct Case {
        const char *name;
        Args args;
        const char *body;
    };
    // Latitude and Longitude go as a pair once either is set and not zero: 0.0 with 0.0 sends
    // neither, 0.0 with 8.5 sends both, 47.1 alone sends a null Longitude. The four edges go
    // together in the same way, the unset ones as null. Distance is sent only when positive, so
    // 0.0 and -1.0 both drop out. The other keys appear in each body, with null, an empty text or
    // the paging defaults where nothing was given.
    const Case cases[] = {
        {"nothing set", Args{.search = "tea"},
         R"({"Search":"tea","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"point 0,0 is no point", Args{.latitude = 0.0, .longitude = 0.0, .distance = 0.0},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"one coordinate set sends both", Args{.latitude = 0.0, .longitude = 8.5},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Latitude":0.0,"Longitude":8.5,"Skip":0,"Limit":50})"},
        {"latitude without longitude", Args{.latitude = 47.1},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Latitude":47.1,"Longitude":null,"Skip":0,"Limit":50})"},
        {"north edge alone sends all four", Args{.topLatitude = 48.0},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"LeftLongitude":null,"TopLatitude":48.0,"RightLongitude":null,"BottomLatitude":null,"Skip":0,"Limit":50})"},
        {"negative distance", Args{.distance = -1.0},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"everything",
         Args{.search = "bread",
              .categoryID = "c-bakery",
              .start = 100,
              .end = 200,
              .domains = QStringList{"shops"},
              .latitude = 47.5,
              .longitude = 8.25,
              .leftLongitude = 8.0,
              .topLatitude = 48.0,
              .rightLongitude = 9.0,
              .bottomLatitude = 47.0,
              .distance = 2.5,
              .skip = 50},
         R"({"Search":"bread","CategoryID":"c-bakery","Start":100,"End":200,"Domains":["shops"],"Latitude":47.5,"Longitude":8.25,
            "LeftLongitude":8.0,"TopLatitude":48.0,"RightLongitude":9.0,"BottomLatitude":47.0,"Distance":2.5,"Skip":50,"Limit":50})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const APIResult r = run(generalApi().searchObjectRequest(c.args));
        EXPECT_TRUE(r.success) << r.message.toStdString();
        // The expected body is parsed and dumped again, so line breaks and indentation in the raw
        // strings do not count in the comparison of the two texts.
        EXPECT_EQ(json::dump(sent(GeneralG::searchObjectRequest)), json::dump(json::parse(QByteArray(c.body))));
    }
}

// The stand-in's search: public objects only, by name, category, area, and
// paged by Skip and Limit.
TEST_F(GeneralApiTest, SearchAnswersPublicObjectsPageByPage)
{
    auto &objects = server.state().objects;
    // Sixty rooms exceed the default limit of 50, which forces a second page of 10. Latitudes
    // climb in steps of 0.01 from 47.00 to 47.59, and odd numbers get "c-tea", giving 30 of each
    // category.
    for (int i = 0; i < 60; ++i) {
        // The number is padded to two digits so that the last group of the ID keeps its twelve
        // characters: 7 ends in "07".
        const std::string id =
            "d0000000-0000-4000-8000-0000000000" + QString::number(i).rightJustified(2, '0').toStdString();
        Json o = object(id.c_str(), kBucketType, kBen, "Tea room", "public");
        o["Latitude"] = 47.0 + i / 100.0;
        o["Longitude"] = 8.0;
        o["CategoryID"] = i % 2 ? "c-tea" : "c-other";
        objects[id] = o;
    }
    const APIResult first = run(generalApi().searchObjectRequest({.search = "tea room"}));
    const APIResult second = run(generalApi().searchObjectRequest({.search = "tea room", .skip = 50}));
    ASSERT_TRUE(first.success && second.success);
    EXPECT_EQ(first.data["Objects"].size(), 50u);
    EXPECT_EQ(second.data["Objects"].size(), 10u);
    // Sizes alone would not reveal overlapping pages, so each key of the second page is looked up
    // in the first.
    for (auto it = second.data["Objects"].begin(); it != second.data["Objects"].end(); ++it)
        EXPECT_FALSE(first.data["Objects"].contains(it.key()));

    const APIResult tea = run(generalApi().searchObjectRequest({.search = "tea", .categoryID = "c-tea"}));
    EXPECT_EQ(tea.data["Objects"].size(), 30u);
    // The top edge 47.095 lies between room 9 at 47.09 and room 10 at 47.10, so no room sits on it
    // and rounding cannot tip the count. The bottom edge equals the latitude of room 0, which must
    // be included: rooms 0 to 9 make 10.
    const APIResult area = run(generalApi().searchObjectRequest(
        {.search = "tea", .leftLongitude = 7.5, .topLatitude = 47.095, .rightLongitude = 8.5, .bottomLatitude = 47.0}));
    EXPECT_EQ(area.data["Objects"].size(), 10u);
    EXPECT_FALSE(area.data["Objects"].contains(kAnaBucket));
}

TEST_F(GeneralApiTest, DeviceIdIsMadeOnceAndKeptInThePreferences)
{
    // Drops the ID pinned by SetUp; with it in place no new one would be made.
    Data::refererDeviceId().clear();
    ASSERT_TRUE(run(generalApi().saveDeviceInfo(Json::object())).success);
    const QString made = Data::refererDeviceId();
    // The form of a random UUID, version 4: the third group starts with 4 and the fourth with 8,
    // 9, a or b. Lower case without braces is part of the expectation.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(made)
                    .hasMatch())
        << made.toStdString();
    EXPECT_EQ(sent(GeneralG::saveDeviceInfo)["DeviceId"], ss(made));
    EXPECT_EQ(run(StorageHelper::get(StorageHelper::kUniqueDeviceId)), made);

    // A later process reads it back.
    Data::refererDeviceId().clear();
    ASSERT_TRUE(run(generalApi().saveDeviceInfo(Json::object())).success);
    // Only the copy in memory was cleared, so an equal ID must have come from the preferences; a
    // newly made one would differ.
    EXPECT_EQ(Data::refererDeviceId(), made);
    EXPECT_EQ(sent(GeneralG::saveDeviceInfo)["DeviceId"], ss(made));
}

// The desktop has no push-messaging service: nothing is posted, the
// registration does not fail and nothing is reported as an error.
TEST_F(GeneralApiTest, PushRegistrationOnTheDesktopPostsNothing)
{
    // Both desktop systems go through the same steps. Unlike the next test, this one sets no push
    // token, and that is why nothing is posted.
    for (const char *os : {"windows", "linux"}) {
        SCOPED_TRACE(os);
        Config::operatingSystem = QString::fromLatin1(os);
        Data::refererDeviceId().clear();
        GeneralAPI::reset();
        // Requests recorded in the previous round would otherwise count against the checks for
        // empty lists below.
        server.clearRequests();
        EXPECT_NO_THROW(run(generalApi().updateNotificationToken()));
        // The device ID is made even though no post follows.
        EXPECT_FALSE(Data::refererDeviceId().isEmpty());
        EXPECT_TRUE(server.requestsTo(GeneralG::updateFCMToken).isEmpty());
        EXPECT_TRUE(server.requestsTo(GeneralG::updateAppleApnToken).isEmpty());
        // Awaited directly it answers a failure, and no error is reported:
        // a path the desktop does not have is not a fault.
        QStringList reported;
        // The printer holds a reference to the local list, so it must be removed before this round
        // ends. Only EXPECT checks stand between here and RootZone::reset(), as a failing ASSERT
        // would return with the printer still installed.
        RootZone::setPrinter([&](const QString &text) { reported << text; });
        EXPECT_FALSE(run(generalApi().updateFCMToken()).success);
        run(generalApi().updateNotificationToken());
        // updateNotificationToken() does not wait for the post it starts, so pending events are
        // run while the printer is still in place to catch a late error.
        QCoreApplication::processEvents();
        RootZone::reset();
        EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
        EXPECT_TRUE(server.requestsTo(GeneralG::updateFCMToken).isEmpty());
    }
}

TEST_F(GeneralApiTest, RememberedPushTokenIsPostedTrimmed)
{
    Config::operatingSystem = QStringLiteral("windows");
    // White space on both sides, a tab among it: "tok-9" is what must be posted.
    GeneralAPI::pushToken() = QStringLiteral("\t tok-9 ");
    run(generalApi().updateNotificationToken());
    // Started without waiting: the post completes on the event loop.
    QCoreApplication::processEvents();
    const bool posted = QTest::qWaitFor([&] { return !server.requestsTo(GeneralG::updateFCMToken).isEmpty(); }, 5000);
    // Asserted, since the next line reads the recorded request and needs one to exist. The wait
    // above ends as soon as a post arrives, after five seconds at the latest.
    ASSERT_TRUE(posted);
    EXPECT_EQ(sent(GeneralG::updateFCMToken), (Json{{"DeviceId", "dev-1"}, {"Fcm", "tok-9"}, {"Platform", "windows"}}));
    EXPECT_TRUE(server.requestsTo(GeneralG::updateAppleApnToken).isEmpty());
}

} // namespace
