// The search page's option bar: the pickers' answers as the option keeps
// them (and when the bar reports a change), a burst of typing searched
// once, the clear button, "Clear all", the fold rule and the place picker's
// distance reports.
#include "search_fixture.h"

#include "helpers/debounce_timer.h"
#include "models/category_search_hierarchy.h"
#include "models/data.h"
#include "models/search_option.h"
#include "platform/clock.h"
#include "platform/location_picker.h"
#include "screenshots.h"
#include "views/screens/search/search_option_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kxtest;
using kx::SearchOption;
using kx::SearchOptionScreen;

namespace {

// Checks what the option bar writes into a shared SearchOption and when it announces a change.
// Tests put values into `option` and call `setOption` to make the bar show them; typing, clicks
// and picker answers then go the other way, from the bar into the same object. Each
// `optionChanged` adds its query to `reports`, so the length counts the announcements and the text
// tells what would be searched. Typed text waits on the fake clock, which the tests move on by
// hand, and the unfolding is brought to its end without waiting.
constexpr qint64 kOptionDay = 24LL * 3600 * 1000;

// The bar alone in a plain window, with no routes around it: most picker answers are handed
// straight to its methods, and places can also come from the fake location picker.
class SearchOptionScreenTest : public SearchFixture {
public:
    void SetUp() override
    {
        SearchFixture::SetUp();
        picker = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(picker);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        option = std::make_shared<SearchOption>();
        bar = new SearchOptionScreen(option, nullptr, window.get());
        layout->addWidget(bar);
        layout->addStretch(1);
        // The bar is the context object as well, so the connection ends with it and nothing is
        // written to `reports` afterwards.
        QObject::connect(bar, &SearchOptionScreen::optionChanged, bar,
                         [this](const SearchOption &o) { reports << o.query; });
        window->show();
    }

    void TearDown() override
    {
        // Takes the bar with it while the fake picker is still installed.
        window.reset();
        kx::LocationPicker::reset();
        SearchFixture::TearDown();
    }

    // Unfolded at once, as after the animation.
    void unfold()
    {
        // Setting the animation to its full duration ends it at once. An open bar is not told to
        // open again, so this can also just finish an unfolding begun by a click.
        if (!bar->isExpanded()) bar->setExpanded(true);
        bar->section()->animation()->setCurrentTime(kx::SearchOptionExpandedSection::kDurationMs);
    }

    static kx::CategorySearchHierarchyEntity category(const QString &id, const QString &title)
    {
        kx::CategorySearchHierarchyEntity e;
        e.categoryID = id;
        e.categoryTitle = title;
        return e;
    }

