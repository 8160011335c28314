// The message cache against the stand-in server: sending online and
// offline, the send watchdog, the drain, pages from the store or the server,
// server loads and what the store keeps.
#include "cache_fixture.h"

#include "handler_util.h"
#include "providers/api/endpoint_guid.h"
#include "registry.h"

namespace kxtest {
namespace {

using kx::MessageModel;
using kx::MessageModelPtr;
using kx::MessageStatus;
namespace G = kx::EndpointGuid::Chat;

// Shared ground for the cache tests. A message without a MessageID is filed under its UUID, and
// once the server's copy arrives it is filed under the MessageID and the UUID entry is gone. Most
// checks below therefore look up both keys: one must hold the message and the other must give
// null, or the chat would show it twice.
class MessageCacheTest : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        countHandledFrames();
    }

    // Connects and waits for a welcome message that was not there before. Tests that need a live
    // socket assert the result, so that a failed connect ends the test early.
    bool connectWelcomed()
    {
        // Counted before connecting: a welcome left from an earlier connection must not satisfy
        // the wait.
        const int before = int(wsServer->welcomes().size());
        channel().connect(true);
        return waitFor([&] { return int(wsServer->welcomes().size()) > before; });
    }

    // What the chat screen does with a text: send it; a message the socket
    // did not take is stored as "Sending" and watched.
    MessageModelPtr sendLikeComposer(const QString &body)
    {
        MessageModelPtr m = channel().sendMsg(kTeam, std::nullopt, body);
        // The online path ends here, with nothing stored and no watchdog started. The stored copy
        // then comes only from the server's echo.
        if (m->status == MessageStatus::Sent) return m;
        m->status = MessageStatus::Sending;
        m->updateUnixTime(kx::Clock::nowMs());
        m->senderID = kMe;
        // The sender is set in the raw map as well as in the field, so that the two agree when the
        // message is stored.
        m->raw["SenderID"] = kx::ss(kMe);
        // Awaited before the watchdog starts, so that the record it has to judge is already in the
        // store.
        await(messages().update(m));
        messages().updateSentMessageStatus(m, [this] { ++watchdogCalls; });
        return m;
    }

    // Null until the server has accepted a message with this UUID. Wait conditions test it first
    // and rely on && to stop before messageId is read through a null pointer.
    const WsServer::Accepted *accepted(const MessageModelPtr &m) const { return wsServer->acceptedByUuid(m->uuid); }

    // Counts runs of the watchdog's callback. GoogleTest builds a new fixture object for each
    // test, so it starts at 0 every time.
    int watchdogCalls = 0;
};

TEST_F(MessageCacheTest, SentOnlineBecomesSentOnTheEcho)
{
    await(conversations().serverGetConversation(kTeam));
    ASSERT_TRUE(connectWelcomed());
    // The baseline is taken after the conversation is loaded and before the send, so a difference
    // at the end could only come from the message itself.
    const auto unreadBefore = conversations().getUnreadMessageCount(kTeam);

    MessageModelPtr m = sendLikeComposer(QStringLiteral("hello"));
    EXPECT_EQ(m->status, MessageStatus::Sent); // the socket took it: nothing stored yet
    EXPECT_EQ(messages().get(m->uuid), nullptr);

    // Stored, and the conversation told of it.
    ASSERT_TRUE(waitFor([&] {
        // Fetched anew on each poll and checked for null before lastMessage is read. Waiting for
        // both the stored message and the conversation keeps the checks below from running between
        // the two updates.
        auto team = conversations().getById(kTeam);
        return accepted(m) && messages().get(accepted(m)->messageId) && team && team->lastMessage;
    }));
    MessageModelPtr stored = messages().get(accepted(m)->messageId);
    EXPECT_EQ(stored->status, MessageStatus::Sent);
    EXPECT_EQ(stored->uuid, m->uuid);
    EXPECT_FALSE(stored->raw.contains("AuthToken"));
    EXPECT_EQ(messages().get(m->uuid), nullptr);
    // My own message is the last one, and not unread.
    auto team = conversations().getById(kTeam);
    ASSERT_TRUE(team->lastMessage);
    EXPECT_EQ(team->lastMessage->uuid, m->uuid);
    EXPECT_EQ(conversations().getUnreadMessageCount(kTeam), unreadBefore);
}

