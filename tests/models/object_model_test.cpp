/*
 * Exercises ObjectModel: reading it from JSON, writing its store, short and channel forms,
 * copying, merging, sorting, and the yes/no questions about kind, role and visibility. Objects
 * come from inline JSON, from the shared fixture file or straight from the constructor, and the
 * tests then set public fields directly and compare fields or dumped text. Answers that depend on
 * who is signed in need signIn() first, and display names and channel ownership are looked up in
 * the fake cache, so a test fills that cache before asking. The expected key list is shared by the
 * store test and the refresh/merge test, which both rely on its order.
 */
#include "models/object_model.h"
#include "models_test_util.h"

#include <algorithm>

using namespace kx;
using kxtest::keysOf;

namespace {

// GoogleTest builds a new fixture for each test, so the cache starts empty every time and entries
// added by one test cannot reach the next.
class ObjectModelTest : public kxtest::ModelsTest {};

// Position matters: the list is compared with the keys in the order toJson() writes them. A new
// stored field needs its entry at the matching place here, and a non-default value in `full`
// further down, or the refresh/merge test cannot see it change.
const QStringList storeKeys = {"ObjectID",
                               "ObjectTypeID",
                               "ObjectOwnerID",
                               "ObjectOwnerSeenTime",
                               "ObjectOwnerOnlineStatus",
                               "ParentID",
                               "Name",
                               "Description",
                               "ViewID",
                               "Latitude",
                               "Longitude",
                               "Security",
                               "Verify",
                               "Editable",
                               "Visible",
                               "SortOrder",
                               "EnableFeedback",
                               "ViewCount",
                               "LikeCount",
                               "DislikeCount",
                               "CommentCount",
                               "LockComment",
                               "Distance",
                               "SearchDistance",
                               "Muted",
                               "Tag",
                               "BookmarkOrder",
                               "CategoryID",
                               "Searchable",
                               "SearchTerm",
                               "SearchKeywords",
                               "UpdatedAt",
                               "Extension",
                               "AvatarID",
                               "ContentConversationID",
                               "ReactionConversationID",
                               "ViewTypeID",
                               "OnlineStatus",
                               "KavendrixId",
                               "LastSeen",
                               "AvatarUpdatedAt",
                               "StartTime",
                               "EndTime",
                               "NickName",
                               "IsContact",
                               "Subscribe",
                               "CreatedAt",
                               "AccessRole",
                               "SubscribeCount",
                               "Members",
                               "AvatarIcon"};

// Parses anew on each call, so two objects made from the same text never share a raw map.
ObjectModelPtr object(const char *text) { return ObjectModel::fromJson(Json::parse(text)); }

} // namespace

TEST_F(ObjectModelTest, EmptyMapGivesTheDefaults)
{
    auto o = object("{}");
    EXPECT_EQ(o->objectID, "");
    EXPECT_EQ(o->objectOwnerOnlineStatus, "offline");
    EXPECT_EQ(o->security, "private");
    // The default is the four-letter text "null", not a JSON null and not an empty string. Code
    // that tests for emptiness would take it for a real value.
    EXPECT_EQ(o->verify, "null");
    EXPECT_EQ(o->onlineStatus, "null");
    EXPECT_EQ(o->viewTypeID, QString(DefaultViewTypeID));
    // An assertion rather than an expectation, because the next line dereferences the optional. A
    // missing list is read as a present but empty one, unlike the optionals checked below.
    ASSERT_TRUE(o->searchKeywords.has_value());
    EXPECT_TRUE(o->searchKeywords->isEmpty());
    // Tests presence, not value: an optional holding 0 or an empty string would count as set and
    // fail here.
    EXPECT_FALSE(o->extension || o->avatarID || o->isContact || o->subscribe || o->subscriberCount || o->members
                 || o->avatarIcon);
    EXPECT_EQ(o->updatedAt + o->sortOrder + o->bookmarkOrder + o->editable + o->createdAt + o->lastSeen, 0);
    EXPECT_EQ(o->latitude, 0.0);
    EXPECT_EQ(o->distance, 0.0);
    // A null value is read as missing.
    EXPECT_EQ(object(R"({"Verify":null,"Security":null})")->verify, "null");
}

