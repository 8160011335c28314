// Contact, place, trace, object and conversation messages: what each raw map
// shows (the plans), objects the cache lacks loaded from the stand-in server
// in one batch, and the rows and questions clicked as a person would.
#include "content_fixture.h"
#include "models/conversation_model.h"
#include "platform/dialogs.h"
#include "platform/location_picker.h"
#include "platform/navigator.h"
#include "platform/view_sheets.h"
#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/string_helper.h"
#include "screenshots.h"
#include "server_state.h"
#include "spawn.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/map/location_trace.h"
#include "views/widgets/message/conversation_item_tile.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_contact.h"
#include "views/widgets/message/message_conversation.h"
#include "views/widgets/message/message_location.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/message/message_object_view.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/hash_taggable_text.h"

#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <gtest/gtest.h>

namespace kxtest::content {
namespace {

// Type ids as they stand in a message's or object's map. The widget tests rely on the message
// kinds to make MessageBody pick the matching widget; the plan tests mostly call the message
// classes directly.
const char *const kCoContactKind = "22f2f2a0-dc6b-11ea-b0dc-15ace38c5d15";
const char *const kCoPlaceKind = "4bdd5f50-dc68-11ea-9fce-5302a705e738";
const char *const kCoTraceKind = "c8f44168-0765-4171-9aee-ca711b3ca62c";
const char *const kCoObjectsKind = "b8665b91-aec8-4dd9-8f43-7310de456f1b";
const char *const kCoContactQuestion = "e4044aec-b7fd-406e-a043-e08e166f7434";
const char *const kCoPlaceQuestion = "20a0ce4b-a236-4e96-9629-45a3af5f62ea";
const char *const kCoUserType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";
const char *const kCoBucketType = "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d";
const char *const kCoGroupType = "24c0c6ac-101b-460c-b34d-3de1163f2058";
// The request that loads objects by id. Tests use it to count loads and to aim a fault at that one
// endpoint.
const char *const kCoGetObjects = "09B8DE61-7450-4B7A-9320-C43A637E70E0";

// People end in d1 and d2, places in e1 and e2, so a failed comparison shows at once which sort of
// object was mixed up.
const QString kCoZoe = QStringLiteral("ab12cd34-0000-4000-8000-0000000000d1");
const QString kCoTeo = QStringLiteral("ab12cd34-0000-4000-8000-0000000000d2");
const QString kCoOrchard = QStringLiteral("ab12cd34-0000-4000-8000-0000000000e1");
const QString kCoAllotment = QStringLiteral("ab12cd34-0000-4000-8000-0000000000e2");

// Builds a message from its raw map, the way one arrives from the server, so that the tests cover
// the reading of the map as well.
kx::MessageModelPtr coMessage(const char *kind, Json extra, const char *body = "Body text")
{
    Json map = {{"MessageID", "m-co"}, {"UUID", "u-co"}, {"TypeID", kind}, {"SenderID", "sender"}, {"Body", body}};
    // Runs after the base keys are set, so a case can replace one of them, such as "Body", as well
    // as add its payload.
    for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
    return kx::MessageModel::fromJson(std::move(map));
}

// An entry of a contact list names its person by "UID", while an object map uses "ObjectID"; the
// two helpers are not interchangeable.
Json coPerson(const QString &id, const char *name, const char *publicId)
{
    return Json{{"UID", kx::ss(id)}, {"Name", name}, {"KavendrixId", publicId}};
}

// The default type is one that shows a content conversation; pass the group type to get a chat.
// The owner is Zoë in either case.
Json coObject(const QString &id, const char *name, const char *type = kCoBucketType)
{
    return Json{{"ObjectID", kx::ss(id)},
                {"ObjectTypeID", type},
                {"ObjectOwnerID", kx::ss(kCoZoe)},
                {"Name", name},
                {"Security", "public"}};
}

// Makes the person as a model, the form in which the cache and the contact chooser hand people
// over, where coPerson makes the raw entry inside a message.
kx::ObjectModelPtr coUser(const QString &id, const char *name, const char *publicId)
{
    auto o = kx::ObjectModel::empty(id);
    o->objectTypeID = QString::fromLatin1(kCoUserType);
    o->name = QString::fromUtf8(name);
    o->kavendrixId = QString::fromLatin1(publicId);
    return o;
}

// Joins each row to one text such as "Zoë|ID: zoe", so one comparison covers the number of rows,
// their order and both lines.
QStringList coTitles(const kx::ContactMessage::Plan &p)
{
    QStringList out;
    for (const auto &r : p.rows) out << r.title + QLatin1Char('|') + r.subtitle;
    return out;
}

// --- plans, without a window ---

TEST(ContactObjectMessagePlan, ContactKeysCachedPersonsAndSkippedEntries)
{
    const Json zoe = coPerson(kCoZoe, "Zoë", "zoe");
    const Json teo = coPerson(kCoTeo, "Teo", "teo");
    struct Case {
        const char *name;
        Json extra;
        QStringList rows;
        // Whether the message falls back to its body text in place of rows.
        bool body;
    };
    // The order of the keys is "Contacts", then "FormValue" or "Contact". An empty list is a valid
    // answer and draws nothing, but a list whose entries are all unreadable shows the body, so the
    // reader still sees something. A numeric UID such as 7 counts as unreadable.
    const Case cases[] = {
        {"the list wins over the single map",
         {{"Contacts", Json::array({zoe})}, {"Contact", teo}},
         {QStringLiteral("Zoë|ID: zoe")},
         false},
        {"a map in place of the list gives one row", {{"Contacts", zoe}}, {QStringLiteral("Zoë|ID: zoe")}, false},
        {"a form answer's list",
         {{"FormValue", Json::array({zoe, teo})}},
         {QStringLiteral("Zoë|ID: zoe"), QStringLiteral("Teo|ID: teo")},
         false},
        {"the single map alone", {{"Contact", teo}}, {QStringLiteral("Teo|ID: teo")}, false},
        {"no payload shows the body", Json::object(), {}, true},
        {"an entry without a text id is skipped",
         {{"Contacts", Json::array({{{"Name", "Nobody"}}, {{"UID", 7}, {"Name", "Seven"}}, teo})}},
         {QStringLiteral("Teo|ID: teo")},
         false},
        {"an empty list draws nothing", {{"Contacts", Json::array()}}, {}, false},
        {"only unreadable entries show the body", {{"Contacts", Json::array({"x", 3})}}, {}, true},
        {"missing name and id read as empty",
         {{"Contact", {{"UID", kx::ss(kCoTeo)}}}},
         {QStringLiteral("|ID: ")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty lookup means nothing is cached, so titles can come just from the message
        // itself.
        const auto p = kx::ContactMessage::plan(*coMessage(kCoContactKind, c.extra), {});
        EXPECT_EQ(coTitles(p), c.rows);
        EXPECT_EQ(p.showBody, c.body);
        for (const auto &r : p.rows) EXPECT_EQ(r.tap, kx::ContactMessage::Tap::OpenObject);
    }
}

TEST(ContactObjectMessagePlan, CachedPersonWinsOverTheMessageCopy)
{
    const auto cached = coUser(kCoZoe, "Zoë Åkesson", "zoe.akesson");
    // Stands in for the object cache: it returns the held person for one id and null for others,
    // which is the signal to use the message's copy.
    const auto lookup = [&](const QString &id) { return id == kCoZoe ? cached : nullptr; };
    const auto p = kx::ContactMessage::plan(
        *coMessage(kCoContactKind,
                   {{"Contacts", Json::array({coPerson(kCoZoe, "Old name", "old"), coPerson(kCoTeo, "Teo", "teo")})}}),
        lookup);
    EXPECT_EQ(coTitles(p), (QStringList{QStringLiteral("Zoë Åkesson|ID: zoe.akesson"), QStringLiteral("Teo|ID: teo")}));
    // Compares pointers: the row must hold the cached object itself and not a copy with equal
    // fields.
    EXPECT_EQ(p.rows[0].object, cached);
    // The message's copy is a user object with the entry's fields.
    EXPECT_EQ(p.rows[1].object->objectTypeID, QString::fromLatin1(kCoUserType));
    EXPECT_EQ(p.rows[1].object->objectID, kCoTeo);
}

TEST(ContactObjectMessagePlan, PlacesReadCoordinatesAsNumbersOrNumericText)
{
    struct Case {
        const char *name;
        Json extra;
        bool body;
        double lat, lng;
    };
    // A missing coordinate reads as 0, but one that is present and unreadable makes the whole
    // place unusable. With "Latitude" 1, "latitude" 2 and "Longitude" 3 the result is 1, 3. Text
    // is trimmed before it is read, so " 47.25 " gives 47.25.
    const Case cases[] = {
        {"numbers", {{"Location", {{"Latitude", 47.5}, {"Longitude", 8.7}}}}, false, 47.5, 8.7},
        {"lower-case keys", {{"Location", {{"latitude", -33.9}, {"longitude", 151.2}}}}, false, -33.9, 151.2},
        {"upper case wins", {{"Location", {{"Latitude", 1}, {"latitude", 2}, {"Longitude", 3}}}}, false, 1, 3},
        {"numeric text", {{"Location", {{"Latitude", " 47.25 "}, {"Longitude", "8"}}}}, false, 47.25, 8},
        {"a form answer", {{"FormValue", {{"Latitude", 10}, {"Longitude", 20}}}}, false, 10, 20},
        {"no coordinates is the point 0, 0", {{"Location", Json::object()}}, false, 0, 0},
        {"text that is no number", {{"Location", {{"Latitude", "north"}, {"Longitude", 8}}}}, true, 0, 0},
        {"a coordinate of another type", {{"Location", {{"Latitude", true}, {"Longitude", 8}}}}, true, 0, 0},
        {"a place that is not a map", {{"Location", "nowhere"}}, true, 0, 0},
        {"no place", Json::object(), true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = kx::LocationMessage::placePlan(*coMessage(kCoPlaceKind, c.extra));
        EXPECT_EQ(p.showBody, c.body);
        // A place that shows the body has no meaningful coordinates, so there is nothing more to
        // compare.
        if (c.body) continue;
        EXPECT_DOUBLE_EQ(p.latitude, c.lat);
        EXPECT_DOUBLE_EQ(p.longitude, c.lng);
        EXPECT_EQ(p.body, QStringLiteral("Body text"));
        EXPECT_EQ(p.tap, kx::LocationMessage::Tap::OpenMap);
    }
    // A changed place is another preview.
    EXPECT_NE(kx::LocationMessage::placePlan(*coMessage(kCoPlaceKind, {{"Location", {{"Latitude", 1}}}})).identity,
              kx::LocationMessage::placePlan(*coMessage(kCoPlaceKind, {{"Location", {{"Latitude", 2}}}})).identity);
}

TEST(ContactObjectMessagePlan, TraceTimeFromTheLastPointElseTheMessage)
{
    // The message's own time, used when the last point offers none. It differs from the stamps in
    // the table, so a result shows which source was used.
    constexpr qint64 kCoUpdated = 1765000000000LL;
    const Json point = {{"Latitude", 47.5}, {"Longitude", 8.7}};
    // Copies the point and adds a stamp of whatever JSON type the case needs; the shared point
    // stays without one.
    const auto stamped = [&](Json stamp) {
        Json p = point;
        p["Timestamp"] = std::move(stamp);
        return p;
    };
    struct Case {
        const char *name;
        Json extra;
        bool body;
        qint64 time;
    };
    // Just the last point is looked at, even when an earlier one has a stamp. A real stamp is cut
    // and not rounded: 1.7e12 + 0.75 gives 1700000000000. Text is not accepted as a time, and
    // 1e300 does not fit into 64 bits, so both fall back to the message time.
    const Case cases[] = {
        {"traces without locations", {{"Traces", Json::array({point})}}, false, kCoUpdated},
        {"a real stamp 1.7e12", {{"Locations", Json::array({point, stamped(1.7e12)})}}, false, 1700000000000LL},
        {"a real stamp cut to whole ms",
         {{"Locations", Json::array({stamped(1.7e12 + 0.75)})}},
         false,
         1700000000000LL},
        {"an integer stamp", {{"Locations", Json::array({stamped(1766000000123LL)})}}, false, 1766000000123LL},
        {"a text stamp is no time", {{"Locations", Json::array({stamped("1766000000000")})}}, false, kCoUpdated},
        {"only the last point counts",
         {{"Locations", Json::array({stamped(1766000000000LL), point})}},
         false,
         kCoUpdated},
        {"empty locations", {{"Locations", Json::array()}}, false, kCoUpdated},
        {"a stamp beyond 64 bits", {{"Locations", Json::array({stamped(1e300)})}}, false, kCoUpdated},
        {"no list", {{"Locations", "soon"}}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json extra = c.extra;
        // Added here so that every case has a fallback time without repeating it in the table.
        extra["UpdatedAt"] = kCoUpdated;
        const auto p = kx::LocationMessage::tracePlan(*coMessage(kCoTraceKind, extra));
        EXPECT_EQ(p.showBody, c.body);
        if (c.body) continue;
        EXPECT_EQ(p.time, c.time);
        // The text must be made from the same time the plan reports, so the two cannot drift
        // apart.
        EXPECT_EQ(p.timeText, kx::StringHelper::formatTimestampToDateTime(c.time));
        EXPECT_EQ(p.tap, kx::LocationMessage::Tap::OpenTrace);
    }
    // No time above 0: no time line.
    EXPECT_TRUE(
        kx::LocationMessage::tracePlan(*coMessage(kCoTraceKind, {{"Traces", Json::array()}})).timeText.isEmpty());
}

TEST(ContactObjectMessagePlan, QuestionsChipsAndTheCurrentLocationSwitch)
{
    struct Case {
        const char *name;
        Json only;
        bool currentOnly;
    };
    // Just the text "1" and the integer 1 switch it on. The boolean true and the real number 1.0
    // do not, although both could be taken for one.
    const Case cases[] = {
        {"text one", "1", true},          {"number one", 1, true},     {"text zero", "0", false},
        {"true is not one", true, false}, {"missing", nullptr, false}, {"a real one", 1.0, false},
    };
    // Translates a single key and returns others unchanged, which makes it visible whether a label
    // went through translation: the place chip must read "Ort".
    const auto tr = [](const QString &key) {
        return key == QLatin1String("Select Location") ? QStringLiteral("Ort") : key;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json extra = Json::object();
        // A null in the table stands for a key that is absent, so it is left out and not sent as
        // null.
        if (!c.only.is_null()) extra["CurrentLocationOnly"] = c.only;
        const auto q = kx::LocationMessage::questionPlan(*coMessage(kCoPlaceQuestion, extra), tr);
        EXPECT_EQ(q.currentLocationOnly, c.currentOnly);
        EXPECT_EQ(q.chipText, QStringLiteral("Ort"));
        EXPECT_EQ(q.icon.codePoint, kx::LocationMessage::kPlaceIcon.codePoint);
        EXPECT_EQ(q.tap, kx::LocationMessage::Tap::PickLocation);
    }
    // The contact chip's label is not translated.
    const auto contact = kx::ContactMessage::questionPlan(*coMessage(kCoContactQuestion, Json::object(), "Who?"));
    EXPECT_EQ(contact.chipText, QStringLiteral("Select Contact"));
    EXPECT_EQ(contact.body, QStringLiteral("Who?"));
    EXPECT_EQ(contact.icon.codePoint, kx::ContactMessage::kPersonIcon.codePoint);
    EXPECT_EQ(contact.tap, kx::ContactMessage::Tap::PickContacts);
}

TEST(ContactObjectMessagePlan, ObjectsKeyPriorityAndSkippedEntries)
{
    const Json orchard = coObject(kCoOrchard, "Orchard");
    const Json allotment = coObject(kCoAllotment, "Allotment");
    struct Case {
        const char *name;
        Json extra;
        QStringList ids;
        bool body;
    };
    // "ObjectInfo" beats "Objects", which beats "FormValue". A single map under "Objects" is not
    // accepted, unlike "Contacts", where it gives one row. An entry whose Name is the number 5 is
    // dropped by itself and the orchard after it is still shown.
    const Case cases[] = {
        {"the single object wins",
         {{"ObjectInfo", orchard}, {"Objects", Json::array({allotment})}},
         {kCoOrchard},
         false},
        {"the list", {{"Objects", Json::array({orchard, allotment})}}, {kCoOrchard, kCoAllotment}, false},
        {"the list wins over a form value",
         {{"Objects", Json::array({allotment})}, {"FormValue", Json::array({orchard})}},
         {kCoAllotment},
         false},
        {"a form answer", {{"FormValue", Json::array({orchard})}}, {kCoOrchard}, false},
        {"no list", {{"Objects", orchard}}, {}, true},
        {"no payload", Json::object(), {}, true},
        {"an empty list draws nothing", {{"Objects", Json::array()}}, {}, false},
        {"entries without an id or of a wrong field type are skipped",
         {{"Objects", Json::array({{{"Name", "No id"}}, {{"ObjectID", kx::ss(kCoAllotment)}, {"Name", 5}}, orchard})}},
         {kCoOrchard},
         false},
        {"nothing readable shows the body", {{"Objects", Json::array({"x"})}}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reading and planning are two steps: read turns the map into objects once, and plan can
        // then be repeated with a different cache without parsing again.
        const auto payload = kx::ObjectViewMessage::read(*coMessage(kCoObjectsKind, c.extra));
        const auto p = kx::ObjectViewMessage::plan(payload, nullptr, std::nullopt, {});
        QStringList ids;
        for (const auto &r : p.rows) ids << r.object->objectID;
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(p.showBody, c.body);
    }
}

TEST(ContactObjectMessagePlan, CachedObjectsAndMissingIds)
{
    // The orchard is listed twice and the allotment once, to separate what is asked of the server
    // from what is drawn.
    const auto payload = kx::ObjectViewMessage::read(*coMessage(
        kCoObjectsKind, {{"Objects", Json::array({coObject(kCoOrchard, "Orchard"), coObject(kCoAllotment, "Old"),
                                                  coObject(kCoOrchard, "Orchard again")})}}));
    auto held = kx::ObjectModel::fromJson(coObject(kCoAllotment, "Allotment 14"));
    const auto lookup = [&](const QString &id) { return id == kCoAllotment ? held : nullptr; };
    // The allotment is held, and the orchard is reported once although it appears twice, so a load
    // does not ask for the same id again.
    EXPECT_EQ(kx::ObjectViewMessage::missingIds(payload.objects, lookup), QStringList{kCoOrchard});
    const auto p = kx::ObjectViewMessage::plan(payload, nullptr, std::nullopt, lookup);
    // Rows are not merged: all three entries are drawn, in the order of the message.
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].object->name, QStringLiteral("Orchard"));
    EXPECT_EQ(p.rows[1].object, held);
}

// Walks through the rule in order of strength: a flag from the caller decides first; without one,
// a chat or the object that owns the pane shows no conversation, and other objects do.
TEST(ContactObjectMessagePlan, WhichRowsShowTheContentConversation)
{
    const auto post = kx::ObjectModel::fromJson(coObject(kCoOrchard, "Post"));
    const auto pane = kx::ObjectModel::fromJson(coObject(kCoAllotment, "Pane"));
    const auto chat = kx::ObjectModel::fromJson(coObject(kCoTeo, "Chat", kCoGroupType));
    struct Case {
        const char *name;
        const kx::ObjectModel *object;
        const kx::ObjectModel *parent;
        // Empty means the caller has no opinion, which is different from false.
        std::optional<bool> flag;
        bool shown;
    };
    const Case cases[] = {
        {"no pane", post.get(), nullptr, std::nullopt, true},
        {"another object's pane", post.get(), pane.get(), std::nullopt, true},
        {"the pane's own object", pane.get(), pane.get(), std::nullopt, false},
        {"a chat", chat.get(), nullptr, std::nullopt, false},
        {"the caller's false", post.get(), nullptr, false, false},
        {"the caller's true wins for a chat", chat.get(), nullptr, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Parent and object are compared by what the plan is about, the pane's own object, so the
        // same object shows its line without a pane and hides it inside its own.
        EXPECT_EQ(kx::ObjectViewMessage::showContentConversation(*c.object, c.parent, c.flag), c.shown);
    }
}

TEST(ContactObjectMessagePlan, ConversationsCachedOrStandIns)
{
    auto cached = std::make_shared<kx::ConversationModel>(QStringLiteral("c-held"));
    cached->type = QStringLiteral("p2p");
    cached->title = QStringLiteral("Teo");
    const auto lookup = [&](const QString &id) { return id == QLatin1String("c-held") ? cached : nullptr; };
    // Five entries give three rows: the map without an id and the bare text are left out.
    const Json entries = Json::array({{{"ConversationID", "c-held"}},
                                      {{"ConversationID", "c-new"}},
                                      {{"ConversationID", "c-typed"}, {"Type", "channel"}},
                                      {{"Type", "group"}},
                                      "c-text"});
    // The same list must give the same rows under either key, since a form answer carries its
    // payload under "FormValue".
    for (const char *key : {"Conversations", "FormValue"}) {
        SCOPED_TRACE(key);
        const auto p = kx::ConversationMessage::plan(*coMessage("x", {{key, entries}}, "___"), lookup);
        ASSERT_EQ(p.rows.size(), 3u);
        EXPECT_EQ(p.rows[0].conversation, cached);
        EXPECT_TRUE(p.rows[0].cached);
        EXPECT_EQ(p.rows[0].title, QStringLiteral("Teo"));
        EXPECT_FALSE(p.rows[1].cached);
        EXPECT_TRUE(p.rows[1].conversation->isChatGroup());
        EXPECT_TRUE(p.rows[1].conversation->joiners.isEmpty());
        EXPECT_EQ(p.rows[1].conversation->unreadCount, 0);
        // A type given by the entry is kept and not replaced by the group default.
        EXPECT_EQ(p.rows[2].conversation->type, QStringLiteral("channel"));
    }
    // "Conversations" wins; a value that is no list gives no rows.
    EXPECT_EQ(kx::ConversationMessage::plan(*coMessage("x", {{"Conversations", Json::array()}, {"FormValue", entries}}),
                                            lookup)
                  .rows.size(),
              0u);
    EXPECT_TRUE(kx::ConversationMessage::plan(*coMessage("x", {{"Conversations", "c-held"}}), lookup).rows.empty());
}

// The demo chat of people and places: every message reaches its renderer
// with a payload it can draw, and one object is newer on the server than
// the copy its message carries.
TEST(ContactObjectMessagePlan, DemoChatOfPeopleAndPlaces)
{
    // Loads the demo data straight into a state object; no server is started, so this checks the
    // data and the plans alone.
    kx::testserver::ServerState demo;
    demo.loadDir(kx::testserver::TestServer::demoDataDir());
    const std::string conversation = "4a7c0e11-6d2b-4c3e-9f10-2b3c4d5e6c01";
    const std::string demoUser = "5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01";
    ASSERT_TRUE(demo.conversations.contains(conversation));
    EXPECT_EQ(demo.objects.at(conversation).at("ObjectTypeID"), kCoGroupType);
    const Json &chats = demo.lists.at(demoUser).at("CHAT_LIST");
    EXPECT_NE(std::find(chats.begin(), chats.end(), Json(conversation)), chats.end());
    using R = kx::MessageRenderer;
    // A multiset, because the chat holds two object messages and a plain set would hide the loss
    // of one of them.
    std::multiset<R> seen;
    // Becomes true once an object's description in a message differs from the one the server
    // holds. Without such a pair the demo would not show a row changing after its load.
    bool olderCopy = false;
    for (const Json &raw : demo.messages.at(conversation)) {
        const auto m = kx::MessageModel::fromJson(raw);
        const R renderer = kx::chatRowRoute(*m).renderer;
        seen.insert(renderer);
        SCOPED_TRACE(kx::rendererName(renderer).toStdString());
        switch (renderer) {
        case R::Contact: EXPECT_FALSE(kx::ContactMessage::plan(*m, {}).showBody); break;
        case R::Location: EXPECT_FALSE(kx::LocationMessage::placePlan(*m).showBody); break;
        // A time of 0 would leave out the time line, so the demo trace needs a usable time.
        case R::LocationTrace: EXPECT_GT(kx::LocationMessage::tracePlan(*m).time, 0); break;
        case R::ObjectView: {
            const auto payload = kx::ObjectViewMessage::read(*m);
            EXPECT_FALSE(kx::ObjectViewMessage::plan(payload, nullptr, std::nullopt, {}).showBody);
            for (const auto &o : payload.objects) {
                // Throws if the demo data lacks the object, so a message that refers to an unknown
                // id fails the test.
                const Json &held = demo.objects.at(kx::ss(o->objectID));
                olderCopy = olderCopy || held.value("Description", "") != kx::ss(o->description);
            }
            break;
        }
        case R::ContactPicker:
        case R::LocationPicker: break;
        // A message of another kind added to this chat has to be given a check here before the
        // test passes again.
        default: ADD_FAILURE() << "unexpected renderer";
        }
    }
    EXPECT_EQ(seen, (std::multiset<R>{R::Contact, R::Location, R::LocationTrace, R::ObjectView, R::ObjectView,
                                      R::ContactPicker, R::LocationPicker}));
    EXPECT_TRUE(olderCopy);
}

// --- against the stand-in server, with real widgets ---

// Records the contact chooser's options and answers a scripted choice.
class CoChooserSheets : public kx::ViewSheets {
public:
    // Empty until the chooser has been opened. Tests wait on it and reset it between clicks to
    // tell one opening from the next.
    std::optional<kx::ShareChooserOptions> asked;
    QList<kx::ObjectModelPtr> answer;
    // Chooses between the two ways of choosing nothing: going back gives a null result, and an
    // empty answer gives a record without objects.
    bool goBack = false;
    QCoro::Task<std::shared_ptr<kx::ShareDestinationData>> chooseDestinations(QWidget *,
                                                                              kx::ShareChooserOptions options) override
    {
        // Recorded before the back case returns, so a test can see that the chooser was opened
        // even when nothing is chosen.
        asked = options;
        if (goBack) co_return std::shared_ptr<kx::ShareDestinationData>();
        auto record = std::make_shared<kx::ShareDestinationData>();
        record->setSelectedObjects(answer);
        co_return record;
    }
};

class ContactObjectMessageTest : public ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a fixture that is only half set up.
        if (HasFatalFailure()) return;
        kx::MessageRenderers::reset(); // the real renderers
        await(registry().objects().init());
        await(registry().conversations().init());
        kx::Config::osmTemplateUrl = QStringLiteral("https://%1/tiles/{z}/{x}/{y}.png").arg(server->hostAndPort());
        // The registry gets the address of a member of this fixture, so TearDown has to clear it
        // before the fixture goes away.
        registry().setSheets(&sheets);
        picker = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(picker);
        for (const auto &[id, name] : {std::pair{kCoZoe, "Zoë Åkesson"}, std::pair{kCoTeo, "Teo Varga"}}) {
            server->state().addUser(kx::testserver::User(id, QString::fromUtf8(name)));
            // Stored as an object as well as a user, because loading by id looks at the objects.
            server->state().objects[kx::ss(id)] = Json{{"ObjectID", kx::ss(id)},
                                                       {"ObjectTypeID", kCoUserType},
                                                       {"ObjectOwnerID", kx::ss(id)},
                                                       {"Name", name},
                                                       {"Security", "public"}};
        }
        // The server's name differs from the "Community orchard" the messages carry, so a title
        // tells which copy is on screen.
        Json orchard = coObject(kCoOrchard, "Community orchard (renamed)");
        orchard["Description"] = "Planting day on Saturday";
        server->state().objects[kx::ss(kCoOrchard)] = orchard;
        server->state().objects[kx::ss(kCoAllotment)] = coObject(kCoAllotment, "Allotment 14");

        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Owned by the window, so it is deleted along with it; the raw pointer is valid just as
        // long as the window lives.
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        registry().setNavigator(navigator);
        // Pages are empty widgets: the tests look at the name of the route that was opened, not at
        // what the page would draw.
        navigator->setRouteFactory([](const kx::RouteSettings &) -> QWidget * { return new QWidget; });
        // Gives the navigator a first page, so that a test can tell "/home" from the route a click
        // opens.
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Deletes the navigator and the bodies still parented to it first, while the base fixture
        // has not yet been torn down.
        window.reset();
        QCoreApplication::processEvents();
        registry().setNavigator(nullptr);
        registry().setSheets(nullptr);
        kx::LocationPicker::reset();
        ContentFixture::TearDown();
    }

    // A chat row's body of `message` shown over the home page.
    kx::MessageBody *showBody(kx::MessageModelPtr message, int width = 420)
    {
        // The navigator is the parent, so the body lies over the current page and is found in the
        // same window as the dialogs a click opens.
        auto *body = new kx::MessageBody(std::move(message), &chat, Qt::black, false, std::nullopt, navigator);
        body->setAutoFillBackground(true);
        // The body is in no layout, so it gets its height by hand; the width is fixed first to
        // resemble a chat column.
        body->resize(width, body->sizeHint().height());
        body->show();
        // Brings the body above the page already shown, so it is not hidden beneath it.
        body->raise();
        QCoreApplication::processEvents();
        return body;
    }

    QString currentRoute() const
    {
        const auto route = navigator->currentRoute();
        return route ? route->name() : QString();
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    CoChooserSheets sheets;
    std::shared_ptr<kx::FakeLocationPicker> picker;
    // Collects what the widgets send, so the answers to questions can be checked without a chat
    // screen.
    RecordingChat chat;
};

TEST_F(ContactObjectMessageTest, UncachedObjectShowsTheMessageCopyThenTheCachedOneAfterOneBatch)
{
    await(registry().objects().save(kx::ObjectModel::fromJson(coObject(kCoAllotment, "Allotment 14"))));
    // Forgets the requests made while setting up, so the count below covers just this message.
    server->clearRequests();
    // The copy carries the older name and stays at hand for the second message below.
    Json copy = coObject(kCoOrchard, "Community orchard");
    const auto message =
        coMessage(kCoObjectsKind, {{"Objects", Json::array({coObject(kCoAllotment, "Old allotment"), copy})}});
    kx::MessageBody *body = showBody(message);
    auto *view = qobject_cast<kx::MessageObjectView *>(body->drawnWidget());
    ASSERT_NE(view, nullptr);
    auto rows = view->rows();
    ASSERT_EQ(rows.size(), 2);
    // At once: the cached object, and the message's copy of the one the cache lacks.
    EXPECT_EQ(rows[0]->currentPlan().title, QStringLiteral("Allotment 14"));
    EXPECT_EQ(rows[1]->currentPlan().title, QStringLiteral("Community orchard"));

    // The load runs in the background; the count falls to 0 once the batch has been dealt with.
    ASSERT_TRUE(waitFor([&] { return view->pendingLoads() == 0; }, 10000));
    // Asked for again because the arrival of the loaded object may have replaced the row widgets.
    rows = view->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->currentPlan().title, QStringLiteral("Community orchard (renamed)"));
    const auto asked = server->requestsTo(QString::fromLatin1(kCoGetObjects));
    ASSERT_EQ(asked.size(), 1);
    // The batch names the orchard alone: the allotment was already cached, so there was no reason
    // to ask for it.
    EXPECT_EQ(asked[0].body.value("ObjectIDs", Json()), Json::array({kx::ss(kCoOrchard)}));

    // A changed copy of the message is read again, without a new load.
    view->setMessage(coMessage(kCoObjectsKind, {{"ObjectInfo", copy}}));
    EXPECT_EQ(view->rows().size(), 1);
    QCoreApplication::processEvents();
    // Still one request: the orchard is cached by now, so the new message has no missing id.
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(kCoGetObjects)).size(), 1);
}

TEST_F(ContactObjectMessageTest, ContentConversationsShowOnceAndNeverNested)
{
    // The cached object needs a conversation id, or there would be no conversation line to count.
    Json post = coObject(kCoOrchard, "Community orchard");
    post["ContentConversationID"] = "cc-orchard";
    await(registry().objects().save(kx::ObjectModel::fromJson(post)));
    const auto message = coMessage(kCoObjectsKind, {{"ObjectInfo", post}});
    // findChildren searches the whole tree below the widget, so a conversation nested deeper would
    // be counted as well.
    const auto conversations = [](QWidget *w) { return w->findChildren<kx::ContentConversationView *>().size(); };
    kx::MessageBody *body = showBody(message);
    auto *outer = qobject_cast<kx::MessageObjectView *>(body->drawnWidget());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(conversations(outer), 1);
    // It is the row's own, as every object row shows it.
    ASSERT_EQ(outer->rows().size(), 1);
    EXPECT_NE(outer->rows()[0]->contentConversation(), nullptr);

    // The same object in the pane it owns shows no conversation line.
    kx::MessageContentView ownPane(message, kx::ObjectModel::fromJson(post), std::nullopt, navigator);
    ownPane.show();
    QCoreApplication::processEvents();
    // The pane's object and the message's object are separate instances with the same id, so the
    // match has to be made by id and not by pointer.
    EXPECT_EQ(conversations(&ownPane), 0);

    // An objects message drawn inside another one's conversation stops there.
    auto *inner = new kx::MessageObjectView(message, nullptr, std::nullopt, QColor(), outer);
    // The outer view was given as parent, which is how the inner one can tell that it is nested.
    // Without this stop, an object whose conversation contains the object itself could go on
    // drawing without end.
    inner->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(conversations(inner), 0);
}

TEST_F(ContactObjectMessageTest, ObjectCardsOnTheThemesPageTakeTheDarkCardAndStayWhiteOnBubbles)
{
    Json orchard = coObject(kCoOrchard, "Community orchard");
    // The check for readable text at the end of the loop needs a description to look at.
    orchard["Description"] = "Planting day on Saturday";
    await(registry().objects().save(kx::ObjectModel::fromJson(orchard)));
    const kx::ThemeData &dark = kx::AppTheme::getThemeData(QStringLiteral("Dark"));
    struct Case {
        const char *name;
        QColor textColor; // none: a content pane on the theme's page; black: a chat bubble
        const char *theme;
        QColor card;
    };
    // The missing text colour is what marks a pane on the theme's page. The card takes the dark
    // dialog colour just there; a bubble keeps a white card in both themes.
    const Case cases[] = {
        {"content pane, light", QColor(), "Light", Qt::white},
        {"content pane, dark", QColor(), "Dark", dark.dialogBackground},
        {"bubble, light", Qt::black, "Light", Qt::white},
        {"bubble, dark", Qt::black, "Dark", Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made in the light theme: the card follows a theme switched to while it is shown.
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
        kx::MessageObjectView view(coMessage(kCoObjectsKind, {{"ObjectInfo", orchard}}), nullptr, false, c.textColor,
                                   navigator);
        view.resize(420, view.sizeHint().height());
        view.show();
        QCoreApplication::processEvents();
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(c.theme)));
        QCoreApplication::processEvents();
        ASSERT_EQ(view.rows().size(), 1);
        kx::ObjectListTile *tile = view.rows()[0];
        // Looks at the drawn pixels, because a palette or style value would not prove what reaches
        // the screen.
        const QImage shot = tile->grab().toImage();
        // Sampled 12 pixels from the right edge at half height, a spot meant to show the bare card
        // and no text.
        const QColor fill = shot.pixelColor(shot.width() - 12, shot.height() / 2);
        EXPECT_EQ(fill.rgb(), c.card.rgb()) << fill.name().toStdString();
        // The description reads on the card.
        auto *description = tile->findChild<kx::HashTaggableText *>();
        ASSERT_NE(description, nullptr);
        // Maps the label into the tile's coordinates and clips it to the picture, so the loops do
        // not read pixels outside it.
        const QRect r = QRect(description->mapTo(tile, QPoint(0, 0)), description->size()) & shot.rect();
        // Counts pixels whose lightness, on a scale of 0 to 255, is more than 100 away from the
        // card's. Dark text on a dark card would leave this at 0.
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += std::abs(shot.pixelColor(x, y).lightness() - fill.lightness()) > 100;
        EXPECT_GT(ink, 0);
    }
    // The theme applies to the whole application, so it is put back for the tests that follow.
    kx::AppTheme::reset();
}

TEST_F(ContactObjectMessageTest, RefusedLoadKeepsTheMessageCopy)
{
    // Makes the server answer the object request with something that is not an object; other
    // endpoints still work as usual.
    auto refusal = kx::testserver::TestServer::Fault::of(kx::testserver::TestServer::Fault::Kind::NotAnObject);
    refusal.endpoint = QString::fromLatin1(kCoGetObjects);
    server->addFault(refusal);
    kx::MessageBody *body =
        showBody(coMessage(kCoObjectsKind, {{"ObjectInfo", coObject(kCoOrchard, "Community orchard")}}));
    auto *view = qobject_cast<kx::MessageObjectView *>(body->drawnWidget());
    ASSERT_NE(view, nullptr);
    // The count must reach 0 after a failed load as well, otherwise the view would look busy for
    // good.
    ASSERT_TRUE(waitFor([&] { return view->pendingLoads() == 0; }, 10000));
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0]->currentPlan().title, QStringLiteral("Community orchard"));
}

