// The object list holder against the stand-in server: the request of each
// list, paging by cursor and by skip over long lists, failed pages, one page
// at a time, grouping, and the change bus.
#include "object_fixture.h"

#include "blocs/object_list/object_list_bloc.h"
#include "models/data.h"
#include "models/object_model.h"
#include "server_state.h"

using namespace kxtest;
using kx::ObjectListBloc;
using kx::ObjectListEvent;
using kx::SCREEN;

namespace {

// Drives the list holder page by page and compares the requests it sent with the rows it shows.
// SetUp puts 130 objects into each list under test, and make() builds a holder whose change events
// are collected in blocEvents. Lists with a page limit move on by a time cursor and the others by
// the number of rows already received; an empty page ends both. The remaining tests cover
// failures, calls that overlap, grouping, filters, and updates that arrive over the change bus or
// belong to another user.
const char *const kObjectListGuid = "68123E4E-00CF-4766-887E-D73148DB2060";
// With pages of 50 this gives 50, 50 and 30 rows, so the last filled page is a short one.
constexpr int kSeeded = 130;

class ObjectListBlocTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        kx::testserver::seedObjectLists(server->state(), kMe, kSeeded, kNow);
    }

    // A holder that has started without syncing and waited for nothing.
    std::unique_ptr<ObjectListBloc> make(SCREEN screen)
    {
        auto bloc = std::make_unique<ObjectListBloc>(screen);
        // Subscribed once the holder exists, so whatever it reports during construction is not in
        // blocEvents.
        bloc->stream().subscribe([this](const ObjectListEvent &e) { blocEvents << kx::toString(e); });
        return bloc;
    }

    // Request bodies in the order they were sent, so index 0 is the first page since the last
    // clearRequests().
    QList<kx::Json> listRequests() const
    {
        QList<kx::Json> out;
        for (const auto &r : server->requestsTo(QString::fromLatin1(kObjectListGuid))) out << r.body;
        return out;
    }

    // Repeated IDs collapse in the set. Comparing its size with that of the list shows whether
    // paging brought a row twice.
    static QSet<QString> idSet(const QList<kx::ObjectModelPtr> &objects)
    {
        QSet<QString> out;
        for (const auto &o : objects) out.insert(o->objectID);
        return out;
    }

    // Collects from every holder made in a test, so it has to be cleared before a single step is
    // checked.
    QStringList blocEvents;
};

TEST_F(ObjectListBlocTest, EachListAsksForItsOwnPageAndPagesByCursorOrSkip)
{
    struct Case {
        SCREEN screen;
        kx::Json limit;
        bool bySkip;
        bool sortByOrder, sortByBookmark, sortByUpdate, sortByCreation;
        const char *cursor; // the cursor sent with the second page, if any
        int requestsToEnd;  // pages asked until an empty one came
    };
    // With a limit of 50, the 130 rows need three pages and a fourth, empty one to learn that the
    // list has ended. With a limit of 0, the first answer holds everything and the second is
    // empty, hence 2.
    const Case cases[] = {
        {SCREEN::CHAT_LIST, 50, false, true, false, true, false, "UpdatedBefore", 4},
        {SCREEN::MOMENT_LIST, 50, false, false, false, false, true, "CreatedBefore", 4},
        {SCREEN::BOOKMARK_LIST, 0, true, false, true, true, false, nullptr, 2},
        {SCREEN::TEMPLATE_LIST, 0, true, true, false, true, false, nullptr, 2},
        {SCREEN::BUCKET_TEMPLATE_LIST, 0, true, true, false, true, false, nullptr, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kx::parseScreenId(c.screen).toStdString());
        server->clearRequests();
        auto bloc = make(c.screen);
        await(bloc->reload(true));
        // Caps the loop, so a holder that never reaches its end fails on the request count and
        // does not hang the run.
        int guard = 0;
        while (!bloc->allLoaded() && ++guard < 10) await(bloc->loadPagingMore());

        const QList<kx::Json> sent = listRequests();
        ASSERT_EQ(sent.size(), c.requestsToEnd);
        const kx::Json &first = sent[0];
        EXPECT_EQ(first["ListName"], kx::ss(kx::parseScreenId(c.screen)));
        EXPECT_EQ(first["Limit"], c.limit);
        // A sort field that does not apply is sent as null, so testing for null tells which orders
        // the list asked for.
        EXPECT_EQ(!first["SortByOrder"].is_null(), c.sortByOrder);
        EXPECT_EQ(!first["SortByBookmark"].is_null(), c.sortByBookmark);
        EXPECT_EQ(!first["SortByUpdate"].is_null(), c.sortByUpdate);
        EXPECT_EQ(!first["SortByCreation"].is_null(), c.sortByCreation);
        EXPECT_TRUE(first["IncludeOwner"].get<bool>() && first["IncludeParent"].get<bool>());
        const kx::Json &second = sent[1];
        if (c.bySkip) {
            EXPECT_EQ(first["Skip"], 0);
            // The skip equals the rows already received, 130 after the first answer.
            EXPECT_EQ(second["Skip"], kSeeded);
        } else {
            EXPECT_TRUE(second["Skip"].is_null());
            // The oldest item of the first page: the 50th, 49 minutes back.
            EXPECT_EQ(second[c.cursor], kNow - 49 * 60000);
        }
        // The right length alone could hide one row shown twice and another lost, so the distinct
        // IDs are counted as well.
        EXPECT_EQ(bloc->shownObjects().size(), kSeeded);
        EXPECT_EQ(idSet(bloc->shownObjects()).size(), kSeeded);
        // The stored list holds every page, not only the last.
        EXPECT_EQ(objects().getObjectsOfList(kx::parseScreenId(c.screen))->objectIDs.size(), kSeeded);
        // Paging is over.
        server->clearRequests();
        // Asking on after the end must cost nothing, since a view may keep calling this while the
        // user scrolls.
        await(bloc->loadPagingMore());
        EXPECT_TRUE(listRequests().isEmpty());
    }
}

