// The calendar views: the hour list's geometry, the month grid's bands and
// the months a read-only grid reaches, paging, and the read-only faces, on
// devices at UTC and in Berlin.
#include "structured_fixture.h"

#include "models/form/calendar_data.h"
#include "views/widgets/calendar/calendar_geometry.h"
#include "views/widgets/calendar/calendar_views.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace kxtest {
namespace {

using kx::CalendarData;
using kx::CalendarDayEvent;
namespace Geo = kx::CalendarGeometry;

// Makes the shared event that the geometry helpers and the views take. Nothing checks the order of
// the two times, so a case can pass an end before its start; a case that needs a time left unset
// makes a bare CalendarDayEvent instead.
kx::CalendarDayEventPtr viewEvent(const QDateTime &start, const QDateTime &end, const QString &title = {})
{
    auto e = std::make_shared<CalendarDayEvent>();
    e->start = start;
    e->end = end;
    e->title = title;
    return e;
}

// The cases check positions on the Geo functions with plain numbers and turn to real widgets for
// ranges, paging and clicks. Views shown through show() join the host's layout and become its
// children, so no case here deletes them.
class CalendarViewsTest : public StructuredFixture {};

TEST_F(CalendarViewsTest, ReadOnlyHourListGeometry)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        // Switched before the events are made, because localAt builds local times of the device.
        // In Berlin 09:00 on this day is only eight hours after midnight, yet both zones expect
        // the same numbers: rows follow the clock on the wall, not elapsed time.
        DeviceZone device(zone);
        // Berlin's spring change falls on this day.
        const std::vector<kx::CalendarDayEventPtr> events{
            viewEvent(localAt(2026, 3, 29, 9), localAt(2026, 3, 29, 10), "Seeds"),
            viewEvent(localAt(2026, 3, 29, 14, 30), localAt(2026, 3, 29, 16, 10), "Watering")};
        const auto span = Geo::readOnlySpan(events);
        // The span is empty when there are no events, so it is asserted before it is dereferenced.
        ASSERT_TRUE(span);
        // An hour is 40 px high and both end hours have a row: 9 to 16 makes eight rows, 320 px.
        // The shift is the height of the hours left out above, 9 * 40 = 360.
        EXPECT_EQ(span->first, 9);
        EXPECT_EQ(span->last, 16);
        EXPECT_EQ(span->height(), 320);
        EXPECT_EQ(span->shift, 360);
        // 9 * 40 - 360 - 4 = -4: the first box starts slightly above the list's own top.
        EXPECT_DOUBLE_EQ(Geo::boxTop(*events[0], span->shift), -4);
        EXPECT_DOUBLE_EQ(Geo::boxHeight(*events[0]), 40);
        // The minutes do not move the top. A start at 14:30 is placed by its hour, 14 * 40 - 360 -
        // 4 = 196.
        EXPECT_DOUBLE_EQ(Geo::boxTop(*events[1], span->shift), 196); // 4 px above the 14:00 row
        // The height does count minutes: 14:30 to 16:10 is 100 minutes, and 100 * 40 / 60 = 66.67.
        EXPECT_NEAR(Geo::boxHeight(*events[1]), 66.67, 0.01);
        EXPECT_EQ(Geo::titleLines(Geo::boxHeight(*events[1])), 2);
        // The leftmost 60 px stay free of boxes, which leaves 500 - 60 = 440.
        const QRectF box = Geo::boxRect(*events[1], span->shift, 500);
        EXPECT_DOUBLE_EQ(box.left(), 60);
        EXPECT_DOUBLE_EQ(box.width(), 440);

        kx::CalendarHourList list(true);
        list.setDay(QDate(2026, 3, 29), events);
        EXPECT_EQ(list.height(), 320);
        EXPECT_EQ(list.firstHour(), 9);
    }
}

