#pragma once
// The display options of a channel that a tile opens, stored as text in
// the "OpenObjectOption" field of the tile's banner.
#include "platform/json_fwd.h"

#include <QString>

namespace kx {

class ObjectViewOption {
public:
    bool showAvatar = true;
    bool showName = true;
    bool showOnlyLastMessage = true;
    bool visitorCanOpen = false;

    // Never fails: empty or unreadable text gives the defaults.
    static ObjectViewOption fromJsonString(const QString &text);
    // {"ShowAvatar", "ShowName", "ShowOnlyLastMessage", "VisitorCanOpen"} in that order.
    Json toJson() const;
    QString toString() const;

    bool operator==(const ObjectViewOption &) const = default;
};

} // namespace kx
