// The conversation cache against the stand-in server: loads, unread counting
// with frames pushed by the server, read receipts, and the changes that
// server events bring.
#include "cache_fixture.h"
#include "registry.h"
#include "services/object_cache_access.h"

#include "handler_util.h"
#include "providers/api/endpoint_guid.h"

namespace kxtest {
namespace {

using kx::ConversationModel;
using kx::MessageModel;
namespace G = kx::EndpointGuid::Chat;

// Runs the conversation service on a real store against the test server, then compares the stored
// conversation, the announcements and the requests the server received. The fixture's bus listener
// adds an id to conversationChanges for each announcement, so tests clear that list once their
// set-up is done. Frames take the socket path: connectWelcomed() makes the socket known to the
// server, and push() returns when the channel has handled the frame. Unread counts move only for a
// stored conversation, so team() comes before the push. Server events are mostly handed straight
// to the service through event().
class ConversationCacheTest : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        // push() waits for this counter to rise, so without the listener it would time out on a
        // frame that did arrive.
        countHandledFrames();
    }

    bool connectWelcomed()
    {
        channel().connect(true);
        // The server learns whose socket this is from the welcome. A frame pushed to me before
        // that would find no socket, and push() would return false.
        return waitFor([&] { return !wsServer->welcomes().isEmpty(); });
    }

    kx::ConversationModelPtr team()
    {
        // Only the first call in a test goes to the server, and that load is itself announced. The
        // pointer returned is the stored object, so later changes to the conversation show through
        // it.
        if (auto c = conversations().getById(kTeam)) return c;
        return await(conversations().serverGetConversation(kTeam));
    }

    // The parse result is dereferenced unchecked, so the map must be one that fromJson accepts.
    static MessageModel event(const Json &map) { return *MessageModel::fromJson(map); }

    // The object cache as the conversation cache reaches it: loads recorded,
    // `stored` the objects it holds.
    struct ObjectLoads : kx::ObjectCacheAccess {
        // Each list keeps the order of the calls. A test fills stored beforehand to choose which
        // members count as already held.
        QStringList lazy, fetched, stored;
        QCoro::Task<> getLazyObject(QString id) override
        {
            lazy << id;
            co_return;
        }
        QCoro::Task<> serverGet(QString id) override
        {
            fetched << id;
            co_return;
        }
        bool isStored(const QString &id) override { return stored.contains(id); }
    } objectLoads;
};

TEST_F(ConversationCacheTest, ServerReadStoresAnnouncesAndLoadsMembersInTurn)
{
    // The registry is given a bare pointer to a fixture member. TearDown resets the registry
    // before that member is destroyed.
    registry().setObjectCache(&objectLoads);
    auto c = await(conversations().serverGetConversation(kTeam));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, QStringLiteral("Team"));
    EXPECT_EQ(c->unreadCount, 2); // counted by the server for me
    // Compares pointers: the load hands out the very object the cache holds, not an equal copy.
    EXPECT_EQ(conversations().getById(kTeam), c);
    EXPECT_EQ(conversationChanges, QStringList{kTeam});
    EXPECT_EQ(objectLoads.lazy, (QStringList{kMe, kBob}));

    // Stored: no second request.
    const auto before = server->requestsTo(QString::fromLatin1(G::getConversation)).size();
    EXPECT_EQ(await(conversations().getLazyConversation(kTeam)), c);
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(G::getConversation)).size(), before);

    // Neither id nor user: nothing asked.
    EXPECT_EQ(await(conversations().serverGetConversation(QString(), QString())), nullptr);
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(G::getConversation)).size(), before);
}

TEST_F(ConversationCacheTest, OneToOneByReceiverAndP2PLookup)
{
    auto p2p = await(conversations().serverGetConversation(std::nullopt, kBob));
    ASSERT_TRUE(p2p);
    EXPECT_TRUE(p2p->isP2P());
    EXPECT_EQ(conversations().getChatP2P(kBob), p2p);
    EXPECT_EQ(conversations().getChatP2P(kCarol), nullptr);
    EXPECT_EQ(conversations().getChatP2P(QString()), nullptr);
    auto other = await(conversations().serverGetConversation(std::nullopt, kCarol));
    // My own id matches every one-to-one conversation of mine: the last id wins.
    const auto mine = conversations().getChatP2P(kMe);
    ASSERT_TRUE(mine);
    // The ids are compared as text, so the greater one wins whichever conversation was loaded
    // first.
    EXPECT_EQ(mine->id, std::max(p2p->id, other->id));
}

