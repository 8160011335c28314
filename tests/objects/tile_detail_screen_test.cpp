// The tile page against the stand-in server, opened from a board the way a
// tap opens it: header height by banner, the owner's entries, dragging rows
// (only the tile's list changes), pasting onto the tile, the title editor,
// a tile that left the board meanwhile, and deleting rows (the tile lets go
// of them only when the server deleted them).
#include "home_pages_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "platform/dialogs.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/objects/object_tile_detail_screen.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/block_options_widget.h"
#include "views/widgets/slidable/slide_me.h"
#include "views/widgets/text_editor/text_editor.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace kxtest;
namespace TileDetailTestPlan = kx::TileDetailPlan;

namespace {

// These three keys name server requests. The tests count them with requestCount, read a saved
// board with lastBody, and make the delete fail or succeed with refuse and allow.
const char *const kTileDetailSetView = "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99";
const char *const kTileDetailViewFull = "4D1136B8-1C9C-410D-AF2E-3E154D318E11";
const char *const kTileDetailDelete = "F857ABC8-ADCC-430C-9C5B-464F72E11B28";
// The seeded boards are stored under this key and openTile puts the same key in the route, so the
// page finds the board that SetUp stored.
const QString kTileDetailTileType = QString::fromLatin1(kx::ObjectViewBloc::kTileViewType);
// Under the garden: two rows on the board's root, two in its first tile.
const QString kDetailBeds = QStringLiteral("b3200000-0000-4000-8000-000000000001");
// The last digit of each id ends up in the row's name, so this one is called "row 2" on the
// server.
const QString kDetailPond = QStringLiteral("b3200000-0000-4000-8000-000000000002");
const QString kDetailRake = QStringLiteral("b3200000-0000-4000-8000-000000000003");
const QString kDetailHoe = QStringLiteral("b3200000-0000-4000-8000-000000000004");

// A null type leaves the Banner key out altogether, which is a different input from a banner with
// an odd type. Both the height and the offset test need that case.
kx::Tile tileWithBanner(const char *type)
{
    kx::Tile tile(0, 0, 1, 1, 1);
    if (type) tile.raw["Banner"] = Json{{"Type", type}};
    return tile;
}

// Banner type 3 takes a quarter of the window height (900 gives 225, 600 gives 150). The other
// types tried here, and a tile with no banner, take a third (900 gives 300, 600 gives 200). Only
// types 2 and 5 shift the picture; the offset takes no window height, so it stays the same at any
// size.
TEST(TileDetailPlanTest, HeaderHeightAndPictureOffsetFollowTheBanner)
{
    struct Case {
        const char *type; // nullptr: no banner map
        int windowHeight;
        double height;
        double offset;
    };
    const Case cases[] = {
        {"3", 900, 225, 0}, {"7", 900, 300, 0},     {"2", 900, 300, 78.4}, {"5", 900, 300, 78.4},
        {"6", 600, 200, 0}, {nullptr, 900, 300, 0}, {"3", 600, 150, 0},
    };
    for (const Case &c : cases) {
        // A fresh tile for each case keeps one banner from reaching the next. The streamed type
        // names the failing row, with "none" standing in for the null pointer.
        const kx::Tile tile = tileWithBanner(c.type);
        EXPECT_DOUBLE_EQ(TileDetailTestPlan::headerHeight(c.windowHeight, tile), c.height)
            << (c.type ? c.type : "none");
        EXPECT_DOUBLE_EQ(TileDetailTestPlan::pictureOffset(tile), c.offset) << (c.type ? c.type : "none");
    }
}

// Entries need three things at once: a loaded object, my ownership, and the tile still being on
// the board. Each of the empty cases breaks exactly one of them, so a failure points at the
// condition that was lost.
TEST(TileDetailPlanTest, EntriesOnlyForMyBoardsAndBucketsByBoardKind)
{
    auto mine = kx::ObjectModel::empty(kGarden);
    mine->objectOwnerID = kMe;
    auto theirs = kx::ObjectModel::empty(kBobShop);
    theirs->objectOwnerID = kBob;
    auto profile = kx::ObjectModel::empty(QStringLiteral("p"));
    // Being a profile changes only the kind of bucket that gets created; the number of entries
    // stays three, as for an ordinary board of mine.
    profile->objectTypeID = QString(kx::ObjectTypes::Profile);
    profile->objectOwnerID = kMe;
    profile->parentID = kMe;
    struct Case {
        const char *name;
        kx::ObjectModel *object;
        bool onBoard;
        int entries;
    };
    // The table borrows raw pointers, so the models above must stay alive until the loop is done.
    // The null object stands for a page whose board has not loaded.
    const Case cases[] = {
        {"mine", mine.get(), true, 3},          {"someone else's", theirs.get(), true, 0},
        {"my profile", profile.get(), true, 3}, {"not loaded yet", nullptr, true, 0},
        {"tile gone", mine.get(), false, 0},
    };
    for (const Case &c : cases) {
        const QList<TileDetailTestPlan::EntryRow> rows = TileDetailTestPlan::entries(c.object, kMe, c.onBoard);
        // This has to be an ASSERT: the checks below index rows[0] to rows[2], which would read
        // past the end of a shorter list.
        ASSERT_EQ(rows.size(), c.entries) << c.name;
        if (c.entries == 3) {
            EXPECT_EQ(rows[0].label, QStringLiteral("Edit tile"));
            EXPECT_EQ(rows[1].label, QStringLiteral("Edit title"));
            EXPECT_EQ(rows[2].label, QStringLiteral("Create bucket"));
        }
    }
    EXPECT_EQ(TileDetailTestPlan::newBucketType(*profile), QString(kx::ObjectTypes::ProfileItemBucket));
    EXPECT_EQ(TileDetailTestPlan::newBucketType(*mine), QString(kx::ObjectTypes::Bucket));
}

class TileDetailScreenTest : public HomePagesFixture {
protected:
    // The base fixture goes first because the rest writes into the server it prepares. Boards have
    // to be seeded before openTile, since the page loads them from there.
    void SetUp() override
    {
        HomePagesFixture::SetUp();
        kx::Data::user()->objectTypeID = QString(kx::ObjectTypes::User);
        // Each row gets a time one millisecond later than the one before, so no two rows tie on
        // UpdatedAt: the beds are oldest and the hoe is newest.
        qint64 at = 1765430000000;
        for (const QString &id : {kDetailBeds, kDetailPond, kDetailRake, kDetailHoe}) {
            // A copy, not a reference: the kitchen only serves as a template, and its own entry
            // must stay intact because pasteKitchen fetches it later.
            Json o = onServer(kKitchen);
            o["ObjectID"] = kx::ss(id);
            o["ParentID"] = kx::ss(kGarden);
            o["Name"] = "row " + kx::ss(id.right(1));
            o["UpdatedAt"] = at++;
            server->state().objects[kx::ss(id)] = o;
        }
        // The two boards differ in banner type so that the tests see both header heights: type 3
        // gives a quarter of the window and type 2 a third.
        endpoints().views[kGarden][kx::ss(kTileDetailTileType)] = board(kGarden, "3");
        Json shop = board(kBobShop, "2");
        endpoints().views[kBobShop][kx::ss(kTileDetailTileType)] = shop;
    }