TEST_F(ContactObjectMessageTest, ContactRowsShowCachedPeopleAndOpenTheClickedOne)
{
    // Zoë is cached under a newer name than the message carries and Teo is not cached, so the two
    // rows cover both sources.
    await(registry().objects().save(coUser(kCoZoe, "Zoë Åkesson", "zoe.akesson")));
    kx::MessageBody *body = showBody(coMessage(
        kCoContactKind,
        {{"Contacts", Json::array({coPerson(kCoZoe, "Zoe (old)", "old"), coPerson(kCoTeo, "Teo Varga", "teo")})}},
        "Two people"));
    auto *contacts = qobject_cast<kx::MessageContact *>(body->drawnWidget());
    ASSERT_NE(contacts, nullptr);
    // Titles and subtitles are collected in the order of the widget tree, which gives title and id
    // in turn for each row.
    QStringList shown;
    for (const QLabel *l : contacts->findChildren<QLabel *>())
        if (l->objectName() == QLatin1String("kxContactTitle") || l->objectName() == QLatin1String("kxContactSubtitle"))
            shown << l->property("fullText").toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Zoë Åkesson"), QStringLiteral("ID: zoe.akesson"),
                                  QStringLiteral("Teo Varga"), QStringLiteral("ID: teo")}));

    const auto rows = contacts->findChildren<QWidget *>(QStringLiteral("kxContactRow"));
    ASSERT_EQ(rows.size(), 2);
    // Clicks near the right edge, away from the name, to show that the whole width of the row
    // reacts.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() - 10, rows[1]->height() / 2));
    EXPECT_EQ(currentRoute(), QStringLiteral("/home")); // on the next turn of the loop
    ASSERT_TRUE(waitFor([&] { return currentRoute() == QLatin1String("/object_view"); }));
}

