/*
 * Converts a channel card's payload between JSON and members, with the same six keys in both
 * directions. A failed read throws before a ChannelData is returned, so callers never get half a
 * card.
 */
#include "models/form/channel_data.h"

#include "platform/json.h"

namespace kx {

ChannelData ChannelData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("Channel", "map", map);
    ChannelData data;
    data.conversationID = json::readString(map, "ConversationID");
    // The fallbacks repeat the member defaults in the header, so change both together.
    data.showChannelAvatar = json::readBool(map, "ShowChannelAvatar", true);
    data.showChannelName = json::readBool(map, "ShowChannelName", true);
    data.showChannelLastMsg = json::readBool(map, "ShowChannelLastMsg", true);
    data.openableWithVisitors = json::readBool(map, "OpenableWithVisitors", false);
    if (const Json *info = json::find(map, "ObjectInfo")) {
        if (!info->is_object()) throw JsonTypeError("ObjectInfo", "map", *info);
        // Kept as it came, without looking at its keys, so toJson writes back the same map.
        data.objectInfo = *info;
    }
    return data;
}

Json ChannelData::toJson() const
{
    Json out = Json::object();
    out["ConversationID"] = ss(conversationID);
    out["ShowChannelAvatar"] = showChannelAvatar;
    out["ShowChannelName"] = showChannelName;
    out["ShowChannelLastMsg"] = showChannelLastMsg;
    out["OpenableWithVisitors"] = openableWithVisitors;
    out["ObjectInfo"] = objectInfo ? *objectInfo : Json();
    return out;
}

QString ChannelData::toString() const { return json::dump(toJson()); }

} // namespace kx