    std::shared_ptr<kx::FakeLocationPicker> picker;
    std::shared_ptr<SearchOption> option;
    // Owned by the window as its child, so this pointer is dead once `window` is reset.
    SearchOptionScreen *bar = nullptr;
    // The query at each report. A report with no query adds an empty string, so it is the number
    // of entries that counts.
    QStringList reports;
    std::unique_ptr<QWidget> window;
};

// Each picker answer: what the option holds after it and whether the bar
// reported a change.
TEST_F(SearchOptionScreenTest, PickerAnswersChangeTheOptionAsTheTableSays)
{
    struct Case {
        const char *name;
        // May be empty: the case then starts from a new option.
        std::function<void(SearchOption &)> before;
        std::function<void(SearchOptionScreen *)> answer;
        std::function<void(const SearchOption &)> check;
        // How many times the bar announced a change: one for an answer that was taken, none for a
        // picker left with nothing.
        int reported;
    };
    const auto cakes = category(QStringLiteral("a1"), QStringLiteral("Cakes"));
    const auto bread = category(QStringLiteral("b2"), QStringLiteral("Bread"));
    // A category answer has three forms. An entity sets the category, `false` clears it, and
    // nullopt, the picker left by its back button, keeps what was there. Time spans and places use
    // nullopt in the same way, and for a place the point (0, 0) does the clearing.
    const std::vector<Case> cases = {
        {"category chosen",
         {},
         [&](SearchOptionScreen *s) { s->categoryChosen(kx::CategoryScreen::Choice(cakes)); },
         [](const SearchOption &o) {
             EXPECT_TRUE(o.switchOnCategory);
             EXPECT_EQ(o.category.dump(), R"({"a1":"Cakes"})");
         },
         1},
        {"category replaces the earlier one",
         [](SearchOption &o) {
             // An earlier entry is put in so that the dump of the whole object, {"b2":"Bread"},
             // shows it replaced and not joined by the new one.
             o.category = {{"a1", "Cakes"}};
             o.switchOnCategory = true;
         },
         [&](SearchOptionScreen *s) { s->categoryChosen(kx::CategoryScreen::Choice(bread)); },
         [](const SearchOption &o) { EXPECT_EQ(o.category.dump(), R"({"b2":"Bread"})"); }, 1},
        {"category false clears",
         [](SearchOption &o) {
             o.category = {{"a1", "Cakes"}};
             o.switchOnCategory = true;
         },
         [](SearchOptionScreen *s) { s->categoryChosen(kx::CategoryScreen::Choice(false)); },
         [](const SearchOption &o) {
             // The switch and the stored entry must both go; either one left behind would
             // contradict the other.
             EXPECT_FALSE(o.switchOnCategory);
             EXPECT_TRUE(o.category.empty());
         },
         1},
        {"category back keeps",
         [](SearchOption &o) {
             o.category = {{"a1", "Cakes"}};
             o.switchOnCategory = true;
         },
         [](SearchOptionScreen *s) { s->categoryChosen(std::nullopt); },
         [](const SearchOption &o) {
             EXPECT_TRUE(o.switchOnCategory);
             EXPECT_EQ(o.category.dump(), R"({"a1":"Cakes"})");
         },
         0},
        {"time span chosen",
         {},
         [](SearchOptionScreen *s) {
             s->timeSpanChosen(kx::SearchDateTimeMode{kNow, kNow + kOptionDay, true});
         },
         [](const SearchOption &o) {
             EXPECT_TRUE(o.switchOnAvailableTime);
             EXPECT_EQ(o.startTime, kNow);
             EXPECT_EQ(o.endTime, kNow + kOptionDay);
         },
         1},
        {"time span back keeps",
         {},
         [](SearchOptionScreen *s) { s->timeSpanChosen(std::nullopt); },
         [](const SearchOption &o) { EXPECT_FALSE(o.switchOnAvailableTime); },
         0},
        {"place chosen",
         {},
         [](SearchOptionScreen *s) {
             // The blanks around the name are trimmed before the option keeps it.
             s->placeChosen(kx::PickedLocation{47.37, 8.54, QStringLiteral("  Zurich  ")});
         },
         [](const SearchOption &o) {
             // A failed ASSERT leaves only this lambda; the report count is still checked after
             // it.
             ASSERT_TRUE(o.location);
             EXPECT_EQ(o.location->latitude, 47.37);
             EXPECT_EQ(o.address, QStringLiteral("Zurich"));
         },
         1},
        {"place on the equator west of Greenwich",
         {},
         [](SearchOptionScreen *s) {
             // Latitude 0 is a valid place. A rule that took either zero as "unset" would lose it;
             // only both together unset the place.
             s->placeChosen(kx::PickedLocation{0, -78.5, QStringLiteral("Quito")});
         },
         [](const SearchOption &o) {
             ASSERT_TRUE(o.location);
             EXPECT_EQ(o.location->longitude, -78.5);
         },
         1},
        {"place without address shows ---",
         {},
         [](SearchOptionScreen *s) {
             // Trimming leaves nothing of this address, so the option keeps the placeholder.
             s->placeChosen(kx::PickedLocation{47.37, 8.54, QStringLiteral(" ")});
         },
         [](const SearchOption &o) { EXPECT_EQ(o.address, QStringLiteral("---")); },
         1},
        {"place (0, 0) unsets",
         [](SearchOption &o) {
             // Point and address are both filled, so the check shows that (0, 0) clears the two
             // together and that the address sent along with it is dropped.
             o.location = kx::GeoPoint{47.37, 8.54};
             o.address = QStringLiteral("Zurich");
         },
         [](SearchOptionScreen *s) {
             s->placeChosen(kx::PickedLocation{0, 0, QStringLiteral("ignored")});
         },
         [](const SearchOption &o) {
             EXPECT_FALSE(o.location);
             EXPECT_TRUE(o.address.isEmpty());
         },
         1},
        {"place left without a point keeps",
         [](SearchOption &o) {
             o.location = kx::GeoPoint{47.37, 8.54};
         },
         [](SearchOptionScreen *s) { s->placeChosen(std::nullopt); },
         [](const SearchOption &o) { EXPECT_TRUE(o.location); }, 0},
    };
    for (const Case &c : cases) {
        // The next line resets the object behind the shared pointer and does not replace the
        // pointer, so the bar and the test go on with the same option.
        SCOPED_TRACE(c.name);
        *option = SearchOption();
        if (c.before) c.before(*option);
        // The bar must read the option again after `before` has changed it behind its back.
        bar->setOption(option);
        // Cleared last, so that only reports caused by the answer are counted.
        reports.clear();
        c.answer(bar);
        c.check(*option);
        EXPECT_EQ(reports.size(), c.reported);
    }
}

TEST_F(SearchOptionScreenTest, ABurstOfTypingSearchesOnceASecondAfterTheLastKey)
{
    bar->queryField()->setFocus();
    // The keys fall at 0, 600 and 1200 ms. A wait running on from the first key would end at 1000
    // ms and search "te", so the silence afterwards shows that each key starts the wait anew.
    for (const char key : {'t', 'e', 'a'}) {
        QTest::keyClick(bar->queryField(), key);
        kx::Clock::advance(std::chrono::milliseconds(600));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());
    // 600 ms have passed since the last key: 399 more make 999 ms, still too early, and one more
    // completes the second.
    kx::Clock::advance(std::chrono::milliseconds(399));
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());
    kx::Clock::advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{QStringLiteral("tea")});
    EXPECT_EQ(option->query, QStringLiteral("tea"));
}

