/*
 * Turns the one list of actions into lookups. The value vector and the names come from expanding
 * that list, while icon, label, primary mark and order index come from a table that the helper's
 * constructor fills by hand. Lookups by type scan this table: the icon and the primary mark need a
 * row and throw without one, while label and order index fall back to an empty text and 0. Only
 * the constructor writes the table, so the lookups can be called in any order.
 */
#include "config/action_type.h"

#include "platform/json.h"

namespace kx {

const std::vector<ActionType> &allActionTypes()
{
    // Filled on the first call and kept for the program's life, so the returned reference stays
    // valid. The order is that of the action list: Add first, Resend last.
    static const std::vector<ActionType> all{
#define KX_ACTION_VALUE(name) ActionType::name,
        KX_ACTION_TYPES(KX_ACTION_VALUE)
#undef KX_ACTION_VALUE
    };
    return all;
}

QString actionTypeName(ActionType type)
{
    // There is no default branch: the macro below makes one case per listed action, so a new
    // action needs no edit here.
    switch (type) {
#define KX_ACTION_CASE(name)                                                                                           \
    case ActionType::name: return QStringLiteral(#name);
        KX_ACTION_TYPES(KX_ACTION_CASE)
#undef KX_ACTION_CASE
    }
    // Reached only by a value that is no listed action, such as a cast integer; toString then
    // gives just "ActionType.".
    return {};
}

QString toString(ActionType type) { return QStringLiteral("ActionType.") + actionTypeName(type); }

// Seven actions get no row: Unknown, Refresh, EditGeneralInfo, EditTileView, EditContent, NFC and
// QRCode. getIconData and isPrimary throw for them, so ask hasRow first. Row order counts too,
// because getIconLabelExt lets the last row with an icon win.
ActionTypeHelper::ActionTypeHelper()
{
    using A = ActionType;
    namespace O = IconsOutlined;
    namespace F = Icons;
    namespace M = MdiIcons;
    // Appends without looking for duplicates. find returns the first row of a type, so a second
    // row would stay hidden from lookups by type.
    auto row = [this](A type, IconData icon, const char *label, bool primary, std::optional<int> order = std::nullopt) {
        m_rows.push_back({type, Row{icon, QString::fromUtf8(label), primary, order}});
    };
    row(A::Add, O::add, "Add", true);
    row(A::Edit, O::edit, "Edit", true);
    row(A::Copy, O::copy_all, "Copy", true);
    row(A::Share, O::share, "Share", true);
    row(A::Chat, O::forum, "Chat", true);
    row(A::VideoCall, O::call, "Call", true);
    row(A::Delete, O::delete_, "Delete", false, 1);
    row(A::ManageAccess, O::group, "Manage access", true, 30);
    row(A::RequestAccess, O::security, "Request access", true);
    row(A::Download, O::download, "Download", true);
    row(A::Like, O::thumb_up, "Like", false);
    row(A::Dislike, O::thumb_down, "Dislike", false);
    row(A::Comment, O::comment, "Comment", false);
    row(A::Link, F::link, "Links", false);
    // Opposite actions share one order index, here 13. An index is not unique beyond such pairs
    // either: UserMoments also has 13.
    row(A::EnableFeedback, O::speaker_notes, "Enable feedback", false, 13);
    row(A::DisableFeedback, O::speaker_notes_off, "Disable feedback", false, 13);
    row(A::Pin, M::pin_outline, "Pin", false, 5);
    row(A::UnPin, M::pin_off_outline, "UnPin", false, 5);
    row(A::Unmute, O::notifications_active, "Turn on", false, 3);
    row(A::Mute, O::notifications_off, "Turn off", false, 3);
    row(A::TagLabel, F::label_outline, "Tag", false, 4);
    row(A::Reactions, O::emoji_emotions, "Reactions", false, 34);
    row(A::VisibleOn, O::visibility, "Visible", false, 2);
    row(A::VisibleOff, O::visibility_off, "Invisible", false, 2);
    row(A::Lock, O::lock, "Lock", false, 6);
    row(A::Unlock, O::lock_open, "Unlock", false, 6);
    row(A::BookmarkOn, M::star_outline, "Favorite", false, 7);
    row(A::BookmarkOff, M::star_off_outline, "Remove favorite", false, 7);
    row(A::SetViewType, O::category, "View Type", true);
    row(A::LeaveConversation, F::delete_outline, "Leave", false);
    row(A::ChangeAvatar, O::camera_alt, "Change avatar", false);
    row(A::AddMembers, O::group_add, "Add Members", false);
    row(A::ShareConversation, O::share, "Share", false);
    row(A::AddContact, O::person_add_alt_1, "Add contact", true);
    row(A::EditName, O::title, "Edit name", false);
    row(A::EditTitle, O::edit, "Edit title", false);
    row(A::Subscribe, M::link_variant_plus, "Subscribe", false);
    row(A::Unsubscribe, M::link_variant_minus, "Unsubscribe", false);
    row(A::Category, O::explore, "Category", false, 10);
    row(A::TileView, M::view_dashboard_outline, "TileView", false);
    row(A::LinkAdd, F::add_link, "Add Links", true);
    row(A::Location, O::location_on, "Location", false, 11);
    row(A::Files, O::file_present, "Files", false);
    row(A::MoveItem, M::move_resize_variant, "Move", true);
    row(A::AvailableTime, O::event_available, "Time span", false, 12);
    row(A::UserMoments, O::rss_feed, "Feeds", false, 13);
    row(A::CreateBucket, M::pail_plus_outline, "Create Bucket", false, 37);
    row(A::Quote, F::format_quote, "Reply", false, 38);
    row(A::Resend, O::send, "Resend", false, 39);
}

const ActionTypeHelper::Row *ActionTypeHelper::find(ActionType type) const
{
    for (const auto &[t, row] : m_rows)
        if (t == type) return &row;
    return nullptr;
}

const ActionTypeHelper::Row &ActionTypeHelper::rowOf(ActionType type) const
{
    const Row *row = find(type);
    if (!row) throw KxException(QStringLiteral("No action row for ") + toString(type));
    return *row;
}

IconData ActionTypeHelper::getIconData(ActionType type) const { return rowOf(type).icon; }

QString ActionTypeHelper::getIconLabel(ActionType type) const
{
    const Row *row = find(type);
    return row ? row->label : QString();
}

QString ActionTypeHelper::getIconLabelExt(const IconData &icon) const
{
    // Tested before the rows, to settle icons whose row says something else: delete_outline gives
    // "Delete", though its row LeaveConversation says "Leave", and the outlined edit icon gives
    // "Edit", though the later EditTitle row says "Edit title".
    static const std::pair<IconData, const char *> fixedPairs[] = {
        {Icons::keyboard_control, "More"}, {Icons::more_vert, "More"},      {Icons::edit, "Edit"},
        {IconsOutlined::edit, "Edit"},     {Icons::delete_, "Delete"},      {Icons::delete_outline, "Delete"},
        {Icons::send, "Resend"},           {IconsOutlined::send, "Resend"}, {Icons::format_quote, "Reply"},
    };
    for (const auto &[fixedIcon, label] : fixedPairs)
        if (fixedIcon == icon) return QString::fromLatin1(label);
    QString answer;
    // No early exit: a later row overwrites an earlier match, and an icon that no row uses leaves
    // the text empty.
    for (const auto &[type, row] : m_rows)
        if (row.icon == icon) answer = row.label;
    return answer;
}

int ActionTypeHelper::getOrderIndex(ActionType type) const
{
    const Row *row = find(type);
    // No row holds 0 itself, the lowest index being 1 for Delete, so 0 means no row or no index.
    return row ? row->orderIndex.value_or(0) : 0;
}

// Compares with the flag so that one call can filter for either kind: Like has the mark false and
// answers true for flag false.
bool ActionTypeHelper::isPrimary(ActionType type, bool flag) const { return rowOf(type).primary == flag; }

} // namespace kx
