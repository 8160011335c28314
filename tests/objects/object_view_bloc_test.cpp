// The object view holder against the stand-in server and a real store: cache
// first then the server, the board's lists and their order, board edits that
// reach the server's board, refusals that put the board back, and the change
// bus.
#include "object_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/object_view_option.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_title.h"
#include "server_state.h"

using namespace kxtest;
using kx::ObjectActionEvent;
using kx::ObjectViewBloc;

namespace {

// Requests are told apart by these ids: the tests count them, read their last body and switch on a
// refusal by them. The first is the view load and the second the board save; the other two belong
// to renaming and deleting.
const char *const kViewGuid = "4D1136B8-1C9C-410D-AF2E-3E154D318E11";
const char *const kSetViewGuid = "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99";
const char *const kNameGuid = "8DE031C1-D1FE-43FF-AB23-C6862BDBCBAF";
const char *const kDeleteGuid = "F857ABC8-ADCC-430C-9C5B-464F72E11B28";
// A tile board exists only under the tile and the profile view type. The detail type is the
// contrast: a holder opened with it for the garden has no board.
const QString kTileType = QString::fromLatin1(ObjectViewBloc::kTileViewType);
const QString kProfileType = QString::fromLatin1(ObjectViewBloc::kProfileViewType);
const QString kDetailType = QStringLiteral("05eb3c56-fe60-43c3-ac07-0c2c7491752e");

// Sub-objects of the garden: beds, pond, shed (oldest to newest), and a tool in tile 1.
const QString kBeds = QStringLiteral("b3100000-0000-4000-8000-000000000001");
const QString kPond = QStringLiteral("b3100000-0000-4000-8000-000000000002");
const QString kShed = QStringLiteral("b3100000-0000-4000-8000-000000000003");
// The board in SetUp puts the tool in tile 1, so it is missing from the root list while a board
// exists and joins that list once there is none.
const QString kTool = QStringLiteral("b3100000-0000-4000-8000-000000000004");

// Seeds the server with a garden of four sub-objects and one stored board before each test. A test
// then opens a holder, edits through it and compares up to four views of the result: the announced
// events, the holder's own board, the server's board and the local store.
class ObjectViewBlocTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        // The stamps rise by one per object, so the order of the loop is also the age order that
        // the list tests expect: beds, pond, shed, tool. Changing the order of the loop changes
        // those expectations.
        qint64 at = 1765430000000;
        for (const QString &id : {kBeds, kPond, kShed, kTool}) {
            // A copy of the kitchen's record supplies the fields that don't matter here; the
            // kitchen itself stays as it was.
            Json o = onServer(kKitchen);
            o["ObjectID"] = id.toStdString();
            o["ParentID"] = kGarden.toStdString();
            o["Name"] = ("sub " + id.right(1)).toStdString();
            o["UpdatedAt"] = at++;
            server->state().objects[id.toStdString()] = o;
        }
        // Beds and pond are left out of both the root list and the tile on purpose. That lets the
        // tests tell objects the board places from objects that are merely children of the garden.
        Json board = {{"ViewID", kGarden.toStdString()},
                      {"Width", 4},
                      {"Height", 2},
                      {"RootItemIds", Json::array({kShed.toStdString()})},
                      {"Tiles", Json::array({Json{{"Id", 1},
                                                  {"Top", 0},
                                                  {"Left", 0},
                                                  {"Width", 1},
                                                  {"Height", 1},
                                                  {"ItemIds", Json::array({kTool.toStdString()})},
                                                  {"Banner", Json{{"ImageFileID", "file-1"}}}}})}};
        endpoints().views[kGarden][kTileType.toStdString()] = board;
        // Kept so that a test running several edits in a row can put the server back to this state
        // before each one.
        initialBoard = board;
    }

    // A reference into the running server: changing the views or refusals through it affects the
    // next request.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }
    // A snapshot by value. Read it again after a further save, since an earlier copy doesn't
    // follow the server.
    Json serverBoard() { return endpoints().views[kGarden][kTileType.toStdString()]; }

    // Subscribes before initState so that the events of loading are recorded too, then waits until
    // the load has ended. Without an editing flag the holder asks the server; with one, whether
    // true or false, it reads only the stored view.
    std::unique_ptr<ObjectViewBloc> open(const QString &id, const QString &type,
                                         std::optional<bool> editing = std::nullopt)
    {
        auto bloc = std::make_unique<ObjectViewBloc>();
        bloc->stream().subscribe([this](const ObjectActionEvent &e) { seen << e; });
        await(bloc->initState(id, type, editing));
        return bloc;
    }

    static QStringList ids(const QList<kx::ObjectModelPtr> &list) { return idsOf(list); }
    static std::string csv(const QStringList &list) { return list.join(',').toStdString(); }
    // Reads the holder's own board, so the view and its board must both be present. A board
    // without the key counts as an empty list.
    static QStringList rootIds(ObjectViewBloc &bloc)
    {
        QStringList out;
        for (const Json &v : bloc.viewInfo()->objectView->value("RootItemIds", Json::array()))
            out << QString::fromStdString(v.get<std::string>());
        return out;
    }
    // A missing key and an empty array both give an empty list, so a save may drop an emptied list
    // or send it empty. The argument must be a JSON object.
    static QStringList serverIds(const Json &board, const char *key = "RootItemIds")
    {
        QStringList out;
        for (const Json &v : board.value(key, Json::array())) out << QString::fromStdString(v.get<std::string>());
        return out;
    }

    // Events of every holder made by open() land in this one list, in order. Tests clear it after
    // opening so that only the events of the step under test remain.
    QList<ObjectActionEvent> seen;
    Json initialBoard;
};