TEST_F(ContactObjectMessageTest, PlaceRowOpensTheMapDialog)
{
    // Lower-case keys and a latitude sent as text go through the real widget here, beyond the plan
    // tests above.
    kx::MessageBody *body = showBody(
        coMessage(kCoPlaceKind, {{"Location", {{"latitude", "47.3769"}, {"longitude", 8.5417}}}}, "Meet here"));
    auto *preview = body->findChild<kx::LocationMapView *>();
    ASSERT_NE(preview, nullptr);
    // The preview has to be centred on the place itself before the dialog is checked for the same
    // point.
    EXPECT_EQ(preview->view()->map()->camera().center, (kx::map::LatLng{47.3769, 8.5417}));
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
    kx::LocationView *page = nullptr;
    // The dialog opens later than the click, so the lookup is repeated until the map page exists;
    // the pointer found is kept for the checks below.
    ASSERT_TRUE(waitFor([&] {
        kx::DialogLayer *layer = kx::topDialog(window.get());
        page = layer ? layer->findChild<kx::LocationView *>() : nullptr;
        return page != nullptr;
    }));
    // The dialog is a route of its own, so the navigator reports it as the current one.
    EXPECT_EQ(currentRoute(), QStringLiteral("/location_view"));
    EXPECT_EQ(page->map()->camera().center, (kx::map::LatLng{47.3769, 8.5417}));

    // A place whose coordinate is no number shows the body instead.
    kx::MessageBody *broken = showBody(coMessage(kCoPlaceKind, {{"Location", {{"Latitude", "north"}}}}, "Meet here"));
    EXPECT_EQ(broken->drawnWidget()->objectName(), QStringLiteral("kxMessagePlainBody"));
}

