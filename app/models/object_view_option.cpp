/*
 * Turns the display options of a channel into JSON text and back. Reading is all or nothing:
 * either each flag is accepted or the result is the full set of defaults.
 */
#include "models/object_view_option.h"

#include "platform/json.h"

namespace kx {

ObjectViewOption ObjectViewOption::fromJsonString(const QString &text)
{
    if (text.isEmpty()) return {};
    // Both a parse error and the type error thrown by the flag reader end in the catch below,
    // which drops flags already read. With {"ShowName": false, "VisitorCanOpen": 1} the second
    // value throws, so showName comes back as true.
    try {
        const Json map = Json::parse(text.toStdString());
        if (!map.is_object()) return {};
        // A missing or null key keeps its default; any other non-boolean spoils the whole record.
        auto flag = [&map](const char *key, bool fallback) {
            const auto it = map.find(key);
            if (it == map.end() || it->is_null()) return fallback;
            if (!it->is_boolean()) throw JsonTypeError(key, "bool", *it);
            return it->get<bool>();
        };
        ObjectViewOption option;
        option.showAvatar = flag("ShowAvatar", true);
        option.showName = flag("ShowName", true);
        option.showOnlyLastMessage = flag("ShowOnlyLastMessage", true);
        option.visitorCanOpen = flag("VisitorCanOpen", false);
        return option;
    } catch (...) {
        return {};
    }
}

Json ObjectViewOption::toJson() const
{
    Json map = Json::object();
    map["ShowAvatar"] = showAvatar;
    map["ShowName"] = showName;
    map["ShowOnlyLastMessage"] = showOnlyLastMessage;
    map["VisitorCanOpen"] = visitorCanOpen;
    return map;
}

QString ObjectViewOption::toString() const { return QString::fromStdString(toJson().dump()); }

} // namespace kx
