/*
 * Tests the records around an object's view: the view with its related objects, the link record
 * and the lists of access entries. The server form of a view carries whole objects, while its
 * stored form holds just their ids, so reading it back depends on what the cache contains at that
 * moment. The tests therefore fill or thin out the fake cache between writing and reading.
 * Expected texts are full dumps, which fixes key order and the choice between null and an empty
 * text.
 */
#include "models/object_access_entity.h"
#include "models/object_view_info.h"
#include "models_test_util.h"

using namespace kx;

namespace {

class ObjectViewInfoTest : public kxtest::ModelsTest {};

Json viewFixture() { return kxtest::fixture(QStringLiteral("models_views.json")); }

// Keeps the list's order, so the comparisons below check sequence as well as content.
QStringList idsOf(const QList<ObjectModelPtr> &objects)
{
    QStringList ids;
    for (const auto &o : objects) ids << o->objectID;
    return ids;
}

} // namespace

TEST_F(ObjectViewInfoTest, ServerFormToStoredFormAndBack)
{
    const ObjectViewInfo v = ObjectViewInfo::fromJson("b-1", "vt-1", viewFixture().at("view"));
    // Stops the test here if either is missing, since both are put into the cache further down,
    // where their ids are read.
    ASSERT_TRUE(v.object && v.ownerObject);
    EXPECT_FALSE(v.parentObject);
    EXPECT_EQ(idsOf(v.subObjects), QStringList({"s-1", "s-2", "s-3"}));
    const Json stored = v.toJson();
    EXPECT_EQ(json::dump(stored),
              R"({"ViewObjectID":"b-1","ProfileObjectID":"b-1","ViewTypeID":"vt-1","ObjectOwnerID":"u-a",)"
              R"("ParentObjectID":"","SubObjectIDs":["s-1","s-2","s-3"],"ObjectView":{"Tiles":[{"ObjectID":"s-1"}]},)"
              R"("AccessRole":"Editor"})");

    // Read back after one sub-object left the cache: two, in stored order.
    for (const auto &o : v.subObjects) cache.add(o);
    cache.add(v.object);
    cache.add(v.ownerObject);
    cache.objects.remove("s-2");
    // Looks up each stored id in the cache and drops those it does not find, so "s-2" leaves no
    // null entry in the list.
    const ObjectViewInfo back = ObjectViewInfo::fromHiveJson(stored);
    EXPECT_EQ(idsOf(back.subObjects), QStringList({"s-1", "s-3"}));
    EXPECT_EQ(back.object, v.object); // the cached instance itself
    EXPECT_FALSE(back.parentObject);
    EXPECT_EQ(json::dump(*back.objectView), R"({"Tiles":[{"ObjectID":"s-1"}]})");
    EXPECT_EQ(back.accessRole, QString("Editor"));
}

TEST_F(ObjectViewInfoTest, MissingObject)
{
    // A server map without the object itself is refused, whereas a view built by hand without one
    // can still be written: its missing ids become "" and its view and role null.
    EXPECT_THROW(ObjectViewInfo::fromJson("x", "t", Json::parse(R"({"OwnerObject":{}})")), KxException);
    ObjectViewInfo empty;
    empty.viewObjectID = "x";
    EXPECT_EQ(json::dump(empty.toJson()),
              R"({"ViewObjectID":"x","ProfileObjectID":"x","ViewTypeID":"","ObjectOwnerID":"","ParentObjectID":"",)"
              R"("SubObjectIDs":[],"ObjectView":null,"AccessRole":null})");
}

TEST_F(ObjectViewInfoTest, EditingRight)
{
    signIn();
    struct Case {
        const char *owner;
        std::optional<QString> role;
        bool editable;
    };
    const Case cases[] = {
        {"u-me", std::nullopt, true},      {"u-a", QString("EDITOR"), true}, {"u-a", QString("admin"), true},
        {"u-a", QString("viewer"), false}, {"u-a", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner + c.role.value_or("-").toStdString());
        // The view itself gets no object, so the owner is found through the cache by viewObjectID.
        // Adding under the same id replaces the entry of the row before.
        cache.add(std::make_shared<ObjectModel>("b-1", c.owner, ObjectTypes::Bucket, "", ""));
        ObjectViewInfo v;
        v.viewObjectID = "b-1";
        v.accessRole = c.role;
        EXPECT_EQ(v.isEditable(), c.editable);
    }
}

