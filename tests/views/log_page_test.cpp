// The log screen over the log ring: newest first, colours by level, filter,
// pull to refresh, delete, the background lines merged once.
#include "config/app_theme.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "screenshots.h"
#include "views/screens/log_page.h"
#include "views/widgets/others/filter_field.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// Each test starts from the same state: logging on, no stored background lines and a clock that
// moves only when told to. Tests log first and call make() afterwards, because the page works on
// its own copy of the records.
class LogScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Utils::reset();
        Utils::enableLogging(true);
        Utils::setConsoleSink([](const QString &) {});
        // The key is removed before and after each test, so stored lines cannot pass from one test
        // to the next.
        Preferences::remove(Utils::kBgLogsKey);
        Clock::useFake(QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate));
    }
    void TearDown() override
    {
        // The page goes first, while the clock and the records it was built on are still in place.
        page.reset();
        Preferences::remove(Utils::kBgLogsKey);
        Clock::useReal();
        Utils::reset();
    }

    // Logs `text` at `level` (1 INFO, 2 FINE, 3 SEVERE, 4 WARNING) one second later.
    static void logAt(const char *text, int level)
    {
        // The step gives each record a time of its own, so "newest first" has exactly one right
        // answer.
        Clock::advance(std::chrono::seconds(1));
        Utils::logScreen(QString::fromLatin1(text), level);
    }

    LogPage *make()
    {
        page = std::make_unique<LogPage>();
        page->resize(800, 600);
        page->show();
        // In Warning mode a broken model rule is written to the log and does not fail the test by
        // itself.
        tester = std::make_unique<QAbstractItemModelTester>(page->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        return page.get();
    }

    // Reads the proxy and not the source model, so the result has the filter and the order
    // applied, top row first.
    QStringList shownMessages() const
    {
        QStringList out;
        for (int row = 0; row < page->proxy()->rowCount(); ++row)
            out << page->proxy()->index(row, 0).data(LogListModel::MessageRole).toString();
        return out;
    }

    // Sets the whole text at once, then moves the fake clock by 1 ms and runs the event loop, so
    // filtering that waits for either is done before the caller reads the rows.
    void typeFilter(const QString &text)
    {
        page->filterField()->edit()->setText(text);
        Clock::advance(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LogPage> page;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(LogScreen, NewestFirstWithLevelNamesAndColours)
{
    // The levels go in as 2, 1, 4, 3, neither rising nor falling, so a list sorted by level could
    // not pass for one sorted by time.
    logAt("fine detail", 2);
    logAt("info line", 1);
    logAt("warning line", 4);
    logAt("failure line", 3);
    make();
    EXPECT_EQ(shownMessages(), QStringList({"failure line", "warning line", "info line", "fine detail"}));
    struct Case {
        int row;
        const char *level;
        QColor colour;
    } cases[] = {
        {0, "<<< ERROR >>> : ", Qt::red},
        {1, "<<< WARNING >>> : ", QColor(0xFF, 0x98, 0x00)},
        {2, "<<< INFO >>> : ", QColor(0x4C, 0xAF, 0x50)},
        {3, "<<< FINE >>> : ", QApplication::palette().color(QPalette::Text)},
    };
    for (const Case &c : cases) {
        const QModelIndex index = page->proxy()->index(c.row, 0);
        EXPECT_TRUE(index.data().toString().startsWith(QString::fromLatin1(c.level)))
            << index.data().toString().toStdString();
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), c.colour) << c.row;
    }
    // The time as "MMM dd, yyyy hh:mm:ss AM", local time.
    const QDateTime at = page->model()->records().front().time;
    // The expected text is made from the record's own time, so it holds in whatever zone the
    // machine is in. The locale is fixed to English for the month name and AM or PM.
    EXPECT_TRUE(page->proxy()->index(0, 0).data().toString().contains(
        QLocale(QLocale::English).toString(at.toLocalTime(), QStringLiteral("MMM dd, yyyy hh:mm:ss AP"))));
    // These levels lie outside the four that logAt names. Black is passed in and must not be what
    // comes back.
    EXPECT_EQ(LogListModel::colourOf(300, Qt::black), QColor(0x9C, 0x27, 0xB0));
    EXPECT_EQ(LogListModel::colourOf(400, Qt::black), QColor(0x3F, 0x51, 0xB5));
    ASSERT_TRUE(kxtest::screenshotSizesAndThemes(page.get(), QStringLiteral("log-screen")));
}

TEST_F(LogScreen, BackgroundLinesAreMergedOnceAndGoWithAFilter)
{
    logAt("Socket opened", 1);
    logAt("reply read", 1);
    Preferences::setValue(Utils::kBgLogsKey, QStringList{QStringLiteral("socket in background")});
    // Merged with the time the page opens.
    Clock::advance(std::chrono::seconds(1));
    make();
    EXPECT_EQ(shownMessages(), QStringList({"[BGLog].socket in background", "reply read", "Socket opened"}));
    // Case and surrounding spaces do not matter; the merged line is gone.
    typeFilter(QStringLiteral("  sOCKET "));
    EXPECT_EQ(shownMessages(), QStringList({"Socket opened"}));
    // The page's copy: new records show only after a refresh.
    logAt("socket closed", 1);
    EXPECT_EQ(shownMessages(), QStringList({"Socket opened"}));
    page->refresh();
    // "reply read" does not contain the filter word, so its return shows that a refresh lists
    // everything again. The merged background line does not come back.
    EXPECT_EQ(shownMessages(), QStringList({"socket closed", "reply read", "Socket opened"}));
    typeFilter(QString());
    EXPECT_EQ(shownMessages().size(), 3);
}

TEST_F(LogScreen, DeleteEmptiesTheRecordsTheStoredLinesAndTheList)
{
    logAt("socket one", 1);
    logAt("other", 1);
    Preferences::setValue(Utils::kBgLogsKey, QStringList{QStringLiteral("bg")});
    make();
    // The filter hides "other" at the moment of the click, so the empty record list below proves
    // that hidden rows are deleted too.
    typeFilter(QStringLiteral("socket"));
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->proxy()->rowCount(), 0);
    EXPECT_TRUE(Utils::records().empty());
    EXPECT_EQ(Preferences::stringList(Utils::kBgLogsKey), QStringList());
    // The filter text stays in the field.
    EXPECT_EQ(page->filterField()->edit()->text(), QStringLiteral("socket"));
}

TEST_F(LogScreen, AFullRingIsShownNewestFirst)
{
    for (int i = 0; i < Utils::kMaxRecords; ++i) {
        Clock::advance(std::chrono::milliseconds(10));
        Utils::logScreen(QStringLiteral("record %1").arg(i), i % 5);
    }
    make();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->proxy()->rowCount(), Utils::kMaxRecords);
    EXPECT_EQ(shownMessages().front(), QStringLiteral("record %1").arg(Utils::kMaxRecords - 1));
    // One match is right only while kMaxRecords is above 9999 and at most 99990, since "record
    // 99990" contains the text as well.
    typeFilter(QStringLiteral("record 9999"));
    EXPECT_EQ(shownMessages(), QStringList({"record 9999"}));
}

} // namespace
