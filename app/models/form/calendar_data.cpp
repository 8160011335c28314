/*
 * Reads and writes calendar payloads and applies the editor's rules to them. Events are held by
 * shared pointer, and the pointer is an event's identity: an edit changes the listed object in
 * place, while a new event from eventAt stays outside the list until save appends it. save does
 * not validate, so validateEvent has to come first. formValue settles the date and view type
 * before it writes the payload.
 */
#include "models/form/calendar_data.h"

#include "platform/clock.h"
#include "platform/json.h"

#include <algorithm>

namespace kx {
namespace {

std::optional<QDateTime> calendarInstant(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    // A whole number written as 5.0 is a float to the JSON library and is refused here too.
    if (!v->is_number_integer()) throw JsonTypeError(key, "integer", *v);
    const qint64 ms = v->get<qint64>();
    if (ms <= 0) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

Json calendarInstantJson(const std::optional<QDateTime> &t) { return t ? Json(t->toMSecsSinceEpoch()) : Json(); }

// Seconds and milliseconds are dropped: 14:30:45 becomes 14:30:00.
QDateTime calendarAt(const QDate &day, const QTime &time) { return QDateTime(day, QTime(time.hour(), time.minute())); }

} // namespace

QString calendarViewTypeText(CalendarViewType type)
{
    return type == CalendarViewType::Day ? QStringLiteral("CalendarViewType.Day")
                                         : QStringLiteral("CalendarViewType.Month");
}

qint64 CalendarDayEvent::inMinutes() const
{
    if (!start || !end) return 0;
    // 90,000 ms gives 1 and -90,000 ms gives -1, so an end before the start yields a negative
    // count.
    return (end->toMSecsSinceEpoch() - start->toMSecsSinceEpoch()) / 60000;
}

std::optional<CalendarDayEvent::Range> CalendarDayEvent::toDateTimeRange() const
{
    if (!start || !end) return std::nullopt;
    return Range{*start, *end};
}

CalendarDayEvent CalendarDayEvent::fromDateTimeRange(const Range &range)
{
    CalendarDayEvent event;
    event.start = range.first;
    event.end = range.second;
    return event;
}

CalendarDayEvent CalendarDayEvent::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("Items", "map", map);
    CalendarDayEvent event;
    event.start = calendarInstant(map, "Start");
    event.end = calendarInstant(map, "End");
    const Json *title = json::find(map, "Title");
    // Unlike the two times, the title has to be present; a missing one is reported with a null
    // value.
    if (!title || !title->is_string()) throw JsonTypeError("Title", "string", title ? *title : Json());
    event.title = qs(title->get_ref<const std::string &>());
    return event;
}

Json CalendarDayEvent::toJson() const
{
    Json out = Json::object();
    out["Start"] = calendarInstantJson(start);
    out["End"] = calendarInstantJson(end);
    out["Title"] = ss(title);
    return out;
}

QString CalendarDayEvent::toString() const { return json::dump(toJson()); }

bool CalendarDayEvent::covers(const QDateTime &t) const
{
    if (!start || !end) return false;
    const qint64 ms = t.toMSecsSinceEpoch();
    return start->toMSecsSinceEpoch() <= ms && ms <= end->toMSecsSinceEpoch();
}

CalendarData CalendarData::create()
{
    CalendarData data;
    data.date = Clock::nowMs();
    return data;
}

CalendarData CalendarData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    CalendarData data;
    data.date = json::readInt(map, "Date", 0);
    if (const Json *items = json::find(map, "Items")) {
        if (!items->is_array()) throw JsonTypeError("Items", "list", *items);
        for (const Json &item : *items)
            data.items.push_back(std::make_shared<CalendarDayEvent>(CalendarDayEvent::fromJson(item)));
    }
    return data;
}

Json CalendarData::toJson() const
{
    Json out = Json::object();
    out["Date"] = date;
    Json items = Json::array();
    for (const auto &item : this->items) items.push_back(item->toJson());
    out["Items"] = std::move(items);
    out["ViewType"] = viewType == CalendarViewType::Day ? "day" : "month";
    return out;
}

CalendarDayEventPtr CalendarData::getDayEventInRanges(const QDateTime &instant) const
{
    // List order decides when events share an instant: with 9:00-10:00 added before 10:00-11:00, a
    // lookup at 10:00 finds the first.
    for (const auto &item : items)
        if (item->covers(instant)) return item;
    return nullptr;
}

namespace CalendarPlan {

bool overlapsOther(const CalendarData &data, const CalendarDayEventPtr &event)
{
    for (const auto &other : data.items) {
        if (other == event) continue;
        // Because covers includes both ends, an event starting at 10:00 overlaps one that ends at
        // 10:00.
        if ((event->start && other->covers(*event->start)) || (event->end && other->covers(*event->end))) return true;
    }
    return false;
}

QString validateEvent(const CalendarData &data, const CalendarDayEventPtr &event, CalendarViewType viewType)
{
    if (!event) return {};
    // The first failing rule gives the message. The two presence checks must stay ahead of the
    // comparison, which dereferences both times.
    if (!event->start) return QStringLiteral("Start time is required");
    if (!event->end) return QStringLiteral("End time is required");
    if (*event->end < *event->start) return QStringLiteral("End time must be after start time");
    if (viewType == CalendarViewType::Day && event->title.trimmed().isEmpty())
        return QStringLiteral("Title is required");
    // Looked up by pointer, not by content; an event already in the list skips the overlap test.
    const bool isNew = std::find(data.items.begin(), data.items.end(), event) == data.items.end();
    if (isNew && overlapsOther(data, event)) return QStringLiteral("This event overlaps another event");
    return {};
}

bool save(CalendarData &data, const CalendarDayEventPtr &event)
{
    if (!event) return false;
    // A listed event already carries its edits through the shared pointer, so there is nothing to
    // add.
    if (std::find(data.items.begin(), data.items.end(), event) != data.items.end()) return false;
    data.items.push_back(event);
    return true;
}

void remove(CalendarData &data, const CalendarDayEventPtr &event)
{
    data.items.erase(std::remove(data.items.begin(), data.items.end(), event), data.items.end());
}

void moveToDay(CalendarData &data, const QDate &day)
{
    data.date = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    for (const auto &item : data.items) {
        // Writes into the shared events, so everyone holding a pointer sees the new day; a missing
        // time stays missing.
        if (item->start) item->start = calendarAt(day, item->start->time());
        if (item->end) item->end = calendarAt(day, item->end->time());
    }
}

CalendarDayEventPtr eventAt(const CalendarData &data, const QDateTime &t)
{
    if (auto found = data.getDayEventInRanges(t)) return found;
    auto event = std::make_shared<CalendarDayEvent>();
    // The end stays unset, so validateEvent refuses the event until one is chosen.
    event->start = t;
    return event;
}

Json formValue(CalendarData &data, CalendarViewType viewType)
{
    // The event added first gives the date, not the earliest one. With no events, or no start on
    // the first, the date stays as it was.
    if (!data.items.empty() && data.items.front()->start) data.date = data.items.front()->start->toMSecsSinceEpoch();
    data.viewType = viewType;
    return data.toJson();
}

} // namespace CalendarPlan

} // namespace kx
