/*
 * Checks how the client's settings build up: built-in values first, then addresses derived from a
 * named environment, then values from a server document, and last the update information chosen by
 * operating system. Config and Utils are used through static members, so what one test sets would
 * still be there for the next. The fixture therefore resets both and clears two process
 * environment variables before and after a test, and table-driven tests that change Config call
 * its reset again for each row. Refused values are checked twice over: the old value must still
 * stand, and Utils must hold a warning record about it.
 */
#include "config/config.h"
#include "helpers/utils.h"
#include "platform/input_limits.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace kx;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Environment variables belong to the whole process, so a value inherited from the shell
        // or left by another test would change the addresses and trusted certificates that
        // loadEnvironment sets up.
        qunsetenv("KAVENDRIX_SERVER");
        qunsetenv("KAVENDRIX_EXTRA_CA");
        Config::reset();
        Utils::reset();
        // The sink is set after the Utils reset and captures this fixture, so it must not be
        // called once the fixture is gone; TearDown resets Utils while the fixture still exists.
        Utils::setConsoleSink([this](const QString &line) { console << line; });
    }
    void TearDown() override
    {
        qunsetenv("KAVENDRIX_SERVER");
        qunsetenv("KAVENDRIX_EXTRA_CA");
        Config::reset();
        Utils::reset();
    }
    // Reads the records Utils keeps rather than the console lines, so a test can pick out warnings
    // by level and is not affected by how a line is printed.
    QStringList warnings() const
    {
        QStringList out;
        for (const auto &r : Utils::records())
            if (r.level == LogLevels::WARNING) out << r.message;
        return out;
    }
    QStringList console;
};

// One row of the environment table: the text handed to loadEnvironment and what must follow from
// it.
struct EnvCase {
    const char *setting;
    Environment env;
    const char *serverName;
    const char *host;
    // False just for the PROD row; PROD2 keeps logging on although its name is close.
    bool logging;
};

