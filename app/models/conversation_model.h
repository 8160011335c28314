#pragma once
// One conversation (one-to-one chat, group, channel, or an object's content,
// reaction or template conversation) with its members, last and pinned
// message, unread count and quick-action entries.
#include "models/message_model.h"
#include "platform/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

namespace kx {

// One member. Equal (and hashed) by `joinerID` only.
class Joiner {
public:
    QString joinerID;
    qint64 startTime = 0;
    QString role;
    qint64 seenTime = 0;

    static Joiner fromJson(const Json &map);
    Json toJson() const;

    friend bool operator==(const Joiner &a, const Joiner &b) { return a.joinerID == b.joinerID; }
};
size_t qHash(const Joiner &j, size_t seed = 0) noexcept;

// One quick-action entry.
class ActionMessage {
public:
    QString avatarID;
    QString name;
    QString description;
    std::optional<Json> message;

    static ActionMessage fromJson(const Json &map);
    Json toJson() const;
};

enum class Role { ADMIN, EDITOR, VIEWER };
QString debugText(Role role); // "Role.ADMIN"

// Role texts of members, compared without regard to case.
class RoleHelper {
public:
    static const QMap<Role, QString> &mapRoles();
    static bool isOwnerRole(const QString &role);
    static bool isAdminRole(const QString &role);
    static bool canEditor(const QString &role);
    static bool isReadonlyRole(const QString &role) { return !canEditor(role); }
};

class ConversationModel;
using ConversationModelPtr = std::shared_ptr<ConversationModel>;

class ConversationModel {
public:
    explicit ConversationModel(QString id = {})
        : id(std::move(id))
    {}

    QString id;
    QString title;
    QString type = QStringLiteral("p2p");
    MessageModelPtr lastMessage;
    QList<Joiner> joiners;
    qint64 unreadCount = 0;
    MessageModelPtr pinMessage;
    qint64 lastChanged = 0;
    std::optional<Json> raw;
    std::optional<QList<ActionMessage>> actionMessages;

    // The record of a conversation map (kept as `raw`). The title is the name
    // of the cached object with the same id when there is one. A wrong-typed
    // "UnreadCount", "UpdatedAt", "LastTime" or "Title", or an entry of
    // "Joins" / "ActionMessages" that is not a map, throws JsonTypeError.
    static ConversationModelPtr fromJson(Json map);
    // Writes the members, messages, time, unread count and entries into
    // `raw` and returns it; other keys keep what the server sent.
    Json &toJson();

    // The title to show; an empty title is filled from the object cache and remembered.
    QString getTitle();

    bool isP2P() const { return type == QLatin1String("p2p"); }
    bool isChatGroup() const { return type == QLatin1String("group"); }
    bool isChannel() const { return type == QLatin1String("channel"); }
    bool isChatContent() const { return type == QLatin1String("content"); }
    bool isChatReaction() const { return type == QLatin1String("reaction"); }
    bool isTemplate() const { return type == QLatin1String("template"); }
    bool isChatNotification() const;

    int memberCount() const;
    bool isJoined() const;
    QString getP2pUserID() const;

    // Rights of the signed-in user.
    bool isOwner() const;
    bool isOwnerAndAdmin() const;
    bool isGroupOwnerAndAdmin() const { return (isChatGroup() || isChannel()) && isOwnerAndAdmin(); }
    bool canEditor() const;
    bool isReadonly() const;

private:
    const Joiner *myEntryIgnoringCase() const;
};

} // namespace kx
