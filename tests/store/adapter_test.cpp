// The record adapters: each record through a real box and back, the
// numbered-field rules, the enumeration fallbacks and the failure lines.
#include "store_test_util.h"

#include "models/cache_lookup.h"
#include "platform/input_limits.h"
#include "services/store_adapters.h"
#include "test_util.h"

#include <functional>

#include <sqlite3.h>

using namespace kx;
using kxtest::await;

namespace {

// Installs itself as the lookup for the length of a test's scope and clears it again on the way
// out, so no later test finds a pointer to a dead object. The lookup reads the hash at call time,
// so objects may be added or removed after installation. An id that isn't in the hash gives a null
// pointer.
class ObjectsByIdLookup : public CacheLookup {
public:
    ObjectsByIdLookup() { install(this); }
    ~ObjectsByIdLookup() override { reset(); }
    std::shared_ptr<ObjectModel> object(const QString &id) override { return objects.value(id); }
    QHash<QString, ObjectModelPtr> objects;
};

// Writes a numbered-field record by hand, pairs in the given order.
QByteArray fieldBytes(const std::vector<std::pair<int, Json>> &pairs)
{
    // The layout is a count byte, then for each pair its number byte and its encoded value. {{0,
    // "u"}, {3, 5}} gives 2, 0, the text, 3, the integer. Nothing is sorted or checked, which lets
    // tests build shuffled, short or mistyped records. Count and numbers go into one byte each, so
    // both must stay below 256.
    BoxWriter w;
    w.writeByte(quint8(pairs.size()));
    for (const auto &[n, v] : pairs) {
        w.writeByte(quint8(n));
        w.write(v);
    }
    return w.take();
}

// Calls the adapter directly, with no box between, so whatever the read throws reaches the test's
// EXPECT_THROW.
template <typename A>
auto readWith(const QByteArray &bytes)
{
    BoxReader r(bytes);
    return A().read(r);
}

class AdapterTest : public kxtest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Comes after the base set-up and before a test body opens its first box, so the boxes
        // find their adapters.
        registerStoreAdapters(BoxStore::instance());
    }

    // Puts the record, closes the store, and reads it back from disk.
    template <typename T>
    std::shared_ptr<T> roundTrip(std::shared_ptr<T> record)
    {
        // A new box name for each call, so the fixed key "k" never meets an earlier record and
        // boxes of different record types don't share a name.
        const QString name = QStringLiteral("rt_%1").arg(++m_boxes);
        await(open<T>(name)->put("k", record));
        // Without closing, the get below could hand back the very object that was put, and the
        // bytes would go untested.
        closeAll();
        auto back = open<T>(name)->get("k");
        // Compares pointers, not contents: a different object shows that the record was built
        // anew. A null result passes here too, so callers check for null themselves before they
        // use it.
        EXPECT_NE(back, record);
        return back;
    }

    // Raised before use, so the first box of a test is rt_1.
    int m_boxes = 0;
};

} // namespace

TEST_F(AdapterTest, TypeNumbersInRegistrationOrder)
{
    EXPECT_EQ(CachedImageAdapter().typeId(), 45);
    EXPECT_EQ(MessageStatusAdapter().typeId(), 101);
    EXPECT_EQ(MessageEventAdapter().typeId(), 103);
    EXPECT_EQ(MessageTypeAdapter().typeId(), 102);
    EXPECT_EQ(MessageAdapter().typeId(), 100);
    EXPECT_EQ(ObjectModelAdapter().typeId(), 47);
    EXPECT_EQ(ObjectReactionAdapter().typeId(), 51);
    EXPECT_EQ(ObjectGeneralAdapter().typeId(), 120);
    EXPECT_EQ(ObjectListAdapter().typeId(), 48);
    EXPECT_EQ(ObjectViewInfoAdapter().typeId(), 50);
    EXPECT_EQ(FileEntityAdapter().typeId(), 25);
    // No exact number is pinned for conversations, only that it differs from the eleven checked
    // above; a clash would make two record types share one number.
    for (int taken : {25, 45, 47, 48, 50, 51, 100, 101, 102, 103, 120})
        EXPECT_NE(ConversationAdapter().typeId(), taken);
    for (int id : {45, 49, 51, 25, 101, 103, 102, 100, 120, 47, 48, 50})
        EXPECT_TRUE(BoxStore::instance().isAdapterRegistered(id)) << id;
}