TEST_F(ContactObjectMessageTest, ContactQuestionSendsTheChosenPeople)
{
    // "Data" identifies the question; it must come back unchanged in the answer.
    const auto question = coMessage(kCoContactQuestion, {{"Data", {{"Question", "invite"}}}}, "Who else?");
    kx::MessageBody *body = showBody(question);
    auto *asking = qobject_cast<kx::MessageContact *>(body->drawnWidget());
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->chip(), nullptr);
    EXPECT_EQ(asking->chip()->text(), QStringLiteral("Select Contact"));

    // Going back, then an empty choice: nothing is sent.
    sheets.goBack = true;
    QTest::mouseClick(asking->chip(), Qt::LeftButton);
    // Nothing is sent when the person goes back, so the test waits for the chooser having been
    // opened instead.
    ASSERT_TRUE(waitFor([&] { return sheets.asked.has_value(); }));
    sheets.goBack = false;
    // Cleared so that the next wait cannot be satisfied by the first opening.
    sheets.asked.reset();
    QTest::mouseClick(asking->chip(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheets.asked.has_value(); }));
    // Lets a send that is still queued come through before the list is checked to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(chat.sent.empty());

    sheets.answer = {coUser(kCoZoe, "Zoë Åkesson", "zoe"), coUser(kCoTeo, "Teo Varga", "teo")};
    QTest::mouseClick(asking->chip(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !chat.sent.empty(); }));
    ASSERT_TRUE(sheets.asked);
    EXPECT_EQ(sheets.asked->title, QStringLiteral("Share"));
    EXPECT_TRUE(sheets.asked->multiSelect);
    // The chooser is narrowed to contacts, with several allowed and the user left out; chats, user
    // groups and templates stay hidden.
    EXPECT_TRUE(sheets.asked->hideSelf);
    EXPECT_TRUE(sheets.asked->showContacts);
    EXPECT_FALSE(sheets.asked->showChats || sheets.asked->showUserGroups || sheets.asked->templatesOnly);
    // The body is the chosen names joined by a comma and a space, so the answer can be read as
    // plain text too.
    EXPECT_EQ(chat.sent[0].body, QStringLiteral("Zoë Åkesson, Teo Varga"));
    // The answer is sent as an objects message and not as a contact message, with the people under
    // "Objects".
    EXPECT_EQ(chat.sent[0].extra.value("TypeID", ""), kCoObjectsKind);
    EXPECT_EQ(chat.sent[0].extra["Objects"].size(), 2u);
    EXPECT_EQ(chat.sent[0].extra["Data"], (Json{{"Question", "invite"}}));
}

