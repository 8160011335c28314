/*
 * Reads a reaction from a map, writes it back and orders reactions by time. Ids are lower-cased on
 * reading only, so an upper-case id comes back from a round trip in lower case.
 */
#include "models/object_reaction.h"

#include "models/model_json.h"
#include "platform/json_input.h"

namespace kx {

ObjectReaction ObjectReaction::fromJson(const Json &map)
{
    json::requireObject(map, "reaction");
    ObjectReaction r;
    if (map.empty()) return r;
    r.reactionID = modeljson::textOrNull(map, "ReactionID").toLower();
    r.objectID = modeljson::textOrNull(map, "ObjectID").toLower();
    r.reactionUserID = modeljson::textOrNull(map, "ReactionUserID").toLower();
    r.reactionTypeID = modeljson::textOrNull(map, "ReactionTypeID").toLower();
    r.reactionTime = json::readInt(map, "ReactionTime");
    return r;
}

Json ObjectReaction::toJson() const
{
    Json j = Json::object();
    j["ReactionID"] = ss(reactionID);
    j["ObjectID"] = ss(objectID);
    j["ReactionUserID"] = ss(reactionUserID);
    j["ReactionTime"] = reactionTime;
    j["ReactionTypeID"] = ss(reactionTypeID);
    return j;
}

// Compares instead of subtracting, because a 64-bit difference may not fit the int result. Times
// 200 and 100 give -1, and equal times give 0.
int ObjectReaction::compareTo(const ObjectReaction &other) const
{
    return reactionTime > other.reactionTime ? -1 : (reactionTime < other.reactionTime ? 1 : 0);
}

} // namespace kx
