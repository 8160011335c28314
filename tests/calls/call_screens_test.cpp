// The outgoing-call screen and the incoming-call dialog as real widgets
// (offscreen), over the stand-in server, with the ringing tone recorded.
#include "call_fixture.h"

#include "locale/kx_localization.h"
#include "platform/ringtone.h"
#include "providers/api/endpoint_guid.h"
#include "providers/call/outgoing_call.h"
#include "screenshots.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "views/screens/call/call_screens.h"
#include "views/screens/call/video_calling.h"
#include "views/screens/call/video_incoming_call.h"
#include "demo_peer.h"
#include "registry.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>

namespace kxtest {
namespace {

using namespace kx::CallKind;

// Builds the text that the cases compare with mySignals(). The second bar is written even without
// a caller, so a stop that names nobody reads kind|conversation| and does not match one that names
// Bob.
QString screenSignal(const QString &kind, const QString &conversation, const QString &caller = {})
{
    return kind + QLatin1Char('|') + conversation + QLatin1Char('|') + caller;
}

// Shows the real incoming-call dialog, and takes it away when it is done.
class DialogCallScreens : public RecordingCallScreens {
public:
    // Owned here and not by the call: the dialog stays inspectable after it has finished, until a
    // test resets it or the next ring replaces it.
    std::unique_ptr<kx::VideoIncomingCall> widget;
    int done = 0;
    void showIncoming(kx::IncomingCall *call) override
    {
        // The base version is not called, so its two records, dialog and dialogsShown, are kept up
        // here.
        dialog = call;
        ++dialogsShown;
        widget = std::make_unique<kx::VideoIncomingCall>(call);
        // The widget is both sender and context, so the connection goes with it. The slot hides
        // the widget and leaves its destruction to the test, because deleting it here would
        // destroy the sender in the middle of its own signal.
        QObject::connect(widget.get(), &kx::VideoIncomingCall::done, widget.get(), [this] {
            ++done;
            widget->hide();
        });
        widget->resize(800, 600);
        widget->show();
    }
};

class CallScreensTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        kx::Ringtones::setInstance(ringtones);
        // Loading is a coroutine, so it is waited for here. The tests compare English texts such
        // as "Incoming call", which need the language in place before a widget is built.
        kx::KxLocalization::setCurrent(QCoro::waitFor(kx::KxLocalizationDelegate::load("en")));
        // The provider gets a plain pointer to a member of the fixture. A test that sets other
        // screens puts this one back before it ends.
        kx::CallProvider::instance().setScreens(&dialogs);
    }
    void TearDown() override
    {
        // The dialog goes first, while the ringtones, the localization and the base fixture that
        // it was built on are still in place.
        dialogs.widget.reset();
        kx::Ringtones::reset();
        kx::KxLocalization::setCurrent(nullptr);
        CallFixture::TearDown();
    }

    // Shared with the app's ringtone instance, so that the events read here are those that the
    // call code caused.
    std::shared_ptr<kx::FakeRingtones> ringtones = std::make_shared<kx::FakeRingtones>();
    DialogCallScreens dialogs;
};