TEST_F(ObjectViewInfoTest, RemovingDeletedSubObjects)
{
    ObjectViewInfo v = ObjectViewInfo::fromJson("b-1", "vt-1", viewFixture().at("view"));
    // Matching goes by object id, as these are new instances and not the ones in the list. An id
    // that does not occur is ignored.
    v.removeSubObjects({ObjectModel::empty("s-3"), ObjectModel::empty("s-1"), ObjectModel::empty("nope")});
    EXPECT_EQ(idsOf(v.subObjects), QStringList({"s-2"}));
}

TEST_F(ObjectViewInfoTest, LinkRecord)
{
    const ObjectInfoModel m = ObjectInfoModel::fromJson(viewFixture().at("link"));
    EXPECT_EQ(
        m.toString(),
        R"({"DestObjectID":"d-1","ObjectID":"o-1","ObjectTypeID":"t","ObjectOwnerID":"u-a","Name":"Link",)"
        R"("Description":"","Status":"Active","UpdatedAt":5,"UpdatedBy":"u-a","State":null,"ObjectInfo":{"Name":"Inner"}})");
    EXPECT_EQ(ObjectInfoModel::fromJson(Json::object()).toString(),
              R"({"DestObjectID":"","ObjectID":"","ObjectTypeID":"","ObjectOwnerID":"","Name":"","Description":"",)"
              R"("Status":"","UpdatedAt":0,"UpdatedBy":"","State":null,"ObjectInfo":null})");
    // State may be missing, which gives null, but a text is refused.
    EXPECT_THROW(ObjectInfoModel::fromJson(Json::parse(R"({"State":"x"})")), JsonTypeError);
}

TEST_F(ObjectViewInfoTest, AccessEntries)
{
    ObjectAccessEntityList list = ObjectAccessEntityList::fromJson(viewFixture().at("access"));
    // Asking for an unknown object gives an empty list and must not create an entry as a side
    // effect.
    EXPECT_TRUE(list.getListObjectAccessEntity("unknown").isEmpty());
    EXPECT_FALSE(list.entities.contains("unknown")); // nothing stored for it

    QStringList accessors;
    // The call also reorders the stored list, and the later checks on its first entry depend on
    // this having run.
    for (const auto &e : list.getListObjectAccessEntity("b-1")) accessors << e.accessorID;
    EXPECT_EQ(accessors, QStringList({"other", "bucket", "user"}));
    EXPECT_EQ(list.entities.value("b-1").first().accessorID, "other"); // sorted in place

    // Merges by object id: "b-2" is added and the three entries of "b-1" stay.
    list.update(Json::parse(R"({"b-2":[{"ObjectID":"b-2","AccessorID":"new","Status":"pending"}]})"));
    EXPECT_EQ(list.entities.value("b-1").size(), 3);
    ASSERT_EQ(list.entities.value("b-2").size(), 1);
    EXPECT_FALSE(list.entities.value("b-2").first().isPending()); // only "Pending" exactly
    EXPECT_TRUE(list.entities.value("b-1").first().isPending());

    // Clearing empties the list but keeps its key, and clearing an unknown id does not add one.
    list.clear("b-1");
    list.clear("never");
    EXPECT_TRUE(list.entities.contains("b-1"));
    EXPECT_TRUE(list.entities.value("b-1").isEmpty());
    EXPECT_FALSE(list.entities.contains("never"));

    const ObjectAccessEntity e = ObjectAccessEntity::fromJson(Json::object());
    EXPECT_EQ(e.toString(), R"({"ObjectID":"","ObjectTypeID":"","ObjectOwnerID":"","AccessorID":"",)"
                            R"("AccessorTypeID":"","Role":"","Status":"","UpdatedAt":0})");
}