    // The clipboard and the paste controller are reached through static accessors, so what
    // pasteKitchen leaves there would carry over into the next test if it were not cleared.
    void TearDown() override
    {
        kx::PasteController::reset();
        kx::Data::clipboardData().clear();
        HomePagesFixture::TearDown();
        kx::ConversationWatch::reset();
    }

    // A board of 4 x 2: tile 1 (banner `type`, opens itself) holds the rake and
    // the hoe; tile 2 shows a colour and does nothing.
    static Json board(const QString &viewId, const char *type)
    {
        // The pond comes before the beds at the root, and tile 2 has no ItemIds key at all. The
        // drag test relies on both: it checks that neither changes when tile 1 is reordered.
        return {
            {"ViewID", kx::ss(viewId)},
            {"Width", 4},
            {"Height", 2},
            {"RootItemIds", Json::array({kx::ss(kDetailPond), kx::ss(kDetailBeds)})},
            {"Tiles",
             Json::array({Json{{"Id", 1},
                               {"Top", 0},
                               {"Left", 0},
                               {"Width", 2},
                               {"Height", 2},
                               {"Banner", Json{{"Type", type}, {"BackgroundColor", "4281236786"}, {"ActionType", "0"}}},
                               {"Title", Json{{"Text", "Tools"}}},
                               {"ItemIds", Json::array({kx::ss(kDetailRake), kx::ss(kDetailHoe)})}},
                          Json{{"Id", 2},
                               {"Top", 0},
                               {"Left", 2},
                               {"Width", 1},
                               {"Height", 1},
                               {"Banner", Json{{"Type", "3"}, {"ActionType", "2"}}}}})}};
    }

