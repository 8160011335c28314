/*
 * Reads, writes and edits the list of actions attached to a form element. The type of an entry
 * decides which JSON key holds its target: "ConversationID" for posting to a conversation,
 * "ActionTypeValue" for the rest, and the text of either lands in conversationID. The editing
 * methods identify an action by its type and conversation together, compared exactly, letter case
 * included.
 */
#include "models/form/response_action_data.h"

namespace kx {

ResponseActionTypeData ResponseActionTypeData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    ResponseActionTypeData a;
    a.actionTypeID = json::readString(map, "ActionTypeID");
    if (a.isPostToConversation()) {
        const Json *conversation = json::find(map, "ConversationID");
        // The target is mandatory for this type. A missing one is reported as null, and the
        // exception makes the list reader drop the entry.
        if (!conversation || !conversation->is_string())
            throw JsonTypeError("ConversationID", "string", conversation ? *conversation : Json());
        a.conversationID = qs(conversation->get_ref<const std::string &>());
    } else if (const Json *value = json::find(map, "ActionTypeValue")) {
        // Kept so that an action of another client survives our edits.
        if (value->is_string())
            a.conversationID = qs(value->get_ref<const std::string &>());
        else
            a.otherValue = *value;
    }
    a.receiverID = json::optString(map, "ReceiverID");
    a.openTemplate = json::readBool(map, "OpenTemplate");
    return a;
}

Json ResponseActionTypeData::toJson() const
{
    Json out = Json::object();
    out["ActionTypeID"] = ss(actionTypeID);
    // For other types a non-null otherValue wins over the text: an "ActionTypeValue" of 5 was read
    // into otherValue and goes out as 5, while "abc" travels through conversationID.
    if (isPostToConversation())
        out["ConversationID"] = ss(conversationID);
    else
        out["ActionTypeValue"] = otherValue.is_null() ? Json(ss(conversationID)) : otherValue;
    out["ReceiverID"] = receiverID ? Json(ss(*receiverID)) : Json();
    out["OpenTemplate"] = openTemplate;
    return out;
}

ResponseActionData ResponseActionData::fromJson(const Json &value)
{
    ResponseActionData list;
    if (!value.is_array()) return list;
    for (const Json &entry : value) {
        if (!entry.is_object()) continue;
        try {
            list.actions.append(ResponseActionTypeData::fromJson(entry));
        } catch (const KxException &) {
            // a malformed entry is dropped
        }
    }
    return list;
}

Json ResponseActionData::toJson() const
{
    Json out = Json::array();
    for (const ResponseActionTypeData &a : actions) out.push_back(a.toJson());
    return out;
}

void ResponseActionData::add(const QString &actionTypeID, const QString &conversationID)
{
    // Receiver and template flag are not compared, so adding a known pair leaves the existing
    // action as it is.
    for (const ResponseActionTypeData &a : actions)
        if (a.actionTypeID == actionTypeID && a.conversationID == conversationID) return;
    ResponseActionTypeData a;
    a.actionTypeID = actionTypeID;
    a.conversationID = conversationID;
    actions.append(a);
}

void ResponseActionData::remove(const QString &actionTypeID, const QString &conversationID)
{
    actions.removeIf([&](const ResponseActionTypeData &a) {
        return a.actionTypeID == actionTypeID && a.conversationID == conversationID;
    });
}

void ResponseActionData::updateActionReceiver(const QString &actionTypeID, const QString &conversationID,
                                              const QString &receiverID)
{
    // The loop does not stop at the first match: a list read from JSON may hold a pair twice,
    // since only add checks for duplicates. Without a match nothing changes.
    for (ResponseActionTypeData &a : actions)
        if (a.actionTypeID == actionTypeID && a.conversationID == conversationID) a.receiverID = receiverID;
}

} // namespace kx
