// The chat controller against the stand-in server over the real WebSocket:
// opening, paging, incoming messages, typing, pins, deletions and closing.
#include "chat_fixture.h"

#include "endpoint_handlers.h"
#include "providers/api/endpoint_guid.h"
#include "registry.h"
#include "spawn.h"

namespace kxtest {
namespace {

using ChatBlocTest = ChatFixture;

// Neither missing nor empty ids start an opening. The single event in the list is the None that
// the stream handed over when SetUp subscribed, so both calls together must add nothing to it, not
// even a Loading.
TEST_F(ChatBlocTest, OpeningWithoutIdsDoesNothing)
{
    await(bloc->initialize(std::nullopt, std::nullopt));
    await(bloc->initialize(QString(), QString()));
    EXPECT_EQ(events, QStringList{QStringLiteral("ChatEvent.None")});
    EXPECT_FALSE(bloc->isListening());
}

// Only the first two events are compared, because openTeam() promises no more than that the last
// one is Changed; how many come between is left open.
TEST_F(ChatBlocTest, OpeningByIdLoadsTheNewestPageAndMarksTheConversationOpen)
{
    openTeam();
    EXPECT_EQ(events.mid(0, 2), (QStringList{"ChatEvent.None", "ChatEvent.Loading"}));
    EXPECT_EQ(bloc->conversationID(), kTeam);
    EXPECT_EQ(kx::Data::currentConversation(), kTeam);
    EXPECT_TRUE(bloc->isListening());
    // Newest first: the list is ordered against time, so a later message is expected at the front
    // in the tests below.
    EXPECT_EQ(bodies(), (QStringList{"fourth", "third", "second, with a Search word", "first"}));
    // Pages of 50 keep paging open after any first page.
    EXPECT_TRUE(bloc->hasMore());
}

// An id the server does not know ends in None instead of Changed. That is why initialize() is
// awaited directly here: openTeam() waits for a closing Changed and would fail.
TEST_F(ChatBlocTest, OpeningAnUnknownConversationEndsWithNone)
{
    await(bloc->initialize(std::nullopt, QStringLiteral("c2000000-0000-4000-8000-0000000000aa")));
    EXPECT_EQ(events, (QStringList{"ChatEvent.None", "ChatEvent.Loading", "ChatEvent.None"}));
    EXPECT_FALSE(bloc->isListening());
    EXPECT_TRUE(kx::Data::currentConversation().isEmpty());
}

// Opened next for a person with whom no conversation can be had, the
// controller hears nothing: the group it had open, which holds that person,
// is neither taken up again nor marked seen.
TEST_F(ChatBlocTest, OpeningAPersonWithoutAConversationLeavesTheOneBeforeUnheard)
{
    // The team conversation has to be open first, otherwise there would be no earlier conversation
    // that the failed opening could fall back to.
    openTeam();
    auto &es = kx::testserver::endpointState(*server);
    // Creating and fetching are both refused, so neither way of getting a conversation for Bob can
    // succeed.
    for (const char *guid : {kx::EndpointGuid::Chat::createConversation, kx::EndpointGuid::Chat::getConversation})
        es.refuse[QString::fromLatin1(guid)] = QStringLiteral("No chat with Bob");
    await(bloc->initialize(kBob, std::nullopt));
    EXPECT_FALSE(bloc->isListening());
    events.clear();
    // Opening the team may already have sent client frames, so only those counted from here on are
    // looked at.
    const qsizetype framesBefore = wsServer->clientFrames().size();
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-group"), kBob, kNow + 1)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(bloc->conversationID().isEmpty());
    // A frame of my own after it: what the controller would have sent is in by then.
    ASSERT_TRUE(registry().channel().sendEvent(kTeam, std::nullopt, kx::MessageEvent::Typing, QString()));
    ASSERT_TRUE(waitFor([&] { return wsServer->clientFrames().size() > framesBefore; }));
    const QList<Json> frames = wsServer->clientFrames().mid(framesBefore);
    // The typing frame is the only one. Had the controller marked the group message as seen, its
    // frame would have gone out earlier on the same connection and there would be two.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(kx::json::asText(frames[0]["Event"]).toLower(), QStringLiteral("typing"));
}

// The pending row has no MessageID, so the server's page cannot contain it. A reload that simply
// replaced the stored rows by the page would lose a message that is still being sent.
TEST_F(ChatBlocTest, AReloadKeepsOutgoingMessagesWithoutId)
{
    openTeam();
    auto pending = kx::MessageModel::fromJson({{"UUID", "u-pending"},
                                               {"ConversationID", kx::ss(kTeam)},
                                               {"SenderID", kx::ss(kMe)},
                                               {"Body", "pending"},
                                               {"UnixTime", kNow},
                                               {"Status", "Sending"}});
    await(messages().add(pending));
    await(bloc->loadMessageList());
    EXPECT_EQ(bodies(), (QStringList{"pending", "fourth", "third", "second, with a Search word", "first"}));
}

// A message that came (stored, then announced, as the channel does) while
// the newest page was on its way is not in that page, and stays: the page
// replaces what was stored before.
TEST_F(ChatBlocTest, AMessageThatCameWhileThePageWasOnItsWayStays)
{
    using Fault = kx::testserver::TestServer::Fault;
    openTeam();
    // Hold keeps the server's answer back until releaseHeld(), which opens a window between the
    // request and its page.
    server->addFault(Fault::of(Fault::Kind::Hold).on(QString::fromLatin1(kx::EndpointGuid::Chat::loadMessages)));
    bool loaded = false;
    auto load = [&]() -> QCoro::Task<> {
        co_await bloc->loadMessageList();
        loaded = true;
    };
    // The load is spawned and not awaited: awaiting it would block here, since its answer is
    // released only further down. The flag tells when it has finished.
    kx::spawn(bloc.get(), load());
    // The request must have reached the server before the message is stored; otherwise the message
    // would count as one that was there before the load.
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    auto came = kx::MessageModel::fromJson({{"UUID", "u-came"},
                                            {"MessageID", "m-came"},
                                            {"ConversationID", kx::ss(kTeam)},
                                            {"SenderID", kx::ss(kMe)},
                                            {"Body", "came meanwhile"},
                                            {"UnixTime", kNow + 1000}});
    await(messages().add(came));
    kx::Registry::instance().bus().notifyMessage(*came);
    server->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // Five rows: the four of the held page, and in front of them the one stored while it was held,
    // which is newer by its UnixTime.
    EXPECT_EQ(bodies(), (QStringList{"came meanwhile", "fourth", "third", "second, with a Search word", "first"}));
}

// The newest page that got no answer is asked for again, after waits that
// grow, until it comes; not while offline, and not by a disposed controller.
TEST_F(ChatBlocTest, AFailedLoadIsTriedAgainUntilItsAnswerIsStored)
{
    using Fault = kx::testserver::TestServer::Fault;
    const QString loads = QString::fromLatin1(kx::EndpointGuid::Chat::loadMessages);
    // The two faults are used up one per request: the opening load gets the 500, the first retry
    // gets an answer that is not JSON, and the third request is served normally.
    server->addFault(Fault::httpStatus(500).on(loads));
    server->addFault(Fault::of(Fault::Kind::NotJson).on(loads));
    // openTeam() succeeds although the load failed, because the opening still ends with Changed;
    // only the list stays empty.
    openTeam();
    EXPECT_TRUE(bodies().isEmpty());
    advance(kx::ChatBloc::kReloadDelayMs);
    ASSERT_TRUE(waitFor([&] { return server->requestsTo(loads).size() == 2; }));
    // A real wait, unlike advance(): it gives the bad answer time to arrive and be handled, so
    // that the next delay is already running when the clock is moved again.
    QTest::qWait(50);
    EXPECT_TRUE(bodies().isEmpty());
    advance(kx::ChatBloc::kReloadDelayMs); // the wait has doubled
    QTest::qWait(50);
    // With a first delay of D, the second retry is due 2D after the first one failed. Only D has
    // passed here, so the count is still 2; the next advance completes the 2D and brings request
    // 3.
    EXPECT_EQ(server->requestsTo(loads).size(), 2);
    advance(kx::ChatBloc::kReloadDelayMs);
    ASSERT_TRUE(waitFor([&] { return bodies().size() == 4; }));
    EXPECT_EQ(bodies(), (QStringList{"fourth", "third", "second, with a Search word", "first"}));
    // A stored page ends the retries: even the longest delay brings no fourth request.
    advance(kx::ChatBloc::kReloadMaxDelayMs);
    QTest::qWait(50);
    EXPECT_EQ(server->requestsTo(loads).size(), 3);

    // Offline, nobody is asked; back online, the load comes.
    server->addFault(Fault::httpStatus(503).on(loads));
    // Request 4 fails and leaves a retry pending, which the offline period must hold back however
    // far the clock moves.
    await(bloc->loadMessageList());
    setOnline(false);
    advance(kx::ChatBloc::kReloadMaxDelayMs);
    advance(kx::ChatBloc::kReloadMaxDelayMs);
    QTest::qWait(50);
    EXPECT_EQ(server->requestsTo(loads).size(), 4);
    setOnline(true);
    advance(kx::ChatBloc::kReloadMaxDelayMs);
    // Request 5 is that retry, made only once the connection is back; no fault is left, so it is
    // answered.
    ASSERT_TRUE(waitFor([&] { return server->requestsTo(loads).size() == 5; }));

    // Request 6 fails as well, but this time the controller is disposed while its retry is
    // pending. A retry that survived dispose() would show up as a seventh request.
    server->addFault(Fault::httpStatus(503).on(loads));
    await(bloc->loadMessageList());
    bloc->dispose();
    advance(kx::ChatBloc::kReloadMaxDelayMs);
    QTest::qWait(50);
    EXPECT_EQ(server->requestsTo(loads).size(), 6);
}

// loadMore() asks for messages older than the before-time and returns whether there were any. An
// empty page closes paging for good, and calls after that return false without an event.
TEST_F(ChatBlocTest, PagingEndsAtAnEmptyPageAndSendsNothingMore)
{
    openTeam();
    bloc->setBeforeTime(1765432000300); // the two older rows remain
    events.clear();
    EXPECT_TRUE(await(bloc->loadMore()));
    EXPECT_EQ(events, (QStringList{"ChatEvent.Loading", "ChatEvent.None"}));
    // No row is older than this time, so the page comes back empty; this is the call that closes
    // paging.
    bloc->setBeforeTime(1765432000100);
    EXPECT_FALSE(await(bloc->loadMore()));
    events.clear();
    EXPECT_FALSE(await(bloc->loadMore()));
    EXPECT_TRUE(events.isEmpty());
}

// With true as its third argument initialize() brings the whole history at once: the 4 messages
// already there plus 51 added ones make 55, more than a page of 50. Nothing older can remain, so
// hasMore() is false, unlike after an ordinary first page.
TEST_F(ChatBlocTest, AWholeHistoryOfMoreThanAPageEndsPaging)
{
    // A reference into the server's own state, so the rows added below are part of what it serves.
    Json &list = server->state().messages[kx::ss(kTeam)];
    for (int i = 0; i < 51; ++i) {
        Json m = chatFrame(QStringLiteral("m-extra-%1").arg(i), kBob, kNow - 100000 + i);
        list.push_back(m);
    }
    await(bloc->initialize(std::nullopt, kTeam, true));
    ASSERT_TRUE(waitFor([&] { return events.endsWith(QStringLiteral("ChatEvent.Changed")); }));
    EXPECT_FALSE(bloc->hasMore());
    EXPECT_EQ(bloc->messageList().size(), 55u);
}

// The stored copy has a UUID but no MessageID yet; the echo brings the same UUID together with the
// server's MessageID. Matching on the UUID must replace the row: five rows are expected, where a
// missed match would give six, with "hi" twice.
TEST_F(ChatBlocTest, AnIncomingEchoReplacesTheOptimisticCopy)
{
    openTeam();
    auto sending = kx::MessageModel::fromJson({{"UUID", "u-mine"},
                                               {"ConversationID", kx::ss(kTeam)},
                                               {"SenderID", kx::ss(kMe)},
                                               {"Body", "hi"},
                                               {"UnixTime", kNow},
                                               {"Status", "Sending"}});
    await(messages().add(sending));
    events.clear();
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-mine"), kMe, kNow + 1, kTeam, QStringLiteral("u-mine"))));
    ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("ChatEvent.Changed")); }));
    const auto list = bloc->messageList();
    ASSERT_EQ(bodies(), (QStringList{"hi", "fourth", "third", "second, with a Search word", "first"}));
    EXPECT_EQ(list.front()->messageID, QStringLiteral("m-mine"));
    EXPECT_EQ(list.front()->status, kx::MessageStatus::Sent);
}