TEST_F(ConversationCacheTest, ReloadLoadsOnlyMembersNotStoredThenAnnounces)
{
    registry().setObjectCache(&objectLoads);
    // With me already held, only Bob is left to load. A reload uses serverGet for him and never
    // the lazy path that a first read takes.
    objectLoads.stored << kMe;
    await(conversations().serverLoadConversation(kTeam));
    EXPECT_EQ(objectLoads.fetched, QStringList{kBob});
    EXPECT_TRUE(objectLoads.lazy.isEmpty());
    // Saved with its announcement, then announced once more.
    EXPECT_EQ(conversationChanges, (QStringList{kTeam, kTeam}));
}

TEST_F(ConversationCacheTest, NotificationConversationIsRemembered)
{
    kx::Config::notificationReceiverId = kNotifier;
    auto c = await(conversations().serverGetNotificationConversation());
    ASSERT_TRUE(c);
    EXPECT_EQ(kx::Data::notificationConversationId(), c->id);
    EXPECT_TRUE(c->isChatNotification());
    EXPECT_EQ(conversationChanges, (QStringList{c->id, c->id}));
    const Json body = server->requestsTo(QString::fromLatin1(G::getConversation)).last().body;
    // The lookup goes by receiver alone, and the unused conversation id is sent as an empty
    // string, not left out.
    EXPECT_EQ(body["ConversationID"], "");
    EXPECT_EQ(body["ReceiverID"], kx::ss(kNotifier));
}

TEST_F(ConversationCacheTest, QuickActionsAreReplacedWithoutAnnouncement)
{
    auto c = team();
    conversationChanges.clear();
    // Starts from a present but empty list, so the entry found afterwards can only come from the
    // server's answer.
    c->actionMessages = QList<kx::ActionMessage>{};
    auto same = await(conversations().getLazyConversationActionMessage(c));
    // The conversation passed in is filled in place and returned, so callers holding the pointer
    // see the new entries too.
    EXPECT_EQ(same, c);
    ASSERT_TRUE(c->actionMessages);
    ASSERT_EQ(c->actionMessages->size(), 1);
    EXPECT_EQ(c->actionMessages->first().name, QStringLiteral("Hello"));
    EXPECT_EQ(c->actionMessages->first().avatarID, QStringLiteral("f0000000-0000-4000-8000-000000000001"));
    EXPECT_TRUE(conversationChanges.isEmpty());

    // A failed request leaves the entries.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(G::getActionMessages)));
    EXPECT_EQ(await(conversations().getLazyConversationActionMessage(c))->actionMessages->size(), 1);
}

TEST_F(ConversationCacheTest, MalformedDocumentGivesNone)
{
    // Three wrong shapes: a document that is an array, an unread count that is a string, and an
    // answer that is an array as a whole.
    for (const Json &data : {Json{{"Document", Json::array()}},
                             Json{{"Document", {{"ConversationID", "x"}, {"UnreadCount", "2"}}}}, Json::array()}) {
        // The handler captures data by value, because the server keeps it beyond this round of the
        // loop.
        server->setHandler(QString::fromLatin1(G::getConversation), TestServer::Access::Anyone,
                           [data](TestServer::Call &) { return TestServer::ok(data); });
        // A refused document is not stored, so the same id goes to the server again in the next
        // round and meets the next shape.
        EXPECT_EQ(await(conversations().getLazyConversation(QStringLiteral("c-unknown"))), nullptr) << data.dump();
    }
    EXPECT_TRUE(conversationChanges.isEmpty());
}

// --- unread counting with frames pushed by the server ---

struct UnreadCase {
    const char *name;
    QString sender;
    qint64 unixTime; // my seen time in the seed is 1765432000200
    bool chatOpen;
    // What the navigation reports as the current conversation. It can be set while chatOpen is
    // false, and then it must not hold back the count.
    QString openConversation;
    int delta;
};

class UnreadCounting : public ConversationCacheTest, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadCounting, FollowsTheRules)
{
    const UnreadCase &c = GetParam();
    // Copied as a number before the push, since the stored object may change in place. The
    // server's count is 2, so a delta of 1 must give 3.
    const qint64 before = team()->unreadCount;
    ASSERT_TRUE(connectWelcomed());
    screen.chatOpen = c.chatOpen;
    screen.conversation = c.openConversation;
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-new"), c.sender, c.unixTime)));
    auto stored = conversations().getById(kTeam);
    // Can be checked straight after push(), because the listener it waits for runs after the
    // caches have taken the frame.
    EXPECT_EQ(stored->unreadCount, before + c.delta);
    ASSERT_TRUE(stored->lastMessage);
    // The last message moves in every row, even where nothing is counted, such as the frame dated
    // 50 ms before my seen time.
    EXPECT_EQ(stored->lastMessage->messageID, QStringLiteral("m-new"));
    // The message itself is in the message cache.
    EXPECT_NE(messages().get(QStringLiteral("m-new")), nullptr);
}

