// The calendar payload and its editor: reading and writing, the event
// dialog's rules (an overlapping new event is refused with a message, delete
// removes only the dialog's event), and the value handed back, on devices at
// UTC and in Berlin.
#include "structured_fixture.h"

#include "models/form/calendar_data.h"
#include "platform/json.h"
#include "views/widgets/calendar/calendar_form.h"
#include "views/widgets/calendar/calendar_views.h"
#include "views/widgets/others/kx_switch.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace kxtest {
namespace {

using kx::CalendarData;
using kx::CalendarDayEvent;
using kx::CalendarViewType;
namespace Plan = kx::CalendarPlan;

// Returns a shared pointer, which the data's list and the editor then both hold. Tests can
// therefore compare events by identity and see an edit through the pointer they kept. An event
// without times is made by hand instead, because this helper sets both.
kx::CalendarDayEventPtr calEvent(const QDateTime &start, const QDateTime &end, const QString &title = {})
{
    auto e = std::make_shared<CalendarDayEvent>();
    e->start = start;
    e->end = end;
    e->title = title;
    return e;
}

class CalendarFormTest : public StructuredFixture {
protected:
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Polls until an event dialog is on top and gives null if the wait runs out, so callers assert
    // on the result before using it.
    kx::CalendarEventDialog *eventDialog()
    {
        kx::CalendarEventDialog *d = nullptr;
        waitFor([&] { return (d = topDialogContent<kx::CalendarEventDialog>()) != nullptr; });
        return d;
    }
    // Picks a time into the field's start or end input.
    void pickTime(QLineEdit *input, QTime time)
    {
        // The answer must be in place before the click, because the click is what makes the field
        // ask for a time. The request count is taken first as well; its growth shows that the
        // field really asked. The last processEvents lets the field take the answer over before
        // the caller reads it.
        dates->times = {time};
        const int before = int(dates->timeRequests.size());
        QTest::mouseClick(input, Qt::LeftButton);
        waitFor([&] { return dates->timeRequests.size() > before; });
        QCoreApplication::processEvents();
    }
    void pickDate(QLineEdit *input, QDate day)
    {
        // Works as pickTime does, but on the date list. Month events ask for dates and day events
        // for times, so a test must call the helper that fits the open editor.
        dates->dates = {day};
        const int before = int(dates->dateRequests.size());
        QTest::mouseClick(input, Qt::LeftButton);
        waitFor([&] { return dates->dateRequests.size() > before; });
        QCoreApplication::processEvents();
    }
    // True once no event dialog is on top. The tests wait for it before reading the data after a
    // button press.
    bool dialogClosed()
    {
        return waitFor([&] { return topDialogContent<kx::CalendarEventDialog>() == nullptr; });
    }
};

TEST_F(CalendarFormTest, ReadsAndWritesThePayload)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        // The first item runs from 09:00 to 10:00 UTC on 1 January 2026, hence the 60 minutes
        // below. The second has times of 0 and -5, which are read as unset just like the missing
        // ones in the third. The values are instants, so the device's zone must not alter them.
        const Json read = Json::parse(R"({"Date": 1767225600000, "ViewType": "day", "Items": [
            {"Start": 1767258000000, "End": 1767261600000, "Title": "Planting"},
            {"Start": 0, "End": -5, "Title": "no times"},
            {"Title": "missing"}]})");
        const CalendarData data = CalendarData::fromJson(read);
        EXPECT_EQ(data.date, 1767225600000);
        EXPECT_EQ(data.viewType, CalendarViewType::Month); // "ViewType" is the kind's business
        ASSERT_EQ(data.items.size(), 3u);
        EXPECT_EQ(data.items[0]->start->toMSecsSinceEpoch(), 1767258000000);
        EXPECT_EQ(data.items[0]->inMinutes(), 60);
        EXPECT_FALSE(data.items[1]->start);
        EXPECT_FALSE(data.items[1]->end);
        EXPECT_FALSE(data.items[2]->start);
        const Json written = data.toJson();
        // An unset time is written as an explicit null and not as the 0 or -5 that was read. The
        // key has to be there, because nlohmann's operator[] on a const object requires it.
        EXPECT_EQ(written["Items"][1]["Start"], Json());
        EXPECT_EQ(written["Items"][1]["End"], Json());
        EXPECT_EQ(written["Items"][0]["End"], Json(1767261600000));
        // The payload said "day", but reading leaves the view type at Month and writing puts that
        // out. The editor has to set the type itself before the value is written.
        EXPECT_EQ(written["ViewType"], "month");
        std::vector<std::string> keys;
        for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"Date", "Items", "ViewType"}));
    }
    const CalendarData empty = CalendarData::fromJson(Json::object());
    EXPECT_EQ(empty.date, 0);
    EXPECT_TRUE(empty.items.empty());

    // Each text breaks one rule: a fractional or textual Date, Items that is no array, an item
    // that is no object, a missing or numeric Title, a textual Start, and a top level that is no
    // object. Times may be absent but Title may not: the third item of the payload above has just
    // a title and is accepted.
    for (const char *bad : {R"({"Date": 1.5})", R"({"Date": "1"})", R"({"Items": {"Start": 1}})", R"({"Items": [1]})",
                            R"({"Items": [{"Start": 1}]})", R"({"Items": [{"Title": 3}]})",
                            R"({"Items": [{"Start": "9", "Title": ""}]})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CalendarData::fromJson(Json::parse(bad)), kx::JsonTypeError);
    }
}

