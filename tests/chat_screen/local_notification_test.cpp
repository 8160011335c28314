// Incoming chat messages against the notification rules, as the demo user
// receives them from the stand-in server: who is muted and where, which
// messages never notify, the screen a conversation id opens, taps during a
// call, and the removal of one conversation's notifications when its chat
// opens. The rules are watched through a service that shows as a phone would;
// the desktop's own shows nothing but still looks everything up.
#include "chat_screen_fixture.h"

#include "helpers/chat_helper.h"
#include "platform/kavendrix_channel.h"
#include "platform/notification_service.h"
#include "providers/api/endpoint_guid.h"
#include "providers/call/call_provider.h"
#include "root_zone.h"
#include "server_state.h"
#include "services/local_notification.h"

#include <QCoro/QCoroSignal>
#include <QUuid>

namespace kxtest {
namespace {

// The demo's chats made by the seeding: one channel under a muted place, one
// under a place that is not, one muted itself.
const QString kNoticeQuietNews = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e2");
const QString kNoticePlotNews = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e3");
const QString kNoticeMutedNews = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e4");
// Opening this conversation leads to the notification list and not to a chat screen.
const QString kNoticeNotes = QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5d0");
const QString kNoticeAllotment = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
// The reactions conversation of the object above. It leads to the reaction screen only once that
// object is held here, as the object is what ties the id to its kind.
const QString kNoticeAllotmentReactions = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5c3");
// A sender who is not yet in the object store when the desktop test starts, so a lookup of her can
// be seen.
const QString kNoticeHanako = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e04");
// A message type and not a conversation: frames with this TypeID neither notify nor open anything
// when tapped.
const QString kNoticeCenterNotice = QStringLiteral("23784411-5f25-40de-b7b2-725791151e38");

// A call screen that keeps the room open until told.
class NoticeCallScreens : public kx::CallScreens {
public:
    QObject closer;
    bool canShowDialog() override { return true; }
    void showCalling(const QString &, const QString &) override {}
    void showIncoming(kx::IncomingCall *) override {}
    // The coroutine stays suspended until the closer's name changes, and for that long the
    // provider is in a meeting. An existing QObject signal is enough, so the class needs no signal
    // of its own.
    QCoro::Task<> showRoom(kx::ConversationModelPtr, bool) override
    {
        co_await qCoro(&closer, &QObject::objectNameChanged);
    }
    // Qt emits objectNameChanged only if the name really differs, so every call appends a letter:
    // the first gives "x", the second "xx".
    void closeRoom() { closer.setObjectName(closer.objectName() + QLatin1Char('x')); }
};

// Each call makes a new id, so no two frames can be taken for the same message. The AuthToken is a
// marker that the tests look for in places where it must not turn up.
Json noticeFrame(const QString &sender, const QString &conversationId, const QString &body,
                 const QString &typeId = QString(), qint64 unixTime = kDemoNow + 1000)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json m = {{"Type", "Chat"},
              {"MessageID", kx::ss(id)},
              {"UUID", kx::ss(id)},
              {"ConversationID", kx::ss(conversationId)},
              {"SenderID", kx::ss(sender)},
              {"BodyType", "Text"},
              {"Body", kx::ss(body)},
              {"UnixTime", unixTime},
              {"Status", "Sent"},
              {"AuthToken", "secret-token-of-the-frame"}};
    // A plain text message has no TypeID key at all, not an empty one.
    if (!typeId.isEmpty()) m["TypeID"] = kx::ss(typeId);
    return m;
}

class LocalNotificationTest : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        // Seeded before anything is loaded from the server, so that the first load of a chat
        // already brings its muted state.
        kx::testserver::seedMutedChats(server->state(), kMira, kTeo, kDemoNow);
        // The lambda captures the fixture, which is why TearDown resets the printer before the
        // fixture goes away.
        kx::RootZone::setPrinter([this](const QString &line) { zoneReports << line; });
        registry().setNotifications(&shown);
        registry().setAppChannel(&native);
        kx::CallProvider::instance().setScreens(&calls);
        // The service is made anew after the fakes are set and then registered, so it starts with
        // number 0 and with the fake of this test.
        kx::LocalNotification::reset();
        kx::LocalNotification::instance().registerService();
        // These two values are shared by the whole program, and the cases of a test below change
        // them, so every test starts by setting them.
        kx::Data::appInForeground() = true;
        kx::Data::currentConversation().clear();
        // As the sign-in does: the notification conversation is remembered.
        await(registry().conversations().serverGetNotificationConversation());
        for (const QString &chat : {kChatZoe, kChatTeo}) keepUnread(chat);
    }

    // Held here with something unread, as a chat is once new messages came
    // through the channel (the listener is called directly below).
    void keepUnread(const QString &conversationId)
    {
        // Loaded first, because getById finds only what is held here. The value 3 has no meaning
        // beyond not being zero: a chat with nothing unread gives no notification.
        await(registry().conversations().getLazyConversation(conversationId));
        if (auto c = registry().conversations().getById(conversationId)) c->unreadCount = 3;
    }

    void TearDown() override
    {
        kx::LocalNotification::reset();
        // The provider holds a pointer to a member of this fixture and must let go of it before
        // the fixture is destroyed.
        kx::CallProvider::instance().setScreens(nullptr);
        kx::CallProvider::reset();
        kx::RootZone::reset();
        ChatScreenFixture::TearDown();
    }

    static kx::LocalNotification &notices() { return kx::LocalNotification::instance(); }

    // The listener's whole run for one message.
    void receive(const Json &frame) { await(notices().listenerReceiveMessage(*kx::MessageModel::fromJson(frame))); }

    QStringList titlesShown() const
    {
        QStringList out;
        for (const auto &s : shown.shown) out << s.title + QStringLiteral(" | ") + s.body;
        return out;
    }

    // In a call room until closeRoom.
    void enterRoom()
    {
        // The conversation has to be held here before getById can hand it to joinRoom.
        await(registry().conversations().getLazyConversation(kChatTeo));
        // Spawned, because joining does not finish while showRoom is suspended; awaiting it here
        // would never reach the closeRoom call that ends it.
        kx::spawn(kx::CallProvider::instance().joinRoom(registry().conversations().getById(kChatTeo), false, false));
        // A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(waitFor([] { return kx::CallProvider::instance().meeting(); }));
    }
    void leaveRoom()
    {
        calls.closeRoom();
        // Closing only wakes the suspended coroutine. The meeting ends when that has run, and the
        // next case must not start before.
        ASSERT_TRUE(waitFor([] { return !kx::CallProvider::instance().meeting(); }));
    }

    QString route() const { return kx::NavigatorHistory::instance().currentRouteName(); }

    kx::FakeNotificationService shown;
    kx::FakeKavendrixChannel native;
    NoticeCallScreens calls;
    QStringList zoneReports;
};

