/*
 * Decides which actions an object offers to the current user. fromObject turns ownership, access
 * role, account functions and the screen into a set of flags, and isVisible maps an action to its
 * flag. For actions that come in opposite pairs, isVisibleActionType picks the half that fits the
 * object's present state. enableActionType combines these checks into one answer.
 */
#include "views/widgets/list_view/item_feature_flag.h"

#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"

namespace kx {
namespace {

bool oneOf(SCREEN screen, std::initializer_list<SCREEN> screens)
{
    for (SCREEN s : screens)
        if (s == screen) return true;
    return false;
}

bool isPerson(const ObjectModel &o)
{
    return o.objectTypeID == ObjectTypes::User || o.objectTypeID == ObjectTypes::Profile;
}

// Whether I may edit the object; a chat's rights are its conversation's.
bool editable(const ObjectModel &o, bool mine)
{
    // Ownership does not count here: a chat that is not a channel is never editable, and a channel
    // needs its conversation in the cache, so a missing one means no.
    if (o.isChat() || o.isChatTemplate()) {
        if (!o.isChatChannel()) return false;
        const auto conversation = CacheLookup::current().conversation(o.objectID);
        return conversation && conversation->canEditor();
    }
    return mine || o.isAccessRoleEditable();
}

} // namespace

// The kind of object selects one branch, and the person rules at the end then override its result.
// The user may be absent, but the user settings must exist before the call.
ItemFeatureFlag ItemFeatureFlag::fromObject(const ObjectModel &o, SCREEN screen)
{
    const QString ownId = Data::user() ? Data::user()->objectID : QString();
    const AccountFunctions &af = Data::userSettings()->accountFunctions;
    const bool mine = o.objectOwnerID == ownId;
    const bool admin = o.isAccessRoleAdmin();
    const bool owner = o.isAccessRoleOwner();
    const bool e = editable(o, mine);
    const bool onContacts = screen == SCREEN::CONTACT_LIST;

    // Flags that a branch does not assign keep the value they get here.
    ItemFeatureFlag f{};
    if (o.isUserGroup()) {
        // User groups offer these only on the contact list, whatever the account functions say.
        f.canDelete = f.canPin = f.canTag = onContacts;
        f.canEdit = e && onContacts;
    } else if (o.objectTypeID == ObjectTypes::Restricted) {
        f.canDelete = mine;
        f.canPin = true;
        f.canTag = af.objectTag;
    } else if (o.objectTypeID == ObjectTypes::Tunnel) {
        f.canDelete = mine || admin;
        f.canEdit = mine || o.isAccessRoleEditable();
        f.canManageAccess = mine || admin || owner;
        f.canLock = e;
        f.canVisible = e;
        f.canPin = true;
        f.canTag = af.objectTag;
    } else {
        const bool chat = o.isChat();
        const bool bucket = o.isBucket();
        const bool user = o.objectTypeID == ObjectTypes::User;
        f.canShare = af.objectShare;
        f.canManageAccess = (mine || admin || owner) && !chat && !o.isChatTemplate();
        // One-to-one and group chats can be chatted in even when they are mine; for everything
        // else, being the owner rules it out.
        if (o.isChatP2P() || o.isChatGroup())
            f.canChat = true;
        else
            f.canChat = !(mine || o.isChatChannel() || o.isChatTemplate());
        f.canVideoCall = f.canChat;
        f.canDelete = mine || admin || o.isMomentBucket() || chat
                      || oneOf(screen, {SCREEN::CHAT_LIST, SCREEN::CONTACT_LIST, SCREEN::SHARED_WITH_ME});
        // Broader than e: a one-to-one chat gets canEdit although editable() refuses it, so its
        // canLock and canVisible stay false.
        f.canEdit = chat || user || mine || e;
        f.canBookmark = !o.isFile();
        f.canDownload = o.isFile();
        f.canTag = af.objectTag;
        // The account function restricts buckets only; for other objects e alone decides.
        // canVisible and canFeedback follow the same scheme.
        f.canLock = e && !(bucket && !af.objectSecurity);
        f.canMute = (user || chat) && af.objectMute;
        f.canPin = af.objectPin
                   && oneOf(screen, {SCREEN::CHAT_LIST, SCREEN::CONTACT_LIST, SCREEN::BUCKET_TEMPLATE_LIST,
                                     SCREEN::TEMPLATE_LIST, SCREEN::FORM_LIST});
        f.canVisible = e && !(bucket && !af.objectVisibility);
        f.canReactions = o.isVisibleEnableFeedBackAction() && af.objectEnableFeedback;
        f.canCopy = af.objectCopy;
        // A coordinate that is not a number compares unequal to 0: it counts as set.
        f.canLocation = !(bucket && mine && !af.objectLocation) && (e || o.latitude != 0 || o.longitude != 0);
        // Unlike location and available time, this account function applies to a bucket whoever
        // owns it.
        f.canCategory = !(bucket && !af.objectCategory) && (e || !o.categoryID.isEmpty());
        f.canAvailableTime = !(bucket && mine && !af.objectTimespan) && (e || o.startTime > 0 || o.endTime > 0);
        f.canFeedback = e && !(bucket && !af.objectEnableFeedback);
        f.canUserMoments = !mine && (isPerson(o) || o.isMomentBucket());
    }

    if (isPerson(o)) {
        f.canLock = false;
        const bool ownPerson = o.objectID == ownId || (o.objectOwnerID == o.parentID && o.objectOwnerID == ownId);
        if (ownPerson) f.canDelete = f.canLock = f.canChat = f.canVideoCall = false;
    }
    return f;
}

// Both halves of a pair share one flag, so this alone cannot tell Lock from Unlock. Unlisted
// actions are refused.
bool ItemFeatureFlag::isVisible(ActionType action) const
{
    switch (action) {
    case ActionType::Share: return canShare;
    case ActionType::ManageAccess: return canManageAccess;
    case ActionType::Chat: return canChat;
    case ActionType::VideoCall: return canVideoCall;
    case ActionType::Delete: return canDelete;
    case ActionType::Edit: return canEdit;
    case ActionType::BookmarkOn:
    case ActionType::BookmarkOff: return canBookmark;
    case ActionType::Download: return canDownload;
    case ActionType::TagLabel: return canTag;
    case ActionType::Lock:
    case ActionType::Unlock: return canLock;
    case ActionType::Unmute:
    case ActionType::Mute: return canMute;
    case ActionType::Pin:
    case ActionType::UnPin: return canPin;
    case ActionType::VisibleOn:
    case ActionType::VisibleOff: return canVisible;
    case ActionType::Reactions: return canReactions;
    case ActionType::Copy: return canCopy;
    case ActionType::Location: return canLocation;
    case ActionType::Category: return canCategory;
    case ActionType::AvailableTime: return canAvailableTime;
    case ActionType::EnableFeedback:
    case ActionType::DisableFeedback: return canFeedback;
    case ActionType::UserMoments: return canUserMoments;
    default: return false;
    }
}

// Exactly one half of each pair is true for a given object: sortOrder 0 gives Pin, 3 gives UnPin.
// Actions without an opposite get false, so they must not be tested here.
bool ItemFeatureFlag::isVisibleActionType(const ObjectModel &o, ActionType action)
{
    // Letter case is ignored, and any other value, an empty one included, counts as locked.
    const bool isPublic = o.security.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0;
    switch (action) {
    case ActionType::Lock: return isPublic;
    case ActionType::Unlock: return !isPublic;
    case ActionType::Unmute: return o.muted == 1;
    case ActionType::Mute: return o.muted != 1;
    case ActionType::BookmarkOn: return o.bookmarkOrder <= 0;
    case ActionType::BookmarkOff: return o.bookmarkOrder > 0;
    case ActionType::Pin: return o.sortOrder <= 0;
    case ActionType::UnPin: return o.sortOrder > 0;
    case ActionType::EnableFeedback: return o.enableFeedback != 1;
    case ActionType::DisableFeedback: return o.enableFeedback == 1;
    case ActionType::VisibleOn: return o.visible != 1;
    case ActionType::VisibleOff: return o.visible == 1;
    default: return false;
    }
}

bool ItemFeatureFlag::enableActionType(ActionType action, const ObjectModel &object)
{
    // No screen is passed, so flags that depend on it do not reflect where the object is shown.
    const ItemFeatureFlag flags = fromObject(object);
    switch (action) {
    case ActionType::Lock:
    case ActionType::Unlock:
    case ActionType::Unmute:
    case ActionType::Mute:
    case ActionType::BookmarkOn:
    case ActionType::BookmarkOff:
    case ActionType::EnableFeedback:
    case ActionType::DisableFeedback:
    case ActionType::VisibleOn:
    // Needs both the right to act and the matching state: Mute on an object with muted == 1 is
    // refused even when canMute is set.
    case ActionType::VisibleOff: return flags.isVisible(action) && isVisibleActionType(object, action);
    case ActionType::Pin:
    case ActionType::UnPin:
    // Refused here even when canPin or canCopy is true.
    case ActionType::Copy: return false;
    case ActionType::VideoCall:
    case ActionType::Chat:
    case ActionType::Share:
    case ActionType::ManageAccess:
    case ActionType::Download:
    case ActionType::Delete:
    case ActionType::TagLabel:
    case ActionType::Reactions:
    case ActionType::Category:
    case ActionType::Location:
    case ActionType::Edit:
    case ActionType::AvailableTime:
    // These have no on or off state, so the flag alone decides.
    case ActionType::UserMoments: return flags.isVisible(action);
    default: return false;
    }
}

} // namespace kx
