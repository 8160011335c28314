#pragma once
// The app's one logging facility, the masking of secrets that every log line
// goes through, and a few small helpers shared by screens.
#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QUrl;
class QWidget;

namespace kx {

struct IconData;

struct LogLevel {
    QString name;
    int value = 0;
    bool operator==(const LogLevel &o) const { return value == o.value && name == o.name; }
};

namespace LogLevels {
extern const LogLevel ALL, FINEST, FINER, FINE, CONFIG, INFO, WARNING, SEVERE, SHOUT, OFF;
}

struct LogRecord {
    LogLevel level;
    QString message; // already masked
    QDateTime time;
};

// What can be logged: a text, or a map / list that is masked first.
class LogMessage {
public:
    LogMessage(const QString &text)
        : m_text(text)
    {}
    LogMessage(const char *text)
        : m_text(QString::fromUtf8(text))
    {}
    LogMessage(const Json &value)
        : m_json(value)
        , m_isJson(true)
    {}
    // Masked text form.
    QString render() const;

private:
    QString m_text;
    Json m_json;
    bool m_isJson = false;
};

class Utils {
public:
    static constexpr int kMaxRecords = 10000; // log screen ring
    static constexpr int kMaxBgLogs = 10000;  // "kxeLogs" keeps the newest
    static const QString kMask;               // "**** **** ****"
    static const QString kBgLogsKey;          // "kxeLogs"

    // --- logging ---
    static bool loggingEnabled();
    static void enableLogging(bool on);
    // level: 1 INFO, 2 FINE, 3 SEVERE, 4 WARNING, 5 FINEST, other ALL.
    static void logScreen(const LogMessage &message, int level);
    static void logError(const LogMessage &message) { logScreen(message, 3); }
    static void logWarning(const LogMessage &message) { logScreen(message, 4); }
    static void logDebug(const LogMessage &message) { logScreen(message, 5); }

    // Usable while the app is in the background (Data::appInForeground()
    // false): lines go to the "kxeLogs" preference then. Preference failures reach the caller.
    static QCoro::Task<> bgLogDebug(QString text);
    static QCoro::Task<std::optional<QStringList>> getBgLogDebug();
    static QCoro::Task<> clearBgLogDebug();

    // Records since the start, oldest first, at most kMaxRecords.
    static const std::deque<LogRecord> &records();
    static LogLevel levelOf(int level);
    // ESC[<code>m, a blank, the line, a blank, ESC[0m; code by level value.
    static QString textBeauty(const QString &line, int levelValue);
    // Where console lines go (standard output by default); tests capture them.
    static void setConsoleSink(std::function<void(const QString &)> sink);

    // --- masking ---
    // Keys whose values never reach a log: the known secret keys and any key
    // whose lower-cased name holds "token", "pin" or "password".
    static bool isSecretKey(QStringView key);
    // A copy with every secret value, at any depth, replaced by kMask.
    static Json maskSecrets(const Json &value);
    // A text with secrets masked: JSON text structurally, otherwise the
    // "key": value pairs and address query values of secret keys.
    static QString maskText(const QString &text);
    // An address with the values of secret query keys masked.
    static QString maskUrl(const QUrl &url);

    // --- helpers ---
    // The icon of a list tab by its name (any case); none for "all".
    static std::optional<IconData> getTabIcon(const QString &name);
    static QWidget *widgetTabIconWithText(const QString &name, const std::optional<IconData> &icon, bool selected);
    static QWidget *webFormConstrainedBox(QWidget *child);
    static QCoro::Task<> shareOtherApp(QWidget *context, QString text);
    static bool isWebAddress(const QString &text);
    static bool isKavendrixWeb(const QString &url);

    // Logging off, records cleared, console back to standard output.
    static void reset();
};

} // namespace kx