TEST_F(ConfigTest, EveryEnvironmentHasItsNameHostAndAddresses)
{
    // Names match in any letter case, so "dev2" gives DEV2 and "Staging" gives STAGING. Text that
    // matches no name falls back to LOCAL: "prod3", the empty text and the prefixed
    // "environment.PROD" all end there, with the cloud host and logging on.
    const EnvCase cases[] = {
        {"DEV", Environment::DEV, "cloud", "cloud.kavendrix.com", true},
        {"dev2", Environment::DEV2, "dev2", "dev2.kavendrix.com", true},
        {"PROD", Environment::PROD, "cloud", "cloud.kavendrix.com", false},
        {"Staging", Environment::STAGING, "staging", "staging.kavendrix.com", true},
        {"LOCAL", Environment::LOCAL, "cloud", "cloud.kavendrix.com", true},
        {"vorn", Environment::VORN, "vorn", "vorn.tunnel.kavendrix.com", true},
        {"PROD2", Environment::PROD2, "prod2", "prod2.kavendrix.com", true},
        {"prod3", Environment::LOCAL, "cloud", "cloud.kavendrix.com", true},
        {"", Environment::LOCAL, "cloud", "cloud.kavendrix.com", true},
        {"environment.PROD", Environment::LOCAL, "cloud", "cloud.kavendrix.com", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        // Without this a row could pass on values the row before it left behind; several rows
        // share the cloud host.
        Config::reset();
        Config::loadEnvironment(QString::fromUtf8(c.setting));
        const QString host = QString::fromUtf8(c.host);
        EXPECT_EQ(Config::environment, c.env);
        EXPECT_EQ(Config::serverName, QString::fromUtf8(c.serverName));
        EXPECT_EQ(Config::wsUrl, "wss://" + host + "/CloudServer/wsclient");
        EXPECT_EQ(Config::restUrl, "https://" + host + "/CloudServer/api/");
        EXPECT_EQ(Config::uploadFileUrl, "https://" + host + "/CloudServer/file/");
        EXPECT_EQ(Config::serverRootUrl, "https://" + host + "/CloudServer/");
        EXPECT_EQ(Config::serverRootQRURL(), "https://" + host + "/CloudServer/qr/");
        EXPECT_EQ(Utils::loggingEnabled(), c.logging);
        EXPECT_EQ(Config::operatingSystem, QStringLiteral("linux"));
        EXPECT_TRUE(Config::isDesktop());
    }
}

// Fixes what callers see if they read Config before loadEnvironment has run. The environment
// already reads PROD, yet the REST address names the prod2 host; loading "PROD" is what moves it
// to the cloud host.
TEST_F(ConfigTest, BuiltInValuesBeforeTheEnvironmentIsLoaded)
{
    EXPECT_EQ(Config::environment, Environment::PROD);
    EXPECT_EQ(Config::operatingSystem, QStringLiteral("linux"));
    EXPECT_TRUE(Config::isDesktop());
    EXPECT_EQ(Config::restUrl, QStringLiteral("https://prod2.kavendrix.com/CloudServer/api/"));
    EXPECT_EQ(Config::clientVersion, QStringLiteral(KX_CLIENT_VERSION));
    EXPECT_EQ(Config::supportedLocales, (QStringList{"en", "vi"}));
    // Compared as parsed JSON, so the order of keys and the spacing do not matter.
    EXPECT_EQ(Config::imageCompress,
              Json::parse(R"({"Compress":true,"TargetWidth":1280,"TargetHeight":720,"Quality":100,"Percentage":100})"));
    // The update information is held as JSON text, not as an object, so it has to be parsed before
    // its fields can be checked.
    const Json info = json::parse(Config::appUpdateInfo);
    EXPECT_EQ(info["ForceUpdate"], false);
    EXPECT_TRUE(info["AppStoreUrl"].is_string());
    EXPECT_TRUE(info["PlayStoreUrl"].is_string());
    // The build's own setting names a real environment.
    Config::loadEnvironmentVariables();
    // Guards against a build setting that is misspelt: an unknown name would load LOCAL, and then
    // the loaded name would no longer equal the setting. Both sides are lowered because the
    // setting may be written in any case.
    EXPECT_EQ(environmentName(Config::environment).toLower(), QStringLiteral(KX_BUILD_ENVIRONMENT).toLower());
}

TEST_F(ConfigTest, ServerOverrideOnlyInLocal)
{
    // In LOCAL the variable may hold a host with or without a port. A path, a query or a user part
    // makes the value unusable, and the built-in cloud host is kept. PROD, STAGING and DEV ignore
    // even a well-formed value.
    struct Case {
        const char *setting;
        const char *value;
        const char *expectedRoot;
    } cases[] = {
        {"LOCAL", "127.0.0.1:18443", "https://127.0.0.1:18443/CloudServer/"},
        {"LOCAL", "localhost", "https://localhost/CloudServer/"},
        {"LOCAL", "127.0.0.1:1/evil?x=1", "https://cloud.kavendrix.com/CloudServer/"},
        {"LOCAL", "user@host:1", "https://cloud.kavendrix.com/CloudServer/"},
        {"PROD", "127.0.0.1:18443", "https://cloud.kavendrix.com/CloudServer/"},
        {"STAGING", "127.0.0.1:18443", "https://staging.kavendrix.com/CloudServer/"},
        {"DEV", "127.0.0.1:18443", "https://cloud.kavendrix.com/CloudServer/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.value);
        Config::reset();
        // Must come before loadEnvironment, which is where the override is read. Each row
        // overwrites the value of the row before, and TearDown removes the last one.
        qputenv("KAVENDRIX_SERVER", c.value);
        Config::loadEnvironment(QString::fromUtf8(c.setting));
        EXPECT_EQ(Config::serverRootUrl, QString::fromUtf8(c.expectedRoot));
        EXPECT_TRUE(Config::wsUrl.startsWith("wss://" + QUrl(Config::serverRootUrl).authority() + "/"));
    }
}

// Walks one certificate through the cases in order: variable set outside LOCAL, then LOCAL, then a
// Config reset, then a path with no file. The default SSL configuration is shared by the process,
// so the steps build on each other.
TEST_F(ConfigTest, ExtraCaIsTrustedInLocalOnlyAndVerificationStaysOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath("ca.pem");
    QProcess openssl;
    // Makes a fresh self-signed certificate for the run, so no certificate has to be stored that
    // would expire. The openssl command must be installed; if it cannot start, the wait below
    // returns false and the test stops.
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   dir.filePath("ca.key"), "-out", cert, "-days", "1", "-subj", "/CN=kx-test-ca"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // Gives a null certificate when the file holds none, which the next line turns into a clear
    // stop instead of a misleading trust result.
    const QSslCertificate ca = QSslCertificate::fromPath(cert).value(0);
    ASSERT_FALSE(ca.isNull());

    // Fetches the default configuration again on each call, since defaultConfiguration returns a
    // copy and a stored one would not show later changes.
    const auto trusted = [&] { return QSslConfiguration::defaultConfiguration().caCertificates().contains(ca); };
    // Taken before anything is loaded, to prove later that adding a CA leaves peer verification as
    // it was.
    const auto before = QSslConfiguration::defaultConfiguration().peerVerifyMode();
    qputenv("KAVENDRIX_EXTRA_CA", cert.toUtf8());

    Config::loadEnvironment("PROD2");
    EXPECT_FALSE(trusted());

    Config::loadEnvironment("LOCAL");
    EXPECT_TRUE(trusted());
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), before);
    // The system's own CAs are still trusted next to the extra one.
    EXPECT_GE(QSslConfiguration::defaultConfiguration().caCertificates().size(),
              QSslConfiguration::systemCaCertificates().size());

    // Reset has to take the certificate out again, or it would stay trusted for the rest of the
    // process.
    Config::reset();
    EXPECT_FALSE(trusted());

    qputenv("KAVENDRIX_EXTRA_CA", dir.filePath("missing.pem").toUtf8());
    // Starts the records afresh so that the single warning counted below belongs to the missing
    // file.
    Utils::reset();
    Utils::setConsoleSink([](const QString &) {});
    Config::loadEnvironment("LOCAL");
    EXPECT_FALSE(trusted());
    EXPECT_EQ(warnings().size(), 1);
}