    // Gives the server's live state, not a snapshot. Tests read saved boards from it, and also
    // change a board through it without the page knowing.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    // The object's tile page, opened by a tap on tile 1 of its board.
    kx::ObjectTileDetailScreen *openTile(const QString &id)
    {
        // Another page goes onto the navigator first, so the board is opened on top of something,
        // as it would be from within the app.
        kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
        kx::spawn(kx::Routes::open(navigator, kx::Routes::objectViewRoute(id, kTileDetailTileType)));
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<kx::ObjectViewScreen *>(navigator->currentPage());
        // The tiles can only be tapped once the board page has an object to watch. Each failed
        // step returns null, so callers check the result with ASSERT_TRUE before using it.
        if (!screen || !waitFor([&] { return !screen->watchedID().isEmpty(); })) return nullptr;
        auto *tiles = qobject_cast<kx::ObjectTileView *>(screen->bodyWidget());
        if (!tiles) return nullptr;
        tiles->tileTapped(1);
        QCoreApplication::processEvents();
        auto *detail = qobject_cast<kx::ObjectTileDetailScreen *>(navigator->currentPage());
        // The tile page must share the board page's bloc rather than make its own. Otherwise an
        // edit or a reload on one would not be seen by the other.
        if (!detail || detail->bloc() != screen->bloc()) return nullptr;
        // The outcome of this wait is ignored on purpose of returning the page either way; callers
        // compare the rows themselves and so report a missing row more clearly.
        waitFor([&] { return detail->rows()->rowCount() > 0; });
        return detail;
    }

    static QStringList entryLabels(const kx::ObjectTileDetailScreen *screen)
    {
        QStringList out;
        for (const auto &item : screen->frameOptions().navigationItems) out << item.label;
        return out;
    }

    // Reads the row model, not the widgets, so the order is available even before the list has
    // built its row widgets.
    QStringList rowIds(const kx::ObjectTileDetailScreen *screen) const
    {
        QStringList out;
        for (int i = 0; i < screen->rows()->rowCount(); ++i) out << screen->rows()->objectAt(i)->objectID;
        return out;
    }

