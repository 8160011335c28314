// Actions on messages already in a chat: the client events as the stand-in
// server records them, what the server does with them and what the client
// shows afterwards; the server acting only as the token's user.
#include "../helpers/helper_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "blocs/chat/message_edit_screens.h"
#include "platform/location_picker.h"
#include "providers/api/endpoint_guid.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <functional>

namespace kxtest {
namespace {

// Drives a ChatBloc against a test server whose state the tests can read and change directly. Each
// action is followed through three places: the frames the socket server recorded, the
// conversations and messages it stores, and the client's cached messages, events and toasts. The
// fixture connects, installs fake edit screens and a fake location picker, then creates the bloc
// and collects its events as text. A test usually calls open() first, acts, and then polls with
// waitFor, because the server's answers arrive later through the event loop.
const QString kFirst = QStringLiteral("m3000000-0000-4000-8000-000000000001");  // Bob's
const QString kSecond = QStringLiteral("m3000000-0000-4000-8000-000000000002"); // mine
const QString kThird = QStringLiteral("m3000000-0000-4000-8000-000000000003");  // Bob's
const QString kOtherTeam = QStringLiteral("c2000000-0000-4000-8000-000000000002");
const QString kChatActionsNews = QStringLiteral("c2000000-0000-4000-8000-0000000000c1");
const QString kDrafts = QStringLiteral("c2000000-0000-4000-8000-0000000000d1");

// Returns the keys in the order the object yields them, so comparing with a vector checks the
// order of the fields as well as their presence.
std::vector<std::string> keysOfChatActions(const Json &map)
{
    std::vector<std::string> out;
    for (const auto &item : map.items()) out.push_back(item.key());
    return out;
}

// Keeps its own pointers to the two fakes it installs, so a test can set the answer a screen will
// give and read afterwards what it was asked.
class ChatActionsTest : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        countHandledFrames();
        ASSERT_TRUE(connectAndWait());
        // The fakes are in place before the bloc exists and before any test can open a screen.
        screens = std::make_shared<kx::FakeMessageEditScreens>();
        kx::MessageEditScreens::setInstance(screens);
        picker = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(picker);
        bloc = std::make_unique<kx::ChatBloc>();
        // The handler appends to a member of the fixture, so `events` holds the texts in the order
        // they were emitted. Tests clear it when they need to see one action alone.
        bloc->chatStream().subscribe([this](const kx::ChatEvent &e) { events << kx::chatEventText(e); });
    }

    void TearDown() override
    {
        // The bloc goes first, while the fakes and the base fixture's connection are still there.
        // Left to the member's destructor, it would outlive the base TearDown.
        bloc.reset();
        if (auto *panel = kx::DialogCopyPaste::current()) panel->dismiss();
        // The app clipboard is static data and would carry a copied message into the next test.
        kx::Data::clipboardData().clear();
        kx::MessageEditScreens::reset();
        kx::LocationPicker::reset();
        HelperFixture::TearDown();
    }

    // Counts the conversation as ready when the last collected event is Changed, so `events` must
    // not end with an old one. The assertion leaves only this helper; the calling test carries on
    // after a failure.
    void open(const QString &conversation)
    {
        await(bloc->initialize(std::nullopt, conversation));
        ASSERT_TRUE(waitFor([&] { return events.endsWith(QStringLiteral("ChatEvent.Changed")); }));
    }

    // A conversation the server knows, built from the team's with other roles.
    void addConversation(const QString &id, const char *type, const QString &myRole)
    {
        // Works on a copy, so the team's own entry keeps its type and role. Joins[0] is the entry
        // whose role is replaced. Messages are stored separately and are not copied here.
        Json conversation = server->state().conversations[kx::ss(kTeam)];
        conversation["ConversationID"] = kx::ss(id);
        conversation["Type"] = type;
        conversation["Joins"][0]["Role"] = kx::ss(myRole);
        server->state().conversations[kx::ss(id)] = conversation;
    }

