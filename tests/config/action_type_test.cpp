/*
 * Pins the table of actions: the numeric value of the types, the label, emphasis, order and icon
 * of their rows, and the answers for types without a row. The checks go from type to row, then
 * from icon back to label, and finally from each row to the font that must hold its glyph. Adding,
 * moving or removing a type or a row means updating the counts here.
 */
#include "config/action_type.h"
#include "platform/icon_font.h"
#include "platform/json.h"

#include <gtest/gtest.h>

using namespace kx;
using A = ActionType;

TEST(ActionType, ValuesInDeclarationOrder)
{
    const auto &all = allActionTypes();
    // Fails when the list of types and the declared count drift apart.
    ASSERT_EQ(int(all.size()), kActionTypeCount);
    EXPECT_EQ(int(A::Add), 0);
    // The fixed numbers catch an insertion in the middle: one new type before Files would make it
    // 41 and shift all that follow.
    EXPECT_EQ(int(A::Files), 40);
    EXPECT_EQ(int(A::Unknown), 41);
    EXPECT_EQ(int(A::Resend), 55);
    EXPECT_EQ(toString(A::ShareConversation), "ActionType.ShareConversation");
    EXPECT_EQ(toString(A::NFC), "ActionType.NFC");
}

TEST(ActionTypeHelper, TableRows)
{
    ActionTypeHelper h;
    EXPECT_EQ(h.rows().size(), 49u);
    struct Case {
        A type;
        const char *label;
        bool primary;
        int order;
    };
    const Case cases[] = {
        {A::Add, "Add", true, 0},
        {A::Delete, "Delete", false, 1},
        {A::ManageAccess, "Manage access", true, 30},
        {A::Unmute, "Turn on", false, 3},
        {A::Mute, "Turn off", false, 3},
        {A::Quote, "Reply", false, 38},
        {A::Resend, "Resend", false, 39},
        {A::EnableFeedback, "Enable feedback", false, 13},
        {A::DisableFeedback, "Disable feedback", false, 13},
        {A::UserMoments, "Feeds", false, 13},
        {A::Lock, "Lock", false, 6},
        {A::Unlock, "Unlock", false, 6},
        {A::Link, "Links", false, 0},
        {A::LinkAdd, "Add Links", true, 0},
        {A::MoveItem, "Move", true, 0},
        {A::CreateBucket, "Create Bucket", false, 37},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.type).toStdString());
        // Labels need not resemble the type's name: Quote reads "Reply" and Mute reads "Turn off".
        EXPECT_EQ(h.getIconLabel(c.type), c.label);
        EXPECT_EQ(h.isPrimary(c.type, true), c.primary);
        // The second argument is the value compared against, so the two calls give opposite
        // answers: for Delete, true gives false and false gives true.
        EXPECT_EQ(h.isPrimary(c.type, false), !c.primary);
        // Order numbers are not unique. Mute and Unmute share 3, so nothing may use the number as
        // a key.
        EXPECT_EQ(h.getOrderIndex(c.type), c.order);
    }
}

TEST(ActionTypeHelper, TypesWithoutARow)
{
    ActionTypeHelper h;
    // Without a row, the label and the order fall back to neutral values, while the icon and the
    // primary flag throw. Order 0 is also Add's real order, so only hasRow() tells the two apart.
    for (A type : {A::Unknown, A::Refresh, A::EditGeneralInfo, A::EditTileView, A::EditContent, A::NFC, A::QRCode}) {
        SCOPED_TRACE(toString(type).toStdString());
        EXPECT_FALSE(h.hasRow(type));
        EXPECT_EQ(h.getIconLabel(type), "");
        EXPECT_EQ(h.getOrderIndex(type), 0);
        EXPECT_THROW(h.getIconData(type), KxException);
        EXPECT_THROW(h.isPrimary(type, true), KxException);
    }
    int withRow = 0;
    for (A type : allActionTypes()) withRow += h.hasRow(type) ? 1 : 0;
    // Counted through hasRow(), this must agree with the size of rows() checked above.
    EXPECT_EQ(withRow, 49);
}

TEST(ActionTypeHelper, LabelOfAnIcon)
{
    ActionTypeHelper h;
    // An icon is matched by code point and font together. Where several rows share one, a single
    // label wins, as the notes on the cases show; an icon that no row uses gives an empty label.
    const std::pair<IconData, const char *> cases[] = {
        {Icons::delete_outline, "Delete"}, // not "Leave"
        {IconsOutlined::edit, "Edit"},     // not "Edit title"
        {Icons::edit, "Edit"},
        {Icons::more_horiz, "More"}, // the same glyph as keyboard_control
        {Icons::more_vert, "More"},
        {Icons::send, "Resend"},
        {IconsOutlined::share, "Share"},
        {IconsOutlined::lock_open, "Unlock"},
        {MdiIcons::pin_off_outline, "UnPin"},
        {Icons::label_outline, "Tag"},
        {IconsOutlined::label_outline, ""}, // same glyph, other font: no row
        {Icons::lock, ""},                  // the row uses the outlined lock
        {Icons::search, ""},
    };
    for (const auto &[icon, label] : cases)
        EXPECT_EQ(h.getIconLabelExt(icon), label) << std::hex << uint(icon.codePoint) << " family " << int(icon.family);
}

TEST(ActionTypeHelper, EveryRowIconExistsInItsFont)
{
    ActionTypeHelper h;
    // A row whose glyph is missing from its font would have no proper icon to draw, so the loop
    // covers the whole table.
    for (const auto &[type, row] : h.rows()) EXPECT_TRUE(IconFont::hasGlyph(row.icon)) << toString(type).toStdString();
}
