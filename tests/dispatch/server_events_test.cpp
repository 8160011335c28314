// Every server event pushed by the stand-in server over the WebSocket to a
// client running the real caches: its cache change and change-bus event, the
// screen it opens on the navigator, or the call it hands to a later part of
// the app.
#include "dispatch_fixture.h"

#include "endpoint_handlers.h"
#include "helpers/contact_utils.h"
#include "helpers/utils.h"
#include "models/user_setting.h"
#include "platform/overlay.h"
#include "platform/permissions.h"
#include "registry.h"
#include "views/screens/share/manage_access_list_screen.h"

#include <QLabel>

namespace kxtest {
namespace {

using kx::ObjectEventId::KeyScreenRefresh;
namespace G = kx::EndpointGuid;

// Pushes server events over the WebSocket to a client with real caches and checks what they
// change, announce or open. The bulk is a table in which a row prepares state, builds its events,
// tells when the effect has arrived and checks it; one parameterised test runs those steps in that
// order. Small builders make the rows that differ only in kind or wording. The fixture notes bus
// events as "key value" text, which the checks compare exactly, so an extra announcement fails
// too. Two tests outside the table cover a malformed event and events without a navigator.
const QString kKitchenBucket = QStringLiteral("0b508c3f-e69e-4ba6-aeb7-ad32597cd20d");
const QString kSeeds = QStringLiteral("b3000000-0000-4000-8000-000000000010");
// No test here puts this object in the cache, so events about it take the path for an unknown
// object.
const QString kLost = QStringLiteral("b3000000-0000-4000-8000-0000000000ee");
const QString kClub = QStringLiteral("c2000000-0000-4000-8000-000000000009");
// The client does not hold this conversation when its event arrives.
const QString kOtherConversation = QStringLiteral("c2000000-0000-4000-8000-000000000002");
const QString kStartMessage = QStringLiteral("m3000000-0000-4000-8000-000000000003");
const QString kDefaultView = QString::fromLatin1(kx::Routes::kDefaultViewType);
const QString kAvatar = QStringLiteral("f0000000-0000-4000-8000-0000000000aa");

// The cases take the fixture by reference and the fixture is parameterised by the case, so both
// names have to be known before either is defined.
class ServerEventsTest;

struct Case;
// GoogleTest uses this to print a parameter. Without it, a failing case would be shown as the raw
// bytes of its functions.
void PrintTo(const Case &c, std::ostream *out);

// One row of the table. The runner tests prepare and check before calling them, so {} may stand
// for either; events and done are called without a test and must be given.
struct Case {
    const char *name;
    // Runs before the bus record is cleared, so what it announces itself does not count as an
    // effect.
    std::function<void(ServerEventsTest &)> prepare;
    // Built when the case runs, not with the table, because many events copy objects from the
    // server state of the running test.
    std::function<std::vector<ServerEvent>(ServerEventsTest &)> events;
    // The effect has arrived (checked while the event loop runs).
    std::function<bool(ServerEventsTest &)> done;
    // Runs once, after done has held. It may push further events itself, as the object view case
    // does.
    std::function<void(ServerEventsTest &)> check;
};

class ServerEventsTest : public DispatchFixture, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // The targets open the app's real screens and only record the live-location switch, so
        // both routes and device calls can be checked.
        registry().setScreens(&targets);
    }
    void TearDown() override { DispatchFixture::TearDown(); }

    // Cases change this model in place and then save what a second call returns, so they depend on
    // the cache handing out the same object both times.
    kx::ConversationModelPtr team() { return conversations().getById(kTeam); }
    // Static, so that the row builders can use it with no test at hand. Only the kind is set; a
    // case fills in the fields its event carries.
    static ServerEvent event(const char *kind)
    {
        ServerEvent e;
        e.typeId = QString::fromLatin1(kind);
        return e;
    }

