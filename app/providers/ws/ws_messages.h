#pragma once
// Layouts of the maps the app writes to the WebSocket, key by key and in
// wire order. Pure: the channel supplies the token, UUIDs and settings and
// hands the result to WsChannel::send.
#include "platform/json.h"

#include <QString>
#include <optional>

namespace kx {

// Message kinds the channel itself looks at.
namespace WsKind {
inline const QString TypeClientVersion = QStringLiteral("a2a9468d-92ab-4176-b883-233ff53ddafd");
inline const QString TypeLiveLocation = QStringLiteral("c81c0deb-ef4d-4e12-91dd-6b9577c44c8e");
inline const QString TypeClientLog = QStringLiteral("12e0299b-21d7-4e0e-b3dd-f3626ab02493");
inline const QString TypeMissingTranslation = QStringLiteral("e60b23e1-e7e1-4bdf-afc4-78e4d456b007");
// Sent in upper case on purpose: the server compares it as written.
inline const QString TypeReportView = QStringLiteral("68697324-A804-44F5-9E0D-A97FA983D2D5");
inline const QString TypeMessageSeen = QStringLiteral("d22b2c10-7a2e-498d-89cd-3b92a76c82d6");
} // namespace WsKind

namespace wsmsg {

// Where a message goes: a conversation (non-empty id) or a receiver (a text,
// a list of texts for call signals, or null).
struct Route {
    std::optional<QString> conversationId;
    Json receiverId; // null, a text, or a list of texts
};

// Copies `dataOther` after the fixed keys (a present key keeps its place and
// takes the new value), then the routing key.
void addExtrasAndRoute(Json &map, const Json &dataOther, const Route &route);

Json chatText(const QString &token, const QString &type, const QString &uuid, const QString &body,
              const Json &dataOther, const Route &route, const std::optional<QString> &replyTo);

// `eventName` is the lower-case name of the event ("typing", "seen" ...).
Json clientEvent(const QString &token, const QString &uuid, const QString &eventName, const QString &body,
                 const Json &dataOther, const Route &route);

// Removes "FileLocalPath" from every entry of `files` (the caller's list changes).
Json filesList(const QString &token, const QString &uuid, const QString &typeId, Json &files, const Json &dataOther,
               const Route &route);

Json videoCall(const QString &token, const QString &uuid, const QString &typeId, const QString &body,
               const std::optional<QString> &callerId, const QString &deviceId, const Route &route);

// No AuthToken; `maskedBody` must already have its secrets masked.
Json logLine(const QString &userId, const QString &maskedBody);

Json missingTranslation(const QString &token, const QString &clientVersion, const QString &key, const QString &lang);

Json reportView(const QString &token, const std::optional<QString> &objectId, const QString &screenId);

Json welcome(const QString &token, const QString &clientVersion, const QString &platform,
             const QString &appLifecycleState);

// Map tests used by the queue and the drain.
QString typeIdOf(const Json &map); // "TypeID" as text, "" when missing
QString uuidOf(const Json &map);   // "UUID" as text, "" when missing
bool isWelcome(const Json &map);
bool isLiveLocation(const Json &map);
bool isClientLog(const Json &map);
// Has "Files" and an "UploadedStatus" equal to 0.
bool isUploadFailed(const Json &map);

} // namespace wsmsg
} // namespace kx
