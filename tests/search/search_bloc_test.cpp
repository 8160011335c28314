// The search holder against the stand-in server: the request body of each
// option, the merge of answer groups, paging to the end, the debounce and
// the switch to the latest search, the stored default result and the saved
// searches.
#include "search_fixture.h"

#include "blocs/search/search_bloc.h"
#include "endpoint_handlers.h"
#include "models/data.h"
#include "providers/api/api_provider.h"
#include "services/application_service.h"

#include <QNetworkAccessManager>

using namespace kxtest;
using kx::SearchBloc;
using kx::SearchState;
using SearchKind = kx::SearchState::Kind;

namespace {

// The tests drive a bloc by events and judge it by two traces: the states it sends, gathered in
// seen, and the requests the server received. Waiting is done on the states, so a test first notes
// how many there are and then looks at what came after.
class SearchBlocTest : public SearchFixture {
public:
    // Blocs made here append to the same seen list, so a test that uses several must clear it or
    // remember its size. The listener points at the fixture, which has to outlive the bloc.
    std::unique_ptr<SearchBloc> make()
    {
        auto bloc = std::make_unique<SearchBloc>();
        bloc->listen([this](const SearchState &s) { seen << s; });
        return bloc;
    }

    // Lets the debounce pass and waits for the result that ends the loading
    // (a stored result may show before it).
    void settle(SearchBloc &)
    {
        // Taken before the clock moves, because the loading state this waits for comes after the
        // debounce. If add() sent it at once, it would fall before this mark and the wait would
        // never see it.
        const qsizetype before = seen.size();
        advance(SearchBloc::kDebounceMs);
        ASSERT_TRUE(waitFor([&] { return endedSince(before); }));
    }

    // A loading state and then a result came after the first `before` states.
    bool endedSince(qsizetype before) const
    {
        // A result seen before any loading is a stored one and does not count. Result, Loading,
        // Result is finished at the third state, while Result, Loading is still open.
        bool loading = false;
        for (qsizetype i = before; i < seen.size(); ++i) {
            if (seen[i].kind == SearchKind::Loading)
                loading = true;
            else if (loading && seen[i].kind == SearchKind::Result)
                return true;
        }
        return false;
    }

    // An initial search to its result.
    void initialSearch(SearchBloc &bloc)
    {
        // Unlike settle, this does not advance the clock: an initial search goes out without the
        // debounce.
        const qsizetype before = seen.size();
        bloc.add(kx::InitialSearchEvent{{}, QString()});
        ASSERT_TRUE(waitFor([&] { return endedSince(before); }));
    }

