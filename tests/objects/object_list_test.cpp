// The object cache's named lists, contacts and groups, full views, access
// lists and conversation creation against the stand-in server.
#include "object_fixture.h"

#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_access_entity.h"
#include "models/object_view_info.h"

namespace kxtest {
namespace {

namespace O = kx::EndpointGuid::Object;
namespace U = kx::testserver::util;
using kx::ObjectList;
using kx::ObjectListOption;
using kx::ObjectModel;

// The seeded server list, the request and the lookup in the cache meet through this one name; a
// different spelling in one of them would make the lookup come back empty.
const QString kBucketList = QStringLiteral("BUCKET_LIST");

// Adds to the object fixture a seeded list, a request for one page of it, a reader of the stored
// ids and a way to fix the server's answer. The tests await a call on objects() and then compare
// what it returned with what the cache now holds.
class ObjectListTest : public ObjectFixture {
protected:
    // Seven buckets of mine on my "BUCKET_LIST", the newest first by creation.
    QStringList seedBuckets()
    {
        QStringList newestFirst;
        Json ids = Json::array();
        for (int i = 1; i <= 7; ++i) {
            const QString id = QStringLiteral("e3000000-0000-4000-8000-00000000000%1").arg(i);
            Json o = U::newObject(id, QString(kx::ObjectTypes::Bucket), kMe, QStringLiteral("B%1").arg(i));
            // Distinct times make the newest-first order unambiguous: i = 1 gives kNow - 99000 and
            // i = 7 gives kNow - 93000, so the seventh bucket is the newest.
            o["CreatedAt"] = kNow - 100000 + i * 1000;
            server->state().objects[kx::ss(id)] = o;
            ids.push_back(kx::ss(id));
            // Prepending turns the order round: the expected ids run from 7 down to 1 while the
            // server's list keeps 1 to 7. A result in the expected order therefore shows that the
            // sorting was applied.
            newestFirst.prepend(id);
        }
        server->state().lists[kx::ss(kMe)][kx::ss(kBucketList)] = ids;
        return newestFirst;
    }

    // An absent skip and a skip of 0 both count as a first page; a larger skip continues the
    // stored list.
    static ObjectListOption page(std::optional<qint64> skip, qint64 limit = 3)
    {
        ObjectListOption o;
        o.listName = kBucketList;
        o.skip = skip;
        o.limit = limit;
        o.sortByCreation = true;
        return o;
    }

    QStringList stored(const QString &name)
    {
        auto list = objects().getObjectsOfList(name);
        // The marker entry keeps a missing list apart from a stored but empty one, so a check for
        // an empty list also proves that the list is still there.
        return list ? list->objectIDs : QStringList{QStringLiteral("<none>")};
    }

    // Replaces the list endpoint's answer.
    void answerListWith(Json data)
    {
        // The lambda holds its own copy of the data, because it runs when a request arrives, after
        // this helper has returned.
        server->setHandler(QString::fromLatin1(O::getObjectsOfListRequest), TestServer::Access::User,
                           [data](TestServer::Call &) { return TestServer::ok(data); });
    }
};

TEST_F(ObjectListTest, ThreePagesFillTheStoredListAndAFirstPageStartsItAgain)
{
    const QStringList all = seedBuckets();
    QStringList walked;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Seven ids at three a page come as 3, 3 and 1. The skips are none, 3 and 6, so the first
        // round also covers a request without a skip.
        auto result =
            await(objects().serverGetObjectsOfList(page(n == 0 ? std::nullopt : std::optional<qint64>(n * 3))));
        ASSERT_TRUE(result);
        walked << result->objectIDs;
        // The result holds one page, the stored list the pages so far: after the second round that
        // is 3 ids against 6.
        EXPECT_EQ(stored(kBucketList), walked);
        EXPECT_EQ(result->listName, kBucketList);
        EXPECT_FALSE(result->objectListID.isEmpty());
        EXPECT_EQ(objects().getObjectsOfList(kBucketList)->objectListID, result->objectListID);
        EXPECT_TRUE(result->groups.isEmpty()); // one group without a name is no group
    }
    EXPECT_EQ(walked, all);
    // The ids alone would not do; the objects behind them must have reached the cache as well.
    for (const QString &id : all) EXPECT_TRUE(objects().exist(id)) << id.toStdString();
    // The paging values went to the server unchanged.
    const Json body = lastBody(O::getObjectsOfListRequest);
    // The last body is that of the third round, n = 2, hence 2 * 3 = 6.
    EXPECT_EQ(body["Skip"], 6);
    EXPECT_EQ(body["Limit"], 3);