    RecordingTargets targets;
    // The device's contacts: none, counted.
    struct CountingContacts : kx::PhoneContacts {
        int reads = 0;
        // An empty address book is enough: the case asks whether the contacts were read, not what
        // became of them.
        QCoro::Task<Json> readContacts() override
        {
            ++reads;
            co_return Json::array();
        }
    } contacts;
    kx::FakePermissionService permissions;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

std::vector<ServerEvent> one(ServerEvent e) { return {std::move(e)}; }

// For rows with no effect to wait for. It may hold at once because pushEvent() has already waited
// until the channel handled the frame.
bool always(ServerEventsTest &) { return true; }

// Expects no bus event, no route and no request to the server; the setup cleared the request log
// at its end, so a count of 0 is exact. The lambdas outlive this call inside the static table, so
// they capture the kind by value.
Case nothingHappens(const char *name, const char *kind)
{
    return {name,
            {},
            [kind](ServerEventsTest &) { return one(ServerEventsTest::event(kind)); },
            always,
            [](ServerEventsTest &t) {
                EXPECT_EQ(t.bus, QStringList());
                EXPECT_EQ(t.topRoute(), QStringLiteral("/home"));
                EXPECT_EQ(t.server->requests().size(), 0);
            }};
}

// An access event names an object and its owner, and both are announced under the event's own
// kind, the object first. That is why done waits for two entries. The setup does not load the
// Kitchen, so finding it in the cache shows that the event had it fetched.
Case accessReload(const char *name, const char *kind)
{
    return {name,
            {},
            [kind](ServerEventsTest &) {
                auto e = ServerEventsTest::event(kind);
                e.aclItem = Json{{"ObjectID", kx::ss(kKitchen)}, {"ObjectOwnerID", kx::ss(kMe)}};
                return one(e);
            },
            [](ServerEventsTest &t) { return t.bus.size() == 2; },
            [kind](ServerEventsTest &t) {
                EXPECT_EQ(t.bus, (QStringList{t.ev(kind, kKitchen), t.ev(kind, kMe)}));
                EXPECT_TRUE(t.objects().exist(kKitchen));
            }};
}

Case objectRefresh(const char *name, const char *kind)
{
    // Renamed on the server only. The client's copy, loaded in the setup, keeps the old name until
    // something fetches the object again.
    return {name, [](ServerEventsTest &t) { t.onServer(kGarden)["Name"] = "Garden (server)"; },
            [kind](ServerEventsTest &) {
                auto e = ServerEventsTest::event(kind);
                // The id of the object to refresh travels in the conversation field, and the event
                // brings no new data with it.
                e.conversationId = kGarden;
                return one(e);
            },
            [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
            [](ServerEventsTest &t) {
                // Whichever refresh kind came in, listeners hear the ordinary ObjectChanged key.
                EXPECT_EQ(t.bus, QStringList{t.ev(SE::ObjectChanged, kGarden)});
                EXPECT_EQ(t.objects().get(kGarden)->name, QStringLiteral("Garden (server)"));
            }};
}

// The toast reads as the type in lower case, a colon and the body: "ERROR" with "Disk full" gives
// "error: Disk full". The type is optional so that a row can leave it out altogether, which gives
// "info: Disk full".
Case serverAlert(const char *name, std::optional<QString> alertType, const QString &shown)
{
    return {name,
            {},
            [alertType](ServerEventsTest &t) {
                auto e = ServerEventsTest::event(SE::ServerAlert);
                e.alertType = alertType;
                e.body = QStringLiteral("Disk full");
                e.objectInfo = t.onServer(kGarden);
                e.viewTypeId = kDefaultView;
                return one(e);
            },
            // The stand-in toast service reports the toast shown, so its
            // callback opens the event's object.
            [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/object_view"); },
            [shown](ServerEventsTest &t) {
                EXPECT_EQ(t.shown, QStringList{shown});
                EXPECT_EQ(t.topArguments().value("ObjectID").toString(), kGarden);
            }};
}

const std::vector<Case> &cases()
{
    // Built once, on the first call, and kept for the whole run; the rows must therefore hold
    // nothing that belongs to a single test.
    static const std::vector<Case> table = {
        nothingHappens("Ignored", SE::Ignored),
        {"ObjectAddedToList",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ObjectAddedToList);
             e.objectInfo = t.onServer(kKitchen);
             e.listName = QStringLiteral("CHAT_LIST");
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ObjectAddedToList, kKitchen)});
             // The object handed to the listeners names the list it joined, so they can tell which
             // list to update.
             EXPECT_EQ(t.lastObject->listName.value_or(QString()), QStringLiteral("CHAT_LIST"));
             EXPECT_TRUE(t.objects().existObjectInChatList(kKitchen));
         }},
        {"MessageDeleted",
         [](ServerEventsTest &t) {
             // The messages are one unit of time apart, m1 at kNow + 1 and m2 at kNow + 2, which
             // makes m2 the newest.
             for (int i = 1; i <= 2; ++i)
                 await(t.messages().add(
                     kx::MessageModel::fromJson(t.chatFrame(QStringLiteral("m%1").arg(i), kBob, kNow + i))));
             // The conversation is made to show m2 as its last message, so that deleting it leaves
             // something to correct.
             t.team()->lastMessage = kx::MessageModel::fromJson(t.chatFrame(QStringLiteral("m2"), kBob, kNow + 2));
             await(t.conversations().save(t.team(), false));
         },
         [](ServerEventsTest &t) {
             auto e = t.event(SE::MessageDeleted);
             e.conversationId = kTeam;
             e.deletedMessageId = QStringLiteral("m2");
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_FALSE(t.messages().get(QStringLiteral("m2")));
             // The last message falls back to the newest one left, here m1.
             EXPECT_EQ(t.team()->lastMessage->messageID, QStringLiteral("m1"));
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ConversationChanged, kTeam)});
         }},
        {"MessagePinned",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::MessagePinned);
             e.conversationId = kTeam;
             // The id is sent in capitals and expected back as "m-pin": ids are lowered when the
             // message is read.
             e.pinMessage = Json{{"MessageID", "M-PIN"}, {"Body", "look"}, {"UnixTime", kNow}};
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             ASSERT_TRUE(t.team()->pinMessage);
             EXPECT_EQ(t.team()->pinMessage->messageID, QStringLiteral("m-pin"));
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ConversationChanged, kTeam)});
         }},
        {"MessageUnpinned",
         [](ServerEventsTest &t) {
             // Something has to be pinned first, or the check for an empty pin would pass without
             // the event doing anything.
             t.team()->pinMessage = kx::MessageModel::fromJson(Json{{"MessageID", "m-pin"}, {"UnixTime", kNow}});
             await(t.conversations().save(t.team(), false));
         },
         [](ServerEventsTest &t) {
             auto e = t.event(SE::MessageUnpinned);
             e.conversationId = kTeam;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_FALSE(t.team()->pinMessage);
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ConversationChanged, kTeam)});
         }},
        {"SubObjectCreated",
         [](ServerEventsTest &t) {
             // Saves an empty list belonging to the Garden. The new child names the Garden as its
             // parent, and this gives it a list to be added to.
             await(t.objects().saveObjectListToLocal(QStringLiteral("GARDEN_ITEMS"), {}, {}, kMe, kGarden));
         },
         [](ServerEventsTest &t) {
             auto e = t.event(SE::SubObjectCreated);
             // A copy of the Kitchen with its own id, parent and name. The server's state has no
             // Seeds object, so the client can only have it from the event.
             Json seeds = t.onServer(kKitchen);
             seeds["ObjectID"] = kx::ss(kSeeds);
             seeds["ParentID"] = kx::ss(kGarden);
             seeds["Name"] = "Seeds";
             e.objectInfo = seeds;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::SubObjectCreated, kSeeds)});
             EXPECT_TRUE(t.objects().getObjectsOfList(QStringLiteral("GARDEN_ITEMS"))->any(kSeeds));
             ASSERT_TRUE(t.objects().get(kSeeds));
             EXPECT_EQ(t.objects().get(kSeeds)->name, QStringLiteral("Seeds"));
         }},
        nothingHappens("ListChanged", SE::ListChanged),
        {"ConversationChanged",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ConversationChanged);
             e.conversationId = kTeam;
             e.title = QStringLiteral("Renamed");
             e.unreadCount = 7;
             // The title and the unread count come in one event, and both must reach the cached
             // conversation.
             return one(e);
         },
         [](ServerEventsTest &t) { return t.bus.size() == 2; },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.team()->title, QStringLiteral("Renamed"));
             EXPECT_EQ(t.team()->unreadCount, 7);
             // The cache announces its save; the dispatch the event itself.
             EXPECT_EQ(t.bus, QStringList(2, t.ev(SE::ConversationChanged, kTeam)));
         }},
        {"ConversationChangedNotCached",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ConversationChanged);
             e.conversationId = kOtherConversation;
             e.title = QStringLiteral("Renamed");
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ConversationChanged, QStringLiteral("<none>"))});
             // An event for an unknown conversation does not create one in the cache.
             EXPECT_FALSE(t.conversations().getById(kOtherConversation));
         }},
        {"ConversationCreated",
         [](ServerEventsTest &t) {
             // A group the client holds but its stored chat list does not.
             Json club = t.onServer(kTeam);
             club["ObjectID"] = kx::ss(kClub);
             club["Name"] = "Club";
             club.erase("ContentConversationID");
             t.server->state().objects[kx::ss(kClub)] = club;
             // Loaded before the server's chat list gains the group, so the client knows the
             // object while its own list, stored during the setup, still lacks it.
             ASSERT_TRUE(await(t.objects().getLazyObject(kClub)));
             t.server->state().lists[kx::ss(kMe)]["CHAT_LIST"].push_back(kx::ss(kClub));
             t.bus.clear();
         },
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ConversationCreated);
             // Sent in capitals, though the cache and the list hold the id in lower case; the
             // group must still be found.
             e.conversationId = kClub.toUpper();
             return one(e);
         },
         [](ServerEventsTest &t) { return t.bus.contains(t.ev(SE::ListChanged, QStringLiteral("CHAT_LIST"))); },
         [](ServerEventsTest &t) {
             EXPECT_TRUE(t.objects().existObjectInChatList(kClub));
             // Other announcements may come before it, so the list change is checked as the last
             // entry and not as the only one.
             EXPECT_EQ(t.bus.last(), t.ev(SE::ListChanged, QStringLiteral("CHAT_LIST")));
         }},
        {"AvatarChanged",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::AvatarChanged);
             // Only the id and the avatar are sent; the rest of the cached Garden is not part of
             // the event.
             e.objectInfo = Json{{"ObjectID", kx::ss(kGarden)}, {"AvatarID", kx::ss(kAvatar)}};
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::AvatarChanged, kGarden)});
             // Reading the object back from disk proves that the avatar was stored and not merely
             // set on the model in memory.
             t.reopenFromDisk();
             EXPECT_EQ(t.objects().get(kGarden)->avatarID.value_or(QString()), kAvatar);
         }},
        {"ObjectDeleted",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ObjectDeleted);
             e.objectId = kGarden;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ObjectDeleted, kGarden)});
             // Compares pointers: listeners receive the cached model itself, not a copy.
             EXPECT_EQ(t.lastObject, t.objects().get(kGarden));
             // The dispatch only announces the deletion; the object is still in the cache
             // afterwards.
             EXPECT_TRUE(t.objects().exist(kGarden));
         }},
        {"ObjectDeletedNotCached",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ObjectDeleted);
             e.objectId = kLost;
             // With nothing cached, the event is the one source for the type, so it has to send it
             // along.
             e.objectTypeId = kKitchenBucket;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ObjectDeleted, kLost)});
             // Listeners still get an object, made from the event's id and type, and it is not
             // added to the cache.
             EXPECT_EQ(t.lastObject->objectTypeID, kKitchenBucket);
             EXPECT_FALSE(t.objects().exist(kLost));
         }},
        {"ObjectAnnounced",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ObjectAnnounced);
             // Only an id is sent, so the Kitchen's name has to come from the server. The row
             // waits for the cache and makes no claim about the bus.
             e.objectId = kKitchen;
             return one(e);
         },
         [](ServerEventsTest &t) { return t.objects().exist(kKitchen); },
         [](ServerEventsTest &t) { EXPECT_EQ(t.objects().get(kKitchen)->name, QStringLiteral("Kitchen")); }},
        {"ObjectChanged",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ObjectChanged);
             // The event carries the new name itself, and the server's Garden is not renamed, so
             // "Garden 2" cannot come from a fetch.
             e.objectInfo = Json{{"ObjectID", kx::ss(kGarden)}, {"Name", "Garden 2"}};
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ObjectChanged, kGarden)});
             EXPECT_EQ(t.objects().get(kGarden)->name, QStringLiteral("Garden 2"));
         }},
        {"ContactOnline",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ContactOnline);
             e.userId = kBob;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ContactOnline, kBob)});
             EXPECT_EQ(t.objects().get(kBob)->onlineStatus, QStringLiteral("online"));
         }},
        {"ContactOfflineByBody",
         [](ServerEventsTest &t) { t.objects().get(kBob)->onlineStatus = QStringLiteral("online"); },
         [](ServerEventsTest &t) {
             auto e = t.event(SE::ContactOffline);
             // The contact is named in the body and the user field is left empty, so the dispatch
             // has to accept either. Bob is set online beforehand to make "offline" a real change.
             e.body = kBob;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.bus, QStringList{t.ev(SE::ContactOffline, kBob)});
             EXPECT_EQ(t.objects().get(kBob)->onlineStatus, QStringLiteral("offline"));
         }},
        accessReload("Access1", SE::Access[0]),
        accessReload("Access2", SE::Access[1]),
        accessReload("Access3", SE::Access[2]),
        objectRefresh("ObjectRefresh1", SE::ObjectRefresh[0]),
        objectRefresh("ObjectRefresh2", SE::ObjectRefresh[1]),
        objectRefresh("ObjectRefresh3", SE::ObjectRefresh[2]),
        {"RemovedFromConversation",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::RemovedFromConversation);
             // News is in the chat list from the setup, and Team stays there to show that only the
             // named conversation is taken out.
             e.conversationId = kNews;
             return one(e);
         },
         [](ServerEventsTest &t) { return !t.bus.isEmpty(); },
         [](ServerEventsTest &t) {
             // The announcement is a refresh of the chat list's screen, not a change of the
             // conversation.
             EXPECT_EQ(t.bus, QStringList{KeyScreenRefresh + QStringLiteral(" CHAT_LIST")});
             EXPECT_FALSE(t.objects().existObjectInChatList(kNews));
             EXPECT_TRUE(t.objects().existObjectInChatList(kTeam));
         }},
        {"SettingsChanged",
         [](ServerEventsTest &t) {
             kx::testserver::endpointState(*t.server).userSettings[kMe] = Json{{"Language", "de"}};
         },
         [](ServerEventsTest &t) {
             // Another user's settings first: only mine are reloaded.
             auto other = t.event(SE::SettingsChanged);
             other.objectId = kBob;
             auto mine = t.event(SE::SettingsChanged);
             mine.objectId = kMe;
             // Bob's event goes first on purpose: once my language has arrived his has long been
             // handled, and a reload for him would show in the request count.
             return std::vector<ServerEvent>{other, mine};
         },
         [](ServerEventsTest &) { return kx::Data::userSettings()->language == QLatin1String("de"); },
         [](ServerEventsTest &t) {
             // Two events but one request, which is mine.
             EXPECT_EQ(t.server->requestsTo(QString::fromLatin1(G::General::getUserSettingsRequest)).size(), 1);
         }},
        {"StartLiveLocation",
         {},
         [](ServerEventsTest &t) { return one(t.event(SE::StartLiveLocation)); },
         [](ServerEventsTest &t) { return !t.targets.calls.isEmpty(); },
         [](ServerEventsTest &t) { EXPECT_EQ(t.targets.calls, QStringList{QStringLiteral("live:on")}); }},
        {"OpenQrScanner",
         {},
         [](ServerEventsTest &t) { return one(t.event(SE::OpenQrScanner)); },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/qrcode"); },
         {}},
        {"OpenNfcReader",
         {},
         [](ServerEventsTest &t) { return one(t.event(SE::OpenNfcReader)); },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/nfc_reader"); },
         {}},
        {"OpenObjectViewWithInfoAndId",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::OpenObjectView);
             // Garden is given as full info and Kitchen as an id, to settle which wins when an
             // event has both.
             e.objectInfo = t.onServer(kGarden);
             e.objectId = kKitchen;
             // The view type is sent in capitals and expected in lower case among the route's
             // arguments.
             e.viewTypeId = kDefaultView.toUpper();
             return one(e);
         },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/object_view"); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.topArguments().value("ObjectID").toString(), kGarden);
             EXPECT_EQ(t.topArguments().value("ViewTypeID").toString(), kDefaultView);
             // A later event's load comes back after any load of the first.
             auto later = t.event(SE::ObjectAnnounced);
             later.objectId = kBobShop;
             ASSERT_TRUE(t.pushEvent(later));
             ASSERT_TRUE(t.waitFor([&] { return t.objects().exist(kBobShop); }));
             // One view was opened, not one for the info and one for the id, and the Kitchen was
             // never loaded.
             EXPECT_EQ(t.routesNamed(QStringLiteral("/object_view")), 1);
             EXPECT_FALSE(t.objects().exist(kKitchen));
         }},
        {"OpenObjectViewById",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::OpenObjectView);
             // Without info the object has to be fetched by its id. The Kitchen is not cached
             // beforehand, so the last check shows that it was.
             e.objectId = kKitchen;
             e.viewTypeId = kDefaultView;
             return one(e);
         },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/object_view"); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.topArguments().value("ObjectID").toString(), kKitchen);
             EXPECT_TRUE(t.objects().exist(kKitchen));
         }},
        {"OpenChatMessage",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::OpenChatMessage);
             // The conversation id reaches the route in lower case, and the message id becomes the
             // message the chat starts at.
             e.conversationId = kTeam.toUpper();
             e.messageId = kStartMessage;
             return one(e);
         },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("/chat"); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.topArguments().value("ConversationID").toString(), kTeam);
             EXPECT_EQ(t.topArguments().value("StartMessageID").toString(), kStartMessage);
         }},
        {"MergeContacts",
         [](ServerEventsTest &t) {
             // Merging depends on the user's setting and on permission to read contacts, so both
             // are granted before the event; only this row needs the fake services.
             kx::Data::userSettings()->autoMergeContacts = true;
             t.permissions.statuses[kx::DevicePermission::Contacts] = kx::PermissionStatus::Granted;
             kx::Registry::instance().setPermissions(&t.permissions);
             kx::Registry::instance().setPhoneContacts(&t.contacts);
         },
         [](ServerEventsTest &t) { return one(t.event(SE::MergeContacts)); },
         [](ServerEventsTest &t) { return t.contacts.reads == 1; },
         {}},
        {"OpenManageAccess",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::OpenManageAccess);
             e.objectInfo = t.onServer(kGarden);
             return one(e);
         },
         [](ServerEventsTest &t) {
             // Recognised by the class of the page, since the check is about the screen itself and
             // not its route name.
             return qobject_cast<kx::ManageAccessListScreen *>(t.navigator->currentPage()) != nullptr;
         },
         [](ServerEventsTest &t) {
             const QVariantMap args = t.topArguments();
             EXPECT_EQ(args.value("ObjectID").toString(), kGarden);
             // The event names no type or owner separately; both arguments are taken from the
             // Garden's info.
             EXPECT_EQ(args.value("ObjectTypeID").toString(), kKitchenBucket);
             EXPECT_EQ(args.value("ObjectOwnerID").toString(), kMe);
         }},
        {"OpenComments",
         {},
         [](ServerEventsTest &t) {
             auto e = t.event(SE::OpenComments);
             e.objectInfo = t.onServer(kGarden);
             return one(e);
         },
         [](ServerEventsTest &t) { return t.topRoute() == QLatin1String("reaction"); },
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.topArguments().value("ObjectID").toString(), kGarden);
             EXPECT_EQ(t.topArguments().value("Tab").toInt(), 0);
         }},
        {"TokenExpired",
         {},
         [](ServerEventsTest &t) { return one(t.event(SE::TokenExpired)); },
         [](ServerEventsTest &t) { return kx::topDialog(t.window.get()) != nullptr; },
         [](ServerEventsTest &t) {
             // Only the dialog's presence and wording are checked here; closing it and signing out
             // belong to the test on the app root.
             kx::DialogLayer *dialog = kx::topDialog(t.window.get());
             auto *text = dialog->findChild<QLabel *>(QStringLiteral("kxExpiredSignInText"));
             ASSERT_NE(text, nullptr);
             EXPECT_EQ(text->text(), QStringLiteral("Authentication has expired. Please log in again"));
             EXPECT_NE(dialog->findChild<QWidget *>(QStringLiteral("kxExpiredSignInCheck")), nullptr);
         }},
        serverAlert("ServerAlertError", QStringLiteral("ERROR"), QStringLiteral("error: Disk full")),
        serverAlert("ServerAlertWarning", QStringLiteral("warning"), QStringLiteral("warning: Disk full")),
        serverAlert("ServerAlertWithoutType", std::nullopt, QStringLiteral("info: Disk full")),
        {"ServerAlertOnTheDesktopShowsNothing",
         [](ServerEventsTest &) { kx::Registry::instance().setSystemToast(nullptr); },
         [](ServerEventsTest &t) {
             // The same kind of event as in the alert rows, with an object and a view to open.
             // There the toast's callback opens the object; here the preparation has removed the
             // toast service, so no callback can run.
             auto e = t.event(SE::ServerAlert);
             e.alertType = QStringLiteral("error");
             e.body = QStringLiteral("Disk full");
             e.objectInfo = t.onServer(kGarden);
             e.viewTypeId = kDefaultView;
             return one(e);
         },
         always,
         [](ServerEventsTest &t) {
             EXPECT_EQ(t.topRoute(), QStringLiteral("/home"));
             // No toast band of the app's own steps in for the missing service.
             EXPECT_TRUE(t.window->findChildren<kx::ToastBand *>().isEmpty());
         }},
    };
    return table;
}