// validateEvent answers with the message to show, and an empty string means the event is accepted.
// Each row breaks at most one rule, so a failure points at that rule.
TEST_F(CalendarFormTest, ValidatesAnEventInOrder)
{
    struct Case {
        const char *name;
        // nullopt leaves the event's time unset, which is not the same as midnight.
        std::optional<QTime> start, end;
        QString title;
        CalendarViewType view;
        QString message;
    };
    // An end equal to the start passes; just an earlier end is refused. The title rule depends on
    // the view: in a day a title of blanks and line breaks counts as empty, in a month none is
    // needed.
    const Case cases[] = {
        {"no start", std::nullopt, QTime(10, 0), "a", CalendarViewType::Day, "Start time is required"},
        {"no end", QTime(10, 0), std::nullopt, "a", CalendarViewType::Day, "End time is required"},
        {"end before start", QTime(10, 0), QTime(9, 0), "a", CalendarViewType::Day,
         "End time must be after start time"},
        {"end equals start", QTime(10, 0), QTime(10, 0), "a", CalendarViewType::Day, ""},
        {"blank title in a day", QTime(10, 0), QTime(11, 0), "  \n", CalendarViewType::Day, "Title is required"},
        {"no title in a month", QTime(10, 0), QTime(11, 0), "", CalendarViewType::Month, ""},
    };
    for (const char *zone : kStructuredZones) {
        DeviceZone device(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            CalendarData data;
            auto e = std::make_shared<CalendarDayEvent>();
            // On this date Berlin's clocks go forward at 02:00. The hours used here, 09:00 to
            // 11:00, lie after the gap, so both zones must give the same messages.
            if (c.start) e->start = QDateTime(QDate(2026, 3, 29), *c.start);
            if (c.end) e->end = QDateTime(QDate(2026, 3, 29), *c.end);
            e->title = c.title;
            EXPECT_EQ(Plan::validateEvent(data, e, c.view), c.message);
        }
        // A null event is accepted without being dereferenced.
        EXPECT_EQ(Plan::validateEvent(CalendarData(), nullptr, CalendarViewType::Day), QString());
    }
}

