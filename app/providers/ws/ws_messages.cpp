/*
 * Builds the JSON maps the app sends and answers questions about such maps. The chat, event, file
 * and call builders write their fixed keys first and then call addExtrasAndRoute, so extras can
 * replace fixed values and the route has the last word on its own key. The remaining builders take
 * no route. The tests at the end recognise a map by its "TypeID", the same value the builders put
 * in, and accept input that is not an object.
 */
#include "providers/ws/ws_messages.h"

namespace kx::wsmsg {
namespace {

Json text(const QString &s) { return ss(s); }

} // namespace

void addExtrasAndRoute(Json &map, const Json &dataOther, const Route &route)
{
    // Anything but an object, null included, adds no extras. An extra named "Body", for example,
    // replaces the body written before.
    if (dataOther.is_object()) {
        for (const auto &[key, value] : dataOther.items()) map[key] = value;
    }
    // Just one routing key is written here: an absent or empty conversation id falls back to the
    // receiver, which may be null and is then sent as null.
    if (route.conversationId && !route.conversationId->isEmpty())
        map["ConversationID"] = text(*route.conversationId);
    else
        map["ReceiverID"] = route.receiverId;
}

Json chatText(const QString &token, const QString &type, const QString &uuid, const QString &body,
              const Json &dataOther, const Route &route, const std::optional<QString> &replyTo)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = text(type);
    m["UUID"] = text(uuid);
    m["Seen"] = 0;
    m["BodyType"] = "Text";
    m["Body"] = text(body);
    addExtrasAndRoute(m, dataOther, route);
    // Set after the extras, so a given reply id wins over a "ReplyTo" among them; without one, the
    // extras' value stays.
    if (replyTo && !replyTo->isEmpty()) m["ReplyTo"] = text(*replyTo);
    return m;
}

Json clientEvent(const QString &token, const QString &uuid, const QString &eventName, const QString &body,
                 const Json &dataOther, const Route &route)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "client";
    m["UUID"] = text(uuid);
    m["Event"] = text(eventName);
    m["BodyType"] = "Event";
    m["Body"] = text(body);
    addExtrasAndRoute(m, dataOther, route);
    return m;
}

Json filesList(const QString &token, const QString &uuid, const QString &typeId, Json &files, const Json &dataOther,
               const Route &route)
{
    // Must run before the list is copied into the map below, or the local paths would be sent
    // along. Entries that are not objects are left as they are.
    if (files.is_array()) {
        for (auto &entry : files)
            if (entry.is_object()) entry.erase("FileLocalPath");
    }
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "Chat";
    m["UUID"] = text(uuid);
    m["TypeID"] = text(typeId);
    m["Seen"] = 0;
    m["Files"] = files;
    m["Body"] = "";
    addExtrasAndRoute(m, dataOther, route);
    return m;
}

Json videoCall(const QString &token, const QString &uuid, const QString &typeId, const QString &body,
               const std::optional<QString> &callerId, const QString &deviceId, const Route &route)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "client";
    m["UUID"] = text(uuid);
    m["Event"] = "videocall";
    m["TypeID"] = text(typeId);
    m["Body"] = text(body);
    m["ReplyTo"] = nullptr;
    Json data = Json::object();
    // The key is present even without a caller, with null as its value.
    data["CallerID"] = callerId ? text(*callerId) : Json(nullptr);
    data["DeviceID"] = text(deviceId);
    m["Data"] = std::move(data);
    // Calls have no extras, so an empty object is passed and just the routing key is added.
    addExtrasAndRoute(m, Json::object(), route);
    return m;
}

// The "TypeID" set here is what isClientLog looks for, so the two must stay in step.
Json logLine(const QString &userId, const QString &maskedBody)
{
    Json m = Json::object();
    m["Type"] = "Client";
    m["Event"] = text(QStringLiteral("logs.error (UID: ") + userId + QStringLiteral(")"));
    m["TypeID"] = text(WsKind::TypeClientLog);
    m["Body"] = text(maskedBody);
    return m;
}

Json missingTranslation(const QString &token, const QString &clientVersion, const QString &key, const QString &lang)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "client";
    m["Event"] = "version";
    m["ClientVersion"] = text(clientVersion);
    m["TypeID"] = text(WsKind::TypeMissingTranslation);
    m["Key"] = text(key);
    m["Lang"] = text(lang);
    m["Body"] = "";
    return m;
}

Json reportView(const QString &token, const std::optional<QString> &objectId, const QString &screenId)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "client";
    m["TypeID"] = text(WsKind::TypeReportView);
    m["ScreenId"] = text(screenId);
    // A list in both cases: one id gives a list of one text, no id gives an empty list rather than
    // null.
    m["ObjectIDs"] = objectId ? Json::array({text(*objectId)}) : Json::array();
    return m;
}

// isWelcome recognises this map by its "TypeID". The version goes out twice, as "Body" and as
// "Version".
Json welcome(const QString &token, const QString &clientVersion, const QString &platform,
             const QString &appLifecycleState)
{
    Json m = Json::object();
    m["AuthToken"] = text(token);
    m["Type"] = "client";
    m["Event"] = "version";
    m["TypeID"] = text(WsKind::TypeClientVersion);
    m["Body"] = text(clientVersion);
    m["Version"] = text(clientVersion);
    m["Application"] = "kavendrix Messenger";
    m["Platform"] = text(platform);
    // An empty state is sent as "resumed", so the key never carries an empty text.
    m["AppLifecycleState"] = text(appLifecycleState.isEmpty() ? QStringLiteral("resumed") : appLifecycleState);
    return m;
}

QString typeIdOf(const Json &map)
{
    // find is reached for objects only; other values give "", which matches none of the kinds
    // tested below.
    if (!map.is_object()) return {};
    auto it = map.find("TypeID");
    return it == map.end() ? QString() : json::asText(*it);
}

QString uuidOf(const Json &map)
{
    if (!map.is_object()) return {};
    auto it = map.find("UUID");
    return it == map.end() ? QString() : json::asText(*it);
}

// Compared without regard to case, so an id written in upper case is still recognised.
bool isWelcome(const Json &map) { return typeIdOf(map).compare(WsKind::TypeClientVersion, Qt::CaseInsensitive) == 0; }

bool isClientLog(const Json &map) { return typeIdOf(map).compare(WsKind::TypeClientLog, Qt::CaseInsensitive) == 0; }

bool isLiveLocation(const Json &map)
{
    return typeIdOf(map).compare(WsKind::TypeLiveLocation, Qt::CaseInsensitive) == 0;
}

bool isUploadFailed(const Json &map)
{
    // Both keys are needed: a map with "UploadedStatus" 0 but no "Files" is not a failed upload.
    if (!map.is_object() || !map.contains("Files")) return false;
    auto it = map.find("UploadedStatus");
    if (it == map.end()) return false;
    const auto v = json::asInt(*it);
    // A status that gives no integer counts as not failed, as does any number other than 0.
    return v && *v == 0;
}

} // namespace kx::wsmsg