TEST_F(ObjectViewBlocTest, FirstOpenLoadsThenAStoredViewShowsAtOnce)
{
    auto first = open(kGarden, kTileType);
    // The comparison is on the whole list: an extra event, or Changed arriving before Loading,
    // fails it.
    EXPECT_EQ(seen, (QList<ObjectActionEvent>{ObjectActionEvent::Initial, ObjectActionEvent::Loading,
                                              ObjectActionEvent::Changed}));
    ASSERT_TRUE(first->viewInfo());
    EXPECT_EQ(first->viewInfo()->object->objectID, kGarden);
    ASSERT_TRUE(first->tileView());
    EXPECT_EQ(first->tileView()->getTiles().size(), 1u);
    EXPECT_EQ(lastBody(kViewGuid).value("ViewTypeID", ""), kTileType.toStdString());
    first->dispose();

    // The second open shows the stored view before the server answers, with no Loading.
    seen.clear();
    // Built by hand because open() returns only after the server has answered, and this test has
    // to look at the holder before that.
    auto second = std::make_unique<ObjectViewBloc>();
    second->stream().subscribe([this](const ObjectActionEvent &e) { seen << e; });
    // A QCoro task starts running at the call and goes on until it first has to wait. What the
    // store holds is therefore visible on the next line, while the server's answer still needs the
    // event loop.
    auto task = second->initState(kGarden, kTileType);
    ASSERT_TRUE(second->viewInfo());
    EXPECT_EQ(second->viewInfo()->object->name, QStringLiteral("Garden"));
    await(std::move(task));
    EXPECT_EQ(seen, (QList<ObjectActionEvent>{ObjectActionEvent::Initial, ObjectActionEvent::Changed}));
    // One load for each of the two opens: showing the stored view doesn't spare the request.
    EXPECT_EQ(requestCount(kViewGuid), 2);

    // Given an editing flag, the stored view is all it reads.
    for (bool editing : {false, true}) {
        // Both values of the flag are tried because its presence is what matters. The count stays
        // at 2 after each open.
        auto bloc = open(kGarden, kTileType, editing);
        EXPECT_TRUE(bloc->viewInfo());
        EXPECT_EQ(requestCount(kViewGuid), 2) << editing;
    }
}

