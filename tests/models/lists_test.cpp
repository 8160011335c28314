/*
 * Checks the ordered id lists that name objects without holding them, the request for a page of
 * such a list, and the reactions to an object. An ObjectList keeps its ids and named groups free
 * of duplicates, merges further pages of the same list, and finds the objects behind its ids
 * through the cache look-up. The paging cursors are worked out from the cached objects and the
 * clock, so those tests set both first.
 */
#include "models/object_list.h"
#include "models/object_reaction.h"
#include "models_test_util.h"

#include <algorithm>

using namespace kx;

namespace {

class ListsTest : public kxtest::ModelsTest {};

// Duplicates in ids are dropped by addAll, so the result can be shorter than what was passed in.
ObjectList listOf(const QString &listId, const QStringList &ids)
{
    ObjectList l;
    l.listName = "CHAT_LIST";
    l.objectListID = listId;
    l.addAll(ids);
    return l;
}

} // namespace

TEST_F(ListsTest, IdsStayUnique)
{
    ObjectList l = listOf("L", {"a", "b", "a"});
    EXPECT_EQ(l.objectIDs, QStringList({"a", "b"}));
    l.add("b");
    // Removing an id that is not listed changes nothing.
    l.remove("zz");
    EXPECT_EQ(l.length(), 2);
    EXPECT_TRUE(l.any("a"));
    l.remove("a");
    EXPECT_EQ(l.objectIDs, QStringList({"b"}));
    // Objects are removed by their id, and a null pointer among them is passed over.
    l.removeALl({ObjectModel::empty("b"), nullptr});
    EXPECT_TRUE(l.isEmpty());

    ObjectModel x("x", "", "", "", "");
    l.addObjectToGroup(x, "G");
    // A repeated object is not added twice, so the group ends as x, y.
    l.addObjectToGroup(x, "G");
    l.addObjectToGroup(ObjectModel("y", "", "", "", ""), "G");
    EXPECT_EQ(*l.group("G"), QStringList({"x", "y"}));
    EXPECT_TRUE(l.isEmpty()); // grouping does not list the object
}

TEST_F(ListsTest, NextPageMerges)
{
    ObjectList first = listOf("L", {"a", "b"});
    first.addObjectToGroup(ObjectModel("a", "", "", "", ""), "Friends");
    // A page with another ObjectListID is ignored as a whole; "z" does not arrive.
    ObjectList other = listOf("OTHER", {"z"});
    first.addMore(other);
    EXPECT_EQ(first.objectIDs, QStringList({"a", "b"}));

    ObjectList page = listOf("L", {"b", "c", "d"});
    page.addObjectToGroup(ObjectModel("a", "", "", "", ""), "Friends");
    page.addObjectToGroup(ObjectModel("c", "", "", "", ""), "Friends");
    page.addObjectToGroup(ObjectModel("d", "", "", "", ""), "Work");
    // New ids go to the end and known ones keep their place: a, b with b, c, d gives a, b, c, d.
    // Groups merge the same way, so Friends gains c but not a second a, and Work is created.
    first.addMore(page);
    EXPECT_EQ(first.objectIDs, QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(json::dump(first.toJson()),
              R"({"ListName":"CHAT_LIST","objectIDs":["a","b","c","d"],"Groups":{"Friends":["a","c"],"Work":["d"]},)"
              R"("UserID":"","ObjectListID":"L"})");
}

TEST_F(ListsTest, CachedObjectsAndPagingCursors)
{
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(9000));
    ObjectList l = listOf("L", {"", "old", "missing", "new"});
    EXPECT_TRUE(l.getObjectList().isEmpty());
    EXPECT_EQ(l.getLatestObjectUpdatedDate(), 9000); // nothing cached: now
    EXPECT_EQ(l.getLatestObjectCreatedDate(), 9000);

    // Puts an object with the given times into the cache. A second call with the same id replaces
    // the first, which the last check relies on.
    auto made = [&](const char *id, qint64 updated, qint64 created) {
        auto o = ObjectModel::empty(id);
        o->updatedAt = updated;
        o->createdAt = created;
        cache.add(o);
    };
    made("new", 5000, 100);
    made("old", 1000, 200);
    const auto objects = l.getObjectList();
    // The blank id and the uncached "missing" are skipped. The rest keep the order of the ids, not
    // the order in which they were cached.
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0]->objectID, "old");
    EXPECT_EQ(l.getLatestObjectUpdatedDate(), 1000); // the oldest, despite the name
    EXPECT_EQ(l.getLatestObjectCreatedDate(), 100);
    made("old", 20000, 200); // a future time never raises the cursor
    // The cursor is the smallest of the current time and the cached times: of 9000, 20000 and 5000
    // it is 5000.
    EXPECT_EQ(l.getLatestObjectUpdatedDate(), 5000);
}

