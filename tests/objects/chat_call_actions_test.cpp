// Chat and call actions: one person, chat or someone's object opens its
// conversation (or calls) without asking the server; anything else becomes the
// member list of a new group chat that is then opened or called.
#include "object_action_fixture.h"

#include "models/conversation_model.h"
#include "services/conversation_service.h"

using namespace kxtest;
using kx::ActionType;
using kx::ObjectModelPtr;

namespace {

const char *const kCreateChatGuid = "6DC171BB-0D56-4B83-837D-CE4612C9A094";

class ChatCallActionsTest : public ObjectActionFixture {
protected:
    void SetUp() override
    {
        ObjectActionFixture::SetUp();
        // The team conversation is put into the cache for every test here, because the group chat
        // rows rely on it: its id is opened or called directly, and its joiners supply members for
        // a new group.
        await(conversations().serverGetConversation(kTeam));
        ASSERT_TRUE(conversations().getById(kTeam));
    }

    // A chat object whose conversation the cache does not hold.
    static ObjectModelPtr strangerChat(const QString &id)
    {
        return std::make_shared<kx::ObjectModel>(id, kBob, QString(kx::ObjectTypes::ChatP2P), QString(), QString());
    }

    // Gives the member ids of the last create request in the order they were sent, repeats
    // included, so a comparison checks order as well as content. A body without the key gives an
    // empty list.
    QStringList sentMembers() const
    {
        QStringList out;
        // value() hands back its own array, which the loop keeps alive, so the loop does not
        // depend on how long the body from lastBody lives.
        for (const Json &m : lastBody(kCreateChatGuid).value("MemberUserIDs", Json::array()))
            out << QString::fromStdString(m.get<std::string>());
        return out;
    }
};

TEST_F(ChatCallActionsTest, OneObjectOpensItsConversationOrCallsWithoutAskingTheServer)
{
    const ObjectModelPtr bob = cached(kBob);
    const ObjectModelPtr team = cached(kTeam);
    const ObjectModelPtr bobShop = cached(kBobShop);
    const ObjectModelPtr garden = cached(kGarden);
    ASSERT_TRUE(bob && team && bobShop && garden);
    struct Case {
        const char *what;
        ActionType action;
        ObjectModelPtr object;
        QString route; // the chat route's detail, empty: none
        // One side of the bar stays empty: a contact gives "|" and the person's id, a group chat
        // gives its conversation id and "|".
        QString call;  // "<conversation>|<callee>", empty: none
    };
    // A bucket stands for its owner in a chat but not in a call, and my own bucket leads nowhere,
    // since its owner is me. These rows expect silence, not an error toast.
    const Case cases[] = {
        {"a contact", ActionType::Chat, bob, QStringLiteral("ReceiverID=") + kBob, {}},
        {"a contact, call", ActionType::VideoCall, bob, {}, QStringLiteral("|") + kBob},
        {"a group chat", ActionType::Chat, team, QStringLiteral("ConversationID=") + kTeam, {}},
        {"a group chat, call", ActionType::VideoCall, team, {}, kTeam + QStringLiteral("|")},
        {"someone's bucket: its owner", ActionType::Chat, bobShop, QStringLiteral("ReceiverID=") + kBob, {}},
        {"someone's bucket, call", ActionType::VideoCall, bobShop, {}, {}},
        {"my own bucket", ActionType::Chat, garden, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shownRoutes.clear();
        callScreens.calls.clear();
        act(c.action, {c.object});
        // The route may appear only after act() has returned, so rows that expect one wait for it.
        // For the others the condition holds at once.
        ASSERT_TRUE(waitFor([&] { return c.route.isEmpty() || !shownRoutes.isEmpty(); }));
        if (c.route.isEmpty()) {
            EXPECT_TRUE(shownRoutes.isEmpty()) << shownRoutes.join(QLatin1Char(' ')).toStdString();
        } else {
            ASSERT_EQ(shownRoutes.size(), 1);
            EXPECT_TRUE(shownRoutes[0].startsWith(QStringLiteral("/chat|")));
            EXPECT_TRUE(shownRoutes[0].contains(c.route)) << shownRoutes[0].toStdString();
        }
        EXPECT_EQ(callScreens.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        backToList();
    }
    // Checked after the loop, so it covers all rows together: no group was created and no toast
    // shown.
    EXPECT_EQ(requestCount(kCreateChatGuid), 0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ChatCallActionsTest, SeveralObjectsBecomeTheMembersOfANewGroupInSelectionOrder)
{
    const ObjectModelPtr bob = cached(kBob);
    const ObjectModelPtr team = cached(kTeam);
    const ObjectModelPtr friends = cached(kFriends);
    const ObjectModelPtr bobShop = cached(kBobShop);
    const ObjectModelPtr garden = cached(kGarden);
    ASSERT_TRUE(bob && team && friends && bobShop && garden);
    struct Case {
        const char *what;
        ActionType action;
        QList<ObjectModelPtr> selection;
        // Decides which half of the loop body a row runs through: with members a request must go
        // out, without them the toast is compared.
        QStringList members; // empty: nothing sent
        QString toast;       // the error when nothing is sent
    };
    const Case cases[] = {
        {"one contact group: its own id", ActionType::Chat, {friends}, {kFriends}, {}},
        // The cached group's joiners follow the contact, repeats kept.
        {"a contact and a group chat", ActionType::Chat, {bob, team}, {kBob, kMe, kBob}, {}},
        {"buckets: their owners but me", ActionType::Chat, {bobShop, garden}, {kBob}, {}},
        {"buckets cannot be called",
         ActionType::VideoCall,
         {bobShop, garden},
         {},
         QStringLiteral("error: Selected items is unavailable to call")},
        {"uncached chats",
         ActionType::Chat,
         {strangerChat(QStringLiteral("c9000000-0000-4000-8000-000000000001")),
          strangerChat(QStringLiteral("c9000000-0000-4000-8000-000000000002"))},
         {},
         QStringLiteral("error: Selected items is unavailable to chat")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        shownRoutes.clear();
        host.hooks.clear();
        const qsizetype before = requestCount(kCreateChatGuid);
        act(c.action, c.selection);
        if (c.members.isEmpty()) {
            // The members are worked out before the loading hook, so a selection that yields none
            // ends with the error alone.
            EXPECT_EQ(requestCount(kCreateChatGuid), before);
            EXPECT_EQ(shown, QStringList{c.toast});
            EXPECT_TRUE(host.hooks.isEmpty());
            continue;
        }
        ASSERT_EQ(requestCount(kCreateChatGuid), before + 1);
        EXPECT_EQ(sentMembers(), c.members);
        EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));
        // The new conversation is cached and opened.
        ASSERT_TRUE(waitFor([&] { return !shownRoutes.isEmpty(); }));
        // Cuts the id out of the route text: from "ConversationID=abc,Name=x" the first section
        // gives "abc,Name=x" and the second "abc". Without the marker the result is empty, which
        // the next check catches.
        const QString id =
            shownRoutes.last().section(QStringLiteral("ConversationID="), 1).section(QLatin1Char(','), 0, 0);
        ASSERT_FALSE(id.isEmpty());
        const auto conversation = conversations().getById(id);
        ASSERT_TRUE(conversation);
        // The new conversation must carry a change time above zero, not an unset one.
        EXPECT_TRUE(conversation->lastChanged > 0);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
        backToList();
    }
}

TEST_F(ChatCallActionsTest, ANewGroupIsCalledAndARefusalOpensNothing)
{
    const ObjectModelPtr bob = cached(kBob);
    const ObjectModelPtr friends = cached(kFriends);
    act(ActionType::VideoCall, {bob, friends});
    ASSERT_EQ(callScreens.calls.size(), 1);
    // A call to a new group has the form "<conversation>|" with no callee, so chopping off the
    // last character leaves the id to look up in the cache.
    EXPECT_TRUE(callScreens.calls[0].endsWith(QLatin1Char('|')));
    EXPECT_TRUE(conversations().getById(callScreens.calls[0].chopped(1)));
    EXPECT_TRUE(shownRoutes.isEmpty());

    kx::testserver::endpointState(*server).refuse[QString::fromLatin1(kCreateChatGuid)] = QStringLiteral("No groups");
    callScreens.calls.clear();
    host.hooks.clear();
    act(ActionType::Chat, {bob, friends});
    act(ActionType::VideoCall, {bob, friends});
    // shown is not cleared after the successful call, so this exact list also proves that the call
    // raised no toast.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("error: No groups"), QStringLiteral("error: No groups")}));
    EXPECT_TRUE(callScreens.calls.isEmpty());
    EXPECT_TRUE(shownRoutes.isEmpty());
    // Each refused action must still send its stop, or the loading state would stay on after the
    // error.
    EXPECT_EQ(host.hooks.count(QStringLiteral("stop")), 2);
}

TEST_F(ChatCallActionsTest, AnAnswerThatCannotBeReadIsToldAndOpensNothing)
{
    // The group is made, but the answer's conversation is no conversation.
    server->setHandler(QString::fromLatin1(kCreateChatGuid), kx::testserver::TestServer::Access::User,
                       [](kx::testserver::TestServer::Call &) {
                           // The answer reports success, so it passes the point where a refusal is
                           // caught and fails only when the conversation is read: its id is a
                           // number where ids are strings.
                           return kx::testserver::util::ok(Json{{"Conversation", Json{{"ConversationID", 7}}}});
                       });
    act(ActionType::Chat, {cached(kBob), cached(kFriends)});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("error: Malformed answer: "))) << shown[0].toStdString();
    EXPECT_TRUE(shownRoutes.isEmpty());
    // The failure while reading must not skip the stop that closes the loading state.
    EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));
}

} // namespace