// The full fixture document is applied over LOCAL, so the edge host seen below can come from
// nowhere but the document.
TEST_F(ConfigTest, ServerDocumentOverridesTheBuiltInValues)
{
    Config::loadEnvironment("LOCAL");
    Config::decodeFromJson(kxtest::fixture("server_config.json"));

    EXPECT_EQ(Config::wsUrl, QStringLiteral("wss://edge.kavendrix.com/CloudServer/wsclient"));
    EXPECT_EQ(Config::restUrl, QStringLiteral("https://edge.kavendrix.com/CloudServer/api/"));
    EXPECT_EQ(Config::serverRootUrl, QStringLiteral("https://edge.kavendrix.com/CloudServer/"));
    EXPECT_EQ(Config::serverRootQRURL(), QStringLiteral("https://edge.kavendrix.com/CloudServer/qr/"));
    EXPECT_EQ(Config::uploadFileUrl, QStringLiteral("https://edge.kavendrix.com/CloudServer/file/"));
    EXPECT_EQ(Config::liveKitUrl, QStringLiteral("wss://media2.kavendrix.com"));
    EXPECT_EQ(Config::latestVersion, QStringLiteral("2.5.0+50"));
    EXPECT_EQ(Config::minimumSupportedClientVersion(), QStringLiteral("2.0.0+20"));
    EXPECT_EQ(Config::notificationReceiverId, QStringLiteral("ab5e7d0c-1f2a-4b3c-8d4e-5f6a7b8c9d0e"));
    EXPECT_EQ(Config::formTemplateReceiverId, QStringLiteral("cd5e7d0c-1f2a-4b3c-8d4e-5f6a7b8c9d0e"));
    EXPECT_EQ(Config::saveSearchMessageReceiverId, QStringLiteral("ef5e7d0c-1f2a-4b3c-8d4e-5f6a7b8c9d0e"));
    EXPECT_EQ(Config::suggestionSearchMessageReceiverId, QStringLiteral("015e7d0c-1f2a-4b3c-8d4e-5f6a7b8c9d0e"));
    EXPECT_EQ(Config::supportedLocales, (QStringList{"en", "de"}));
    EXPECT_EQ(Config::webSocketPingInterval, 25);
    EXPECT_EQ(Config::sendLocationTimeInterval, 15);
    // ImageCompress is merged key by key: the document sends Quality 80 and MaxBytes 500000, so
    // Quality changes from 100, MaxBytes is added and the other four keys keep their built-in
    // values. The server map further down still holds the two keys as sent.
    EXPECT_EQ(
        Config::imageCompress,
        Json::parse(
            R"({"Compress":true,"TargetWidth":1280,"TargetHeight":720,"Quality":80,"Percentage":100,"MaxBytes":500000})"));
    EXPECT_EQ(Config::osmTemplateUrl, QStringLiteral("https://maps.kavendrix.com/tile/{z}/{x}/{y}.png"));

    // Every value kept as text, with the two call defaults the document may override.
    EXPECT_EQ(Config::server.value("videocall_waiting"), QStringLiteral("45"));
    EXPECT_EQ(Config::server.value("outgoing_tone_interval"), QStringLiteral("3"));
    EXPECT_EQ(Config::server.value("ReportMissedLangText"), QStringLiteral("1"));
    EXPECT_EQ(Config::server.value("SendLocationTimeInterval"), QStringLiteral("15"));
    EXPECT_EQ(Config::server.value("ImageCompress"), QStringLiteral(R"({"Quality":80,"MaxBytes":500000})"));
    EXPECT_EQ(Config::server.value("TermsOfServiceUrl"), QStringLiteral("https://kavendrix.com/terms"));
    EXPECT_TRUE(warnings().isEmpty());

    const auto info = MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo);
    EXPECT_EQ(info.windowsStoreUrl, QStringLiteral("https://store.kavendrix.com/windows"));
    EXPECT_EQ(info.windowsLatestVersion, QStringLiteral("2.4.0+40"));
    EXPECT_EQ(info.androidLatestVersion, QStringLiteral("2.5.0+50"));
    EXPECT_EQ(info.windowsMinimumVersion, QStringLiteral("2.0.0+20"));
}

