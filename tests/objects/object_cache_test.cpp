// The object cache against the stand-in server: storing what answers carry,
// cache-first reads, creation and update, templates and the optimistic setters.
#include "object_fixture.h"

#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "registry.h"

#include <functional>

namespace kxtest {
namespace {

namespace O = kx::EndpointGuid::Object;
using kx::ObjectModel;
using kx::ObjectModelPtr;

// Awaits calls on the object service and then compares what the cache, the store on disk, the test
// server and the change bus each hold. Pointers are often compared instead of contents, because
// callers are meant to share one live instance per object. The recorders events, shown and
// conversationChanges keep growing during a test, so a test clears them before the step it wants
// to measure. reopenFromDisk() separates what was saved from what merely sat in memory. The later
// tests run one table of optimistic setters twice, once with the server accepting and once with it
// refusing.
class ObjectCacheTest : public ObjectFixture {};

TEST_F(ObjectCacheTest, AnswerIsStoredBeforeItIsHandedOnAndSharesOneInstance)
{
    QStringList ids{kGarden, kKitchen};
    auto got = await(objects().serverGetObjects(ids, true, true, true));
    // The answer keeps the order asked for. Stop here if it does not, since got[0] is taken to be
    // the garden from now on.
    ASSERT_EQ(idsOf(got), (QStringList{kGarden, kKitchen}));
    // The same instance through every way in.
    EXPECT_EQ(objects().get(kGarden), got[0]);
    // These compare shared pointers, so an equal copy would fail. Every lookup has to lead to the
    // one cached instance, or an edit made through one would be missed by the others.
    EXPECT_EQ(kx::CacheLookup::current().object(kGarden), got[0]);
    EXPECT_EQ(objects().getObjectByConversation(kGardenChat), got[0]);
    EXPECT_EQ(objects().findByConversationID(kGardenChat), got[0]);
    EXPECT_EQ(await(objects().getLazyObject(kGarden)), got[0]);
    // The owner came along, with its nick name; the content conversation and its messages too.
    EXPECT_TRUE(objects().exist(kMe));
    EXPECT_EQ(objects().getObjectDisplayName(kMe), QStringLiteral("Me N"));
    auto chat = conversations().getById(kGardenChat);
    ASSERT_TRUE(chat);
    EXPECT_TRUE(messages().get(kGardenMessage));
    EXPECT_TRUE(events.isEmpty()); // storing an answer announces nothing

    // A change in place is seen by every holder and reaches the disk when saved.
    got[0]->name = QStringLiteral("Allotment");
    // The new name lives only in memory until this save. Without it, the reopened cache would read
    // the old name back from disk.
    await(objects().save(got[0]));
    // The services are renewed here, so got[0] no longer tells anything about the cache and the
    // checks below have to look the object up again.
    reopenFromDisk();
    ASSERT_TRUE(objects().get(kGarden));
    EXPECT_EQ(objects().get(kGarden)->name, QStringLiteral("Allotment"));
    EXPECT_EQ(objects().getObjectDisplayName(kMe), QStringLiteral("Me N"));
}

TEST_F(ObjectCacheTest, FetchReplacesTheStoredMessagesOfAConversation)
{
    // A message the server does not have, stored under the garden's conversation. Merging the
    // answer into the store would leave it there, while replacing the conversation's messages
    // removes it.
    auto stale = kx::MessageModel::fromJson(Json{{"MessageID", "d3000000-0000-4000-8000-0000000000aa"},
                                                 {"ConversationID", kx::ss(kGardenChat)},
                                                 {"SenderID", kx::ss(kBob)},
                                                 {"Body", "gone"},
                                                 {"UnixTime", 1765430000050LL},
                                                 {"Status", "Sent"}});
    await(messages().add(stale));
    QStringList ids{kGarden};
    await(objects().serverGetObjects(ids, true, false, false));
    // Checking both ways matters: the stale message is gone, and the server's own message is
    // present, so the conversation was refilled and not just emptied.
    EXPECT_FALSE(messages().get(QStringLiteral("d3000000-0000-4000-8000-0000000000aa")));
    EXPECT_TRUE(messages().get(kGardenMessage));
}

TEST_F(ObjectCacheTest, EmptyIdsAreNeverAskedFor)
{
    // An object with an empty ID is dropped on save. Otherwise it would be found by any later
    // lookup with an empty ID.
    await(objects().save(ObjectModel::empty(QString())));
    EXPECT_FALSE(objects().get(QString()));

    // The list is a named variable because the call strips empty IDs from it in place. Two go in,
    // none are left, and with nothing to ask for no request is sent.
    QStringList ids{QString(), QString()};
    EXPECT_TRUE(await(objects().serverGetObjects(ids, true, true, true)).isEmpty());
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(requestCount(O::getObjectsRequest), 0);
}

TEST_F(ObjectCacheTest, LazyObjectsGiveCachedOnesFirstThenFetchedOnesInOneRequest)
{
    // Caches the first and the last of the three objects asked for below, so the missing one lies
    // in the middle and a change of order becomes visible.
    QStringList seed{kGarden, kNews};
    await(objects().serverGetObjects(seed, false, false, false));
    // The seeding fetch used the same endpoint, so its request has to be forgotten before
    // counting.
    server->clearRequests();

    auto got = await(objects().getLazyObjects({kGarden, kKitchen, kNews}));
    // The result is not in the order asked for: the cached garden and news come first, then the
    // fetched kitchen. Callers must match by ID and not by position.
    EXPECT_EQ(idsOf(got), (QStringList{kGarden, kNews, kKitchen}));
    ASSERT_EQ(requestCount(O::getObjectsRequest), 1);
    const Json body = lastBody(O::getObjectsRequest);
    // Just the missing ID travels to the server; the two cached ones are not asked for again.
    EXPECT_EQ(body["ObjectIDs"], Json::array({kx::ss(kKitchen)}));
    EXPECT_EQ(body["IncludeOwner"], true);
}

TEST_F(ObjectCacheTest, ForcedRefreshOfAnObjectTheServerLostKeepsTheCachedCopy)
{
    auto cached = await(objects().getLazyObject(kKitchen));
    ASSERT_TRUE(cached);
    // Removes the record behind the cache's back, so the server can no longer answer for an object
    // that is still cached.
    server->state().objects.erase(kx::ss(kKitchen));
    // The second argument forces a request even though the object is cached. The caller gets
    // nothing back, which tells it the refresh failed, but the cached instance is not thrown away
    // for it.
    EXPECT_FALSE(await(objects().getLazyObject(kKitchen, true)));
    EXPECT_EQ(objects().get(kKitchen), cached);

    // A failed request logs and answers nothing; nothing thrown.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(O::getObjectsRequest)));
    EXPECT_FALSE(await(objects().serverGet(kGarden)));
}

TEST_F(ObjectCacheTest, EmptyNickNameKeepsTheOneStoredBefore)
{
    // Saves the same instance twice, the second time with its nick name blanked. An empty nick
    // name counts as not told, not as a wish to erase, so the display name is still Bobby.
    auto o = ObjectModel::empty(kBob);
    o->nickName = QStringLiteral("Bobby");
    await(objects().save(o));
    o->nickName.clear();
    await(objects().save(o, true));
    EXPECT_EQ(objects().getObjectDisplayName(kBob), QStringLiteral("Bobby"));
    // One event for two saves: the plain save is silent, and the one given true announces the
    // object.
    EXPECT_EQ(events, QStringList{QStringLiteral("object:") + kBob});
}

TEST_F(ObjectCacheTest, BeforeInitReadsAreEmptyAndWritesDoNothing)
{
    // Puts a new service in place on which init() has not been called, so it has no boxes open.
    // Reads then answer false or null and a save is dropped, with no exception in either case.
    kx::Registry::instance().renew<kx::ObjectService>();
    EXPECT_FALSE(objects().isOpen());
    EXPECT_FALSE(objects().exist(kGarden));
    await(objects().save(ObjectModel::empty(kGarden)));
    EXPECT_FALSE(objects().get(kGarden));
    EXPECT_FALSE(objects().getObjectsOfList(QStringLiteral("CHAT_LIST")));
    EXPECT_FALSE(objects().existObjectInChatList(kTeam));
}

TEST_F(ObjectCacheTest, CreateStoresParentObjectAndAnnouncedConversation)
{
    // The ID looked up below is taken from the created object and not from this draft, because the
    // server's answer is what gets stored.
    auto draft = ObjectModel::empty();
    draft->name = QStringLiteral("Shed");
    draft->objectTypeID = QString(kx::ObjectTypes::Bucket);
    auto created = await(objects().serverCreateObject(draft, QStringLiteral("Bucket"), true)).value;
    ASSERT_TRUE(created);
    EXPECT_EQ(objects().get(created->objectID), created);
    EXPECT_TRUE(objects().exist(kMe)); // the parent (my own object)
    // The conversation ID is optional, so it has to be checked before the lines below dereference
    // it.
    ASSERT_TRUE(created->contentConversationID);
    EXPECT_TRUE(conversations().getById(*created->contentConversationID));
    // Comparing the whole list also proves that the conversation was announced once and that no
    // other one was.
    EXPECT_EQ(conversationChanges, QStringList{*created->contentConversationID});
    EXPECT_TRUE(server->state().objects.contains(kx::ss(created->objectID)));
}

// Answers carry short copies of a person (a parent object, a member): what a
// copy says wins, what it leaves out keeps the fuller record's value, in the
// cache and in the signed-in user alike.
TEST_F(ObjectCacheTest, AShortCopyNeverThinsTheFullRecord)
{
    const Json full = {{"ObjectID", kx::ss(kMe)},
                       {"ObjectTypeID", "d3dcc4c3-45e9-4160-bed4-a36be214471d"},
                       {"Name", "Mira Solen"},
                       {"KavendrixId", "mira.solen"},
                       {"AvatarID", "a7a7a7a7-0001-4000-8000-00000000a001"},
                       {"AvatarUpdatedAt", 5}};
    // The cache and the signed-in user are each given their own parsed model, so a merge done in
    // one cannot make the other look right.
    await(objects().save(ObjectModel::fromJson(full)));
    kx::Data::setUser(ObjectModel::fromJson(full));

    // Names only the ID and the name. The name must therefore change, while the three other fields
    // checked below must survive although the copy does not mention them.
    const Json shortCopy = {{"ObjectID", kx::ss(kMe)}, {"Name", "Mira S."}};
    await(objects().save(ObjectModel::fromJson(shortCopy)));
    kx::Data::setUser(ObjectModel::fromJson(shortCopy));
    // The same expectations run over both holders, the cached record first and then the signed-in
    // user.
    for (const ObjectModelPtr &mira : {objects().get(kMe), kx::Data::user()}) {
        ASSERT_TRUE(mira);
        EXPECT_EQ(mira->name, QStringLiteral("Mira S."));
        EXPECT_EQ(mira->kavendrixId, QStringLiteral("mira.solen"));
        EXPECT_EQ(mira->avatarID, std::optional<QString>(QStringLiteral("a7a7a7a7-0001-4000-8000-00000000a001")));
        EXPECT_EQ(mira->avatarUpdatedAt, 5);
    }
    // Another person's record takes nothing of hers.
    kx::Data::setUser(ObjectModel::fromJson(Json{{"ObjectID", kx::ss(kBob)}, {"Name", "Bob"}}));
    // Merging applies to copies with the same object ID. Bob's copy has no KavendrixId, and if the
    // rule ignored the ID he would inherit mira.solen.
    EXPECT_TRUE(kx::Data::user()->kavendrixId.isEmpty());
}

TEST_F(ObjectCacheTest, UpdateStoresAndAnnouncesTheServersCopyOrAnswersTheRefusal)
{
    auto garden = await(objects().getLazyObject(kGarden));
    // A round trip through JSON gives a separate model to edit. Renaming garden itself would
    // change the cached instance before the server had agreed.
    auto edit = ObjectModel::fromJson(garden->toJson());
    edit->name = QStringLiteral("Orchard");
    auto updated = await(objects().serverUpdateObject(edit)).value;
    ASSERT_TRUE(updated);
    // The cache now holds the instance made from the answer, not the edit that was sent.
    EXPECT_EQ(objects().get(kGarden), updated);
    EXPECT_EQ(updated->name, QStringLiteral("Orchard"));
    EXPECT_EQ(onServer(kGarden)["Name"], "Orchard");
    EXPECT_EQ(events, QStringList{QStringLiteral("object:") + kGarden});

    auto shop = await(objects().getLazyObject(kBobShop));
    // Drops the event of the accepted update, so that the empty list below speaks for the refused
    // one alone.
    events.clear();
    // A refusal comes back as an outcome without a value and with the server's own text in error.
    // It is neither thrown nor shown here.
    const auto refused = await(objects().serverUpdateObject(shop));
    EXPECT_FALSE(refused.value);
    EXPECT_EQ(refused.error, QStringLiteral("Access denied"));
    EXPECT_TRUE(shown.isEmpty()); // the caller tells the user
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ObjectCacheTest, SaveAsTemplatePicksTheKindAndAnnouncesEachConversation)
{
    // Neither object is cached yet, so both come from the server in the order asked for, and the
    // table below relies on that order.
    auto sources = await(objects().getLazyObjects({kNews, kGarden}));
    ASSERT_EQ(sources.size(), 2);
    // Forgets whatever loading the sources announced, so the count at the end covers the templates
    // alone.
    conversationChanges.clear();
    auto templates = await(objects().objectSaveAsTemplate(sources));
    ASSERT_EQ(templates.size(), 2);
    const auto bodies = server->requestsTo(QString::fromLatin1(O::createRequest));
    ASSERT_EQ(bodies.size(), 2);
    // Row i belongs to source i, request i and template i: the news object becomes a
    // MESSAGE_TEMPLATE and the garden a BUCKET_TEMPLATE. The sources are therefore sent one after
    // another in list order.
    const std::pair<const char *, QString> expected[] = {{"MESSAGE_TEMPLATE", kNews}, {"BUCKET_TEMPLATE", kGarden}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i].body["ObjectType"], expected[i].first);
        EXPECT_EQ(bodies[i].body["TemplateObjectID"], kx::ss(expected[i].second));
        EXPECT_EQ(bodies[i].body["CreateContentConversation"], true);
        EXPECT_EQ(objects().get(templates[i]->objectID), templates[i]);
        ASSERT_TRUE(templates[i]->contentConversationID);
        EXPECT_TRUE(conversations().getById(*templates[i]->contentConversationID));
    }
    // Two templates with a content conversation each give two announcements.
    EXPECT_EQ(conversationChanges.size(), 2);
}