TEST_F(ObjectViewBlocTest, ViewTypeDecidesProfileAndBoard)
{
    struct Case {
        QString id;
        QString asked;
        QString kept;
        bool board;
    };
    // My own object turns a request for the detail type into the profile type, while the garden
    // keeps the detail type and so has no board. The request sent must name the kept type, not the
    // asked one.
    const Case cases[] = {
        {kMe, kDetailType, kProfileType, true},
        {kGarden, kTileType, kTileType, true},
        {kGarden, kDetailType, kDetailType, false},
        {kKitchen, kTileType, kTileType, true}, // no layout stored: an empty 4 x 2 board
    };
    for (const Case &c : cases) {
        auto bloc = open(c.id, c.asked);
        EXPECT_EQ(bloc->viewTypeID(), c.kept) << c.id.toStdString();
        EXPECT_EQ(lastBody(kViewGuid).value("ViewTypeID", ""), c.kept.toStdString());
        EXPECT_EQ(bloc->tileView() != nullptr, c.board) << c.asked.toStdString();
        if (c.id == kKitchen) {
            EXPECT_EQ(bloc->tileView()->width, 4);
            EXPECT_EQ(bloc->tileView()->height, 2);
            EXPECT_EQ(bloc->tileView()->viewId, kKitchen);
        }
    }
}

// The board names only the shed, so it leads. Of the other three the tool is dropped because tile
// 1 holds it, and beds and pond follow by age, which gives shed, beds, pond.
TEST_F(ObjectViewBlocTest, RootListKeepsTheBoardOrderThenOldestFirst)
{
    auto bloc = open(kGarden, kTileType);
    // The shed is named by the board; the others follow oldest first; the tool is in a tile.
    EXPECT_EQ(csv(ids(bloc->getTileObjectList())), csv({kShed, kBeds, kPond}));
    const kx::Tile *tile = bloc->tileView()->tile(1);
    ASSERT_TRUE(tile);
    // Asking with a copy shows that the caller's tile need not be the board's own object.
    const kx::Tile copy = *tile;
    EXPECT_EQ(csv(ids(bloc->getTileObjectList(&copy))), csv(QStringList{kTool}));
    // Tile 7 is not on the board, whose only tile is 1. The answer is an empty list, not the root
    // list.
    const kx::Tile missing(0, 0, 1, 1, 7);
    EXPECT_TRUE(bloc->getTileObjectList(&missing).isEmpty());
}