    // A first page again (skip 0): the stored list starts over.
    auto first = await(objects().serverGetObjectsOfList(page(0, 2)));
    ASSERT_TRUE(first);
    EXPECT_EQ(stored(kBucketList), all.mid(0, 2));
    await(objects().serverGetObjectsOfList(page(4, 2)));
    // Skip 4 does not follow on from the two stored ids, yet the page is appended as it comes. The
    // stored list then has a gap where entries 2 and 3 of the full order would be.
    EXPECT_EQ(stored(kBucketList), all.mid(0, 2) + all.mid(4, 2));
}

TEST_F(ObjectListTest, CursorsGoToTheServerAndPickOlderObjects)
{
    const QStringList all = seedBuckets();
    // The seeded order is 7, 6, 5, 4, 3, 2, 1, so all[2] is bucket 5. The cursor excludes the
    // object it was taken from: the page starts at bucket 4 and holds 4, 3, 2.
    const qint64 createdOfThird = onServer(all[2])["CreatedAt"].get<qint64>();
    ObjectListOption option = page(std::nullopt);
    option.createdBefore = createdOfThird;
    auto result = await(objects().serverGetObjectsOfList(option));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->objectIDs, all.mid(3, 3));
    EXPECT_EQ(lastBody(O::getObjectsOfListRequest)["CreatedBefore"], createdOfThird);
}

TEST_F(ObjectListTest, AnotherUsersListStoresItsObjectsButNoList)
{
    ObjectListOption option = page(std::nullopt);
    // No list is seeded here, so the one entry expected for this user comes from the state the
    // fixture gives the server.
    option.userID = kBob;
    auto result = await(objects().serverGetObjectsOfList(option));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->objectIDs, QStringList{kBobShop});
    EXPECT_EQ(result->userID, kBob);
    EXPECT_TRUE(objects().exist(kBobShop));
    // The lookup takes a name and no user, so a stored copy of this list would pass for the user's
    // own list of the same name.
    EXPECT_FALSE(objects().getObjectsOfList(kBucketList));
}

TEST_F(ObjectListTest, ListViewGroupsKeepEmptyNamesOnlyBesideOthers)
{
    const auto group = [](const char *name, Json ids) { return Json{{"Name", name}, {"ObjectIDs", ids}}; };
    const struct {
        const char *name;
        Json groups;
        QStringList expected;
    } cases[] = {
        {"one unnamed", Json::array({group("", {kx::ss(kGarden)})}), {}},
        {"one named", Json::array({group("Top", {kx::ss(kGarden)})}), {QStringLiteral("Top")}},
        {"named and unnamed",
         Json::array({group("Top", {kx::ss(kGarden)}), group("", {kx::ss(kKitchen)})}),
         {QStringLiteral("Top"), QString()}},
        {"none", Json::array(), {}},
    };
    // The cases share one cache and ask for a first page, so each answer must replace the groups
    // stored by the case before: after two groups, "none" has to bring the count back to 0. A null
    // QString in the expected names matches an empty one, as Qt compares them as equal.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The objects are the same in the four cases, even where a group names kKitchen; what is
        // compared is the group names and their count, not the ids in them.
        answerListWith(Json{{"Objects", {{kx::ss(kGarden), onServer(kGarden)}}}, {"ListView", {{"Groups", c.groups}}}});
        auto result = await(objects().serverGetObjectsOfList(page(std::nullopt)));
        ASSERT_TRUE(result);
        QStringList names;
        for (const auto &[name, ids] : result->groups) names << name;
        EXPECT_EQ(names, c.expected);
        EXPECT_TRUE(result->objectListID.isEmpty()); // no "ListObject"
        ASSERT_TRUE(objects().getObjectsOfList(kBucketList));
        EXPECT_EQ(objects().getObjectsOfList(kBucketList)->groups.size(), c.expected.size());
    }
}