TEST_F(ObjectListBlocTest, AFailedPageKeepsTheShownListAndAskingAgainRepeatsIt)
{
    auto bloc = make(SCREEN::CHAT_LIST);
    await(bloc->reload(true));
    ASSERT_EQ(bloc->shownObjects().size(), 50);

    // The fault hits one request, the second page, and the next attempt gets through.
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kObjectListGuid)));
    await(bloc->loadPagingMore());
    EXPECT_TRUE(bloc->pageFailed());
    // A failure must not look like the end of the list, or the missing page could never be asked
    // for again.
    EXPECT_FALSE(bloc->allLoaded());
    EXPECT_EQ(bloc->shownObjects().size(), 50);
    // The failure is announced too, although the rows are the same, so a view can show it.
    EXPECT_EQ(blocEvents.last(), QStringLiteral("ObjectListEvent.Changed"));

    await(bloc->loadPagingMore());
    const QList<kx::Json> sent = listRequests();
    ASSERT_EQ(sent.size(), 3);
    // Request 0 was the first page, 1 the failed one and 2 the repeat. Equal cursors mean the
    // failure did not move the position, so no rows are skipped.
    EXPECT_EQ(sent[2]["UpdatedBefore"], sent[1]["UpdatedBefore"]);
    EXPECT_FALSE(bloc->pageFailed());
    EXPECT_EQ(bloc->shownObjects().size(), 100);

    // A failed refresh keeps the rows too.
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kObjectListGuid)));
    // A reload starts over from the first page, so the old rows may only be dropped once a new
    // answer has arrived.
    await(bloc->reload(true));
    EXPECT_EQ(bloc->shownObjects().size(), 100);
    EXPECT_TRUE(bloc->objectListID().has_value());
}

TEST_F(ObjectListBlocTest, PagesAskedForAtOnceMakeOneRequest)
{
    auto bloc = make(SCREEN::CHAT_LIST);
    // QCoro tasks start running when called, so the second call is made while the first request is
    // still under way.
    auto a = bloc->loadPagingMore();
    auto b = bloc->loadPagingMore();
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(listRequests().size(), 1);
    // 50 rows and not 100: the second call neither fetched the next page nor added the first one
    // twice.
    EXPECT_EQ(bloc->shownObjects().size(), 50);
}