TEST_F(ObjectViewBlocTest, ListEditsReachTheServersBoard)
{
    // The edit is stored as a function returning its task, so one loop can run each edit and wait
    // for it. The two lists are the expected ids afterwards, in order.
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(ObjectViewBloc &)> run;
        QStringList root;
        QStringList tile;
    };
    // A new id goes to the front: beds before shed on the root, pond before tool in the tile. An
    // id already listed isn't added twice. An edit of one list leaves the other as it was.
    const Case cases[] = {
        {"add to root",
         [](ObjectViewBloc &b) { return b.addObjectToTile(kBeds, ObjectViewBloc::kRootList); },
         {kBeds, kShed},
         {kTool}},
        {"add known id",
         [](ObjectViewBloc &b) { return b.addObjectToTile(kShed, ObjectViewBloc::kRootList); },
         {kShed},
         {kTool}},
        {"add to tile", [](ObjectViewBloc &b) { return b.addObjectToTile(kPond, 1); }, {kShed}, {kPond, kTool}},
        {"remove from root",
         [](ObjectViewBloc &b) { return b.deleteObjectsToTile({kShed}, ObjectViewBloc::kRootList); },
         {},
         {kTool}},
        {"remove from tile", [](ObjectViewBloc &b) { return b.deleteObjectsToTile({kTool}, 1); }, {kShed}, {}},
        {"reorder root",
         [](ObjectViewBloc &b) {
             // The indexes refer to the list as shown, here shed, beds, pond. Moving index 2 to 0
             // gives pond, shed, beds, and all three are saved, so beds and pond are now named by
             // the board although it didn't list them before.
             auto list = b.getTileObjectList();
             return b.handleReorderItems(list, 2, 0, ObjectViewBloc::kRootList);
         },
         {kPond, kShed, kBeds},
         {kTool}},
    };
    for (const Case &c : cases) {
        // Each case starts from the server's first board; the reload replaces what is stored.
        endpoints().views[kGarden][kTileType.toStdString()] = initialBoard;
        // The store still holds the board of the case before. Waiting for the load makes sure the
        // edit starts from the restored board.
        auto bloc = open(kGarden, kTileType);
        // Counts add up over the cases, so each one is measured from here. Even adding a known id,
        // which leaves the list unchanged, must send one save.
        const qsizetype before = requestCount(kSetViewGuid);
        await(c.run(*bloc));
        ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == before + 1; })) << c.name;
        const Json board = serverBoard();
        EXPECT_EQ(csv(serverIds(board)), csv(c.root)) << c.name;
        EXPECT_EQ(csv(serverIds(board["Tiles"][0], "ItemIds")), csv(c.tile)) << c.name;
        // The seeded board has no such field, so finding it proves that the board on the server
        // came from the save.
        EXPECT_EQ(board.value("ViewTypeID", ""), kTileType.toStdString()) << c.name;
        EXPECT_EQ(csv(rootIds(*bloc)), csv(c.root)) << c.name;
        // What the holder stored is what a new holder reads before the server answers.
        auto stored = kx::Registry::instance().objects().getObjectViewInfo(kGarden);
        ASSERT_TRUE(stored && stored->objectView) << c.name;
        EXPECT_EQ(csv(serverIds(*stored->objectView)), csv(c.root)) << c.name;
    }
}

TEST_F(ObjectViewBlocTest, ReorderingBeforeAnyBoardWasSavedSavesTheNewOrder)
{
    // Both types must behave alike, because a profile page also saves its board under the tile
    // type.
    for (const QString &type : {kTileType, kProfileType}) {
        // The first round saves a board, so it has to be removed again before the second.
        endpoints().views[kGarden].erase(kTileType.toStdString());
        auto bloc = open(kGarden, type);
        ASSERT_FALSE(bloc->viewInfo()->objectView) << type.toStdString();
        // Without a board every sub-object is on the root list, oldest first.
        const auto list = bloc->getTileObjectList();
        ASSERT_EQ(csv(ids(list)), csv({kBeds, kPond, kShed, kTool})) << type.toStdString();
        const qsizetype before = requestCount(kSetViewGuid);
        // Index 3 is the tool. Moving it to 0 turns beds, pond, shed, tool into tool, beds, pond,
        // shed.
        await(bloc->handleReorderItems(list, 3, 0, ObjectViewBloc::kRootList));
        ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == before + 1; })) << type.toStdString();
        const Json sent = lastBody(kSetViewGuid);
        EXPECT_EQ(sent.value("ViewTypeID", ""), kTileType.toStdString());
        EXPECT_EQ(csv(serverIds(sent.value("View", Json::object()))), csv({kTool, kBeds, kPond, kShed}))
            << type.toStdString();
        EXPECT_EQ(csv(ids(bloc->getTileObjectList())), csv({kTool, kBeds, kPond, kShed})) << type.toStdString();
        // Lets queued work run first, so that a second save triggered by the first would be
        // counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(requestCount(kSetViewGuid), before + 1) << type.toStdString();
    }
}