TEST_F(ObjectListTest, FirstPageReplacesAStoredListLaterPagesAppend)
{
    auto five = std::make_shared<ObjectList>();
    five->listName = kBucketList;
    // Five ids are more than the two the next answer brings, so a merge instead of a replacement
    // would leave some of them visible.
    five->objectIDs = {QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3"), QStringLiteral("x4"),
                       QStringLiteral("x5")};
    await(objects().saveObjectList(five));
    // There is no "ListView" in this answer, so the ids of the stored list have to come from
    // "Objects".
    answerListWith(Json{{"Objects", {{kx::ss(kGarden), onServer(kGarden)}, {kx::ss(kKitchen), onServer(kKitchen)}}}});
    await(objects().serverGetObjectsOfList(page(std::nullopt)));
    EXPECT_EQ(stored(kBucketList), (QStringList{kGarden, kKitchen}));
    // kKitchen is repeated from the first page on purpose: appending must skip an id that is
    // already stored, which gives three entries and not four.
    answerListWith(Json{{"Objects", {{kx::ss(kKitchen), onServer(kKitchen)}, {kx::ss(kNews), onServer(kNews)}}}});
    await(objects().serverGetObjectsOfList(page(2)));
    EXPECT_EQ(stored(kBucketList), (QStringList{kGarden, kKitchen, kNews}));
}

TEST_F(ObjectListTest, ChatListIsLoadedOnceAndAFailedRefreshKeepsIt)
{
    auto chats = await(objects().getLazyChatList());
    EXPECT_EQ(idsOf(chats), (QStringList{kTeam, kNews}));
    EXPECT_TRUE(objects().existObjectInChatList(kTeam));
    EXPECT_TRUE(conversations().getById(kTeam)); // the content conversations came along
    // Taken after the first load, so that the next call can be shown to add no request.
    const auto asked = requestCount(O::getObjectsOfListRequest);
    const Json body = lastBody(O::getObjectsOfListRequest);
    EXPECT_EQ(body["SortByUpdate"], -2);
    EXPECT_EQ(body["IncludeContentConversation"], true);

    // Stored: the same instances, no request.
    auto again = await(objects().getLazyChatList());
    EXPECT_EQ(again, chats);
    EXPECT_EQ(requestCount(O::getObjectsOfListRequest), asked);

    // Offline refresh: the user keeps the chats.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(O::getObjectsOfListRequest)));
    // Passing true asks the server although a list is stored. On failure both the returned chats
    // and the stored ids stay as they were.
    EXPECT_EQ(idsOf(await(objects().getLazyChatList(true))), (QStringList{kTeam, kNews}));
    EXPECT_EQ(stored(kx::ObjectService::kChatList), (QStringList{kTeam, kNews}));

    // A successful refresh replaces it.
    server->state().lists[kx::ss(kMe)]["CHAT_LIST"] = Json::array({kx::ss(kNews)});
    EXPECT_EQ(idsOf(await(objects().getLazyChatList(true))), QStringList{kNews});
    EXPECT_EQ(stored(kx::ObjectService::kChatList), QStringList{kNews});
    // Membership is read from the list, so an id the refresh dropped no longer counts as a chat.
    EXPECT_FALSE(objects().existObjectInChatList(kTeam));

    await(objects().removeObjectIDInObjectList(kNews));
    EXPECT_TRUE(stored(kx::ObjectService::kChatList).isEmpty());
}