// A message notifies only if neither its sender, its chat nor the place above the chat is muted,
// and only if the chat has something unread here.
TEST_F(LocalNotificationTest, MutedSendersChatsAndPlacesGiveNoNotification)
{
    // Needed by the last case, whose channel would otherwise stay silent for want of unread
    // messages and not show that its place allows notifications.
    keepUnread(kNoticePlotNews);
    struct Case {
        const char *name;
        QString sender;
        QString conversation;
        std::function<void()> arrange;
        bool notified;
    };
    const std::vector<Case> cases = {
        {"a contact in a chat of theirs", kZoe, kChatZoe, [] {}, true},
        {"a muted contact", kTeo, kChatTeo, [] { kx::Registry::instance().objects().get(kTeo)->muted = 1; }, false},
        {"a chat muted itself", kTeo, kNoticeMutedNews, [] {}, false},
        {"a chat with nothing unread here", kTeo, kChatTeo,
         [] {
             await(kx::Registry::instance().conversations().getLazyConversation(kChatTeo));
             kx::Registry::instance().conversations().getById(kChatTeo)->unreadCount = 0;
         },
         false},
        {"a channel under a muted place", kTeo, kNoticeQuietNews, [] {}, false},
        {"a channel under a place that is not muted", kTeo, kNoticePlotNews, [] {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.shown.clear();
        c.arrange();
        receive(noticeFrame(c.sender, c.conversation, QStringLiteral("Hello from ") + c.name));
        EXPECT_EQ(shown.shown.size(), c.notified ? 1u : 0u);
        // Undoes what the arrange steps changed. Without this, Teo's mute from the second case
        // would also silence the later ones, including the last, which must notify.
        if (auto teo = registry().objects().get(kTeo)) teo->muted = 0;
        if (auto chat = registry().conversations().getById(kChatTeo)) chat->unreadCount = 3;
    }
    // Shown with the sender's name and the message's text, and nothing else.
    receive(noticeFrame(kTeo, kNoticePlotNews, QStringLiteral("Gate code changes")));
    ASSERT_FALSE(shown.shown.empty());
    EXPECT_EQ(shown.shown.back().title, QStringLiteral("Teo Varga"));
    EXPECT_EQ(shown.shown.back().body, QStringLiteral("Gate code changes"));
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
}

// No muting is involved here: what decides is the sender, the message type, whether the app is in
// front, which chat is open and whether a call is running.
TEST_F(LocalNotificationTest, OwnOpenCentredAndInCallMessagesNeverNotify)
{
    struct Case {
        const char *name;
        Json frame;
        bool foreground;
        QString openChat;
        bool inCall;
        bool notified;
        int broughtForward;
    };
    const QString invite = kx::CallKind::TypeCallInvite;
    // Some cases form pairs that differ only in the foreground flag. The same open chat is silent
    // in front and notifies in the background; an invitation notifies in front, while in the
    // background it brings the app forward.
    const std::vector<Case> cases = {
        {"my own", noticeFrame(kMira, kChatZoe, "mine"), true, {}, false, false, 0},
        {"in the chat on screen", noticeFrame(kZoe, kChatZoe, "seen"), true, kChatZoe, false, false, 0},
        {"in that chat while in the background", noticeFrame(kZoe, kChatZoe, "later"), false, kChatZoe, false, true, 0},
        {"a centred notice", noticeFrame(kZoe, kChatZoe, "notice", kNoticeCenterNotice), true, {}, false, false, 0},
        {"during a call", noticeFrame(kZoe, kChatZoe, "busy"), true, {}, true, false, 0},
        {"a call invitation in the background",
         noticeFrame(kZoe, kChatZoe, "call", invite),
         false,
         {},
         false,
         false,
         1},
        {"a call invitation in the foreground", noticeFrame(kZoe, kChatZoe, "call", invite), true, {}, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.shown.clear();
        // The fake counts over the whole test, so the counter is cleared for each case.
        native.foregroundRequests = 0;
        kx::Data::appInForeground() = c.foreground;
        kx::Data::currentConversation() = c.openChat;
        if (c.inCall) {
            ASSERT_NO_FATAL_FAILURE(enterRoom());
        }
        receive(c.frame);
        EXPECT_EQ(shown.shown.size(), c.notified ? 1u : 0u);
        EXPECT_EQ(native.foregroundRequests, c.broughtForward);
        // The room is left before the next case, which would otherwise be silent because of the
        // call.
        if (c.inCall) {
            ASSERT_NO_FATAL_FAILURE(leaveRoom());
        }
    }
}

TEST_F(LocalNotificationTest, AConversationIdOpensItsScreen)
{
    // The object must be held here first, as its reactions conversation can be recognised only
    // through it. The assertion below makes sure of that link.
    await(registry().objects().serverGet(kNoticeAllotment));
    ASSERT_NE(registry().objects().getObjectByConversation(kNoticeAllotmentReactions), nullptr);
    struct Case {
        const char *name;
        QString conversation;
        QString route;
    };
    // An id that matches nothing must still open a screen, and it falls back to the notification
    // list.
    const std::vector<Case> cases = {
        {"the notifications", kNoticeNotes, QStringLiteral("/chat_notification")},
        {"a group's own conversation", kGardenClub, QStringLiteral("/chat")},
        {"an object's reactions", kNoticeAllotmentReactions, QStringLiteral("reaction")},
        {"nothing known", QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000"), QStringLiteral("/chat_notification")},
    };
    // Each opens over the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared with the count before, because each opening removes all notifications once and
        // the total grows from case to case.
        const int cleared = shown.cancelledAll;
        kx::spawn(notices().goConversationScreen(c.conversation));
        EXPECT_TRUE(waitFor([&] { return route() == c.route; })) << route().toStdString();
        EXPECT_EQ(shown.cancelledAll, cleared + 1);
    }
}

// The same payload is tapped during the call and after it. That it works the second time shows
// that the call was what held it back.
TEST_F(LocalNotificationTest, ATapDuringACallIsIgnored)
{
    const QString payload = QString::fromStdString(noticeFrame(kTeo, kNoticeNotes, "liked").dump());
    // Requesting a call is enough to count as calling; no room has to be open.
    kx::CallProvider::instance().makeCallRequest(kChatTeo, kTeo);
    ASSERT_TRUE(kx::CallProvider::instance().calling());
    shown.tap(payload);
    QCoreApplication::processEvents();
    // An empty route name means that no screen has been opened at all.
    EXPECT_EQ(route(), QString());
    EXPECT_EQ(shown.cancelledAll, 0);

    kx::CallProvider::instance().callingClosed();
    shown.tap(payload);
    EXPECT_TRUE(waitFor([&] { return route() == QLatin1String("/chat_notification"); })) << route().toStdString();
    // A centred notice opens nothing, and neither does a payload that is no message.
    shown.tap(QString::fromStdString(noticeFrame(kTeo, kNoticeNotes, "n", kNoticeCenterNotice).dump()));
    shown.tap(QStringLiteral("{not json"));
    // A message cut off in the middle of its token. It cannot be parsed, so whatever is logged
    // about it could easily carry the raw text along.
    shown.tap(QStringLiteral(R"({"Type":"Chat","AuthToken":"secret-token-of-a-tap)"));
    QCoreApplication::processEvents();
    // Still 1, from the single tap that opened a screen; the three taps after it must add nothing.
    EXPECT_EQ(shown.cancelledAll, 1);
    // What could not be read is not printed either.
    int unreadable = 0;
    for (const auto &r : kx::Utils::records()) {
        EXPECT_FALSE(r.message.contains(QLatin1String("secret-token"))) << r.message.toStdString();
        // The bool adds 0 or 1. Both unreadable payloads must leave a record with this beginning,
        // so the total is 2: the failure is reported, but without the text.
        unreadable += r.message.startsWith(QLatin1String("ConversationID: "));
    }
    EXPECT_EQ(unreadable, 2);
}

TEST_F(LocalNotificationTest, OpeningAChatRemovesExactlyItsNotifications)
{
    keepUnread(kNoticePlotNews);
    receive(noticeFrame(kZoe, kChatZoe, "one"));
    receive(noticeFrame(kTeo, kNoticePlotNews, "two"));
    receive(noticeFrame(kZoe, kChatZoe, "three"));
    // Ids are given out in the order of arrival, starting from 0. The chat with Zoë thus gets 0
    // and 2, and the channel gets 1.
    ASSERT_EQ(shown.active, (std::vector<int>{0, 1, 2}));
    kx::ChatScreen *chat = openChat(kChatZoe);
    ASSERT_NE(chat, nullptr);
    // Opening the chat cancels its two ids one by one and leaves the channel's 1 alone, which a
    // general cancel would not.
    EXPECT_EQ(shown.cancelled, (std::vector<int>{0, 2}));
    EXPECT_EQ(shown.active, (std::vector<int>{1}));
    // The record of which id belongs to which conversation has to shrink along with the
    // notifications, leaving the channel's entry.
    EXPECT_EQ(notices().conversationByNotificationId().size(), 1);
    // Only title and text were handed over to be shown: no token of the frame.
    for (const QString &line : titlesShown()) EXPECT_FALSE(line.contains(QLatin1String("secret-token")));
}

// The desktop's service: nothing shown, but a message from the server in a
// chat not held here still has its sender and its conversation looked up,
// the conversation once.
TEST_F(LocalNotificationTest, OnTheDesktopNothingShowsButTheLookUpsRun)
{
    // Without the fake the registry goes back to the desktop's service. The notification object is
    // then reset and registered again, so that it works with this one and counts from 0.
    registry().setNotifications(nullptr);
    kx::LocalNotification::reset();
    kx::LocalNotification::instance().registerService();
    // Neither the chat nor the sender may be held yet, or finding them afterwards would prove
    // nothing about the lookups.
    ASSERT_EQ(registry().conversations().getById(kNoticePlotNews), nullptr);
    ASSERT_EQ(registry().objects().get(kNoticeHanako), nullptr);
    // Only requests for this one conversation count, since the fixture may have loaded others. The
    // ids are compared without regard to case.
    const auto loads = [&] {
        int n = 0;
        for (const auto &r : server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Chat::getConversation)))
            n += kx::json::readString(r.body, "ConversationID").compare(kNoticePlotNews, Qt::CaseInsensitive) == 0;
        return n;
    };
    const Json frame = noticeFrame(kNoticeHanako, kNoticePlotNews, QStringLiteral("From the desktop's side"));
    // Sent over the socket and not through receive(), so the path from the channel to the listener
    // is covered too.
    ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(frame.dump())), 1);
    // The number moves from 0 to 1 although nothing is shown, which tells that the listener has
    // come as far as showing.
    ASSERT_TRUE(waitFor([&] { return notices().nextNotificationId() == 1; }));
    ASSERT_TRUE(waitFor([&] { return registry().conversations().getById(kNoticePlotNews) != nullptr; }));
    EXPECT_NE(registry().objects().get(kNoticeHanako), nullptr);
    EXPECT_EQ(loads(), 1);
    // A direct call must report false, and the id 7 must not be remembered, as there is no
    // notification that could be removed later.
    EXPECT_FALSE(notices().showNotification(7, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("{}")));
    EXPECT_TRUE(notices().conversationByNotificationId().isEmpty());
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
}

} // namespace
} // namespace kxtest
