// ObjectAPI against the stand-in server: each operation's request as the
// server recorded it and the answer as its callers read it, the conversions
// of an object's fields on the way out, list paging, the new-moment count on
// answers it cannot read, and the shared-image addresses.
#include "api_general_object_fixture.h"

#include "models/object_list.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/object_api.h"

#include <QUrl>
#include <QUrlQuery>

using namespace kx;
using namespace kxtest;
using namespace kxtest::genobj;
namespace O = kx::EndpointGuid::Object;

namespace {

// The request functions run on this one instance. The shared-image functions are static and are
// called on the class instead.
ObjectAPI &objectApi() { return ObjectAPI::instance(); }

// The id is written out again in the raw JSON bodies of cases(), so a change here has to be made
// there too.
constexpr const char *kAnaChild = "a0000000-0000-4000-8000-000000000004";
// Used in three places: the key of the stored view in the getObjectRequest case, the view type in
// draft(), and, as plain text, the expected bodies.
constexpr const char *kViewType = "5ea80c04-6f5b-4d1a-a917-f2d050fbd113";
// Type of the parent object whose children checkNewMomentRequest is expected to count. The
// children in that test are ordinary buckets.
constexpr const char *kMomentBucketType = "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2";

// Adds one child object to the base fixture's server state and holds the table of operations that
// two of the tests share.
class ObjectApiTest : public EndpointTest {
protected:
    // The link to kAnaBucket is what brings this object back as the only sub-object in the
    // getObjectRequest case. It also starts without a category, coordinates or times, and the
    // objectUpdateRequest case relies on that to show how absent fields are sent.
    void SetUp() override
    {
        EndpointTest::SetUp();
        Json child = object(kAnaChild, kBucketType, kAna, "Ana's notes", "private");
        child["ParentID"] = kAnaBucket;
        server.state().objects[kAnaChild] = child;
    }

    // Reads the server's record at the moment of the call, so a case that changes stored() first
    // sees the change in its request: setOrderRequest sets SortOrder 7 in its preparation and then
    // sends Order 7. Edits to the returned model stay local until a request carries them.
    ObjectModelPtr model(const char *id) { return ObjectModel::fromJson(stored(id)); }

    // A new bucket as the create screen fills it.
    static ObjectModel draft()
    {
        // Several values sit on the far side of a conversion rule, so one draft shows what create
        // and publish do with zeros, and a case that needs the opposite overrides just those
        // fields.
        ObjectModel o;
        o.parentID = QString::fromLatin1(kAnaBucket);
        o.objectTypeID = QString::fromLatin1(kBucketType);
        o.name = QStringLiteral("Recipes");
        o.description = QStringLiteral("Family recipes");
        o.security = QStringLiteral("Private");
        o.verify = QStringLiteral("none");
        o.visible = 1;
        // Neither 0 nor 1, so the create body tells a comparison with 1 from a test for nonzero: 2
        // is sent as 0, while the UserGroup case sets 1 and gets 1.
        o.enableFeedback = 2;
        o.categoryID = QStringLiteral("c-food");
        // The two times fall on either side of the limit: 0 is sent as null, 5000 is sent as it
        // is.
        o.startTime = 0;
        o.endTime = 5000;
        o.latitude = 0;
        o.longitude = 0;
        // Set for each draft, but the expected create bodies carry ViewTypeID only when the object
        // type is the user group. The Bucket body has no such key, not even as null.
        o.viewTypeID = QString::fromLatin1(kViewType);
        return o;
    }