TEST_F(CalendarViewsTest, BoxSizesAndOddEvents)
{
    struct Case {
        const char *name;
        int startMin, endMin; // minutes after 10:00; INT_MIN for none
        double height;
        int lines;
    };
    // An end that is missing, equal to the start or before it falls back to one full row of 40 px.
    // A real short duration keeps its proportion: 30 minutes give 20 px, too low for even one
    // title line.
    const Case cases[] = {
        {"half an hour", 0, 30, 20, 0}, {"zero length", 0, 0, 40, 1},    {"ends before it starts", 0, -90, 40, 1},
        {"no end", 0, INT_MIN, 40, 1},  {"three hours", 0, 180, 120, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarDayEvent e;
        e.start = localAt(2026, 6, 1, 10);
        if (c.endMin != INT_MIN) e.end = e.start->addSecs(60 * c.endMin);
        EXPECT_DOUBLE_EQ(Geo::boxHeight(e), c.height);
        EXPECT_EQ(Geo::titleLines(Geo::boxHeight(e)), c.lines);
    }
    // With no shift, hour 1 gives 1 * 40 - 4 = 36.
    CalendarDayEvent noStart;
    EXPECT_DOUBLE_EQ(Geo::boxTop(noStart, 0), 36); // counts as hour 1

    // A read-only list whose latest end lies before its earliest start still has a row.
    const auto backwards = Geo::readOnlySpan({viewEvent(localAt(2026, 6, 1, 20), localAt(2026, 6, 1, 3))});
    ASSERT_TRUE(backwards);
    EXPECT_EQ(backwards->rows(), 1);
    EXPECT_FALSE(Geo::readOnlySpan({}));
    auto data = std::make_shared<CalendarData>();
    data->items = {viewEvent(localAt(2026, 6, 1, 20), localAt(2026, 6, 1, 3), "Backwards"),
                   viewEvent(localAt(2026, 6, 1, 22), localAt(2026, 6, 2, 1), "Past midnight")};
    auto *view = show(new kx::CalendarDayView(data, true));
    EXPECT_GE(view->hours()->rowCount(), 1);
    // No picture is compared; grabbing runs the paint code over both odd events.
    view->grab();
}

TEST_F(CalendarViewsTest, MonthBandsAndSharedDays)
{
    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        const std::vector<kx::CalendarDayEventPtr> events{
            viewEvent(localAt(2026, 3, 27, 0), localAt(2026, 3, 29, 23), "Show"),
            viewEvent(localAt(2026, 3, 29, 0), localAt(2026, 3, 30, 23), "Fair"), std::make_shared<CalendarDayEvent>()};
        // The third event has no dates and yields no range. dayInRange returns an index into these
        // ranges, or -1 when the day lies in none.
        const auto ranges = Geo::ranges(events);
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(Geo::dayInRange(ranges, QDate(2026, 3, 26)), -1);
        EXPECT_EQ(Geo::dayInRange(ranges, QDate(2026, 3, 27)), 0);
        EXPECT_EQ(Geo::dayInRange(ranges, QDate(2026, 3, 29)), 0); // the first event wins
        EXPECT_EQ(Geo::dayInRange(ranges, QDate(2026, 3, 30)), 1);
        const QRectF cell(100, 50, 60, 40);
        // The flags mark a range's first and last day. A band starts at the middle of its first
        // cell, 100 + 60 / 2 = 130, ends at the middle of its last, and fills the cells between
        // from edge to edge, so that neighbouring cells join into one strip.
        const QRectF first = Geo::bandRect(cell, true, false);
        EXPECT_DOUBLE_EQ(first.left(), 130);
        EXPECT_DOUBLE_EQ(first.height(), 28);
        EXPECT_DOUBLE_EQ(first.center().y(), cell.center().y());
        const QRectF middle = Geo::bandRect(cell, false, false);
        EXPECT_DOUBLE_EQ(middle.left(), 100);
        EXPECT_DOUBLE_EQ(middle.right(), 160);
        const QRectF last = Geo::bandRect(cell, false, true);
        EXPECT_DOUBLE_EQ(last.right(), 130);
        // A range of one day starts and ends at the same middle, so no band is left to draw.
        EXPECT_DOUBLE_EQ(Geo::bandRect(cell, true, true).width(), 0);
    }
}

TEST_F(CalendarViewsTest, AReadOnlyMonthGridReachesItsEventsMonths)
{
    // Set before the views are made, since they take the current day from this clock. June 2026
    // lies between the two events, so the grid has to reach both backwards and forwards.
    useFakeClock(localAt(2026, 6, 15, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    data->items = {viewEvent(localAt(2026, 2, 3, 0), localAt(2026, 2, 5, 23), "Pruning"),
                   viewEvent(localAt(2027, 9, 1, 0), localAt(2027, 9, 2, 23), "Harvest")};
    auto *readOnly = show(new kx::CalendarMonthView(data, true));
    EXPECT_EQ(readOnly->grid()->monthShown(), 6); // opens at the current month
    EXPECT_LE(readOnly->grid()->minimumDate(), QDate(2026, 2, 1));
    EXPECT_GE(readOnly->grid()->maximumDate(), QDate(2027, 9, 30));
    EXPECT_EQ(readOnly->header()->todayButton(), nullptr);
    // June less four pages is February, a month the Pruning event brings into reach.
    readOnly->grid()->turnPage(-4);
    EXPECT_EQ(readOnly->grid()->monthShown(), 2);
    EXPECT_EQ(readOnly->header()->title()->text(), QStringLiteral("Feb 2026"));
    EXPECT_EQ(readOnly->tooltipFor(QDate(2026, 2, 4)), QStringLiteral("Pruning"));
    EXPECT_EQ(readOnly->tooltipFor(QDate(2026, 2, 6)), QString());
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("calendar-month-readonly")));

    // Editable, the days run from today to a year on.
    auto *editable = show(new kx::CalendarMonthView(data, false));
    // The same events do not widen this range, although one lies before it and the other after it.
    EXPECT_EQ(editable->grid()->minimumDate(), QDate(2026, 6, 15));
    EXPECT_EQ(editable->grid()->maximumDate(), QDate(2026, 6, 15).addDays(365));
}

