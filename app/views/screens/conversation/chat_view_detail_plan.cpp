/*
 * Works out, without touching a widget, what the conversation details screen and its Members tab
 * show. of() first reads the kind of chat and the user's rights from whichever of object and
 * conversation it was given, then derives the visibility flags from them, so the order of its
 * steps matters. The MembersPlan functions turn the conversation's stored joiners into rows and
 * role texts and decide which roles may be offered.
 */
#include "views/screens/conversation/chat_view_detail_plan.h"

#include "models/object_model.h"
#include "models/qr_code_data.h"

namespace kx {

namespace {

// An empty id matches nobody: an object without an owner id is not taken as owned by a user whose
// id is empty.
bool sameMemberId(const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

ChatViewDetailPlan ChatViewDetailPlan::of(const ConversationModelPtr &conversation, const ObjectModelPtr &object,
                                          const QString &myId)
{
    ChatViewDetailPlan p;
    // The object's kind wins when both are given. From a conversation alone isP2P and objectOwner
    // stay false.
    if (object) {
        p.isGroup = object->isChatGroup();
        p.isChannel = object->isChatChannel();
        p.isTemplate = object->isChatTemplate();
        p.isP2P = object->isChatP2P();
        p.objectOwner = sameMemberId(object->objectOwnerID, myId);
    } else if (conversation) {
        p.isGroup = conversation->isChatGroup();
        p.isChannel = conversation->isChannel();
        p.isTemplate = conversation->isTemplate();
    }
    if (conversation) {
        p.ownerOrAdmin = conversation->isGroupOwnerAndAdmin();
        p.canEdit = conversation->canEditor();
        p.title = conversation->getTitle();
        p.memberCount = conversation->memberCount();
    } else {
        p.ownerOrAdmin = p.objectOwner;
    }
    // A group editor who is no admin gets the Members tab but no sharing: canEdit alone gives
    // membersTab true, sharing false and height 240.
    p.membersTab = (p.isGroup || p.isChannel) && (p.ownerOrAdmin || p.canEdit);
    p.sharing = p.isChannel || p.isTemplate || (p.isGroup && p.ownerOrAdmin);
    p.expandedHeight = p.sharing ? kExpandedSharing : kExpanded;

    p.titleEditable = p.objectOwner || p.ownerOrAdmin || p.canEdit;
    p.avatar = object != nullptr;
    p.avatarTappable = p.avatar && (p.objectOwner || p.ownerOrAdmin);
    p.memberLine = object && !p.isP2P && !p.isTemplate;
    // A channel without a stored count shows 0; for other kinds the count stays unset.
    if (p.memberLine && p.isChannel) p.subscriberCount = object->subscriberCount.value_or(0);
    p.qrCode = p.sharing && object && !p.isP2P;
    // Template is tested first. A joined group, like a channel, keeps the empty mode.
    if (p.isTemplate)
        p.qrMode = QrTypes::QrTypeObjectLink;
    else if (p.isGroup && (!conversation || !conversation->isJoined()))
        p.qrMode = QrTypes::QrTypeConversationJoin;
    p.settingsButton = p.isChannel && p.ownerOrAdmin;
    p.addMembersButton = (p.isGroup || p.isChannel) && p.ownerOrAdmin;
    return p;
}

namespace MembersPlan {

QList<ObjectModelPtr> rows(const ConversationModel &conversation,
                           const std::function<ObjectModelPtr(const QString &)> &cached)
{
    QList<ObjectModelPtr> out;
    for (const Joiner &j : conversation.joiners) {
        ObjectModelPtr row = cached ? cached(j.joinerID) : nullptr;
        if (!row) {
            row = ObjectModel::empty(j.joinerID);
            row->objectTypeID = ObjectTypes::User;
            row->name = j.joinerID;
        }
        out << row;
    }
    return out;
}

std::optional<QString> roleOf(const ConversationModel &conversation, const QString &id)
{
    // The ids are compared exactly here, case included, and the first match answers.
    for (const Joiner &j : conversation.joiners)
        if (j.joinerID == id) return j.role;
    return std::nullopt;
}

QString roleText(const std::optional<QString> &role) { return role ? *role : QStringLiteral("---"); }

bool showsPencil(bool ownerOrAdmin, const std::optional<QString> &role)
{
    // A member without a role reads "---", which is not "owner", so the pencil shows there too.
    return ownerOrAdmin && roleText(role).toLower() != QLatin1String("owner");
}

QList<Role> offeredRoles(const ObjectModelPtr &chatObject, const QString &myId)
{
    if (chatObject && sameMemberId(chatObject->objectOwnerID, myId)) return {Role::ADMIN, Role::EDITOR, Role::VIEWER};
    if (chatObject && chatObject->isAccessRoleAdmin()) return {Role::ADMIN, Role::EDITOR};
    return {Role::EDITOR};
}

} // namespace MembersPlan

} // namespace kx
