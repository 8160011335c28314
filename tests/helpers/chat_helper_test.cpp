// Conversations seen, loaded and opened against the stand-in server, on a
// real navigator; deleted messages and the unread counters on a real store.
#include "helper_fixture.h"

#include "helpers/chat_helper.h"
#include "models/object_list.h"
#include "providers/api/endpoint_guid.h"
#include "spawn.h"

using namespace kx;
using namespace kxtest;

namespace {

const QString kGetConversation = QString::fromLatin1(EndpointGuid::Chat::getConversation);
const QString kChatHelperOther = QStringLiteral("c2000000-0000-4000-8000-000000000002"); // I am no member

// Adds two helpers to the fixture: one puts a conversation straight into the local store, without
// the server, and the other counts the "seen" frames that reached the server.
class ChatHelperTest : public HelperFixture {
protected:
    // A conversation in my store: a group unless said otherwise.
    ConversationModelPtr stored(const QString &id, qint64 unread, const QString &type = QStringLiteral("group"),
                                QList<std::pair<QString, qint64>> joiners = {{kMe, 0}, {kBob, 0}})
    {
        Json joins = Json::array();
        for (const auto &[joiner, seen] : joiners)
            joins.push_back({{"JoinerID", ss(joiner)}, {"SeenTime", seen}, {"Role", "Editor"}});
        auto c = ConversationModel::fromJson(Json{
            {"ConversationID", ss(id)}, {"Title", "T"}, {"Type", ss(type)}, {"UnreadCount", unread}, {"Joins", joins}});
        // This save must not announce the conversation: the offline case below clears
        // conversationChanges, calls stored() and then expects the list to be empty still.
        await(conversations().save(c, false));
        return c;
    }
    // Counts from the last wsServer->clear(), so a test that runs several cases has to clear
    // between them.
    int seenFrames() const
    {
        int n = 0;
        for (const Json &f : wsServer->clientFrames())
            if (f.value("Event", "") == "seen") ++n;
        return n;
    }
};

} // namespace