TEST_F(MessageCacheTest, SentOfflineIsStoredSendingDrainedAtReconnectAndSent)
{
    ASSERT_TRUE(connectWelcomed());
    setOnline(false);
    // Without this the socket could still take the message, and the offline path would not be
    // tested at all.
    ASSERT_FALSE(channel().hasSocket());

    MessageModelPtr m = sendLikeComposer(QStringLiteral("while offline"));
    MessageModelPtr stored = messages().get(m->uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MessageStatus::Sending);
    EXPECT_FALSE(stored->raw.contains("AuthToken")); // the store never keeps it...
    EXPECT_TRUE(m->raw.contains("AuthToken"));       // ...the caller's map does
    // As after a restart: the queue is gone, the store still has the message.
    channel().deleteMissedMessage(*m);
    // With the queue empty, the frame seen after the reconnect can only have been built from the
    // stored record.
    ASSERT_TRUE(channel().missedMessages().empty());

    // Marks where the new frames begin. It has to be read before going online, since the drain
    // starts with the connection.
    const int framesBefore = int(server->wsFrames().size());
    setOnline(true);
    ASSERT_TRUE(waitFor([&] { return accepted(m) && messages().get(accepted(m)->messageId); }));
    // The drained frame carried the current token and went before the welcome message.
    QStringList kinds;
    // Labels each new frame in the order it reached the server: "chat" for the drained message,
    // otherwise the name of its event. The order of the labels is what the check after the loop is
    // about.
    for (qsizetype i = framesBefore; i < server->wsFrames().size(); ++i) {
        const Json f = kx::json::parse(server->wsFrames()[i].text);
        kinds << (kx::json::readString(f, "UUID") == m->uuid ? QStringLiteral("chat")
                                                             : kx::json::readString(f, "Event"));
        if (kx::json::readString(f, "UUID") == m->uuid) {
            EXPECT_EQ(kx::json::readString(f, "AuthToken"), token);
        }
    }
    // The wait above saw the message accepted, so the list has at least one entry and first() is
    // allowed.
    EXPECT_EQ(kinds.first(), QStringLiteral("chat"));
    EXPECT_EQ(messages().get(accepted(m)->messageId)->status, MessageStatus::Sent);
    EXPECT_EQ(messages().get(m->uuid), nullptr);

    // The watchdog finds the message confirmed.
    advance(kx::MessageService::kSendTimeoutMs);
    // The watchdog was started while offline and its full time has now passed. A confirmed message
    // must not trigger the callback, or the screen would report a failure for something that was
    // sent.
    EXPECT_EQ(watchdogCalls, 0);
    EXPECT_EQ(messages().get(accepted(m)->messageId)->status, MessageStatus::Sent);
}

TEST_F(MessageCacheTest, NeverEchoedBecomesErrorAfterTwentySeconds)
{
    setOnline(false);
    MessageModelPtr m = sendLikeComposer(QStringLiteral("lost"));
    // One millisecond short of the limit the status must not have changed; the next advance by 1
    // lands exactly on it. Together they pin the limit from both sides.
    advance(kx::MessageService::kSendTimeoutMs - 1);
    EXPECT_EQ(messages().get(m->uuid)->status, MessageStatus::Sending);
    advance(1);
    // The counter is polled because the work after the timer is asynchronous. The status is read
    // only after the callback has run, so the test also requires that Error is stored by then.
    EXPECT_TRUE(waitFor([&] { return watchdogCalls == 1; }));
    EXPECT_EQ(messages().get(m->uuid)->status, MessageStatus::Error);
    // The watchdog fires once per call: another minute on the clock must not add a second
    // callback.
    advance(60000);
    EXPECT_EQ(watchdogCalls, 1);

    // Still young enough to go again: the next connect sends it, the echo makes it Sent.
    setOnline(true);
    // An Error status does not keep a message out of the drain. Its echo then moves the record
    // from the UUID to the server's MessageID.
    ASSERT_TRUE(waitFor([&] { return accepted(m) && messages().get(accepted(m)->messageId); }));
    EXPECT_EQ(messages().get(accepted(m)->messageId)->status, MessageStatus::Sent);
    EXPECT_EQ(messages().get(m->uuid), nullptr);
}