    // The client frames recorded since `from` whose TypeID is `kind`.
    QList<Json> framesOf(const char *kind, qsizetype from = 0) const
    {
        // Passing the number of frames recorded before an action as `from` leaves just the frames
        // that came after it. The kind is compared without regard to case.
        QList<Json> out;
        const auto &all = wsServer->clientFrames();
        for (qsizetype i = from; i < all.size(); ++i)
            if (kx::json::asText(all[i].value("TypeID", Json())).compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
                out << all[i];
        return out;
    }

    // Returns a pointer into the server's own list, or null if the id is not there. Use it at once
    // and do not keep it, since a change to the list can move or remove the entry.
    const Json *serverMessage(const QString &conversation, const QString &id) const
    {
        for (const Json &m : server->state().messages[kx::ss(conversation)])
            if (kx::json::asText(m["MessageID"]) == id) return &m;
        return nullptr;
    }

    // Null means that the client no longer holds the message. A message that never reached the
    // server has no MessageID, so tests look it up by its UUID.
    std::shared_ptr<kx::MessageModel> cached(const QString &id) { return messages().get(id); }

    // Sends a typing notice and waits until the server has it: whatever went
    // out before is recorded by then.
    bool flush()
    {
        const auto typing = [&] {
            qsizetype n = 0;
            for (const auto &f : wsServer->clientFrames()) n += f.value("Event", Json()) == "typing" ? 1 : 0;
            return n;
        };
        // Counted before sending, so that typing frames from an earlier flush are not taken for
        // this one.
        const auto before = typing();
        // Tests that expect no frame rely on this. An absence cannot be waited for, but once this
        // later frame has arrived, a missing earlier one was really not sent.
        return bloc->sendTyping(false) && waitFor([&] { return typing() == before + 1; });
    }

    // The toasts shown from now until none is left, letting fake time pass.
    QStringList toasts()
    {
        QStringList out;
        auto *overlay = kx::Overlay::of(window.get());
        // At most ten rounds, so a toast that keeps coming back cannot hold the test for ever.
        for (int i = 0; i < 10 && overlay->currentToast(); ++i) {
            // A QPointer turns null when its widget is destroyed, which is how the loop knows that
            // this toast is gone and the next one, if any, can be read. The text has to be taken
            // before the time moves on.
            QPointer<QWidget> band = overlay->currentToast();
            out << overlay->currentToast()->text();
            advance(kx::Overlay::kToastMs);
            if (!waitFor([&] { return band.isNull(); })) break;
        }
        return out;
    }

    std::unique_ptr<kx::ChatBloc> bloc;
    std::shared_ptr<kx::FakeMessageEditScreens> screens;
    std::shared_ptr<kx::FakeLocationPicker> picker;
    QStringList events;
};

using WsServer = kx::testserver::WsServer;

// Each row sends one event and checks it twice: the exact fields on the wire, then the effect in
// the client after the answer.
TEST_F(ChatActionsTest, ReactPinAndUnpinGoOutAsClientEventsAndComeBackFromTheServer)
{
    open(kTeam);
    const auto first = cached(kFirst);
    const auto second = cached(kSecond);
    ASSERT_TRUE(first && second);
    using Keys = std::vector<std::string>;
    struct Case {
        const char *name;
        std::function<void()> act;
        const char *kind;
        Keys keys; // as recorded: the token is taken off, UUID and Status added by the channel
        // Holds only the fields whose values are known beforehand. UUID and Status are checked by
        // name through `keys`, and TypeID is compared with `kind`.
        Json values;
        std::function<bool()> applied; // what the client holds once the server answered
    };
    const Json thumbs = "\xF0\x9F\x91\x8D";
    // The rows build on one another: "unpin" removes the pin that "pin" has set, so their order
    // matters.
    const std::vector<Case> cases = {
        {"react", [&] { bloc->reactMessage(*first, QString::fromStdString(thumbs.get<std::string>())); },
         WsServer::kReactMessage,
         Keys{"Type", "Event", "TypeID", "ReactMessageID", "ReactType", "ReactUserID", "ConversationID", "UUID",
              "Status"},
         Json{{"Type", "Client"},
              {"Event", "react_message"},
              {"ReactMessageID", kx::ss(kFirst)},
              {"ReactType", thumbs},
              {"ReactUserID", kx::ss(kMe)},
              {"ConversationID", kx::ss(kTeam)}},
         [&] {
             const auto now = cached(kFirst);
             return now
                    && now->raw.value("React", Json()) == Json{{thumbs.get<std::string>(), Json::array({kx::ss(kMe)})}};
         }},
        {"pin", [&] { bloc->pinMessage(*second); }, WsServer::kPinMessage,
         Keys{"Type", "Event", "TypeID", "PinMessageID", "ConversationID", "UUID", "Status"},
         Json{{"Type", "Client"},
              {"Event", "pin_message"},
              {"PinMessageID", kx::ss(kSecond)},
              {"ConversationID", kx::ss(kTeam)}},
         [&] {
             const auto &pinned = bloc->conversation()->pinMessage;
             return events.last() == QStringLiteral("ChatEvent.MessagePinned") && pinned
                    && pinned->messageID == kSecond;
         }},
        {"unpin", [&] { bloc->pinMessage(*second, false); }, WsServer::kUnpinMessage,
         Keys{"Type", "Event", "TypeID", "UnpinMessageID", "ConversationID", "UUID", "Status"},
         Json{{"Type", "Client"},
              {"Event", "unpin_message"},
              {"UnpinMessageID", kx::ss(kSecond)},
              {"ConversationID", kx::ss(kTeam)}},
         [&] {
             return events.last() == QStringLiteral("ChatEvent.MessageUnPinned") && !bloc->conversation()->pinMessage;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto from = wsServer->clientFrames().size();
        // A copy and not a reference, because a reference would follow a change made in place and
        // the comparison below could not fail.
        const Json before = cached(kFirst)->raw;
        c.act();
        // Nothing changes here before the server says so.
        EXPECT_EQ(cached(kFirst)->raw, before);
        // The frame is looked for from the position noted before the action, so the rows above
        // cannot satisfy this wait.
        ASSERT_TRUE(waitFor([&] { return framesOf(c.kind, from).size() == 1; }));
        const Json frame = framesOf(c.kind, from).first();
        EXPECT_EQ(keysOfChatActions(frame), c.keys);
        EXPECT_EQ(kx::json::asText(frame["TypeID"]), QLatin1String(c.kind));
        for (const auto &item : c.values.items()) EXPECT_EQ(frame[item.key()], item.value()) << item.key();
        // The frame is recorded before the client has handled the answer, so the effect needs a
        // wait of its own.
        EXPECT_TRUE(waitFor(c.applied));
    }
    EXPECT_EQ(wsServer->refusedFrames(), 0);
    EXPECT_EQ(wsServer->refusedByRole(), 0);
}

TEST_F(ChatActionsTest, DeleteAfterConfirmingUnpinsOnlyThePinnedAndDropsUnsentFromTheQueue)
{
    open(kTeam);
    // An own message that never reached the server, deleted while offline.
    setOnline(false);
    await(bloc->sendChatInputMessageText(QStringLiteral("never sent")));
    // The list has its newest message in front, so this is the one just sent. With no server to
    // answer, its MessageID is still empty.
    const auto unsent = bloc->messageList().front();
    ASSERT_TRUE(unsent->messageID.isEmpty());
    // A second queued entry, which has to survive. It shows that deleting removes the one message
    // from the queue and does not empty it.
    channel().addMissedMessage(
        Json{{"Type", "Chat"}, {"UUID", "u-unrelated"}, {"ConversationID", kx::ss(kTeam)}, {"Body", "stays queued"}});
    ASSERT_EQ(channel().missedMessages().size(), 2u);
    // The task is kept and not awaited yet, because it waits for the confirmation dialog. Awaiting
    // it before answerDialog would leave nobody to answer.
    auto dropped = bloc->deleteMessage(navigator->currentPage(), unsent);
    ASSERT_TRUE(answerDialog(true));
    await(std::move(dropped));
    EXPECT_EQ(cached(unsent->uuid), nullptr);
    ASSERT_EQ(channel().missedMessages().size(), 1u);
    EXPECT_EQ(channel().missedMessages().front()["UUID"], "u-unrelated");
    setOnline(true);
    // Once this message has arrived, the queue has been sent after reconnecting. Only then does
    // the missing UUID of the deleted message, checked further down, mean anything.
    ASSERT_TRUE(waitFor([&] { return wsServer->acceptedByUuid(QStringLiteral("u-unrelated")) != nullptr; }));
    // Its echo lands here before the cases below count the controller's events.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &m : bloc->messageList())
            if (m->body == QLatin1String("stays queued") && !m->messageID.isEmpty()) return true;
        return false;
    }));
    EXPECT_EQ(wsServer->acceptedByUuid(unsent->uuid), nullptr);
    // The server never gave the deleted message an id, so there was nothing to ask it to delete.
    EXPECT_TRUE(framesOf(WsServer::kDeleteMessage).isEmpty());

