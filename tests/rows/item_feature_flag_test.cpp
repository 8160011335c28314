// Which actions an object offers: one table of objects, account switches,
// screens and conversation roles against the offered set, then the toggle
// pairs and what action bars offer.
#include "rows_fixture.h"

#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "views/widgets/list_view/item_feature_flag.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

namespace kxtest {
namespace {

using kx::ActionType;
using kx::ItemFeatureFlag;
using kx::ObjectModel;
using kx::SCREEN;
namespace T = kx::ObjectTypes;

// The id the fixture signs in with, so an object owned by it counts as mine in the tables below.
// The Bob id stands for another person, whose objects are offered a different set.
const QString kItemFeatureFlagMe = QStringLiteral("a9000000-0000-4000-8000-000000000001");
const QString kItemFeatureFlagBob = QStringLiteral("a9000000-0000-4000-8000-000000000002");
// Default object id, different from both people. Owner and object id therefore coincide just in
// the cases that pass the id themselves, which is how a user object that is its own owner is
// built.
const QString kThing = QStringLiteral("a9000000-0000-4000-8000-0000000000aa");

// Turns the flags into names so that a failed comparison prints readable words instead of twenty
// booleans. The names come out in the order of the array, so each expected list in the table has
// to be written in that order too. A flag added to the class needs a line here, or the table
// cannot notice it.
QStringList offered(const ItemFeatureFlag &f)
{
    QStringList out;
    const std::pair<const char *, bool> all[] = {
        {"Share", f.canShare},       {"ManageAccess", f.canManageAccess},
        {"Chat", f.canChat},         {"VideoCall", f.canVideoCall},
        {"Delete", f.canDelete},     {"Edit", f.canEdit},
        {"Bookmark", f.canBookmark}, {"Download", f.canDownload},
        {"Tag", f.canTag},           {"Lock", f.canLock},
        {"Mute", f.canMute},         {"Pin", f.canPin},
        {"Visible", f.canVisible},   {"Reactions", f.canReactions},
        {"Copy", f.canCopy},         {"Location", f.canLocation},
        {"Category", f.canCategory}, {"AvailableTime", f.canAvailableTime},
        {"Feedback", f.canFeedback}, {"UserMoments", f.canUserMoments},
    };
    for (const auto &[name, on] : all)
        if (on) out << QString::fromLatin1(name);
    return out;
}

// Sets type and owner on an empty object and leaves the rest as empty() made it. A case that
// depends on a role, a coordinate or a time sets that field itself afterwards.
std::shared_ptr<ObjectModel> make(QLatin1String type, const QString &owner, const QString &id = kThing)
{
    auto o = ObjectModel::empty(id);
    o->objectTypeID = type;
    o->objectOwnerID = owner;
    return o;
}

// The defaults are the baseline for a case that writes {}: tag, mute, pin, share, copy and
// location are off, the others on. A case names just what differs from that. Designated
// initializers must follow the declaration order here, so moving a member can stop the cases from
// compiling.
struct Switches {
    bool tag = false, mute = false, pin = false, share = false, copy = false;
    bool security = true, visibility = true, feedback = true, location = false, category = true, timespan = true;
};

class ItemFeatureFlagTest : public SignedInRows {
protected:
    ItemFeatureFlagTest()
        : SignedInRows(kItemFeatureFlagMe)
    {}

    // Installs a complete set of switches as the account's settings. Each field of Switches is
    // copied into a fresh UserSetting, so nothing set by an earlier case carries over to the next
    // one.
    static void useSwitches(const Switches &s)
    {
        auto settings = std::make_shared<kx::UserSetting>();
        kx::AccountFunctions &af = settings->accountFunctions;
        af.objectTag = s.tag;
        af.objectMute = s.mute;
        af.objectPin = s.pin;
        af.objectShare = s.share;
        af.objectCopy = s.copy;
        af.objectSecurity = s.security;
        af.objectVisibility = s.visibility;
        af.objectEnableFeedback = s.feedback;
        af.objectLocation = s.location;
        af.objectCategory = s.category;
        af.objectTimespan = s.timespan;
        kx::Data::setUserSettings(settings);
    }

