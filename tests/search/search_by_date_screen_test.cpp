// The time-span screen with real clicks and keys: the From and To rules by
// calendar day across month and year ends, the confirmed span in local time
// (also in a zone whose clock change falls at midnight), and back.
#include "search_fixture.h"

#include "device_zone.h"

#include "models/search_option.h"
#include "platform/date_time_pickers.h"
#include "platform/dialogs.h"
#include "routed_window.h"
#include "screenshots.h"
#include "views/screens/search/search_by_date_screen.h"

#include <QLabel>
#include <QToolButton>
#include <ctime>

using namespace kxtest;
using kx::SearchByDateScreen;

namespace {

// Drives the time-span screen through its rows and buttons, with a fake date picker answering in
// place of a real one. `open` shows the screen as a dialog and returns while it still waits; its
// answer arrives later in `result`, and `done` tells that it came. `pick` queues a day for the
// fake and clicks a row. Confirmed spans are compared in milliseconds since the epoch, from the
// first moment of the start day to 23:59:59 of the end day. Before the screen is opened again the
// earlier dialog must be gone, because `open` takes whatever dialog is on top.
class SearchByDateScreenTest : public SearchFixture {
public:
    void SetUp() override
    {
        SearchFixture::SetUp();
        pickers = std::make_shared<kx::FakeDateTimePickers>();
        // The test keeps its own pointer to the installed fake, so that it can queue answers and
        // read the requests made.
        kx::DateTimePickers::setInstance(pickers);
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the window goes while the fake pickers and the
        // base fixture are still there.
        closeRoutedWindow(window, navigator, false);
        kx::DateTimePickers::reset();
        SearchFixture::TearDown();
    }

    SearchByDateScreen *open(const kx::SearchOption &option)
    {
        // Cleared before the screen opens; otherwise a wait on `done` would be met by the answer
        // of the opening before.
        done = false;
        result.reset();
        kx::spawn(window.get(), SearchByDateScreen::open(window.get(), option), [this](SearchByDateScreen::Result r) {
            result = r;
            done = true;
        });
        kx::DialogLayer *layer = nullptr;
        // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded
        // here and the caller gets null.
        EXPECT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
        return layer ? qobject_cast<SearchByDateScreen *>(layer->content()) : nullptr;
    }

    // Clicks a row with the picker answering `day` (none: cancelled).
    void pick(QWidget *row, std::optional<QDate> day)
    {
        // Queued before the click, and the requests counted before it too, so that the wait below
        // is met by this click's request and not by an older one.
        pickers->dates << day;
        const qsizetype asked = pickers->dateRequests.size();
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return pickers->dateRequests.size() > asked; }));
        // Runs what the answer has queued, so that the caller reads the rows after the change.
        QCoreApplication::processEvents();
    }

    static qint64 at(const QDate &day, int h, int m, int s)
    {
        // Read in the device's local zone, so the expected values follow the zone the test runs
        // in.
        return QDateTime(day, QTime(h, m, s)).toMSecsSinceEpoch();
    }

    std::shared_ptr<kx::FakeDateTimePickers> pickers;
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    // Two levels: the outer is empty until the screen answers, the inner is empty when it was left
    // without confirming.
    std::optional<SearchByDateScreen::Result> result;
    bool done = false;
};