    // A vertical mouse drag of row `from` onto row `to`.
    static void dragRow(kx::ListViewObject *list, const QString &from, const QString &to)
    {
        // Both rows must already have widgets, because the pointers are used unchecked. Callers
        // wait for rowWidget before they drag.
        kx::SlideMe *row = list->rowWidget(from);
        QWidget *content = row->child();
        // Start and end are kept in global coordinates and mapped back to the row for every event,
        // so the path stays right even if the row moves under the pointer during the drag.
        const QPoint start = content->mapToGlobal(QPoint(100, content->height() / 2));
        const QPoint end = list->rowWidget(to)->child()->mapToGlobal(QPoint(100, content->height() / 2));
        QTest::mousePress(content, Qt::LeftButton, {}, content->mapFromGlobal(start));
        // Six steps make this a gradual drag instead of a jump: over a distance of 60 pixels the
        // moves land at 10, 20, 30, 40, 50 and 60.
        for (int step = 1; step <= 6; ++step) {
            const QPoint global = start + (end - start) * step / 6;
            // In a move event the button that caused it is NoButton, while the set of held buttons
            // carries the left one. Without that second part the row would see hovering, not
            // dragging.
            QMouseEvent move(QEvent::MouseMove, QPointF(content->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(content, &move);
        }
        QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFromGlobal(end));
        QCoreApplication::processEvents();
    }

    // Looks both in the collected messages and at the toast on the window now, so a message counts
    // whichever way it was caught. A part of the text is enough to match.
    bool toastSays(const QString &text)
    {
        return shown.join('|').contains(text) || shownToast(window.get()).contains(text);
    }

    // Offers the kitchen from the floating paste panel on the current page.
    void pasteKitchen()
    {
        // Fills the shared clipboard by hand in place of a copy action. The object must be fully
        // fetched before the panel opens, hence the await.
        kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
        clip.type = QStringLiteral("Object");
        clip.value = await(objects().getLazyObject(kKitchen));
        kx::DialogCopyPaste *panel = kx::DialogCopyPaste::show(navigator->currentPage());
        // A failed ASSERT only leaves this helper, not the test that called it. That is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(panel, nullptr);
        panel->paste();
    }
};

TEST_F(TileDetailScreenTest, MyTileOffersEntriesDraggingAndPastes)
{
    // The height is fixed because the header is a fraction of it; the check for 225 pixels below
    // holds only at 900.
    window->resize(800, 900);
    kx::ObjectTileDetailScreen *screen = openTile(kGarden);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Tools"));
    EXPECT_EQ(entryLabels(screen), (QStringList{"Edit tile", "Edit title", "Create bucket"}));
    EXPECT_EQ(rowIds(screen), (QStringList{kDetailRake, kDetailHoe}));
    // A colour banner: a quarter of the 900-pixel window.
    EXPECT_EQ(screen->header()->height(), 225);
    EXPECT_FALSE(screen->goneLabel()->isVisible());
    kxtest::screenshotSizesAndThemes(window.get(), "tile-detail");
    // The screenshots go through other sizes, so the original one is set again and the layout
    // settled before rows are dragged by their positions.
    window->resize(800, 900);
    QCoreApplication::processEvents();

    // Dragging the rake below the hoe reorders the tile alone.
    ASSERT_TRUE(waitFor([&] { return screen->list()->rowWidget(kDetailHoe) != nullptr; }));
    // Saves are counted from here, so the check is for exactly one more request, caused by this
    // drag.
    const qsizetype saves = requestCount(kTileDetailSetView);
    dragRow(screen->list(), kDetailRake, kDetailHoe);
    ASSERT_TRUE(waitFor([&] { return requestCount(kTileDetailSetView) == saves + 1; }));
    // A snapshot of the board after the save. The tile's list is now hoe, rake, while the root
    // list and tile 2 must be just as they were seeded.
    const Json stored = endpoints().views[kGarden][kx::ss(kTileDetailTileType)];
    EXPECT_EQ(stored["Tiles"][0]["ItemIds"], Json::array({kx::ss(kDetailHoe), kx::ss(kDetailRake)}));
    EXPECT_EQ(stored["RootItemIds"], Json::array({kx::ss(kDetailPond), kx::ss(kDetailBeds)}));
    EXPECT_FALSE(stored["Tiles"][1].contains("ItemIds"));
    EXPECT_EQ(rowIds(screen), (QStringList{kDetailHoe, kDetailRake}));

    // A paste lands on this tile: the server's copy joins its list and the page reloads.
    const qsizetype loads = requestCount(kTileDetailViewFull);
    ASSERT_NO_FATAL_FAILURE(pasteKitchen());
    ASSERT_TRUE(waitFor([&] { return requestCount(kCopyGuid) == 1; }));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationObjectID"], kx::ss(kGarden));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationTileId"], 1);
    // Both conditions are needed: a higher load count shows that the board was fetched again, and
    // three rows show that the fetched list has reached the page. The pasted copy then stands
    // first.
    ASSERT_TRUE(waitFor([&] { return requestCount(kTileDetailViewFull) > loads && screen->rows()->rowCount() == 3; }));
    EXPECT_EQ(screen->rows()->objectAt(0)->name, QStringLiteral("Kitchen"));
}