// Goes from server map to object to store form and then round once more. The second store form
// must equal the first, so storing a record repeatedly does not make it drift.
TEST_F(ObjectModelTest, StoreFormHasExactlyTheKnownKeysInOrderAndReadsBack)
{
    const Json server = kxtest::fixture("models_objects.json").at("bucket");
    // Neither added key has a place in the store form, so both must vanish from it, while "Domain"
    // stays readable through the map the object was parsed from.
    Json withExtra = server;
    withExtra["Domain"] = "example.org";
    withExtra["ServerOnly"] = 1;
    auto o = ObjectModel::fromJson(withExtra);
    const Json stored = o->toJson();
    EXPECT_EQ(keysOf(stored), storeKeys);
    // The number form matters as much as the value. Reading refuses an integer for a float field
    // (see the Latitude row in ReadingTypesAndLenientFields), so a 0 written in place of 0.0 would
    // make the stored record unreadable.
    EXPECT_TRUE(stored.at("Latitude").is_number_float());
    EXPECT_TRUE(stored.at("Distance").is_number_float()); // 0.0 stays a float
    EXPECT_EQ(stored.at("BookmarkOrder"), 5);             // from "PinOrder"
    EXPECT_EQ(stored.at("Verify"), "null");               // absent at first, kept as the text
    // An unset optional is written as null instead of being left out, which keeps the key list the
    // same for every record.
    EXPECT_EQ(stored.at("AvatarID"), nullptr);

    auto again = ObjectModel::fromJson(stored);
    // Compares dumped text because Json equality treats 0 and 0.0 as equal and would miss a change
    // of number form.
    EXPECT_EQ(json::dump(again->toJson()), json::dump(stored));
    EXPECT_EQ(again->verify, "null");
    EXPECT_EQ(again->onlineStatus, "null");
    EXPECT_EQ(again->accDomain(), ""); // "Domain" lived only in the server map
    EXPECT_EQ(o->accDomain(), "example.org");
}

// The overload that takes a shared pointer keeps that pointer instead of copying the map. Whoever
// else holds the map can therefore still change what the object answers.
TEST_F(ObjectModelTest, KeepsTheVeryMapItWasReadFrom)
{
    auto map = std::make_shared<Json>(Json::parse(R"({"ObjectID":"x","Domain":"a.example"})"));
    auto o = ObjectModel::fromJson(map);
    EXPECT_EQ(o->raw.get(), map.get());
    (*map)["Domain"] = "b.example";
    // The answer is looked up in the raw map at the time of the call; a value saved at parse time
    // would still give "a.example".
    EXPECT_EQ(o->accDomain(), "b.example");
}

// Separates strict fields, where a wrong type throws, from lenient ones, where it is converted or
// replaced by a default.
TEST_F(ObjectModelTest, ReadingTypesAndLenientFields)
{
    struct Case {
        const char *json;
        bool throws;
        const char *field; // which field to look at when it does not throw
        QString expect;
    };
    // UpdatedAt takes integers: the text, the float 1.7e12 and the list all become 0, while 17
    // stays 17. Status-like texts are lower-cased, and Security, Verify and the owner's online
    // status also turn a number or boolean into text, so 1 gives "1" and true gives "true".
    // PinOrder is a fallback: 5 is used when BookmarkOrder is missing, but next to a BookmarkOrder
    // of 2 the result is 2.
    const Case cases[] = {
        {R"({"Name":1})", true, "", ""},
        {R"({"Latitude":52})", true, "", ""}, // an integer where a float is expected
        {R"({"Distance":"1.5"})", true, "", ""},
        {R"({"Members":["a",2]})", true, "", ""},
        {R"({"Members":"a"})", true, "", ""},
        {R"({"Extension":[1]})", true, "", ""},
        {R"({"SortOrder":1.5})", true, "", ""},
        {R"({"AvatarID":7})", true, "", ""},
        {R"({"UpdatedAt":"1700000000000"})", false, "UpdatedAt", "0"},
        {R"({"UpdatedAt":1.7e12})", false, "UpdatedAt", "0"},
        {R"({"UpdatedAt":[1]})", false, "UpdatedAt", "0"},
        {R"({"UpdatedAt":17})", false, "UpdatedAt", "17"},
        {R"({"Security":"Public"})", false, "Security", "public"},
        {R"({"Security":1})", false, "Security", "1"},
        {R"({"ObjectOwnerOnlineStatus":"ONLINE"})", false, "ObjectOwnerOnlineStatus", "online"},
        {R"({"ObjectOwnerOnlineStatus":true})", false, "ObjectOwnerOnlineStatus", "true"},
        {R"({"Verify":1})", false, "Verify", "1"},
        {R"({"Verify":"Verified"})", false, "Verify", "verified"},
        {R"({"OnlineStatus":"Online"})", false, "OnlineStatus", "online"},
        {R"({"PinOrder":5})", false, "BookmarkOrder", "5"},
        {R"({"PinOrder":5,"BookmarkOrder":2})", false, "BookmarkOrder", "2"},
        {R"({"ObjectID":"AbC"})", false, "ObjectID", "AbC"}, // ids keep their case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        if (c.throws) {
            EXPECT_THROW(object(c.json), JsonTypeError);
            continue;
        }
        // Looks at the value through the store form, so a row names its field by store key; that
        // is why the PinOrder rows look under "BookmarkOrder". asText() brings numbers and strings
        // to one type for the comparison.
        const Json stored = object(c.json)->toJson();
        EXPECT_EQ(json::asText(stored.at(c.field)), c.expect);
    }
}