// A message counts when it is from someone else, is later than my seen time and its chat is not
// the one open on screen. The comparison is strict: a message at exactly 1765432000200 is already
// seen. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Caches, UnreadCounting,
    ::testing::Values(UnreadCase{"FromOtherWhileElsewhere", kBob, kNow, false, QString(), 1},
                      UnreadCase{"FromOtherWhileThisChatIsOpen", kBob, kNow, true, kTeam, 0},
                      UnreadCase{"FromOtherWhileAnotherChatIsOpen", kBob, kNow, true, QStringLiteral("c-other"), 1},
                      UnreadCase{"ThisChatRememberedButAnotherScreenOnTop", kBob, kNow, false, kTeam, 1},
                      UnreadCase{"OlderThanMySeenTime", kBob, 1765432000150LL, false, QString(), 0},
                      UnreadCase{"EqualToMySeenTime", kBob, 1765432000200LL, false, QString(), 0},
                      UnreadCase{"MyOwnFromAnotherDevice", kMe, kNow, false, QString(), 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationCacheTest, AMessageDeliveredTwiceCountsOnce)
{
    const qint64 before = team()->unreadCount;
    ASSERT_TRUE(connectWelcomed());
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-dup"), kBob, kNow)));
    // push() succeeds for the repeat too, so the second frame is handled and announced on the bus
    // like the first. Only the count ignores it, going from 2 to 3 and not to 4.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-dup"), kBob, kNow)));
    EXPECT_EQ(conversations().getById(kTeam)->unreadCount, before + 1);
}

TEST_F(ConversationCacheTest, AMessageOfAConversationNotStoredChangesNoConversation)
{
    ASSERT_TRUE(connectWelcomed());
    // The conversation is neither fetched nor created for the frame, yet the message itself is
    // kept.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-else"), kBob, kNow, QStringLiteral("c-not-stored"))));
    EXPECT_EQ(conversations().getById(QStringLiteral("c-not-stored")), nullptr);
    EXPECT_NE(messages().get(QStringLiteral("m-else")), nullptr);
}

TEST_F(ConversationCacheTest, ReadReceiptMovesTheSendersSeenTime)
{
    team();
    ASSERT_TRUE(connectWelcomed());
    conversationChanges.clear();
    const Json seen = {{"Type", "client"},         {"Event", "seen"},
                       {"SenderID", kx::ss(kBob)}, {"ConversationID", kx::ss(kTeam)},
                       {"UnixTime", kNow},         {"UUID", "u-seen"}};
    ASSERT_TRUE(push(seen));
    // The receipt may be applied after the frame counts as handled, so the test waits for the
    // announcement before it reads the seen times.
    ASSERT_TRUE(waitFor([&] { return !conversationChanges.isEmpty(); }));
    auto c = conversations().getById(kTeam);
    EXPECT_EQ(c->joiners[1].seenTime, kNow);            // Bob
    EXPECT_EQ(c->joiners[0].seenTime, 1765432000200LL); // me, unchanged
}

// --- server events ---

struct TitleCase {
    const char *name;
    Json extra;
    QString title;
};

class ConversationChangedTitle : public ConversationCacheTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ConversationChangedTitle, TakesTitleElseTitleLowerElseEmpty)
{
    team();
    conversationChanges.clear();
    Json map = {{"Type", "Server"}, {"ConversationID", kx::ss(kTeam)}, {"UnixTime", kNow}};
    // Lays the row's keys over the common event. The base map has no title of its own, so the row
    // alone decides which title keys are present.
    map.update(GetParam().extra);
    auto c = await(conversations().updateMessageConversationChanged(event(map)));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, GetParam().title);
    // The change is stamped 100 above the event's time: 1765432100000 gives 1765432100100.
    EXPECT_EQ(c->lastChanged, kNow + 100);
    EXPECT_EQ(conversationChanges, QStringList{kTeam});
}