// A look-up that tells a listener of a change, which reads the same list
// again before the first reading is done.
class ReenteredLookup : public kxtest::FakeCacheLookup {
public:
    std::shared_ptr<ObjectModel> object(const QString &id) override
    {
        if (list && !inner) {
            // Set before the nested read, because that read comes back into this method for its
            // own ids and would otherwise nest without end.
            inner = true;
            innerSize = list->getObjectList().size();
        }
        return kxtest::FakeCacheLookup::object(id);
    }
    std::optional<quint64> objectsStamp() override { return stamp; }
    const ObjectList *list = nullptr;
    bool inner = false;
    // Stays at -1 if the nested read never ran, which tells that apart from an empty result.
    qsizetype innerSize = -1;
    std::optional<quint64> stamp;
};

TEST_F(ListsTest, AListReadAgainWhileItIsReadGivesBothReadsWhole)
{
    // The outcome must be the same whether the look-up offers no stamp or one that stays at 7.
    for (const std::optional<quint64> stamp : {std::optional<quint64>(), std::optional<quint64>(7)}) {
        SCOPED_TRACE(stamp ? "with a cache stamp" : "without one");
        ReenteredLookup lookup;
        lookup.stamp = stamp;
        for (const char *id : {"a", "b", "c"}) lookup.add(ObjectModel::empty(id));
        ObjectList l = listOf("L", {"a", "b", "c"});
        // From here on the first look-up starts a second reading of the same list while the outer
        // one is still at "a".
        lookup.list = &l;
        EXPECT_EQ(l.getObjectList().size(), 3);
        EXPECT_EQ(lookup.innerSize, 3);
        lookup.list = nullptr;
        EXPECT_EQ(l.getObjectList().size(), 3); // what was kept still answers
    }
}

TEST_F(ListsTest, PageRequestBody)
{
    ObjectListOption all;
    all.listName = "BOOKMARK_LIST";
    all.userID = "u-1";
    all.includeOwner = true;
    all.skip = 0;
    all.limit = 20;
    all.sortByOrder = all.sortByBookmark = all.sortByUpdate = all.sortByName = all.sortByCreation = true;
    all.updatedBefore = 1700000000000;
    // The sort flags are not written alike when on: order, bookmark and creation give -1, update
    // gives -2, and name stays null.
    EXPECT_EQ(
        json::dump(all.toJson()),
        R"({"UserID":"u-1","ListName":"BOOKMARK_LIST","IncludeOwner":true,"IncludeParent":false,)"
        R"("IncludeContentConversation":false,"Skip":0,"Limit":20,"SortByOrder":-1,"SortByBookmark":-1,)"
        R"("SortByUpdate":-2,"SortByName":null,"CreatedBefore":null,"UpdatedBefore":1700000000000,"SortByCreation":-1})");
    // Options that were not set are sent as null and are not left out; the include flags are false
    // and the list name is empty.
    EXPECT_EQ(
        json::dump(ObjectListOption().toJson()),
        R"({"UserID":null,"ListName":"","IncludeOwner":false,"IncludeParent":false,)"
        R"("IncludeContentConversation":false,"Skip":null,"Limit":null,"SortByOrder":null,"SortByBookmark":null,)"
        R"("SortByUpdate":null,"SortByName":null,"CreatedBefore":null,"UpdatedBefore":null,"SortByCreation":null})");
}

TEST_F(ListsTest, Reactions)
{
    const ObjectReaction r = ObjectReaction::fromJson(Json::parse(
        R"({"ReactionID":"R-1","ObjectID":"O-1","ReactionUserID":"U-1","ReactionTypeID":"EEC55276-78E3-47E6-B06E-3541D366CAF5","ReactionTime":10})"));
    // The ids are lower-cased on reading, the reaction type included.
    EXPECT_EQ(json::dump(r.toJson()),
              R"({"ReactionID":"r-1","ObjectID":"o-1","ReactionUserID":"u-1","ReactionTime":10,)"
              R"("ReactionTypeID":"eec55276-78e3-47e6-b06e-3541d366caf5"})");
    EXPECT_EQ(json::dump(ObjectReaction::fromJson(Json::object()).toJson()),
              R"({"ReactionID":"","ObjectID":"","ReactionUserID":"","ReactionTime":0,"ReactionTypeID":""})");
    EXPECT_THROW(ObjectReaction::fromJson(Json()), JsonTypeError);
    // In a map that has some other key, a missing id turns into the text "null". The wholly empty
    // map above gives empty text instead.
    EXPECT_EQ(ObjectReaction::fromJson(Json::parse(R"({"ReactionID":"r"})")).objectID, "null");
    EXPECT_THROW(ObjectReaction::fromJson(Json::parse(R"({"ReactionTime":"10"})")), JsonTypeError);

    QList<ObjectReaction> list;
    for (qint64 t : {10, 30, 20}) {
        ObjectReaction x;
        x.reactionTime = t;
        list.append(x);
    }
    // compareTo puts the later time first, so sorting by it gives 30, 20, 10.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.compareTo(b) < 0; });
    EXPECT_EQ(list[0].reactionTime, 30);
    EXPECT_EQ(list[1].reactionTime, 20);
    EXPECT_EQ(list[2].reactionTime, 10);
}
