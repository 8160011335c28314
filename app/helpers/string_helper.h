#pragma once
// Dates, times, counts, time-zone texts, names and addresses as screens show
// them. Pure functions of their input, the clock (kx::Clock) and the time zone.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace kx {

class StringHelper {
public:
    static QString formatDate(const QDateTime &value);                // "MMM dd, yyyy"
    static QString formatDateTime(const QDateTime &value);            // "MMM dd, yyyy hh:mm a"
    static QString formatTime(const std::optional<QDateTime> &value); // "hh:mm a"; none gives ""
    static QString formatTimestampToTime(qint64 ms);
    static QString formatTimestampToDate(qint64 ms);
    static QString formatTimestampToDateTime(qint64 ms);
    // "hh:mm a" within a day (or in the future), "N day(s) ago", "1 week ago",
    // then "MMM dd" this year or "MMM dd, yyyy".
    static QString formatTimestamp(std::optional<qint64> ms);
    static QString formatNumber(qint64 value); // "#,###"

    // "GMT+07:00", "(GMT-05:00) Eastern Time" ... to a signed offset; zero
    // when the text holds none.
    static std::chrono::seconds parseTimeZoneToDuration(const QString &text);
    // The device's own offset from UTC at `at` (the zone's rules, not its name).
    static std::chrono::seconds deviceTimeZoneOffset(const QDateTime &at);

    static QString capitalize(const QString &text);
    static QString getInitialCharacter(const QString &name); // up to two upper-case characters
    static QString trimRight(const QString &text);           // trailing "/" removed
    static bool validateUrl(const QString &text);            // "http://" or "https://"
    static QString getValidUrl(const QString &text);
    // text.toLower().contains(lowerNeedle), without making the lowered copy
    // when both are ASCII (where folding and lowering agree).
    static bool containsLowered(const QString &text, const QString &lowerNeedle);
};

} // namespace kx