TEST_F(ContactObjectMessageTest, LocationQuestionPicksReadOnlyWhenOnlyTheCurrentPlaceCounts)
{
    struct Case {
        const char *name;
        Json only;
        bool readOnly;
    };
    const Case cases[] = {{"text one", "1", true}, {"number one", 1, true}, {"anything else", "yes", false}};
    // The place the scripted picker returns. Its address becomes the body of the answer and its
    // numbers the "Location" map.
    picker->answer = kx::PickedLocation{47.37, 8.54, QStringLiteral("Seed market")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below looks for a sent message, so the one from the row before has to go first.
        chat.sent.clear();
        const auto question =
            coMessage(kCoPlaceQuestion, {{"CurrentLocationOnly", c.only}, {"Data", {{"Question", "where"}}}}, "Where?");
        kx::MessageBody *body = showBody(question);
        auto *asking = qobject_cast<kx::MessageLocationQuestion *>(body->drawnWidget());
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(asking->chip()->text(), QStringLiteral("Select Location"));
        QTest::mouseClick(asking->chip(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !chat.sent.empty(); }));
        // The flag in the message must reach the picker: "1" and 1 limit it to the current place,
        // and "yes" does not.
        EXPECT_EQ(picker->lastOptions.currentLocationOnly, c.readOnly);
        EXPECT_FALSE(picker->lastOptions.showSwitch);
        EXPECT_FALSE(picker->lastOptions.showDistance);
        EXPECT_EQ(chat.sent[0].body, QStringLiteral("Seed market"));
        // The keys are the upper-case ones a place message is read with, so the answer can be
        // drawn as a place.
        EXPECT_EQ(chat.sent[0].extra["Location"],
                  (Json{{"Latitude", 47.37}, {"Longitude", 8.54}, {"Address", "Seed market"}}));
        // Removes the body before the next row adds its own on top; deletion is left to the event
        // loop, as the widget may still be handling its click.
        body->deleteLater();
    }
}

