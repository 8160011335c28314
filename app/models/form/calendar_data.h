#pragma once
// The payload of calendar messages: titled events inside one day (a day
// calendar) or over whole days (a month calendar). Times are local
// date-times written as milliseconds since the epoch.
#include "platform/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

enum class CalendarViewType { Day, Month };
QString calendarViewTypeText(CalendarViewType type); // "CalendarViewType.Day"

class CalendarDayEvent {
public:
    QString title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;

    using Range = std::pair<QDateTime, QDateTime>;

    // Whole minutes from start to end, towards zero; 0 without both.
    qint64 inMinutes() const;
    std::optional<Range> toDateTimeRange() const;
    static CalendarDayEvent fromDateTimeRange(const Range &range);

    // "Start"/"End" 0, negative or null: none. Wrong types throw JsonTypeError.
    static CalendarDayEvent fromJson(const Json &map);
    Json toJson() const;
    QString toString() const;

    // Both ends set and `t` within them, ends included, in whole milliseconds.
    bool covers(const QDateTime &t) const;
};

using CalendarDayEventPtr = std::shared_ptr<CalendarDayEvent>;

class CalendarData {
public:
    qint64 date = 0;
    std::vector<CalendarDayEventPtr> items; // in the order they were added
    CalendarViewType viewType = CalendarViewType::Month;

    // A new calendar: now, no events, a month calendar.
    static CalendarData create();
    // "ViewType" is not read: the message kind decides. Wrong types throw.
    static CalendarData fromJson(const Json &map);
    Json toJson() const;

    // The first event that covers `instant`; events without both ends are passed over.
    CalendarDayEventPtr getDayEventInRanges(const QDateTime &instant) const;
};

// The calendar editor's rules, apart from its widgets.
namespace CalendarPlan {

// The event dialog's message for `event`, empty when valid. A new event
// (not in `data`) that starts or ends inside another event's span is
// refused instead of being dropped silently.
QString validateEvent(const CalendarData &data, const CalendarDayEventPtr &event, CalendarViewType viewType);
// Start or end inside an event of `data` other than `event` itself.
bool overlapsOther(const CalendarData &data, const CalendarDayEventPtr &event);
// Appends `event` unless it is already in the list; true when appended.
bool save(CalendarData &data, const CalendarDayEventPtr &event);
// Removes the dialog's own event, and nothing else.
void remove(CalendarData &data, const CalendarDayEventPtr &event);
// Moves every event to `day`, keeping its hour and minute.
void moveToDay(CalendarData &data, const QDate &day);
// The event a tap at `t` edits: the one covering it, else a new one
// starting at `t` (not in the list yet).
CalendarDayEventPtr eventAt(const CalendarData &data, const QDateTime &t);
// The payload the editor hands back; sets the date and view type in `data`.
Json formValue(CalendarData &data, CalendarViewType viewType);

} // namespace CalendarPlan

} // namespace kx
