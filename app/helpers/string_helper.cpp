/*
 * Turns dates, counts, zone texts, names and addresses into display text or plain values. Dates
 * and times go through one C-locale formatter, so month names and AM/PM do not follow the user's
 * language; millisecond timestamps are first converted to local wall time. Zone text that cannot
 * be read gives a zero offset instead of an error.
 */
#include "helpers/string_helper.h"

#include "helpers/local_time.h"
#include "platform/clock.h"
#include "platform/time_span.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace kx {
namespace {

// The formatting library's default locale: English month names, "AM"/"PM".
QString format(const QDateTime &value, const QString &pattern) { return QLocale::c().toString(value, pattern); }

const QString kDate = QStringLiteral("MMM dd, yyyy");
// In a Qt pattern hh runs from 01 to 12 only because AP is present; without it the same hh would
// give 00 to 23.
const QString kDateTime = QStringLiteral("MMM dd, yyyy hh:mm AP");
const QString kTime = QStringLiteral("hh:mm AP");
const QString kMonthDay = QStringLiteral("MMM dd");

// Millisecond timestamps are local date-times.
QDateTime local(qint64 ms) { return LocalTime::wallTime(ms); }

// Surrounding blanks are accepted; empty text, stray letters and numbers beyond int give nullopt,
// which the caller can tell from a real 0.
std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// The value is shown in its own time spec; callers convert to local time first.
QString StringHelper::formatDate(const QDateTime &value) { return format(value, kDate); }

QString StringHelper::formatDateTime(const QDateTime &value) { return format(value, kDateTime); }

QString StringHelper::formatTime(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid()) return {};
    return format(*value, kTime);
}

QString StringHelper::formatTimestampToTime(qint64 ms) { return format(local(ms), kTime); }

QString StringHelper::formatTimestampToDate(qint64 ms) { return format(local(ms), kDate); }

QString StringHelper::formatTimestampToDateTime(qint64 ms) { return format(local(ms), kDateTime); }

QString StringHelper::formatTimestamp(std::optional<qint64> ms)
{
    // Zero counts as not set, like a missing value.
    if (!ms || *ms == 0) return {};
    const QDateTime when = local(*ms);
    const QDateTime now = Clock::now().toLocalTime();
    // Whole days, truncated toward zero; the future counts as less than a day.
    const qint64 days = msSince(*ms) / (24LL * 3600 * 1000);
    // This goes by elapsed time, not by calendar day: a moment 23 hours ago shows its time even if
    // that was yesterday.
    if (days <= 0) return format(when, kTime);
    if (days == 1) return QStringLiteral("1 day ago");
    if (days < 7) return QString::number(days) + QStringLiteral(" days ago");
    // Only day 7 reads as a week; from day 8 a date is shown, without its year while that is the
    // current local one.
    if (days == 7) return QStringLiteral("1 week ago");
    if (when.date().year() == now.date().year()) return format(when, kMonthDay);
    return format(when, kDate);
}

QString StringHelper::formatNumber(qint64 value)
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // C omits the grouping by default
    return locale.toString(value);
}

// For example, "(GMT-05:00) Eastern Time" is cut to "GMT-05:00", the minus sets the sign, and "05"
// and "00" give -18000 seconds. The sign covers the minutes too: "-03:30" gives -12600.
std::chrono::seconds StringHelper::parseTimeZoneToDuration(const QString &input)
{
    QString text = input;
    const qsizetype open = text.indexOf('('), close = text.indexOf(')');
    if (open >= 0 && close >= 0) {
        if (close < open) return std::chrono::seconds(0);
        text = text.mid(open + 1, close - open - 1);
    }
    int sign = 1;
    QStringList pieces;
    if (const qsizetype minus = text.indexOf('-'); minus >= 0) {
        sign = -1;
        pieces = text.mid(minus + 1).split(':');
    } else if (const qsizetype plus = text.indexOf('+'); plus >= 0) {
        pieces = text.mid(plus + 1).split(':');
    } else {
        pieces = text.split(':');
    }
    // Hours and minutes are both required, so "GMT+7" gives zero; a third piece is ignored.
    if (pieces.size() < 2) return std::chrono::seconds(0);
    const auto hours = toInt(pieces[0]), minutes = toInt(pieces[1]);
    if (!hours || !minutes) return std::chrono::seconds(0);
    // Widened before multiplying, since a parsed hour count may be any int and 3600 times it could
    // overflow one.
    return std::chrono::seconds(sign * (qint64(*hours) * 3600 + qint64(*minutes) * 60));
}