    // A channel conversation with me as a member of `role`.
    void cacheChannel(const QString &id, const QString &role)
    {
        // The conversation is stored under the id passed in, and the caller passes the channel
        // object's id. That shared id links the object to my role.
        auto c = std::make_shared<kx::ConversationModel>(id);
        c->type = QStringLiteral("channel");
        kx::Joiner j;
        j.joinerID = kItemFeatureFlagMe;
        j.role = role;
        c->joiners << j;
        lookup.byId.insert(id, c);
    }
};

TEST_F(ItemFeatureFlagTest, OffersByObjectSwitchesScreenAndRole)
{
    // The object is a factory rather than a ready object, so it is built inside the loop after the
    // switches are installed, and each case gets its own instance.
    struct Case {
        const char *name;
        std::function<std::shared_ptr<ObjectModel>()> object;
        Switches switches;
        SCREEN screen;
        const char *channelRole; // my role in the object's cached channel; nullptr: not cached
        QStringList expected;
    };
    const Case cases[] = {
        {"my own user object",
         [] { return make(T::User, kItemFeatureFlagMe, kItemFeatureFlagMe); },
         {},
         SCREEN::CONTACT_LIST,
         nullptr,
         {"ManageAccess", "Edit", "Bookmark", "Visible", "Location", "Category", "AvailableTime", "Feedback"}},
        {"my profile: owner = parent = me",
         [] {
             // The object id stays kThing here, so the case is recognised as mine through owner
             // and parent rather than through the id. Compared with my own user object in the
             // contact list, the object view adds Reactions.
             auto o = make(T::Profile, kItemFeatureFlagMe);
             o->parentID = kItemFeatureFlagMe;
             return o;
         },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"ManageAccess", "Edit", "Bookmark", "Visible", "Reactions", "Location", "Category", "AvailableTime",
          "Feedback"}},
        {"another person in the contact list",
         [] { return make(T::User, kItemFeatureFlagBob, kItemFeatureFlagBob); },
         Switches{.mute = true, .pin = true},
         SCREEN::CONTACT_LIST,
         nullptr,
         {"Chat", "VideoCall", "Delete", "Edit", "Bookmark", "Mute", "Pin", "UserMoments"}},
        {"another person, switches off, object view",
         [] { return make(T::User, kItemFeatureFlagBob, kItemFeatureFlagBob); },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Chat", "VideoCall", "Edit", "Bookmark", "UserMoments"}},
        {"channel as a plain member",
         [] { return make(T::Channel, kItemFeatureFlagBob); },
         {},
         SCREEN::CHAT_LIST,
         "Viewer",
         {"Delete", "Edit", "Bookmark"}},
        {"channel as its editor",
         [] { return make(T::Channel, kItemFeatureFlagBob); },
         {},
         SCREEN::CHAT_LIST,
         "editor",
         {"Delete", "Edit", "Bookmark", "Lock", "Visible", "Location", "Category", "AvailableTime", "Feedback"}},
        {"channel not cached",
         [] { return make(T::Channel, kItemFeatureFlagBob); },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Delete", "Edit", "Bookmark"}},
        {"my chat template",
         [] { return make(T::ChatTemplate, kItemFeatureFlagMe); },
         {},
         SCREEN::TEMPLATE_LIST,
         nullptr,
         {"Delete", "Edit", "Bookmark"}},
        {"group chat, pin on the chat list",
         [] { return make(T::Group, kItemFeatureFlagBob); },
         Switches{.pin = true},
         SCREEN::CHAT_LIST,
         nullptr,
         {"Chat", "VideoCall", "Delete", "Edit", "Bookmark", "Pin"}},
        {"group chat, pin off the list screens",
         [] { return make(T::Group, kItemFeatureFlagBob); },
         Switches{.pin = true},
         SCREEN::SEARCH,
         nullptr,
         {"Chat", "VideoCall", "Delete", "Edit", "Bookmark"}},
        {"user group off the contact list",
         [] { return make(T::UserGroup, kItemFeatureFlagMe); },
         Switches{.tag = true},
         SCREEN::CHAT_LIST,
         nullptr,
         {}},
        {"my user group on the contact list",
         [] { return make(T::UserGroup, kItemFeatureFlagMe); },
         {},
         SCREEN::CONTACT_LIST,
         nullptr,
         {"Delete", "Edit", "Tag", "Pin"}},
        {"someone's file",
         [] { return make(T::File, kItemFeatureFlagBob); },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Chat", "VideoCall", "Download"}},
        {"my bucket, location off, coordinates set",
         [] {
             // A coordinate does not bring Location to my own bucket while the location switch is
             // at its default, off: the expected list goes from Reactions straight to Category.
             auto o = make(T::Bucket, kItemFeatureFlagMe);
             o->latitude = 10;
             return o;
         },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"ManageAccess", "Delete", "Edit", "Bookmark", "Lock", "Visible", "Reactions", "Category", "AvailableTime",
          "Feedback"}},
        {"my bucket, security, visibility, feedback, category and time span off",
         [] { return make(T::Bucket, kItemFeatureFlagMe); },
         Switches{.security = false, .visibility = false, .feedback = false, .category = false, .timespan = false},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"ManageAccess", "Delete", "Edit", "Bookmark"}},
        {"someone's bucket with coordinates",
         [] {
             // Just the longitude is set, so one coordinate is enough to offer Location on someone
             // else's bucket, even with the location switch off.
             auto o = make(T::Bucket, kItemFeatureFlagBob);
             o->longitude = 3.5;
             return o;
         },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Chat", "VideoCall", "Bookmark", "Location"}},
        {"someone's bucket, a coordinate not a number",
         [] {
             // NaN compares unequal to every number, zero included, so it counts as a coordinate
             // that has been set and Location is still offered.
             auto o = make(T::Bucket, kItemFeatureFlagBob);
             o->latitude = std::numeric_limits<double>::quiet_NaN();
             return o;
         },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Chat", "VideoCall", "Bookmark", "Location"}},
        {"someone's moment bucket, with times and category, switches on",
         [] {
             // A start time alone is enough for AvailableTime, and a category id for Category.
             // Feedback stays out of the expected list although enableFeedback is 1, because the
             // bucket is not mine.
             auto o = make(T::MomentBucket, kItemFeatureFlagBob);
             o->startTime = 5;
             o->categoryID = QStringLiteral("c");
             o->enableFeedback = 1;
             return o;
         },
         Switches{.tag = true, .share = true, .copy = true},
         SCREEN::MOMENT_LIST,
         nullptr,
         {"Share", "Chat", "VideoCall", "Delete", "Bookmark", "Tag", "Reactions", "Copy", "Category", "AvailableTime",
          "UserMoments"}},
        {"shared with me as admin",
         [] {
             // The roles are spelled in differing case across the table, "ADMIN" here, "Editor"
             // for the tunnel and "editor" for the channel, so the match has to ignore case for
             // these lists to hold.
             auto o = make(T::Bucket, kItemFeatureFlagBob);
             o->accessRole = QStringLiteral("ADMIN");
             return o;
         },
         {},
         SCREEN::SHARED_WITH_ME,
         nullptr,
         {"ManageAccess", "Chat", "VideoCall", "Delete", "Edit", "Bookmark", "Lock", "Visible", "Location", "Category",
          "AvailableTime", "Feedback"}},
        {"restricted kind, mine",
         [] { return make(T::Restricted, kItemFeatureFlagMe); },
         Switches{.tag = true},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Delete", "Tag", "Pin"}},
        {"restricted kind, someone's",
         [] { return make(T::Restricted, kItemFeatureFlagBob); },
         {},
         SCREEN::OBJECT_VIEW,
         nullptr,
         {"Pin"}},
        {"tunnel shared as editor",
         [] {
             // An editor's role gives Edit, Lock and Visible on a tunnel, but not ManageAccess or
             // Delete, which the owner's case below has. Pin appears in both although the pin
             // switch is off.
             auto o = make(T::Tunnel, kItemFeatureFlagBob);
             o->accessRole = QStringLiteral("Editor");
             return o;
         },
         {},
         SCREEN::TUNNEL_LIST,
         nullptr,
         {"Edit", "Lock", "Pin", "Visible"}},
        {"my tunnel",
         [] { return make(T::Tunnel, kItemFeatureFlagMe); },
         Switches{.tag = true},
         SCREEN::TUNNEL_LIST,
         nullptr,
         {"ManageAccess", "Delete", "Edit", "Tag", "Lock", "Pin", "Visible"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The channel cases share the id kThing. Without this clear, "channel not cached" would
        // still find the conversation of the editor case before it and be offered Lock, Visible
        // and the rest.
        lookup.byId.clear();
        // The flags are computed from an object and a screen alone, so the switches reach them
        // through the account's settings and must be in place before fromObject runs.
        useSwitches(c.switches);
        const auto object = c.object();
        if (c.channelRole) cacheChannel(object->objectID, QString::fromLatin1(c.channelRole));
        // Compares whole lists, so an action offered by mistake fails the case just as a missing
        // one does.
        EXPECT_EQ(offered(ItemFeatureFlag::fromObject(*object, c.screen)), c.expected);
    }
}

// Checks the choice inside each toggle pair from the object's state alone; screens and account
// switches are not passed in. Both cases list six actions, one from each pair, and the second
// holds the opposite member of every pair in the first.
TEST_F(ItemFeatureFlagTest, ToggleStateOffersOneMemberOfEachPair)
{
    struct Case {
        const char *name;
        std::function<void(ObjectModel &)> state;
        QList<ActionType> offered;
    };
    const Case cases[] = {
        {"defaults (private, unmuted, no bookmark, not pinned, feedback off, hidden)",
         [](ObjectModel &) {},
         {ActionType::Unlock, ActionType::Mute, ActionType::BookmarkOn, ActionType::Pin, ActionType::EnableFeedback,
          ActionType::VisibleOn}},
        {"public, muted, bookmark 3, pinned, feedback on, visible",
         [](ObjectModel &o) {
             // The action offered is the one that changes the current state: a public object
             // offers Lock, a private one Unlock. The upper-case spelling must be accepted as
             // public.
             o.security = QStringLiteral("PUBLIC");
             o.muted = 1;
             o.bookmarkOrder = 3;
             o.sortOrder = 1;
             o.enableFeedback = 1;
             o.visible = 1;
         },
         {ActionType::Lock, ActionType::Unmute, ActionType::BookmarkOff, ActionType::UnPin, ActionType::DisableFeedback,
          ActionType::VisibleOff}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto o = make(T::Bucket, kItemFeatureFlagMe);
        c.state(*o);
        QList<ActionType> got;
        // Walks every action type, so the exact comparison below also requires that actions
        // outside the six pairs, such as Share or Edit, are not reported here.
        for (ActionType a : kx::allActionTypes())
            if (ItemFeatureFlag::isVisibleActionType(*o, a)) got << a;
        EXPECT_EQ(got, c.offered);
    }
}

// Shows that an action bar is narrower than the flags. The flags grant Pin on the chat list and
// Copy on the default screen, yet neither is in the bar.
TEST_F(ItemFeatureFlagTest, ActionBarsApplyFlagsAndStateButNeverPinOrCopy)
{
    useSwitches(Switches{.mute = true, .pin = true, .copy = true});
    auto bob = make(T::User, kItemFeatureFlagBob, kItemFeatureFlagBob);
    // Muted and bookmarked, so the bar has to show Unmute and BookmarkOff, the members of their
    // pairs that undo the present state.
    bob->muted = 1;
    bob->bookmarkOrder = 3;
    EXPECT_TRUE(ItemFeatureFlag::fromObject(*bob, SCREEN::CHAT_LIST).isVisible(ActionType::Pin));
    EXPECT_TRUE(ItemFeatureFlag::fromObject(*bob).isVisible(ActionType::Copy));

    QList<ActionType> bar;
    // The bar keeps the order of allActionTypes(), which is why VideoCall comes before Chat here
    // although the names list at the top has them the other way round.
    for (ActionType a : kx::allActionTypes())
        if (ItemFeatureFlag::enableActionType(a, *bob)) bar << a;
    EXPECT_EQ(bar, (QList<ActionType>{ActionType::VideoCall, ActionType::Chat, ActionType::Unmute,
                                      ActionType::BookmarkOff, ActionType::Edit, ActionType::UserMoments}));
}

} // namespace
} // namespace kxtest
