#pragma once
// Every action a user can run on objects and messages, and the table that
// gives an action its icon, label (English, also its translation key),
// primary mark and order index.
#include "platform/icon_font.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

// The formatter wraps this table differently on each run.
// clang-format off
#define KX_ACTION_TYPES(X)                                                                                             \
    X(Add)                                                                                                             \
    X(VideoCall) X(Chat) X(Share) X(ManageAccess) X(RequestAccess) X(Download) X(Like) X(Dislike) X(Comment) X(Lock)   \
        X(Unlock) X(Unmute) X(Mute) X(BookmarkOn) X(BookmarkOff) X(Delete) X(TagLabel) X(SetViewType) X(Pin) X(UnPin)  \
            X(EnableFeedback) X(DisableFeedback) X(VisibleOn) X(VisibleOff) X(LeaveConversation) X(ChangeAvatar)       \
                X(AddMembers) X(ShareConversation) X(Reactions) X(AddContact) X(EditName) X(EditTitle) X(Subscribe)    \
                    X(Unsubscribe) X(Link) X(Category) X(TileView) X(LinkAdd) X(Location) X(Files) X(Unknown)          \
                        X(MoveItem) X(Refresh) X(EditGeneralInfo) X(EditTileView) X(EditContent) X(Copy) X(Edit)       \
                            X(CreateBucket) X(AvailableTime) X(UserMoments) X(NFC) X(QRCode) X(Quote) X(Resend)
// clang-format on

enum class ActionType {
#define KX_ACTION_ENUM(name) name,
    KX_ACTION_TYPES(KX_ACTION_ENUM)
#undef KX_ACTION_ENUM
};

inline constexpr int kActionTypeCount = 56;

// All values in declaration order.
const std::vector<ActionType> &allActionTypes();
// "Share" ...; toString gives "ActionType.Share".
QString actionTypeName(ActionType type);
QString toString(ActionType type);

class ActionTypeHelper {
public:
    struct Row {
        IconData icon;
        QString label;
        bool primary = false;
        std::optional<int> orderIndex;
    };

    ActionTypeHelper();

    // The row's icon; throws KxException for a type without a row.
    IconData getIconData(ActionType type) const;
    // The row's label; empty text without a row.
    QString getIconLabel(ActionType type) const;
    // The label of an icon: fixed pairs first, then the last row using it.
    QString getIconLabelExt(const IconData &icon) const;
    // 0 without a row or an order index.
    int getOrderIndex(ActionType type) const;
    // Whether the row's primary mark equals `flag`; throws without a row.
    bool isPrimary(ActionType type, bool flag) const;

    bool hasRow(ActionType type) const { return find(type) != nullptr; }
    const std::vector<std::pair<ActionType, Row>> &rows() const { return m_rows; }

private:
    const Row *find(ActionType type) const;
    const Row &rowOf(ActionType type) const;

    std::vector<std::pair<ActionType, Row>> m_rows; // insertion order
};

} // namespace kx
