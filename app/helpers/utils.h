#pragma once
// The helpers shared by screens, and the names under which they reach the
// logger (platform/logger.h): logging, background logs and masking.
#include "platform/json.h"
#include "platform/logger.h"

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

class Utils {
public:
    static constexpr int kMaxRecords = Logger::kMaxRecords; // log screen ring
    static constexpr int kMaxBgLogs = 10000;                // "kxeLogs" keeps the newest
    static inline const QString &kMask = Logger::kMask;
    static const QString kBgLogsKey; // "kxeLogs"

    // --- logging ---
    static bool loggingEnabled() { return Logger::enabled(); }
    static void enableLogging(bool on) { Logger::setEnabled(on); }
    // level: 1 INFO, 2 FINE, 3 SEVERE, 4 WARNING, 5 FINEST, other ALL.
    static void logScreen(const LogMessage &message, int level) { Logger::log(message, level); }
    static void logError(const LogMessage &message) { logScreen(message, 3); }
    static void logWarning(const LogMessage &message) { logScreen(message, 4); }
    static void logDebug(const LogMessage &message) { logScreen(message, 5); }

    // Usable while the app is in the background (Data::appInForeground()
    // false): lines go to the "kxeLogs" preference then. Preference failures reach the caller.
    static QCoro::Task<> bgLogDebug(QString text);
    static QCoro::Task<std::optional<QStringList>> getBgLogDebug();
    static QCoro::Task<> clearBgLogDebug();

    static const std::deque<LogRecord> &records() { return Logger::records(); }
    static void clearRecords() { Logger::clearRecords(); }
    static LogLevel levelOf(int level) { return Logger::levelOf(level); }
    static QString textBeauty(const QString &line, int levelValue) { return Logger::textBeauty(line, levelValue); }
    static void setConsoleSink(std::function<void(const QString &)> sink) { Logger::setConsoleSink(std::move(sink)); }

    // --- masking ---
    static bool isSecretKey(QStringView key) { return Logger::isSecretKey(key); }
    static Json maskSecrets(const Json &value) { return Logger::maskSecrets(value); }
    static QString maskText(const QString &text) { return Logger::maskText(text); }
    static QString maskUrl(const QUrl &url) { return Logger::maskUrl(url); }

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