TEST_F(MessageCacheTest, AnEchoAfterErrorMakesTheMessageSent)
{
    ASSERT_TRUE(connectWelcomed());
    // The server got it, but its echo comes late (after the watchdog).
    Json map = chatFrame(QString(), kMe, kNow, kTeam, QStringLiteral("u-late-echo"));
    // The key is removed altogether, not left as an empty string, so that the record looks like
    // one the server has never confirmed.
    map.erase("MessageID");
    map["Status"] = "Sending";
    MessageModelPtr m = MessageModel::fromJson(map);
    await(messages().update(m));
    messages().updateSentMessageStatus(m, [this] { ++watchdogCalls; });
    advance(kx::MessageService::kSendTimeoutMs);
    ASSERT_TRUE(waitFor([&] { return watchdogCalls == 1; }));
    ASSERT_EQ(messages().get(QStringLiteral("u-late-echo"))->status, MessageStatus::Error);

    // The echo has a new MessageID and a time 25 seconds later, so the UUID is the only thing that
    // ties it to the local record.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-late"), kMe, kNow + 25000, kTeam, QStringLiteral("u-late-echo"))));
    EXPECT_EQ(messages().get(QStringLiteral("m-late"))->status, MessageStatus::Sent);
    EXPECT_EQ(messages().get(QStringLiteral("u-late-echo")), nullptr);
    // One message, not two: the echo took the place of the failed record.
    EXPECT_EQ(messages().getListMessage(kTeam).size(), 1u);
}

TEST_F(MessageCacheTest, WatchdogLeavesADeliveredMessageAlone)
{
    // The server's copy is stored; a stale local copy under the UUID came after it.
    await(messages().update(
        MessageModel::fromJson(chatFrame(QStringLiteral("m-done"), kMe, kNow, kTeam, QStringLiteral("u-done")))));
    // The same message as it looked before confirmation: same UUID, no MessageID, still "Sending".
    Json local = chatFrame(QString(), kMe, kNow, kTeam, QStringLiteral("u-done"));
    local.erase("MessageID");
    local["Status"] = "Sending";
    MessageModelPtr m = MessageModel::fromJson(local);
    // This leaves the watchdog a message whose own status says unsent while the server's copy says
    // Sent. The server's copy has to win.
    await(messages().add(m));
    messages().updateSentMessageStatus(m, [this] { ++watchdogCalls; });
    advance(kx::MessageService::kSendTimeoutMs);
    // That something does not happen cannot be waited for with a condition, so the event loop gets
    // a short time in which a wrong callback would show up.
    QTest::qWait(20);

    EXPECT_EQ(watchdogCalls, 0);
    EXPECT_EQ(messages().get(QStringLiteral("u-done")), nullptr);
    EXPECT_EQ(messages().get(QStringLiteral("m-done"))->status, MessageStatus::Sent);
}

TEST_F(MessageCacheTest, WatchdogWatchesChatMessagesOnly)
{
    for (const char *type : {"client", "Server"}) {
        Json map = chatFrame(QString(), kMe, kNow, kTeam, QStringLiteral("u-") + QLatin1String(type));
        map.erase("MessageID");
        // Replaces the type that chatFrame() set. Apart from type and UUID the record is like
        // those the watchdog does act on, so the type alone decides.
        map["Type"] = type;
        map["Status"] = "Sending";
        MessageModelPtr m = MessageModel::fromJson(map);
        await(messages().add(m));
        messages().updateSentMessageStatus(m, [this] { ++watchdogCalls; });
    }
    advance(kx::MessageService::kSendTimeoutMs);
    QTest::qWait(20);
    EXPECT_EQ(watchdogCalls, 0);
    // Still "Sending" after the whole limit: the watchdog neither called back nor touched the
    // stored status.
    EXPECT_EQ(messages().get(QStringLiteral("u-client"))->status, MessageStatus::Sending);
}