    // Sets the pin that the "pinned" row needs. The two rows before it must leave it in place.
    bloc->pinMessage(*cached(kSecond));
    ASSERT_TRUE(waitFor([&] { return bloc->conversation()->pinMessage != nullptr; }));
    struct Case {
        const char *name;
        QString id;
        bool confirm;
        bool sent;     // the delete event
        bool unpinned; // the unpin event
    };
    // "declined" and "not pinned" use the same message, so the declined row has to come first: it
    // leaves the message there for the next one to delete.
    const std::vector<Case> cases = {
        {"declined", kThird, false, false, false},
        {"not pinned", kThird, true, true, false},
        {"pinned", kSecond, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = cached(c.id);
        ASSERT_TRUE(message);
        const auto from = wsServer->clientFrames().size();
        events.clear();
        auto done = bloc->deleteMessage(navigator->currentPage(), message);
        // The dialog must be answered before the task is awaited, here as above.
        ASSERT_TRUE(answerDialog(c.confirm));
        await(std::move(done));
        // Removed here at once, not on the server's word.
        EXPECT_EQ(cached(c.id) == nullptr, c.confirm);
        EXPECT_EQ(events.isEmpty(), !c.confirm);
        // The declined row expects no delete event and the first two rows no unpin, so all that
        // was sent must have arrived before the frames are counted.
        ASSERT_TRUE(flush());
        const auto deletes = framesOf(WsServer::kDeleteMessage, from);
        ASSERT_EQ(deletes.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(keysOfChatActions(deletes[0]),
                      (std::vector<std::string>{"Type", "Event", "TypeID", "DeleteMessageID", "ConversationID", "UUID",
                                                "Status"}));
            EXPECT_EQ(deletes[0]["Type"], "Client");
            EXPECT_EQ(deletes[0]["Event"], "delete_message");
            EXPECT_EQ(kx::json::asText(deletes[0]["DeleteMessageID"]), c.id);
            EXPECT_EQ(kx::json::asText(deletes[0]["ConversationID"]), kTeam);
        }
        EXPECT_EQ(serverMessage(kTeam, c.id) == nullptr, c.sent);
        EXPECT_EQ(framesOf(WsServer::kUnpinMessage, from).size(), c.unpinned ? 1 : 0);
    }
    // The client drops its pin on the server's answer to the unpin event, which may come after the
    // last row is done.
    EXPECT_TRUE(waitFor([&] { return bloc->conversation()->pinMessage == nullptr; }));
}

// The selection is the same in each row, two messages of Bob's and one of mine, so a group gives 1
// deleted and 2 skipped, a channel 3 and 0.
TEST_F(ChatActionsTest, DeletingASelectionRemovesOwnMessagesAndOthersOnlyForChannelModerators)
{
    struct Case {
        const char *name;
        const char *type;
        QString myRole;
        int deleted;
        int skipped;
    };
    const std::vector<Case> cases = {
        {"group admin", "group", QStringLiteral("Admin"), 1, 2},
        {"channel owner", "channel", QStringLiteral("Owner"), 3, 0},
        {"channel admin", "channel", QStringLiteral("Admin"), 3, 0},
    };
    // Raised before use, so the rows get 5, 6 and 7. It has to stay a single digit, or the ids
    // built from it would grow longer.
    int n = 4;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The team's messages again, under ids of this conversation.
        ++n;
        // Replaces the second character: with n = 5, "m3000000-..." becomes "m5000000-...". The
        // parameter is taken by value because replace changes the string in place. Separate ids
        // keep a row from finding messages cached by the one before.
        const auto ownId = [n](QString id) { return id.replace(1, 1, QString::number(n)); };
        const QString id = ownId(QStringLiteral("ca000000-0000-4000-8000-0000000000a1"));
        addConversation(id, c.type, c.myRole);
        // A copy, so the team's messages keep their ids and the next row can start from them
        // again.
        Json list = server->state().messages[kx::ss(kTeam)];
        for (auto &m : list) {
            m["ConversationID"] = kx::ss(id);
            m["MessageID"] = kx::ss(ownId(kx::json::asText(m["MessageID"])));
            m["UUID"] = kx::ss(ownId(kx::json::asText(m["UUID"])));
        }
        server->state().messages[kx::ss(id)] = list;
        // The former bloc is destroyed here and its stream with it, so the new one needs a
        // subscription of its own.
        bloc = std::make_unique<kx::ChatBloc>();
        // open() takes a Changed event at the end of the list as its sign, so one left by the
        // previous row would end the wait too early.
        events.clear();
        bloc->chatStream().subscribe([this](const kx::ChatEvent &e) { events << kx::chatEventText(e); });
        open(id);
        const QString bobs = ownId(kFirst), mine = ownId(kSecond), bobsToo = ownId(kThird);
        std::vector<std::shared_ptr<kx::MessageModel>> selection{cached(bobs), cached(mine), cached(bobsToo)};
        for (const auto &m : selection) ASSERT_TRUE(m);
        // Drops the events of opening, so that the Changed looked for below comes from the
        // deletion.
        events.clear();
        const auto result = await(bloc->deleteMessageList(selection));
        EXPECT_EQ(result.deleted, c.deleted);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_TRUE(events.contains(QStringLiteral("ChatEvent.Changed")));
        // Reading the toasts lets fake time pass and empties the overlay, so the next row starts
        // without any.
        EXPECT_EQ(toasts(),
                  c.skipped ? QStringList{QStringLiteral("Messages of others were not deleted")} : QStringList());
        // Own messages always go, here and on the server; others' only for a channel's moderators.
        EXPECT_EQ(cached(mine), nullptr);
        EXPECT_TRUE(waitFor([&] { return serverMessage(id, mine) == nullptr; }));
        for (const QString &other : {bobs, bobsToo}) {
            EXPECT_EQ(cached(other) == nullptr, c.skipped == 0);
            EXPECT_TRUE(waitFor([&] { return (serverMessage(id, other) == nullptr) == (c.skipped == 0); }));
        }
    }
    // The client leaves out others' messages by itself: had it sent those deletes in the group,
    // the server would have counted refusals here.
    EXPECT_EQ(wsServer->refusedByRole(), 0);
}