// Each case is one full ring from Bob: the dialog comes up, one action ends it, and then the tone,
// my signals and the provider's state are checked. The cases share one fixture, so each has to
// leave the provider without a call or a meeting.
TEST_F(CallScreensTest, TheIncomingDialogRingsAndEachWayOutStopsTheToneAndSaysSo)
{
    struct Case {
        const char *name;
        std::function<void(kx::VideoIncomingCall &, Device &bob)> act;
        QStringList sent; // after the ringing
    };
    const std::vector<Case> cases = {
        {"accept",
         [](kx::VideoIncomingCall &w, Device &) { QTest::mouseClick(w.acceptButton(), Qt::LeftButton); },
         {screenSignal(TypeCallAccept, kP2p, kBob)}},
        {"decline",
         [](kx::VideoIncomingCall &w, Device &) { QTest::mouseClick(w.declineButton(), Qt::LeftButton); },
         {screenSignal(TypeCallDecline, kP2p, kBob)}},
        {"escape declines",
         [](kx::VideoIncomingCall &w, Device &) { QTest::keyClick(&w, Qt::Key_Escape); },
         {screenSignal(TypeCallDecline, kP2p, kBob)}},
        {"the caller stops", [](kx::VideoIncomingCall &, Device &bob) { bob.signal(TypeCallStop, kP2p); }, {}},
    };
    bool pictured = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wsServer->clear();
        ringtones->events.clear();
        // Cleared along with the signals and tone events, since the checks below count from zero
        // in each case.
        dialogs.done = 0;
        auto bob = device(kBob);
        ASSERT_TRUE(bob->callRequest(kP2p));
        ASSERT_TRUE(waitFor([&] { return dialogs.widget && dialogs.widget->isVisible(); }));
        EXPECT_EQ(ringtones->events, QStringList{"play assets/media/ring.mp3 0.8"});
        EXPECT_EQ(dialogs.widget->findChild<QLabel *>("kxCallTitle")->text(), "Incoming call");
        EXPECT_EQ(dialogs.widget->findChild<QLabel *>("kxCallName")->text(), "Call");
        // The dialog looks the same at this point in each case, so it is pictured until one
        // attempt succeeds, normally just in the first case.
        if (!pictured) {
            pictured = screenshotThemes(dialogs.widget.get(), QStringLiteral("call-incoming"));
            EXPECT_TRUE(pictured);
        }
        c.act(*dialogs.widget, *bob);
        ASSERT_TRUE(waitFor([&] { return dialogs.done == 1; }));
        EXPECT_EQ(ringtones->events, (QStringList{"play assets/media/ring.mp3 0.8", "stop assets/media/ring.mp3"}));
        // Ringing is reported before any answer. For "accept" the list is ringing then accept,
        // both naming Bob; for "the caller stops" it is ringing alone, because a call that was
        // withdrawn gets no answer from me.
        QStringList expected = {screenSignal(TypeCallRinging, kP2p, kBob)};
        expected += c.sent;
        // Signals travel through the server, so the test waits for enough of them and then
        // compares the whole list, which also catches a wrong order or a surplus one.
        ASSERT_TRUE(waitFor([&] { return mySignals().size() >= expected.size(); }));
        EXPECT_EQ(mySignals(), expected);
        EXPECT_FALSE(provider().incoming());
        // Accepting leads into a meeting. It is closed and waited out here, so that the next case
        // starts with the provider free.
        if (provider().meeting()) {
            dialogs.closeRoom();
            ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
        }
        dialogs.widget.reset();
    }
}

TEST_F(CallScreensTest, TheIncomingDialogRingsOverTheShownPageAndGoesAsItEnds)
{
    // The app's screens on a window with a page shown.
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new kx::Navigator(&window);
    layout->addWidget(navigator);
    // The registry is given a plain pointer to a navigator that lives in a local window, which is
    // why it is set back to null at the end of the test.
    kx::Registry::instance().setNavigator(navigator);
    auto *home = new QLabel(QStringLiteral("home"));
    // The push is started and not awaited: the page has to stay shown while the calls come and go
    // over it.
    kx::spawn(navigator->push(home, kx::RouteSettings{QStringLiteral("/home"), {}}));
    window.show();
    // Replaces the recording screens from SetUp with the app's own, so the dialog is now opened as
    // a route on the navigator.
    provider().setScreens(&kx::NavigatorCallScreens::instance());

    struct Case {
        const char *name;
        std::function<void(kx::DialogLayer &, Device &bob)> act;
        QStringList sent; // after the ringing
    };
    // The click at (5, 5) lands in the top left corner of the dialog layer, beside the dialog's
    // content, and has to count as a decline.
    const std::vector<Case> cases = {
        {"tapping beside it declines",
         [](kx::DialogLayer &d, Device &) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, 5)); },
         {screenSignal(TypeCallDecline, kP2p, kBob)}},
        {"the caller stops", [](kx::DialogLayer &, Device &bob) { bob.signal(TypeCallStop, kP2p); }, {}},
    };
    bool pictured = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wsServer->clear();
        auto bob = device(kBob);
        ASSERT_TRUE(bob->callRequest(kP2p));
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(&window) != nullptr; }));
        // Good only until the action below: the layer goes away with the call, so later checks ask
        // topDialog() again.
        kx::DialogLayer *d = kx::topDialog(&window);
        EXPECT_TRUE(d->content()->inherits("kx::VideoIncomingCall"));
        // Over the page, which stays.
        EXPECT_EQ(navigator->currentPageRoute()->settings().name, "/home");
        // The dialog is a route of its own on top of the page. The current route is therefore
        // "incoming_call" while the current page route is still "/home".
        EXPECT_EQ(navigator->currentRoute()->settings().name, "incoming_call");
        EXPECT_TRUE(home->isVisible());
        if (!pictured) {
            pictured = screenshotThemes(&window, QStringLiteral("call-incoming-dialog"));
            EXPECT_TRUE(pictured);
        }
        c.act(*d, *bob);
        // Both halves are needed: the layer has to leave the window and the provider has to forget
        // the call before the next case may ring.
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(&window) == nullptr && !provider().incoming(); }));
        QStringList expected = {screenSignal(TypeCallRinging, kP2p, kBob)};
        expected += c.sent;
        ASSERT_TRUE(waitFor([&] { return mySignals().size() >= expected.size(); }));
        EXPECT_EQ(mySignals(), expected);
        EXPECT_EQ(navigator->currentRoute()->settings().name, "/home");
    }
    provider().setScreens(&dialogs);
    kx::Registry::instance().setNavigator(nullptr);
}

