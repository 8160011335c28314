/*
 * Holds the filter of a search and converts it to and from JSON. Place, address and distance are
 * separate fields in memory but share one "Location" map in the JSON. The switches, not the values
 * behind them, tell whether the category and the time span count as a filter.
 */
#include "models/search_option.h"

#include "models/category_search_hierarchy.h"
#include "models/data.h"
#include "models/model_json.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

SearchOption SearchOption::fromJson(const Json &map)
{
    requireObject(map, "search option");
    SearchOption o;
    o.searchTitle = readString(map, "SearchTitle");
    o.query = readString(map, "Query");
    const Json category = readMap(map, "Category");
    // The titles are checked before the map is taken over, so one title that is not text rejects
    // the whole option.
    for (auto it = category.begin(); it != category.end(); ++it)
        if (!it.value().is_string()) throw JsonTypeError("Category", "map of strings", it.value());
    o.category = category;
    o.startTime = readInt(map, "StartTime");
    o.endTime = readInt(map, "EndTime");
    if (has(map, "Location")) {
        const Json location = readMap(map, "Location");
        o.location = GeoPoint{readDouble(location, "Latitude"), readDouble(location, "Longitude")};
        o.address = readString(location, "Address");
        o.distance = optDouble(location, "Distance");
    }
    o.switchOnAvailableTime = readBool(map, "SwitchOnAvailableTime");
    o.switchOnCategory = readBool(map, "SwitchOnCategory");
    o.domains = modeljson::optStringList(map, "Domains");
    return o;
}

Json SearchOption::toJson() const
{
    Json j = Json::object();
    j["SearchTitle"] = ss(searchTitle);
    j["Query"] = ss(query);
    j["Category"] = category;
    j["StartTime"] = startTime;
    j["EndTime"] = endTime;
    // The address is written only along with a place or a distance. Zero coordinates and distances
    // that are not positive are left out: latitude 0 with longitude 10.5 writes "Longitude" but no
    // "Latitude".
    if (location || distance) {
        Json l = Json::object();
        if (location && location->latitude != 0) l["Latitude"] = location->latitude;
        if (location && location->longitude != 0) l["Longitude"] = location->longitude;
        l["Address"] = ss(address);
        if (distance && *distance > 0) l["Distance"] = *distance;
        j["Location"] = std::move(l);
    }
    j["SwitchOnAvailableTime"] = switchOnAvailableTime;
    j["SwitchOnCategory"] = switchOnCategory;
    j["Domains"] = modeljson::toJson(domains);
    return j;
}

QString SearchOption::toString() const { return dump(toJson()); }

// A category or time span that is filled in but switched off still counts as empty, and so do
// domains or a distance alone.
bool SearchOption::isEmpty() const
{
    return !(switchOnCategory || switchOnAvailableTime || location || !query.isEmpty());
}

void SearchOption::clearAll()
{
    category = Json::object();
    switchOnAvailableTime = false;
    switchOnCategory = false;
    startTime = 0;
    endTime = 0;
    location.reset();
    address.clear();
    // A list that is present stays present but becomes empty; an absent one stays absent.
    if (domains) domains->clear();
    distance.reset();
}

// The emptiness test must come first, since an empty map has no first key to read. Further
// categories are ignored.
std::optional<QString> SearchOption::getCategoryText() const
{
    if (category.empty()) return std::nullopt;
    return getCategoryTreeText(qs(category.begin().key()), Data::searchCategories());
}

} // namespace kx