    // Waits until the request layer has had `count` more answers, then lets
    // their awaiting code run.
    void answered(int count)
    {
        // replies runs on from SetUp, so count is a total: pass an earlier reading plus the number
        // awaited, such as before + 1.
        ASSERT_TRUE(waitFor([&] { return replies >= count; }));
        // A dropped answer leaves no state to wait for, so a fixed number of event rounds gives
        // the awaiting code its chance to run.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    void SetUp() override
    {
        SearchFixture::SetUp();
        // network() is shared between tests, so the connection is tied to listening as its context
        // object and ends with it. Otherwise a later reply would call a lambda whose fixture is
        // gone.
        QObject::connect(&kx::APIProvider::network(), &QNetworkAccessManager::finished, &listening,
                         [this] { ++replies; });
    }

    // Sends one search and returns when its result is in, so the next step can read the bloc and
    // the last request at once.
    void search(SearchBloc &bloc, std::shared_ptr<kx::SearchOption> option,
                std::optional<kx::map::LatLngBounds> bounds = std::nullopt)
    {
        bloc.add(kx::RequestSearchEvent{{}, std::move(option), bounds});
        settle(bloc);
    }

    // Counts results from the whole of seen, whichever bloc sent them.
    qsizetype resultCount() const
    {
        return std::count_if(seen.begin(), seen.end(),
                             [](const SearchState &s) { return s.kind == SearchKind::Result; });
    }

    // "name:id,id|name:id" of the holder's groups.
    static QString groupsText(const kx::SearchGroups &groups)
    {
        // Groups and ids are written in the order the holder keeps them, so comparing the text
        // also checks the order. No groups at all gives an empty string.
        QStringList parts;
        for (const auto &[name, objects] : groups.groups) {
            QStringList ids;
            // Ids built by searchObject differ in their last two characters alone, so "01" is
            // enough to name one.
            for (const auto &o : objects) ids << o->objectID.right(2);
            parts << name + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        return parts.join(QLatin1Char('|'));
    }

    Json lastSearchBody() const
    {
        // Needs at least one search request, since last() on an empty list is not allowed.
        // RequestID and Token are taken out because the expected bodies do not list them.
        Json body = server->requestsTo(QString::fromLatin1(kSearchGuid)).last().body;
        body.erase("RequestID");
        body.erase("Token");
        return body;
    }

    // The search endpoint answers `data` as it is.
    void answerSearch(const Json &data)
    {
        // Takes the place of the server's own search answer until it is set again. The handler
        // holds a copy of data and ignores Skip, so a further page gets the same answer unless the
        // test sets a new one.
        server->setHandler(QString::fromLatin1(kSearchGuid), TestServer::Access::Anyone,
                           [data](TestServer::Call &) { return TestServer::ok(data); });
    }

    // Grows through the whole test; a test clears it when it wants to compare from index 0.
    QList<SearchState> seen;
    // Counts finished replies of the shared network manager, whatever they were for, and not just
    // searches.
    int replies = 0;
};

// The suffix must have two digits: the prefix ends in ten digits of the id's last part, which has
// twelve.
Json searchObject(const QString &suffix)
{
    return {{"ObjectID", kx::ss(QStringLiteral("5e000000-0000-4000-8000-0000000000") + suffix)},
            {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
            {"Name", kx::ss(QStringLiteral("Object ") + suffix)}};
}

// Keyed by the same id that stands inside each object, which is how a group's ids find their
// objects.
Json searchObjects(const QStringList &suffixes)
{
    Json out = Json::object();
    for (const QString &s : suffixes)
        out[kx::ss(QStringLiteral("5e000000-0000-4000-8000-0000000000") + s)] = searchObject(s);
    return out;
}

// Holds ids without objects, so a test can list an id that has no entry in Objects, as "09" below.
Json searchGroup(const char *name, const QStringList &suffixes)
{
    Json ids = Json::array();
    for (const QString &s : suffixes) ids.push_back(kx::ss(QStringLiteral("5e000000-0000-4000-8000-0000000000") + s));
    return {{"Name", name}, {"ObjectIDs", ids}};
}

TEST_F(SearchBlocTest, EachOptionSendsItsBodyInOrder)
{
    struct Case {
        const char *name;
        // Changes a default option, so each case states just what differs from the first body.
        std::function<void(kx::SearchOption &)> set;
        std::optional<kx::map::LatLngBounds> bounds;
        const char *body;
    };
    const Case cases[] = {
        {"default", [](kx::SearchOption &) {}, std::nullopt,
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"category on, time span off",
         [](kx::SearchOption &o) {
             // Two categories are set but one CategoryID is sent, the first key. The times are set
             // too, yet Start and End stay null because the time switch is off.
             o.query = QStringLiteral("tea");
             o.category = Json{{"c-1", "Tea"}, {"c-2", "Coffee"}};
             o.switchOnCategory = true;
             o.startTime = 10;
             o.endTime = 20;
         },
         std::nullopt,
         R"({"Search":"tea","CategoryID":"c-1","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"category switched off",
         [](kx::SearchOption &o) {
             // The category is filled but its switch stays off, so CategoryID goes out empty.
             o.category = Json{{"c-1", "Tea"}};
         },
         std::nullopt, R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
        {"time span and domains",
         [](kx::SearchOption &o) {
             o.switchOnAvailableTime = true;
             o.startTime = 1000;
             o.endTime = 2000;
             o.domains = QStringList{QStringLiteral("Buckets"), QStringLiteral("People")};
         },
         std::nullopt,
         R"({"Search":"","CategoryID":"","Start":1000,"End":2000,"Domains":["Buckets","People"],"Skip":0,"Limit":50})"},
        {"point with distance, then the map area",
         [](kx::SearchOption &o) {
             // A latitude of 0.0 is still sent, because the point counts as missing only when both
             // coordinates are zero, as the next case shows. The bounds are given as south, west,
             // north, east: 47, 8, 48, 9 becomes bottom 47, left 8, top 48 and right 9.
             o.location = kx::GeoPoint{0.0, 8.5};
             o.distance = 12.5;
         },
         kx::map::LatLngBounds{47.0, 8.0, 48.0, 9.0},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Latitude":0.0,"Longitude":8.5,)"
         R"("LeftLongitude":8.0,"TopLatitude":48.0,"RightLongitude":9.0,"BottomLatitude":47.0,"Distance":12.5,"Skip":0,"Limit":50})"},
        {"zero point, zero area, zero distance",
         [](kx::SearchOption &o) {
             // Zero stands for "not set" in the point, the area and the distance, so none of their
             // keys may appear in the body.
             o.location = kx::GeoPoint{0.0, 0.0};
             o.distance = 0.0;
         },
         kx::map::LatLngBounds{0.0, 0.0, 0.0, 0.0},
         R"({"Search":"","CategoryID":"","Start":null,"End":null,"Domains":null,"Skip":0,"Limit":50})"},
    };
    // One bloc serves all the cases, so a value left over from the search before would show up.
    // The last case would still carry the map area of the one above it.
    auto bloc = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto option = std::make_shared<kx::SearchOption>();
        c.set(*option);
        search(*bloc, option, c.bounds);
        // Both sides pass through the same dump, so spacing does not matter. The order of the keys
        // does, since this Json type keeps it.
        EXPECT_EQ(kx::json::dump(lastSearchBody()), kx::json::dump(kx::json::parse(QByteArray(c.body))));
        // Compares pointers: the holder keeps the very option it was given, not a copy.
        EXPECT_EQ(bloc->option(), option);
    }
}

TEST_F(SearchBlocTest, AnswersMergeIntoNamedGroups)
{
    struct Case {
        const char *name;
        Json data;
        // Written in the form of groupsText.
        QString groups;
        bool ended;
        // Distinct ids named by the groups, which is the number that paging and the end of the
        // search go by.
        qsizetype loaded;
    };
    // Names four ids but three different ones, as 02 is in both groups.
    const Json listed =
        Json{{"Groups", Json::array({searchGroup("Places", {"01", "02"}), searchGroup("People", {"02", "03"})})},
             {"Total", 10}};
    // The end is reached when the distinct listed ids come up to Total. In the first case 01, 02
    // and 03 make 3 of 10, so it goes on; 04 is shown under Buckets but not counted. In the fifth
    // case 01 and 09 make 2 of 2, so it ends although 09 has no object to show. A first answer
    // without groups or without objects ends the search with nothing loaded.
    const Case cases[] = {
        {"an id in two groups, one in none",
         {{"Objects", searchObjects({"01", "02", "03", "04"})}, {"ListView", listed}},
         "Places:01,02|People:02,03|Buckets:04",
         false,
         3},
        {"only ids in no group", {{"Objects", searchObjects({"04", "05"})}, {"ListView", {{"Total", 2}}}}, "", true, 0},
        {"a list view without groups ends the search",
         {{"Objects", searchObjects({"01"})}, {"ListView", {{"Total", 0}}}},
         "",
         true,
         0},
        {"the server's own Buckets group gets nothing added",
         {{"Objects", searchObjects({"01", "04"})},
          {"ListView", {{"Groups", Json::array({searchGroup("Buckets", {"01"})})}, {"Total", 5}}}},
         "Buckets:01",
         false,
         1},
        {"listed ids without an object count but are not shown",
         {{"Objects", searchObjects({"01"})},
          {"ListView", {{"Groups", Json::array({searchGroup("Places", {"01", "09"})})}, {"Total", 2}}}},
         "Places:01",
         true,
         2},
        {"an answer without objects still ends the loading", {{"ListView", listed}}, "", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerSearch(c.data);
        // A new bloc for each case, so no groups are merged into those of the case before.
        auto bloc = make();
        // A search with text has no stored result, so what arrives is the answer set above.
        auto option = std::make_shared<kx::SearchOption>(QStringLiteral("x"));
        search(*bloc, option);
        // Stops here on another kind of state, because the next line dereferences its groups.
        ASSERT_EQ(seen.last().kind, SearchKind::Result);
        EXPECT_EQ(groupsText(*seen.last().groups), c.groups);
        EXPECT_EQ(bloc->ended(), c.ended);
        EXPECT_EQ(bloc->loadedIds().size(), c.loaded);
        seen.clear();
    }
}

TEST_F(SearchBlocTest, TheExtraGroupIsAddedOnce)
{
    auto bloc = make();
    answerSearch({{"Objects", searchObjects({"01", "04"})},
                  {"ListView", {{"Groups", Json::array({searchGroup("Places", {"01"})})}, {"Total", 3}}}});
    // 04 is in no group, so Buckets is added for it. One of three listed ids is loaded, which
    // leaves the search open for a page.
    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("x")));
    EXPECT_EQ(groupsText(*bloc->groups()), QStringLiteral("Places:01|Buckets:04"));

    answerSearch({{"Objects", searchObjects({"02", "05"})},
                  {"ListView", {{"Groups", Json::array({searchGroup("Places", {"02"})})}, {"Total", 3}}}});
    // The page brings 02 into Places. 05 is in no group either, but Buckets exists by now, so 05
    // is not added to it.
    bloc->add(kx::RequestPagingEvent{});
    settle(*bloc);
    // Skip is the count of listed ids, 1 for 01, and leaves out 04 although it is shown.
    EXPECT_EQ(lastSearchBody()["Skip"], 1);
    EXPECT_EQ(groupsText(*bloc->groups()), QStringLiteral("Places:01,02|Buckets:04"));
}

TEST_F(SearchBlocTest, PagingRunsToTheEndAlsoWithIdsInTwoGroups)
{
    // Every fifth object is in two groups, two are in none: counting repeats
    // would end the search after the second page.
    seedPublic(120, QStringLiteral("Pottery"), [](int i) {
        // These two make up the difference between the 120 seeded objects and the total of 118. A
        // page of 50 with about ten repeats would count as 60, so two pages would pass for 120.
        if (i == 7 || i == 8) return QStringList();
        return i % 5 == 0 ? QStringList{QStringLiteral("Places"), QStringLiteral("Nearby")}
                          : QStringList{QStringLiteral("Places")};
    });
    auto bloc = make();
    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("pottery")));
    EXPECT_EQ(bloc->total(), 118);
    QList<qint64> skips{0};
    // The bound of five stops a search that never ends from hanging the test; two pages are enough
    // for 118 ids.
    for (int page = 0; page < 5 && !bloc->ended(); ++page) {
        bloc->add(kx::RequestPagingEvent{});
        settle(*bloc);
        skips << lastSearchBody()["Skip"].get<qint64>();
    }
    EXPECT_EQ(skips, (QList<qint64>{0, 50, 100}));
    EXPECT_TRUE(bloc->ended());
    EXPECT_EQ(bloc->loadedIds().size(), 118);
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Places"))->size(), 118);
    // A fifth of 120. These objects are in Places as well, so they add nothing to the loaded
    // count.
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Nearby"))->size(), 24);
    // Both ungrouped objects have to come in the same answer, as a later page adds nothing to a
    // Buckets group that is already there.
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Buckets"))->size(), 2);