TEST_F(TileDetailScreenTest, SomeoneElsesTileHasNoEntriesNoDraggingAndRefusesPastes)
{
    Json &shop = onServer(kBobShop);
    // The rows move to Bob's shop along with their ownership, so they are ordinary children of
    // that board and not links. Being public lets them show up for me as a viewer.
    for (const QString &id : {kDetailRake, kDetailHoe}) {
        onServer(id)["ParentID"] = kx::ss(kBobShop);
        onServer(id)["ObjectOwnerID"] = kx::ss(kBob);
        onServer(id)["Security"] = "public";
    }
    shop["Security"] = "public";
    window->resize(800, 900);
    kx::ObjectTileDetailScreen *screen = openTile(kBobShop);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(entryLabels(screen).isEmpty());
    EXPECT_EQ(rowIds(screen), (QStringList{kDetailRake, kDetailHoe}));
    // A web thumbnail banner: a third of the window.
    EXPECT_EQ(screen->header()->height(), 300);

    ASSERT_TRUE(waitFor([&] { return screen->list()->rowWidget(kDetailHoe) != nullptr; }));
    // The same gesture that saves a new order on my own tile must leave both the server and the
    // shown order alone here.
    dragRow(screen->list(), kDetailRake, kDetailHoe);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(kTileDetailSetView), 0);
    EXPECT_EQ(rowIds(screen), (QStringList{kDetailRake, kDetailHoe}));

    ASSERT_NO_FATAL_FAILURE(pasteKitchen());
    // The toast is awaited first so that the refusal has surely happened; only then does a copy
    // count of zero mean something.
    ASSERT_TRUE(waitFor([&] { return toastSays(QStringLiteral("Unable paste in here")); }));
    EXPECT_EQ(requestCount(kCopyGuid), 0);
}

TEST_F(TileDetailScreenTest, TitleEditorSavesOnlyWhenDone)
{
    kx::ObjectTileDetailScreen *screen = openTile(kGarden);
    ASSERT_TRUE(screen);
    // Starts the title edit without waiting for it to finish, since it needs the dialog to be
    // answered first. The pointer is looked up anew on every poll and stays null if there is no
    // dialog.
    auto openEditor = [&]() -> kx::TextEditor * {
        kx::spawn(screen, screen->editTitle());
        kx::TextEditor *editor = nullptr;
        waitFor([&] {
            kx::DialogLayer *layer = kx::topDialog(window.get());
            editor = layer ? layer->findChild<kx::TextEditor *>(QStringLiteral("kxTileDetailTitleEditor")) : nullptr;
            return editor && editor->isVisible();
        });
        return editor;
    };
    // Closed with its back button: nothing is saved.
    kx::TextEditor *editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textField()->toPlainText(), QStringLiteral("Tools"));
    editor->textField()->setPlainText(QStringLiteral("Never saved"));
    // The text was changed before going back, so this shows that an edit is dropped, not merely
    // that an unchanged title is not saved.
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(kTileDetailSetView), 0);
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Tools"));

    // Done: the title goes to the server and into the frame.
    editor = openEditor();
    ASSERT_TRUE(editor);
    editor->textField()->setPlainText(QStringLiteral("Garden tools"));
    QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return requestCount(kTileDetailSetView) == 1; }));
    // The request carries the whole board, so the new title is found under the first tile of the
    // sent view.
    EXPECT_EQ(lastBody(kTileDetailSetView)["View"]["Tiles"][0]["Title"]["Text"], "Garden tools");
    // The frame's title is awaited separately, because the request being counted does not yet mean
    // that the page has taken over the result.
    ASSERT_TRUE(waitFor([&] { return screen->frameOptions().title == QStringLiteral("Garden tools"); }));
}