TEST_F(MessageCacheTest, MissedMessagesAreQueuedOldestFirstWithTheToken)
{
    // Builds a bare chat record without a MessageID, so it is filed under its UUID. Time and
    // status are the parts that vary, because they decide whether and in which order it is queued.
    auto unsent = [](const QString &uuid, qint64 time, const char *status) {
        Json map = {{"Type", "Chat"},          {"UUID", kx::ss(uuid)}, {"ConversationID", kx::ss(kTeam)},
                    {"SenderID", kx::ss(kMe)}, {"Body", "b"},          {"UnixTime", time},
                    {"Status", status}};
        return MessageModel::fromJson(map);
    };
    // Handed over out of order on purpose: u-b is newer than u-a but comes first, so a queue in
    // insertion order would fail. u-old is exactly 24 hours old and u-sent already has the status
    // Sent; neither may be queued.
    await(messages().addAll({unsent(QStringLiteral("u-b"), kNow - 1000, "Sending"),
                             unsent(QStringLiteral("u-a"), kNow - 2000, "Error"),
                             unsent(QStringLiteral("u-old"), kNow - 24LL * 3600 * 1000, "Sending"),
                             unsent(QStringLiteral("u-sent"), kNow - 500, "Sent")}));
    await(messages().update(MessageModel::fromJson(chatFrame(QStringLiteral("m-1"), kBob, kNow))));
    // An answer carries the answered message, MessageID and all; a null id is no id.
    auto reply = unsent(QStringLiteral("u-reply"), kNow - 3000, "Sending");
    // The nested message has a MessageID of its own. A search for that key anywhere in the record
    // would wrongly take this reply for confirmed.
    reply->raw["ReplyMessage"] = chatFrame(QStringLiteral("m-answered"), kBob, kNow - 9000);
    auto nullId = unsent(QStringLiteral("u-null"), kNow - 4000, "Sending");
    nullId->raw["MessageID"] = nullptr;
    await(messages().addAll({reply, nullId}));
    // As after a restart: what is unconfirmed is found on disk.
    await(kx::BoxStore::instance().close());
    // The store is closed first and the service replaced afterwards, so init() has to work from
    // what is on disk and nothing held in memory can help it.
    kx::Registry::instance().renew<kx::MessageService>();
    await(messages().init());

    // A separate channel that is never connected: what is queued stays there to be read instead of
    // being sent.
    kx::WsChannel queue;
    messages().loadMissedMessage(&queue);
    messages().loadMissedMessage(&queue); // a UUID is queued once
    QStringList uuids;
    for (const Json &q : queue.missedMessages()) {
        uuids << kx::json::readString(q, "UUID");
        // The token must be the first key of the queued frame, not merely present somewhere in it.
        EXPECT_EQ(q.begin().key(), "AuthToken");
        EXPECT_EQ(kx::json::readString(q, "AuthToken"), token);
    }
    // Oldest first by time before now: 4000, 3000, 2000 and 1000 ms. u-old, u-sent and the
    // server's m-1 are absent, and the second load added no duplicates.
    EXPECT_EQ(uuids, (QStringList{QStringLiteral("u-null"), QStringLiteral("u-reply"), QStringLiteral("u-a"),
                                  QStringLiteral("u-b")}));
    // The token goes into the queued copy only; the stored record it came from stays without one.
    EXPECT_FALSE(messages().get(QStringLiteral("u-a"))->raw.contains("AuthToken"));

    // The next starts find them without reading every message: what was
    // confirmed, removed or written since is followed.
    auto confirmed = unsent(QStringLiteral("u-b"), kNow - 1000, "Sent");
    // With a MessageID the record counts as confirmed, so the update must also take u-b out of the
    // list of unconfirmed messages.
    confirmed->messageID = QStringLiteral("m-b");
    await(messages().update(confirmed));
    await(messages().remove(*messages().get(QStringLiteral("u-null"))));
    await(messages().add(unsent(QStringLiteral("u-late"), kNow - 100, "Sending")));
    // Plays one more restart and returns the queued UUIDs in order. The channel is new each time,
    // so the result depends on the disk alone.
    auto queuedAfterRestart = [&] {
        await(kx::BoxStore::instance().close());
        kx::Registry::instance().renew<kx::MessageService>();
        await(messages().init());
        kx::WsChannel again;
        messages().loadMissedMessage(&again);
        QStringList out;
        for (const Json &q : again.missedMessages()) out << kx::json::readString(q, "UUID");
        return out;
    };
    // u-b was confirmed and u-null removed, which leaves 3000, 2000 and 100 ms before now, again
    // oldest first.
    const QStringList expected{QStringLiteral("u-reply"), QStringLiteral("u-a"), QStringLiteral("u-late")};
    EXPECT_EQ(queuedAfterRestart(), expected);
    // Run twice because loading the queue must not use up the entries: a message still unconfirmed
    // has to be found at every start.
    EXPECT_EQ(queuedAfterRestart(), expected);
    // Kept on disk: the completion mark and exactly the records without a
    // MessageID (the too old and the "Sent" one too, though not resent).
    auto index = await(kx::BoxStore::instance().openBox<Json>(QStringLiteral("messages_unconfirmed_") + kMe));
    QStringList keys;
    for (const kx::BoxKey &k : index->keys()) keys << k.toString();
    // The box's own key order is not part of the check. The expected list must therefore be
    // written in sorted order, with the completion mark at the place where its text sorts.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("u-a"), QStringLiteral("u-late"), QStringLiteral("u-old"),
                                 QStringLiteral("u-reply"), QStringLiteral("u-sent"),
                                 QLatin1String(kx::MessageService::kIndexComplete)}));
}