// Both kinds of frame are tried, a chat message and a typing notice, since each must be checked
// against the open conversation.
TEST_F(ChatBlocTest, MessagesOfOtherConversationsAreIgnored)
{
    openTeam();
    events.clear();
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-else"), kBob, kNow, kOther)));
    ASSERT_TRUE(push(clientFrame(kBob, QStringLiteral("typing"), kOther)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(bloc->messageList().size(), 4u);
}

TEST_F(ChatBlocTest, TypingNotices)
{
    await(kx::Registry::instance().objects().save(kx::ObjectModel::empty(kBob)));
    // The name is set on the cached object itself; the typing text is built from it.
    kx::Registry::instance().objects().get(kBob)->name = QStringLiteral("Bob");
    openTeam();
    struct Case {
        QString sender;
        QString body;
        QStringList expected;
        QString text;
    };
    // The rows run in order against one controller. The second clears the text that the first one
    // set, so in the last two an empty text means that nothing was shown, be it for the user's own
    // notice or for a sender without a cached name.
    const std::vector<Case> cases = {
        {kBob, QStringLiteral("typing"), {"ChatEvent.Typing"}, QStringLiteral("Bob typing ")},
        {kBob, QString(), {"ChatEvent.None"}, QString()},
        {kMe, QStringLiteral("typing"), {}, QString()},
        {kCarol, QStringLiteral("Typing"), {}, QString()}, // not cached: nothing shown
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.sender + c.body).toStdString());
        events.clear();
        ASSERT_TRUE(push(clientFrame(c.sender, c.body)));
        QCoreApplication::processEvents();
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(bloc->typingText(), c.text);
    }
}

