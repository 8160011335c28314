#pragma once
// Process-wide configuration: built-in defaults, then the environment the app
// was built for, then the server's configuration document.
#include "platform/json.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

// Server environments; the order is the index.
enum class Environment { DEV, DEV2, PROD, STAGING, LOCAL, VORN, PROD2 };

QString environmentName(Environment env); // "DEV", "PROD2" ...

// An integer stays as it is, null gives `def`, anything else is read as the
// decimal integer its text holds, else `def`.
qint64 convertToInt(const Json &value, qint64 def);

class Config {
public:
    static Environment environment;
    static QString serverName;      // prefix of local storage keys
    static QString operatingSystem; // "linux", "windows" ...

    static QString wsUrl;
    static QString restUrl;
    static QString uploadFileUrl;
    static QString serverRootUrl;
    static QString liveKitUrl;

    static QMap<QString, QString> server; // the server's document, every value as text
    static QString appUpdateInfo;         // JSON text, see MessengerUpdateInfo

    static QString clientVersion; // version "+" build number
    static QString latestVersion;
    static QString appName;
    static QString packageName;

    static QString notificationReceiverId;
    static QString formTemplateReceiverId;
    static QString saveSearchMessageReceiverId;
    static QString suggestionSearchMessageReceiverId;

    static int webSocketPingInterval;    // seconds
    static int sendLocationTimeInterval; // seconds
    static QString osmTemplateUrl;       // with {z}, {x}, {y}
    static QStringList supportedLocales;
    static Json imageCompress; // Compress, TargetWidth, TargetHeight, Quality, Percentage

    // Takes the value of clientVersion the first time it is read without having
    // been set.
    static QString minimumSupportedClientVersion();
    static void setMinimumSupportedClientVersion(const QString &version);

    static QString serverRootQRURL();
    static bool isDesktop();

    // The environment named at build time (any capitalisation; unknown or
    // empty gives LOCAL).
    static void loadEnvironmentVariables();
    // Same with an explicit setting; for tests and the build-time path alike.
    static void loadEnvironment(const QString &setting);
    static Environment environmentFromSetting(const QString &setting);
    static QString hostOf(Environment env); // built-in host of an environment
    static QString runningOperatingSystem();

    // Applies the server configuration answer (its data map, holding
    // "Document"). Throws KxException without "Document" or when
    // "SupportedLocales" is not a JSON list.
    static void decodeFromJson(const Json &response);

    // Back to the built-in values (and the default TLS trust, if LOCAL added a CA).
    static void reset();

private:
    static std::optional<QString> s_minimumSupportedClientVersion;
    static void setHost(const QString &host);
};

// Update information carried by Config::appUpdateInfo.
struct MessengerUpdateInfo {
    QString playStoreUrl;
    QString appStoreUrl;
    QString windowsStoreUrl;
    QString iosLatestVersion;
    QString androidLatestVersion;
    QString windowsLatestVersion;
    QString iosMinimumVersion;
    QString androidMinimumVersion;
    QString windowsMinimumVersion;

    // Throws KxException on invalid JSON, JsonTypeError on a value that is not text.
    static MessengerUpdateInfo fromJsonString(const QString &text);

    // Chosen by Config::operatingSystem: "ios", "windows", anything else.
    QString getLatestVersion() const;
    QString getMinimumVersion() const;
    QString getStoreUrl() const;
};

} // namespace kx
