// Calls between me (the app) and the others (plain sockets) over the stand-in
// server: I ring, answer, am busy, and only the inviter can stop my ringing.
#include "call_fixture.h"

#include "spawn.h"

#include <functional>

namespace kxtest {
namespace {

using kx::CallKind::TypeCallAccept;
using kx::CallKind::TypeCallBusy;
using kx::CallKind::TypeCallDecline;
using kx::CallKind::TypeCallRinging;
using kx::CallKind::TypeCallStop;
using kx::CallKind::TypeNoticeMissedCall;

QString sig(const QString &kind, const QString &conversation, const QString &caller = {})
{
    return kind + QLatin1Char('|') + conversation + QLatin1Char('|') + caller;
}

class CallProviderTest : public CallFixture {
protected:
    // Bob (or `caller`) calls me in `conversation` until my dialog shows.
    std::unique_ptr<Device> ring(const QString &caller, const QString &conversation)
    {
        auto d = device(caller);
        EXPECT_TRUE(d->callRequest(conversation));
        EXPECT_TRUE(waitFor(
            [&] { return screens.dialog && mySignals().contains(sig(TypeCallRinging, conversation, caller)); }));
        return d;
    }
};

struct Answer {
    const char *name;
    QString conversation;
    // What happens while I ring; `others` are Bob's and Carol's devices.
    std::function<void(kx::IncomingCall &, Device &bob, Device &carol)> act;
    QStringList sentAfterRinging; // what I send, by the end of the answer limit
    bool room;
};

TEST_F(CallProviderTest, EachWayOutOfTheIncomingDialogSendsWhatItShould)
{
    const std::vector<Answer> cases = {
        {"accept",
         kP2p,
         [](kx::IncomingCall &c, Device &, Device &) { c.accept(); },
         {sig(TypeCallAccept, kP2p, kBob)},
         true},
        {"decline",
         kP2p,
         [](kx::IncomingCall &c, Device &, Device &) { c.decline(); },
         {sig(TypeCallDecline, kP2p, kBob)},
         false},
        // Escape or the window's close button declines too.
        {"dismiss",
         kP2p,
         [](kx::IncomingCall &c, Device &, Device &) { c.dismiss(); },
         {sig(TypeCallDecline, kP2p, kBob)},
         false},
        // Stopped by the caller: closed, and the answer limit later sends nothing.
        {"stop by caller",
         kTrio,
         [](kx::IncomingCall &, Device &bob, Device &) { bob.signal(TypeCallStop, kTrio); },
         {},
         false},
        {"no answer",
         kP2p,
         [](kx::IncomingCall &, Device &, Device &) {},
         {sig(TypeNoticeMissedCall, kP2p, kBob)},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wsServer->clear();
        auto bob = ring(kBob, c.conversation);
        auto carol = device(kCarol);
        ASSERT_TRUE(bob && screens.dialog);
        EXPECT_TRUE(provider().incoming());
        EXPECT_TRUE(waitFor([&] { return bob->kinds().contains(TypeCallRinging); }));
        QPointer<kx::IncomingCall> call = screens.dialog;
        c.act(*call, *bob, *carol);
        const bool answered = !c.sentAfterRinging.contains(sig(TypeNoticeMissedCall, kP2p, kBob));
        if (answered) {
            ASSERT_TRUE(waitFor([&] { return !call || !call->isOpen(); }));
        }
        advance(kx::IncomingCall::kAnswerLimitMs);
        QStringList expected = {sig(TypeCallRinging, c.conversation, kBob)};
        expected += c.sentAfterRinging;
        ASSERT_TRUE(waitFor([&] { return mySignals().size() >= expected.size(); }));
        QTest::qWait(50); // nothing more may follow
        EXPECT_EQ(mySignals(), expected);
        EXPECT_FALSE(provider().incoming());
        EXPECT_FALSE(screens.dialog && screens.dialog->isOpen());
        EXPECT_EQ(!screens.rooms.isEmpty(), c.room);
        if (c.room) {
            EXPECT_TRUE(provider().meeting());
            screens.closeRoom();
            ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
            screens.rooms.clear();
        }
    }
}

TEST_F(CallProviderTest, OnlyTheInviterStopsMyRingingAndOnlyMyOwnDevicesTakeTheCall)
{
    auto bob = ring(kBob, kTrio);
    auto carol = device(kCarol);
    auto myPhone = device(kMe);
    // A stop or decline from another member, and a stop for another conversation, change nothing.
    carol->signal(TypeCallStop, kTrio);
    carol->signal(TypeCallDecline, kTrio, kBob);
    bob->signal(TypeCallStop, kP2p);
    ASSERT_TRUE(waitFor([&] { return wsServer->callSignals().size() >= 5; }));
    QTest::qWait(50);
    ASSERT_TRUE(screens.dialog);
    EXPECT_TRUE(screens.dialog->isOpen());
    EXPECT_TRUE(provider().incoming());
    // My phone answering someone else's call leaves it too; answering this one closes it, without a room here.
    myPhone->signal(TypeCallAccept, kTrio, kCarol);
    QTest::qWait(50);
    EXPECT_TRUE(screens.dialog && screens.dialog->isOpen());
    myPhone->signal(TypeCallAccept, kTrio, kBob);
    ASSERT_TRUE(waitFor([&] { return !provider().incoming(); }));
    EXPECT_TRUE(screens.rooms.isEmpty());
    // Mine: this device's ringing and my phone's two answers; nothing from here.
    EXPECT_EQ(mySignals(), (QStringList{sig(TypeCallRinging, kTrio, kBob), sig(TypeCallAccept, kTrio, kCarol),
                                        sig(TypeCallAccept, kTrio, kBob)}));
}

TEST_F(CallProviderTest, ASecondInvitationGetsBusyAndTheFirstDialogStays)
{
    auto bob = device(kBob);
    auto carol = device(kCarol);
    // Both arrive before either has been looked up.
    ASSERT_TRUE(bob->callRequest(kP2p));
    ASSERT_TRUE(carol->callRequest(kTrio));
    ASSERT_TRUE(waitFor([&] { return mySignals().size() >= 2; }));
    QTest::qWait(50);
    EXPECT_EQ(screens.dialogsShown, 1);
    ASSERT_TRUE(screens.dialog);
    // Whichever the server relayed first rings; the other gets Busy (the
    // two answers may reach the server in either order).
    const bool bobFirst = screens.dialog->inviterId == kBob;
    QStringList expected{bobFirst ? sig(TypeCallRinging, kP2p, kBob) : sig(TypeCallRinging, kTrio, kCarol),
                         bobFirst ? sig(TypeCallBusy, kTrio) : sig(TypeCallBusy, kP2p)};
    QStringList sent = mySignals();
    expected.sort();
    sent.sort();
    EXPECT_EQ(sent, expected);
    // The server relays the Busy on to the other caller in its own time.
    EXPECT_TRUE(waitFor([&] { return (bobFirst ? carol : bob)->kinds().contains(TypeCallBusy); }));
    EXPECT_TRUE(screens.dialog->isOpen());
}

TEST_F(CallProviderTest, InARoomTheSameConversationIsJoinedAndAnyOtherIsBusy)
{
    auto conversation = await(conversations().getLazyConversation(kTrio));
    ASSERT_TRUE(conversation);
    kx::spawn(provider().joinRoom(conversation, false, false));
    ASSERT_TRUE(waitFor([&] { return provider().meeting(); }));
    auto bob = device(kBob);
    auto carol = device(kCarol);
    ASSERT_TRUE(carol->callRequest(kTrio));
    ASSERT_TRUE(bob->callRequest(kP2p));
    ASSERT_TRUE(waitFor([&] { return mySignals().size() >= 2; }));
    QStringList got = mySignals();
    got.sort();
    QStringList expected = {sig(TypeCallAccept, kTrio, kCarol), sig(TypeCallBusy, kP2p)};
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(screens.dialogsShown, 0);
    // One room at a time: a second join opens nothing and sends nothing.
    await(provider().joinRoom(conversation));
    EXPECT_EQ(screens.rooms.size(), 1);
    screens.closeRoom();
    ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
    EXPECT_FALSE(provider().roomConversationId());
}

TEST_F(CallProviderTest, InvitationsThatAreNotFromAnotherMemberAreNeitherShownNorAnswered)
{
    // From my other device; a forged invitation (the server refuses it); a
    // stop into a conversation the sender is not in (refused as well).
    auto myPhone = device(kMe);
    auto carol = device(kCarol);
    ASSERT_TRUE(myPhone->callRequest(kP2p));
    carol->signal(kx::CallKind::TypeCallInvite, kTrio, kCarol);
    carol->signal(TypeCallStop, kP2p);
    ASSERT_TRUE(waitFor([&] { return wsServer->forgedIds() == 1 && wsServer->refusedByRole() == 1; }));
    ASSERT_TRUE(waitFor([&] { return myPhone->kinds().contains(kx::CallKind::TypeCallInvite); }));
    QTest::qWait(100);
    EXPECT_EQ(screens.dialogsShown, 0);
    EXPECT_TRUE(mySignals().isEmpty());
    EXPECT_TRUE(carol->kinds().isEmpty());
}

TEST_F(CallProviderTest, AMemberAddedSinceTheConversationWasStoredCanCall)
{
    // Stored before Carol joined: the server knows her, the store does not.
    auto stored = await(kx::Registry::instance().conversations().getLazyConversation(kTrio));
    ASSERT_TRUE(stored);
    stored->joiners.removeIf([](const kx::Joiner &j) { return j.joinerID.compare(kCarol, Qt::CaseInsensitive) == 0; });
    await(kx::Registry::instance().conversations().save(stored));
    ring(kCarol, kTrio);
    EXPECT_EQ(screens.dialogsShown, 1);
}

TEST_F(CallProviderTest, MyOutgoingCallOpensTheCallingScreenAndAnAnswerReplacesItWithTheRoom)
{
    provider().makeCallRequest({}, {});
    EXPECT_TRUE(screens.calling.isEmpty());
    provider().makeCallRequest(kP2p, kBob);
    EXPECT_EQ(screens.calling, QStringList{kP2p + QStringLiteral("|") + kBob});
    EXPECT_TRUE(provider().calling());
    // While my call rings, an invitation is neither shown nor answered.
    auto carol = device(kCarol);
    ASSERT_TRUE(carol->callRequest(kTrio));
    QTest::qWait(100);
    EXPECT_EQ(screens.dialogsShown, 0);
    provider().callingAccepted(conversations().getById(kP2p) ? conversations().getById(kP2p)
                                                             : await(conversations().getLazyConversation(kP2p)));
    EXPECT_FALSE(provider().calling());
    ASSERT_TRUE(waitFor([&] { return provider().meeting(); }));
    EXPECT_EQ(screens.rooms, QStringList{kP2p + QStringLiteral("+replace")});
    EXPECT_TRUE(mySignals().isEmpty());
    screens.closeRoom();
    ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
}

} // namespace
} // namespace kxtest