TEST_F(CallScreensTest, TheOutgoingScreenEndsAsTheCalleeAnswers)
{
    struct Case {
        const char *name;
        QString conversation; // empty: the callee only
        // Bob's answer, or what I do; the conversation is known by then.
        std::function<void(kx::VideoCalling &, Device &bob, CallScreensTest &)> act;
        // Qt treats a null and an empty string as equal, so this field cannot tell the two
        // outcomes apart in a comparison; the loop branches on room instead. An empty text means
        // that the screen closes with nothing to say.
        QString toast;    // shown before the screen closes; null: it stays
        QStringList sent; // my signals
        bool room = false;
    };
    // Two cases end with a stop from me, and they differ: hanging up names no caller, while
    // running out of time names Bob. The answers that come from Bob make me send nothing.
    const std::vector<Case> cases = {
        {"declined",
         kP2p,
         [](auto &, Device &bob, auto &) { bob.signal(TypeCallDecline, kP2p, kBob); },
         "The call was declined.",
         {}},
        {"busy", kP2p, [](auto &, Device &bob, auto &) { bob.signal(TypeCallBusy, kP2p); }, "Bob is busy.", {}},
        {"callee only, then declined",
         {},
         [](auto &, Device &bob, auto &) { bob.signal(TypeCallDecline, kP2p, kBob); },
         "The call was declined.",
         {}},
        {"hang up",
         kP2p,
         [](kx::VideoCalling &w, Device &, auto &) { QTest::mouseClick(w.hangUpButton(), Qt::LeftButton); },
         "",
         {screenSignal(TypeCallStop, kP2p)}},
        {"no answer",
         kP2p,
         [](auto &, Device &, CallScreensTest &t) {
             // Moves the app's clock by the whole waiting limit, so the call times out without the
             // test waiting that long.
             kx::Clock::advance(std::chrono::milliseconds(kx::OutgoingCall::kWaitLimitMs));
         },
         "",
         {screenSignal(TypeCallStop, kP2p, kBob)}},
        {"accepted",
         kP2p,
         [](auto &, Device &bob, auto &) { bob.signal(TypeCallAccept, kP2p, kMe); },
         QString(),
         {},
         true},
    };
    bool pictured = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wsServer->clear();
        ringtones->events.clear();
        auto bob = device(kBob);
        provider().makeCallRequest(c.conversation, kBob); // the recording screens note it
        auto widget = std::make_unique<kx::VideoCalling>(c.conversation, kBob);
        // Stays unset until the screen closes, which keeps "not closed" apart from "closed with an
        // empty text".
        std::optional<QString> toast;
        QObject::connect(widget.get(), &kx::VideoCalling::closed, widget.get(),
                         [&](const QString &text, bool) { toast = text; });
        widget->resize(800, 600);
        widget->show();
        // Bob's answers name kP2p, so the action must wait until the invitation has reached him
        // and the call has its conversation. In "callee only" that conversation has first to be
        // found from Bob's id, and the next check shows that it is the same one.
        ASSERT_TRUE(waitFor([&] { return bob->kinds().contains(TypeCallInvite) && widget->call()->conversation(); }));
        EXPECT_EQ(widget->call()->conversationId(), kP2p);
        EXPECT_EQ(ringtones->events, QStringList{"play assets/media/calling.mp3 1"});
        EXPECT_EQ(widget->findChild<QLabel *>("kxCallTitle")->text(), "Calling ... ");
        EXPECT_EQ(widget->findChild<QLabel *>("kxCallName")->text(), "Call");
        if (!pictured) {
            pictured = screenshotThemes(widget.get(), QStringLiteral("call-outgoing"));
            EXPECT_TRUE(pictured);
        }
        c.act(*widget, *bob, *this);
        if (c.room) {
            ASSERT_TRUE(waitFor([&] { return provider().meeting(); }));
            // The "+replace" mark records that the room took the place of the calling screen and
            // was not put on top of it.
            EXPECT_EQ(dialogs.rooms, QStringList{kP2p + QStringLiteral("+replace")});
            EXPECT_FALSE(toast);
            dialogs.closeRoom();
            ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
            dialogs.rooms.clear();
        } else {
            ASSERT_TRUE(waitFor([&] { return toast.has_value(); }));
            EXPECT_EQ(*toast, c.toast);
        }
        EXPECT_FALSE(provider().calling());
        // However the call ends, the tone is started once and stopped once.
        EXPECT_EQ(ringtones->events, (QStringList{"play assets/media/calling.mp3 1", "stop assets/media/calling.mp3"}));
        if (!c.sent.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return mySignals().size() >= c.sent.size(); }));
        }
        EXPECT_EQ(mySignals(), c.sent);
    }
}