TEST_F(CalendarFormTest, OverlapAndRangeLookupRules)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        // The spring change in Berlin: 02:00 to 03:00 does not exist that day.
        CalendarData data;
        // The one existing event, 09:00 to 10:30. Everything below is measured against it, and it
        // is kept as a pointer so that lookups can be checked by identity.
        auto morning = calEvent(localAt(2026, 3, 29, 9), localAt(2026, 3, 29, 10, 30), "Seeds");
        data.items.push_back(morning);
        struct Case {
            int sh, sm, eh, em;
            bool refused;
        };
        // What counts is whether the new start or end falls within 09:00 to 10:30, both limits
        // included. So 08:00-09:00 and 10:30-12:00 are refused for touching it, and 11:00-12:00 is
        // clear. For 08:00-12:00 both ends lie outside, and no message is given. 01:00-04:00 spans
        // Berlin's missing hour and is clear too.
        for (const Case c : {Case{10, 0, 11, 0, true}, Case{8, 0, 9, 0, true}, Case{10, 30, 12, 0, true},
                             Case{8, 0, 12, 0, false}, Case{11, 0, 12, 0, false}, Case{1, 0, 4, 0, false}}) {
            SCOPED_TRACE(QStringLiteral("%1:%2-%3:%4").arg(c.sh).arg(c.sm).arg(c.eh).arg(c.em).toStdString());
            // The title is filled in so that the day view's title rule cannot produce a message in
            // place of the overlap rule.
            auto e = calEvent(localAt(2026, 3, 29, c.sh, c.sm), localAt(2026, 3, 29, c.eh, c.em), "New");
            EXPECT_EQ(Plan::validateEvent(data, e, CalendarViewType::Day),
                      c.refused ? QStringLiteral("This event overlaps another event") : QString());
        }
        // An event of the list covers itself: editing it is never refused as an overlap.
        EXPECT_EQ(Plan::validateEvent(data, morning, CalendarViewType::Day), QString());
        // Saving an event that is already in the list returns false and adds nothing; the edit is
        // already in the shared object.
        EXPECT_FALSE(Plan::save(data, morning));
        EXPECT_EQ(data.items.size(), 1u);

        // The lookup includes both limits of the event: 09:00 and 10:30 find it, 10:31 does not.
        EXPECT_EQ(data.getDayEventInRanges(localAt(2026, 3, 29, 9)), morning);
        EXPECT_EQ(data.getDayEventInRanges(localAt(2026, 3, 29, 10, 30)), morning);
        EXPECT_EQ(data.getDayEventInRanges(localAt(2026, 3, 29, 10, 31)), nullptr);
        auto open = std::make_shared<CalendarDayEvent>();
        open->start = localAt(2026, 3, 29, 8);
        // Inserted at the front so that the lookup meets it before the matching event. It starts
        // at 08:00, so reading its unset end would be the mistake this guards against.
        data.items.insert(data.items.begin(), open); // no end: passed over
        EXPECT_EQ(data.getDayEventInRanges(localAt(2026, 3, 29, 9, 30)), morning);
        // Nothing covers 15:00, so a new event is made with just its start set. It is not added to
        // the list, whose two entries are the open event and the morning one; adding is left to
        // save.
        auto fresh = Plan::eventAt(data, localAt(2026, 3, 29, 15));
        EXPECT_EQ(fresh->start, localAt(2026, 3, 29, 15));
        EXPECT_FALSE(fresh->end);
        EXPECT_EQ(data.items.size(), 2u);
    }
}