TEST_F(ObjectViewBlocTest, RefusedListChangePutsTheBoardBack)
{
    auto bloc = open(kGarden, kTileType);
    endpoints().refuse[QString::fromLatin1(kSetViewGuid)] = QStringLiteral("Board locked");
    seen.clear();
    await(bloc->deleteObjectsToTile({kShed}, ObjectViewBloc::kRootList));
    // The board is held twice, in the view and in the tile view's raw JSON. Both must be put back,
    // or the next save could start from the refused state.
    EXPECT_EQ(csv(rootIds(*bloc)), csv(QStringList{kShed}));
    EXPECT_EQ(csv(serverIds(bloc->tileView()->raw)), csv(QStringList{kShed}));
    // Exactly one Changed follows the Loading, so listeners redraw once, with the restored board.
    EXPECT_EQ(seen, (QList<ObjectActionEvent>{ObjectActionEvent::Loading, ObjectActionEvent::Changed}));
    EXPECT_TRUE(shown.join('|').contains(QStringLiteral("Board locked"))) << shown.join('|').toStdString();
    EXPECT_EQ(csv(ids(bloc->getTileObjectList())), csv({kShed, kBeds, kPond}));
}

// With an unknown tile id all three edits end before anything is announced or sent: not even
// Loading appears. The tool passed to the delete stays in tile 1, where it really is.
TEST_F(ObjectViewBlocTest, TileNotOnTheBoardChangesNothing)
{
    auto bloc = open(kGarden, kTileType);
    seen.clear();
    const qsizetype before = requestCount(kSetViewGuid);
    await(bloc->addObjectToTile(kBeds, 42));
    await(bloc->deleteObjectsToTile({kTool}, 42));
    await(bloc->handleReorderItems(bloc->getTileObjectList(), 0, 1, 42));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(requestCount(kSetViewGuid), before);
    EXPECT_EQ(csv(serverIds(bloc->tileView()->tile(1)->raw, "ItemIds")), csv(QStringList{kTool}));
}

// Two requests result: one deletes the objects in the tile, here only the tool, and one saves the
// board without the tile. Objects outside the tile must not appear in the delete request.
TEST_F(ObjectViewBlocTest, DeletingATileDeletesWhatItHolds)
{
    auto bloc = open(kGarden, kTileType);
    await(bloc->handleDeleteTile(1));
    ASSERT_TRUE(waitFor([&] { return requestCount(kDeleteGuid) == 1; }));
    EXPECT_EQ(lastBody(kDeleteGuid)["ObjectIDs"], Json::array({kTool.toStdString()}));
    ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == 1; }));
    EXPECT_TRUE(serverBoard()["Tiles"].empty());
    EXPECT_TRUE(bloc->tileView()->getTiles().empty());
    // The object leaves the local store as well, and this may happen later than the requests,
    // hence the wait.
    ASSERT_TRUE(waitFor([&] { return !objects().get(kTool); }));
}

TEST_F(ObjectViewBlocTest, BoardSavesAnnounceAndGoUnderTheTileType)
{
    auto bloc = open(kMe, kProfileType);
    ASSERT_TRUE(bloc->tileView());
    seen.clear();
    kx::TileBanner banner;
    banner.actionType = QStringLiteral("0");
    // The tile is given no id and isn't on the board yet. Saving a banner for it adds it, and on
    // an empty board it gets id 1.
    await(bloc->saveTileBanner(kx::Tile(0, 0, 1, 1), banner));
    ASSERT_EQ(bloc->tileView()->getTiles().size(), 1u);
    EXPECT_EQ(bloc->tileView()->getTiles().front().id, 1);
    EXPECT_TRUE(seen.contains(ObjectActionEvent::TileViewChanged));
    ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == 1; }));
    // The saved board goes under the tile type while the page's object stays a profile. Mixing up
    // the two would store a layout that tile pages don't find.
    EXPECT_EQ(lastBody(kSetViewGuid).value("ViewTypeID", ""), kTileType.toStdString());
    EXPECT_EQ(bloc->viewInfo()->object->viewTypeID, kProfileType);
}