// Whole dumps are compared, so key order counts too. Missing plain texts appear as "", missing
// optionals as null, and ViewTypeID gets its default.
TEST_F(ObjectModelTest, ShortAndChannelFormsKeepAbsentAvatarsAsNull)
{
    auto o = object(R"({"ObjectID":"o1","ObjectTypeID":"t","Name":"N","KavendrixId":"k"})");
    EXPECT_EQ(json::dump(o->toShortJson()),
              R"({"ObjectID":"o1","ObjectTypeID":"t","ObjectOwnerID":"","ParentID":"","Name":"N","Description":"",)"
              R"("ViewID":"","AvatarID":null,"ContentConversationID":null,"ReactionConversationID":null,)"
              R"("ViewTypeID":"5ea80c04-6f5b-4d1a-a917-f2d050fbd113","KavendrixId":"k","AvatarIcon":null})");
    // The channel form leaves out the view, conversation and view type ids as well as KavendrixId,
    // even though this object has a KavendrixId of "k".
    EXPECT_EQ(json::dump(o->toChannelJson()),
              R"({"ObjectID":"o1","ObjectTypeID":"t","ObjectOwnerID":"","ParentID":"","Name":"N",)"
              R"("Description":"","AvatarID":null,"AvatarIcon":null})");
}

TEST_F(ObjectModelTest, TemplateCopyOfAGroupTakesTheConversationTitle)
{
    // Must come before copy(), since the copy is owned by the signed-in user and not by the
    // group's owner.
    auto me = signIn();
    auto group = fixtureObject("group");
    group->extension = Json{{"CategoryTitle", "Outdoor"}};
    group->startTime = 10;
    group->likeCount = 9;
    cache.add(ConversationModel::fromJson(Json::parse(R"({"ConversationID":"c-group","Title":"Hikers chat"})")));

    auto c = group->copy();
    // The group's own name is "Weekend hikers"; the title of the cached conversation wins over it.
    EXPECT_EQ(c->name, "Hikers chat");
    EXPECT_EQ(c->security, "public");
    EXPECT_EQ(c->visible, 1);
    // Id, type and parent are blanked so that the copy has no identity of its own yet. View,
    // feedback setting and start time are carried over, while counters start again: 9 likes become
    // 0.
    EXPECT_EQ(c->objectID, "");
    EXPECT_EQ(c->objectTypeID, "");
    EXPECT_EQ(c->parentID, "");
    EXPECT_EQ(c->objectOwnerID, me->objectID);
    EXPECT_EQ(c->viewID, group->viewID);
    EXPECT_EQ(c->enableFeedback, 1);
    EXPECT_EQ(c->startTime, 10);
    EXPECT_EQ(c->likeCount, 0);
    // The template's extension is its own.
    (*c->extension)["CategoryTitle"] = "Changed";
    EXPECT_EQ(group->extension->at("CategoryTitle"), "Outdoor");
}

TEST_F(ObjectModelTest, DisplayNameRules)
{
    auto group = fixtureObject("group");
    auto channel = fixtureObject("channel");
    auto user = fixtureObject("userA");
    // Has to run before the cache is filled, as it covers the fallback to the object's own name.
    // The same group gives another answer a few lines later without being changed, because the
    // name is looked up on each call.
    EXPECT_EQ(group->displayName(), "Weekend hikers"); // no conversation cached
    cache.add(ConversationModel::fromJson(Json::parse(R"({"ConversationID":"c-group","Title":"From chat"})")));
    cache.add(ConversationModel::fromJson(Json::parse(R"({"ConversationID":"c-channel","Title":"From chat"})")));
    cache.nickNames.insert("u-a", "Toni");
    // A nickname for the group is present too, and the expected title shows that it is not used
    // while a conversation title is available.
    cache.nickNames.insert("c-group", "nick of group");
    EXPECT_EQ(group->displayName(), "From chat");
    EXPECT_EQ(channel->displayName(), "News"); // channels are not named by their conversation
    EXPECT_EQ(user->displayName(), "Toni");
}