    // Ended: a further page asks nothing and shows nothing.
    const qsizetype states = seen.size();
    // settle would fail here, since it waits for a loading state that must not come. The debounce
    // is passed by hand and the request and state counts are compared instead.
    bloc->add(kx::RequestPagingEvent{});
    advance(SearchBloc::kDebounceMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(searchRequests(), 3);
    EXPECT_EQ(seen.size(), states);
}

TEST_F(SearchBlocTest, APageWithoutObjectsEndsItsLoadingAndIsAskedAgain)
{
    seedPublic(60, QStringLiteral("Pottery"), [](int) { return QStringList{QStringLiteral("Places")}; });
    auto bloc = make();
    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("pottery")));
    ASSERT_EQ(bloc->loadedIds().size(), 50);

    // From here the server leaves the objects out of its answer until the flag is reset.
    kx::testserver::endpointState(*server).searchWithoutObjects = true;
    bloc->add(kx::RequestPagingEvent{});
    settle(*bloc);
    EXPECT_EQ(seen.last().kind, SearchKind::Result);
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Places"))->size(), 50);
    // A page differs from a first search here: an empty first answer ends the search, while an
    // empty page leaves it open with the 50 loaded ids intact.
    EXPECT_FALSE(bloc->ended());

    kx::testserver::endpointState(*server).searchWithoutObjects = false;
    bloc->add(kx::RequestPagingEvent{});
    settle(*bloc);
    // The failed page loaded nothing, so the same position is asked for again. The ten missing
    // objects then bring the count to 60 and end the search.
    EXPECT_EQ(lastSearchBody()["Skip"], 50);
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Places"))->size(), 60);
    EXPECT_TRUE(bloc->ended());
}