TEST_F(ObjectViewBlocTest, RefusedRenameIsShown)
{
    auto bloc = open(kGarden, kTileType);
    endpoints().refuse[QString::fromLatin1(kNameGuid)] = QStringLiteral("Name taken");
    seen.clear();
    await(bloc->setNameAndDescription(kGarden, QStringLiteral("tag"), QStringLiteral("Yard")));
    EXPECT_TRUE(shown.join('|').contains(QStringLiteral("Name taken"))) << shown.join('|').toStdString();
    EXPECT_EQ(bloc->viewInfo()->object->name, QStringLiteral("Garden"));
    // Changed must come last even after a refusal, so that a listener isn't left in its loading
    // state.
    EXPECT_EQ(seen.last(), ObjectActionEvent::Changed);

    // The same call is repeated with the refusal lifted, which shows that a failed attempt doesn't
    // block a later one. The new name must reach both the holder and the store.
    endpoints().refuse.clear();
    await(bloc->setNameAndDescription(kGarden, QStringLiteral("tag"), QStringLiteral("Yard")));
    EXPECT_EQ(bloc->viewInfo()->object->name, QStringLiteral("Yard"));
    EXPECT_EQ(objects().get(kGarden)->name, QStringLiteral("Yard"));
}

// Two holders on the same object differ only in the editing flag. The editor must stay quiet,
// since a change from outside would disturb the board being edited.
TEST_F(ObjectViewBlocTest, ChangeBusReachesOnlyAHolderThatIsNotEditing)
{
    auto viewer = open(kGarden, kTileType);
    auto editor = open(kGarden, kTileType, true);
    auto garden = objects().get(kGarden);
    ASSERT_TRUE(garden);
    QList<ObjectActionEvent> viewerEvents, editorEvents;
    // The shared list mixes the events of both holders, so each gets its own list here. They are
    // cleared after subscribing so that only events from the bus are compared.
    viewer->stream().subscribe([&](const ObjectActionEvent &e) { viewerEvents << e; });
    editor->stream().subscribe([&](const ObjectActionEvent &e) { editorEvents << e; });
    viewerEvents.clear();
    editorEvents.clear();
    for (const QString &key : {kx::ObjectEventId::KeyTileViewChanged, kx::ObjectEventId::KeyViewTypeChanged}) {
        // Set to the type the viewer already shows, so each of the two keys should give it one
        // Changed.
        garden->viewTypeID = kTileType;
        kx::Registry::instance().bus().notifyChanged(key, garden);
    }
    EXPECT_EQ(viewerEvents, (QList<ObjectActionEvent>{ObjectActionEvent::Changed, ObjectActionEvent::Changed}));
    EXPECT_TRUE(editorEvents.isEmpty());

    // Someone else's board in a new view type: my own object is refreshed, not reloaded.
    const qsizetype before = requestCount(kViewGuid);
    garden->viewTypeID = kDetailType;
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, garden);
    // The detail type on the incoming object isn't taken over by the open holder, which stays on
    // the tile type and sends no further load.
    EXPECT_EQ(viewer->viewTypeID(), kTileType);
    EXPECT_EQ(requestCount(kViewGuid), before);
}

TEST(ObjectViewOptionTest, ReadsStoredTextWithDefaults)
{
    struct Case {
        const char *text;
        kx::ObjectViewOption expected;
    };
    // The expected values stand in the order avatar, name, only last message, visitor can open,
    // with the defaults true, true, true, false. A null or wrongly typed value falls back for that
    // field alone; an array or broken text falls back for all four.
    const Case cases[] = {
        {"", {true, true, true, false}},
        {"{}", {true, true, true, false}},
        {R"({"ShowName":false})", {true, false, true, false}},
        {R"({"ShowName":"no"})", {true, true, true, false}},
        {R"({"ShowAvatar":false,"ShowName":null,"ShowOnlyLastMessage":false,"VisitorCanOpen":true})",
         {false, true, false, true}},
        {"[1]", {true, true, true, false}},
        {"not json", {true, true, true, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::ObjectViewOption::fromJsonString(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Compares the exact text, so key order and the lack of spaces count as well as the values.
    EXPECT_EQ(
        kx::ObjectViewOption{}.toString(),
        QStringLiteral(R"({"ShowAvatar":true,"ShowName":true,"ShowOnlyLastMessage":true,"VisitorCanOpen":false})"));
}

} // namespace