TEST_F(ObjectModelTest, KindTests)
{
    struct Case {
        QLatin1String type;
        // The names of the tests that should pass, separated by spaces and in the order of the ifs
        // below. Another order fails even when the same tests pass.
        QString trueTests;
    };
    // The kinds overlap in places: a moment bucket is also a bucket, and p2p, group and channel
    // are also chats. A chat template is not a chat, and neither a foreign bucket nor a bucket
    // template counts as a bucket.
    const Case cases[] = {
        {ObjectTypes::User, ""},
        {ObjectTypes::Profile, ""},
        {ObjectTypes::ChatP2P, "p2p chat"},
        {ObjectTypes::Group, "group chat"},
        {ObjectTypes::Channel, "channel chat"},
        {ObjectTypes::ChatTemplate, "chatTemplate"},
        {ObjectTypes::UserGroup, "userGroup"},
        {ObjectTypes::MomentBucket, "moment bucket"},
        {ObjectTypes::Bucket, "bucket"},
        {ObjectTypes::ProfileItemBucket, "bucket"},
        {ObjectTypes::ForeignBucket, ""},
        {ObjectTypes::BucketTemplate, "bucketTemplate"},
        {ObjectTypes::Event, ""},
        {ObjectTypes::File, "file"},
        {ObjectTypes::Tunnel, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.data());
        // The first four arguments are id, owner, type and parent. They are all texts, so the
        // compiler does not notice swapped ones.
        ObjectModel o("id", "owner", c.type, "", "");
        QStringList passed;
        if (o.isChatP2P()) passed << "p2p";
        if (o.isChatGroup()) passed << "group";
        if (o.isChatChannel()) passed << "channel";
        if (o.isChat()) passed << "chat";
        if (o.isChatTemplate()) passed << "chatTemplate";
        if (o.isUserGroup()) passed << "userGroup";
        if (o.isMomentBucket()) passed << "moment";
        if (o.isBucket()) passed << "bucket";
        if (o.isBucketTemplate()) passed << "bucketTemplate";
        if (o.isFile()) passed << "file";
        // Comparing the joined names catches a test that passes unexpectedly as well as one that
        // fails.
        EXPECT_EQ(passed.join(' '), c.trueTests);
    }
    // Exact text: another case is another type.
    EXPECT_FALSE(ObjectModel("id", "", QString(ObjectTypes::File).toUpper(), "", "").isFile());
}

TEST_F(ObjectModelTest, RoleTests)
{
    signIn();
    struct Case {
        const char *role;
        const char *owner;
        bool owner_, admin, editable, viewer;
    };
    // The role texts come in mixed letter case and still match. Owner and admin are separate
    // answers, yet both include editing and viewing, and an editor may also view. With an empty
    // role, owning the object still gives editing.
    const Case cases[] = {
        {"ADMIN", "u-a", false, true, true, true},
        {"", "u-me", false, false, true, false}, // ownership alone is not a viewer role
        {"Owner", "u-a", true, false, true, true},
        {"editor", "u-a", false, false, true, true},
        {"Viewer", "u-a", false, false, false, true},
        {"guest", "u-a", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " / " + c.owner);
        ObjectModel o("b", c.owner, ObjectTypes::Bucket, "", "");
        o.accessRole = c.role;
        EXPECT_EQ(o.isAccessRoleOwner(), c.owner_);
        EXPECT_EQ(o.isAccessRoleAdmin(), c.admin);
        EXPECT_EQ(o.isAccessRoleEditable(), c.editable);
        EXPECT_EQ(o.isAccessViewer(), c.viewer);
    }
    // No role is set here, so isOwner() has just the owner id to go by, unlike
    // isAccessRoleOwner(), which reads the role.
    ObjectModel mine("b", "u-me", ObjectTypes::Bucket, "", "");
    EXPECT_TRUE(mine.isOwner());
}