TEST_F(ContactObjectMessageTest, ConversationAnswerRowsOpenTheirChats)
{
    auto held = std::make_shared<kx::ConversationModel>(QStringLiteral("conv-held"));
    held->type = QStringLiteral("group");
    held->title = QStringLiteral("Garden club");
    await(registry().conversations().save(held, false));
    // The middle entry has no id and gives no row, so the cached chat and the unknown one end up
    // next to each other.
    const auto answer = coMessage(
        "792aded3-d814-4dfb-b8b8-92ba247871f0",
        {{"FormValue",
          Json::array({{{"ConversationID", "conv-held"}}, {{"Type", "group"}}, {{"ConversationID", "conv-new"}}})}},
        "___");
    kx::MessageConversation view(answer, navigator);
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), QStringLiteral("Garden club"));
    EXPECT_TRUE(rows[1]->conversation()->isChatGroup());
}

// Takes pictures of the messages in several sizes and themes. The first page has people and
// objects, the second places and a trace.
TEST_F(ContactObjectMessageTest, MessagesLook)
{
    // Cached beforehand, so the contact rows show the cached names; the orchard is left out, so
    // one object still has to be loaded.
    await(registry().objects().save(coUser(kCoZoe, "Zoë Åkesson", "zoe.akesson")));
    await(registry().objects().save(coUser(kCoTeo, "Teo Varga", "teo")));
    await(registry().objects().save(kx::ObjectModel::fromJson(coObject(kCoAllotment, "Allotment 14"))));
    // Lays the given messages out in a scrolling column on a page of its own, waits until they
    // have settled and then takes the pictures. An ASSERT in here leaves just this function, so
    // the second page is still tried.
    const auto shoot = [&](const QString &name, std::vector<kx::MessageModelPtr> messages) {
        QWidget page;
        page.setObjectName(QStringLiteral("kxCoLookPage"));
        page.setAutoFillBackground(true);
        auto *outer = new QVBoxLayout(&page);
        auto *scroll = new QScrollArea(&page);
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setSpacing(16);
        // Gathered while the bodies are made, because these are the widgets whose titles can
        // change when a load finishes.
        std::vector<kx::MessageObjectView *> views;
        for (auto &m : messages) {
            auto *b = new kx::MessageBody(m, &chat, QColor(), false, std::nullopt, inner);
            if (auto *v = qobject_cast<kx::MessageObjectView *>(b->drawnWidget())) views.push_back(v);
            column->addWidget(b);
        }
        column->addStretch(1);
        scroll->setWidget(inner);
        page.show();
        // Without this wait a picture could show either the message's copy or the loaded object,
        // depending on timing.
        for (auto *v : views) ASSERT_TRUE(waitFor([&] { return v->pendingLoads() == 0; }, 10000));
        // Waits for the tiles and for their fade to end, since a half-faded map would look
        // different from run to run.
        for (auto *map : page.findChildren<kx::MapWidget *>())
            ASSERT_TRUE(waitFor([&] { return map->pendingTiles() == 0 && !map->isFading(); }, 10000));
        EXPECT_TRUE(kxtest::screenshotSizesAndThemes(&page, name));
    };
    shoot(
        QStringLiteral("msg-contact-objects"),
        {coMessage(kCoContactKind,
                   {{"Contacts", Json::array({coPerson(kCoZoe, "Zoe", "zoe"), coPerson(kCoTeo, "Teo Varga", "teo")})}},
                   "Two people to ask about the seed swap"),
         coMessage(kCoObjectsKind,
                   {{"Objects", Json::array({coObject(kCoAllotment, "Allotment"), coObject(kCoOrchard, "Orchard")})}},
                   "Two places for the work day"),
         coMessage(kCoContactQuestion, Json::object(), "Who else should we invite?")});
    // The two points of the trace carry the same stamp, 1.7e12, so the time line reads the same on
    // every run.
    shoot(
        QStringLiteral("msg-place-trace"),
        {coMessage(kCoPlaceKind, {{"Location", {{"Latitude", 47.3769}, {"Longitude", 8.5417}}}}, "Meet here at eight"),
         coMessage(
             kCoTraceKind,
             {{"Locations", Json::array({{{"Latitude", 47.37}, {"Longitude", 8.53}, {"Timestamp", 1.7e12}},
                                         {{"Latitude", 47.3769}, {"Longitude", 8.5417}, {"Timestamp", 1.7e12}}})}},
             "My ride to the orchard"),
         coMessage(kCoPlaceQuestion, {{"CurrentLocationOnly", "1"}}, "Where are you right now?")});
}

} // namespace
} // namespace kxtest::content
