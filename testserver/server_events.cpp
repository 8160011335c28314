/*
 * Turns a ServerEvent into a JSON message and hands it to the WebSocket server as text. toJson
 * writes the fixed keys, then the optional fields that hold a value, and the time last;
 * pushServerEvent serialises the result and returns what pushToUser reports.
 */
#include "server_events.h"

#include "ws_server.h"

#include <QDateTime>

namespace kx::testserver {
namespace {

void put(Json &map, const char *key, const std::optional<QString> &value)
{
    // An unset value leaves the key out, while a set but empty string is still written as "".
    if (value) map[key] = value->toStdString();
}

void put(Json &map, const char *key, const std::optional<Json> &value)
{
    if (value) map[key] = *value;
}

} // namespace

Json ServerEvent::toJson(qint64 unixTime) const
{
    Json map = Json::object();
    map["Type"] = "Server";
    map["TypeID"] = typeId.toStdString();
    put(map, "ObjectInfo", objectInfo);
    put(map, "ObjectID", objectId);
    put(map, "ObjectTypeID", objectTypeId);
    put(map, "ListName", listName);
    put(map, "ConversationID", conversationId);
    put(map, "MessageID", messageId);
    put(map, "DeletedMessageID", deletedMessageId);
    put(map, "PinMessage", pinMessage);
    put(map, "Title", title);
    if (unreadCount) map["UnreadCount"] = *unreadCount;
    put(map, "UserID", userId);
    put(map, "AclItem", aclItem);
    put(map, "ViewTypeID", viewTypeId);
    put(map, "AlertType", alertType);
    put(map, "Body", body);
    // A unixTime of 0 stands for the current time, in milliseconds.
    map["UnixTime"] = unixTime ? unixTime : QDateTime::currentMSecsSinceEpoch();
    return map;
}

int pushServerEvent(WsServer &ws, const QString &userId, const ServerEvent &event)
{
    return ws.pushToUser(userId, QString::fromStdString(event.toJson().dump()));
}

} // namespace kx::testserver