// Runs one row. Preparation comes first, its traces are cleared, the events are pushed one by one,
// and the check follows once the effect has arrived.
TEST_P(ServerEventsTest, PushedEventTakesEffect)
{
    const Case &c = GetParam();
    if (c.prepare) c.prepare(*this);
    // A failed ASSERT inside prepare leaves only that function, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    bus.clear();
    // Each push waits until its frame has been handled, which keeps the events in order.
    for (const auto &e : c.events(*this)) ASSERT_TRUE(pushEvent(e)) << e.typeId.toStdString();
    // Loads, saves and route changes can finish after the frame, so the effect is polled with the
    // event loop running.
    ASSERT_TRUE(waitFor([&] { return c.done(*this); }));
    if (c.check) c.check(*this);
}

// GoogleTest builds the test names from these, so a row's name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, ServerEventsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST_F(DispatchFixture, AFailingEventIsLoggedMaskedAndTheNextOneIsHandled)
{
    // An object id that is not text.
    Json bad = ServerEvent(QString::fromLatin1(SE::ObjectDeleted)).toJson(kNow);
    // A number where text is expected makes reading the event fail at this field.
    bad["ObjectID"] = 42;
    // Sent along only to see what the log does with it.
    bad["AuthToken"] = "secret-123";
    // The push still succeeds: the frame counts as handled although its event failed.
    ASSERT_TRUE(push(bad));

    ServerEvent next;
    next.typeId = QString::fromLatin1(SE::ObjectDeleted);
    next.objectId = kLost;
    ASSERT_TRUE(pushEvent(next));
    ASSERT_TRUE(waitFor([&] { return !bus.isEmpty(); }));
    // Only the second event shows up, so the first announced nothing and did not stop the
    // dispatch.
    EXPECT_EQ(bus, QStringList{ev(SE::ObjectDeleted, kLost)});

    QStringList severe;
    // The log is shared with other parts of the app, so records are picked by level and by the
    // handler's name. Exactly one must remain.
    for (const auto &r : kx::Utils::records())
        if (r.level == kx::LogLevels::SEVERE && r.message.contains(QLatin1String("MessageServerHandler")))
            severe << r.message;
    ASSERT_EQ(severe.size(), 1);
    // The entry names the field at fault and shows the mask where the token's value stood.
    EXPECT_TRUE(severe[0].contains(QLatin1String("ObjectID")));
    EXPECT_TRUE(severe[0].contains(kx::Utils::kMask));
    EXPECT_FALSE(severe[0].contains(QLatin1String("secret-123")));
}

