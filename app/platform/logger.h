#pragma once
// The app's one logging facility and the masking of secrets that every log
// line goes through. Records are kept for the log screen (the newest
// kMaxRecords) and echoed to the console.
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>

class QUrl;

namespace kx {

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

class Logger {
public:
    static constexpr int kMaxRecords = 10000;
    static const QString kMask; // "**** **** ****"

    static bool enabled();
    static void setEnabled(bool on);
    // level: 1 INFO, 2 FINE, 3 SEVERE, 4 WARNING, 5 FINEST, other ALL. Never fails.
    static void log(const LogMessage &message, int level);
    // Records since the start, oldest first, at most kMaxRecords.
    static const std::deque<LogRecord> &records();
    // Empties the records (the log screen's delete).
    static void clearRecords();
    static LogLevel levelOf(int level);
    // ESC[<code>m, a blank, the line, a blank, ESC[0m; code by level value.
    static QString textBeauty(const QString &line, int levelValue);
    // Where console lines go (standard output by default); tests capture them.
    static void setConsoleSink(std::function<void(const QString &)> sink);
    // A line straight to the console, not recorded.
    static void console(const QString &line);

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

    // Logging off, records cleared, console back to standard output.
    static void reset();
};

} // namespace kx