TEST_F(SearchOptionScreenTest, ClearButtonAndClearAllShowOnlyWhileTheyHaveSomethingToClear)
{
    // Asked relative to the window, so the answer is about what the bar hides, whether or not the
    // window itself is shown.
    EXPECT_FALSE(bar->clearButton()->isVisibleTo(window.get()));
    option->query = QStringLiteral("tea");
    option->location = kx::GeoPoint{47.37, 8.54};
    option->address = QStringLiteral("Zurich");
    bar->setOption(option);
    EXPECT_EQ(bar->queryField()->text(), QStringLiteral("tea"));
    EXPECT_TRUE(bar->clearButton()->isVisibleTo(window.get()));
    // Unfolded: the link, not the button.
    QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isExpanded());
    // The click has already begun the unfolding, so this only brings the animation to its end.
    unfold();
    EXPECT_FALSE(bar->clearButton()->isVisibleTo(window.get()));
    EXPECT_TRUE(bar->clearAllLink()->isVisibleTo(window.get()));
    // Folded again, because the clear button is hidden while the bar is unfolded.
    QTest::mouseClick(bar->arrowButton(), Qt::LeftButton);
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(option->isEmpty());
    EXPECT_FALSE(option->location);
    // One report for the whole clear, although it removed a query and a place. Neither `setOption`
    // nor the folding has added any.
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(bar->clearButton()->isVisibleTo(window.get()));

    // "Clear all" empties the field too and folds the bar.
    option->query = QStringLiteral("tea");
    option->switchOnAvailableTime = true;
    bar->setOption(option);
    unfold();
    QTest::mouseClick(bar->clearAllLink(), Qt::LeftButton);
    EXPECT_TRUE(bar->queryField()->text().isEmpty());
    EXPECT_TRUE(option->isEmpty());
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_FALSE(bar->clearAllLink()->isVisibleTo(window.get()));
    // "Clear all" adds exactly one more, for the query and the time span together.
    EXPECT_EQ(reports.size(), 2);
}

