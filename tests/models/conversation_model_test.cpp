/*
 * Reads conversations from JSON, checks the fields and the rights derived from them, and writes
 * them back. A model keeps the map it was read from and toJson updates that same map, so several
 * tests look at both the fields and the raw map. Titles depend on the object cache, and rights
 * depend on the signed-in user held in Data, both of which are shared state that a test must set
 * up before the call it checks. Tables of small JSON texts cover the roles and the malformed
 * input.
 */
#include "models/conversation_model.h"
#include "models_test_util.h"

using namespace kx;

namespace {

class ConversationModelTest : public kxtest::ModelsTest {};

ConversationModelPtr conversation(const char *text) { return ConversationModel::fromJson(Json::parse(text)); }
Json fixtureConversation(const char *name)
{
    return kxtest::fixture(QStringLiteral("models_conversations.json")).at(name);
}

} // namespace

TEST_F(ConversationModelTest, ReadsTheServerMap)
{
    auto c = ConversationModel::fromJson(fixtureConversation("group"));
    EXPECT_EQ(c->id, "c-group");
    // The fixture's own text is "Group"; reading lower-cases it for the field, while the map keeps
    // the server's spelling, as the writing test shows.
    EXPECT_EQ(c->type, "group");
    EXPECT_TRUE(c->isChatGroup());
    EXPECT_EQ(c->unreadCount, 3);
    EXPECT_EQ(c->lastChanged, 1700000000000);
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_TRUE(c->lastMessage);
    EXPECT_EQ(c->lastMessage->messageID, "m-9");
    ASSERT_TRUE(c->pinMessage); // given as JSON text
    EXPECT_EQ(c->pinMessage->body, "Pinned");
    ASSERT_EQ(c->joiners.size(), 3);
    EXPECT_EQ(c->joiners[0].joinerID, "u-me");
    EXPECT_EQ(c->joiners[0].seenTime, 1699999999000);
    ASSERT_TRUE(c->actionMessages);
    EXPECT_EQ(c->actionMessages->at(0).avatarID, "av-1");
    EXPECT_EQ(json::dump(*c->actionMessages->at(0).message), R"({"Body":"I'd like a table"})");
    // The last message's map is its own copy, not the one inside the conversation map.
    c->lastMessage->toJson()["Touched"] = true;
    EXPECT_FALSE(c->raw->at("LastMessage").contains("Touched"));
}

TEST_F(ConversationModelTest, DefaultsAndLooseValues)
{
    // With no UpdatedAt in the JSON, the model takes the current time from Clock. The fake clock
    // fixes it at 1234567 ms so that it can be compared exactly.
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(1234567));
    // A last message that is a number and a pinned message that is an array are dropped without an
    // error. That is looser than the fields in the loop below, where a wrong type throws.
    auto c = conversation(R"({"ConversationID":"x","LastMessage":5,"PinMessage":[1],"ActionMessages":[]})");
    EXPECT_EQ(c->type, "p2p");
    EXPECT_EQ(c->lastChanged, 1234567); // the reading time
    EXPECT_FALSE(c->lastMessage);
    EXPECT_FALSE(c->pinMessage);
    EXPECT_FALSE(c->actionMessages); // made with the first entry only
    EXPECT_TRUE(c->joiners.isEmpty());

    // Each text has one value of the wrong type. Numbers are not read from strings, nor strings
    // from numbers, 1.5 is refused as a time, and a list entry that is not a map fails the whole
    // conversation.
    for (const char *bad : {R"({"UnreadCount":"3"})", R"({"UpdatedAt":1.5})", R"({"LastTime":"x"})", R"({"Title":4})",
                            R"({"ActionMessages":["x"]})", R"({"ConversationID":1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(conversation(bad), JsonTypeError);
    }
}

TEST_F(ConversationModelTest, TitleComesFromTheCachedObject)
{
    auto object = ObjectModel::empty("c-group");
    object->name = "Hikers";
    // The object must be cached before the conversation is read, because the title field is filled
    // during reading.
    cache.add(object);
    auto c = ConversationModel::fromJson(fixtureConversation("group"));
    EXPECT_EQ(c->title, "Hikers");
    // The upper-case id still finds the object cached as "c-group", and the cached name wins over
    // the title sent by the server.
    auto withTitle = conversation(R"({"ConversationID":"C-GROUP","Title":"Server title"})");
    EXPECT_EQ(withTitle->title, "Hikers");
    EXPECT_EQ(withTitle->toJson().at("Title"), "Server title"); // not written back
}

TEST_F(ConversationModelTest, WritesIntoItsMap)
{
    auto c = ConversationModel::fromJson(fixtureConversation("group"));
    c->unreadCount = 0;
    // The fixture has three joiners, so two must remain in the map: writing replaces the old list
    // and does not merge into it.
    c->joiners.removeLast();
    Json &out = c->toJson();
    // toJson returns a reference to the model's own map, not a copy. Whoever changes the result
    // changes the model's raw data too.
    EXPECT_EQ(&out, &*c->raw);
    EXPECT_EQ(json::dump(out.at("Messages")), "{}");
    EXPECT_EQ(out.at("UnreadCount"), 0);
    EXPECT_EQ(out.at("Joins").size(), 2u);
    EXPECT_EQ(json::dump(out.at("Joins")[0]),
              R"({"JoinerID":"u-me","SeenTime":1699999999000,"StartTime":1600000000000,"Role":"Editor"})");
    EXPECT_EQ(
        json::dump(out.at("ActionMessages")[0]),
        R"({"AvatarID":"av-1","Name":"Order","Description":"Order a table","Message":{"Body":"I'd like a table"}})");
    EXPECT_EQ(out.at("LastMessage").at("Status"), "unknown");
    EXPECT_TRUE(out.at("PinMessage").is_object()); // text in, map out
    // A key the model does not know survives because the map is updated in place; building a new
    // one from the fields would lose it.
    EXPECT_EQ(out.at("ServerKey"), "kept");
    EXPECT_EQ(out.at("Type"), "Group"); // the server's own text

    auto bare = conversation(R"({"ConversationID":"x"})");
    Json &b = bare->toJson();
    // The list fixes the order of the keys as well as their presence. Type and Title are missing
    // although the type field defaults to "p2p": for a map that came from outside, they are not
    // added.
    EXPECT_EQ(kxtest::keysOf(b), QStringList({"ConversationID", "Joins", "LastMessage", "PinMessage", "UpdatedAt",
                                              "Messages", "UnreadCount", "ActionMessages"}));
    // Missing values are written as null, so the key is there even when the model holds nothing.
    EXPECT_EQ(b.at("ActionMessages"), nullptr);
    EXPECT_EQ(b.at("LastMessage"), nullptr);

    // One made here, with no map from the server, is read back whole.
    kx::ConversationModel made(QStringLiteral("made-here"));
    // Unlike the bare conversation above, this model was not read from a map, so its type and
    // title must be written out or they would be lost on reading back.
    made.type = QStringLiteral("group");
    made.title = QStringLiteral("Team");
    auto back = ConversationModel::fromJson(made.toJson());
    EXPECT_EQ(back->id, "made-here");
    EXPECT_EQ(back->type, "group");
    EXPECT_EQ(back->title, "Team");

    // Written and read again, the record is the same.
    auto again = ConversationModel::fromJson(c->toJson());
    EXPECT_EQ(json::dump(again->toJson()), json::dump(c->toJson()));
}

TEST_F(ConversationModelTest, MembersAndRights)
{
    signIn();
    struct Case {
        const char *name;
        const char *json;
        int members;
        // The flags are filled by position, so their order here must match the rows below.
        bool joined, owner, ownerAndAdmin, groupOwnerAndAdmin, canEdit, readonly;
    };
    // Counting leaves out subscribers, whatever the case of the role: of the three joiners in the
    // first row only the admin counts, giving 1. A viewer does count and is joined, but cannot
    // edit. Admin of a "content" conversation passes isOwnerAndAdmin but not isGroupOwnerAndAdmin,
    // while the owner of a "channel" passes both. Without an entry of mine a group is read-only,
    // but a p2p chat is not.
    const Case cases[] = {
        {"subscribers are not members",
         R"({"Type":"group","Joins":[{"JoinerID":"a","Role":"Subscriber"},{"JoinerID":"b","Role":"subscriber"},{"JoinerID":"c","Role":"admin"}]})",
         1, false, false, false, false, false, true},
        {"my entry is an editor", R"({"Type":"group","Joins":[{"JoinerID":"u-me","Role":"Editor"}]})", 1, true, false,
         false, false, true, false},
        {"my entry is the owner", R"({"Type":"channel","Joins":[{"JoinerID":"u-me","Role":"OWNER"}]})", 1, true, true,
         true, true, true, false},
        {"I am an admin of a content conversation",
         R"({"Type":"content","Joins":[{"JoinerID":"u-me","Role":"admin"}]})", 1, true, false, true, false, true,
         false},
        {"I am a viewer", R"({"Type":"group","Joins":[{"JoinerID":"u-me","Role":"viewer"}]})", 1, true, false, false,
         false, false, true},
        {"p2p without me is never read-only", R"({"Type":"p2p","Joins":[{"JoinerID":"u-a","Role":"viewer"}]})", 1,
         false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto conv = conversation(c.json);
        EXPECT_EQ(conv->memberCount(), c.members);
        EXPECT_EQ(conv->isJoined(), c.joined);
        EXPECT_EQ(conv->isOwner(), c.owner);
        EXPECT_EQ(conv->isOwnerAndAdmin(), c.ownerAndAdmin);
        EXPECT_EQ(conv->isGroupOwnerAndAdmin(), c.groupOwnerAndAdmin);
        EXPECT_EQ(conv->canEditor(), c.canEdit);
        EXPECT_EQ(conv->isReadonly(), c.readonly);
    }
}

TEST_F(ConversationModelTest, ExactAndCaseFreeComparisonsOfMyId)
{
    // The user id keeps its mixed case, "U-Me", while the joiner id is read as "u-me". An exact
    // comparison of the two fails and a case-free one succeeds.
    Data::setUser(ObjectModel::empty("U-Me"));
    auto c = conversation(R"({"Type":"group","Joins":[{"JoinerID":"U-ME","Role":"owner"}]})");
    // Joiner ids are lower-cased, so only the case-free rights find me.
    EXPECT_FALSE(c->isOwner());
    EXPECT_FALSE(c->isJoined());
    EXPECT_TRUE(c->canEditor());
    EXPECT_FALSE(c->isReadonly());
}

TEST_F(ConversationModelTest, OtherMemberOfAOneToOneChat)
{
    signIn();
    struct Case {
        const char *json;
        const char *other;
    };
    // An id comes back only for type "p2p" with exactly two entries, and otherwise the result is
    // empty text. When neither entry is mine, the second is returned: "u-b" for u-a and u-b. Two
    // entries of my own also give empty text.
    const Case cases[] = {
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-me"},{"JoinerID":"u-a"}]})", "u-a"},
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-a"},{"JoinerID":"u-me"}]})", "u-a"},
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-me"},{"JoinerID":"u-me"}]})", ""},
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-a"},{"JoinerID":"u-b"}]})", "u-b"},
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-me"},{"JoinerID":"u-a"},{"JoinerID":"u-b"}]})", ""},
        {R"({"Type":"p2p","Joins":[{"JoinerID":"u-a"}]})", ""},
        {R"({"Type":"group","Joins":[{"JoinerID":"u-me"},{"JoinerID":"u-a"}]})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(conversation(c.json)->getP2pUserID(), c.other);
    }
}