TEST_F(ObjectModelTest, MyProfile)
{
    signIn();
    struct Case {
        const char *id, *type, *owner, *parent;
        bool mine;
    };
    // The first row is the user's own object. A profile item needs the signed-in user as both
    // owner and parent: with parent "other" it fails although the owner is right. The last row has
    // the right owner and parent but a type that does not qualify.
    const Case cases[] = {
        {"u-me", "d3dcc4c3-45e9-4160-bed4-a36be214471d", "u-me", "", true},
        {"p1", "6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f", "u-me", "u-me", true},
        {"p1", "6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f", "u-me", "other", false},
        {"p1", "6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f", "u-a", "u-a", false},
        {"b1", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "u-me", "u-me", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ObjectModel(c.id, c.owner, c.type, c.parent, "").isMyProfile(), c.mine);
    }
}

// Parsing lower-cases the text and isVerified() compares with the lower-case form, but a server
// change stores the text as sent. The same "Verified" thus gives true after parsing and false
// after a merge; lower-casing in the merge would change that answer.
TEST_F(ObjectModelTest, VerifiedOnlyInLowerCase)
{
    auto o = object(R"({"Verify":"Verified"})");
    EXPECT_TRUE(o->isVerified());
    o->updateServerObjectChanged(Json::parse(R"({"Verify":"Verified"})"));
    EXPECT_FALSE(o->isVerified());
    EXPECT_TRUE(object(R"({"Verify":1})")->isVerified());
    EXPECT_TRUE(object(R"({"Security":"PUBLIC"})")->isPublicSecurity());
}

TEST_F(ObjectModelTest, Comparators)
{
    // Copies the two numbers into the fields the various comparators read, so one set of four
    // objects can drive them all.
    auto make = [](const char *name, qint64 sortOrder, qint64 updatedAt) {
        auto o = ObjectModel::empty(name);
        o->name = name;
        o->sortOrder = sortOrder;
        o->updatedAt = updatedAt;
        o->bookmarkOrder = sortOrder;
        o->createdAt = updatedAt;
        o->tilePosition = sortOrder;
        return o;
    };
    // "a" and "b" tie on sort order 1, with "b" placed first, so a result with "a" ahead of "b"
    // shows that a second criterion decided.
    const QList<ObjectModelPtr> objects = {make("b", 1, 100), make("a", 1, 300), make("c", 2, 200), make("d", 0, 400)};
    // The comparators return a signed number, and below zero means "goes first". The stable sort
    // keeps input order for ties, which makes results predictable where a comparator has no second
    // criterion.
    auto order = [&](auto less) {
        auto sorted = objects;
        std::stable_sort(sorted.begin(), sorted.end(), less);
        QString names;
        for (const auto &o : sorted) names += o->name;
        return names;
    };
    // Higher sort order first, then the later update: c has 2, a and b share 1 with 300 before
    // 100, and d has 0.
    EXPECT_EQ(order([](auto &x, auto &y) { return x->sortCompareTo(*y) < 0; }), "cabd");
    // Ignores sort order and puts the latest first: 400, 300, 200, 100.
    EXPECT_EQ(order([](auto &x, auto &y) { return x->compareTo(*y) < 0; }), "dacb");
    EXPECT_EQ(order([](auto &x, auto &y) { return x->momentCompareTo(*y) < 0; }), "dacb");
    EXPECT_EQ(order([](auto &x, auto &y) { return x->bookmarkCompareTo(*y) < 0; }), "cbad"); // ties keep their order
    EXPECT_EQ(order([](auto &x, auto &y) { return x->contactCompareTo(*y) < 0; }), "cabd");
    EXPECT_EQ(order([](auto &x, auto &y) { return x->tileSortCompareTo(*y) < 0; }), "cabd");
    // The tile board asks the second object to compare itself with the first: ascending.
    EXPECT_EQ(order([](auto &x, auto &y) { return y->tileSortCompareTo(*x) < 0; }), "dbac");
    // An object must compare as equal to itself, or the less-than built on it would not be a valid
    // ordering for the standard sort.
    EXPECT_EQ(objects[0]->sortCompareTo(*objects[0]), 0);
}

// The comparison goes by character codes and not by language rules: "Z" is 90 and "a" is 97, so
// every capital Latin letter comes before the small ones.
TEST_F(ObjectModelTest, ContactOrderUsesDisplayNamesByCodeUnits)
{
    auto lower = ObjectModel::empty("x");
    lower->name = "adam";
    auto upper = ObjectModel::empty("y");
    upper->name = "Zoe";
    EXPECT_GT(lower->contactCompareTo(*upper), 0); // "Z" sorts before "a"
    // Turns the result round without touching either object: "Aaron" now stands in for "adam", and
    // "A" (65) is below "Z". A list sorted earlier is therefore out of order once a nickname
    // changes.
    cache.nickNames.insert("x", "Aaron");
    EXPECT_LT(lower->contactCompareTo(*upper), 0);
}

