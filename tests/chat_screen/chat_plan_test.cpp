// What the chat screen shows by kind and role, who may unpin, whom a call
// rings, what the bar offers, and how the conversation list groups its tabs.
#include "config/config.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/screens/chat/chat_screen_plan.h"

#include <gtest/gtest.h>

namespace {

using kx::ChatBodyPlan;
using Parts = kx::ChatBodyPlan::Parts;

// One id serves as the signed-in user, as the user's own joiner and as the viewer passed to the
// plans; the role and sender checks rely on all three being equal.
const QString kChatPlanMe = QStringLiteral("me");

class ChatPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Data is static and outlives a test, so it is emptied before the user and the
        // notification conversation are set, and again in TearDown.
        kx::Data::reset();
        kx::Data::setUser(kx::ObjectModel::empty(kChatPlanMe));
        kx::Data::notificationConversationId() = QStringLiteral("notices");
    }
    void TearDown() override { kx::Data::reset(); }

    // Builds a conversation whose first joiner is "other", an Owner, and whose second is the user
    // when a role is given. Tests change joiners[0] and joiners[1] by position, so this order must
    // stay.
    static std::shared_ptr<kx::ConversationModel> conversation(const QString &type, const QString &myRole,
                                                               const QString &id = QStringLiteral("c1"))
    {
        auto c = std::make_shared<kx::ConversationModel>();
        c->id = id;
        c->type = type;
        kx::Joiner other;
        other.joinerID = QStringLiteral("other");
        other.role = QStringLiteral("Owner");
        c->joiners << other;
        // Null, not empty, means "not a member": QString() leaves only "other" in the list, while
        // an empty role would still add the user.
        if (!myRole.isNull()) {
            kx::Joiner me;
            me.joinerID = kChatPlanMe;
            me.role = myRole;
            c->joiners << me;
        }
        return c;
    }
};