TEST_F(TileDetailScreenTest, ATileRemovedElsewhereShowsItsNotice)
{
    kx::ObjectTileDetailScreen *screen = openTile(kGarden);
    ASSERT_TRUE(screen);
    // Another device removed tile 1; the page reloads the board.
    Json &stored = endpoints().views[kGarden][kx::ss(kTileDetailTileType)];
    // Tile 2 moves up to index 0 once tile 1 is erased. The page must go by the tile's id and not
    // its position, or it would now show the wrong tile.
    stored["Tiles"].erase(0);
    kx::spawn(screen, screen->bloc()->reload(true));
    ASSERT_TRUE(waitFor([&] { return screen->goneLabel()->isVisible(); }));
    EXPECT_EQ(screen->goneLabel()->text(), QStringLiteral("This tile no longer exists"));
    // Everything that belonged to the tile goes together: rows, entries, header and title. Only
    // the notice stays.
    EXPECT_EQ(screen->rows()->rowCount(), 0);
    EXPECT_TRUE(entryLabels(screen).isEmpty());
    EXPECT_FALSE(screen->header()->isVisible());
    EXPECT_EQ(screen->frameOptions().title, QString());
    // Its title editor has nothing to edit.
    kx::spawn(screen, screen->editTitle());
    QCoreApplication::processEvents();
    EXPECT_EQ(kx::topDialog(window.get()), nullptr);
}