TEST_F(AdapterTest, MapFormRecordsComeBackWithTheirMaps)
{
    const Json messages = kxtest::fixture("models_messages.json");
    for (const char *name : {"chat", "sending", "server"}) {
        auto m = MessageModel::fromJson(messages.at(name));
        // Taken before the round trip, so a change that storing might make to the record can't
        // slip into the expected text. Comparing dumps also covers the order of the keys.
        const std::string written = m->toJson().dump();
        auto back = roundTrip(m);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->toJson().dump(), written) << name;
        // Compares the parsed field itself, which equal map text alone would not prove.
        EXPECT_EQ(back->status, m->status);
    }
    const Json objects = kxtest::fixture("models_objects.json");
    for (const char *name : {"me", "bucket", "group"}) {
        auto o = ObjectModel::fromJson(objects.at(name));
        auto back = roundTrip(o);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->toJson().dump(), o->toJson().dump()) << name;
    }
}

// Outside JSON as wide and as deep as the text reader takes, stored with what
// the records add to it (a message's status, a conversation's own keys and the
// last message it holds), reads back whole from the store.
TEST_F(AdapterTest, TheLargestRecordsTheReaderTakesReadBack)
{
    // A map with `fields`, padded to `keys` keys.
    const auto mapText = [](QByteArray fields, int keys) {
        // Counts the keys already present by their closing quote and colon, then adds the rest.
        // The message text has four, so padding runs from pad4 to the last index below `keys`,
        // giving exactly `keys` in all. With 0 the loop does not run and only the braces are
        // added. `fields` must not be empty, as each pad starts with a comma, and no value may
        // contain a quote followed by a colon.
        for (int i = int(fields.count("\":")); i < keys; ++i) fields += ",\"pad" + QByteArray::number(i) + "\":0";
        return "{" + fields + "}";
    };
    const int depth = limits::kJsonMaxDepth;
    // One level short of the limit, because the map that holds the value is the last level: depth
    // - 1 arrays inside one object make exactly `depth`.
    const QByteArray deepValue = QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']');
    const QByteArray message = R"("Type":"Chat","UUID":"u-1","ConversationID":"c-1","UnixTime":5)";
    const Json wideMessage = json::parse(mapText(message, limits::kJsonMaxKeysPerObject));
    const Json deepMessage = json::parse(mapText(message + ",\"Extra\":" + deepValue, 0));
    const Json wideConversation =
        json::parse(mapText(R"("ConversationID":"c-1","Type":"group")", limits::kJsonMaxKeysPerObject));

    struct Case {
        // The name is used for SCOPED_TRACE, so a mismatch says which case it came from. Inside
        // the lambdas below, roundTrip means the fixture's method, not the member of this struct.
        const char *name;
        // The stored form written, and the one read back.
        std::function<std::pair<std::string, std::string>()> roundTrip;
    };
    const Case cases[] = {
        {"a message as wide as the reader takes",
         [&] {
             auto m = MessageModel::fromJson(wideMessage);
             const std::string written = m->toJson().dump();
             // A record that did not come back turns into empty text, which can't equal a dumped
             // map. The case then fails in the comparison instead of crashing on null, and the
             // later cases still run.
             auto back = roundTrip(m);
             return std::pair{written, back ? back->toJson().dump() : std::string()};
         }},
        {"a message as deep as the reader takes",
         [&] {
             auto m = MessageModel::fromJson(deepMessage);
             const std::string written = m->toJson().dump();
             auto back = roundTrip(m);
             return std::pair{written, back ? back->toJson().dump() : std::string()};
         }},
        {"a conversation as wide, holding the deepest message",
         [&] {
             auto c = ConversationModel::fromJson(wideConversation);
             // Set after parsing, so the reader never sees the two together. The message is
             // already at the depth limit, and sitting inside the conversation's map takes the
             // stored form one level past it. The store therefore has to accept more depth than
             // the text reader does.
             c->lastMessage = MessageModel::fromJson(deepMessage);
             const std::string written = c->toJson().dump();
             auto back = roundTrip(c);
             return std::pair{written, back ? back->toJson().dump() : std::string()};
         }},
        {"a plain value as wide as the reader takes",
         [&] {
             // Stored as bare Json, with no message model to read or rebuild it, so this covers
             // the value encoding alone.
             auto value = std::make_shared<Json>(wideMessage);
             auto back = roundTrip(value);
             return std::pair{value->dump(), back ? back->dump() : std::string()};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [written, back] = c.roundTrip();
        EXPECT_EQ(back, written);
    }
    // A failed write is logged and not thrown to the caller, so a quiet log has to be checked
    // separately.
    EXPECT_EQ(severe(), QStringList());
}

TEST_F(AdapterTest, ConversationTitleComesFromCachedObject)
{
    // Must be alive when the record is read, since that is when the title is looked up.
    ObjectsByIdLookup lookup;
    const Json conversations = kxtest::fixture("models_conversations.json");
    Json map = conversations.at("group");
    // Differs from the cached name on purpose. The stored map says "Stale title", the object
    // c-group says "Weekend hikers", and the title after reading must be the second.
    map["Title"] = "Stale title";
    auto c = ConversationModel::fromJson(map);
    const std::string written = c->toJson().dump();
    auto named = ObjectModel::fromJson(Json{{"ObjectID", "c-group"}, {"Name", "Weekend hikers"}});
    lookup.objects.insert(named->objectID, named);

    auto back = roundTrip(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Weekend hikers");
    EXPECT_EQ(back->joiners.size(), c->joiners.size());
    EXPECT_EQ(back->unreadCount, 3);
    EXPECT_EQ(back->toJson().dump(), written); // the stored map keeps its own "Title"
}

TEST_F(AdapterTest, StoredMapOfAnotherShapeFailsToRead)
{
    // Valid store bytes for a value of the wrong kind, so the failure comes from the shape check
    // and not from damaged data.
    const QByteArray notAMap = boxcodec::encode(Json::array({1, 2}));
    EXPECT_THROW(readWith<MessageAdapter>(notAMap), JsonTypeError);
    // The record's own reader fails on a wrong type inside the map.
    EXPECT_THROW(readWith<MessageAdapter>(boxcodec::encode(Json{{"UnixTime", "soon"}})), JsonTypeError);
}

TEST_F(AdapterTest, CachedImageNeedsAllFourFields)
{
    auto e = std::make_shared<CachedImageEntity>(
        CachedImageEntity{"https://x.example/a.png", "/tmp/a.png", "{\"t\":1}", 1700000000000});
    auto back = roundTrip(e);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *e);
    EXPECT_EQ(qHash(*back), qHash(*e));
    EXPECT_EQ(
        e->toJson().dump(),
        R"({"imageUrl":"https://x.example/a.png","localPath":"/tmp/a.png","Description":"{\"t\":1}","updatedAt":1700000000000})");

    // Pairs in any order.
    auto shuffled = readWith<CachedImageAdapter>(fieldBytes({{3, 5}, {1, "p"}, {0, "u"}, {2, "d"}}));
    // The pairs arrive as 3, 1, 0, 2, and still "u" lands in the first field and 5 in the last:
    // the number decides the field, not the position.
    EXPECT_EQ(*shuffled, (CachedImageEntity{"u", "p", "d", 5}));
    // A missing or mistyped required field fails the read.
    EXPECT_THROW(readWith<CachedImageAdapter>(fieldBytes({{0, "u"}, {1, "p"}, {2, "d"}})), JsonTypeError);
    // Text holding digits is not converted to a number.
    EXPECT_THROW(readWith<CachedImageAdapter>(fieldBytes({{0, "u"}, {1, "p"}, {2, "d"}, {3, "5"}})), JsonTypeError);
    // A required field that is present but null fails just as a missing one does.
    EXPECT_THROW(readWith<CachedImageAdapter>(fieldBytes({{0, "u"}, {1, nullptr}, {2, "d"}, {3, 5}})), JsonTypeError);
    // Truncated bytes.
    const QByteArray whole = fieldBytes({{0, "u"}, {1, "p"}, {2, "d"}, {3, 5}});
    // The byte cut off belongs to the value of field 3, while the count byte still promises four
    // fields.
    EXPECT_THROW(readWith<CachedImageAdapter>(whole.left(whole.size() - 1)), KxException);
}

TEST_F(AdapterTest, ObjectListFieldsAndShortRecords)
{
    auto list = std::make_shared<ObjectList>();
    list->listName = "CHAT_LIST";
    list->objectIDs = {"c-3", "c-1", "c-2"};
    // Zulu before Alpha, so a container that sorts its keys would fail the comparison below. The
    // empty group must survive as well.
    list->groups = {{"Zulu", {"c-3"}}, {"Alpha", {"c-1", "c-2"}}, {"Empty", {}}};
    list->userID = "u-me";
    list->objectListID = "l-1";
    auto back = roundTrip(list);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().dump(), list->toJson().dump()); // group order kept

    struct Case {
        const char *what;
        std::vector<std::pair<int, Json>> pairs;
        int groups;
        const char *userID;
        const char *objectListID;
    };
    const Json ids = Json::array({"a", "b"});
    // Fields 2 to 4 may be absent or null and then read as empty; fields 0 and 1 are present in
    // each of these cases. The last one also swaps the two required fields.
    const Case cases[] = {
        {"three fields", {{0, "L"}, {1, ids}, {2, Json{{"g", Json::array({"a"})}}}}, 1, "", ""},
        {"four fields", {{0, "L"}, {1, ids}, {2, Json::object()}, {3, "u"}}, 0, "u", ""},
        {"null groups and ids", {{0, "L"}, {1, ids}, {2, nullptr}, {3, nullptr}, {4, nullptr}}, 0, "", ""},
        {"two fields", {{1, ids}, {0, "L"}}, 0, "", ""},
    };
    for (const Case &c : cases) {
        auto l = readWith<ObjectListAdapter>(fieldBytes(c.pairs));
        EXPECT_EQ(l->listName, "L") << c.what;
        EXPECT_EQ(l->objectIDs, QStringList({"a", "b"})) << c.what;
        EXPECT_EQ(l->groups.size(), c.groups) << c.what;
        EXPECT_EQ(l->userID, c.userID) << c.what;
        EXPECT_EQ(l->objectListID, c.objectListID) << c.what;
    }
    // The ids can grow after reading.
    auto l = readWith<ObjectListAdapter>(fieldBytes(cases[0].pairs));
    // Two ids were read, so one more makes three.
    l->add("c");
    EXPECT_EQ(l->length(), 3);

    // The other side of the leniency above: null in field 3 reads as empty text, but the number 7
    // there throws. Only absence and null are forgiven, never a wrong type.
    const std::vector<std::pair<int, Json>> bad[] = {
        {{1, ids}},                                  // no name
        {{0, "L"}},                                  // no ids
        {{0, "L"}, {1, Json::array({1})}},           // ids not texts
        {{0, "L"}, {1, ids}, {2, Json::array()}},    // groups not a map
        {{0, "L"}, {1, ids}, {2, Json{{"g", "a"}}}}, // a group not a list
        {{0, "L"}, {1, ids}, {3, 7}},                // user id not a text
    };
    for (const auto &pairs : bad) EXPECT_THROW(readWith<ObjectListAdapter>(fieldBytes(pairs)), JsonTypeError);
}

TEST_F(AdapterTest, ReactionsAndLinks)
{
    auto r = std::make_shared<ObjectReaction>(
        ObjectReaction::fromJson(Json{{"ReactionID", "r-1"},
                                      {"ObjectID", "o-1"},
                                      {"ReactionUserID", "u-1"},
                                      {"ReactionTime", 30},
                                      {"ReactionTypeID", "eec55276-78e3-47e6-b06e-3541d366caf5"}}));
    auto back = roundTrip(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().dump(), r->toJson().dump());
    // Four of the five fields, with the time in field 4 left out; it has no default.
    EXPECT_THROW(readWith<ObjectReactionAdapter>(fieldBytes({{0, "r"}, {1, "o"}, {2, "u"}, {3, "t"}})), JsonTypeError);

    auto link = std::make_shared<ObjectInfoModel>(ObjectInfoModel::fromJson(Json{{"DestObjectID", "d-1"},
                                                                                 {"ObjectID", "o-1"},
                                                                                 {"Name", "Linked"},
                                                                                 {"UpdatedAt", 5},
                                                                                 {"State", {{"Open", true}}}}));
    auto linkBack = roundTrip(link);
    ASSERT_TRUE(linkBack);
    EXPECT_EQ(linkBack->toJson().dump(), link->toJson().dump());
}

TEST_F(AdapterTest, FilesKeepAllSixFields)
{
    auto file = std::make_shared<FileModel>();
    file->fileID = "f-1";
    file->filePath = "docs/Plan.PDF";
    file->size = 1536;
    file->createdDate = 1700000000000;
    file->modifiedDate = 1700000001000;
    file->parentID = "b-1";
    auto back = roundTrip(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().dump(), file->toJson().dump());

    // A file without an owner is stored with empty text and reads back with it, not absent.
    file->parentID.reset();
    // The same record goes into a new box, so the copy stored with an owner can't be what is read
    // back.
    back = roundTrip(file);
    ASSERT_TRUE(back);
    // parentID is optional, and an absent one would not equal empty text, so this tells the two
    // apart.
    EXPECT_EQ(back->parentID, QString(""));
    EXPECT_EQ(back->toJson().at("ParentID"), "");

    // All six are required; pairs may come in any order.
    const auto f = readWith<FileEntityAdapter>(fieldBytes({{5, "p"}, {4, 4}, {3, 3}, {2, 2}, {1, "path"}, {0, "id"}}));
    // The values match their field numbers, so the text shows that size, creation and modification
    // took 2, 3 and 4, although the pairs came in reverse.
    EXPECT_EQ(f->toString(), "id, path, 2, 3, 4");
    EXPECT_EQ(f->parentID, QString("p"));
    EXPECT_THROW(readWith<FileEntityAdapter>(fieldBytes({{0, "id"}, {1, "path"}, {2, 2}, {3, 3}, {4, 4}})),
                 JsonTypeError);
    EXPECT_THROW(readWith<FileEntityAdapter>(fieldBytes({{0, "id"}, {1, "path"}, {2, "2"}, {3, 3}, {4, 4}, {5, ""}})),
                 JsonTypeError);
    // Null is refused even for the owner, because a missing owner is written as empty text and
    // never as null.
    EXPECT_THROW(
        readWith<FileEntityAdapter>(fieldBytes({{0, "id"}, {1, "path"}, {2, 2}, {3, 3}, {4, 4}, {5, nullptr}})),
        JsonTypeError);
}

// The numbered-field records as written: each field under its number, in
// number order, an absent owner as empty text.
TEST_F(AdapterTest, NumberedFieldRecordsAreWrittenFieldByField)
{
    // Runs only the adapter's write, so the bytes are the bare fields without anything a box may
    // add. The record is taken by value because write wants a modifiable reference, and this way
    // the caller's copy stays as it was.
    const auto written = [](const auto &adapter, auto record) {
        BoxWriter w;
        adapter.write(w, record);
        return w.take();
    };
    CachedImageEntity image{"u", "p", "d", 5};
    ObjectReaction reaction;
    reaction.reactionID = "r";
    reaction.objectID = "o";
    reaction.reactionUserID = "u";
    reaction.reactionTypeID = "t";
    reaction.reactionTime = 30;
    // parentID is left unset here, which is what should produce the empty text in field 5.
    FileModel file;
    file.fileID = "f";
    file.filePath = "a/b";
    file.size = 2;
    file.createdDate = 3;
    file.modifiedDate = 4;

    struct Case {
        const char *what;
        QByteArray bytes;
        std::vector<std::pair<int, Json>> pairs;
    };
    const Case cases[] = {
        {"image", written(CachedImageAdapter(), image), {{0, "u"}, {1, "p"}, {2, "d"}, {3, 5}}},
        {"reaction", written(ObjectReactionAdapter(), reaction), {{0, "r"}, {1, "o"}, {2, "u"}, {3, "t"}, {4, 30}}},
        {"file without owner",
         written(FileEntityAdapter(), file),
         {{0, "f"}, {1, "a/b"}, {2, 2}, {3, 3}, {4, 4}, {5, ""}}},
    };
    // fieldBytes keeps the order given, so equal bytes fix the count, the numbers, their order and
    // the encoding of each value. Hex keeps a mismatch readable.
    for (const Case &c : cases) EXPECT_EQ(c.bytes.toHex(), fieldBytes(c.pairs).toHex()) << c.what;
}

TEST_F(AdapterTest, ViewInfoTakesObjectsFromCache)
{
    ObjectsByIdLookup lookup;
    auto object = ObjectModel::fromJson(Json{{"ObjectID", "o-1"}, {"Name", "Board"}});
    auto owner = ObjectModel::fromJson(Json{{"ObjectID", "u-a"}, {"Name", "Anton"}});
    auto sub1 = ObjectModel::fromJson(Json{{"ObjectID", "s-1"}});
    auto sub2 = ObjectModel::fromJson(Json{{"ObjectID", "s-2"}});
    for (const auto &o : {object, owner, sub1, sub2}) lookup.objects.insert(o->objectID, o);

    auto info = std::make_shared<ObjectViewInfo>();
    info->viewObjectID = "o-1";
    info->viewTypeID = "vt";
    info->object = object;
    info->ownerObject = owner;
    info->subObjects = {sub1, sub2};
    info->objectView = Json{{"Tiles", Json::array({1, 2})}};
    info->accessRole = "Editor";
    const std::string stored = info->toJson().dump();

    // Removed after `info` took its pointer, so the record is still written with both sub-objects
    // and only the read misses one.
    lookup.objects.remove("s-2"); // left the object cache since
    auto back = roundTrip(info);
    ASSERT_TRUE(back);
    // Pointer equality: the object must be the cached one itself, not a copy rebuilt from stored
    // data.
    EXPECT_EQ(back->object, object);
    EXPECT_EQ(back->ownerObject, owner);
    EXPECT_EQ(back->parentObject, nullptr);
    // A sub-object that the cache no longer has is dropped, not kept as a null entry. The
    // assertion stops the test here, since front() on an empty list is undefined.
    ASSERT_EQ(back->subObjects.size(), 1);
    EXPECT_EQ(back->subObjects.front(), sub1);
    EXPECT_EQ(back->objectView->dump(), info->objectView->dump());
    EXPECT_EQ(back->accessRole, "Editor");
}

TEST_F(AdapterTest, EnumerationsFallBack)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        MessageStatus status;
        MessageType type;
        MessageEvent event;
    };
    // One set of bytes serves three enumerations of different length. Index 2 is Error, Chat and
    // Contact_Online, while 26 still names an event but gives Unknown and Chat for the other two.
    // Text "1" and float 1.0 do not count as index 1. Even bytes without a count fall back instead
    // of throwing, unlike the records above.
    const Case cases[] = {
        {"index 0", fieldBytes({{0, 0}}), MessageStatus::Sending, MessageType::Client, MessageEvent::Contact_Changed},
        {"index 2", fieldBytes({{0, 2}}), MessageStatus::Error, MessageType::Chat, MessageEvent::Contact_Online},
        {"index 3", fieldBytes({{0, 3}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Contact_Offline},
        {"index 4", fieldBytes({{0, 4}}), MessageStatus::Unknown, MessageType::Chat,
         MessageEvent::Conversation_Created},
        {"index 26", fieldBytes({{0, 26}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Forward_Message},
        {"index 27", fieldBytes({{0, 27}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"negative", fieldBytes({{0, -1}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"text", fieldBytes({{0, "1"}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"float", fieldBytes({{0, 1.0}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"other field", fieldBytes({{1, 1}}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"no fields", fieldBytes({}), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
        {"empty bytes", QByteArray(), MessageStatus::Unknown, MessageType::Chat, MessageEvent::Other},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(*readWith<MessageStatusAdapter>(c.bytes), c.status) << c.what;
        EXPECT_EQ(*readWith<MessageTypeAdapter>(c.bytes), c.type) << c.what;
        EXPECT_EQ(*readWith<MessageEventAdapter>(c.bytes), c.event) << c.what;
    }
    // Written as field 0 holding the index.
    auto ev = std::make_shared<MessageEvent>(MessageEvent::Pin_Message);
    // Any unreadable value would come back as Other, so an event other than that one is needed to
    // show that the index was really stored.
    EXPECT_EQ(*roundTrip(ev), MessageEvent::Pin_Message);
}

TEST_F(AdapterTest, FailedWriteLogsTwoLinesWithMaskedRecord)
{
    // A record whose conversion fails, with a secret in its JSON.
    struct Secretive {
        Json map;
    };
    class SecretiveAdapter final : public LoggedAdapter<Secretive> {
    public:
        // Clear of the numbers checked for the real adapters, as this one is registered in the
        // same store.
        int typeId() const override { return 210; }
        std::shared_ptr<Secretive> read(BoxReader &) const override { return nullptr; }
        // Throws before a single byte is written, so the test does not depend on how far a write
        // got.
        void write(BoxWriter &, Secretive &) const override { throw KxException(QStringLiteral("no room")); }

    protected:
        QString errorLabel() const override { return ">>>>>>>> SecretiveAdapter.error: "; }
        QString dataLabel() const override { return ">>>>>>>> SecretiveAdapter.data: "; }
        // Hands over the map unmasked, so the stars expected in the log have to come from the
        // shared logging code.
        Json logJson(Secretive &r) const override { return r.map; }
    };
    BoxStore::instance().registerAdapter(std::make_shared<SecretiveAdapter>());
    auto record = std::make_shared<Secretive>(Secretive{Json{{"Body", "hi"}, {"AuthToken", "tok-123"}}});
    EXPECT_NO_THROW(await(open<Secretive>("secretive")->put("k", record)));
    EXPECT_EQ(severe(), QStringList({">>>>>>>> SecretiveAdapter.error: no room",
                                     R"(>>>>>>>> SecretiveAdapter.data: {"Body":"hi","AuthToken":"**** **** ****"})"}));
    // Masking must work on a copy; otherwise logging a failure would destroy the value in the live
    // record.
    EXPECT_EQ(record->map["AuthToken"], "tok-123");

    // A write the database refuses (another connection holds the write lock):
    // the message adapter's own two lines, the caller not told.
    clearLog();
    // Opened first because the second connection needs the path of its database file.
    auto box = open<MessageModel>("messages");
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(box->path().toUtf8(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write and
    // leave the put below free to succeed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto m = MessageModel::fromJson(Json{{"MessageID", "m1"}, {"Body", "hi"}, {"AuthToken", "tok-456"}});
    EXPECT_NO_THROW(await(box->put("m1", m)));
    // Releases the lock before the box is closed and opened again below.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(severe().size(), 2);
    EXPECT_TRUE(severe()[0].startsWith("MessageAdapter.write.error: ")) << severe()[0].toStdString();
    EXPECT_TRUE(severe()[1].startsWith("MessageAdapter.write.data: {\"MessageID\":\"m1\""));
    EXPECT_TRUE(severe()[1].contains("\"AuthToken\":\"**** **** ****\""));
    EXPECT_FALSE(severe()[1].contains("tok-456"));
    closeAll();
    // Asked of a reopened box, so the answer comes from the file and not from what the earlier box
    // held in memory.
    EXPECT_FALSE(open<MessageModel>("messages")->containsKey("m1"));
}

TEST_F(AdapterTest, MessagesOfOneConversationNewestFirst)
{
    auto box = open<MessageModel>("messages_u1");
    std::vector<Box<MessageModel>::Entry> entries;
    for (int i = 0; i < 30; ++i) {
        // Multiples of 3 go to c-b: m0, m3 and so on up to m27, ten of the thirty, mixed in among
        // the c-a messages.
        auto m = MessageModel::fromJson(Json{{"ConversationID", i % 3 ? "c-a" : "c-b"},
                                             {"MessageID", "m" + std::to_string(i)},
                                             {"UnixTime", 1700000000000LL + i * 1000},
                                             {"Body", std::to_string(i)}});
        entries.push_back({m->messageID, m});
    }
    await(box->putAll(entries));
    // The grouping and the order must therefore hold for records read from disk, not just for
    // those put in this session.
    closeAll();
    box = open<MessageModel>("messages_u1");
    QStringList bodies;
    // Times rise by a second per index, so the newest three of c-b are 27, 24 and 21. Sorting by
    // key as text would put m9 first, so the result also shows that time decides the order.
    for (const auto &m : box->valuesInGroup("c-b", 3)) bodies << m->body;
    EXPECT_EQ(bodies, QStringList({"27", "24", "21"}));
}