TEST_F(MessageCacheTest, TheTokenNeverReachesTheStore)
{
    Json map = chatFrame(QString(), kMe, kNow, kTeam, QStringLiteral("u-token"));
    map.erase("MessageID");
    // The token is put in first and the other fields are merged in after it, the same layout that
    // queued frames have.
    Json withToken = {{"AuthToken", kx::ss(token)}};
    withToken.update(map);
    map = withToken;
    MessageModelPtr m = MessageModel::fromJson(map);
    // The steps from here take the token through each way of writing: add, update with the
    // confirmed copy, the bulk save and the status change. The bulk save also gets a number and a
    // string, which it must pass over without failing.
    await(messages().add(m));
    Json withId = map;
    withId["MessageID"] = "m-token";
    await(messages().update(MessageModel::fromJson(withId)));
    await(messages().saveConversationMessage(Json::array({withId, 7, "x"})));
    await(messages().updateStatus(*messages().get(QStringLiteral("m-token")), MessageStatus::Error));
    // Stripping works on the store's copy. The caller's map keeps its token, because the message
    // may still have to be sent from it.
    EXPECT_TRUE(m->raw.contains("AuthToken"));

    // What is on disk, read back after a restart.
    await(kx::BoxStore::instance().close());
    kx::Registry::instance().renew<kx::MessageService>();
    await(messages().init());
    const auto all = messages().messageList();
    // The unconfirmed record and the confirmed ones share a UUID, so a single message is left,
    // under m-token.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->messageID, QStringLiteral("m-token"));
    EXPECT_EQ(all[0]->status, MessageStatus::Error);
    EXPECT_FALSE(all[0]->raw.contains("AuthToken"));
}

TEST_F(MessageCacheTest, APageLoadsFromTheStoreWhenCachedAndFromTheServerWhenNot)
{
    // 120 messages on the server, one a second.
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    // Ids are padded to three digits and rise with time: m-000 lies 200 seconds before now and
    // m-119 lies 81 seconds before now.
    for (int i = 0; i < 120; ++i)
        list.push_back(
            chatFrame(QStringLiteral("m-%1").arg(i, 3, 10, QLatin1Char('0')), kBob, kNow - 200000 + i * 1000));
    // A function and not a stored value, so that each check sees the requests made up to that
    // moment.
    const auto requests = [&] { return server->requestsTo(QString::fromLatin1(G::loadMessages)); };

    // Without a time the newest page is meant: 50 messages, newest first, from m-119 down to
    // m-070.
    auto first = await(messages().loadPage(kTeam));
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(first.front()->messageID, QStringLiteral("m-119"));
    EXPECT_EQ(first.back()->messageID, QStringLiteral("m-070"));
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests()[0].body["NumberOfMessage"], 50);
    EXPECT_FALSE(requests()[0].body.contains("BeforeTime"));

    // Cached now: the same page, the same instances, no request.
    auto again = await(messages().loadPage(kTeam));
    EXPECT_EQ(requests().size(), 1);
    ASSERT_EQ(again.size(), 50u);
    // Compares the pointers, not the contents: a second load must hand out the same objects, so
    // that a change to one is seen by everyone holding it.
    EXPECT_EQ(again.front(), first.front());

    // The next page is not cached: asked before the oldest held.
    auto older = await(messages().loadPage(kTeam, first.back()->unixTime));
    // The limit is the time of m-070 and is exclusive, which is why this page starts at m-069 and
    // no message appears on two pages.
    ASSERT_EQ(requests().size(), 2);
    EXPECT_EQ(requests()[1].body["BeforeTime"], first.back()->unixTime);
    ASSERT_EQ(older.size(), 50u);
    EXPECT_EQ(older.front()->messageID, QStringLiteral("m-069"));
    EXPECT_EQ(older.back()->messageID, QStringLiteral("m-020"));
    // ...and is cached from then on.
    await(messages().loadPage(kTeam, first.back()->unixTime));
    EXPECT_EQ(requests().size(), 2);

    // The last 20: the store has them after one more request, which finds nothing older.
    auto last = await(messages().loadPage(kTeam, older.back()->unixTime));
    // 120 messages less two pages of 50 leave 20. A page shorter than 50 is a valid result and
    // marks the start of the conversation.
    EXPECT_EQ(last.size(), 20u);
    EXPECT_EQ(messages().getListMessage(kTeam, true).front()->messageID, QStringLiteral("m-000"));
}

