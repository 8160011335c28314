#include "models/event_model.h"

#include "helpers/string_helper.h"
#include "models/model_json.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

namespace {

template <typename T, typename Read>
std::optional<T> either(const Json &map, std::string_view key, std::string_view other, Read read)
{
    if (has(map, key)) return read(map, key);
    return read(map, other);
}

} // namespace

EventModel EventModel::fromJson(const Json &map)
{
    requireObject(map, "event");
    EventModel e;
    e.allDay = either<qint64>(map, "AllDay", "allDay", optInt);
    e.start = either<qint64>(map, "Start", "from", optInt);
    e.end = either<qint64>(map, "End", "to", optInt);
    e.latitude = either<double>(map, "Latitude", "latitude", optDouble);
    e.longitude = either<double>(map, "Longitude", "longitude", optDouble);
    e.timezone = either<QString>(map, "Timezone", "timezone", optString);
    e.address = either<QString>(map, "Address", "address", optString);
    e.title = either<QString>(map, "Title", "title", optString);
    e.description = either<QString>(map, "Description", "description", optString);
    return e;
}

Json EventModel::toJson() const
{
    Json j = Json::object();
    j["AllDay"] = modeljson::toJson(allDay);
    j["Start"] = modeljson::toJson(start);
    j["End"] = modeljson::toJson(end);
    j["Latitude"] = modeljson::toJson(latitude);
    j["Longitude"] = modeljson::toJson(longitude);
    j["Timezone"] = modeljson::toJson(timezone);
    j["Address"] = modeljson::toJson(address);
    j["Title"] = modeljson::toJson(title);
    j["Description"] = modeljson::toJson(description);
    return j;
}

std::optional<QDateTime> EventModel::withTimeZone(std::optional<qint64> ms) const
{
    if (!ms) return std::nullopt;
    if (!timezone) return QDateTime::fromMSecsSinceEpoch(*ms);
    // The wall clock of the event's zone, shown as a local date-time. Taken
    // from UTC directly: the device's zone name is rarely an offset on a
    // desktop, and reading it as one would shift every time by the device's
    // own offset.
    const auto eventOffset = StringHelper::parseTimeZoneToDuration(*timezone);
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).addSecs(eventOffset.count());
    return QDateTime(wall.date(), wall.time());
}

} // namespace kx