TEST_F(ObjectListBlocTest, StoredGroupsKeepTheShownObjectsAndTheRestFollows)
{
    auto a = kx::ObjectModel::empty(QStringLiteral("a"));
    auto b = kx::ObjectModel::empty(QStringLiteral("b"));
    auto d = kx::ObjectModel::empty(QStringLiteral("d"));
    // Holds two IDs, a and c, that are not among the shown objects, while the shown d is in no
    // stored group.
    const kx::ObjectList::Groups stored{{QStringLiteral("F"), {QStringLiteral("a"), QStringLiteral("b")}},
                                        {QStringLiteral("W"), {QStringLiteral("c")}}};
    struct Case {
        // Chooses the title of the group that takes the leftover objects.
        bool contacts;
        kx::ObjectList::Groups stored;
        kx::ObjectList::Groups expected;
    };
    // Shown are b and d. F loses a and keeps b, W loses its only ID and disappears, and d goes
    // into the closing group named by the flag. With nothing stored no groups are made at all, not
    // even for the leftovers.
    const Case cases[] = {
        {false, stored, {{"F", {"b"}}, {"Buckets", {"d"}}}},
        {true, stored, {{"F", {"b"}}, {"My contacts", {"d"}}}},
        {false, {}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(ObjectListBloc::groupObjects(c.stored, {b, d}, c.contacts), c.expected);
}

TEST_F(ObjectListBlocTest, FilterTextAndTagsTogether)
{
    auto bloc = make(SCREEN::TEMPLATE_LIST);
    await(bloc->reload(true));
    // The models are shared, so tagging the loaded ones in place also changes what the filter
    // sees.
    for (const auto &o : bloc->loadedObjects())
        if (o->name.endsWith(QLatin1String("7"))) o->tag = QStringLiteral("t1");
    bloc->onFilterText(QStringLiteral("  TEMPLATE 01 "));
    // The text is trimmed and put in lower case, so matching ignores the user's spacing and
    // capitals.
    EXPECT_EQ(bloc->filterText(), QStringLiteral("template 01"));
    EXPECT_EQ(bloc->shownObjects().size(), 10); // 010 .. 019
    // Adds to the text filter and does not replace it: of 010 to 019, just 017 ends in 7 and has
    // the tag.
    bloc->onFilterTags({QStringLiteral("t1")});
    ASSERT_EQ(bloc->shownObjects().size(), 1);
    EXPECT_EQ(bloc->shownObjects()[0]->name, QStringLiteral("Chat template 017"));
}

TEST_F(ObjectListBlocTest, TheChangeBusUpdatesTheList)
{
    auto bloc = make(SCREEN::CHAT_LIST);
    await(bloc->initState(true));
    // The rows are waited for, because the cases below count from exactly 50.
    ASSERT_TRUE(waitFor([&] { return bloc->shownObjects().size() == 50; }));
    kx::ChangeBus &bus = registry().bus();

    struct Case {
        const char *what;
        QString key;
        kx::ObjectModelPtr value;
        // Absolute counts, so the cases depend on their order: 50 becomes 51, stays 51, and
        // returns to 50 when the chat added by the first case is deleted.
        int shownAfter;
    };
    auto chat = kx::ObjectModel::empty(QStringLiteral("e0000000-0000-4000-8000-000000000001"));
    chat->objectTypeID = kx::ObjectTypes::Group;
    chat->updatedAt = kNow + 1000;
    auto bucket = kx::ObjectModel::empty(QStringLiteral("e0000000-0000-4000-8000-000000000002"));
    bucket->objectTypeID = kx::ObjectTypes::Bucket;
    const Case cases[] = {
        {"a chat not in the list joins it", kx::ObjectEventId::KeyObjectChanged, chat, 51},
        {"a bucket does not", kx::ObjectEventId::KeyObjectChanged, bucket, 51},
        {"a deleted object leaves", kx::ObjectEventId::TypeObjectDeleted, chat, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        blocEvents.clear();
        bus.notifyChanged(c.key, c.value);
        // Checked straight after the notification without waiting, so the holder has to handle the
        // bus at once.
        EXPECT_EQ(bloc->shownObjects().size(), c.shownAfter);
        // Exactly one event per notification, even for the bucket, which leaves the number of rows
        // as it was.
        EXPECT_EQ(blocEvents, QStringList{QStringLiteral("ObjectListEvent.Changed")});
    }
    EXPECT_EQ(bloc->shownObjects().size(), 50);

    // A refresh of this list asks again from the first page.
    server->clearRequests();
    bus.notifyChanged(kx::ObjectEventId::KeyScreenRefresh, QStringLiteral("SCREEN.CHAT_LIST"));
    // Both conditions are needed: the request must have been sent, and its page must have finished
    // loading.
    ASSERT_TRUE(waitFor([&] { return !bloc->isLoadingPage() && listRequests().size() == 1; }));
    // No cursor means the first page. Keeping the old one would fetch older rows and miss the new
    // ones.
    EXPECT_TRUE(listRequests()[0]["UpdatedBefore"].is_null());
}

TEST_F(ObjectListBlocTest, AnotherUsersFeedsNeverShowMine)
{
    auto mine = make(SCREEN::MOMENT_LIST);
    // Leaves my feeds in the stored list, which is what could leak into the other holder.
    await(mine->reload(true));
    ASSERT_EQ(mine->shownObjects().size(), 50);

    auto theirs = make(SCREEN::MOMENT_LIST);
    EXPECT_EQ(theirs->shownObjects().size(), 50); // made for me until told otherwise
    await(theirs->initState(false, kBob));
    // My rows must be gone as soon as the user is set, before any answer arrives, or they would
    // show briefly under Bob's name.
    EXPECT_TRUE(theirs->shownObjects().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !theirs->isLoadingPage(); }));
    EXPECT_TRUE(theirs->shownObjects().isEmpty()); // Bob has no feeds
    EXPECT_EQ(listRequests().last()["UserID"], kx::ss(kBob));
    // This event names the list but no user, and the stored list is mine. A holder for Bob must
    // not fill itself from it.
    registry().bus().notifyChanged(kx::ObjectEventId::KeyListChanged, QStringLiteral("MOMENT_LIST"));
    EXPECT_TRUE(theirs->shownObjects().isEmpty());
}

} // namespace