// A query typed just before a clear is not searched after it: the clear is
// the last word.
TEST_F(SearchOptionScreenTest, AClearDropsTheQueryStillWaitingToBeSearched)
{
    struct Case {
        const char *name;
        bool unfolded; // "Clear all" shows unfolded, the clear button folded
    };
    // Both ways to clear run on the same bar, so each round empties the reports and fills the
    // option again.
    for (const Case c : {Case{"clear button", false}, Case{"Clear all", true}}) {
        reports.clear();
        // The place gives the clear something to remove besides the typed text, which is still
        // waiting.
        option->location = kx::GeoPoint{47.37, 8.54};
        option->address = QStringLiteral("Zurich");
        bar->setOption(option);
        bar->setExpanded(c.unfolded);
        if (c.unfolded) unfold();
        bar->queryField()->setFocus();
        QTest::keyClicks(bar->queryField(), QStringLiteral("tea"));
        // Half of the second that typing waits, so the query is still pending when the clear is
        // clicked.
        kx::Clock::advance(std::chrono::milliseconds(500));
        QCoreApplication::processEvents();
        QToolButton *clear = c.unfolded ? bar->clearAllLink() : bar->clearButton();
        ASSERT_TRUE(clear->isVisibleTo(window.get())) << c.name;
        QTest::mouseClick(clear, Qt::LeftButton);
        // A list holding one empty string, not an empty list: the clear reports once, at once, and
        // with no query.
        EXPECT_EQ(reports, QStringList{QString()}) << c.name;
        // A full wait on top of the 500 ms takes the clock past the moment when "tea" would have
        // been searched. The list must still hold just the clear's own report.
        kx::Clock::advance(std::chrono::milliseconds(kx::SearchOptionScreen::kDebounceMs));
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(reports, QStringList{QString()}) << c.name;
        EXPECT_TRUE(option->query.isEmpty()) << c.name;
        EXPECT_TRUE(option->isEmpty()) << c.name;
        EXPECT_FALSE(bar->debounce()->isPending()) << c.name;
        // Reading the option back into the field shows that "tea" was not kept in it either.
        bar->setOption(option);
        EXPECT_TRUE(bar->queryField()->text().isEmpty()) << c.name;
    }
}