    // Many of the lambdas capture this, so the returned table must not outlive the fixture that
    // built it.
    std::vector<EndpointCase> cases();
    // A member and not a local, because setViewRequest writes into the map it is given and the
    // preparation, the call and the check of that case all look at the same one.
    Json view = Json{{"Tiles", Json::array()}};
};

// An entry holds, in order, its name, the endpoint, a preparation step that may be empty, the
// call, the body the server must have recorded, and a check that gets the answer. The preparation
// has to run before the call, since some calls build their arguments from the state it sets.
std::vector<EndpointCase> ObjectApiTest::cases()
{
    return {
        {"getObjectRequest", O::getObjectRequest,
         [this] {
             // Views are kept by object id and then by view type, so the server finds this one
             // only if both ids arrive in the request. The check then expects the same map back as
             // objectView.
             es().views[kAnaBucket] = Json{{kViewType, Json{{"Tiles", Json::array({1})}}}};
         },
         [] { return objectApi().getObjectRequest(kAnaBucket, QString::fromLatin1(kViewType)); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000001","ViewTypeID":"5ea80c04-6f5b-4d1a-a917-f2d050fbd113",
            "IncludeContent":true,"IncludeSubObject":true,"IncludeSubObjectContent":true})",
         [](const APIResult &r) {
             // The parser gets both ids from the caller and takes the object, its sub-objects, the
             // view and the access role from the answer.
             const auto v = ObjectViewInfo::fromJson(kAnaBucket, kViewType, r.data);
             EXPECT_EQ(v.object->name, QStringLiteral("Ana's bucket"));
             // Fatal, because the next line indexes the list and must not run on an empty one.
             ASSERT_EQ(v.subObjects.size(), 1);
             EXPECT_EQ(v.subObjects[0]->objectID, QString::fromLatin1(kAnaChild));
             EXPECT_EQ(v.objectView, (Json{{"Tiles", Json::array({1})}}));
             EXPECT_EQ(v.accessRole, QStringLiteral("Owner"));
             // Checked on the raw answer and not through the parsed view.
             EXPECT_TRUE(r.data["Conversations"].is_object());
         }},
        {"getObjectsRequest",
         O::getObjectsRequest,
         {},
         [] {
             // Of the three flags only the last is false, and IncludeParent is the one false value
             // in the body. That pins the last argument to the parent flag; the other two cannot
             // be told apart here.
             return objectApi().getObjectsRequest({kAnaBucket, kBenBucket}, true, true, false);
         },
         R"({"ObjectIDs":["a0000000-0000-4000-8000-000000000001","b0000000-0000-4000-8000-000000000002"],
            "IncludeOwner":true,"IncludeParent":false,"IncludeContentConversation":true})",
         [](const APIResult &r) {
             EXPECT_EQ(r.data["Objects"].size(), 2u);
             // The owners come as a map keyed by user id. Ben is there because one of the two
             // requested buckets is his.
             EXPECT_TRUE(r.data["OwnerObjects"].contains(kBen));
             // IncludeParent was false. In nlohmann::json empty() holds for null as well as for an
             // empty object, so either form passes.
             EXPECT_TRUE(r.data["ParentObjects"].empty());
             EXPECT_TRUE(r.data["Conversations"].is_object());
         }},
        {"getObjectsOfListRequest", O::getObjectsOfListRequest,
         [this] {
             // Lists are kept by user and then by list name. The request sends UserID as null and
             // still gets this list, so the server takes the signed-in user, Ana, when no user is
             // named.
             server.state().lists[kAna] = Json{{"BUCKET_LIST", Json::array({kAnaBucket, kAnaChild})}};
         },
         [] {
             // Fields left alone show their defaults in the body: the other sort keys and the two
             // Before limits go as null, the include flags go as false.
             ObjectListOption option;
             option.listName = QStringLiteral("BUCKET_LIST");
             option.includeOwner = true;
             // Zero is a real value here and goes as 0, unlike the coordinates and times of a
             // create.
             option.skip = 0;
             option.limit = 50;
             // Goes out as the number -2 and not as true. ListPagesFollowSkipLimitAndOrder shows
             // the resulting order: newest update first.
             option.sortByUpdate = true;
             return objectApi().getObjectsOfListRequest(option);
         },
         R"({"UserID":null,"ListName":"BUCKET_LIST","IncludeOwner":true,"IncludeParent":false,"IncludeContentConversation":false,
            "Skip":0,"Limit":50,"SortByOrder":null,"SortByBookmark":null,"SortByUpdate":-2,"SortByName":null,
            "CreatedBefore":null,"UpdatedBefore":null,"SortByCreation":null})",
         [](const APIResult &r) {
             EXPECT_EQ(r.data["ListObject"]["Name"], "BUCKET_LIST");
             EXPECT_EQ(r.data["Objects"].size(), 2u);
             // The group's ObjectIDs carry the order of the list. Objects is only a lookup by id,
             // so a caller needs both.
             EXPECT_EQ(r.data["ListView"]["Groups"][0]["ObjectIDs"].size(), 2u);
             EXPECT_TRUE(r.data["OwnerObjects"].contains(kAna));
         }},
        // Coordinates 0 and times below 1 go as null; feedback 2 is not 1.
        {"createRequest",
         O::createRequest,
         {},
         [] { return objectApi().createRequest(draft(), true, "Bucket", std::nullopt); },
         R"({"ParentID":"a0000000-0000-4000-8000-000000000001","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d",
            "Name":"Recipes","Description":"Family recipes","AvatarFileID":null,"AvatarIcon":null,"Security":"Private",
            "Verify":"none","Visible":1,"EnableFeedback":0,"CreateContentConversation":true,"Extension":null,
            "Longitude":null,"Latitude":null,"CategoryID":"c-food","StartTime":null,"EndTime":5000,
            "ObjectType":"Bucket","TemplateObjectID":null})",
         [this](const APIResult &r) {
             const auto created = ObjectModel::fromJson(r.data["Object"]);
             EXPECT_EQ(created->name, QStringLiteral("Recipes"));
             // The parent comes back with the new object, so a caller can refresh both from one
             // answer.
             EXPECT_EQ(ObjectModel::fromJson(r.data["ParentObject"])->objectID, QString::fromLatin1(kAnaBucket));
             // The second argument of the call asked for a content conversation, so the answer
             // must name one. The UserGroup case passes false and gets null.
             EXPECT_FALSE(json::readString(r.data["Conversation"], "ConversationID").isEmpty());
             // It can be fetched from now on.
             const APIResult fetched = run(objectApi().getObjectRequest(created->objectID, std::nullopt));
             // Fatal, so that the next line does not parse the data of a failed fetch.
             ASSERT_TRUE(fetched.success) << fetched.message.toStdString();
             EXPECT_EQ(ObjectModel::fromJson(fetched.data["Object"])->endTime, 5000);
         }},
        {"createRequest UserGroup",
         O::createRequest,
         {},
         [] {
             // The counterpart of the case before it: feedback 1, a start time that is sent, an
             // avatar, an extension, a template and no conversation. The type also decides whether
             // ViewTypeID is part of the body.
             ObjectModel o = draft();
             o.objectTypeID = QString::fromLatin1(kUserGroupType);
             o.enableFeedback = 1;
             // Longitude stays 0, and the body has Latitude 47.5 beside Longitude null. Each
             // coordinate is therefore tested on its own and not as a pair.
             o.latitude = 47.5;
             // The smallest time that is still sent as a number; the draft's 0 becomes null.
             o.startTime = 1;
             o.avatarID = QStringLiteral("file-1");
             o.extension = Json{{"Color", "red"}};
             return objectApi().createRequest(o, false, "UserGroup", QStringLiteral("tpl-1"));
         },
         R"({"ParentID":"a0000000-0000-4000-8000-000000000001","ObjectTypeID":"07cb799f-1551-4c93-b967-3b165da17fcc",
            "Name":"Recipes","Description":"Family recipes","AvatarFileID":"file-1","AvatarIcon":null,"Security":"Private",
            "Verify":"none","Visible":1,"EnableFeedback":1,"CreateContentConversation":false,"Extension":{"Color":"red"},
            "Longitude":null,"Latitude":47.5,"CategoryID":"c-food","StartTime":1,"EndTime":5000,
            "ObjectType":"UserGroup","TemplateObjectID":"tpl-1","ViewTypeID":"5ea80c04-6f5b-4d1a-a917-f2d050fbd113"})",
         [](const APIResult &r) {
             const auto created = ObjectModel::fromJson(r.data["Object"]);
             EXPECT_EQ(created->viewTypeID, QString::fromLatin1(kViewType));
             EXPECT_DOUBLE_EQ(created->latitude, 47.5);
             // CreateContentConversation was false, so the key is there but holds null.
             EXPECT_TRUE(r.data["Conversation"].is_null());
         }},
        // The update sends the feedback value unchanged.
        {"objectUpdateRequest",
         O::objectUpdateRequest,
         {},
         [this] {
             // Starting from the stored record matters because the body carries all the editable
             // fields and not just the changed ones. Security goes back as "private", the stored
             // value. The child has no category, coordinates or times: the category goes as an
             // empty string, the others as null.
             auto o = model(kAnaChild);
             o->name = QStringLiteral("Notes");
             o->enableFeedback = 2;
             o->avatarIcon = QStringLiteral("{\"CodePoint\":1}");
             return objectApi().objectUpdateRequest(*o);
         },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","Name":"Notes","Description":"","Security":"private",
            "Visible":1,"Extension":null,"EnableFeedback":2,"Longitude":null,"Latitude":null,"CategoryID":"",
            "StartTime":null,"EndTime":null,"AvatarFileID":null,"AvatarIcon":"{\"CodePoint\":1}"})",
         [this](const APIResult &r) {
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->name, QStringLiteral("Notes"));
             // Read from the server's record, to show that 2 was kept and not reduced to 0 or 1 as
             // in a create.
             EXPECT_EQ(stored(kAnaChild)["EnableFeedback"], 2);
         }},
        {"objectCopyRequest",
         O::objectCopyRequest,
         {},
         [] {
             // The arguments do not follow the order of the body. The first true is CopyLink, 3 is
             // the tile, the destination comes before the source, and the missing value between
             // them is SourceMessageID. The final false is sent as the number 0 in Visible.
             return objectApi().objectCopyRequest(true, 3, QString::fromLatin1(kAnaBucket), "Private", std::nullopt,
                                                  QString::fromLatin1(kBenBucket), false);
         },
         R"({"SourceObjectID":"b0000000-0000-4000-8000-000000000002","SourceMessageID":null,
            "DestinationObjectID":"a0000000-0000-4000-8000-000000000001","DestinationTileId":3,"Visible":0,
            "Security":"Private","CopyLink":true})",
         [this](const APIResult &) {
             // The answer is ignored and the server's objects are searched instead. Parent and
             // name must both match, since the child from SetUp has the same parent, and the count
             // must be exactly 1 so that a double copy fails too.
             int copies = 0;
             for (const Json &o : server.state().objects)
                 if (o["ParentID"] == kAnaBucket && o["Name"] == "Ben's shop") ++copies;
             EXPECT_EQ(copies, 1);
         }},
        {"shareObjects",
         O::shareObjects,
         {},
         [] {
             // The draft goes nested under PublishObjectInfo with the same null rules as a create:
             // start time 0 and both coordinates become null. The parent, object type and view
             // type are left out, and the template id appears twice, beside the nested object and
             // inside it.
             ObjectModel info = draft();
             info.enableFeedback = 1;
             return objectApi().shareObjects({kAnaChild}, {kAnaBucket}, info, true, false, QStringLiteral("tpl-2"));
         },
         R"({"ObjectIDs":["a0000000-0000-4000-8000-000000000004"],"DestinationIDs":["a0000000-0000-4000-8000-000000000001"],
            "PublishToMoment":true,"PublishToProfile":false,"TemplateObjectID":"tpl-2",
            "PublishObjectInfo":{"Name":"Recipes","Description":"Family recipes","AvatarFileID":null,"Security":"Private",
            "Verify":"none","Visible":1,"EnableFeedback":1,"CreateContentConversation":true,"Extension":null,
            "Longitude":null,"Latitude":null,"CategoryID":"c-food","StartTime":null,"EndTime":5000,"TemplateObjectID":"tpl-2"}})",
         [](const APIResult &r) {
             // The object in the answer is the newly published one, named after the draft, and not
             // the shared child, whose name is "Ana's notes".
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->name, QStringLiteral("Recipes"));
         }},
        {"setName",
         O::setName,
         {},
         [] { return objectApi().setName(kAnaChild, "Diary"); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","Name":"Diary"})",
         [this](const APIResult &r) {
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->name, QStringLiteral("Diary"));
             // The answer alone could echo the request, so the record is checked as well.
             EXPECT_EQ(stored(kAnaChild)["Name"], "Diary");
         }},
        {"setNickName",
         O::setNickName,
         {},
         [] { return objectApi().setNickName(kBenBucket, "Ben's"); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002","Name":"Ben's"})",
         [](const APIResult &r) {
             // The body has the same two keys as setName, so only the endpoint tells a nickname
             // from a name. The text sent as Name has to come back as nickName.
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->nickName, QStringLiteral("Ben's"));
         }},
        {"setNameAndTagLine",
         O::setNameAndTagLine,
         {},
         [] { return objectApi().setNameAndTagLine(kAna, "Ana B.", "Baker"); },
         R"({"ObjectID":"7f1c0e2a-5b7d-4c1e-9a3b-2d4e6f8a0b1c","Name":"Ana B.","Description":"Baker"})",
         [](const APIResult &r) {
             // The tag line has no key of its own. It travels as Description and is read back from
             // there, here on the user's own object.
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->description, QStringLiteral("Baker"));
         }},
        {"setAvatar",
         O::setAvatar,
         {},
         [] {
             // The icon is JSON text inside a string. It must arrive as that string, with its
             // quotes escaped in the body, and not as a nested object.
             return objectApi().setAvatar(kAnaChild, QStringLiteral("file-9"), QStringLiteral("{\"CodePoint\":57344}"));
         },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","FileID":"file-9","AvatarIcon":"{\"CodePoint\":57344}"})",
         [](const APIResult &r) {
             const auto o = ObjectModel::fromJson(r.data["Object"]);
             EXPECT_EQ(o->avatarID, QStringLiteral("file-9"));
             // The request carries no time, so a positive value can only have come from the
             // server.
             EXPECT_GT(o->avatarUpdatedAt, 0);
         }},
        {"setAvatar cleared",
         O::setAvatar,
         {},
         [] { return objectApi().setAvatar(kAnaChild); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","FileID":null,"AvatarIcon":null})",
         [](const APIResult &r) { EXPECT_FALSE(ObjectModel::fromJson(r.data["Object"])->avatarID); }},
        // Coordinates go unchanged here, 0 included.
        {"setLocationRequest",
         O::setLocationRequest,
         {},
         [] {
             // Latitude comes first. The two numbers differ, so swapped arguments would show in
             // the body.
             return objectApi().setLocationRequest(kAnaChild, 0, 8.5, Json{{"Address", "Main St"}});
         },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","Latitude":0.0,"Longitude":8.5,"Extension":{"Address":"Main St"}})",
         [](const APIResult &r) {
             const auto o = ObjectModel::fromJson(r.data["Object"]);
             EXPECT_DOUBLE_EQ(o->longitude, 8.5);
             // The extension is sent as a JSON object and read back as one, unlike the avatar
             // icon, which is a string.
             EXPECT_EQ(o->extension, (Json{{"Address", "Main St"}}));
         }},
        {"setCategoryRequest",
         O::setCategoryRequest,
         {},
         [] { return objectApi().setCategoryRequest(kAnaChild, "c-tea", std::nullopt); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","CategoryID":"c-tea","Extension":null})",
         [](const APIResult &r) {
             EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->categoryID, QStringLiteral("c-tea"));
         }},
        {"setAvailableTimeRequest",
         O::setAvailableTimeRequest,
         {},
         [] { return objectApi().setAvailableTimeRequest(kAnaChild, 0, 900); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","StartTime":0,"EndTime":900})",
         [](const APIResult &r) { EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->endTime, 900); }},
        {"setAvailableTimeRequest without times",
         O::setAvailableTimeRequest,
         {},
         [] { return objectApi().setAvailableTimeRequest(kAnaChild, std::nullopt, std::nullopt); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","StartTime":null,"EndTime":null})",
         [](const APIResult &r) { EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->startTime, 0); }},
        {"changeDefaultViewRequest",
         O::changeDefaultViewRequest,
         {},
         [] { return objectApi().changeDefaultViewRequest(kAnaChild, "view-2"); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","ViewTypeID":"view-2"})",
         [this](const APIResult &) { EXPECT_EQ(stored(kAnaChild)["ViewTypeID"], "view-2"); }},
        {"setViewRequest", O::setViewRequest,
         [this] {
             // Starts again from a map without ViewTypeID. The call adds that key to the member
             // itself, so a map left over from an earlier call would already contain it.
             view = Json{{"Tiles", Json::array({7})}};
         },
         [this] { return objectApi().setViewRequest(kAnaChild, "view-2", view); },
         R"({"ObjectID":"a0000000-0000-4000-8000-000000000004","ViewTypeID":"view-2","View":{"Tiles":[7],"ViewTypeID":"view-2"}})",
         [this](const APIResult &) {
             // The caller's map took the view type.
             EXPECT_EQ(view["ViewTypeID"], "view-2");
             // Fetching with the same view type shows that the view was stored under that type and
             // not merely accepted.
             const APIResult fetched = run(objectApi().getObjectRequest(kAnaChild, QStringLiteral("view-2")));
             EXPECT_EQ(fetched.data["ObjectView"]["Tiles"], Json::array({7}));
         }},
        {"subscribeRequest",
         O::subscribeRequest,
         {},
         [] { return objectApi().subscribeRequest(kBenBucket, 1); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002","Subscribe":1})",
         [this](const APIResult &) { EXPECT_EQ(stored(kBenBucket)["Subscribe"], 1); }},
        {"setLikeDislikeRequest",
         O::setLikeDislikeRequest,
         {},
         [] { return objectApi().setLikeDislikeRequest(kBenBucket, true); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002","Like":true})",
         [](const APIResult &r) { EXPECT_EQ(ObjectModel::fromJson(r.data["Object"])->likeCount, 1); }},
        {"getListReactionRequest", O::getListReactionRequest,
         [] { run(objectApi().setLikeDislikeRequest(kBenBucket, true)); },
         [] { return objectApi().getListReactionRequest(kBenBucket, "48f0a854-dc2c-457b-a818-9cb09fa4af99", 0); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002","ReactionTypeID":"48f0a854-dc2c-457b-a818-9cb09fa4af99","Skip":0,"Limit":20})",
         [](const APIResult &r) {
             // Fatal, because the next line reads the first entry. The call gives only a skip of
             // 0; the Limit of 20 in the body is the operation's own default.
             ASSERT_EQ(r.data["Reacts"].size(), 1u);
             // The like from the preparation step was sent as Ana, the signed-in user, so she is
             // the one who reacted.
             EXPECT_EQ(r.data["Reacts"][0]["ReactionUserID"], kAna);
             EXPECT_TRUE(r.data["Objects"].contains(kAna));
             EXPECT_EQ(r.data["Object"]["ObjectID"], kBenBucket);
         }},
        {"objectRequestAccess",
         O::objectRequestAccess,
         {},
         [] { return objectApi().objectRequestAccess(kBenBucket); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002"})",
         [this](const APIResult &) {
             // back() on an empty container is undefined, so this check has to stop the lambda
             // first.
             ASSERT_FALSE(es().accessEntries.empty());
             // The body names only the object. The server takes the person who asks from the
             // session.
             EXPECT_EQ(es().accessEntries.back()["AccessorID"], kAna);
         }},
        {"triggerTileViewActionRequest",
         O::triggerTileViewActionRequest,
         {},
         [] { return objectApi().triggerTileViewActionRequest(kBenBucket, 4); },
         R"({"ObjectID":"b0000000-0000-4000-8000-000000000002","TileId":4})",
         [](const APIResult &r) { EXPECT_TRUE(ObjectModel::fromJson(r.data["Object"])->isChatP2P()); }},
        {"contactAddGroupMemberRequest",
         O::contactAddGroupMemberRequest,
         {},
         [] { return objectApi().contactAddGroupMemberRequest(kAnaGroup, {kBen}); },
         R"({"groupID":"a0000000-0000-4000-8000-000000000003","ContactIDs":["1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b"]})",
         [](const APIResult &) {
             // The answer to the add is not examined; a second request reads the membership back.
             // The sent() body of this endpoint is not disturbed, as the list request goes to
             // another one.
             const APIResult members = run(objectApi().contactListGroupMemberRequest(kAnaGroup));
             EXPECT_EQ(members.data["GroupObject"]["ObjectID"], kAnaGroup);
             ASSERT_EQ(members.data["MemberObjects"].size(), 1u);
             EXPECT_EQ(members.data["MemberObjects"][0]["ObjectID"], kBen);
         }},
        {"contactListGroupMemberRequest",
         O::contactListGroupMemberRequest,
         {},
         [] { return objectApi().contactListGroupMemberRequest(kAnaGroup); },
         R"({"groupID":"a0000000-0000-4000-8000-000000000003"})",
         [](const APIResult &r) { EXPECT_EQ(r.data["MemberObjects"].size(), 1u); }},
        {"contactRemoveGroupMemberRequest",
         O::contactRemoveGroupMemberRequest,
         {},
         [] { return objectApi().contactRemoveGroupMemberRequest(kAnaGroup, {kBen}); },
         R"({"groupID":"a0000000-0000-4000-8000-000000000003","ContactIDs":["1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b"]})",
         [](const APIResult &) {
             // As with the add, the result is read with a fresh list request and not from the
             // answer to the removal.
             EXPECT_TRUE(run(objectApi().contactListGroupMemberRequest(kAnaGroup)).data["MemberObjects"].empty());
         }},
        {"objectSetVisibleRequest",
         O::objectSetVisibleRequest,
         {},
         [this] {
             // Whole models are passed because an item carries its object's type next to its id.
             // The two objects differ in type, so a type taken from the first item for both would
             // show.
             return objectApi().objectSetVisibleRequest({model(kAnaChild), model(kAnaGroup)}, false);
         },
         R"({"Items":[{"ObjectID":"a0000000-0000-4000-8000-000000000004","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d","Visible":false},
                      {"ObjectID":"a0000000-0000-4000-8000-000000000003","ObjectTypeID":"07cb799f-1551-4c93-b967-3b165da17fcc","Visible":false}]})",
         [this](const APIResult &) {
             // The items carry the boolean false, while the record keeps the number 0.
             EXPECT_EQ(stored(kAnaChild)["Visible"], 0);
             EXPECT_EQ(stored(kAnaGroup)["Visible"], 0);
         }},
        {"setEnableFeedbackRequest",
         O::setEnableFeedbackRequest,
         {},
         [] { return objectApi().setEnableFeedbackRequest({kAnaChild}, true); },
         R"({"Items":[{"ObjectID":"a0000000-0000-4000-8000-000000000004","EnableFeedback":true}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kAnaChild)["EnableFeedback"], 1); }},
        // SortOrder 0 goes as null.
        {"setOrderRequest", O::setOrderRequest, [this] { stored(kAnaGroup)["SortOrder"] = 7; },
         [this] {
             // Order comes from the SortOrder of each model and not from its place in the list:
             // the child has none and sends null, the group sends the 7 set in the preparation. A
             // caller must assign the new SortOrder values before calling.
             return objectApi().setOrderRequest({model(kAnaChild), model(kAnaGroup)});
         },
         R"({"Items":[{"ObjectID":"a0000000-0000-4000-8000-000000000004","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d","Order":null},
                      {"ObjectID":"a0000000-0000-4000-8000-000000000003","ObjectTypeID":"07cb799f-1551-4c93-b967-3b165da17fcc","Order":7}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kAnaGroup)["SortOrder"], 7); }},
        {"setCategorizeRequest",
         O::setCategorizeRequest,
         {},
         [this] { return objectApi().setCategorizeRequest({model(kBenBucket)}, "star-red"); },
         R"({"Items":[{"ObjectID":"b0000000-0000-4000-8000-000000000002","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d","Category":"star-red"}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kBenBucket)["Tag"], "star-red"); }},
        {"setBookmarkRequest",
         O::setBookmarkRequest,
         {},
         [this] { return objectApi().setBookmarkRequest({model(kBenBucket)}, true, 1700000000100); },
         R"({"Items":[{"ObjectID":"b0000000-0000-4000-8000-000000000002","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d","Bookmark":true,"Order":1700000000100}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kBenBucket)["BookmarkOrder"], 1700000000100); }},
        {"setMuteRequest",
         O::setMuteRequest,
         {},
         [this] { return objectApi().setMuteRequest({model(kBenBucket)}, true); },
         R"({"Items":[{"ObjectID":"b0000000-0000-4000-8000-000000000002","ObjectTypeID":"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d","Mute":true}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kBenBucket)["Muted"], 1); }},
        // No ObjectTypeID in these items.
        {"setSecurityRequest",
         O::setSecurityRequest,
         {},
         [this] { return objectApi().setSecurityRequest({model(kAnaChild)}, false); },
         R"({"Items":[{"ObjectID":"a0000000-0000-4000-8000-000000000004","Security":"public"}]})",
         [this](const APIResult &) { EXPECT_EQ(stored(kAnaChild)["Security"], "public"); }},
        {"deleteRequest",
         O::deleteRequest,
         {},
         [] { return objectApi().deleteRequest({kAnaChild}, QStringList{"spam"}); },
         R"({"ObjectIDs":["a0000000-0000-4000-8000-000000000004"],"Tags":["spam"]})",
         [this](const APIResult &) { EXPECT_FALSE(server.state().objects.contains(kAnaChild)); }},
        {"deleteRequest without tags",
         O::deleteRequest,
         {},
         [] { return objectApi().deleteRequest({kAnaGroup}); },
         R"({"ObjectIDs":["a0000000-0000-4000-8000-000000000003"],"Tags":null})",
         [this](const APIResult &) { EXPECT_FALSE(server.state().objects.contains(kAnaGroup)); }},
    };
}

// An entry added to cases() is picked up here and by the pass-through test below without further
// code.
TEST_F(ObjectApiTest, EveryOperationSendsItsBodyAndReadsItsAnswer) { runCases(cases()); }

TEST_F(ObjectApiTest, AnswersTheOperationsDoNotReadAreHandedOnUnchanged)
{
    // Neither a list nor a bare number has the keys an object answer would have, so an operation
    // that looked into its data or reshaped it would be noticed here.
    runPassThrough(cases(), Json::array({1, "two", nullptr}));
    runPassThrough(cases(), Json(17));
}

TEST_F(ObjectApiTest, ViewRequestWithoutAMapSendsItAsItIs)
{
    // In nlohmann::json, writing a key into a null value turns it into an object. The operation
    // must therefore look at the kind of value before adding ViewTypeID, or this null would come
    // back as a map.
    Json none;
    ASSERT_TRUE(run(objectApi().setViewRequest(kAnaChild, "view-2", none)).success);
    EXPECT_TRUE(none.is_null());
    EXPECT_TRUE(sent(O::setViewRequest)["View"].is_null());
    // A list is the other kind without keys. Writing a string key into it would throw, so it has
    // to be passed by untouched as well.
    Json list = Json::array({1});
    run(objectApi().setViewRequest(kAnaChild, "view-2", list));
    // sent() gives the latest body for the endpoint, here that of the second call.
    EXPECT_EQ(sent(O::setViewRequest)["View"], Json::array({1}));
}

// The stand-in keeps the fields it takes from a create, update or publish
// body in one order: new keys follow the ones the object already had.
TEST_F(ObjectApiTest, ServerStoresTakenFieldsInItsOwnOrder)
{
    // Joins the keys in the order the map holds them. Each key is followed by a space, the last
    // one too, which is why the expected strings end in one. The comparison has a meaning only
    // because Json keeps insertion order and does not sort its keys.
    const auto keysOf = [](const Json &map) {
        std::string keys;
        for (auto it = map.begin(); it != map.end(); ++it) keys += it.key() + " ";
        return keys;
    };
    const auto createdKeys = [&](const APIResult &r) {
        // Not fatal, because GoogleTest's fatal checks need a function that returns void and this
        // lambda returns a string.
        EXPECT_TRUE(r.success) << r.message.toStdString();
        // The new id is known only from the answer, so the record is looked up by it.
        return keysOf(server.state().objects[r.data["Object"]["ObjectID"].get<std::string>()]);
    };
    // The keys a new record starts with. Name, Description, Security, Visible and EnableFeedback
    // are also in the request bodies, but since they exist already, taking them over changes the
    // value and not the position.
    const std::string fromNewObject = "ObjectID ObjectTypeID ObjectOwnerID ParentID Name Description Security Visible "
                                      "EnableFeedback CreatedAt UpdatedAt ";

    // The user group type brings ViewTypeID into the body, and the requested conversation adds its
    // id at the very end. The Bucket create that follows has neither. StartTime is listed in both
    // although the draft's 0 is sent as null: a null still leaves its key.
    ObjectModel group = draft();
    group.objectTypeID = QString::fromLatin1(kUserGroupType);
    EXPECT_EQ(createdKeys(run(objectApi().createRequest(group, true, "UserGroup", std::nullopt))),
              fromNewObject
                  + "AvatarID AvatarIcon Verify Extension Longitude Latitude CategoryID StartTime EndTime ViewTypeID "
                    "ContentConversationID ");
    EXPECT_EQ(createdKeys(run(objectApi().createRequest(draft(), false, "Bucket", std::nullopt))),
              fromNewObject + "AvatarID AvatarIcon Verify Extension Longitude Latitude CategoryID StartTime EndTime ");
    // The shareObjects body has no AvatarIcon, so none is stored. It does carry Verify, but the
    // record of a published bucket does not keep it.
    EXPECT_EQ(
        // The server makes a bucket only when publishing.
        createdKeys(run(objectApi().shareObjects({kAnaChild}, {kAnaBucket}, draft(), true, false, std::nullopt))),
        fromNewObject + "AvatarID Extension Longitude Latitude CategoryID StartTime EndTime ");

    // On an update the two avatar keys are added after EndTime, whereas a create puts them before
    // the other added keys.
    ASSERT_TRUE(run(objectApi().objectUpdateRequest(*model(kAnaChild))).success);
    EXPECT_EQ(keysOf(stored(kAnaChild)), fromNewObject
                                             + "Extension Longitude Latitude CategoryID StartTime EndTime AvatarID "
                                               "AvatarIcon ");
}

// The stand-in's lists page by Skip and Limit in the order asked for.
TEST_F(ObjectApiTest, ListPagesFollowSkipLimitAndOrder)
{
    // The list is stored oldest update first, the reverse of what is expected back, so an answer
    // in stored order would fail. The index is added as a single last digit, which keeps the ids
    // well formed only below ten items.
    Json ids = Json::array();
    for (int i = 0; i < 5; ++i) {
        const std::string id = "e0000000-0000-4000-8000-00000000000" + std::to_string(i);
        Json o = object(id.c_str(), kBucketType, kAna, "Page item", "private");
        o["UpdatedAt"] = 1000 + i;
        server.state().objects[id] = o;
        ids.push_back(id);
    }
    server.state().lists[kAna] = Json{{"BUCKET_LIST", ids}};

    QStringList seen;
    // Five items at two per page give 4 and 3, then 2 and 1, then 0 alone. The last page is
    // shorter than the limit and must still succeed.
    for (qint64 skip : {0, 2, 4}) {
        ObjectListOption option;
        option.listName = QStringLiteral("BUCKET_LIST");
        option.skip = skip;
        option.limit = 2;
        option.sortByUpdate = true;
        const APIResult r = run(objectApi().getObjectsOfListRequest(option));
        ASSERT_TRUE(r.success) << r.message.toStdString();
        // The order is taken from the group, as Objects says nothing about it. Each id on the page
        // must also have its object in the same answer.
        for (const Json &id : r.data["ListView"]["Groups"][0]["ObjectIDs"]) {
            seen << QString::fromStdString(id.get<std::string>());
            EXPECT_TRUE(r.data["Objects"].contains(id.get<std::string>()));
        }
    }
    // Newest update first, each once.
    QStringList expected;
    // Update times run from 1000 to 1004 with the index, so newest first means counting down.
    for (int i = 4; i >= 0; --i) expected << QStringLiteral("e0000000-0000-4000-8000-00000000000%1").arg(i);
    EXPECT_EQ(seen, expected);
}

TEST_F(ObjectApiTest, NewMomentsCountFromTheServer)
{
    // The parent itself must not be counted: the call with time 0 below expects just its three
    // children.
    Json moments = object("f0000000-0000-4000-8000-000000000001", kMomentBucketType, kBen, "Ben's moments", "public");
    server.state().objects["f0000000-0000-4000-8000-000000000001"] = moments;
    for (int i = 0; i < 3; ++i) {
        // The suffix gives ids ending in 10, 11 and 12, clear of the parent's 01.
        const std::string id = "f0000000-0000-4000-8000-00000000001" + std::to_string(i);
        Json o = object(id.c_str(), kBucketType, kBen, "Moment", "public");
        o["ParentID"] = "f0000000-0000-4000-8000-000000000001";
        // Creation times are 2000, 3000 and 4000. Since 2500 leaves the last two, and since 0
        // leaves all three.
        o["CreatedAt"] = 2000 + i * 1000;
        server.state().objects[id] = o;
    }
    // This operation yields the number itself and not an APIResult, so there is no success flag to
    // check.
    EXPECT_EQ(run(objectApi().checkNewMomentRequest(2500)), 2);
    EXPECT_EQ(sent(O::checkNewMomentRequest), (Json{{"SinceTime", 2500}}));
    EXPECT_EQ(run(objectApi().checkNewMomentRequest(0)), 3);
}

// The one object operation that reads the answer: anything it cannot read
// counts as no new moments.
TEST_F(ObjectApiTest, NewMomentsAnswersItCannotReadCountAsNone)
{
    // The envelope is the complete answer, Success flag included, so that a case can also leave
    // out Data or refuse the request.
    struct Case {
        const char *name;
        Json envelope;
        qint64 count;
    };
    // The first entry is the control: with a plain integer the handler's count does get through.
    // Nothing is converted, so "4" is not parsed and 4.5 is not cut to 4. In the last entry the
    // count is readable, but Success false outweighs it.
    const Case cases[] = {
        {"count", Json{{"Success", true}, {"Data", Json{{"MomentCount", 4}}}}, 4},
        {"no count", Json{{"Success", true}, {"Data", Json{{"Other", 4}}}}, 0},
        {"count null", Json{{"Success", true}, {"Data", Json{{"MomentCount", nullptr}}}}, 0},
        {"count as text", Json{{"Success", true}, {"Data", Json{{"MomentCount", "4"}}}}, 0},
        {"count as real", Json{{"Success", true}, {"Data", Json{{"MomentCount", 4.5}}}}, 0},
        {"data is a list", Json{{"Success", true}, {"Data", Json::array({4})}}, 0},
        {"no data", Json{{"Success", true}}, 0},
        {"refused", Json{{"Success", false}, {"Data", Json{{"MomentCount", 4}}}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps its own copy by value, as it is called later by the server and must
        // not refer to a loop variable.
        const Json envelope = c.envelope;
        // Each round replaces the handler of the round before. It ignores the call, so the time
        // passed below has no effect on the result.
        server.setHandler(O::checkNewMomentRequest, TestServer::Access::User,
                          [envelope](TestServer::Call &) { return envelope; });
        EXPECT_EQ(run(objectApi().checkNewMomentRequest(1)), c.count);
    }
    // A failed HTTP exchange is also reported as 0, since the operation returns a bare number.
    server.addFault(TestServer::Fault::httpStatus(500).on(O::checkNewMomentRequest));
    EXPECT_EQ(run(objectApi().checkNewMomentRequest(1)), 0);
}

// The shared-image addresses: keys in order, every value percent-encoded so
// that none can add or change a key, absent values as the text null.
TEST_F(ObjectApiTest, SharedImageAddressesEncodeEveryValue)
{
    // The address and the token must be set before the table below, because the addresses are
    // built while the table is being initialised.
    Config::restUrl = QStringLiteral("https://h.example.com/CloudServer/api/");
    // Three characters that mean something in a query. A bare + in particular is read as a space
    // by form decoding, so it has to arrive as %2B.
    Data::authInfo()->token = QStringLiteral("t+k/=");
    // The items are a list and not a map, so both the order of the keys and a repeated key are
    // noticed.
    struct Case {
        const char *name;
        QString address;
        const char *path;
        QList<std::pair<QString, QString>> items; // decoded
    };
    // Left unencoded, "a&Token=x" would add a second Token, "o 1#frag" would end the query at the
    // # and "50%" would be a broken escape. The third case tells the two kinds of missing value
    // apart: an absent optional becomes the text null, an empty string stays empty.
    const Case cases[] = {
        {"file",
         ObjectAPI::getFileSharedImageUrl(QStringLiteral("f-1"), QStringLiteral("o-1"), QStringLiteral("256")),
         "/CloudServer/api/456C413E-CB7C-4FFA-83B7-5B7D766099DE",
         {{"Token", "t+k/="}, {"FileID", "f-1"}, {"Zoom", "256"}, {"ObjectID", "o-1"}, {"format", "json"}}},
        {"file, values with delimiters",
         ObjectAPI::getFileSharedImageUrl(QStringLiteral("a&Token=x"), QStringLiteral("o 1#frag"),
                                          QStringLiteral("50%")),
         "/CloudServer/api/456C413E-CB7C-4FFA-83B7-5B7D766099DE",
         {{"Token", "t+k/="}, {"FileID", "a&Token=x"}, {"Zoom", "50%"}, {"ObjectID", "o 1#frag"}, {"format", "json"}}},
        {"file, absent values",
         ObjectAPI::getFileSharedImageUrl(std::nullopt, std::nullopt, QString()),
         "/CloudServer/api/456C413E-CB7C-4FFA-83B7-5B7D766099DE",
         {{"Token", "t+k/="}, {"FileID", "null"}, {"Zoom", ""}, {"ObjectID", "null"}, {"format", "json"}}},
        {"dynamic",
         ObjectAPI::getDynamicFileShareImageUrl(QStringLiteral("o-2"), QStringLiteral("tile-3_img-4"),
                                                QStringLiteral("cover")),
         "/CloudServer/api/A35DDB02-1629-4143-B282-4B3BC18E1C11",
         {{"Token", "t+k/="}, {"Referer", "tile-3_img-4"}, {"Zoom", "cover"}, {"ObjectID", "o-2"}, {"format", "json"}}},
        {"dynamic, no referer",
         ObjectAPI::getDynamicFileShareImageUrl(QStringLiteral("o-2"), std::nullopt, QStringLiteral("ü")),
         "/CloudServer/api/A35DDB02-1629-4143-B282-4B3BC18E1C11",
         {{"Token", "t+k/="}, {"Referer", "null"}, {"Zoom", "ü"}, {"ObjectID", "o-2"}, {"format", "json"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Strict mode matters: the tolerant default would repair a stray percent sign and hide a
        // value that was not encoded.
        const QUrl url(c.address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << c.address.toStdString();
        EXPECT_EQ(url.host(), QStringLiteral("h.example.com"));
        EXPECT_EQ(url.path(), QString::fromLatin1(c.path));
        // A null fragment means the address has no # at all; an empty one would mean a bare # at
        // the end.
        EXPECT_TRUE(url.fragment().isNull());
        // Every reserved character of a value arrives encoded.
        const QString query = url.query(QUrl::FullyEncoded);
        // section() from field 1 returns everything after the first =, so a further = inside a
        // value stays in the text and is caught. For the token, "t%2Bk%2F%3D" is what remains and
        // passes.
        for (const QString &part : query.split(QLatin1Char('&')))
            EXPECT_FALSE(part.section(QLatin1Char('='), 1).contains(QRegularExpression("[+/=&#?: ]")))
                << part.toStdString();
        // Decoding comes after splitting, so an encoded & stays part of its value: "a%26Token%3Dx"
        // gives the single value "a&Token=x".
        const auto items = QUrlQuery(query).queryItems(QUrl::FullyDecoded);
        // Fatal, because the loop uses one index for both lists.
        ASSERT_EQ(items.size(), c.items.size()) << c.address.toStdString();
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].first, c.items[i].first);
            EXPECT_EQ(items[i].second, c.items[i].second);
        }
    }
    // Signed out: an empty token.
    Data::authInfo().reset();
    // The sign-in record is a null pointer by now, and building the address has to cope with that.
    // This comes last because the table above needs the token.
    const QString signedOut =
        ObjectAPI::getFileSharedImageUrl(QStringLiteral("f"), QStringLiteral("o"), QStringLiteral("z"));
    // Compared as plain text, which also fixes the order of the keys. Zoom precedes ObjectID in
    // the address although the zoom is the last argument, and the empty token keeps its key.
    EXPECT_TRUE(
        signedOut.endsWith("456C413E-CB7C-4FFA-83B7-5B7D766099DE?Token=&FileID=f&Zoom=z&ObjectID=o&format=json"))
        << signedOut.toStdString();
}

} // namespace