TEST_F(ChatActionsTest, TheServerDecidesWhoActsAndMayDelete)
{
    open(kTeam);
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");
    // A reaction naming Bob counts as mine.
    channel().send(Json{{"Type", "Client"},
                        {"AuthToken", kx::ss(token)},
                        {"Event", "react_message"},
                        {"TypeID", WsServer::kReactMessage},
                        {"ReactMessageID", kx::ss(kThird)},
                        {"ReactType", kx::ss(thumbs)},
                        {"ReactUserID", kx::ss(kBob)},
                        {"ConversationID", kx::ss(kTeam)}});
    // The reaction appears in the cached message only after the server has sent it back, so what
    // is compared next is the server's version.
    ASSERT_TRUE(waitFor([&] { return cached(kThird)->raw.contains("React"); }));
    // Reactions are stored as the reaction mapped to the list of users who gave it. The list must
    // hold my id although the frame named Bob.
    const Json mine = Json{{kx::ss(thumbs), Json::array({kx::ss(kMe)})}};
    EXPECT_EQ(cached(kThird)->raw["React"], mine);
    EXPECT_EQ((*serverMessage(kTeam, kThird))["React"], mine);

    // A chat message naming Bob as its sender is mine.
    channel().send(Json{{"Type", "Chat"},
                        {"UUID", "u-forged"},
                        {"ConversationID", kx::ss(kTeam)},
                        {"SenderID", kx::ss(kBob)},
                        {"Body", "from me"}});
    ASSERT_TRUE(waitFor([&] { return wsServer->acceptedByUuid(QStringLiteral("u-forged")) != nullptr; }));
    EXPECT_EQ(wsServer->acceptedByUuid(QStringLiteral("u-forged"))->senderId, kMe);
    // One for the reaction's user and one for the message's sender.
    EXPECT_EQ(wsServer->forgedIds(), 2);

    // A plain member deletes no one else's message; pins in a group but not in a channel.
    server->state().conversations[kx::ss(kTeam)]["Joins"][0]["Role"] = "Editor";
    auto third = cached(kThird);
    bloc->pinMessage(*third);
    // Later checks are relative to this count: the refused delete makes it one more and the
    // refused unpin two more. The pin just sent is allowed and must not add to it.
    const int refusedBefore = wsServer->refusedByRole();
    Json del = {{"Type", "Client"},
                {"AuthToken", kx::ss(token)},
                {"Event", "delete_message"},
                {"TypeID", WsServer::kDeleteMessage},
                {"DeleteMessageID", kx::ss(kThird)},
                {"ConversationID", kx::ss(kTeam)}};
    // Sent on the channel directly and not through the bloc, so the server's own check is what
    // decides.
    channel().send(del);
    // Waits for the refusal first. Before that, finding the message still stored would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return wsServer->refusedByRole() == refusedBefore + 1; }));
    EXPECT_NE(serverMessage(kTeam, kThird), nullptr);
    // In a group a member may pin.
    ASSERT_TRUE(waitFor([&] { return bloc->conversation()->pinMessage != nullptr; }));

    // The role stays Editor and only the type changes, so the refusal that follows comes from the
    // conversation being a channel.
    server->state().conversations[kx::ss(kTeam)]["Type"] = "channel";
    bloc->pinMessage(*third, false);
    ASSERT_TRUE(waitFor([&] { return wsServer->refusedByRole() == refusedBefore + 2; }));
    // The pin set while this was still a group must survive the refused unpin.
    EXPECT_TRUE(server->state().conversations[kx::ss(kTeam)].contains("PinMessage"));
}

