/*
 * Turns events, dates and cell sizes into rows, rectangles and date limits by plain arithmetic,
 * without widgets or stored state. An hour span picks the rows and the shift, which boxRect then
 * takes off a box's top. The list made by ranges feeds dayInRange, which looks up a day, and
 * monthReach, which sets how far a grid may go.
 */
#include "views/widgets/calendar/calendar_geometry.h"

#include <algorithm>

namespace kx::CalendarGeometry {

HourSpan fullDay() { return HourSpan{0, 23, 0}; }

std::optional<HourSpan> readOnlySpan(const std::vector<CalendarDayEventPtr> &events)
{
    if (events.empty()) return std::nullopt;
    int first = 24;
    int last = 0;
    for (const auto &e : events) {
        first = std::min(first, e->start ? e->start->time().hour() : 0);
        last = std::max(last, e->end ? e->end->time().hour() : 0);
    }
    // Events that end on a later day or before they start would give no rows.
    last = std::max(last, first);
    // Events from 9:30 to 11:00 and from 13:00 to 15:45 give hours 9 to 15, seven rows, and a
    // shift of 360.
    return HourSpan{first, last, kHourRow * first};
}

double boxHeight(const CalendarDayEvent &event)
{
    // Ninety minutes give 60 px; a zero or negative length falls back to one full row.
    const double h = double(event.inMinutes()) * kHourRow / 60.0;
    return h > 0 ? h : double(kHourRow);
}

double boxTop(const CalendarDayEvent &event, int shift)
{
    const int hour = event.start ? event.start->time().hour() : 1;
    // Minutes do not count: a 10:45 start with shift 360 gives 400 - 4 - 360 = 36.
    return double(kHourRow * hour - kBoxLift - shift);
}

int titleLines(double height) { return int(height / kTitleLine); }

QRectF boxRect(const CalendarDayEvent &event, int shift, double width)
{
    return QRectF(kLabelWidth, boxTop(event, shift), std::max(0.0, width - kLabelWidth), boxHeight(event));
}

std::vector<CalendarDayEvent::Range> ranges(const std::vector<CalendarDayEventPtr> &events)
{
    std::vector<CalendarDayEvent::Range> out;
    for (const auto &e : events)
        if (auto r = e->toDateTimeRange()) out.push_back(*r);
    return out;
}

int dayInRange(const std::vector<CalendarDayEvent::Range> &ranges, const QDate &day)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].first.date() <= day && day <= ranges[i].second.date()) return int(i);
    return -1;
}

QRectF bandRect(const QRectF &cell, bool firstDay, bool lastDay)
{
    const double h = std::max(0.0, std::min(cell.height(), cell.width()) - 12);
    // A range within one day is both first and last, so its band has no width.
    const double left = firstDay ? cell.center().x() : cell.left();
    const double right = lastDay ? cell.center().x() : cell.right();
    return QRectF(left, cell.center().y() - h / 2, std::max(0.0, right - left), h);
}

std::pair<QDate, QDate> monthReach(const std::vector<CalendarDayEvent::Range> &ranges, const QDate &today,
                                   bool readOnly)
{
    QDate first = today;
    QDate last = today.addDays(365);
    if (!readOnly) return {first, last};
    for (const auto &[start, end] : ranges) {
        // Sorting the two dates lets a range with reversed ends still widen the reach to whole
        // months.
        const QDate a = std::min(start.date(), end.date());
        const QDate b = std::max(start.date(), end.date());
        first = std::min(first, QDate(a.year(), a.month(), 1));
        last = std::max(last, QDate(b.year(), b.month(), b.daysInMonth()));
    }
    return {first, last};
}

} // namespace kx::CalendarGeometry