TEST_F(ObjectListTest, TemplateListsLoadWhenNotStored)
{
    // The two template lists have their own names on the server, and different contents show that
    // neither call reads the other's list.
    server->state().lists[kx::ss(kMe)]["TEMPLATE_LIST"] = Json::array({kx::ss(kNews)});
    server->state().lists[kx::ss(kMe)]["BUCKET_TEMPLATE_LIST"] = Json::array({kx::ss(kKitchen)});
    EXPECT_EQ(idsOf(await(objects().getLazyTemplateList())), QStringList{kNews});
    EXPECT_EQ(idsOf(await(objects().getLazyBucketTemplates())), QStringList{kKitchen});
    // Counted after both first loads; the repeated call must be answered from the stored list.
    const auto asked = requestCount(O::getObjectsOfListRequest);
    EXPECT_EQ(idsOf(await(objects().getLazyTemplateList())), QStringList{kNews});
    EXPECT_EQ(requestCount(O::getObjectsOfListRequest), asked);
}

TEST_F(ObjectListTest, ContactsRebuildTheContactListAndAddingOneAnnouncesIt)
{
    auto contacts = await(objects().getLazyContactList(true));
    EXPECT_EQ(idsOf(contacts), QStringList{kBob}); // the user group is no contact
    EXPECT_EQ(idsOf(kx::Data::contactList()), QStringList{kBob});
    // Loading announces the list once and sends no event for the single objects.
    EXPECT_EQ(events, QStringList{QStringLiteral("list:CONTACT_LIST")});
    // The server's contact list mixes people and groups; the group is left out of the contacts but
    // can be reached here.
    EXPECT_EQ(idsOf(objects().getUserGroups()), QStringList{kFriends});

    auto carol = kx::ObjectModel::empty(kCarol);
    carol->name = QStringLiteral("Carol");
    // The load has left its own event behind; without clearing it the exact comparison below would
    // fail.
    events.clear();
    EXPECT_TRUE(await(objects().addContact(carol)).value);
    // The order is part of the check: the object is announced before the list that now contains
    // it.
    EXPECT_EQ(events, (QStringList{QStringLiteral("object:") + kCarol, QStringLiteral("list:CONTACT_LIST")}));
    EXPECT_EQ(idsOf(kx::Data::contactList()), (QStringList{kBob, kCarol}));
    EXPECT_TRUE(kx::testserver::endpointState(*server).contacts[kMe].contains(kCarol));
    // The stored list keeps the group kFriends, while the contact list in Data leaves it out:
    // three ids here, two there. Code that counts contacts must not take the stored list for it.
    EXPECT_EQ(stored(kx::ObjectService::kContactList), (QStringList{kBob, kFriends, kCarol}));

    // Refused: the reason for the caller, nothing changed.
    events.clear();
    // The id is unknown to the server, which makes it refuse the request.
    const auto refused =
        await(objects().addContact(kx::ObjectModel::empty(QStringLiteral("a1000000-0000-4000-8000-0000000000ee"))));
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.error, QStringLiteral("User not found"));
    // The service hands the error back and shows nothing itself, so displaying it is up to the
    // caller.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(kx::Data::contactList().size(), 2);
}

TEST_F(ObjectListTest, FailedContactLoadEmptiesTheContactList)
{
    // A contact is put in beforehand, as otherwise an empty list at the end would prove nothing.
    kx::Data::setContactList({kx::ObjectModel::empty(kBob)});
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(O::getObjectsOfListRequest)));
    // This differs from the chat list, which survives a failed refresh: here the call returns
    // nothing and the contact list in Data is cleared too.
    EXPECT_TRUE(await(objects().getLazyContactList(false, true)).isEmpty());
    EXPECT_TRUE(kx::Data::contactList().isEmpty());
}