TEST_F(DispatchFixture, ScreensOpenOnlyWithANavigator)
{
    // The navigator lives inside the window and dies with it, so the registry's pointer is cleared
    // right after, before the event loop runs again. The fixture's teardown repeats both steps,
    // which does no harm on null.
    window.reset();
    kx::Registry::instance().setNavigator(nullptr);
    ServerEvent comments(QString::fromLatin1(SE::OpenComments));
    // All four kinds are sent with the Garden's info, so the screens that work on an object are
    // not held back by a missing one.
    comments.objectInfo = onServer(kGarden);
    for (const char *kind : {SE::OpenQrScanner, SE::OpenManageAccess, SE::OpenComments, SE::TokenExpired}) {
        ServerEvent e = comments;
        e.typeId = QString::fromLatin1(kind);
        ASSERT_TRUE(pushEvent(e)) << kind;
    }
    // Nothing was opened and nothing failed. (The channel's count of
    // resent messages is logged at that level too: the home frame's view
    // report waits for the connection.)
    for (const auto &r : kx::Utils::records()) {
        if (r.message.contains(QLatin1String("_resendMissedMessage"))) continue;
        // With no route stack left to inspect, the log is the evidence: an event that failed in
        // the handler would leave a severe record.
        EXPECT_NE(r.level, kx::LogLevels::SEVERE) << r.message.toStdString();
    }
}

} // namespace
} // namespace kxtest