// Covers a call for which only the chat object is stored. The call must fetch the conversation
// before it can ask for the call and invite the others.
TEST_F(CallScreensTest, ACallOnAChatWhoseConversationIsNotStoredLoadsItFirst)
{
    auto chat = kx::ObjectModel::empty(kTrio);
    chat->objectTypeID = QString(kx::ObjectTypes::Group);
    await(kx::Registry::instance().objects().save(chat));
    ASSERT_TRUE(kx::Registry::instance().objects().get(kTrio));
    // Saving the chat may leave a conversation behind, so it is removed and its absence checked;
    // otherwise the call could find it stored and the loading would not be tested.
    await(conversations().removeById(kTrio));
    ASSERT_EQ(conversations().getById(kTrio), nullptr);
    auto bob = device(kBob);
    // No callee is given: a group call is addressed by its conversation alone.
    kx::OutgoingCall call(kTrio, QString());
    call.start();
    ASSERT_TRUE(waitFor([&] { return call.conversation() != nullptr; }));
    EXPECT_EQ(call.conversationId(), kTrio);
    const QString callGuid = QString::fromLatin1(kx::EndpointGuid::Chat::callLiveKitCallRequest);
    ASSERT_TRUE(waitFor([&] { return !server->requestsTo(callGuid).isEmpty(); }));
    EXPECT_EQ(server->requestsTo(callGuid).last().body["ConversationID"], kx::ss(kTrio));
    ASSERT_TRUE(waitFor([&] { return bob->kinds().contains(TypeCallInvite); }));
    // The call is a local object, so it is ended before it goes out of scope.
    call.hangUp();
}

// A contact of the demo (signed in nowhere) rings, then takes the call: the
// room replaces the calling screen.
TEST_F(CallScreensTest, ADemoContactRingsThenAnswers)
{
    kx::testserver::DemoPeer peer(*server, *wsServer);
    // Attached before the call is made, so that the peer's answer cannot be missed.
    QSignalSpy answered(&peer, &kx::testserver::DemoPeer::callAnswered);
    provider().makeCallRequest(kP2p, kBob);
    auto widget = std::make_unique<kx::VideoCalling>(kP2p, kBob);
    widget->resize(800, 600);
    widget->show();
    // Nobody acts for Bob here: there is no device for him, and the peer must answer by itself for
    // the meeting to start.
    ASSERT_TRUE(waitFor([&] { return provider().meeting(); }));
    EXPECT_EQ(dialogs.rooms, QStringList{kP2p + QStringLiteral("+replace")});
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0][0].toString(), kBob);
    EXPECT_FALSE(provider().calling());
    dialogs.closeRoom();
    ASSERT_TRUE(waitFor([&] { return !provider().meeting(); }));
}

} // namespace
} // namespace kxtest