// An unread count of 4 drops to 0 only when the event went out. Offline it stays at 4 and the
// event joins the missed messages instead.
TEST_F(ChatHelperTest, SeenClearsUnreadOnlyWhenTheEventWentOut)
{
    struct Case {
        const char *name;
        bool online;
        qint64 unreadAfter;
        int framesAfter;
    } cases[] = {{"online", true, 0, 1}, {"offline: queued", false, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wsServer->clear();
        conversationChanges.clear();
        stored(kTeam, 4);
        if (c.online) {
            ASSERT_TRUE(connectAndWait());
        } else {
            setOnline(false);
        }
        // Measured just before the call and compared as a difference, so messages already waiting
        // in the queue do not matter.
        const size_t queued = channel().missedMessages().size();

        ChatHelper::sendClientMessageSeen(kTeam);
        if (c.online) {
            // The frame reaches the server some event loop turns after the call returns, so the
            // count is checked only once it has arrived.
            ASSERT_TRUE(waitFor([&] { return seenFrames() == 1; }));
        }
        EXPECT_EQ(seenFrames(), c.framesAfter);
        EXPECT_EQ(conversations().getById(kTeam)->unreadCount, c.unreadAfter);
        if (c.online) {
            EXPECT_TRUE(waitFor([&] { return conversationChanges.contains(kTeam); }));
            const Json frame = wsServer->clientFrames().last();
            EXPECT_EQ(frame.value("ConversationID", ""), ss(kTeam));
            EXPECT_EQ(frame.value("Body", ""), "Seen");
            EXPECT_EQ(frame["TypeID"], "d22b2c10-7a2e-498d-89cd-3b92a76c82d6");
            EXPECT_EQ(frame["SeenTime"], kNow);
            // The server moved my seen time, and only mine.
            const Json &joins = server->state().conversations[ss(kTeam)]["Joins"];
            // Both joiners are walked: mine must now carry kNow, while the other must still have
            // 0.
            for (const Json &join : joins)
                EXPECT_EQ(join["SeenTime"], join["JoinerID"] == ss(kMe) ? Json(kNow) : Json(0)) << join.dump();
        } else {
            EXPECT_EQ(channel().missedMessages().size(), queued + 1);
            EXPECT_TRUE(conversationChanges.isEmpty());
        }
    }

    // An empty id sends and queues nothing.
    const size_t queued = channel().missedMessages().size();
    // The connection is still offline from the last case, so an event sent for the empty id would
    // show up as one more queued message.
    ChatHelper::sendClientMessageSeen(QString());
    EXPECT_EQ(channel().missedMessages().size(), queued);
}

TEST_F(ChatHelperTest, LazyConversationComesFromTheStoreElseFromTheServer)
{
    // Not stored: asked, stored and announced.
    auto team = await(ChatHelper::getLazyConversation(kTeam));
    ASSERT_TRUE(team);
    EXPECT_EQ(team->id, kTeam);
    // Compares pointers, not contents: the store holds the very object that was returned. The
    // later calls rely on the same identity to show that no second copy was made.
    EXPECT_EQ(conversations().getById(kTeam), team);
    EXPECT_TRUE(conversationChanges.contains(kTeam));
    EXPECT_EQ(server->requestsTo(kGetConversation).size(), 1);

    // Stored: no request.
    EXPECT_EQ(await(ChatHelper::getLazyConversation(kTeam)), team);
    EXPECT_EQ(server->requestsTo(kGetConversation).size(), 1);

    // Refused by the server: none, nothing stored.
    EXPECT_EQ(await(ChatHelper::getLazyConversation(kChatHelperOther)), nullptr);
    // A refusal must not leave a stub behind, since a later call would find it in the store and
    // never ask the server.
    EXPECT_EQ(conversations().getById(kChatHelperOther), nullptr);

    // By user: the one-to-one conversation, then from the store.
    EXPECT_EQ(await(ChatHelper::getLazyConversationExt(QString(), QString())), nullptr);
    auto p2p = await(ChatHelper::getLazyConversationExt(QString(), kBob));
    ASSERT_TRUE(p2p);
    EXPECT_TRUE(p2p->isP2P());
    // With no conversation id to send, the request names the other user as ReceiverID.
    const Json body = server->requestsTo(kGetConversation).last().body;
    EXPECT_EQ(body.value("ReceiverID", ""), ss(kBob));
    // The count is taken after the first lookup, so the check below sees only a request made by
    // the second one.
    const qsizetype asked = server->requestsTo(kGetConversation).size();
    EXPECT_EQ(await(ChatHelper::getLazyConversationExt(QString(), kBob)), p2p);
    EXPECT_EQ(server->requestsTo(kGetConversation).size(), asked);
}

// The first chat opens on top of "/settings" and keeps it. The second goes back to "/home" before
// it opens, which takes both the old chat and "/settings" off the stack.
TEST_F(ChatHelperTest, AtMostOneChatIsOnTheStack)
{
    // Each way of opening a chat, twice in a row.
    struct Case {
        const char *name;
        std::function<void(const QString &id)> open;
    } cases[] = {
        {"by id", [&](const QString &id) { kx::spawn(ChatHelper::openChatScreenWithID(id, here())); }},
        {"by conversation",
         [&](const QString &id) { ChatHelper::openChatScreenWithConversation(stored(id, 0), here()); }},
        {"by user",
         [&](const QString &id) {
             // Stored as one-to-one with kBob beforehand, because this way of opening is given
             // only the user and has to find the conversation itself.
             stored(id, 0, QStringLiteral("p2p"), {{kMe, 0}, {kBob, 0}});
             ChatHelper::openChatScreen(kBob, here());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate accepts no route, yet "/home" remains, as the stack expected below shows.
        // Each case thus starts from the same place.
        navigator->popUntil([](const Route &) { return false; });
        kx::spawn(navigator->pushNamed("/settings"));
        c.open(kTeam);
        EXPECT_EQ(stack(), (QStringList{"/home", "/settings", "/chat"}));
        c.open(QStringLiteral("c2000000-0000-4000-8000-000000000009"));
        ASSERT_TRUE(waitFor([] { return !Data::currentConversation().isEmpty(); }));
        // Back to "/home" first, then the new chat on top of it.
        EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
    }
    // Opened by user: the receiver and the stored one-to-one conversation.
    EXPECT_EQ(topArguments().value("ReceiverID").toString(), kBob);
    EXPECT_EQ(topArguments().value("ConversationID").toString(),
              QStringLiteral("c2000000-0000-4000-8000-000000000009"));

    // The open chat names its conversation; closing it clears that.
    kx::spawn(ChatHelper::openChatScreenWithID(kTeam, here()));
    // The name is set by the time the call returns, but cleared only some turns after the pop,
    // hence the wait below.
    EXPECT_EQ(Data::currentConversation(), kTeam);
    navigator->pop();
    EXPECT_TRUE(waitFor([] { return Data::currentConversation().isEmpty(); }));
}

TEST_F(ChatHelperTest, OpeningByIdWaitsForTheChatAndHonoursReplacement)
{
    kx::spawn(navigator->pushNamed("/settings"));
    // The task is kept instead of spawned so that its end can be observed: it stays pending while
    // the chat is open and finishes after the pop. With replacement asked for, "/chat" takes the
    // place of "/settings".
    auto opened = ChatHelper::openChatScreenWithID(kTeam, nullptr, true, QStringLiteral("m1"));
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
    EXPECT_EQ(topArguments().value("StartMessageID").toString(), QStringLiteral("m1"));
    EXPECT_FALSE(opened.isReady());
    navigator->pop();
    EXPECT_TRUE(waitFor([&] { return opened.isReady(); }));
}

TEST_F(ChatHelperTest, NotificationConversationOpensItsListOnce)
{
    const auto notification = await(conversations().serverGetNotificationConversation());
    ASSERT_TRUE(notification);
    EXPECT_EQ(stack(), QStringList{"/home"});

    auto first = ChatHelper::openChatScreenWithID(notification->id, here());
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat_notification"}));
    // The list is already on top, so the second call pushes nothing and finishes by itself, while
    // the first stays pending because the list it opened is still there.
    auto second = ChatHelper::openChatScreenWithID(notification->id, here());
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat_notification"}));
    EXPECT_TRUE(waitFor([&] { return second.isReady(); }));
    EXPECT_FALSE(first.isReady());

    // The notification receiver itself reads that conversation as a chat.
    navigator->pop();
    // Making me the receiver changes the route for the same conversation from "/chat_notification"
    // to "/chat".
    Config::notificationReceiverId = kMe;
    ChatHelper::openChatScreenWithConversation(notification, here());
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
}

TEST_F(ChatHelperTest, ConversationDetailsByKind)
{
    // One-to-one with a member the object cache does not hold: the user's
    // profile view.
    auto p2p = stored(QStringLiteral("c2000000-0000-4000-8000-0000000000aa"), 0, QStringLiteral("p2p"));
    ChatHelper::openConversationViewScreen(here(), p2p);
    ASSERT_TRUE(waitFor([&] { return stack().size() == 2; }));
    EXPECT_EQ(top()->name(), QStringLiteral("/object_view"));
    EXPECT_EQ(topArguments().value("ObjectID").toString(), kBob);
    EXPECT_EQ(topArguments().value("ViewTypeID").toString(), QString::fromLatin1(Routes::kProfileViewType));
    navigator->pop();

    // A member the object cache holds opens as it is.
    auto bob = ObjectModel::empty(kBob);
    bob->objectTypeID = QString(ObjectTypes::User);
    bob->viewTypeID = QStringLiteral("v-bob");
    await(objects().save(bob));
    ChatHelper::openConversationViewScreen(here(), p2p);
    ASSERT_TRUE(waitFor([&] { return stack().size() == 2; }));
    EXPECT_EQ(topArguments().value("ViewTypeID").toString(), QStringLiteral("v-bob"));
    navigator->pop();

    // Not exactly one other member: nothing.
    auto alone = stored(QStringLiteral("c2000000-0000-4000-8000-0000000000ab"), 0, QStringLiteral("p2p"), {{kMe, 0}});
    ChatHelper::openConversationViewScreen(here(), alone);
    // There is no push to wait for, so the event loop is run once to let a delayed one show before
    // the stack is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), QStringList{"/home"});

    // A group: its details, one turn later.
    ChatHelper::openConversationViewScreen(here(), stored(kTeam, 0));
    // Checked before any events run: the push must not happen inside the call itself.
    EXPECT_EQ(stack(), QStringList{"/home"});
    ASSERT_TRUE(waitFor([&] { return stack().size() == 2; }));
    EXPECT_EQ(top()->name(), QStringLiteral("group_view"));
    EXPECT_EQ(topArguments().value("ConversationID").toString(), kTeam);
}

TEST_F(ChatHelperTest, DeletedMessageLeavesTheStoreAndTheLastMessage)
{
    await(messages().serverGetMessages(kTeam));
    auto team = await(ChatHelper::getLazyConversation(kTeam));
    ASSERT_TRUE(team);
    const auto all = messages().getListMessage(kTeam);
    // The test deletes the first message and expects the second to take its place, so it needs at
    // least two.
    ASSERT_GE(all.size(), 2u);
    const QString newest = all.front()->messageID;
    // Makes the message about to be deleted the conversation's last one; otherwise the replacement
    // checked at the end would not be exercised.
    team->lastMessage = all.front();
    await(conversations().save(team, false));

    // Without "DeletedMessageID": nothing changes.
    auto plain = MessageModel::fromJson(Json{{"Type", "Server"}, {"ConversationID", ss(kTeam)}});
    await(ChatHelper::updateMessageDeleted(plain));
    EXPECT_NE(messages().get(newest), nullptr);

    auto deletion = MessageModel::fromJson(
        Json{{"Type", "Server"}, {"ConversationID", ss(kTeam)}, {"DeletedMessageID", ss(newest)}});
    await(ChatHelper::updateMessageDeleted(deletion));
    EXPECT_EQ(messages().get(newest), nullptr);
    ASSERT_TRUE(conversations().getById(kTeam)->lastMessage);
    // The list was fetched before the deletion and runs newest first, so all[1] is the newest
    // message that remains.
    EXPECT_EQ(conversations().getById(kTeam)->lastMessage->messageID, all[1]->messageID);
}

TEST_F(ChatHelperTest, UnreadCounters)
{
    // No chat list stored yet, no notification conversation known.
    EXPECT_EQ(ChatHelper::countUnreadChatMessage(), 0);
    EXPECT_EQ(ChatHelper::countUnreadNotification(), 0);

    // The counts 2, 3 and 7 differ so that the total tells which conversations were added: 2 + 3 =
    // 5 without the template, 12 with it.
    stored(kTeam, 2);
    stored(QStringLiteral("p1"), 3, QStringLiteral("p2p"));
    stored(QStringLiteral("t1"), 7, QStringLiteral("template"));
    auto object = [&](const QString &id, QLatin1String type) {
        auto o = ObjectModel::empty(id);
        o->objectTypeID = QString(type);
        await(objects().save(o));
    };
    object(kTeam, ObjectTypes::Group);
    object(QStringLiteral("p1"), ObjectTypes::ChatP2P);
    object(QStringLiteral("t1"), ObjectTypes::ChatTemplate); // not a chat: not counted
    object(QStringLiteral("gone"), ObjectTypes::Channel);    // no conversation stored: 0
    const QStringList ids{kTeam, QStringLiteral("p1"), QStringLiteral("t1"), QStringLiteral("gone")};
    // The same objects under another list name count nothing.
    auto other = std::make_shared<ObjectList>();
    other->listName = QStringLiteral("BOOKMARK_LIST");
    other->addAll(ids);
    await(objects().saveObjectList(other));
    // Objects and conversations are all stored by now, so the 0 comes from the list name alone.
    EXPECT_EQ(ChatHelper::countUnreadChatMessage(), 0);

    auto list = std::make_shared<ObjectList>();
    list->listName = QStringLiteral("CHAT_LIST");
    list->addAll(ids);
    await(objects().saveObjectList(list));
    EXPECT_EQ(ChatHelper::countUnreadChatMessage(), 5);

    // The notification counter follows this id and not the chat list: p1 has 3 unread, and an
    // empty id gives 0.
    Data::notificationConversationId() = QStringLiteral("p1");
    EXPECT_EQ(ChatHelper::countUnreadNotification(), 3);
    Data::notificationConversationId() = QString();
    EXPECT_EQ(ChatHelper::countUnreadNotification(), 0);
}

TEST_F(ChatHelperTest, ReadTestComparesMySeenTime)
{
    // The other member comes first and has the later seen time. Taking the wrong joiner would
    // compare 5001 with 9000 and call the message read, but against my 5000 it is unread.
    stored(kTeam, 1, QStringLiteral("group"), {{kBob, 9000}, {kMe, 5000}});
    // My seen time is 0 here, so the message at 99999 is newer than it; it still counts as read
    // because the conversation has nothing unread.
    stored(QStringLiteral("none-unread"), 0, QStringLiteral("group"), {{kMe, 0}});
    struct Case {
        const char *name;
        QString conversation;
        qint64 time;
        bool read;
    } cases[] = {
        {"older than my seen time", kTeam, 4999, true},
        {"equal counts as read", kTeam, 5000, true},
        {"newer", kTeam, 5001, false},
        {"nothing unread", QStringLiteral("none-unread"), 99999, true},
        {"conversation not stored", QStringLiteral("unknown"), 99999, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = MessageModel::fromJson(Json{{"ConversationID", ss(c.conversation)}, {"UnixTime", c.time}});
        EXPECT_EQ(ChatHelper::isReadMessage(*m), c.read);
    }
}