// Walks through every way a delete can end, using one open page. The tile's list on the server
// must stay whole when the dialog is closed or the delete is refused, and lose the row only after
// the server has agreed.
TEST_F(TileDetailScreenTest, TheTileLetsGoOfARowOnlyWhenItWasDeleted)
{
    // The hoe is someone else's moment bucket linked in here: deleting it asks for reasons first.
    Json &hoe = onServer(kDetailHoe);
    hoe["ObjectTypeID"] = kx::ss(QString(kx::ObjectTypes::MomentBucket));
    hoe["ObjectOwnerID"] = kx::ss(kBob);
    hoe["Security"] = "public";
    kx::ObjectTileDetailScreen *screen = openTile(kGarden);
    ASSERT_TRUE(screen);
    const Json held = Json::array({kx::ss(kDetailRake), kx::ss(kDetailHoe)});
    // Reads the server anew on each call, so every case sees the list as it is after its own
    // delete.
    auto tileItems = [&] { return endpoints().views[kGarden][kx::ss(kTileDetailTileType)]["Tiles"][0]["ItemIds"]; };

    struct Case {
        const char *name;
        QString row;
        bool refused;
        const char *reasons; // the reasons dialog: "close", "remove", or none asked
        Json left;
    };
    // The order matters: the only case that really removes the hoe comes last, because the earlier
    // ones need both rows still on the tile.
    const Case cases[] = {
        {"reasons dialog closed", kDetailHoe, false, "close", held},
        {"refused after the reasons", kDetailHoe, true, "remove", held},
        {"a plain delete refused", kDetailRake, true, nullptr, held},
        {"deleted", kDetailHoe, false, "remove", Json::array({kx::ss(kDetailRake)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both answers are set explicitly, so a refusal from one case cannot reach into the next.
        if (c.refused)
            refuse(kTileDetailDelete);
        else
            allow(kTileDetailDelete);
        const qsizetype deletes = requestCount(kTileDetailDelete);
        const qsizetype saves = requestCount(kTileDetailSetView);
        const kx::ObjectModelPtr row = objects().get(c.row);
        ASSERT_TRUE(row);
        // Remembers the options widgets that exist already, so that one left over from an earlier
        // case is not mistaken for the dialog this press opens.
        const auto before = window->findChildren<kx::BlockOptionsWidget *>();
        // The action cannot end until its dialog is answered, so it is kept running here and
        // awaited only after the click. Awaiting it at once would hang.
        auto running = screen->list()->pressAction(row, kx::ActionType::Delete);
        if (!c.reasons) {
            // My own row: "Apply to 1 selected items ?"
            QWidget *confirm = nullptr;
            ASSERT_TRUE(waitFor([&] {
                kx::DialogLayer *layer = kx::topDialog(window.get());
                confirm = layer ? layer->findChild<QWidget *>(QStringLiteral("kxDialogConfirm")) : nullptr;
                return confirm != nullptr;
            }));
            QTest::mouseClick(confirm, Qt::LeftButton);
        }
        if (c.reasons) {
            kx::BlockOptionsWidget *options = nullptr;
            ASSERT_TRUE(waitFor([&] {
                for (auto *o : window->findChildren<kx::BlockOptionsWidget *>())
                    if (!before.contains(o)) options = o;
                return options != nullptr;
            }));
            if (QLatin1String(c.reasons) == QLatin1String("remove"))
                options->removeChip()->click();
            else
                options->parentWidget()->findChild<QToolButton *>(QStringLiteral("kxDialogClose"))->click();
        }
        await(std::move(running));
        QCoreApplication::processEvents();
        // Only closing the reasons dialog stops the request. A null reason counts as sent, because
        // the plain confirmation was clicked.
        const bool sent = QLatin1String(c.reasons ? c.reasons : "") != QLatin1String("close");
        // A refused delete still reaches the server and is counted. In the second case deletes
        // rise by one while saves stay put; in the last case both rise by one.
        EXPECT_EQ(requestCount(kTileDetailDelete), deletes + (sent ? 1 : 0));
        EXPECT_EQ(tileItems(), c.left);
        EXPECT_EQ(requestCount(kTileDetailSetView), saves + (c.left == held ? 0 : 1));
        clearToasts();
    }
    EXPECT_EQ(rowIds(screen), (QStringList{kDetailRake}));
}

TEST_F(TileDetailScreenTest, ALinkedRowCarriesItsOwnersAvatar)
{
    // The hoe is Bob's, made in his shop and linked onto my garden's tile.
    Json &hoe = onServer(kDetailHoe);
    hoe["ParentID"] = kx::ss(kBobShop);
    hoe["ObjectOwnerID"] = kx::ss(kBob);
    hoe["Security"] = "public";
    // Not a child of the garden: the board finds it in the cache.
    ASSERT_TRUE(await(objects().getLazyObject(kDetailHoe, true)));
    kx::ObjectTileDetailScreen *screen = openTile(kGarden);
    ASSERT_TRUE(screen);
    // Gives null while the row has no widget or holds another kind of widget, so it can be polled
    // until both rows are ready.
    auto tileOf = [&](const QString &id) -> kx::ObjectListTile * {
        kx::SlideMe *row = screen->list()->rowWidget(id);
        return row ? qobject_cast<kx::ObjectListTile *>(row->child()) : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return tileOf(kDetailHoe) && tileOf(kDetailRake); }));
    // The two rows share a tile but not an owner: the hoe is Bob's and shows his avatar, while the
    // rake from my own garden goes without.
    EXPECT_TRUE(tileOf(kDetailHoe)->options().showAvatarOwner);
    EXPECT_FALSE(tileOf(kDetailRake)->options().showAvatarOwner);
}

} // namespace
