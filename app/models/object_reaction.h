#pragma once
// One reaction of a user to an object (a view, a like ...).
#include "platform/json_fwd.h"

#include <QString>

namespace kx {

class ObjectReaction {
public:
    QString reactionID;
    QString objectID;
    QString reactionUserID;
    QString reactionTypeID;
    qint64 reactionTime = 0;

    // An absent or empty map gives the empty reaction. Otherwise the ids are
    // lower-cased text forms (a missing one reads as the text "null"); a
    // present "ReactionTime" that is not an integer throws JsonTypeError.
    static ObjectReaction fromJson(const Json &map);
    Json toJson() const;                              // the time before the type
    int compareTo(const ObjectReaction &other) const; // newest first
};

} // namespace kx