TEST_F(ObjectCacheTest, SaveAsTemplateStopsAtTheFirstRefusalWithItsMessage)
{
    // Three sources are needed to see the stop: the first succeeds, the second is refused, and the
    // third would raise the call count to 3 if it were tried.
    auto sources = await(objects().getLazyObjects({kNews, kGarden, kKitchen}));
    // The server's text is passed on when there is one. With an empty message the caller still
    // gets a readable fallback.
    const struct {
        const char *name;
        QString serverMessage;
        QString thrown;
    } cases[] = {
        {"server message", QStringLiteral("Quota reached"), QStringLiteral("Quota reached")},
        {"no message", QString(), QStringLiteral("Save as Template failed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        // Starts at zero for each case. The handler counts through a reference, so it has to be
        // set again for every new variable.
        int calls = 0;
        // The first template goes through, the second is refused.
        server->setHandler(
            QString::fromLatin1(O::createRequest), TestServer::Access::User, [&](TestServer::Call &) -> Json {
                // Call 1 makes this 1 and falls through to the success answer; call 2 makes it 2
                // and is refused.
                if (++calls > 1) return TestServer::failure(c.serverMessage);
                namespace U = kx::testserver::util;
                return TestServer::ok(Json{{"Object", U::newObject(U::newId(), QString(), kMe, QStringLiteral("T"))}});
            });
        // Stays empty if nothing is thrown, which then fails the comparison with c.thrown, so no
        // separate check for a missing exception is needed.
        QString thrown;
        try {
            await(objects().objectSaveAsTemplate(sources));
        } catch (const kx::KxException &e) {
            thrown = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(calls, 2); // the third source is not tried
    }
}

// One optimistic setter: what it changes and where the server keeps it.
struct SetterCase {
    const char *name;
    // Takes the model it is to change, so the accepted and the refused test can run the same
    // setter on different objects.
    std::function<QCoro::Task<kx::Outcome<ObjectModelPtr>>(ObjectModelPtr)> apply;
    // Used on several models in turn: the returned one, one read back from disk, and a copy taken
    // while the request was still pending.
    std::function<void(const ObjectModel &)> expectApplied;
    // Reads the raw record on the server. Just the accepted test calls it, because a refusal is
    // checked by comparing the whole record with its earlier state.
    std::function<void(const Json &)> expectOnServer;
};

// The setters touch separate fields, and two of them also write their own key into the extension.
// That overlap in one JSON object is what makes undoing them delicate.
std::vector<SetterCase> setterCases()
{
    return {
        {"location",
         [](ObjectModelPtr o) {
             // 10.25 and 20.5 have exact binary forms, so they can be compared with == even after
             // passing through JSON and the disk.
             return kx::Registry::instance().objects().setLocation(o, 10.25, 20.5, QStringLiteral("New street"));
         },
         [](const ObjectModel &o) {
             EXPECT_EQ(o.latitude, 10.25);
             EXPECT_EQ(o.longitude, 20.5);
             EXPECT_EQ((*o.extension)["LocationAddress"], "New street");
         },
         [](const Json &o) {
             EXPECT_EQ(o["Latitude"], 10.25);
             EXPECT_EQ(o["Extension"]["LocationAddress"], "New street");
         }},
        {"available time",
         [](ObjectModelPtr o) { return kx::Registry::instance().objects().setAvailableTime(o, 1000, std::nullopt); },
         [](const ObjectModel &o) {
             EXPECT_EQ(o.startTime, 1000);
             // An end time of nullopt is stored and sent as 0. On Bob's shop this overwrites a
             // real value, 200, so the undo has something to restore.
             EXPECT_EQ(o.endTime, 0);
         },
         [](const Json &o) {
             EXPECT_EQ(o["StartTime"], 1000);
             EXPECT_EQ(o["EndTime"], 0);
         }},
        {"category",
         [](ObjectModelPtr o) {
             return kx::Registry::instance().objects().setCategory(o, QStringLiteral("cat-new"), QStringLiteral("New"));
         },
         [](const ObjectModel &o) {
             EXPECT_EQ(o.categoryID, QStringLiteral("cat-new"));
             EXPECT_EQ((*o.extension)["CategoryTitle"], "New");
         },
         [](const Json &o) {
             EXPECT_EQ(o["CategoryID"], "cat-new");
             EXPECT_EQ(o["Extension"]["CategoryTitle"], "New");
         }},
    };
}

// Checks the seeded values of Bob's shop over the fields of every setter, not just the one that
// ran, so an undo that disturbs a neighbouring field is caught too.
void expectUntouched(const ObjectModel &o)
{
    EXPECT_EQ(o.latitude, 1.5);
    EXPECT_EQ(o.longitude, 2.5);
    EXPECT_EQ(o.startTime, 100);
    EXPECT_EQ(o.endTime, 200);
    EXPECT_EQ(o.categoryID, QStringLiteral("cat-old"));
    ASSERT_TRUE(o.extension);
    // The whole extension is compared, so a key left behind by the setter fails as surely as a
    // wrong value.
    EXPECT_EQ(*o.extension, (Json{{"LocationAddress", "Old street"}, {"CategoryTitle", "Old"}}));
}

TEST_F(ObjectCacheTest, SetterAcceptedKeepsCacheStoreBusAndServerInStep)
{
    for (const SetterCase &c : setterCases()) {
        SCOPED_TRACE(c.name);
        reopenFromDisk();
        // The fetch is forced because the disk still holds the previous case's edit, while the
        // server has been given its seed back.
        auto mine = await(objects().getLazyObject(kKitchen, true));
        ASSERT_TRUE(mine);
        events.clear();
        QStringList seenAtAnnouncement;
        // Owner of the extra listener. The lambda refers to locals of this loop pass, so the owner
        // is dropped before they go out of scope.
        auto watching = std::make_unique<QObject>();
        registry().bus().listen(&kx::ChangeBus::objectChanged, watching.get(), [&](const kx::ObjectModelPtr &) {
            // Looks into the cache at the moment of the announcement. It must still hold the
            // instance handed to the setter; after the answer it would be the server's copy.
            seenAtAnnouncement << (objects().get(kKitchen) == mine ? QStringLiteral("applied") : QStringLiteral("?"));
        });
        const auto answer = await(c.apply(mine));
        watching.reset();
        EXPECT_FALSE(answer.failed());
        const ObjectModelPtr back = answer.value;
        ASSERT_TRUE(back);
        EXPECT_EQ(events, QStringList{QStringLiteral("object:") + kKitchen}); // once, before the request
        EXPECT_EQ(seenAtAnnouncement, QStringList{QStringLiteral("applied")});
        EXPECT_EQ(objects().get(kKitchen), back); // the server's copy replaced the instance
        c.expectApplied(*back);
        c.expectOnServer(onServer(kKitchen));
        // Repeats the check on what was written to disk, since the cached instance could be right
        // without having been saved.
        reopenFromDisk();
        ASSERT_TRUE(objects().get(kKitchen));
        c.expectApplied(*objects().get(kKitchen));
        EXPECT_TRUE(shown.isEmpty());
        // Put the seed back for the next case.
        server->state().load(fixture(QStringLiteral("object_seed.json")));
    }
}

TEST_F(ObjectCacheTest, SetterRefusedUndoesEverythingItChanged)
{
    for (const SetterCase &c : setterCases()) {
        SCOPED_TRACE(c.name);
        reopenFromDisk();
        auto shop = await(objects().getLazyObject(kBobShop, true)); // Bob's: the server refuses my changes
        ASSERT_TRUE(shop);
        // A copy, not a reference: onServer() returns the live record, and comparing that with
        // itself would prove nothing.
        const Json serverBefore = onServer(kBobShop);
        events.clear();
        shown.clear();
        // Held by value, because the setter changes shop in place and then undoes it in place. A
        // pointer would show just the restored values afterwards.
        ObjectModel during;
        auto watching = std::make_unique<QObject>();
        registry().bus().listen(&kx::ChangeBus::objectChanged, watching.get(), [&](const kx::ObjectModelPtr &) {
            // Copies at the first announcement and skips the second, which follows the undo. This
            // counts on the fixture's listener, registered earlier in SetUp, having recorded the
            // event already, so that the size is 1 here.
            if (events.size() == 1) during = *shop;
        });
        const auto answer = await(c.apply(shop));
        watching.reset();
        EXPECT_FALSE(answer.value);
        EXPECT_EQ(answer.error, QStringLiteral("Access denied"));
        c.expectApplied(during); // shown at once
        const QString announced = QStringLiteral("object:") + kBobShop;
        EXPECT_EQ(events, (QStringList{announced, announced})); // before the request and after the undo
        // The undo works on the same instance, so views that hold shop see the old values again
        // without looking it up anew.
        EXPECT_EQ(objects().get(kBobShop), shop);
        expectUntouched(*shop);
        EXPECT_TRUE(shown.isEmpty()); // the caller tells the user
        EXPECT_EQ(onServer(kBobShop), serverBefore);
        // The optimistic change may have reached the disk, so the undo has to reach it as well.
        // Otherwise the refused values would return at the next start.
        reopenFromDisk();
        ASSERT_TRUE(objects().get(kBobShop));
        expectUntouched(*objects().get(kBobShop));
        // The next toast would queue behind this one.
        advance(2000);
    }
}

TEST_F(ObjectCacheTest, RefusedSetterLeavesNoExtensionWhereThereWasNone)
{
    // Edits the live server record before anything is cached, so the fetch below yields a model
    // with no extension at all.
    onServer(kBobShop).erase("Extension");
    auto shop = await(objects().getLazyObject(kBobShop));
    ASSERT_TRUE(shop);
    ASSERT_FALSE(shop->extension);
    EXPECT_TRUE(await(objects().setCategory(shop, QStringLiteral("cat-new"), QStringLiteral("New"))).failed());
    // The setter had to create an extension to hold CategoryTitle. Undoing it must remove the
    // extension again and not leave an empty object behind.
    EXPECT_FALSE(shop->extension);
    EXPECT_EQ(shop->categoryID, QStringLiteral("cat-old"));

    // A change made meanwhile by someone else stays.
    shop->extension = Json{{"Color", "red"}};
    advance(2000);
    EXPECT_TRUE(await(objects().setLocation(shop, 1, 2, QStringLiteral("Nowhere"))).failed());
    // Taking back LocationAddress must leave Color alone, so the undo cannot simply clear the
    // extension.
    EXPECT_EQ(*shop->extension, (Json{{"Color", "red"}}));
}

TEST_F(ObjectCacheTest, InitForAnotherUserSwitchesToTheirBoxes)
{
    await(objects().getLazyObject(kGarden));
    // Changing the user does not reopen anything by itself; the init() that follows opens the
    // boxes belonging to the new user.
    kx::Data::setUser(ObjectModel::empty(kBob));
    await(objects().init());
    EXPECT_FALSE(objects().exist(kGarden));
    kx::Data::setUser(ObjectModel::empty(kMe));
    await(objects().init());
    // Switching away closed my boxes without emptying them, so the garden is found again with no
    // new fetch.
    EXPECT_TRUE(objects().exist(kGarden));

    // Nobody known: the boxes are named after the time.
    kx::Data::setUser(nullptr);
    // The user ID is also kept in the sign-in data, so both places are emptied to reach the case
    // where nobody is known.
    kx::Data::authInfo()->uid.clear();
    EXPECT_FALSE(kx::ObjectService::boxSuffix().isEmpty());
    EXPECT_NE(kx::ObjectService::boxSuffix(), kMe);
}

TEST_F(ObjectCacheTest, ConversationLoadsBringTheirMembersIntoTheObjectCache)
{
    // Makes sure Bob is unknown beforehand, so his record can only come from the conversation's
    // answer.
    ASSERT_FALSE(objects().exist(kBob));
    ASSERT_TRUE(await(conversations().serverGetConversation(kTeam)));
    EXPECT_TRUE(objects().exist(kBob));
    EXPECT_EQ(objects().getObjectDisplayName(kBob), QStringLiteral("Bob N"));
}

TEST_F(ObjectCacheTest, AccessRequestAnswersTheServersVerdict)
{
    EXPECT_TRUE(await(objects().serverRequestAccessView(kBobShop)));
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(O::objectRequestAccess)));
    // A failed request is reported as false, the same as a refusal, so callers need no exception
    // handling.
    EXPECT_FALSE(await(objects().serverRequestAccessView(kBobShop)));
}

TEST_F(ObjectCacheTest, LookupAnswersRecordsFromTheCaches)
{
    await(objects().getLazyObject(kTeam, false, true));
    auto &lookup = kx::CacheLookup::current();
    // The lookup must hand out the caches' own instances, hence the pointer comparison.
    EXPECT_EQ(lookup.object(kTeam), objects().get(kTeam));
    EXPECT_EQ(lookup.conversation(kTeam), conversations().getById(kTeam));
    await(objects().getLazyObject(kMe));
    EXPECT_EQ(lookup.nickName(kMe), QStringLiteral("Me N"));
    // An unknown person gives an empty nick name, and the caller has to choose what to show
    // instead.
    EXPECT_TRUE(lookup.nickName(kCarol).isEmpty());
}

} // namespace
} // namespace kxtest
