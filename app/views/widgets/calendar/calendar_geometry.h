#pragma once
// Where the calendar views put things, apart from their widgets: the hour
// list of a day (rows of 40 px, a box per event) and the bands of the month
// grid.
#include "models/form/calendar_data.h"

#include <QDate>
#include <QRectF>
#include <vector>

namespace kx::CalendarGeometry {

inline constexpr int kHourRow = 40;    // one hour row
inline constexpr int kLabelWidth = 60; // the hour labels' column
inline constexpr int kBoxLift = 4;     // boxes begin this far above their row
inline constexpr int kTitleLine = 24;  // height of one title line in a box

// The rows an hour list shows and how far its boxes move up.
struct HourSpan {
    int first = 0; // first hour listed
    int last = 23; // last hour listed
    int shift = 0; // px taken off every box's top
    int rows() const { return last - first + 1; }
    int height() const { return rows() * kHourRow; }
};

// The editable list: every hour of the day.
HourSpan fullDay();
// The read-only list: the earliest start hour to the latest end hour (a
// missing end counts as hour 0). Empty without events. Never fewer than one
// row, whatever the events' ends.
std::optional<HourSpan> readOnlySpan(const std::vector<CalendarDayEventPtr> &events);

// An event's box: left of the labels' column, full width to the right.
double boxHeight(const CalendarDayEvent &event);
double boxTop(const CalendarDayEvent &event, int shift);
int titleLines(double height);
QRectF boxRect(const CalendarDayEvent &event, int shift, double width);

// The ranges of a month view: events with both ends, in list order.
std::vector<CalendarDayEvent::Range> ranges(const std::vector<CalendarDayEventPtr> &events);
// The first range whose days include `day` (dates, not instants); -1 when none.
int dayInRange(const std::vector<CalendarDayEvent::Range> &ranges, const QDate &day);
// The band of a range across a day cell; it begins and ends at the middle on
// the range's first and last day.
QRectF bandRect(const QRectF &cell, bool firstDay, bool lastDay);
// The months a read-only month grid reaches: today's year to a year on,
// widened to every month the events touch.
std::pair<QDate, QDate> monthReach(const std::vector<CalendarDayEvent::Range> &ranges, const QDate &today,
                                   bool readOnly);

} // namespace kx::CalendarGeometry