TEST_F(ChatActionsTest, ForwardTellsSuccessOnlyOnTheServersAnswer)
{
    addConversation(kDrafts, "group", QStringLiteral("Editor"));
    open(kTeam);
    const auto first = cached(kFirst);
    // Forwarding uses the destination's id, so a model with nothing else filled in will do.
    const auto drafts = kx::ObjectModel::empty(kDrafts);
    const auto notMine = kx::ObjectModel::empty(kOtherTeam);
    const auto from = wsServer->clientFrames().size();

    // Nothing to forward, or nowhere to: nothing goes out.
    bloc->forwardMessages({}, {drafts});
    bloc->forwardMessages({first}, {});
    // Gives anything posted to the event loop a chance to go out before the absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(framesOf(WsServer::kForwardMessages, from).isEmpty());

    struct Case {
        const char *name;
        bool online;
        std::shared_ptr<kx::ObjectModel> to;
        QString first;  // toast at once
        QString answer; // toast once the server answered
        int copies;     // stored in the destination afterwards
    };
    // The copies are running totals, because the rows share one server: 1 after "online", 2 after
    // "offline", and still 2 after "refused".
    const std::vector<Case> cases = {
        {"online", true, drafts, QString(), QStringLiteral("Forward success"), 1},
        {"offline", false, drafts, QStringLiteral("Forward queued"), QStringLiteral("Forward success"), 2},
        {"refused", true, notMine, QString(), QStringLiteral("Forward fail"), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.online) setOnline(false);
        // Taken before forwarding, so the frame is found whether it leaves at once or only after
        // reconnecting.
        const auto before = framesOf(WsServer::kForwardMessages).size();
        bloc->forwardMessages({first}, {c.to});
        // Only the queue is told at once; success waits for the server.
        QStringList shown = toasts();
        if (!c.online) setOnline(true);
        ASSERT_TRUE(waitFor([&] { return framesOf(WsServer::kForwardMessages).size() == before + 1; }));
        const Json frame = framesOf(WsServer::kForwardMessages).last();
        // Unlike the reaction and pin events, this frame has no Event and no ConversationID, and
        // its Type is "client" in lower case.
        EXPECT_EQ(keysOfChatActions(frame), (std::vector<std::string>{"Type", "TypeID", "ForwardMessageIDs",
                                                                      "ForwardToObjectIDs", "UUID", "Status"}));
        EXPECT_EQ(frame["Type"], "client");
        EXPECT_EQ(frame["ForwardMessageIDs"], Json::array({kx::ss(kFirst)}));
        EXPECT_EQ(frame["ForwardToObjectIDs"], Json::array({kx::ss(c.to->objectID)}));
        EXPECT_TRUE(waitFor([&] {
            // toasts() uses up what it returns, so each poll has to add to the list. Otherwise an
            // answer seen in one round would be lost in the next.
            shown << toasts();
            return shown.contains(c.answer);
        })) << shown.join(QLatin1Char('|')).toStdString();
        // The connection's own notices aside.
        shown.removeIf([](const QString &t) { return !t.startsWith(QLatin1String("Forward")); });
        const QStringList expected = c.first.isEmpty() ? QStringList{c.answer} : QStringList{c.first, c.answer};
        EXPECT_EQ(shown, expected);
        // In the refused row the last copy is still the one from the offline row, so the checks on
        // its body and sender hold there too.
        const Json &copies = server->state().messages[kx::ss(kDrafts)];
        ASSERT_EQ(int(copies.size()), c.copies);
        EXPECT_EQ(copies.back()["Body"], "first");
        EXPECT_EQ(kx::json::asText(copies.back()["SenderID"]), kMe);
    }
}