TEST_F(MessageCacheTest, ServerLoadReplacesTheServerMessagesAndKeepsUnsentOnes)
{
    Json unsentMap = chatFrame(QString(), kMe, kNow, kTeam, QStringLiteral("u-unsent"));
    unsentMap.erase("MessageID");
    await(messages().add(MessageModel::fromJson(unsentMap)));
    // Known to the store but not to the server, so a full load has to drop it. The unsent message
    // above is just as unknown to the server but must stay, since no other copy of it exists.
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-gone"), kBob, kNow))));

    const auto loaded = await(messages().serverGetMessages(kTeam));
    ASSERT_EQ(loaded.size(), 4u);
    QStringList ids;
    // keyOf() gives the UUID for the unsent message and the MessageID for the others, so one list
    // shows both kinds in order.
    for (const auto &m : messages().getListMessage(kTeam)) ids << kx::MessageService::keyOf(*m);
    // Newest first; the unsent one stays, the stale server copy went.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("u-unsent"), QStringLiteral("m3000000-0000-4000-8000-000000000004"),
                                QStringLiteral("m3000000-0000-4000-8000-000000000003"),
                                QStringLiteral("m3000000-0000-4000-8000-000000000002"),
                                QStringLiteral("m3000000-0000-4000-8000-000000000001")}));
    // A full load names no number, unlike loadPage() with its 50 and the load by receiver with its
    // 10.
    EXPECT_FALSE(server->requestsTo(QString::fromLatin1(G::loadMessages)).last().body.contains("NumberOfMessage"));

    // An empty answer empties the conversation's server messages.
    server->state().messages[kx::ss(kTeam)] = Json::array();
    EXPECT_TRUE(await(messages().serverGetMessages(kTeam)).empty());
    // What remains is the unsent message, which no server answer may remove.
    ASSERT_EQ(messages().getListMessage(kTeam).size(), 1u);

    // A failed request leaves the store alone.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(G::loadMessages)));
    // The caller gets the same empty list as for an empty answer, so the result alone does not
    // tell a failure from an empty conversation.
    EXPECT_TRUE(await(messages().serverGetMessages(kTeam)).empty());
    EXPECT_EQ(messages().getListMessage(kTeam).size(), 1u);
}