TEST_F(ChatPlanTest, PartsAndComposerByKindAndRole)
{
    struct Case {
        const char *name;
        QString type;
        QString role; // null: not a member
        QString id;
        Parts parts;
        bool composer;
    };
    // The roles are spelled in mixed case on purpose of the check: the lower-case "editor" must
    // earn the same full body as "Owner". The last row differs from a normal one-to-one chat by
    // its id alone, "notices", which SetUp made the notification conversation.
    const Case cases[] = {
        {"one-to-one", "p2p", "Member", "c1", Parts::Full, true},
        {"group owner", "group", "Owner", "c1", Parts::Full, true},
        {"group editor", "group", "editor", "c1", Parts::Full, true},
        {"group member", "group", "Member", "c1", Parts::ListAndPinned, false},
        {"channel admin", "channel", "Admin", "c1", Parts::Full, true},
        {"channel subscriber", "channel", "Member", "c1", Parts::ListAndPinned, false},
        {"channel, not joined", "channel", QString(), "c1", Parts::ListAndPinned, false},
        {"content of an object I edit", "content", "Owner", "c1", Parts::ListOnly, false},
        {"reactions", "reaction", "Owner", "c1", Parts::ListOnly, false},
        {"notifications", "p2p", "Owner", "notices", Parts::ListOnly, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto conv = conversation(c.type, c.role, c.id);
        const ChatBodyPlan plan = ChatBodyPlan::of(conv.get(), true);
        EXPECT_EQ(plan.parts, c.parts);
        EXPECT_EQ(plan.composer, c.composer);
        // Reply and typing follow the parts, not a rule of their own: a group Member with
        // ListAndPinned gets neither.
        EXPECT_EQ(plan.showsReplyAndTyping(), c.parts == Parts::Full);
    }
    // Before the conversation or the first event: nothing.
    EXPECT_EQ(ChatBodyPlan::of(nullptr, true).parts, Parts::Nothing);
    // The temporary conversation lives until the end of the statement, so the raw pointer is valid
    // for the whole call.
    EXPECT_EQ(ChatBodyPlan::of(conversation("p2p", "Member").get(), false).parts, Parts::Nothing);
}

TEST_F(ChatPlanTest, TheChatWithTheNotificationAccountNeverOffersAComposer)
{
    // Opened before the sign-in has remembered the notification conversation.
    kx::Data::notificationConversationId().reset();
    // The id "n-2" matches nothing remembered, and a one-to-one Member would otherwise get the
    // full body, so only the other joiner's id can give this chat away.
    auto notices = conversation("p2p", "Member", QStringLiteral("n-2"));
    // Upper case makes sure that the account is recognised whatever the case of its id.
    notices->joiners[0].joinerID = kx::Config::notificationReceiverId.toUpper();
    ChatBodyPlan plan = ChatBodyPlan::of(notices.get(), true);
    EXPECT_EQ(plan.parts, Parts::ListOnly);
    EXPECT_FALSE(plan.composer);
    // The notification account itself chats as anyone does.
    kx::Data::setUser(kx::ObjectModel::empty(kx::Config::notificationReceiverId));
    // The two joiners trade places to agree with the new signed-in user. The same two accounts now
    // give a full body, so the rule looks at who the other side is, not at whether the account
    // takes part.
    notices->joiners[1].joinerID = kx::Config::notificationReceiverId;
    notices->joiners[0].joinerID = kChatPlanMe;
    plan = ChatBodyPlan::of(notices.get(), true);
    EXPECT_EQ(plan.parts, Parts::Full);
    EXPECT_TRUE(plan.composer);
}

TEST_F(ChatPlanTest, WhoMayUnpin)
{
    kx::MessageModel mine;
    mine.senderID = kChatPlanMe;
    kx::MessageModel theirs;
    theirs.senderID = QStringLiteral("other");
    EXPECT_TRUE(kx::mayUnpin(*conversation("group", "Member"), theirs, kChatPlanMe));
    EXPECT_TRUE(kx::mayUnpin(*conversation("channel", "Admin"), theirs, kChatPlanMe));
    // The one refusal: in a channel, a plain Member may not unpin what someone else sent. Changing
    // any one of the three, to a group, an Admin or an own message, allows it.
    EXPECT_FALSE(kx::mayUnpin(*conversation("channel", "Member"), theirs, kChatPlanMe));
    EXPECT_TRUE(kx::mayUnpin(*conversation("channel", "Member"), mine, kChatPlanMe));
}

TEST_F(ChatPlanTest, ACallRingsTheOneOtherJoinerOfAOneToOneChat)
{
    EXPECT_EQ(kx::callee(*conversation("p2p", "Member"), kChatPlanMe), QStringLiteral("other"));
    // An empty result means that nobody is rung; QString() compares equal to an empty string as
    // well as to a null one.
    EXPECT_EQ(kx::callee(*conversation("group", "Owner"), kChatPlanMe), QString());
    // With "other" and "third" there are two candidates besides the user, so even a one-to-one
    // type yields no callee.
    auto crowded = conversation("p2p", "Member");
    kx::Joiner third;
    third.joinerID = QStringLiteral("third");
    crowded->joiners << third;
    EXPECT_EQ(kx::callee(*crowded, kChatPlanMe), QString());
}

TEST_F(ChatPlanTest, TheBarOffersByKindAndRole)
{
    auto channelObject = kx::ObjectModel::empty(QStringLiteral("c1"));
    channelObject->objectTypeID = kx::ObjectTypes::Channel;
    channelObject->objectOwnerID = QStringLiteral("other");
    channelObject->subscribe = 1;
    // The temporary conversation is gone after this statement, yet the plan is read below, so the
    // plan has to hold its answers by value.
    const auto subscriber =
        kx::ChatAppBarPlan::of(conversation("channel", "Member").get(), channelObject.get(), kChatPlanMe, true);
    EXPECT_TRUE(subscriber.channel && subscriber.subscribed && subscriber.subscribeToggle && subscriber.ownerAvatar);
    EXPECT_FALSE(subscriber.addMember || subscriber.call);
    // The owner's avatar only when the owner's object is cached.
    EXPECT_FALSE(
        kx::ChatAppBarPlan::of(conversation("channel", "Member").get(), channelObject.get(), kChatPlanMe, false)
            .ownerAvatar);

    const auto admin =
        kx::ChatAppBarPlan::of(conversation("channel", "Admin").get(), channelObject.get(), kChatPlanMe, true);
    EXPECT_TRUE(admin.addMember);
    EXPECT_FALSE(admin.subscribeToggle);

    // Groups and one-to-one chats are planned here with no object at all, so a null object must be
    // accepted.
    const auto group = kx::ChatAppBarPlan::of(conversation("group", "Owner").get(), nullptr, kChatPlanMe, false);
    EXPECT_TRUE(group.addMember && group.call);
    const auto p2p = kx::ChatAppBarPlan::of(conversation("p2p", "Member").get(), nullptr, kChatPlanMe, false);
    EXPECT_TRUE(p2p.call);
    EXPECT_FALSE(p2p.addMember || p2p.subscribeToggle);
}

TEST_F(ChatPlanTest, TabsAreAllThenEachGroupInTheListsOrder)
{
    QList<kx::ObjectModelPtr> filtered;
    for (const char *id : {"a", "b", "c", "d"}) filtered << kx::ObjectModel::empty(QString::fromLatin1(id));
    // "gone" and "x" name objects that are not in the filtered list; they must be dropped without
    // leaving a hole.
    const QList<std::pair<QString, QStringList>> groups = {{QStringLiteral("groups"), {"d", "b", "gone"}},
                                                           {QStringLiteral("channels"), {"x"}}};
    const auto tabs = kx::ChatListPage::groupsMap(filtered, groups);
    // Three tabs are "All" and the two groups. The size is asserted because the lines below index
    // into the list.
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].name, QStringLiteral("All"));
    EXPECT_EQ(tabs[0].items.size(), 4);
    EXPECT_EQ(tabs[1].name, QStringLiteral("groups"));
    // The filtered order, not the group's.
    ASSERT_EQ(tabs[1].items.size(), 2);
    EXPECT_EQ(tabs[1].items[0]->objectID, QStringLiteral("b"));
    EXPECT_EQ(tabs[1].items[1]->objectID, QStringLiteral("d"));
    // A group with no match keeps its tab, with no items, so tabs do not vanish while the user
    // filters.
    EXPECT_TRUE(tabs[2].items.isEmpty());
}

} // namespace