TEST_F(CalendarFormTest, AnOverlappingNewEventKeepsTheDialogOpenWithAMessage)
{
    useFakeClock(localAt(2026, 3, 28, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    data->items.push_back(calEvent(localAt(2026, 3, 28, 9), localAt(2026, 3, 28, 10, 30), "Seeds"));
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    // 10:45 lies after the existing event's end at 10:30, so the tap finds nothing and the dialog
    // starts a new event.
    form->openEventAt(localAt(2026, 3, 28, 10, 45));
    auto *dialog = eventDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->deleteButton(), nullptr); // a new event
    // A start of 10:00 falls inside 09:00 to 10:30, which makes the event overlap although it was
    // opened in a free spot.
    pickTime(dialog->field()->startInput(), QTime(10, 0));
    pickTime(dialog->field()->endInput(), QTime(11, 0));
    QTest::keyClicks(dialog->field()->titleInput(), QStringLiteral("Watering"));
    EXPECT_EQ(dialog->field()->startInput()->text(), QStringLiteral("10:00 AM"));
    EXPECT_EQ(dialog->field()->endInput()->text(), QStringLiteral("11:00 AM"));
    click(dialog->doneButton());
    // Gives a queued close the chance to run, so that the next check would notice the dialog going
    // away. The same dialog must remain, with the input still in it.
    QCoreApplication::processEvents();
    EXPECT_EQ(topDialogContent<kx::CalendarEventDialog>(), dialog);
    EXPECT_EQ(dialog->field()->errorLabel()->text(), QStringLiteral("This event overlaps another event"));
    EXPECT_EQ(data->items.size(), 1u);

    // Moved clear of the other one, it is taken.
    pickTime(dialog->field()->startInput(), QTime(11, 0));
    pickTime(dialog->field()->endInput(), QTime(12, 0));
    EXPECT_EQ(dialog->field()->errorLabel()->text(), QString());
    click(dialog->doneButton());
    ASSERT_TRUE(dialogClosed());
    ASSERT_EQ(data->items.size(), 2u);
    EXPECT_EQ(data->items[1]->title, QStringLiteral("Watering"));
    EXPECT_EQ(*data->items[1]->end, localAt(2026, 3, 28, 12));
}

TEST_F(CalendarFormTest, DeleteRemovesOnlyTheDialogsEvent)
{
    useFakeClock(localAt(2026, 3, 28, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    auto inner = calEvent(localAt(2026, 3, 28, 9), localAt(2026, 3, 28, 10), "Inner");
    auto outer = calEvent(localAt(2026, 3, 28, 8), localAt(2026, 3, 28, 12), "Outer");
    // Both events cover 09:30, and the inner one comes first in the list, so it is the one the
    // dialog opens. Removing whatever covers the tapped time would take the outer one as well; the
    // test expects just the dialog's event to go.
    data->items = {inner, outer};
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    form->openEventAt(localAt(2026, 3, 28, 9, 30));
    auto *dialog = eventDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->deleteButton(), nullptr);
    click(dialog->deleteButton());
    ASSERT_TRUE(dialogClosed());
    ASSERT_EQ(data->items.size(), 1u);
    EXPECT_EQ(data->items[0], outer);
}

TEST_F(CalendarFormTest, CloseKeepsDayEditsAndDropsAMonthTitle)
{
    useFakeClock(localAt(2026, 5, 4, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    auto planting = calEvent(localAt(2026, 5, 6, 9), localAt(2026, 5, 6, 10), "Planting");
    data->items = {planting};
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    form->openEventAt(localAt(2026, 5, 6, 9));
    auto *dialog = eventDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->titleInput()->setPlainText(QStringLiteral("  Planting beans "));
    click(dialog->closeButton());
    ASSERT_TRUE(dialogClosed());
    // Closing without done still stores a day event's title, trimmed of the blanks around it. The
    // event is changed in place, so the pointer kept by the test shows it.
    EXPECT_EQ(planting->title, QStringLiteral("Planting beans"));

    // The month editor takes the title only on done; picked dates stay.
    form->dayViewSwitch()->setChecked(false);
    ASSERT_NE(form->monthView(), nullptr);
    // 09:30 lies within the planting event's 09:00 to 10:00, so the month editor opens that event
    // and not a new one.
    form->openEventAt(localAt(2026, 5, 6, 9, 30));
    dialog = eventDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->titleInput()->setPlainText(QStringLiteral("Lost"));
    pickDate(dialog->field()->endInput(), QDate(2026, 5, 8));
    click(dialog->closeButton());
    ASSERT_TRUE(dialogClosed());
    EXPECT_EQ(planting->title, QStringLiteral("Planting beans"));
    // The picked date was written to the event at once, so close does not undo it. A day picked as
    // the end in the month editor gets the time 23:00, which replaces the earlier 10:00.
    EXPECT_EQ(*planting->end, localAt(2026, 5, 8, 23));
}

TEST_F(CalendarFormTest, RangeEventsRunFromMidnightTo23AndNeedNoTitle)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        useFakeClock(localAt(2026, 3, 2, 12).toMSecsSinceEpoch());
        auto data = std::make_shared<CalendarData>();
        auto *form = show(new kx::CalendarForm(data, CalendarViewType::Month));
        // Emits the grid's signal directly in place of a mouse press on a day, so the test does
        // not depend on where the cells lie.
        Q_EMIT form->monthView()->rangeStart(QDate(2026, 3, 27));
        auto *dialog = eventDialog();
        ASSERT_NE(dialog, nullptr);
        // The start goes first because it limits the second request: the end picker then offers
        // nothing earlier than 27 March.
        pickDate(dialog->field()->startInput(), QDate(2026, 3, 27));
        pickDate(dialog->field()->endInput(), QDate(2026, 3, 29));
        ASSERT_GE(dates->dateRequests.size(), 2);
        EXPECT_EQ(dates->dateRequests.last().first, QDate(2026, 3, 27)); // the end not before the start
        // The upper limit counts from the fake clock's today, not from the start. It is 3650 days
        // and not ten calendar years, so from 2 March 2026 it reaches 28 February 2036.
        EXPECT_EQ(dates->dateRequests.last().last, QDate(2026, 3, 2).addDays(3650));
        EXPECT_EQ(dialog->field()->startInput()->text(), QStringLiteral("Mar 27, 2026"));
        click(dialog->doneButton());
        ASSERT_TRUE(dialogClosed());
        ASSERT_EQ(data->items.size(), 1u);
        EXPECT_EQ(*data->items[0]->start, localAt(2026, 3, 27, 0));
        // In Berlin the range crosses the spring change on the 29th and lasts 70 hours, against 71
        // at UTC. The end must therefore be built from the day and the hour, not by adding a fixed
        // length to the start.
        EXPECT_EQ(*data->items[0]->end, localAt(2026, 3, 29, 23));
        EXPECT_TRUE(waitFor([&] { return form->monthView()->grid()->ranges().size() == 1; }));
        // The form goes before the next pass puts another zone in force.
        delete form;
    }
}

TEST_F(CalendarFormTest, ANewDayEventOnAnotherDayEndsThatDay)
{
    useFakeClock(localAt(2026, 5, 4, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    // A tap on the 14:00 row of the 7th.
    Q_EMIT form->dayView()->hours()->tapped(localAt(2026, 5, 7, 14));
    auto *dialog = eventDialog();
    ASSERT_NE(dialog, nullptr);
    // The picker returns a bare time, so the day has to come from the event. Today is the 4th and
    // the tapped row is on the 7th; taking today would put the end three days before the start.
    pickTime(dialog->field()->endInput(), QTime(15, 30));
    dialog->field()->titleInput()->setPlainText(QStringLiteral("Market"));
    click(dialog->doneButton());
    ASSERT_TRUE(dialogClosed());
    ASSERT_EQ(data->items.size(), 1u);
    EXPECT_EQ(*data->items[0]->end, localAt(2026, 5, 7, 15, 30));
}

TEST_F(CalendarFormTest, MovingTheDayKeepsHoursAndDropsSeconds)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        CalendarData data;
        // Berlin's clocks change between the 27th and the 30th. Adding three times 24 hours would
        // turn 01:15 into 02:15 there, so the wall-clock time must be carried over. The seconds,
        // 42 and 5, are there to be dropped.
        data.items.push_back(calEvent(QDateTime(QDate(2026, 3, 27), QTime(1, 15, 42)),
                                      QDateTime(QDate(2026, 3, 27), QTime(4, 30, 5)), "Night watch"));
        // An event without times must come through the move still without them.
        data.items.push_back(std::make_shared<CalendarDayEvent>());
        Plan::moveToDay(data, QDate(2026, 3, 30));
        EXPECT_EQ(*data.items[0]->start, localAt(2026, 3, 30, 1, 15));
        EXPECT_EQ(*data.items[0]->end, localAt(2026, 3, 30, 4, 30));
        EXPECT_FALSE(data.items[1]->start);
        // The data's own date moves along, to midnight of the new day in the device's zone.
        EXPECT_EQ(data.date, localAt(2026, 3, 30, 0).toMSecsSinceEpoch());
    }
}

TEST_F(CalendarFormTest, ValueTakesTheFirstAddedEventAndTheSwitchedViewType)
{
    auto data = std::make_shared<CalendarData>();
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Month));
    // With no events there is nothing to take a date from, so validation fails and tells the user
    // through a toast.
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(lastToast(), QStringLiteral("Please specify valid dates"));

    // Added out of time order on purpose. Date must come from the first one added, at 15:00, and
    // not from the earliest at 09:00.
    for (int hour : {15, 9, 11})
        data->items.push_back(calEvent(localAt(2026, 6, 1, hour), localAt(2026, 6, 1, hour, 30), "x"));
    form->dayViewSwitch()->setChecked(true);
    ASSERT_TRUE(form->validate());
    const Json value = form->formValue();
    EXPECT_EQ(value["Date"], Json(localAt(2026, 6, 1, 15).toMSecsSinceEpoch()));
    EXPECT_EQ(value["ViewType"], "day");
    EXPECT_EQ(value["Items"].size(), 3u);
    EXPECT_EQ(data->viewType, CalendarViewType::Day);

    // Made from a payload that says "day", the editor starts as it is told.
    auto read = std::make_shared<CalendarData>(CalendarData::fromJson(value));
    auto *month = show(new kx::CalendarForm(read, CalendarViewType::Month));
    EXPECT_FALSE(month->dayViewSwitch()->isChecked());
    EXPECT_NE(month->monthView(), nullptr);
}