TEST_F(ChatActionsTest, EditingPicksAgainAndSendsTheWholeMessageWithItsId)
{
    open(kTeam);
    // Edits a copy of the cached message, so the changes made for the test do not reach the cache.
    auto contact = std::make_shared<kx::MessageModel>(*cached(kSecond));
    contact->bodyTypeID = QString(kx::MessageKinds::TypeContact).toLower();
    contact->raw["TypeID"] = kx::ss(contact->bodyTypeID);
    // The chooser must open with these objects selected, which is where the expected preselection
    // of Carol comes from.
    contact->raw["Objects"] = Json::array({{{"ObjectID", kx::ss(kCarol)}, {"Name", "Carol"}}});
    auto carol = kx::ObjectModel::empty(kCarol);
    carol->name = QStringLiteral("Carol");
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");

    // Chooser left without a choice: nothing goes out.
    await(bloc->editMessage(navigator->currentPage(), contact));
    EXPECT_EQ(screens->chooserTitle, QStringLiteral("Choose contact"));
    EXPECT_EQ(screens->preselected, QStringList{kCarol});
    screens->chosen = {carol, bob};
    await(bloc->editMessage(navigator->currentPage(), contact));
    // The first edit ended without a choice, so exactly one recorded edit also shows that it sent
    // nothing.
    ASSERT_TRUE(waitFor([&] { return wsServer->edits().size() == 1; }));
    // The body is made of the chosen names in the order of choice, joined by a comma.
    EXPECT_EQ(wsServer->edits()[0]["Body"], "Carol,Bob");
    EXPECT_EQ(kx::json::asText(wsServer->edits()[0]["MessageID"]), kSecond);
    EXPECT_EQ(wsServer->edits()[0]["Objects"], Json::array({carol->toShortJson(), bob->toShortJson()}));
    EXPECT_EQ(contact->body, QStringLiteral("second, with a Search word")); // the record is left alone
    ASSERT_TRUE(waitFor([&] { return cached(kSecond)->body == QStringLiteral("Carol,Bob"); }));

    struct Case {
        const char *name;
        Json location; // null: none
        double lat, lng;
    };
    const std::vector<Case> cases = {
        {"upper-case keys", Json{{"Latitude", 1.5}, {"Longitude", 2.5}}, 1.5, 2.5},
        {"lower-case keys", Json{{"latitude", -3.25}, {"longitude", 4}}, -3.25, 4.0},
        {"no location", Json(), 0.0, 0.0},
    };
    // The same answer serves all rows, so the edits look alike and the rows differ only in the
    // position the picker starts from.
    picker->answer = kx::PickedLocation{10.5, 20.25, QStringLiteral("Harbour 1")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto located = std::make_shared<kx::MessageModel>(*cached(kSecond));
        located->bodyTypeID = QString(kx::MessageKinds::TypeLocation).toLower();
        // The whole record is replaced, not just the location. A Location that an earlier row's
        // edit has left in the cache therefore cannot reach the row that is meant to have none.
        located->raw = Json{{"MessageID", kx::ss(kSecond)},          {"UUID", "u4000000-0000-4000-8000-000000000002"},
                            {"ConversationID", kx::ss(kTeam)},       {"SenderID", kx::ss(kMe)},
                            {"TypeID", kx::ss(located->bodyTypeID)}, {"Type", "Chat"}};
        if (!c.location.is_null()) located->raw["Location"] = c.location;
        const auto before = wsServer->edits().size();
        await(bloc->editMessage(navigator->currentPage(), located));
        // Checked before it is dereferenced. A message without a location still opens the picker,
        // starting at 0, 0.
        ASSERT_TRUE(picker->lastStart);
        EXPECT_EQ(picker->lastStart->latitude, c.lat);
        EXPECT_EQ(picker->lastStart->longitude, c.lng);
        ASSERT_TRUE(waitFor([&] { return wsServer->edits().size() == before + 1; }));
        EXPECT_EQ(wsServer->edits().last()["Location"],
                  Json({{"Latitude", 10.5}, {"Longitude", 20.25}, {"Address", "Harbour 1"}}));
        // The address picked becomes the text of the message as well.
        EXPECT_EQ(wsServer->edits().last()["Body"], "Harbour 1");
    }
    // Without an answer the fake behaves like a picker left without a choice, and no edit may
    // follow.
    picker->answer.reset();
    const auto before = wsServer->edits().size();
    auto located = std::make_shared<kx::MessageModel>(*cached(kSecond));
    located->bodyTypeID = QString(kx::MessageKinds::TypeLocation).toLower();
    await(bloc->editMessage(navigator->currentPage(), located));
    QCoreApplication::processEvents();
    EXPECT_EQ(wsServer->edits().size(), before);

    // Any other kind opens the edit screen.
    const auto text = cached(kFirst);
    await(bloc->editMessage(navigator->currentPage(), text));
    ASSERT_EQ(screens->edited.size(), 1u);
    EXPECT_EQ(screens->edited[0]->messageID, kFirst);
    // Only the sender may edit.
    channel().send(Json{{"Type", "Chat"},
                        {"MessageID", kx::ss(kThird)},
                        {"UUID", "u4000000-0000-4000-8000-000000000003"},
                        {"ConversationID", kx::ss(kTeam)},
                        {"Body", "not mine"}});
    // The count is absolute, so this also tells that none of the edits above was refused.
    ASSERT_TRUE(waitFor([&] { return wsServer->refusedByRole() == 1; }));
    EXPECT_EQ((*serverMessage(kTeam, kThird))["Body"], "third");
}

