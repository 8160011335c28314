/*
 * Builds the process-wide settings in layers, each overwriting parts of the one before. Static
 * initialisers give every field a value, loadEnvironment derives the server name and four
 * addresses from one host, and decodeFromJson then replaces whatever the server's document
 * supplies. The order matters: loading an environment after decoding would put the built-in
 * addresses back over the server's. MessengerUpdateInfo is parsed on demand from the text kept in
 * Config and borrows Config's versions for entries the text lacks, so it should be read after
 * decoding. All of this is shared static state without a lock, so the writing steps belong before
 * other threads read it.
 */
#include "config/config.h"

#include "platform/input_limits.h"

#include "helpers/utils.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>

#ifndef KX_BUILD_ENVIRONMENT
#define KX_BUILD_ENVIRONMENT ""
#endif
#ifndef KX_CLIENT_VERSION
// A build that defines this itself must include the quotes, because QStringLiteral accepts only a
// string literal.
#define KX_CLIENT_VERSION "2.5.17+4"
#endif

namespace kx {
namespace {

// The list environmentFromSetting searches. A new enumerator has to be added here too, otherwise
// its name is not recognised and the setting falls back to LOCAL.
constexpr std::array kEnvironments{Environment::DEV,   Environment::DEV2, Environment::PROD, Environment::STAGING,
                                   Environment::LOCAL, Environment::VORN, Environment::PROD2};

// These host constants must stay above the Config fields: statics in one source file are
// initialised from top to bottom, and the default addresses are built from them.
const QString kProductionHost = QStringLiteral("cloud.kavendrix.com");
const QString kSecondDevelopmentHost = QStringLiteral("dev2.kavendrix.com");
const QString kStagingHost = QStringLiteral("staging.kavendrix.com");
const QString kTunnelHost = QStringLiteral("vorn.tunnel.kavendrix.com");
const QString kSecondProductionHost = QStringLiteral("prod2.kavendrix.com");

// The four builders take a bare host or host:port and add scheme and path themselves, so a value
// with either already in it would give a malformed address. The REST, upload and root forms end in
// a slash; the socket one does not.
QString wsUrlOf(const QString &host) { return "wss://" + host + "/CloudServer/wsclient"; }
QString restUrlOf(const QString &host) { return "https://" + host + "/CloudServer/api/"; }
QString uploadUrlOf(const QString &host) { return "https://" + host + "/CloudServer/file/"; }
QString rootUrlOf(const QString &host) { return "https://" + host + "/CloudServer/"; }

// Kept as text because Config::appUpdateInfo is text that MessengerUpdateInfo::fromJsonString
// parses later. It names no versions, so parsing it yields Config's latest and minimum versions
// for each platform.
QString defaultAppUpdateInfo()
{
    Json info = {{"ForceUpdate", false},
                 {"AppStoreUrl", "https://apps.apple.com/app/kavendrix-messenger/id1000000001"},
                 {"PlayStoreUrl", "https://play.google.com/store/apps/details?id=com.kavendrix.messenger"}};
    return json::dump(info);
}

// Returns a fresh object on each call, so entries merged into Config::imageCompress by
// decodeFromJson do not leak into what reset() restores.
Json defaultImageCompress()
{
    return Json{
        {"Compress", true}, {"TargetWidth", 1280}, {"TargetHeight", 720}, {"Quality", 100}, {"Percentage", 100}};
}

// The TLS trust in force before LOCAL added its extra CA.
std::optional<QSslConfiguration> &savedSslConfiguration()
{
    // Empty means the default TLS configuration has not been changed by addExtraCa. reset() relies
    // on this to know whether there is anything to put back.
    static std::optional<QSslConfiguration> saved;
    return saved;
}

// LOCAL only: trust one more CA (the stand-in server's throw-away one) on top
// of the system's. Verification itself stays on.
void addExtraCa(const QString &path)
{
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
    // Leaves before the default configuration is touched, so an unreadable file changes nothing
    // but the log.
    if (extra.isEmpty()) {
        Utils::logWarning("No certificate could be read from KAVENDRIX_EXTRA_CA " + path);
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Saved only the first time. A second LOCAL load would otherwise store the already extended
    // configuration, and reset() could no longer return to the original.
    if (!savedSslConfiguration()) savedSslConfiguration() = conf;
    // setCaCertificates replaces the whole list, so the system's certificates and those already
    // configured have to be collected along with the extra ones, or ordinary servers would stop
    // verifying.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    cas += conf.caCertificates();
    cas += extra;
    conf.setCaCertificates(cas);
    // The new default is picked up by connections configured afterwards; sockets that already
    // exist keep what they had.
    QSslConfiguration::setDefaultConfiguration(conf);
    Utils::logScreen("Trusting the extra CA of " + path, 1);
}

// "host" or "host:port", nothing else.
std::optional<QString> serverOverride(const QString &value)
{
    // The value is parsed as the authority of an https URL, and any further part disqualifies it.
    // "localhost:8443" passes and comes back as such; "localhost/" fails on its path "/",
    // "me@localhost" on its user part, and a value that already starts with a scheme fails because
    // its remainder becomes a path.
    const QUrl url(QStringLiteral("https://") + value, QUrl::StrictMode);
    if (value.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url.authority();
}

QString withTrailingSlash(const QString &s) { return s.endsWith('/') ? s : s + '/'; }

// A text value of the document, or nothing when the key is absent or null.
// A present value of another type is logged and ignored.
std::optional<QString> documentText(const Json &doc, const char *key)
{
    // Both an absent and an unusable value give nullopt, so callers simply keep the current
    // setting: a wsURL of 5 costs a warning, not the rest of the document.
    const Json *v = json::find(doc, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        Utils::logWarning(QStringLiteral("Server configuration: \"%1\" is not text; keeping the current value")
                              .arg(QString::fromUtf8(key)));
        return std::nullopt;
    }
    return qs(v->get_ref<const std::string &>());
}

} // namespace

Environment Config::environment = Environment::PROD;
QString Config::serverName;
QString Config::operatingSystem = Config::runningOperatingSystem();
// These addresses apply until loadEnvironment or decodeFromJson replaces them. Static initialisers
// in other source files may run before these, so they should not read Config.
QString Config::wsUrl = wsUrlOf(kSecondProductionHost);
QString Config::restUrl = restUrlOf(kSecondProductionHost);
QString Config::uploadFileUrl = uploadUrlOf(kSecondProductionHost);
QString Config::serverRootUrl = rootUrlOf(kSecondProductionHost);
QString Config::liveKitUrl = QStringLiteral("wss://media.kavendrix.com");
QMap<QString, QString> Config::server;
QString Config::appUpdateInfo = defaultAppUpdateInfo();
QString Config::clientVersion = QStringLiteral(KX_CLIENT_VERSION);
QString Config::latestVersion = QStringLiteral(KX_CLIENT_VERSION);
QString Config::appName;
QString Config::packageName;
QString Config::notificationReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e01");
QString Config::formTemplateReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e02");
QString Config::saveSearchMessageReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e03");
QString Config::suggestionSearchMessageReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e04");
int Config::webSocketPingInterval = 30;
int Config::sendLocationTimeInterval = 10;
QString Config::osmTemplateUrl = QStringLiteral("https://tiles.kavendrix.com/tile/{z}/{x}/{y}.png");
QStringList Config::supportedLocales{QStringLiteral("en"), QStringLiteral("vi")};
Json Config::imageCompress = defaultImageCompress();
std::optional<QString> Config::s_minimumSupportedClientVersion;

QString environmentName(Environment env)
{
    // There is no default label, so a compiler's switch warning can point out an enumerator
    // without a name. The empty result below is reached only by a value outside the enumeration.
    switch (env) {
    case Environment::DEV: return QStringLiteral("DEV");
    case Environment::DEV2: return QStringLiteral("DEV2");
    case Environment::PROD: return QStringLiteral("PROD");
    case Environment::STAGING: return QStringLiteral("STAGING");
    case Environment::LOCAL: return QStringLiteral("LOCAL");
    case Environment::VORN: return QStringLiteral("VORN");
    case Environment::PROD2: return QStringLiteral("PROD2");
    }
    return {};
}

qint64 convertToInt(const Json &value, qint64 def)
{
    // Null is tested first so that it gives the default directly, without going through the text
    // conversion.
    if (value.is_null()) return def;
    // Integers as they are; texts (and the text of anything else) as decimals.
    return json::asInt(value).value_or(def);
}

QString Config::minimumSupportedClientVersion()
{
    // The first read fixes the value: if clientVersion is "2.5.17+4" then and changes later, this
    // still answers "2.5.17+4" until the setter or reset() is called. Set clientVersion before
    // anything asks for the minimum.
    if (!s_minimumSupportedClientVersion) s_minimumSupportedClientVersion = clientVersion;
    return *s_minimumSupportedClientVersion;
}

void Config::setMinimumSupportedClientVersion(const QString &version) { s_minimumSupportedClientVersion = version; }

// The slash is checked here as well because serverRootUrl is a public field and is normalised only
// by decodeFromJson.
QString Config::serverRootQRURL() { return withTrailingSlash(serverRootUrl) + QStringLiteral("qr/"); }

bool Config::isDesktop()
{
    // Reads the field, not the platform macros, so assigning operatingSystem changes this answer
    // and MessengerUpdateInfo's choices together.
    return operatingSystem == QLatin1String("macos") || operatingSystem == QLatin1String("windows")
           || operatingSystem == QLatin1String("linux");
}

QString Config::runningOperatingSystem()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    // On iOS Qt's product type is "ios", the very string the MessengerUpdateInfo getters compare
    // with.
    return QSysInfo::productType();
#endif
}

Environment Config::environmentFromSetting(const QString &setting)
{
    // Whole names are compared in lower case, so "Prod2" finds PROD2 and "prod" cannot match it by
    // prefix. Blanks are not trimmed: "prod " matches nothing and gives LOCAL.
    const QString wanted = QStringLiteral("environment.") + setting.toLower();
    for (Environment env : kEnvironments) {
        if (QStringLiteral("environment.") + environmentName(env).toLower() == wanted) return env;
    }
    return Environment::LOCAL;
}

QString Config::hostOf(Environment env)
{
    switch (env) {
    case Environment::DEV2: return kSecondDevelopmentHost;
    case Environment::STAGING: return kStagingHost;
    case Environment::VORN: return kTunnelHost;
    case Environment::PROD2: return kSecondProductionHost;
    case Environment::DEV:
    case Environment::PROD:
    case Environment::LOCAL: return kProductionHost;
    }
    return kProductionHost;
}

// All four addresses are set from one host so that they cannot point at different servers.
// liveKitUrl is separate and stays as it is.
void Config::setHost(const QString &host)
{
    wsUrl = wsUrlOf(host);
    restUrl = restUrlOf(host);
    uploadFileUrl = uploadUrlOf(host);
    serverRootUrl = rootUrlOf(host);
}

void Config::loadEnvironmentVariables() { loadEnvironment(QStringLiteral(KX_BUILD_ENVIRONMENT)); }

void Config::loadEnvironment(const QString &setting)
{
    environment = environmentFromSetting(setting);
    // Comes before the override and certificate steps because those log their outcome. PROD alone
    // switches logging off; PROD2 keeps it on.
    Utils::enableLogging(environment != Environment::PROD);
    operatingSystem = runningOperatingSystem();

    // The name prefixes local storage keys, so altering one of these strings would leave data
    // stored under the old prefix unfound. DEV, PROD and LOCAL share one prefix.
    switch (environment) {
    case Environment::DEV2: serverName = QStringLiteral("dev2"); break;
    case Environment::STAGING: serverName = QStringLiteral("staging"); break;
    case Environment::VORN: serverName = QStringLiteral("vorn"); break;
    case Environment::PROD2: serverName = QStringLiteral("prod2"); break;
    case Environment::DEV:
    case Environment::PROD:
    case Environment::LOCAL: serverName = QStringLiteral("cloud"); break;
    }

    QString host = hostOf(environment);
    // Only a LOCAL build may be pointed at another server (the stand-in one).
    if (environment == Environment::LOCAL) {
        const QString wanted = qEnvironmentVariable("KAVENDRIX_SERVER").trimmed();
        if (!wanted.isEmpty()) {
            if (auto over = serverOverride(wanted)) {
                host = *over;
                Utils::logScreen("Server set by KAVENDRIX_SERVER: " + host, 1);
            } else {
                // A malformed value is not fatal: the built-in host chosen above stays in use.
                Utils::logWarning("KAVENDRIX_SERVER is not host:port, ignored: " + wanted);
            }
        }
        const QString ca = qEnvironmentVariable("KAVENDRIX_EXTRA_CA").trimmed();
        if (!ca.isEmpty()) addExtraCa(ca);
    }
    setHost(host);
}

void Config::decodeFromJson(const Json &response)
{
    // The document is checked before any field is written, so these two exceptions leave the
    // configuration as it was.
    const Json *docPtr = json::find(response, "Document");
    if (!docPtr) throw KxException(QStringLiteral("Server configuration without \"Document\""));
    if (!docPtr->is_object()) throw JsonTypeError("Document", "object", *docPtr);
    const Json &doc = *docPtr;

    // 1. The whole document, every value as text.
    QMap<QString, QString> all;
    // The two defaults go in first because insert replaces an existing key: a document with
    // "videocall_waiting" of 45 ends up with "45", one without it keeps "30".
    all.insert(QStringLiteral("videocall_waiting"), QStringLiteral("30"));
    all.insert(QStringLiteral("outgoing_tone_interval"), QStringLiteral("3"));
    // This copy holds the values as sent, including ones the later steps ignore or clamp, so it
    // can differ from the typed fields such as webSocketPingInterval.
    for (auto it = doc.begin(); it != doc.end(); ++it) all.insert(qs(it.key()), json::asText(it.value()));
    server = all;

    // 2. Addresses and versions.
    auto take = [&](const char *key, QString &target) {
        // A target is assigned only when the document has a text for the key, which lets a partial
        // document update a few settings and leave the others alone.
        if (auto v = documentText(doc, key)) target = *v;
    };
    take("wsURL", wsUrl);
    take("restURL", restUrl);
    take("LiveKitURL", liveKitUrl);
    take("HttpUploadFileUrl", uploadFileUrl);
    take("ServerRootURL", serverRootUrl);
    // The update information is JSON text; a map sent as such is taken as its text.
    if (const Json *v = json::find(doc, "MessengerUpdateInfo"); v && v->is_object())
        appUpdateInfo = json::dump(*v);
    else
        take("MessengerUpdateInfo", appUpdateInfo);
    take("MessengerLatestVersion", latestVersion);
    if (auto v = documentText(doc, "MinimumSupportedClientVersion")) setMinimumSupportedClientVersion(*v);

    // 3. Receiver ids, lower-cased.
    auto receiver = [&](const char *key, QString &target) {
        // Lower-cases the current id too when the key is missing, so the field is in lower case
        // after decoding either way.
        target = documentText(doc, key).value_or(target).toLower();
    };
    receiver("NotificationReceiverID", notificationReceiverId);
    receiver("FormTemplateReceiverID", formTemplateReceiverId);
    receiver("SaveSearchMessageReceiverID", saveSearchMessageReceiverId);
    receiver("SuggestionSearchMessageReceiverID", suggestionSearchMessageReceiverId);

    // 4. Languages: a JSON list (as text); an empty list keeps the current ones.
    if (const Json *v = json::find(doc, "SupportedLocales")) {
        // Text such as ["en","vi"] is parsed into a list, which replaces the current languages as
        // a whole. An exception here comes after steps 1 to 3 have been written and before steps 5
        // to 8; nothing is rolled back, so a caller that catches it holds a partly updated
        // configuration.
        const Json list = json::parse(json::asText(*v));
        if (!list.is_array())
            throw KxException(QStringLiteral("Server configuration: \"SupportedLocales\" is not a list"));
        if (!list.empty()) {
            QStringList locales;
            for (const Json &e : list) locales << json::asText(e);
            supportedLocales = locales;
        }
    }

    // 5.
    serverRootUrl = withTrailingSlash(serverRootUrl);
    restUrl = withTrailingSlash(restUrl);

    // 6. Intervals; a value that is not an integer keeps the current one, one
    // out of range is brought to its nearest sane value (0 would turn the
    // keep-alive ping off, a huge one would overflow in milliseconds).
    auto interval = [&](const char *key, int &target, int lowest, int highest) {
        const Json *v = json::find(doc, key);
        if (!v) return;
        const auto n = json::asInt(*v);
        if (!n) {
            Utils::logWarning(QStringLiteral("Server configuration: \"%1\" is not an integer; keeping %2")
                                  .arg(QString::fromUtf8(key))
                                  .arg(target));
            return;
        }
        // Clamped as a 64-bit number before narrowing. Converted to int first, 4294967301 would
        // typically wrap to 5 and pass as a valid interval; this way it becomes the highest
        // allowed value.
        target = int(std::clamp<qint64>(*n, lowest, highest));
        // Compares the stored result with the number sent, so the warning appears exactly when
        // clamping changed it.
        if (target != *n)
            Utils::logWarning(QStringLiteral("Server configuration: \"%1\" of %2 is out of range; using %3")
                                  .arg(QString::fromUtf8(key))
                                  .arg(*n)
                                  .arg(target));
    };
    interval("WebSocketPingInterval", webSocketPingInterval, limits::kPingIntervalMinSeconds,
             limits::kPingIntervalMaxSeconds);
    interval("SendLocationTimeInterval", sendLocationTimeInterval, limits::kSendLocationIntervalMinSeconds,
             limits::kSendLocationIntervalMaxSeconds);

    // 7. Image compression: entries of an object are merged in.
    if (const Json *v = json::find(doc, "ImageCompress")) {
        if (v->is_object()) {
            // Only the keys sent are overwritten: {"Quality": 80} leaves TargetWidth at 1280.
            // Values are stored without a type check, so readers of imageCompress must cope with
            // whatever type arrived.
            for (auto it = v->begin(); it != v->end(); ++it) imageCompress[it.key()] = it.value();
        } else {
            Utils::logWarning(
                QStringLiteral("Server configuration: \"ImageCompress\" is not a map; keeping the current one"));
        }
    }

    // 8.
    take("OsmTemplateUrl", osmTemplateUrl);
}

// Several built-in values are written both here and in the field initialisers, among them the
// receiver ids, intervals, map template and languages. Change them in both places, or a reset
// configuration will differ from a freshly started one.
void Config::reset()
{
    environment = Environment::PROD;
    serverName.clear();
    operatingSystem = runningOperatingSystem();
    setHost(kSecondProductionHost);
    liveKitUrl = QStringLiteral("wss://media.kavendrix.com");
    server.clear();
    appUpdateInfo = defaultAppUpdateInfo();
    clientVersion = QStringLiteral(KX_CLIENT_VERSION);
    latestVersion = QStringLiteral(KX_CLIENT_VERSION);
    appName.clear();
    packageName.clear();
    notificationReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e01");
    formTemplateReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e02");
    saveSearchMessageReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e03");
    suggestionSearchMessageReceiverId = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e04");
    webSocketPingInterval = 30;
    sendLocationTimeInterval = 10;
    osmTemplateUrl = QStringLiteral("https://tiles.kavendrix.com/tile/{z}/{x}/{y}.png");
    supportedLocales = QStringList{QStringLiteral("en"), QStringLiteral("vi")};
    imageCompress = defaultImageCompress();
    // Emptied rather than assigned, so the next read takes clientVersion anew.
    s_minimumSupportedClientVersion.reset();
    if (savedSslConfiguration()) {
        QSslConfiguration::setDefaultConfiguration(*savedSslConfiguration());
        // Cleared after restoring, so that a later addExtraCa saves the configuration in force at
        // that time.
        savedSslConfiguration().reset();
    }
}

// --- MessengerUpdateInfo ---

MessengerUpdateInfo MessengerUpdateInfo::fromJsonString(const QString &text)
{
    const Json map = json::parse(text);
    if (!map.is_object()) throw KxException(QStringLiteral("Update information is not a JSON map"));
    MessengerUpdateInfo info;
    info.playStoreUrl = json::readString(map, "PlayStoreUrl");
    info.appStoreUrl = json::readString(map, "AppStoreUrl");
    info.windowsStoreUrl = json::readString(map, "WindowsStoreUrl");
    // Per-platform versions fall back to the general one. With Config::latestVersion at "2.6.0"
    // and a text holding only an IosLatestVersion of "2.6.1", iOS gets "2.6.1" and the other two
    // "2.6.0".
    const QString latest = Config::latestVersion;
    info.iosLatestVersion = json::readString(map, "IosLatestVersion", latest);
    info.androidLatestVersion = json::readString(map, "AndroidLatestVersion", latest);
    info.windowsLatestVersion = json::readString(map, "WindowsLatestVersion", latest);
    // This read also fixes Config's minimum version if none was set, so parsing before the
    // server's document is decoded uses the client's own version.
    const QString minimum = Config::minimumSupportedClientVersion();
    info.iosMinimumVersion = json::readString(map, "IosMinimumVersion", minimum);
    info.androidMinimumVersion = json::readString(map, "AndroidMinimumVersion", minimum);
    info.windowsMinimumVersion = json::readString(map, "WindowsMinimumVersion", minimum);
    return info;
}

QString MessengerUpdateInfo::getLatestVersion() const
{
    if (Config::operatingSystem == QLatin1String("ios")) return iosLatestVersion;
    if (Config::operatingSystem == QLatin1String("windows")) return windowsLatestVersion;
    // Linux and macOS end up here together with Android, as they do in the two getters below. The
    // three must branch alike, or a version would be paired with another platform's store.
    return androidLatestVersion;
}

QString MessengerUpdateInfo::getMinimumVersion() const
{
    if (Config::operatingSystem == QLatin1String("ios")) return iosMinimumVersion;
    if (Config::operatingSystem == QLatin1String("windows")) return windowsMinimumVersion;
    return androidMinimumVersion;
}

QString MessengerUpdateInfo::getStoreUrl() const
{
    if (Config::operatingSystem == QLatin1String("ios")) return appStoreUrl;
    if (Config::operatingSystem == QLatin1String("windows")) return windowsStoreUrl;
    return playStoreUrl;
}

} // namespace kx