TEST_F(ConfigTest, SmallDocumentsChangeOnlyWhatTheyName)
{
    struct Case {
        const char *name;
        const char *document;
        std::function<void()> check;
    };
    // Values that can be read but lie out of range are clamped, while unreadable ones leave the
    // setting alone. 2147484 s would be 2147484000 ms, above the signed 32-bit limit of
    // 2147483647, so it becomes the maximum. 9223372036854775808 is one more than a signed 64-bit
    // number can hold, so it counts as unreadable and 30 stays.
    const Case cases[] = {
        {"ws address kept exactly", R"({"wsURL": "wss://x.kavendrix.com/ws"})",
         [] { EXPECT_EQ(Config::wsUrl, QStringLiteral("wss://x.kavendrix.com/ws")); }},
        {"missing interval keeps it", R"({})", [] { EXPECT_EQ(Config::webSocketPingInterval, 30); }},
        {"integer interval", R"({"WebSocketPingInterval": 12})", [] { EXPECT_EQ(Config::webSocketPingInterval, 12); }},
        {"fraction interval kept", R"({"WebSocketPingInterval": "30.5"})",
         [] { EXPECT_EQ(Config::webSocketPingInterval, 30); }},
        {"word interval kept", R"({"SendLocationTimeInterval": "abc"})",
         [] { EXPECT_EQ(Config::sendLocationTimeInterval, 10); }},
        // Out of range: brought to the nearest sane value, never overflowing
        // in milliseconds and never turning the keep-alive ping off.
        {"ping interval of 2,147,484 s", R"({"WebSocketPingInterval": 2147484})",
         [] { EXPECT_EQ(Config::webSocketPingInterval, limits::kPingIntervalMaxSeconds); }},
        {"ping interval of 0", R"({"WebSocketPingInterval": 0})",
         [] { EXPECT_EQ(Config::webSocketPingInterval, limits::kPingIntervalMinSeconds); }},
        {"negative ping interval as text", R"({"WebSocketPingInterval": "-30"})",
         [] { EXPECT_EQ(Config::webSocketPingInterval, limits::kPingIntervalMinSeconds); }},
        {"ping interval beyond 64 bits kept", R"({"WebSocketPingInterval": 9223372036854775808})",
         [] { EXPECT_EQ(Config::webSocketPingInterval, 30); }},
        {"location interval of a year", R"({"SendLocationTimeInterval": 31536000})",
         [] { EXPECT_EQ(Config::sendLocationTimeInterval, limits::kSendLocationIntervalMaxSeconds); }},
        {"empty locale list keeps the languages", R"({"SupportedLocales": "[]"})",
         [] {
             // An empty list would leave the client without a language, so it is treated as no
             // answer.
             EXPECT_EQ(Config::supportedLocales, (QStringList{"en", "vi"}));
         }},
        {"locale list as a real list", R"({"SupportedLocales": ["fr"]})",
         [] { EXPECT_EQ(Config::supportedLocales, (QStringList{"fr"})); }},
        {"image compress as text changes nothing", R"({"ImageCompress": "{\"Quality\": 80}"})",
         [] { EXPECT_EQ(Config::imageCompress["Quality"], 100); }},
        {"absent receiver id kept", R"({"FormTemplateReceiverID": null})",
         [] { EXPECT_EQ(Config::formTemplateReceiverId, QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e02")); }},
        {"update information sent as a map", R"({"MessengerUpdateInfo": {"WindowsStoreUrl": "https://s"}})",
         [] {
             EXPECT_EQ(MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo).windowsStoreUrl,
                       QStringLiteral("https://s"));
         }},
        {"document replaces the previous server map", R"({"A": "1"})",
         [] {
             // "Stale" is gone because the map is replaced, not merged. The two call defaults are
             // there although the document does not name them. List equality also checks the
             // order.
             EXPECT_EQ(Config::server.keys(), (QStringList{"A", "outgoing_tone_interval", "videocall_waiting"}));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Config::reset();
        // Put in before each document, so the last case can show that old entries do not survive.
        Config::server.insert("Stale", "1");
        Config::decodeFromJson(Json{{"Document", Json::parse(c.document)}});
        c.check();
    }
}

TEST_F(ConfigTest, WrongTypesKeepTheBuiltInValuesAndAreLogged)
{
    Config::loadEnvironment("LOCAL");
    // Copied after LOCAL is loaded and before the bad document, so the comparison is with the
    // values in force at that moment.
    const QString ws = Config::wsUrl, rest = Config::restUrl, root = Config::serverRootUrl, live = Config::liveKitUrl,
                  latest = Config::latestVersion, osm = Config::osmTemplateUrl,
                  receiver = Config::notificationReceiverId;
    const Json compress = Config::imageCompress;

    // A wrong type in one of these fields is handled field by field: it is logged and skipped, and
    // decoding goes on. A bad language list behaves differently and throws, as the next test
    // shows.
    ASSERT_NO_THROW(Config::decodeFromJson(kxtest::fixture("server_config_bad.json")));

    EXPECT_EQ(Config::wsUrl, ws);
    EXPECT_EQ(Config::restUrl, rest);
    EXPECT_EQ(Config::serverRootUrl, root);
    EXPECT_EQ(Config::liveKitUrl, live);
    EXPECT_EQ(Config::latestVersion, latest);
    // With no usable minimum in the document, the client's own version stands in.
    EXPECT_EQ(Config::minimumSupportedClientVersion(), Config::clientVersion);
    EXPECT_EQ(Config::notificationReceiverId, receiver);
    EXPECT_EQ(Config::webSocketPingInterval, 30);
    EXPECT_EQ(Config::sendLocationTimeInterval, 10);
    EXPECT_EQ(Config::imageCompress, compress);
    EXPECT_EQ(Config::osmTemplateUrl, osm);
    // Joined into one text because it does not matter which warning names a key, just that one of
    // them does.
    const QString logged = warnings().join('\n');
    for (const char *key : {"wsURL", "restURL", "LiveKitURL", "ServerRootURL", "MessengerLatestVersion",
                            "MinimumSupportedClientVersion", "NotificationReceiverID", "WebSocketPingInterval",
                            "SendLocationTimeInterval", "ImageCompress", "OsmTemplateUrl"})
        EXPECT_TRUE(logged.contains(QString::fromUtf8(key))) << key;
}

TEST_F(ConfigTest, FailuresStopWhereTheyHappen)
{
    // Without "Document" nothing changes.
    Config::server.insert("Kept", "1");
    // The root must be a map and "Document" must be a map inside it. These checks come before any
    // change, which is why "Kept" is still there afterwards.
    EXPECT_THROW(Config::decodeFromJson(Json{{"Data", Json::object()}}), KxException);
    EXPECT_THROW(Config::decodeFromJson(Json::array()), KxException);
    EXPECT_THROW(Config::decodeFromJson(Json{{"Document", "text"}}), KxException);
    EXPECT_EQ(Config::server.value("Kept"), QStringLiteral("1"));

    // A language list that is not a list: steps up to the receiver ids are done, the rest is not.
    const Json doc = {{"Document",
                       {{"restURL", "https://a.kavendrix.com/api"},
                        {"NotificationReceiverID", "ABC"},
                        {"SupportedLocales", "\"en\""},
                        {"WebSocketPingInterval", 5}}}};
    // The text "\"en\"" is valid JSON but parses to a string, not a list. Decoding throws at that
    // point and does not roll back what it has already done.
    EXPECT_THROW(Config::decodeFromJson(doc), KxException);
    EXPECT_EQ(Config::restUrl, QStringLiteral("https://a.kavendrix.com/api")); // no slash added
    EXPECT_EQ(Config::notificationReceiverId, QStringLiteral("abc"));
    // The interval comes after the languages in the decoding order, so the 5 in the document is
    // not reached.
    EXPECT_EQ(Config::webSocketPingInterval, 30);
    // The server map was already replaced before the exception, unlike in the refusals above.
    EXPECT_FALSE(Config::server.contains("Kept"));

    EXPECT_THROW(Config::decodeFromJson(Json{{"Document", {{"SupportedLocales", "not json"}}}}), KxException);
}

TEST_F(ConfigTest, MinimumVersionTakesTheClientVersionWhenFirstRead)
{
    Config::clientVersion = "1.2.3+4";
    EXPECT_EQ(Config::minimumSupportedClientVersion(), QStringLiteral("1.2.3+4"));
    // The first read fixes the value, so a later change of the client version is not followed.
    // Code that sets clientVersion has to do so before that read.
    Config::clientVersion = "9.9.9+9";
    EXPECT_EQ(Config::minimumSupportedClientVersion(), QStringLiteral("1.2.3+4"));
}

TEST_F(ConfigTest, UpdateInformationIsChosenByOperatingSystem)
{
    Config::latestVersion = "3.0.0+1";
    Config::setMinimumSupportedClientVersion("2.0.0+1");
    // Leaves out some fields on purpose: there is no WindowsLatestVersion and there are no minimum
    // versions for iOS or Android, so those answers must come from the two Config values set
    // above.
    const QString text = R"({"PlayStoreUrl":"play","AppStoreUrl":"apple","WindowsStoreUrl":"win",
        "IosLatestVersion":"i-l","AndroidLatestVersion":"a-l","WindowsMinimumVersion":"w-m","ForceUpdate":true})";
    const auto info = MessengerUpdateInfo::fromJsonString(text);
    struct Case {
        const char *os, *latest, *minimum, *store;
    } cases[] = {
        {"ios", "i-l", "2.0.0+1", "apple"},
        {"windows", "3.0.0+1", "w-m", "win"},
        {"linux", "a-l", "2.0.0+1", "play"},
        {"android", "a-l", "2.0.0+1", "play"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.os);
        // The same info object serves all rows, because the system is looked up when a getter is
        // called and not when the text is parsed.
        Config::operatingSystem = c.os;
        EXPECT_EQ(info.getLatestVersion(), QString::fromUtf8(c.latest));
        EXPECT_EQ(info.getMinimumVersion(), QString::fromUtf8(c.minimum));
        EXPECT_EQ(info.getStoreUrl(), QString::fromUtf8(c.store));
    }
    const auto empty = MessengerUpdateInfo::fromJsonString("{}");
    EXPECT_EQ(empty.playStoreUrl, QString());
    // A missing minimum is filled in from Config while parsing, whereas a missing store address
    // stays empty.
    EXPECT_EQ(empty.windowsMinimumVersion, QStringLiteral("2.0.0+1"));

    EXPECT_THROW(MessengerUpdateInfo::fromJsonString("not json"), KxException);
    // Text that is not JSON and a field of the wrong type raise different exception types, so
    // callers can tell them apart.
    EXPECT_THROW(MessengerUpdateInfo::fromJsonString(R"({"WindowsStoreUrl": 5})"), JsonTypeError);
}

TEST_F(ConfigTest, ConvertToInt)
{
    // The fallback passed below is 7, so a 7 means the value was refused. Whole numbers are taken
    // as numbers or as text with spaces around it. Fractions are refused rather than rounded, and
    // true does not count as 1.
    struct Case {
        Json value;
        qint64 expected;
    } cases[] = {
        {Json(25), 25},    {Json(-3), -3},   {Json(nullptr), 7}, {Json("25"), 25}, {Json(" 25 "), 25},
        {Json("30.5"), 7}, {Json("abc"), 7}, {Json(30.5), 7},    {Json(true), 7},  {Json::array(), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(convertToInt(c.value, 7), c.expected);
    }
}

} // namespace