TEST_F(ChatActionsTest, CopyFillsTheAppClipboardAndTheSystemOneOnlyWithText)
{
    open(kTeam);
    QClipboard *system = QGuiApplication::clipboard();
    // A known text, so that an untouched system clipboard can be told from an emptied one.
    system->setText(QStringLiteral("before"));
    auto empty = std::make_shared<kx::MessageModel>(*cached(kFirst));
    empty->body.clear();
    // The empty message comes first: after the other row the clipboard would read "first" and no
    // longer "before".
    const std::vector<std::pair<std::shared_ptr<kx::MessageModel>, QString>> cases = {
        {empty, QStringLiteral("before")},
        {cached(kFirst), QStringLiteral("first")},
    };
    for (const auto &[message, expected] : cases) {
        SCOPED_TRACE(expected.toStdString());
        await(bloc->copyMessages(message, navigator->currentPage()));
        EXPECT_EQ(kx::Data::clipboardData().type, QStringLiteral("Message"));
        // get_if gives null when the variant holds another type, hence the check before the
        // pointer is used. The clipboard must hold the very same message object, not a copy.
        const auto *held = std::get_if<std::shared_ptr<kx::MessageModel>>(&kx::Data::clipboardData().value);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->get(), message.get());
        EXPECT_EQ(system->text(), expected);
        ASSERT_NE(kx::DialogCopyPaste::current(), nullptr);
        EXPECT_TRUE(kx::DialogCopyPaste::current()->isVisible());
        // Closed so that the panel found in the next row is the one opened by that row.
        kx::DialogCopyPaste::current()->dismiss();
        QCoreApplication::processEvents();
    }
}