TEST_F(ObjectModelTest, FeedbackActionVisibility)
{
    signIn();
    // The joiner id is "U-ME" while the signed-in id is "u-me", so the channel row for "c-mine"
    // passes only if ids of members are compared without regard to case.
    auto conversationOwnedByMe = ConversationModel::fromJson(
        Json::parse(R"({"ConversationID":"c-mine","Type":"channel","Joins":[{"JoinerID":"U-ME","Role":"Owner"}]})"));
    cache.add(conversationOwnedByMe);
    struct Case {
        const char *name;
        QLatin1String type;
        const char *owner;
        const char *id;
        const char *role;
        qint64 enableFeedback;
        bool visible;
    };
    // The first five types hide the action even from an owner with feedback on. An own bucket
    // shows it with feedback off, but an own user object still needs the setting. For a channel,
    // an editing role or ownership of its conversation is enough; "c-other" has neither and no
    // cached conversation. For a bucket of another user the setting decides.
    const Case cases[] = {
        {"own p2p chat", ObjectTypes::ChatP2P, "u-me", "o", "", 1, false},
        {"group", ObjectTypes::Group, "u-me", "o", "", 1, false},
        {"chat template", ObjectTypes::ChatTemplate, "u-me", "o", "", 1, false},
        {"restricted", ObjectTypes::Restricted, "u-me", "o", "", 1, false},
        {"tunnel", ObjectTypes::Tunnel, "u-me", "o", "", 1, false},
        {"own bucket, feedback off", ObjectTypes::Bucket, "u-me", "o", "", 0, true},
        {"own user object, off", ObjectTypes::User, "u-me", "o", "", 0, false},
        {"own user object, on", ObjectTypes::User, "u-me", "o", "", 1, true},
        {"channel I edit", ObjectTypes::Channel, "u-a", "o", "Editor", 0, true},
        {"channel I own by conversation", ObjectTypes::Channel, "u-a", "c-mine", "", 0, true},
        {"channel of another", ObjectTypes::Channel, "u-a", "c-other", "", 0, false},
        {"bucket of another, on", ObjectTypes::Bucket, "u-a", "o", "", 1, true},
        {"bucket of another, off", ObjectTypes::Bucket, "u-a", "o", "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectModel o(c.id, c.owner, c.type, "", "");
        o.accessRole = c.role;
        o.enableFeedback = c.enableFeedback;
        EXPECT_EQ(o.isVisibleEnableFeedBackAction(), c.visible);
    }
}

TEST_F(ObjectModelTest, ServerChangeMerge)
{
    auto o = fixtureObject("bucket");
    // A key that is present with null clears its field, whereas a missing key leaves the field
    // alone. What "cleared" means differs: Name and AvatarID become empty texts, while AvatarIcon
    // and Subscribe become unset.
    o->updateServerObjectChanged(Json::parse(
        R"({"Name":null,"Security":"Public","AvatarID":null,"AvatarIcon":null,"Extension":{"A":1},"Subscribe":null,)"
        R"("Latitude":1.5,"Unknown":"x","UpdatedAt":9})"));
    EXPECT_EQ(o->name, "");
    EXPECT_EQ(o->security, "Public");
    EXPECT_EQ(o->avatarID, QString(""));
    EXPECT_FALSE(o->avatarIcon.has_value());
    EXPECT_FALSE(o->subscribe.has_value());
    // The change map names Subscribe but not SubscribeCount, so the count from the fixture stays.
    EXPECT_EQ(o->subscriberCount, 12);
    EXPECT_EQ(json::dump(*o->extension), R"({"A":1})");
    EXPECT_EQ(o->latitude, 1.5);
    EXPECT_EQ(o->updatedAt, 9);
    // From here on fields and raw map disagree. Answers taken from the raw map, such as
    // accDomain(), still reflect the time of parsing.
    EXPECT_EQ(o->raw->at("Name"), "Recipes"); // the parsed map is not touched

    o->updateServerObjectChanged(Json::parse(R"({"Extension":null,"Security":null})"));
    EXPECT_FALSE(o->extension.has_value());
    // Null puts Security back to its default, not to an empty text.
    EXPECT_EQ(o->security, "private");

    // A null in place of the whole map is accepted and changes nothing; it does not reset the
    // fields as single nulls do.
    o->updateServerObjectChanged(Json()); // null map
    EXPECT_EQ(o->security, "private");
}

TEST_F(ObjectModelTest, ServerChangeMergeStopsAtAWrongType)
{
    // Each map puts the value of the wrong type between a good Name and a good Description, which
    // shows how far the merge got.
    for (const char *bad :
         {R"({"Name":"new","Latitude":1,"Description":"d"})", R"({"Name":"new","ViewCount":"3","Description":"d"})",
          R"({"Name":"new","Extension":"x","Description":"d"})"}) {
        SCOPED_TRACE(bad);
        auto o = fixtureObject("bucket");
        EXPECT_THROW(o->updateServerObjectChanged(Json::parse(bad)), JsonTypeError);
        // Nothing is rolled back: the name is already new when the exception leaves, and the
        // description is still the old one. A caller that catches the error holds a partly updated
        // object.
        EXPECT_EQ(o->name, "new");
        EXPECT_EQ(o->description, "");
    }
}

TEST_F(ObjectModelTest, RefreshFromAFresherCopy)
{
    auto held = fixtureObject("bucket");
    held->contentConversationID = "content-1";
    held->nickName = "mine";
    held->tilePosition = 4;
    auto fresher = fixtureObject("bucket");
    fresher->name = "Renamed";
    fresher->likeCount = 7;
    fresher->subscribe = 0;
    fresher->subscriberCount = 13;
    fresher->contentConversationID = "content-2";
    fresher->nickName = "theirs";
    fresher->startTime = 99;

    auto other = ObjectModel::empty("another");
    other->name = "Other";
    // The ids differ, so the call is ignored and the name stays. Without that check a wrong lookup
    // could overwrite one object with another.
    held->updateInfo(*other);
    EXPECT_EQ(held->name, "Recipes");

    held->updateInfo(*fresher);
    EXPECT_EQ(held->name, "Renamed");
    EXPECT_EQ(held->likeCount, 7);
    EXPECT_EQ(held->subscribe, 0);
    EXPECT_EQ(held->subscriberCount, 13);
    // The held object keeps its own conversation, nickname, start time and tile position even
    // though the fresher copy brings other values for the first three.
    EXPECT_EQ(held->contentConversationID, QString("content-1"));
    EXPECT_EQ(held->nickName, "mine");
    EXPECT_EQ(held->startTime, 0);
    EXPECT_EQ(held->tilePosition, 4);
}

// Which fields a fresher copy refreshes and which a server change map sets:
// every field of `full` differs from an empty object's.
TEST_F(ObjectModelTest, RefreshAndMergeTakeTheirOwnFields)
{
    // ObjectID is "o" like that of the empty objects below, because updateInfo() skips an object
    // with another id. Float fields have a fraction, since an integer would be refused on reading.
    const Json full = Json::parse(R"({"ObjectID":"o","ObjectTypeID":"t","ObjectOwnerID":"w",
        "ObjectOwnerSeenTime":7,"ObjectOwnerOnlineStatus":"online","ParentID":"p","Name":"n","Description":"d",
        "ViewID":"v","Latitude":1.5,"Longitude":2.5,"Security":"public","Verify":"yes","Editable":7,"Visible":7,
        "SortOrder":7,"EnableFeedback":7,"ViewCount":7,"LikeCount":7,"DislikeCount":7,"CommentCount":7,
        "LockComment":7,"Distance":3.5,"SearchDistance":4.5,"Muted":7,"Tag":"g","BookmarkOrder":7,"CategoryID":"c",
        "Searchable":7,"SearchTerm":"s","SearchKeywords":["k"],"UpdatedAt":7,"Extension":{"A":1},"AvatarID":"a",
        "ContentConversationID":"cc","ReactionConversationID":"rc","ViewTypeID":"vt","OnlineStatus":"on",
        "KavendrixId":"kx","LastSeen":7,"AvatarUpdatedAt":7,"StartTime":7,"EndTime":7,"NickName":"nn",
        "IsContact":7,"Subscribe":7,"CreatedAt":7,"AccessRole":"r","SubscribeCount":7,"Members":["m"],
        "AvatarIcon":"i"})");
    ASSERT_EQ(keysOf(ObjectModel::fromJson(full)->toJson()), storeKeys);
    // Finds changed fields by comparing store forms with a fresh empty object. A field whose value
    // in `full` equalled the default would go unnoticed, and ObjectID is never listed because both
    // sides have "o".
    const auto changedKeys = [](const ObjectModel &o) {
        const Json before = ObjectModel::empty("o")->toJson();
        const Json after = o.toJson();
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.value() != before.at(it.key())) changed << QString::fromStdString(it.key());
        return changed;
    };

    auto refreshed = ObjectModel::empty("o");
    refreshed->updateInfo(*ObjectModel::fromJson(full));
    // Missing from the list, and so kept by the held object, are among others type, owner, parent,
    // conversation ids, nickname, start and end time, creation time and access role.
    EXPECT_EQ(changedKeys(*refreshed), QStringList({"ObjectOwnerSeenTime",
                                                    "ObjectOwnerOnlineStatus",
                                                    "Name",
                                                    "Description",
                                                    "ViewID",
                                                    "Latitude",
                                                    "Longitude",
                                                    "Security",
                                                    "Verify",
                                                    "Editable",
                                                    "Visible",
                                                    "SortOrder",
                                                    "EnableFeedback",
                                                    "ViewCount",
                                                    "LikeCount",
                                                    "DislikeCount",
                                                    "CommentCount",
                                                    "LockComment",
                                                    "Distance",
                                                    "SearchDistance",
                                                    "Muted",
                                                    "Tag",
                                                    "BookmarkOrder",
                                                    "CategoryID",
                                                    "Searchable",
                                                    "SearchTerm",
                                                    "SearchKeywords",
                                                    "UpdatedAt",
                                                    "Extension",
                                                    "AvatarID",
                                                    "OnlineStatus",
                                                    "Subscribe",
                                                    "SubscribeCount",
                                                    "AvatarIcon"}));

    auto merged = ObjectModel::empty("o");
    merged->updateServerObjectChanged(full);
    // Unlike the refresh, a server change also sets start and end time, creation time and access
    // role. It leaves alone sort and bookmark order, mute, tag, distances, search terms and online
    // status. Neither of the two changes type, owner or parent.
    EXPECT_EQ(changedKeys(*merged),
              QStringList({"Name",         "Description",    "ViewID",      "Latitude",       "Longitude",  "Security",
                           "Verify",       "Editable",       "Visible",     "EnableFeedback", "ViewCount",  "LikeCount",
                           "DislikeCount", "CommentCount",   "LockComment", "CategoryID",     "Searchable", "UpdatedAt",
                           "Extension",    "AvatarID",       "StartTime",   "EndTime",        "Subscribe",  "CreatedAt",
                           "AccessRole",   "SubscribeCount", "AvatarIcon"}));
}

