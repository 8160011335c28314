#pragma once
// The payload of a channel message ({"Channel": ...}): which channel the card
// shows, what of it, and whether visitors may open it.
#include "platform/json_fwd.h"

#include <QString>
#include <optional>

namespace kx {

class ChannelData {
public:
    QString conversationID;
    bool showChannelAvatar = true;
    bool showChannelName = true;
    bool showChannelLastMsg = true;
    bool openableWithVisitors = false;
    std::optional<Json> objectInfo; // the channel's description, drawn before it is cached

    // A value of the wrong type throws JsonTypeError.
    static ChannelData fromJson(const Json &map);
    Json toJson() const; // six keys, "ObjectInfo" null when absent
    QString toString() const;

    bool isEmpty() const { return conversationID.isEmpty(); }
    bool isNotEmpty() const { return !isEmpty(); }
};

} // namespace kx