TEST_F(ChatBlocTest, PinUnpinAndDeleteEvents)
{
    openTeam();
    events.clear();
    // serverFrame() copies this key to the top level of the frame, next to the ConversationID.
    Json pin = {{"PinMessage", chatFrame(QStringLiteral("m3000000-0000-4000-8000-000000000003"), kBob, kNow)}};
    ASSERT_TRUE(push(serverFrame("Pin_Message", pin)));
    ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("ChatEvent.MessagePinned")); }));
    ASSERT_TRUE(bloc->conversation()->pinMessage);
    EXPECT_EQ(bloc->conversation()->pinMessage->messageID, QStringLiteral("m3000000-0000-4000-8000-000000000003"));

    // Unpinning needs no payload: the conversation id in the frame is enough, as a conversation
    // holds one pinned message.
    ASSERT_TRUE(push(serverFrame("Unpin_Message", Json::object())));
    ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("ChatEvent.MessageUnPinned")); }));
    EXPECT_FALSE(bloc->conversation()->pinMessage);

    // The wait below only looks for a Changed somewhere in the list, so one left from the pin
    // events would end it too early.
    events.clear();
    Json del = {{"MessageID", "m3000000-0000-4000-8000-000000000004"},
                {"UUID", "u4000000-0000-4000-8000-000000000004"}};
    ASSERT_TRUE(push(serverFrame("Delete_Message", del)));
    ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("ChatEvent.Changed")); }));
    EXPECT_EQ(bodies(), (QStringList{"third", "second, with a Search word", "first"}));
}