TEST_F(CalendarFormTest, ClearingEitherViewEmptiesTheCalendar)
{
    useFakeClock(localAt(2026, 6, 1, 8).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    data->items = {calEvent(localAt(2026, 6, 3, 9), localAt(2026, 6, 3, 10), "A"),
                   calEvent(localAt(2026, 6, 5, 0), localAt(2026, 6, 6, 23), "B")};
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    // The editor opens on the first event's day, the 3rd, although the fake clock says the 1st.
    EXPECT_EQ(form->dayView()->selectedDay(), QDate(2026, 6, 3));
    click(form->dayView()->header()->clearButton());
    EXPECT_TRUE(data->items.empty());
    // Clearing removes the events but leaves the selected day, so the view does not jump back to
    // today.
    EXPECT_EQ(form->dayView()->selectedDay(), QDate(2026, 6, 3));

    // The list is refilled directly, behind the form's back. The switch to the month view then has
    // to read the data afresh, which the single range confirms.
    data->items = {calEvent(localAt(2026, 6, 5, 0), localAt(2026, 6, 6, 23), "B")};
    form->dayViewSwitch()->setChecked(false);
    ASSERT_EQ(form->monthView()->grid()->ranges().size(), 1u);
    click(form->monthView()->header()->clearButton());
    EXPECT_TRUE(data->items.empty());
    EXPECT_TRUE(form->monthView()->grid()->ranges().empty());
}

TEST_F(CalendarFormTest, Screenshots)
{
    useFakeClock(localAt(2026, 6, 1, 8).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    data->items = {calEvent(localAt(2026, 6, 3, 9), localAt(2026, 6, 3, 10), "Seed swap at the shed"),
                   calEvent(localAt(2026, 6, 3, 14, 30), localAt(2026, 6, 3, 16, 10), "Watering rota")};
    auto *form = show(new kx::CalendarForm(data, CalendarViewType::Day));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("calendar-day-editor")));
    // The events are replaced before the switch is turned, so that the month view is drawn from
    // the new ones: one range over three days and one within a single day.
    data->items = {calEvent(localAt(2026, 6, 3, 0), localAt(2026, 6, 5, 23), "Show"),
                   calEvent(localAt(2026, 6, 12, 0), localAt(2026, 6, 12, 23), "Market")};
    form->dayViewSwitch()->setChecked(false);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("calendar-month-editable")));
}

} // namespace
} // namespace kxtest