TEST_F(ConversationModelTest, TitleFromTheMembers)
{
    auto me = signIn();
    cache.add(me);
    auto a = fixtureObject("userA");
    cache.add(a);
    // The nickname takes precedence over the name of the cached object, so "Toni" appears in the
    // title below.
    cache.nickNames.insert("u-a", "Toni");

    auto group = conversation(
        R"({"ConversationID":"g","Type":"group","Joins":[{"JoinerID":"u-me"},{"JoinerID":"u-a"},{"JoinerID":"u-b"}]})");
    EXPECT_EQ(group->getTitle(), "Toni, u-b");
    auto alone = conversation(R"({"ConversationID":"g2","Type":"group","Joins":[{"JoinerID":"u-me"}]})");
    EXPECT_EQ(alone->getTitle(), "Mira Holt");
    EXPECT_EQ(conversation(R"({"ConversationID":"g3"})")->getTitle(), "...");

    // An empty title is filled from a cached object once there is one, and remembered.
    auto object = ObjectModel::empty("g");
    object->name = "Named later";
    cache.add(object);
    // The title joined from the members was not stored by the earlier call; otherwise it would
    // still be returned here in place of the cached name.
    EXPECT_EQ(group->getTitle(), "Named later");
    // Taking the object out again shows that its name was now stored in the model and is not
    // looked up on each call.
    cache.objects.remove("g");
    EXPECT_EQ(group->getTitle(), "Named later");
}