TEST_F(SearchByDateScreenTest, FromAndToFollowTheCalendarDays)
{
    struct Pick {
        bool from;
        // An invalid date stands for a cancelled picker.
        QDate day;
    };
    struct Case {
        const char *name;
        qint64 start, end; // the option's span (0: none)
        QList<Pick> picks;
        QDate first, last; // the confirmed days
        // Empty: the text is not checked.
        QString fromText, toText;
    };
    const QDate today = kx::Clock::now().date();
    // The two rows follow different rules. A To must lie after the start's day: with a span from
    // Jan 31, picking Jan 31 gives Feb 1. A From may fall on the To's day, so Feb 28 to Feb 28
    // stays; only a From past the To moves it, as Dec 31 turns a To of Dec 5 into Jan 1.
    const Case cases[] = {
        {"no span, confirmed at once", 0, 0, {}, today, today.addDays(1), {}, {}},
        {"a To on the start's day becomes the day after",
         at(QDate(2026, 1, 31), 10, 0, 0),
         at(QDate(2026, 2, 3), 0, 0, 0),
         {{false, QDate(2026, 1, 31)}},
         QDate(2026, 1, 31),
         QDate(2026, 2, 1),
         QStringLiteral("Jan 31, 2026"),
         QStringLiteral("Feb 01, 2026")},
        {"a To before the start becomes the day after",
         at(QDate(2025, 12, 31), 8, 0, 0),
         at(QDate(2026, 1, 9), 0, 0, 0),
         {{false, QDate(2025, 12, 1)}},
         QDate(2025, 12, 31),
         QDate(2026, 1, 1),
         QStringLiteral("Dec 31, 2025"),
         QStringLiteral("Jan 01, 2026")},
        {"a From after the To moves the To over the year end",
         at(QDate(2025, 12, 1), 0, 0, 0),
         at(QDate(2025, 12, 5), 0, 0, 0),
         {{true, QDate(2025, 12, 31)}},
         QDate(2025, 12, 31),
         QDate(2026, 1, 1),
         QStringLiteral("Dec 31, 2025"),
         QStringLiteral("Jan 01, 2026")},
        {"a From on the To's day keeps the To",
         at(QDate(2026, 2, 1), 0, 0, 0),
         at(QDate(2026, 2, 28), 0, 0, 0),
         {{true, QDate(2026, 2, 28)}},
         QDate(2026, 2, 28),
         QDate(2026, 2, 28),
         {},
         {}},
        {"a cancelled picker changes nothing",
         at(QDate(2026, 3, 1), 0, 0, 0),
         at(QDate(2026, 3, 2), 0, 0, 0),
         {{true, QDate()}},
         QDate(2026, 3, 1),
         QDate(2026, 3, 2),
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::SearchOption option;
        option.startTime = c.start;
        option.endTime = c.end;
        SearchByDateScreen *screen = open(option);
        ASSERT_TRUE(screen);
        for (const Pick &p : c.picks)
            pick(p.from ? screen->fromRow() : screen->toRow(), p.day.isValid() ? std::optional(p.day) : std::nullopt);
        if (!c.fromText.isEmpty()) {
            EXPECT_EQ(screen->fromText()->text(), c.fromText);
        }
        if (!c.toText.isEmpty()) {
            EXPECT_EQ(screen->toText()->text(), c.toText);
        }
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(result && *result);
        // The time of day in the option is dropped: the second case opens at 10:00 on Jan 31 and
        // still confirms the start of that day.
        EXPECT_EQ((*result)->startTime, c.first.startOfDay().toMSecsSinceEpoch());
        EXPECT_EQ((*result)->endTime, at(c.last, 23, 59, 59));
        EXPECT_TRUE((*result)->switchOn);
        ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    }
}

TEST_F(SearchByDateScreenTest, ThePickerOffersTenYearsEachWayAndToNotBeforeTheStart)
{
    kx::SearchOption option;
    option.startTime = at(QDate(2026, 4, 10), 9, 30, 0);
    option.endTime = at(QDate(2026, 4, 12), 0, 0, 0);
    SearchByDateScreen *screen = open(option);
    ASSERT_TRUE(screen);
    // Both pickers are cancelled, so the To request is made with the start unchanged and only the
    // offered ranges matter.
    pick(screen->fromRow(), std::nullopt);
    pick(screen->toRow(), std::nullopt);
    const int year = kx::Clock::now().date().year();
    ASSERT_EQ(pickers->dateRequests.size(), 2);
    EXPECT_EQ(pickers->dateRequests[0].initial, QDate(2026, 4, 10));
    EXPECT_EQ(pickers->dateRequests[0].first, QDate(year - 10, 1, 1));
    EXPECT_EQ(pickers->dateRequests[0].last, QDate(year + 10, 1, 1));
    EXPECT_EQ(pickers->dateRequests[1].initial, QDate(2026, 4, 12));
    // The start's own day is still on offer for the To, although picking it yields the day after.
    EXPECT_EQ(pickers->dateRequests[1].first, QDate(2026, 4, 10));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-time-span")));

    // Back, after a change, answers nothing; so does Escape. Enter confirms.
    pick(screen->fromRow(), QDate(2026, 5, 1));
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result->has_value());
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    screen = open(option);
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result->has_value());
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    screen = open(option);
    QTest::keyClick(screen, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(result->has_value());
    // The two times are taken from the answer itself, so this compares the keys and `switchOn`,
    // not the span.
    EXPECT_EQ(
        kx::json::dump((*result)->toJson()),
        kx::json::dump(Json{{"switchOn", true}, {"startTime", (*result)->startTime}, {"endTime", (*result)->endTime}}));
}

TEST_F(SearchByDateScreenTest, AClockChangeAtMidnightKeepsTheDays)
{
    // Santiago moves its clocks from 00:00 to 01:00 on 6 September 2026: that
    // day starts at 01:00 (UTC-3), the day before at 00:00 (UTC-4).
    DeviceZone zone("America/Santiago");
    kx::SearchOption option;
    // Written in UTC so that the zone under test plays no part in the input: four hours added to
    // 00:00 and 12:00 UTC give midnight and noon of 5 September at UTC-4.
    option.startTime = QDateTime(QDate(2026, 9, 5), QTime(0, 0), Qt::UTC).addSecs(4 * 3600).toMSecsSinceEpoch();
    option.endTime = QDateTime(QDate(2026, 9, 5), QTime(12, 0), Qt::UTC).addSecs(4 * 3600).toMSecsSinceEpoch();
    SearchByDateScreen *screen = open(option);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->fromText()->text(), QStringLiteral("Sep 05, 2026"));
    // A To on the start's day: the next calendar day, whose first hour is missing.
    pick(screen->toRow(), QDate(2026, 9, 5));
    EXPECT_EQ(screen->toText()->text(), QStringLiteral("Sep 06, 2026"));
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->startTime, QDateTime(QDate(2026, 9, 5), QTime(4, 0), Qt::UTC).toMSecsSinceEpoch());
    // 23:59:59 on 6 September at UTC-3 is 02:59:59 UTC on the 7th. The start above was at UTC-4,
    // so these two days last 47 hours, not 48.
    EXPECT_EQ((*result)->endTime, QDateTime(QDate(2026, 9, 7), QTime(2, 59, 59), Qt::UTC).toMSecsSinceEpoch());
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));

    // From on the changing day itself: its first moment is 01:00.
    screen = open(option);
    // The To was noon on the 5th, before this From, and so it moves to the 7th.
    pick(screen->fromRow(), QDate(2026, 9, 6));
    EXPECT_EQ(screen->toText()->text(), QStringLiteral("Sep 07, 2026"));
    QTest::keyClick(screen, Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(result && *result);
    // 01:00 at UTC-3 is 04:00 UTC.
    EXPECT_EQ((*result)->startTime, QDateTime(QDate(2026, 9, 6), QTime(4, 0), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ((*result)->endTime, QDateTime(QDate(2026, 9, 8), QTime(2, 59, 59), Qt::UTC).toMSecsSinceEpoch());
}

} // namespace
