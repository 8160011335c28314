#pragma once
// An appointment: the content of appointment messages and of the
// appointment editor's answer. Reads two spellings of every key.
#include "platform/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kx {

class EventModel {
public:
    std::optional<qint64> allDay; // 1 all day, 0 not
    std::optional<qint64> start;  // ms since the epoch
    std::optional<qint64> end;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> timezone; // a UTC offset text ("GMT+07:00")
    std::optional<QString> address;
    std::optional<QString> title;
    std::optional<QString> description;

    // "AllDay" or "allDay", "Start" or "from", "End" or "to", the others in
    // upper or lower camel case; the first present wins.
    static EventModel fromJson(const Json &map);
    Json toJson() const; // all nine keys, upper camel case, absent as null

    // The time as the wall clock of the event's own zone reads it, as a local date-time.
    std::optional<QDateTime> getStartTimeWithTZ() const { return withTimeZone(start); }
    std::optional<QDateTime> getEndTimeWithTZ() const { return withTimeZone(end); }

private:
    std::optional<QDateTime> withTimeZone(std::optional<qint64> ms) const;
};

} // namespace kx