TEST_F(ConversationModelTest, NotificationConversation)
{
    auto c = conversation(R"({"ConversationID":"n-1"})");
    auto unnamed = conversation(R"({})");
    EXPECT_FALSE(c->isChatNotification());
    EXPECT_TRUE(unnamed->isChatNotification()); // an unset id compares as empty text
    // The accessor returns a reference to the shared value, so this assignment affects later
    // checks on any conversation.
    Data::notificationConversationId() = "n-1";
    EXPECT_TRUE(c->isChatNotification());
    EXPECT_FALSE(unnamed->isChatNotification());
}

TEST_F(ConversationModelTest, RoleHelper)
{
    struct Case {
        const char *role;
        bool owner, admin, editor;
    };
    // The roles nest: an owner passes the admin check and an admin passes the editor check. Case
    // does not matter. Read-only is the exact opposite of being able to edit, so an empty role
    // counts as read-only.
    const Case cases[] = {
        {"Owner", true, true, true},     {"ADMIN", false, true, true},        {"editor", false, false, true},
        {"Viewer", false, false, false}, {"subscriber", false, false, false}, {"", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(RoleHelper::isOwnerRole(c.role), c.owner);
        EXPECT_EQ(RoleHelper::isAdminRole(c.role), c.admin);
        EXPECT_EQ(RoleHelper::canEditor(c.role), c.editor);
        EXPECT_EQ(RoleHelper::isReadonlyRole(c.role), !c.editor);
    }
    EXPECT_EQ(RoleHelper::mapRoles().value(Role::EDITOR), "Editor");
    EXPECT_EQ(debugText(Role::VIEWER), "Role.VIEWER");
    // Joiners compare equal by their lower-cased id alone; the differing roles "x" and "y" play no
    // part.
    EXPECT_EQ(Joiner::fromJson(Json::parse(R"({"JoinerID":"A","Role":"x"})")),
              Joiner::fromJson(Json::parse(R"({"JoinerID":"a","Role":"y"})")));
}
