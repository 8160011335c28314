#pragma once
// What the conversation details screen and its Members tab show, decided
// from the conversation, the chat object and the signed-in user apart from
// any widget.
#include "models/conversation_model.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

struct ChatViewDetailPlan {
    static constexpr int kExpandedSharing = 340;
    static constexpr int kExpanded = 240;
    static constexpr int kAvatarRadius = 32;
    static constexpr int kQrSize = 150;
    static constexpr int kRenameMaxLength = 60;

    bool isGroup = false;
    bool isChannel = false;
    bool isTemplate = false;
    bool isP2P = false;
    bool ownerOrAdmin = false;
    bool canEdit = false;
    bool objectOwner = false;
    bool membersTab = false;
    bool sharing = false;

    QString title;
    bool titleEditable = false;
    bool avatar = false;         // an object is known
    bool avatarTappable = false; // opens the avatar choice
    bool memberLine = false;
    qint64 memberCount = 0;
    std::optional<qint64> subscriberCount; // channels only
    bool qrCode = false;
    QString qrMode; // "" for a plain link of the object
    bool settingsButton = false;
    bool addMembersButton = false;
    int expandedHeight = kExpanded;

    int tabCount() const { return membersTab ? 3 : 2; }

    // `conversation` and `object` may be missing; `myId` is the signed-in user's object id.
    static ChatViewDetailPlan of(const ConversationModelPtr &conversation, const ObjectModelPtr &object,
                                 const QString &myId);
};

// The Members tab.
namespace MembersPlan {

// The conversation's members in their stored order: the cached object of
// each, else a user object named by the member id.
QList<ObjectModelPtr> rows(const ConversationModel &conversation,
                           const std::function<ObjectModelPtr(const QString &)> &cached);
// The stored role of the member `id`; none for somebody who is not a member.
std::optional<QString> roleOf(const ConversationModel &conversation, const QString &id);
// The role text a row shows: the stored role, else "---".
QString roleText(const std::optional<QString> &role);
// The pencil by the role: for owners and admins, on rows that are not the owner's.
bool showsPencil(bool ownerOrAdmin, const std::optional<QString> &role);
// The roles the role dialog offers: three to the chat object's owner, Admin
// and Editor to an object admin, else Editor alone.
QList<Role> offeredRoles(const ObjectModelPtr &chatObject, const QString &myId);

} // namespace MembersPlan

} // namespace kx