TEST_F(SearchBlocTest, TheDemoAnswersEveryKindInSeveralGroups)
{
    const QString demo = TestServer::demoDataDir();
    // Puts the demo data into the server before the search, so its real grouping is tested rather
    // than a seeded one.
    server->state().loadDir(demo);
    kx::testserver::loadDemoFiles(*server, demo);
    auto bloc = make();
    search(*bloc, std::make_shared<kx::SearchOption>());
    // At 50 a page this needs three pages or more, so the loop below has work to do.
    EXPECT_GE(bloc->total(), 120);
    for (int page = 0; page < 5 && !bloc->ended(); ++page) {
        bloc->add(kx::RequestPagingEvent{});
        settle(*bloc);
    }
    EXPECT_TRUE(bloc->ended());
    // Equal, not just large enough: an id counted twice or missed would break it.
    EXPECT_EQ(bloc->loadedIds().size(), bloc->total());
    for (const char *group :
         {"People", "Moments", "Groups", "Channels", "Buckets", "Files", "Templates", "Tunnels", "Nearby"})
        EXPECT_TRUE(bloc->groups()->contains(QString::fromLatin1(group))) << group;
}

TEST_F(SearchBlocTest, SearchesWithinTheDebounceSendOneRequestWithTheLast)
{
    auto bloc = make();
    for (const char *query : {"a", "ab", "abc"}) {
        // The pauses of 2 ms must stay shorter than the debounce, or an earlier query would go out
        // by itself and the request count would rise above one.
        bloc->add(kx::RequestSearchEvent{{},
                                         std::make_shared<kx::SearchOption>(QString::fromLatin1(query)),
                                         kx::map::LatLngBounds{1.0, 2.0, 3.0, 4.0}});
        advance(2);
    }
    settle(*bloc);
    EXPECT_EQ(searchRequests(), 1);
    EXPECT_EQ(lastSearchBody()["Search"], "abc");
    // The second number of the bounds is the west edge, so the area goes out along with the last
    // query.
    EXPECT_EQ(lastSearchBody()["LeftLongitude"], 2.0);
    EXPECT_EQ(bloc->option()->query, QStringLiteral("abc"));
}

