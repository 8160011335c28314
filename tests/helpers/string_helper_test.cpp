#include "helpers/file_helper.h"
#include "helpers/local_time.h"
#include "helpers/string_helper.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

using namespace kx;
using namespace std::chrono;

namespace {

// Runs with a fixed zone so local date-times mean the same everywhere.
class StringHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        setZone("Europe/Berlin");
    }
    void TearDown() override
    {
        Clock::useReal();
        if (m_hadTz)
            qputenv("TZ", m_tz);
        else
            qunsetenv("TZ");
        tzset();
    }
    static void setZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    static QDateTime at(int y, int mo, int d, int h, int mi)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
    }

private:
    QByteArray m_tz;
    bool m_hadTz = false;
};

// The remembered offsets give the system's own local time around each zone's
// changes (whole, half and three-quarter hours), before 1970 too, over years
// of rows, and a changed zone takes effect at once.
TEST_F(StringHelperTest, LocalWallTimesMatchTheSystemsAcrossZoneChanges)
{
    const qint64 hour = 3600 * 1000;
    struct Case {
        const char *zone;
        qint64 change; // a moment the zone's offset changes, UTC ms
    } cases[] = {
        {"Europe/Berlin", QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch()},
        {"Europe/Berlin", QDateTime(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch()},
        {"America/St_Johns", QDateTime(QDate(2024, 3, 10), QTime(5, 30), Qt::UTC).toMSecsSinceEpoch()},
        {"Australia/Lord_Howe", QDateTime(QDate(2024, 4, 6), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch()},
        {"Pacific/Chatham", QDateTime(QDate(2024, 4, 6), QTime(14, 0), Qt::UTC).toMSecsSinceEpoch()},
        {"Asia/Kolkata", 0},
        {"Europe/Berlin", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        setZone(c.zone);
        for (qint64 ms = c.change - 3 * hour; ms <= c.change + 3 * hour; ms += 7 * 60 * 1000 + 1) {
            const QDateTime system = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            const QDateTime wall = LocalTime::wallTime(ms);
            ASSERT_EQ(wall.date(), system.date()) << ms;
            ASSERT_EQ(wall.time(), system.time()) << ms;
        }
    }
    // Rows hours apart over years: the spans between changes hold.
    for (const char *zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/Sao_Paulo", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        setZone(zone);
        const qint64 from = QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        for (qint64 ms = from; ms < from + 3 * 366 * 24 * hour; ms += 5 * hour + 7 * 60 * 1000 + 1) {
            const QDateTime system = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
            const QDateTime wall = LocalTime::wallTime(ms);
            ASSERT_EQ(wall.date(), system.date()) << ms;
            ASSERT_EQ(wall.time(), system.time()) << ms;
        }
    }
}

// Matches exactly as lowering the text would, the ASCII shortcut included:
// the long s and the Kelvin sign fold to ASCII letters but do not lower to them.
TEST_F(StringHelperTest, ContainsLoweredMatchesAsLoweringWould)
{
    struct Case {
        const char *text, *needle;
    } cases[] = {
        {"Object 19", "9"}, {"Object 19", "obj"}, {"Object 19", "OBJ"}, {"Mira 12", "ra 1"},
        {"", "a"},          {"abc", ""},          {"Zoë 2", "zoë"},     {"ZOË", "ë"},
        {"Straße", "ss"},   {"ſ", "s"},           {"s", "ſ"},           {"\u212A", "k"},
        {"k", "\u212a"},    {"İstanbul", "i"},    {"ΣΟΦΙΑ", "σ"},       {"Hanako", "ako"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString needle = QString::fromUtf8(c.needle).toLower();
        SCOPED_TRACE((text + " / " + needle).toStdString());
        EXPECT_EQ(StringHelper::containsLowered(text, needle), text.toLower().contains(needle));
    }
}

TEST_F(StringHelperTest, DatePatterns)
{
    struct Case {
        QDateTime value;
        const char *date, *dateTime, *time;
    } cases[] = {
        {at(2024, 3, 5, 9, 7), "Mar 05, 2024", "Mar 05, 2024 09:07 AM", "09:07 AM"},
        {at(2024, 12, 31, 23, 59), "Dec 31, 2024", "Dec 31, 2024 11:59 PM", "11:59 PM"},
        {at(2025, 1, 1, 0, 15), "Jan 01, 2025", "Jan 01, 2025 12:15 AM", "12:15 AM"},
        {at(2025, 7, 20, 12, 0), "Jul 20, 2025", "Jul 20, 2025 12:00 PM", "12:00 PM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dateTime);
        EXPECT_EQ(StringHelper::formatDate(c.value), QString::fromUtf8(c.date));
        EXPECT_EQ(StringHelper::formatDateTime(c.value), QString::fromUtf8(c.dateTime));
        EXPECT_EQ(StringHelper::formatTime(c.value), QString::fromUtf8(c.time));
        const qint64 ms = c.value.toMSecsSinceEpoch();
        EXPECT_EQ(StringHelper::formatTimestampToDate(ms), QString::fromUtf8(c.date));
        EXPECT_EQ(StringHelper::formatTimestampToDateTime(ms), QString::fromUtf8(c.dateTime));
        EXPECT_EQ(StringHelper::formatTimestampToTime(ms), QString::fromUtf8(c.time));
    }
    EXPECT_EQ(StringHelper::formatTime(std::nullopt), QString());
    // A UTC value shows its own fields; callers convert to local time when they want it.
    EXPECT_EQ(StringHelper::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7), Qt::UTC)),
              QStringLiteral("Mar 05, 2024 09:07 PM"));
}

TEST_F(StringHelperTest, RelativeTimes)
{
    const QDateTime now = at(2024, 6, 15, 14, 30);
    Clock::useFake(now);
    const qint64 n = now.toMSecsSinceEpoch();
    const auto ago = [n](milliseconds d) { return n - d.count(); };
    struct Case {
        const char *name;
        std::optional<qint64> ms;
        const char *expected;
    } cases[] = {
        {"none", std::nullopt, ""},
        {"zero", 0, ""},
        {"one minute", ago(1min), "02:29 PM"},
        {"23 h 59 min", ago(23h + 59min), "02:31 PM"},
        {"in an hour", ago(-1h), "03:30 PM"},
        {"in three days", ago(-72h), "02:30 PM"},
        {"24 h", ago(24h), "1 day ago"},
        {"47 h 59 min", ago(47h + 59min), "1 day ago"},
        {"2 days", ago(48h), "2 days ago"},
        {"6 days 23 h", ago(6 * 24h + 23h), "6 days ago"},
        {"7 days", ago(7 * 24h), "1 week ago"},
        {"7 days 23 h", ago(7 * 24h + 23h), "1 week ago"},
        {"8 days", ago(8 * 24h), "Jun 07"},
        {"new year's day", at(2024, 1, 1, 0, 0).toMSecsSinceEpoch(), "Jan 01"},
        {"last year", at(2023, 12, 31, 23, 0).toMSecsSinceEpoch(), "Dec 31, 2023"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringHelper::formatTimestamp(c.ms), QString::fromUtf8(c.expected));
    }
}

TEST_F(StringHelperTest, TimeZoneTexts)
{
    struct Case {
        const char *text;
        seconds expected;
    } cases[] = {
        {"GMT+07:00", 7h},
        {"GMT+05:30", 5h + 30min},
        {"GMT-05:30", -(5h + 30min)},
        {"(GMT-05:00) Eastern Time", -5h},
        {"(GMT+09:30) Adelaide", 9h + 30min},
        {"GMTIndochina Time:00", 0s},
        {"07:00", 7h},
        {"", 0s},
        {"GMT+07", 0s},
        {"GMT-", 0s},
        {")GMT+07:00(", 0s},
        {"GMT+xx:00", 0s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringHelper::parseTimeZoneToDuration(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST_F(StringHelperTest, DeviceOffsetFollowsTheZoneRulesAtTheInstant)
{
    struct Case {
        const char *zone;
        QDateTime utc;
        seconds expected;
    } cases[] = {
        {"Asia/Ho_Chi_Minh", QDateTime(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC), 7h},
        {"America/New_York", QDateTime(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC), -5h},
        {"America/New_York", QDateTime(QDate(2024, 7, 10), QTime(12, 0), Qt::UTC), -4h},
        {"Asia/Kolkata", QDateTime(QDate(2024, 7, 10), QTime(12, 0), Qt::UTC), 5h + 30min},
        {"UTC", QDateTime(QDate(2024, 7, 10), QTime(12, 0), Qt::UTC), 0s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        setZone(c.zone);
        if (QTimeZone::systemTimeZoneId() != QByteArray(c.zone)) GTEST_SKIP() << "zone data not available";
        EXPECT_EQ(StringHelper::deviceTimeZoneOffset(c.utc), c.expected);
    }
}

TEST_F(StringHelperTest, NumbersNamesAndAddresses)
{
    EXPECT_EQ(StringHelper::formatNumber(0), QStringLiteral("0"));
    EXPECT_EQ(StringHelper::formatNumber(999), QStringLiteral("999"));
    EXPECT_EQ(StringHelper::formatNumber(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(StringHelper::formatNumber(-1000), QStringLiteral("-1,000"));

    struct Pair {
        const char *in, *out;
    };
    for (const Pair &c : {Pair{"", ""}, Pair{"a", "A"}, Pair{"hello world", "Hello world"}, Pair{"éa", "Éa"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StringHelper::capitalize(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }

    const Pair initials[] = {
        {"", ""},
        {"a", "A"},
        {"anna", "AN"},
        {"anna maria lopez", "AM"},
        {"  anna   maria ", "AM"},
        {"\xF0\x9F\x98\x80 bob", "BO"},                       // emoji dropped
        {"\xF0\x9F\x98\x80", ""},                             // emoji only
        {"\xE2\x9D\xA4\xEF\xB8\x8F", ""},                     // heart with variation selector
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", ""}, // joined emoji
        {"\xF0\x9F\x87\xBB\xF0\x9F\x87\xB3 Lan", "LA"},       // flag
        {"#\xEF\xB8\x8F\xE2\x83\xA3 team", "TE"},             // keycap
        {"\xE2\x98\x80 sun ray", "SR"},
        {"\xC2\xA9 corp", "CO"},
        {"ngọc ánh", "NÁ"},
    };
    for (const Pair &c : initials) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StringHelper::getInitialCharacter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }

    for (const Pair &c : {Pair{"", ""}, Pair{"/", ""}, Pair{"a.com//", "a.com"}, Pair{"a.com/x", "a.com/x"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StringHelper::trimRight(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }

    const Pair urls[] = {
        {"kavendrix.com/", "http://kavendrix.com"},
        {"https://kavendrix.com/a/", "https://kavendrix.com/a"},
        {"http://kavendrix.com", "http://kavendrix.com"},
        {"HTTPS://kavendrix.com", "http://HTTPS://kavendrix.com"},
        {"", "http://"},
    };
    for (const Pair &c : urls) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StringHelper::getValidUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    EXPECT_TRUE(StringHelper::validateUrl("https://x"));
    EXPECT_FALSE(StringHelper::validateUrl("Http://x"));
    EXPECT_FALSE(StringHelper::validateUrl("ftp://x"));
}

TEST(FileHelperTest, SizesKeepTheirDecimals)
{
    const qint64 KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB, PB = TB * KB;
    struct Case {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {KB, "1 KB"},
        {KB + 512, "1.50 KB"},
        {MB - 1, "1024.00 KB"},
        {MB, "1 MB"},
        {MB + MB / 2, "1.50 MB"},
        {MB + MB / 2 + 1, "1.50 MB"},
        {10 * MB + 1, "10.00 MB"},
        {GB, "1 GB"},
        {3 * TB, "3 TB"},
        {PB, "1 PB"},
        {2048 * PB, "2048 PB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FileHelper::fileSize(c.bytes), QString::fromUtf8(c.text));
    }
}

} // namespace
