// The links page holder against the stand-in server: tab labels, the state
// sequence of a first visit, debounced paging, failed loads and the file tab.
#include "object_fixture.h"

#include "blocs/object_list/links_bloc.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "server_state.h"

using namespace kxtest;
using kx::LinksBloc;
using Kind = kx::ObjectListState::Kind;

namespace {

const char *const kListGuid = "68123E4E-00CF-4766-887E-D73148DB2060";

class LinksBlocTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        kx::testserver::seedObjectLists(server->state(), kMe, 130, kNow);
    }

    // The listener captures the fixture, so the holder must not outlive it. Kinds from every
    // holder made in one test go into the same list, in order.
    std::unique_ptr<LinksBloc> make()
    {
        auto bloc = std::make_unique<LinksBloc>();
        bloc->listen([this](const kx::ObjectListState &s) { kinds << s.kind; });
        return bloc;
    }

    // Lets the debounce pass and the request come back.
    void settle(const LinksBloc &bloc)
    {
        // The clock moves first: the wait only asks that the kind is not Loading, which could
        // already hold before the fetch has begun.
        advance(LinksBloc::kDebounceMs);
        waitFor([&] { return bloc.state().kind != Kind::Loading; });
    }

    qsizetype listRequests() const { return server->requestsTo(QString::fromLatin1(kListGuid)).size(); }

    QList<Kind> kinds;
};

TEST_F(LinksBlocTest, ContactGroupsComeFirstWithSubAccountsBeforeGroups)
{
    struct Case {
        kx::ObjectList::Groups groups;
        QStringList ids;
        bool tunnels;
        QStringList expected;
    };
    const QStringList fixed{"Connected applications", "Files", "Shared by me", "Shared with me"};
    // With no ids and no groups only the tunnel setting adds a tab; ids without groups give one
    // "Contacts" tab. In the third case "Alpha" comes first and keeps its tab although it has no
    // members, then "Sub Accounts", then "Groups".
    const Case cases[] = {
        {{}, {}, true, QStringList{"Tunnels"} + fixed},
        {{}, {kBob}, false, QStringList{"Contacts"} + fixed},
        {{{"Groups", {kBob}}, {"Sub Accounts", {kCarol}}, {"Alpha", {}}},
         {kBob, kCarol},
         false,
         QStringList{"Alpha", "Sub Accounts", "Groups"} + fixed},
    };
    for (const Case &c : cases) {
        auto record = std::make_shared<kx::ObjectList>();
        record->listName = QStringLiteral("CONTACT_LIST");
        record->groups = c.groups;
        record->objectIDs = c.ids;
        await(objects().saveObjectList(record));
        auto settings = std::make_shared<kx::UserSetting>();
        settings->accountFunctions.tunnel = c.tunnels;
        kx::Data::setUserSettings(settings);
        EXPECT_EQ(make()->getTabs(), c.expected);
    }
}

TEST_F(LinksBlocTest, AFirstVisitLoadsFromTheServerAndMarksTheListSynced)
{
    auto bloc = make();
    bloc->add(kx::FetchObjectListEvent{{}, true});
    settle(*bloc);
    EXPECT_EQ(kinds, (QList<Kind>{Kind::Loading, Kind::Loaded}));
    EXPECT_EQ(bloc->state().objects.size(), 130);
    EXPECT_TRUE(kx::Data::syncedStatus().value(QStringLiteral("SCREEN.CONTACT_LIST")));

    // Files is the page's own list: nothing is asked.
    server->clearRequests();
    bloc->add(kx::ChangeTabObjectListEvent{{}, QStringLiteral("Files")});
    EXPECT_TRUE(waitFor([&] { return bloc->state().kind == Kind::Empty; }));
    EXPECT_EQ(listRequests(), 0);

    // Tunnels the first time from the server, then from memory.
    bloc->add(kx::ChangeTabObjectListEvent{{}, QStringLiteral("Tunnels")});
    // Files left the state at Empty, so this wait cannot pass on an older Loaded.
    ASSERT_TRUE(waitFor([&] { return bloc->state().kind == Kind::Loaded; }));
    EXPECT_EQ(bloc->state().groups.value(0).first, QStringLiteral("Tunnels"));
    EXPECT_EQ(listRequests(), 1);
    bloc->add(kx::ChangeTabObjectListEvent{{}, QStringLiteral("Tunnels")});
    // A tab served from memory ends in Kind::Tab instead of Loaded, and the count below stays at
    // 1.
    ASSERT_TRUE(waitFor([&] { return bloc->state().kind == Kind::Tab; }));
    EXPECT_EQ(bloc->state().tabLabel, QStringLiteral("Tunnels"));
    EXPECT_EQ(listRequests(), 1);
}

TEST_F(LinksBlocTest, FetchesWithinTheDebounceMakeOneRequest)
{
    auto bloc = make();
    bloc->add(kx::FetchObjectListEvent{{}, true});
    bloc->add(kx::FetchObjectListEvent{{}, true});
    settle(*bloc);
    EXPECT_EQ(listRequests(), 1);
    ASSERT_TRUE(bloc->tab(kx::SCREEN::CONTACT_LIST)->hasMore);

    server->clearRequests();
    bloc->add(kx::FetchMoreObjectListEvent{});
    advance(2);
    bloc->add(kx::FetchMoreObjectListEvent{});
    settle(*bloc);
    EXPECT_EQ(listRequests(), 1);
    // The first page brought 130 objects, so the next one starts after them.
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(kListGuid)).last().body["Skip"], 130);
    // That page was empty: paging is over.
    EXPECT_FALSE(bloc->tab(kx::SCREEN::CONTACT_LIST)->hasMore);
    bloc->add(kx::FetchMoreObjectListEvent{});
    settle(*bloc);
    EXPECT_EQ(listRequests(), 1);
}

TEST_F(LinksBlocTest, AFailedFirstLoadIsAskedForAgain)
{
    auto bloc = make();
    // The fault is spent on one request: the second visit succeeds although nothing takes it off.
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kListGuid)));
    bloc->add(kx::ChangeTabObjectListEvent{{}, QStringLiteral("Shared by me")});
    ASSERT_TRUE(waitFor([&] { return bloc->state().kind == Kind::Empty; }));
    EXPECT_FALSE(kx::Data::syncedStatus().value(QStringLiteral("SCREEN.SHARED_ITEM")));

    bloc->add(kx::ChangeTabObjectListEvent{{}, QStringLiteral("Shared by me")});
    ASSERT_TRUE(waitFor([&] { return bloc->state().kind == Kind::Loaded; }));
    EXPECT_EQ(listRequests(), 2);
    EXPECT_EQ(bloc->state().objects.size(), 130);
}

} // namespace