TEST_F(ChatActionsTest, SaveAsTemplateCreatesOpensOrTellsTheFailure)
{
    serverObject(kTeam, QString(kx::ObjectTypes::Group), QStringLiteral("Team"));
    // Loads the object into the client before the chat is opened, so the bloc has it and can take
    // the template's name from it.
    ASSERT_TRUE(await(objects().getLazyObject(kTeam)));
    open(kTeam);
    ASSERT_TRUE(bloc->object());
    QStringList lists;
    // Registered before the first attempt, so the list also shows that a failed attempt announces
    // no change.
    registry().bus().listen(&kx::ChangeBus::listChanged, &listening, [&](const QString &name) { lists << name; });

    // The fault is used up by the first request, so the second attempt succeeds without anything
    // being removed.
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500).on(
        QString::fromLatin1(kx::EndpointGuid::Chat::createConversation)));
    await(bloc->saveAsTemplate(navigator->currentPage()));
    const QStringList failure = toasts();
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_EQ(failure.last(), QStringLiteral("Create Template fail. Error:"));
    EXPECT_FALSE(lists.contains(QStringLiteral("TEMPLATE_LIST")));

    const auto routesBefore = stack();
    await(bloc->saveAsTemplate(navigator->currentPage()));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Save as Template success")});
    EXPECT_TRUE(lists.contains(QStringLiteral("TEMPLATE_LIST")));
    // The test does not know the id of the new object beforehand, so it looks for it by type. The
    // object's id is also the key of its conversation.
    Json created;
    for (const auto &[id, object] : server->state().objects.items())
        if (object.value("ObjectTypeID", "") == QString(kx::ObjectTypes::ChatTemplate).toStdString()) created = object;
    ASSERT_TRUE(created.is_object());
    EXPECT_EQ(created["Name"], "Template Team");
    // The template starts with its creator as the sole member; the team's other members are not
    // taken over.
    const Json &joins = server->state().conversations[created["ObjectID"].get<std::string>()]["Joins"];
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(kx::json::asText(joins[0]["JoinerID"]), kMe);
    // The chat screen of the template takes the place of the current page.
    EXPECT_TRUE(waitFor([&] {
        // An unchanged number of routes with the chat on top means that the page was replaced.
        // Pushing it would have made the stack one longer.
        return stack().size() == routesBefore.size() && stack().last() == QStringLiteral("/chat");
    })) << stack().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace kxtest