TEST_F(ObjectListTest, GroupMembersAreStoredWithTheGroup)
{
    auto members = await(objects().contactListGroupMemberRequest(kFriends));
    EXPECT_EQ(idsOf(members), QStringList{kBob});
    ASSERT_TRUE(objects().get(kFriends));
    // The member ids are written to the cached group itself, so they can be read later without the
    // request.
    EXPECT_EQ(objects().get(kFriends)->members, QStringList{kBob});
    // Pointers are compared: the returned member is the very instance the cache hands out.
    EXPECT_EQ(objects().get(kBob), members[0]);

    server->clearRequests();
    // Adding nobody counts as success and is settled without a request, which the counter, cleared
    // just before, shows.
    EXPECT_TRUE(await(objects().contactAddGroupMemberRequest(kFriends, {})));
    EXPECT_EQ(requestCount(O::contactAddGroupMemberRequest), 0);
    EXPECT_TRUE(await(objects().contactAddGroupMemberRequest(kFriends, {kCarol})));
    EXPECT_EQ(idsOf(await(objects().contactListGroupMemberRequest(kFriends))), (QStringList{kBob, kCarol}));
    // Not my group: refused, nothing loaded.
    EXPECT_TRUE(await(objects().contactListGroupMemberRequest(kBobShop)).isEmpty());
    // Listing a foreign group gives an empty list, whereas adding to it reports false, so a caller
    // can tell a refused addition.
    EXPECT_FALSE(await(objects().contactAddGroupMemberRequest(kBobShop, {kCarol})));
}

TEST_F(ObjectListTest, AccessEntriesOfAnObject)
{
    kx::testserver::endpointState(*server).accessEntries.push_back(
        Json{{"ObjectID", kx::ss(kGarden)}, {"AccessorID", kx::ss(kBob)}, {"Role", "Viewer"}, {"Status", "Pending"}});
    auto list = await(objects().loadUserAccessEntityFormServer(kGarden));
    ASSERT_TRUE(list);
    // Entries are grouped by the id of their object. The size is asserted first because first()
    // needs an entry.
    ASSERT_EQ(list->entities.value(kGarden).size(), 1);
    EXPECT_EQ(list->entities.value(kGarden).first().accessorID, kBob);
    // Not mine: an empty list, not a failure.
    auto none = await(objects().loadUserAccessEntityFormServer(kBobShop));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->entities.isEmpty());
}

TEST_F(ObjectListTest, FullViewIsStoredAndReadBackFromDisk)
{
    // onServer gives access to the server's own record, so this makes kKitchen a child of kGarden
    // there and gives the full view exactly one sub-object.
    onServer(kKitchen)["ParentID"] = kx::ss(kGarden);
    auto info = await(objects().serverGetObjectFullView(kGarden, std::nullopt));
    ASSERT_TRUE(info);
    EXPECT_EQ(objects().getObjectViewInfo(kGarden), info);
    ASSERT_EQ(info->subObjects.size(), 1);
    // The view and the cache share their instances; two copies of an object could drift apart
    // after a save.
    EXPECT_EQ(objects().get(kKitchen), info->subObjects[0]);
    EXPECT_EQ(objects().get(kGarden), info->object);
    EXPECT_TRUE(objects().exist(kMe)); // owner
    // Messages delivered with the view go to the message cache, not just into the view.
    EXPECT_TRUE(messages().get(kGardenMessage));

    reopenFromDisk();
    auto back = objects().getObjectViewInfo(kGarden);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->object);
    // Also after reading from disk the view must point at the cached instance and not at a second
    // copy with equal fields.
    EXPECT_EQ(back->object, objects().get(kGarden));
    EXPECT_EQ(back->object->name, QStringLiteral("Garden"));

    await(objects().deleteObjectViewInfo(back));
    EXPECT_FALSE(objects().getObjectViewInfo(kGarden));
    // An id the server does not know gives an empty result.
    EXPECT_FALSE(
        await(objects().serverGetObjectFullView(QStringLiteral("b3000000-0000-4000-8000-0000000000ee"), std::nullopt)));
}