TEST_F(SearchBlocTest, APageAnswerAfterANewSearchIsDropped)
{
    seedPublic(70, QStringLiteral("Pottery"), [](int) { return QStringList{QStringLiteral("Places")}; });
    auto bloc = make();
    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("pottery")));
    ASSERT_FALSE(bloc->ended());

    // Holds back one search request, the page; the new search after it is answered as usual.
    server->addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold).on(QString::fromLatin1(kSearchGuid)));
    bloc->add(kx::RequestPagingEvent{});
    advance(SearchBloc::kDebounceMs);
    // The page must have reached the server before the new search starts. Otherwise the debounce
    // could drop it, or the new search could be the one held.
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));

    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("pottery 00")));
    // Ten of the 70 names match the longer query.
    EXPECT_EQ(bloc->loadedIds().size(), 10);
    const qsizetype results = resultCount();
    // Read after the new search has ended, so the next reply counted is the released page.
    const int before = replies;
    server->releaseHeld();
    answered(before + 1);
    // A dropped answer must send no result at all, not even one with the same groups. Merged in,
    // the old page would have raised the ten ids checked below.
    EXPECT_EQ(resultCount(), results);
    EXPECT_EQ(bloc->loadedIds().size(), 10);
    EXPECT_EQ(bloc->groups()->find(QStringLiteral("Places"))->size(), 10);
}