// The stream repeats just its latest event to a new subscriber, and does so during subscribe():
// the result is compared without any waiting, and the earlier Loading is not replayed.
TEST_F(ChatBlocTest, ALateSubscriberGetsTheLastEvent)
{
    openTeam();
    QStringList late;
    bloc->chatStream().subscribe([&](const kx::ChatEvent &e) { late << kx::chatEventText(e); });
    EXPECT_EQ(late, QStringList{QStringLiteral("ChatEvent.Changed")});
}

TEST_F(ChatBlocTest, DisposeStopsEventsAndClearsOnlyItsOwnConversation)
{
    openTeam();
    // The watch is its screen's (ConversationWatch), not the controller's.
    kx::Data::watchedObjectIDs() << kTeam;
    bloc->dispose();
    EXPECT_TRUE(kx::Data::currentConversation().isEmpty());
    EXPECT_TRUE(kx::Data::watchedObjectIDs().contains(kTeam));
    EXPECT_FALSE(bloc->isListening());
    events.clear();
    // The connection stays up after dispose(), so the frame does arrive; it is the controller that
    // must no longer react.
    ASSERT_TRUE(push(chatFrame(QStringLiteral("m-late"), kBob, kNow)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());

    // A second screen that took over keeps its id when the first closes.
    kx::ChatBloc second;
    await(second.initialize(std::nullopt, kTeam));
    // Stands for another screen having opened its conversation meanwhile. dispose() may clear the
    // current id only while it is still the controller's own.
    kx::Data::currentConversation() = kOther;
    second.dispose();
    EXPECT_EQ(kx::Data::currentConversation(), kOther);
}

} // namespace
} // namespace kxtest