std::chrono::seconds StringHelper::deviceTimeZoneOffset(const QDateTime &at)
{
    return std::chrono::seconds(QTimeZone::systemTimeZone().offsetFromUtc(at));
}

QString StringHelper::capitalize(const QString &text)
{
    // Only the first character changes and the rest keeps its case: "xyZ" becomes "XyZ".
    if (text.size() < 2) return text.toUpper();
    return text.left(1).toUpper() + text.mid(1);
}

QString StringHelper::getInitialCharacter(const QString &name)
{
    if (name.isEmpty()) return {};
    // Emoji and pictographs, by code point. Joiners and variation selectors
    // that only glue emoji together go with them, so a name made only of
    // emoji leaves nothing.
    static const QRegularExpression emoji(QStringLiteral(
        "(?:[\\x{2700}-\\x{27bf}]|[\\x{1F1E6}-\\x{1F1FF}]{2}|[\\x{10000}-\\x{10FFFF}]|[\\x{23}-\\x{39}]\\x{fe0f}?\\x{"
        "20e3}"
        "|\\x{3299}|\\x{3297}|\\x{303d}|\\x{3030}|\\x{24c2}|\\x{203c}|\\x{2049}|[\\x{25aa}-\\x{25ab}]|\\x{25b6}|\\x{"
        "25c0}"
        "|[\\x{25fb}-\\x{25fe}]|\\x{00a9}|\\x{00ae}|\\x{2122}|\\x{2139}|[\\x{2600}-\\x{26FF}]|\\x{2b05}|\\x{2b06}|\\x{"
        "2b07}"
        "|\\x{2b1b}|\\x{2b1c}|\\x{2b50}|\\x{2b55}|\\x{231a}|\\x{231b}|\\x{2328}|\\x{23cf}|[\\x{23e9}-\\x{23f3}]"
        "|[\\x{23f8}-\\x{23fa}]|\\x{2934}|\\x{2935}|[\\x{2190}-\\x{21ff}]|[\\x{fe0e}\\x{fe0f}\\x{200d}])"));
    QString rest = name;
    // The pattern takes everything above U+FFFF, so in well-formed text no surrogate pair is left
    // for left() to cut in half below. Digits go only as part of a keycap sequence.
    rest.remove(emoji);
    QStringList words = rest.trimmed().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    // One word gives its first two characters, "ann" to "AN"; otherwise the first two words give
    // one each, "Ann Marie Lee" to "AM".
    if (words.size() == 1) return words[0].left(2).toUpper();
    return (words[0].left(1) + words[1].left(1)).toUpper();
}

QString StringHelper::trimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == '/') --end;
    return text.left(end);
}

bool StringHelper::validateUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString StringHelper::getValidUrl(const QString &text)
{
    const QString url = text.endsWith('/') ? trimRight(text) : text;
    return validateUrl(url) ? url : QStringLiteral("http://") + url;
}

bool StringHelper::containsLowered(const QString &text, const QString &lowerNeedle)
{
    if (QtPrivate::isAscii(QStringView(lowerNeedle)) && QtPrivate::isAscii(QStringView(text)))
        return text.contains(lowerNeedle, Qt::CaseInsensitive);
    // Only the text is lowered here, so the needle must arrive in lower case or it may not be
    // found.
    return text.toLower().contains(lowerNeedle);
}

} // namespace kx