// The first row carries both keys to show which one wins. A null Title counts as missing and falls
// through to the lower-case key. With neither key the title becomes empty; the earlier "Team" is
// not kept.
INSTANTIATE_TEST_SUITE_P(
    Caches, ConversationChangedTitle,
    ::testing::Values(TitleCase{"Title", {{"Title", "New"}, {"title", "old"}}, QStringLiteral("New")},
                      TitleCase{"LowerTitle", {{"title", "lower"}}, QStringLiteral("lower")},
                      TitleCase{"NullTitle", {{"Title", nullptr}, {"title", "lower"}}, QStringLiteral("lower")},
                      TitleCase{"None", Json::object(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationCacheTest, ConversationChangedCopiesUnreadAndKeepsTheTitleOnDisk)
{
    team();
    const Json map = {{"Type", "Server"}, {"ConversationID", kx::ss(kTeam)}, {"Title", "Renamed"}, {"UnreadCount", 7}};
    await(conversations().updateMessageConversationChanged(event(map)));
    // The order matters: closing the store and then building a new service leaves the disk as the
    // only source, so both values must have been written and not just held in memory.
    await(kx::BoxStore::instance().close());
    kx::Registry::instance().renew<kx::ConversationService>();
    await(conversations().init());
    auto c = conversations().getById(kTeam);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, QStringLiteral("Renamed"));
    EXPECT_EQ(c->unreadCount, 7);
    // Not stored: none, nothing announced.
    conversationChanges.clear();
    const Json other = {{"Type", "Server"}, {"ConversationID", "c-unknown"}};
    EXPECT_EQ(await(conversations().updateMessageConversationChanged(event(other))), nullptr);
    EXPECT_TRUE(conversationChanges.isEmpty());
}

TEST_F(ConversationCacheTest, PinAndUnpin)
{
    team();
    conversationChanges.clear();
    // The id is sent in upper case and read back as m-pinned, so ids are brought to lower case on
    // the way in.
    const Json pinned = {{"MessageID", "M-PINNED"}, {"Body", "look"}, {"UnixTime", kNow}};
    await(conversations().updatePinOrUnPinMessage(
        event({{"Type", "Server"}, {"ConversationID", kx::ss(kTeam)}, {"PinMessage", pinned}}), true));
    ASSERT_TRUE(conversations().getById(kTeam)->pinMessage);
    EXPECT_EQ(conversations().getById(kTeam)->pinMessage->messageID, QStringLiteral("m-pinned"));
    // The event carries no PinMessage. The false flag is what clears the pin.
    await(
        conversations().updatePinOrUnPinMessage(event({{"Type", "Server"}, {"ConversationID", kx::ss(kTeam)}}), false));
    EXPECT_FALSE(conversations().getById(kTeam)->pinMessage);
    EXPECT_EQ(conversationChanges, (QStringList{kTeam, kTeam}));
}

TEST_F(ConversationCacheTest, DeletedLastMessageIsReplacedByTheNewestStored)
{
    auto c = team();
    for (int i = 1; i <= 3; ++i)
        await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m%1").arg(i), kBob, kNow + i))));
    // m4 is set only as the last message and never added to the message cache, where m3, at kNow +
    // 3, is therefore the newest.
    c->lastMessage = MessageModel::fromJson(chatFrame(QStringLiteral("m4"), kBob, kNow + 4));
    c->unreadCount = 3;
    await(conversations().save(c, false));
    conversationChanges.clear();

    // Another message than the last one: nothing.
    await(conversations().deleteLastMessage(QStringLiteral("m2"), kTeam));
    EXPECT_EQ(c->lastMessage->messageID, QStringLiteral("m4"));
    // Removing m4 brings m3 forward and takes one off the unread count, 3 to 2. The single
    // announcement checked below belongs to this call, so the one for m2 was silent.
    await(conversations().deleteLastMessage(QStringLiteral("m4"), kTeam));
    EXPECT_EQ(c->lastMessage->messageID, QStringLiteral("m3"));
    EXPECT_EQ(c->unreadCount, 2);
    EXPECT_EQ(conversationChanges, QStringList{kTeam});
}

TEST_F(ConversationCacheTest, SaveOfAnEmptyIdDoesNothing)
{
    await(conversations().save(std::make_shared<ConversationModel>(QString())));
    // A null conversation is accepted and ignored in the same way as one with an empty id.
    await(conversations().save(nullptr));
    EXPECT_TRUE(conversations().listConversation().empty());
    EXPECT_TRUE(conversationChanges.isEmpty());
    // Asking for the count of a conversation that is not stored gives 0 and does not load it.
    EXPECT_EQ(conversations().getUnreadMessageCount(kTeam), 0);
}

} // namespace
} // namespace kxtest