TEST_F(MessageCacheTest, LoadWithAReceiverAsksForTenAndStores)
{
    auto &st = server->state();
    Json &p2p = kx::testserver::util::p2pConversation(st, kMe, kBob);
    // Copied out as a string, because the id is still needed after the messages have been added to
    // the server's state.
    const std::string cid = p2p["ConversationID"];
    // Two more than the load asks for, so the limit shows. p-00 to p-11 are one millisecond apart
    // and p-11 is the newest.
    for (int i = 0; i < 12; ++i)
        st.messages[cid].push_back(chatFrame(QStringLiteral("p-%1").arg(i, 2, 10, QLatin1Char('0')), kBob,
                                             kNow - 100 + i, QString::fromStdString(cid)));
    const auto loaded = await(messages().serverGetMessagesWithReceiverID(kBob));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size(), 10u);
    const Json body = server->requestsTo(QString::fromLatin1(G::loadMessages)).last().body;
    // The caller knows only the other person, so the conversation id goes out empty and the
    // receiver's id lets the server find the conversation.
    EXPECT_EQ(body["ConversationID"], "");
    EXPECT_EQ(body["ReceiverID"], kx::ss(kBob));
    EXPECT_EQ(body["NumberOfMessage"], 10);
    // Stored under the conversation id that the messages themselves carry, although the request
    // did not name it.
    EXPECT_EQ(messages().getListMessage(QString::fromStdString(cid)).front()->messageID, QStringLiteral("p-11"));
}

TEST_F(MessageCacheTest, MalformedServerAnswersChangeNothing)
{
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-keep"), kBob, kNow))));
    const QString guid = QString::fromLatin1(G::loadMessages);
    // Makes the server answer with the given data. The handler holds its own copy, because it runs
    // after this function has returned.
    auto answer = [&](const Json &data) {
        server->setHandler(guid, TestServer::Access::Anyone,
                           [data](TestServer::Call &) { return TestServer::ok(data); });
    };
    // Three wrong shapes: an array in place of the answer object, Documents as a string, and
    // Documents as an object instead of a list.
    for (const Json &data : {Json::array(), Json{{"Documents", "x"}}, Json{{"Documents", {{"a", 1}}}}}) {
        answer(data);
        EXPECT_TRUE(await(messages().serverGetMessages(kTeam)).empty()) << data.dump();
        // Either no value or an empty list is accepted here; what matters is that no message comes
        // out of a malformed answer.
        EXPECT_TRUE(await(messages().serverGetMessagesWithReceiverID(kBob)).value_or(kx::MessageList{}).empty())
            << data.dump();
    }
    EXPECT_NE(messages().get(QStringLiteral("m-keep")), nullptr);

    // Entries that are not readable messages are skipped.
    answer({{"Documents",
             Json::array({1,
                          "x",
                          {{"MessageID", "m-bad"}, {"UnixTime", "soon"}},
                          {{"MessageID", "m-good"}, {"ConversationID", kx::ss(kTeam)}, {"UnixTime", kNow}}})}});
    const auto loaded = await(messages().serverGetMessages(kTeam));
    // Of the four entries the number, the string and the one whose time is text are dropped. One
    // bad entry must not cost the readable message beside it.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->messageID, QStringLiteral("m-good"));
    EXPECT_EQ(messages().get(QStringLiteral("m-bad")), nullptr);
}

TEST_F(MessageCacheTest, ClosedBoxReadsEmptyAndRefusesRemoveAndStatus)
{
    const auto m = MessageModel::fromJson(chatFrame(QStringLiteral("m-x"), kBob, kNow));
    await(kx::BoxStore::instance().close());
    EXPECT_FALSE(messages().isOpen());
    // Adding to a closed box must finish without an exception, in contrast to remove and
    // updateStatus below, which throw.
    await(messages().add(m));
    EXPECT_TRUE(messages().getListMessage(kTeam).empty());
    EXPECT_TRUE(messages().messageList().empty());
    // The exception is raised when the task is awaited, so the await has to stand inside the
    // macro.
    EXPECT_THROW(await(messages().remove(*m)), kx::KxException);
    EXPECT_THROW(await(messages().updateStatus(*m, MessageStatus::Error)), kx::KxException);
}

TEST_F(MessageCacheTest, WebSourcesSurviveAFailedRequest)
{
    auto &es = kx::testserver::endpointState(*server);
    es.webResources = Json::array({{{"Name", "Docs"}}});
    // The first request succeeds and leaves the list in the cache; without it the failing request
    // below would have nothing to fall back on.
    EXPECT_EQ(await(messages().getListWebResourceRequest()), es.webResources);
    server->addFault(TestServer::Fault::httpStatus(500));
    // The request fails, yet the caller gets the list from the earlier answer rather than an empty
    // one.
    EXPECT_EQ(await(messages().getListWebResourceRequest()), es.webResources);
}

} // namespace
} // namespace kxtest