TEST_F(SearchBlocTest, TheStoredDefaultResultShowsWhileTheAnswerIsHeld)
{
    seedPublic(3, QStringLiteral("Pottery"), [](int) { return QStringList{QStringLiteral("Places")}; });
    // This bloc is gone at the end of the line, so what is found next was stored outside it.
    initialSearch(*make());
    // The key is built from the domains, "null" when there are none, and the query, which is empty
    // here.
    const kx::ObjectListPtr stored = objects().getObjectsOfList(QStringLiteral("SEARCH_null_"));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->any(publicId(2)));
    const qsizetype storedIds = stored->objectIDs.size();

    // A failed answer keeps what was stored.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kSearchGuid)));
    // The initial search still ends with a result after the 500, so the wait returns, but the
    // stored list must not be overwritten.
    initialSearch(*make());
    EXPECT_EQ(objects().getObjectsOfList(QStringLiteral("SEARCH_null_"))->objectIDs.size(), storedIds);

    seen.clear();
    server->addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold).on(QString::fromLatin1(kSearchGuid)));
    auto bloc = make();
    bloc->add(kx::InitialSearchEvent{{}, QString()});
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    // Exactly two states while the answer is held: the stored result first, then the loading
    // state. The flag is false here, where there is something to show, and true further down for a
    // query that has nothing stored.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, SearchKind::Result);
    EXPECT_EQ(seen[0].groups->find(QStringLiteral("Places"))->size(), 3);
    EXPECT_EQ(seen[1], SearchState::loading(false));
    server->releaseHeld();
    // Index 0 is the stored result, which endedSince passes over, so this waits for the server's
    // own answer.
    ASSERT_TRUE(waitFor([&] { return endedSince(0); }));

    // A query never finds a stored result; the stored one is the domain list's.
    seen.clear();
    search(*bloc, std::make_shared<kx::SearchOption>(QStringLiteral("pot")));
    EXPECT_EQ(seen[0], SearchState::loading(true));
    // The result of a query is not stored either, so this key stays empty after the search has
    // ended.
    EXPECT_FALSE(objects().getObjectsOfList(QStringLiteral("SEARCH_null_pot")));
    auto places = std::make_shared<kx::SearchOption>();
    places->domains = QStringList{QStringLiteral("Places")};
    // The map area is not part of the key: the result is stored under the domain alone.
    search(*bloc, places, kx::map::LatLngBounds{-1.0, -1.0, 1.0, 1.0});
    ASSERT_TRUE(objects().getObjectsOfList(QStringLiteral("SEARCH_Places_")));
    EXPECT_EQ(objects().getObjectsOfList(QStringLiteral("SEARCH_Places_"))->objectIDs.size(), 3);
}