TEST_F(CalendarViewsTest, PagesTurnByButtonsWheelAndDrag)
{
    useFakeClock(localAt(2026, 6, 15, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    auto *view = show(new kx::CalendarMonthView(data, false));
    QTest::mouseClick(view->header()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->shownDay().month(), 7);
    QWidget *cells = view->grid()->cellArea();
    ASSERT_NE(cells, nullptr);
    // The cast is unchecked and relies on cellArea() being a scroll area. Events go to its
    // viewport, where a scroll area receives wheel and mouse input.
    auto *viewport = static_cast<QAbstractScrollArea *>(cells)->viewport();
    // An angle of -120 is one notch of an ordinary wheel, turned down: one page forward, from July
    // to August.
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(view->shownDay().month(), 8);
    const QPoint from(viewport->width() / 2, viewport->height() / 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Built by hand so that the move carries the held left button, as a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(80, 0)),
                     viewport->mapToGlobal(QPointF(from + QPoint(80, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(80, 0));
    EXPECT_EQ(view->shownDay().month(), 7); // dragged right: the month before
    QTest::mouseClick(view->header()->todayButton(), Qt::LeftButton);
    EXPECT_EQ(view->shownDay().month(), 6);

    // The day view pages by weeks; choosing a day reports it.
    data->items = {viewEvent(localAt(2026, 6, 17, 9), localAt(2026, 6, 17, 10), "x")};
    // Opens on the day of its event, the 17th, rather than on the clock's 15th.
    auto *day = show(new kx::CalendarDayView(data, false));
    QSignalSpy changed(day, &kx::CalendarDayView::dayChanged);
    EXPECT_EQ(day->selectedDay(), QDate(2026, 6, 17));
    // A page is seven days, 17 to 24 June. Turning there and back emits no dayChanged, as the
    // spy's count of one after the later click shows.
    QTest::mouseClick(day->header()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(day->shownDay(), QDate(2026, 6, 24));
    QTest::mouseClick(day->header()->previousButton(), Qt::LeftButton);
    const QRect friday = day->strip()->dayRect(QDate(2026, 6, 19));
    QTest::mouseClick(day->strip(), Qt::LeftButton, {}, friday.center());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2026, 6, 19));
    QTest::mouseClick(day->strip(), Qt::LeftButton, {}, day->strip()->dayRect(QDate(2026, 6, 19)).center());
    EXPECT_EQ(changed.size(), 1); // the selected day again: nothing
}

TEST_F(CalendarViewsTest, ReadOnlyDayViewWithoutEventsShowsTodaysWeek)
{
    useFakeClock(localAt(2026, 6, 17, 12).toMSecsSinceEpoch());
    auto data = std::make_shared<CalendarData>();
    auto *view = show(new kx::CalendarDayView(data, true));
    EXPECT_EQ(view->shownDay(), QDate(2026, 6, 17));
    EXPECT_EQ(view->hours()->height(), 0);
    EXPECT_TRUE(view->strip()->dayRect(QDate(2026, 6, 15)).isValid()); // Monday of that week
    EXPECT_EQ(view->header()->clearButton(), nullptr);
    // Taps on the hours of a read-only view report nothing.
    data->items = {viewEvent(localAt(2026, 6, 18, 9), localAt(2026, 6, 18, 10), "x")};
    // The items were swapped inside the shared data; after the refresh the view has moved from
    // today to the new event's day.
    view->refresh();
    QSignalSpy tapped(view, &kx::CalendarDayView::tapped);
    // The point lies right of the 60 px margin and within the 9 o'clock box, which runs from -4 to
    // 36, so even a click on an event stays silent.
    QTest::mouseClick(view->hours(), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(tapped.size(), 0);
    EXPECT_EQ(view->shownDay(), QDate(2026, 6, 18));
}

} // namespace
} // namespace kxtest