// Fields are addressed by member name, such as "muted", and not by store key. Values are not
// converted, so the text "1" is refused for an integer.
TEST_F(ObjectModelTest, UntypedAssignmentChecksTypes)
{
    ObjectModel o;
    o.assign("security", "public");
    o.assign("muted", 1);
    o.assign("tag", "red");
    EXPECT_EQ(o.security, "public");
    EXPECT_EQ(o.muted, 1);
    EXPECT_EQ(o.tag, "red");
    EXPECT_THROW(o.assign("visible", "1"), JsonTypeError);
    EXPECT_THROW(o.assign("tag", 3), JsonTypeError);
    // The value has the right type, so it is the name that is refused: "name" exists as a member
    // but cannot be set this way.
    EXPECT_THROW(o.assign("name", "x"), KxException);
}

TEST_F(ObjectModelTest, HaveAvatar)
{
    // Presence alone is not enough. A merge with a null AvatarID leaves an empty text behind,
    // which must still count as no avatar.
    EXPECT_FALSE(object(R"({"AvatarID":""})")->haveAvatar());
    EXPECT_TRUE(object(R"({"AvatarID":"f"})")->haveAvatar());
    EXPECT_TRUE(object(R"({"AvatarIcon":"{}"})")->haveAvatar());
    EXPECT_FALSE(object("{}")->haveAvatar());
}

TEST_F(ObjectModelTest, RelativeTimes)
{
    // Freezes the time so the result does not depend on when the test runs: 1700000000000 -
    // 1699913600000 = 86400000 ms, exactly one day. The fixture puts the real clock back
    // afterwards.
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(1700000000000));
    auto o = object(R"({"UpdatedAt":1699913600000,"LastSeen":0})"); // a day before
    EXPECT_EQ(o->getLatestTimeFormatted(), "1 day ago");
    // A LastSeen of 0 stands for no known time and gives an empty text instead of an age counted
    // from 1970.
    EXPECT_EQ(o->getLastSeenFormatted(), "");
}