TEST_F(SearchBlocTest, SavedSearchesAreLoadedOncePerSignIn)
{
    // The mark for a finished load is kept in the shared data, not in the bloc.
    auto bloc = make();
    initialSearch(*bloc);
    EXPECT_EQ(loadRequests(), 1);
    EXPECT_FALSE(kx::Data::syncedStatus().value(QStringLiteral("SyncedSavedSearches")));

    // None yet: asked again; a failure is not remembered either.
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kLoadMessagesGuid)));
    // The search itself succeeds; the fault is set on the request for the saved messages, so the
    // mark stays unset and the next search asks again.
    initialSearch(*bloc);
    EXPECT_EQ(loadRequests(), 2);
    EXPECT_FALSE(kx::Data::syncedStatus().value(QStringLiteral("SyncedSavedSearches")));

    const QString cid =
        seedServiceMessage(kx::Config::saveSearchMessageReceiverId, kMe, QString::fromLatin1(kSavedSearchType),
                           QStringLiteral("Pots"), kx::SearchOption(QStringLiteral("pot")).toJson(), 1, 1);
    // The first of these two finds the message, sets the mark and remembers the conversation. The
    // second asks nothing, so four initial searches after two fruitless loads and one good one
    // make three requests.
    initialSearch(*bloc);
    initialSearch(*bloc);
    EXPECT_EQ(loadRequests(), 3);
    EXPECT_TRUE(kx::Data::syncedStatus().value(QStringLiteral("SyncedSavedSearches")));
    EXPECT_EQ(kx::Data::savedSearchConversationId(), cid);
}

TEST_F(SearchBlocTest, SaveSearchSendsTheOrderedMessageAndQueuesItOffline)
{
    // Saving goes out over the live socket, whose frames are checked below.
    ASSERT_TRUE(connectLive());
    auto bloc = make();
    auto option = std::make_shared<kx::SearchOption>(QStringLiteral("pot"));
    // The bloc saves its current option, so a search has to set one first.
    bloc->add(kx::RequestSearchEvent{{}, option, std::nullopt});
    settle(*bloc);
    bloc->saveSearch(QStringLiteral("My pots"));
    // The title is written into the shared option itself, so the caller's object changes too.
    EXPECT_EQ(option->searchTitle, QStringLiteral("My pots"));
    Json frame;
    // frame stays null until a match is found, which is why is_object ends the wait. The quotes in
    // the search text make it match a whole JSON string, not a part of a longer one.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &f : server->wsFrames())
            if (f.text.contains(QStringLiteral("\"My pots\""))) frame = kx::json::parse(f.text.toUtf8());
        return frame.is_object();
    }));
    QStringList keys;
    for (auto it = frame.begin(); it != frame.end(); ++it) keys << QString::fromStdString(it.key());
    // Takes three keys from TypeID on, so they must follow one another with nothing between them.
    const QStringList tail = keys.mid(keys.indexOf(QStringLiteral("TypeID")), 3);
    EXPECT_EQ(tail, (QStringList{"TypeID", "SearchOption", "Notify"}));
    EXPECT_EQ(frame["Body"], "My pots");
    EXPECT_EQ(frame["ReceiverID"], kx::ss(kx::Config::saveSearchMessageReceiverId));
    EXPECT_EQ(frame["SearchOption"]["SearchTitle"], "My pots");
    EXPECT_EQ(frame["Notify"], 1);
    // The id may be missing, null or empty. The order of the tests matters, because get on a null
    // value throws.
    EXPECT_FALSE(frame.contains("ConversationID") && !frame["ConversationID"].is_null()
                 && !frame["ConversationID"].get<std::string>().empty());
    // The server keeps it where loading the receiver's messages finds it.
    const auto loaded = await(messages().serverGetMessagesWithReceiverID(kx::Config::saveSearchMessageReceiverId));
    ASSERT_TRUE(loaded && loaded->size() == 1);
    EXPECT_EQ(loaded->front()->body, QStringLiteral("My pots"));

    // Offline the channel keeps it for later.
    setOnline(false);
    // Counts the frames sent so far, so the search below looks at newer ones alone.
    const qsizetype frames = server->wsFrames().size();
    bloc->saveSearch(QStringLiteral("Later"));
    // The message was saved while offline, so a frame with its title after this point must come
    // from the queue.
    setOnline(true);
    ASSERT_TRUE(waitFor([&] {
        for (qsizetype i = frames; i < server->wsFrames().size(); ++i)
            if (server->wsFrames()[i].text.contains(QStringLiteral("\"Later\""))) return true;
        return false;
    }));
}

} // namespace
