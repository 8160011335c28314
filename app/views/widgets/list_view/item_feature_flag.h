#pragma once
// Which actions a row or screen may offer for one object: the one place
// where ownership, access role, object type, the account's feature switches
// and the listing screen become offered actions.
#include "config/action_type.h"
#include "views/screen_id.h"

namespace kx {

class ObjectModel;

struct ItemFeatureFlag {
    bool canShare;
    bool canManageAccess;
    bool canChat;
    bool canVideoCall;
    bool canDelete;
    bool canEdit;
    bool canBookmark;
    bool canDownload;
    bool canTag;
    bool canLock;
    bool canMute;
    bool canPin;
    bool canVisible;
    bool canReactions;
    bool canCopy;
    bool canLocation;
    bool canCategory;
    bool canAvailableTime;
    bool canFeedback;
    bool canUserMoments;

    // From the object, the signed-in user (Data::user()), the account's
    // switches (Data::userSettings()) and, for chats, the cached conversation.
    static ItemFeatureFlag fromObject(const ObjectModel &object, SCREEN screen = SCREEN::OBJECT_VIEW);

    // The flag that governs `action`; false for actions without one. The
    // toggle state is not looked at.
    bool isVisible(ActionType action) const;

    // Whether an action bar offers `action` for `object` now (default screen,
    // toggle state applied; pinning and copying never).
    static bool enableActionType(ActionType action, const ObjectModel &object);

    // Which member of a toggle pair the object's state offers; false for any
    // action that is not a toggle-pair member.
    static bool isVisibleActionType(const ObjectModel &object, ActionType action);

    bool operator==(const ItemFeatureFlag &) const = default;
};

} // namespace kx