TEST_F(SearchOptionScreenTest, ClearingOneRowFoldsOnlyWhenNoOtherRowIsInUse)
{
    // Two rows are in use, so clearing the first leaves a reason to stay unfolded and clearing the
    // second takes it away.
    option->category = {{"a1", "Cakes"}};
    option->switchOnCategory = true;
    option->switchOnAvailableTime = true;
    option->startTime = kNow;
    option->endTime = kNow + kOptionDay;
    bar->setOption(option);
    unfold();
    EXPECT_TRUE(bar->timeSpanRow()->clearButton()->isVisibleTo(window.get()));
    QTest::mouseClick(bar->timeSpanRow()->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(option->switchOnAvailableTime);
    // Clearing the row resets the stored time as well as the switch.
    EXPECT_EQ(option->startTime, 0);
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_FALSE(bar->timeSpanRow()->clearButton()->isVisibleTo(window.get()));
    QTest::mouseClick(bar->categoryRow()->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(option->switchOnCategory);
    EXPECT_FALSE(bar->isExpanded());
    // One report for each row cleared; folding adds none.
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(SearchOptionScreenTest, PlacePickerKeepsEveryDistanceAlsoWithoutAPoint)
{
    option->distance = 5;
    bar->setOption(option);
    // The fake reports these two distances while it is open, and its empty answer means it was
    // left without a point. The option must end up with the later one, 20.
    picker->distances = {12, 20};
    picker->answer.reset();
    bool done = false;
    // Runs on while the test waits; `done` is set when the picker has closed and the bar has dealt
    // with its answer.
    kx::spawn(bar, bar->pickLocation(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(picker->opened, 1);
    EXPECT_EQ(picker->lastOptions.title, QStringLiteral("Search by location"));
    EXPECT_TRUE(picker->lastOptions.showDistance);
    EXPECT_FALSE(picker->lastOptions.showSwitch);
    EXPECT_EQ(picker->lastOptions.initialDistance, 5);
    // The option holds no place yet, so the picker is given no point to start from.
    EXPECT_FALSE(picker->lastStart);
    EXPECT_EQ(option->distance, 20);
    EXPECT_TRUE(reports.isEmpty()); // no search until the next change

    // No distances this time, so the one report below can only come from the chosen point.
    picker->distances.clear();
    picker->answer = kx::PickedLocation{47.37, 8.54, QString()};
    done = false;
    kx::spawn(bar, bar->pickLocation(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(option->address, QStringLiteral("---"));
    EXPECT_EQ(bar->locationRow()->titleLabel()->text(), QStringLiteral("---"));
    // Counts both openings: the change of distance alone gave no report, the chosen point gave
    // one.
    EXPECT_EQ(reports.size(), 1);
    // Opened again, it starts on the place chosen.
    picker->answer.reset();
    done = false;
    kx::spawn(bar, bar->pickLocation(), [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(picker->lastStart);
    EXPECT_EQ(picker->lastStart->latitude, 47.37);
}

TEST_F(SearchOptionScreenTest, RowsShowWhatIsChosenAndAnUnknownCategoryHasAnEmptyTitle)
{
    EXPECT_EQ(bar->categoryRow()->titleLabel()->text(), QStringLiteral("In category"));
    EXPECT_EQ(bar->timeSpanRow()->titleLabel()->text(), QStringLiteral("Time span"));
    EXPECT_EQ(bar->locationRow()->titleLabel()->text(), QStringLiteral("At location"));
    // The category tree does not know this ID. The row does not fall back on the title "Gone" kept
    // in the option but shows nothing.
    option->category = {{"zz-not-in-tree", "Gone"}};
    option->switchOnCategory = true;
    option->switchOnAvailableTime = true;
    // Built in local time, the zone whose days the row shows. The end at 23:59:59 still reads as
    // Mar 9, so the last day is part of the span.
    const QDateTime start(QDate(2026, 3, 5), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 9), QTime(23, 59, 59));
    option->startTime = start.toMSecsSinceEpoch();
    option->endTime = end.toMSecsSinceEpoch();
    bar->setOption(option);
    EXPECT_TRUE(bar->categoryRow()->titleLabel()->text().isEmpty());
    EXPECT_EQ(bar->timeSpanRow()->titleLabel()->text(), QStringLiteral("Mar 05, 2026 - Mar 09, 2026"));
}

TEST_F(SearchOptionScreenTest, ScreenshotWithEveryRowInUse)
{
    // The tree must know "a1" for the row to have a title in the picture; an unknown ID would
    // leave it blank.
    kx::Data::searchCategories() = {category(QStringLiteral("a1"), QStringLiteral("Cakes"))};
    option->query = QStringLiteral("bakery");
    option->category = {{"a1", "Cakes"}};
    option->switchOnCategory = true;
    option->switchOnAvailableTime = true;
    option->startTime = QDateTime(QDate(2026, 3, 5), QTime(0, 0)).toMSecsSinceEpoch();
    option->endTime = QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)).toMSecsSinceEpoch();
    option->location = kx::GeoPoint{47.37, 8.54};
    option->address = QStringLiteral("Bahnhofstrasse 1, 8001 Zurich, Switzerland");
    bar->setOption(option);
    // The rows are part of the folding section, so it has to be fully open before the picture is
    // taken.
    unfold();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-options")));
}

} // namespace
