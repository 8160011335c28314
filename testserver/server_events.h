#pragma once
// Server events as the cloud server pushes them on the WebSocket: a message
// of type "Server" whose TypeID names the event, with the keys that event
// carries. Tests and the server's tools build them here and push them to a
// user's connected sockets.
#include "server_state.h"

#include <QString>
#include <optional>

namespace kx::testserver {

class WsServer;

// The event kinds (lower case, as the server sends them).
namespace ServerEvents {
inline constexpr const char *Ignored = "22c7f16d-f7a3-4247-8d14-32408c3d9ad7";
inline constexpr const char *ObjectAddedToList = "d0a8438c-c785-40b1-911f-6df5875db1cb";
inline constexpr const char *MessageDeleted = "e7ea5aa8-b33a-4983-affa-defada12e390";
inline constexpr const char *MessagePinned = "4e2bbc92-ef84-44d7-8f81-9b875b6410c3";
inline constexpr const char *MessageUnpinned = "b1d1fbab-de7f-45ac-b2e9-3449e7333dc2";
inline constexpr const char *SubObjectCreated = "6ffb7047-dfc0-45e4-9fb6-2e37b464c337";
inline constexpr const char *ListChanged = "8eb58dac-1c87-4390-b173-40bfbfb0abfa";
inline constexpr const char *ConversationChanged = "99fe08fa-66fb-429b-a719-fd97039feaf4";
inline constexpr const char *ConversationCreated = "f238037d-0b80-45f0-a737-6102e2253f20";
inline constexpr const char *AvatarChanged = "299d7b30-21e3-4aaf-ad15-d4db016a3595";
inline constexpr const char *ObjectDeleted = "39c9ed51-cba9-4a2c-97bb-4661e89e7d56";
inline constexpr const char *ObjectAnnounced = "b53633ee-9c30-4585-8db3-45c726f65c50";
inline constexpr const char *ObjectChanged = "30f50167-1ae2-4796-a6df-5edf6f764cf5";
inline constexpr const char *ContactOnline = "2098857d-0db6-40dd-b38b-34749cbe1061";
inline constexpr const char *ContactOffline = "30ca4a84-a88e-45d3-851f-374c1a4be26e";
// Access granted, changed or requested: the client reloads AclItem's objects.
inline constexpr const char *Access[] = {"0a1bbffe-861b-4631-b7d5-810cd46b173e", "5ac50c56-cc85-40d5-a47d-42a402dd9395",
                                         "40fd3189-1770-46f3-9ed7-5f4324fc3d2e"};
// The object of ConversationID changed on the server: the client reloads it.
inline constexpr const char *ObjectRefresh[] = {"e9a03c48-9db2-4b39-9a4b-d2a5cef41874",
                                                "53b496a9-9d32-4c8e-a6e1-3184d3d64f5d",
                                                "25fd3e3d-b56c-4954-859d-f44f0f4019ae"};
inline constexpr const char *RemovedFromConversation = "3d3885b4-787a-4856-8595-b48017a58eba";
inline constexpr const char *SettingsChanged = "ce163dfc-62a9-4e39-bdf3-9cd97c2f5951";
inline constexpr const char *StartLiveLocation = "aa93e838-9f2b-47e5-b2a4-2af85dc5e905";
inline constexpr const char *OpenQrScanner = "9a4086dc-2d37-44a4-8918-a4ff6f05d116";
inline constexpr const char *OpenNfcReader = "18244d1f-7c31-4490-93c3-9e595c571330";
inline constexpr const char *OpenObjectView = "5eccd656-3544-4aa8-9ad3-d415f5d577ac";
inline constexpr const char *OpenChatMessage = "8c03d108-60fb-4af6-8f15-b14e8751cf27";
inline constexpr const char *MergeContacts = "38429aed-d50d-4fab-99ef-40ec16a8d947";
inline constexpr const char *OpenManageAccess = "d1a88404-f6f6-4abd-80ea-0d15f586d5d3";
inline constexpr const char *OpenComments = "ab50a965-59a4-4a6b-82bd-7c25c1f82f4e";
inline constexpr const char *TokenExpired = "08a8778e-b8e5-48a1-b920-a4d70fbdf8bd";
inline constexpr const char *ServerAlert = "e2ac4605-e217-4c23-aba8-ade2e3843f48";
} // namespace ServerEvents

// One server event; only the keys that are set go on the wire.
struct ServerEvent {
    ServerEvent() = default;
    explicit ServerEvent(QString kind)
        : typeId(std::move(kind))
    {}

    QString typeId;
    std::optional<Json> objectInfo; // an object map
    std::optional<QString> objectId;
    std::optional<QString> objectTypeId; // of a deleted object
    std::optional<QString> listName;
    std::optional<QString> conversationId;
    std::optional<QString> messageId; // the message to open
    std::optional<QString> deletedMessageId;
    std::optional<Json> pinMessage; // a message map
    std::optional<QString> title;
    std::optional<qint64> unreadCount;
    std::optional<QString> userId; // whose presence changed
    std::optional<Json> aclItem;   // {ObjectID, ObjectOwnerID}
    std::optional<QString> viewTypeId;
    std::optional<QString> alertType; // "error", "warning", else info
    std::optional<QString> body;

    // {"Type": "Server", "TypeID": ..., then the set keys, "UnixTime"}.
    Json toJson(qint64 unixTime = 0) const;
};

// Pushes the event to every open socket of the user; the number written to.
int pushServerEvent(WsServer &ws, const QString &userId, const ServerEvent &event);

} // namespace kx::testserver