TEST_F(ObjectListTest, CreatedConversationOpensFromTheConversationCache)
{
    const struct {
        const char *name;
        QString title;
        QStringList members;
        QString type;
    } cases[] = {
        {"group", QStringLiteral("Crew"), {kBob, kCarol}, QString(kx::ObjectTypes::Group)},
        {"one-to-one", QString(), {kCarol}, QString(kx::ObjectTypes::ChatP2P)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one change, that of the new conversation, is
        // expected.
        conversationChanges.clear();
        auto object =
            await(objects().serverCreateConversation(c.title, c.members, std::nullopt, std::nullopt, c.type)).value;
        ASSERT_TRUE(object);
        EXPECT_EQ(objects().get(object->objectID), object);
        ASSERT_TRUE(object->contentConversationID);
        const QString cid = *object->contentConversationID;
        EXPECT_EQ(conversationChanges, QStringList{cid});
        // Requests to any endpoint are counted, so opening the conversation may not touch the
        // server at all.
        const auto asked = server->requests().size();
        auto opened = await(conversations().getLazyConversation(cid));
        ASSERT_TRUE(opened);
        EXPECT_EQ(server->requests().size(), asked); // from the cache
        // kMe is not among the given members but joins as well: 2 + 1 = 3 for the group, 1 + 1 = 2
        // for the one-to-one chat.
        EXPECT_EQ(opened->joiners.size(), c.members.size() + 1);
        EXPECT_EQ(objects().getObjectByConversation(cid), object);
    }
    const auto refused = await(objects().serverCreateConversation(QStringLiteral("X"), {kBob}, std::nullopt,
                                                                  std::nullopt, QString(kx::ObjectTypes::Bucket)));
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.error, QStringLiteral("A conversation is a group or a channel"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ObjectListTest, StoredListEditsAndBookmarkGroups)
{
    auto bookmarks = std::make_shared<ObjectList>();
    bookmarks->listName = kx::ObjectService::kBookmarkList;
    // The empty list has to be stored before anything is added, because adding to a name that is
    // not stored has no effect.
    await(objects().saveObjectList(bookmarks));
    auto chat = kx::ObjectModel::empty(QStringLiteral("p1"));
    // The type decides the bookmark group, so each object gets one explicitly.
    chat->objectTypeID = QString(kx::ObjectTypes::ChatP2P);
    auto user = kx::ObjectModel::empty(kBob);
    user->objectTypeID = QString(kx::ObjectTypes::User);
    auto group = kx::ObjectModel::empty(QStringLiteral("g1"));
    group->objectTypeID = QString(kx::ObjectTypes::Group);
    auto bucket = kx::ObjectModel::empty(QStringLiteral("k1"));
    bucket->objectTypeID = QString(kx::ObjectTypes::Bucket);
    // chat is passed twice and must be stored once.
    await(objects().addObjectInObjectList({chat, user, group, bucket, chat}, kx::ObjectService::kBookmarkList));
    auto stored = objects().getObjectsOfList(kx::ObjectService::kBookmarkList);
    EXPECT_EQ(stored->objectIDs, (QStringList{QStringLiteral("p1"), kBob, QStringLiteral("g1"), QStringLiteral("k1")}));
    const std::pair<const char *, QString> groups[] = {{"Chats", QStringLiteral("p1")},
                                                       {"Profile", kBob},
                                                       {"Groups", QStringLiteral("g1")},
                                                       {"Others", QStringLiteral("k1")}};
    // Four types land in four groups; the bucket has no group of its own and falls into "Others".
    for (const auto &[name, id] : groups) {
        ASSERT_TRUE(stored->group(QString::fromLatin1(name))) << name;
        EXPECT_EQ(*stored->group(QString::fromLatin1(name)), QStringList{id}) << name;
    }

    await(objects().setBookmarkObject({user}, false));
    EXPECT_FALSE(objects().getObjectsOfList(kx::ObjectService::kBookmarkList)->any(kBob));
    // Setting the bookmark again appends the id: p1, g1, k1 becomes p1, g1, k1, kBob. Removing p1
    // and k1 then leaves g1 before kBob.
    await(objects().setBookmarkObject({user}, true));
    EXPECT_TRUE(objects().getObjectsOfList(kx::ObjectService::kBookmarkList)->any(kBob));
    await(objects().removeObjectInObjectList({chat, bucket}, kx::ObjectService::kBookmarkList));
    EXPECT_EQ(objects().getObjectsOfList(kx::ObjectService::kBookmarkList)->objectIDs,
              (QStringList{QStringLiteral("g1"), kBob}));
    // Nothing stored under that name: nothing happens.
    await(objects().addObjectInObjectList({chat}, QStringLiteral("NOT_STORED")));
    EXPECT_FALSE(objects().getObjectsOfList(QStringLiteral("NOT_STORED")));
    await(objects().clearObjectList(kx::ObjectService::kBookmarkList));
    // Clearing removes the list itself; it does not leave an empty one behind.
    EXPECT_FALSE(objects().getObjectsOfList(kx::ObjectService::kBookmarkList));
}

TEST_F(ObjectListTest, NewSubObjectJoinsTheListThatStandsForItsParent)
{
    const QString listObject = QStringLiteral("f3000000-0000-4000-8000-000000000001");
    // The last argument ties the list to an object id. The list starts empty and is found through
    // that id when a child names it as its parent.
    await(objects().saveObjectListToLocal(kBucketList, {}, {}, QString(), listObject));
    auto child = kx::ObjectModel::empty(QStringLiteral("n1"));
    child->parentID = listObject;
    await(objects().saveSubObjectToParent(child));
    EXPECT_EQ(stored(kBucketList), QStringList{QStringLiteral("n1")});
    EXPECT_EQ(objects().get(QStringLiteral("n1")), child);
    await(objects().saveSubObjectToParent(child)); // already there: unchanged
    EXPECT_EQ(stored(kBucketList), QStringList{QStringLiteral("n1")});

    auto orphan = kx::ObjectModel::empty(QStringLiteral("n2"));
    orphan->parentID = QStringLiteral("no-list");
    await(objects().saveSubObjectToParent(orphan));
    // Without a list for its parent the object is not added to the cache either.
    EXPECT_FALSE(objects().exist(QStringLiteral("n2")));
}

// A list looked up again gives what the cache holds now: a replaced,
// deleted or newly saved object, and an id added to the list.
TEST_F(ObjectListTest, AListLookedUpAgainFollowsTheCache)
{
    const QString a = QStringLiteral("e3100000-0000-4000-8000-00000000000a");
    const QString b = QStringLiteral("e3100000-0000-4000-8000-00000000000b");
    const QString c = QStringLiteral("e3100000-0000-4000-8000-00000000000c");
    const QString late = QStringLiteral("e3100000-0000-4000-8000-00000000000d");
    // Each call builds a new instance, so saving under a known id replaces the cached object and
    // does not edit it.
    const auto make = [](const QString &id, const QString &name) {
        auto o = std::make_shared<ObjectModel>();
        o->objectID = id;
        o->name = name;
        return o;
    };
    for (const auto &[id, name] : {std::pair{a, "A"}, std::pair{b, "B"}, std::pair{c, "C"}})
        await(objects().save(make(id, QString::fromLatin1(name))));
    ObjectList list;
    // late is listed before any such object exists. Lookups leave out ids the cache does not know,
    // which gives A, B, C from four ids.
    list.objectIDs = {a, b, late, c};
    const auto names = [&list] {
        QStringList out;
        for (const auto &o : list.getObjectList()) out << o->name;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    const auto first = list.getObjectList();
    EXPECT_EQ(list.getObjectList()[1], first[1]) << "the same instance while nothing changed";

    await(objects().save(make(b, QStringLiteral("B2"))));
    EXPECT_EQ(names(), (QStringList{"A", "B2", "C"}));
    await(objects().deleteObject(c));
    // The id of the deleted object stays in the list and is passed over.
    EXPECT_EQ(names(), (QStringList{"A", "B2"}));
    await(objects().save(make(late, QStringLiteral("D"))));
    // The new object appears at the place its id has had from the start, not at the end by time of
    // saving.
    EXPECT_EQ(names(), (QStringList{"A", "B2", "D"}));
    list.objectIDs.prepend(c);
    list.objectIDs.append(a);
    // The prepended c is still deleted and adds nothing, while the second a is kept: a list with
    // duplicate ids yields the object twice.
    EXPECT_EQ(names(), (QStringList{"A", "B2", "D", "A"}));
}

} // namespace
} // namespace kxtest
