// The edit screen against the stand-in server: the editor per owner, role
// and type, the cards per type and switches, one board save per drag and one
// more when leaving early, names trimmed before they go out, and a refused
// view type change told.
#include "object_edit_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "helpers/debounce_timer.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "views/screens/objects/components/object_combine_edit.h"
#include "views/widgets/object/object_general_info.h"
#include "views/widgets/others/card_expansion.h"
#include "views/widgets/tile_view/tile_view_widget.h"

using namespace kxtest;
using Editor = kx::ObjectEditPlan::Editor;

namespace {

// Adds a way to open the garden's editor with a known board, so that the board tests start from
// one tile whatever the server delivered.
class ObjectEditScreenTest : public ObjectEditFixture {
protected:
    // The combined editor of the garden over a board of one tile.
    kx::ObjectCombineEdit *openGardenBoard()
    {
        kx::ObjectEditScreen *screen = openEdit(kGarden);
        if (!screen || !screen->combineEdit()) return nullptr;
        kx::ObjectViewBloc *bloc = screen->bloc();
        // The board is replaced only once the loaded one has arrived, as a late load could
        // otherwise overwrite it. The update is awaited, so callers take their request count
        // afterwards.
        if (!waitFor([&] { return bloc->tileView() != nullptr; })) return nullptr;
        await(bloc->updateTileView(kx::TileView::create({kx::Tile(0, 0, 1, 1, 1)})));
        QCoreApplication::processEvents();
        return screen->combineEdit();
    }
};

// Opens the edit screen once per row and checks which editor it picks. Rows share one object in
// different roles, so the role on the cached copy and the caller's Editable argument are what
// separates them.
TEST_F(ObjectEditScreenTest, EditorFollowsOwnerRoleAndType)
{
    struct Case {
        const char *name;
        QString id;
        QString accessRole; // set on the cached copy
        std::optional<bool> editable;
        Editor editor;
        const char *viewType; // the holder's; none for the nickname editor
    };
    const Case cases[] = {
        {"owner", kGarden, {}, std::nullopt, Editor::Combine, kx::ObjectViewBloc::kTileViewType},
        {"editor role", kBobShop, QStringLiteral("editor"), std::nullopt, Editor::Combine,
         kx::ObjectViewBloc::kTileViewType},
        {"visitor", kBobShop, {}, std::nullopt, Editor::Name, nullptr},
        {"visitor, caller found it editable", kBobShop, {}, true, Editor::Combine, kx::ObjectViewBloc::kTileViewType},
        // A user group keeps its own view type (read as the default one when it has none).
        {"user group", kFriends, {}, std::nullopt, Editor::UserGroup, "5ea80c04-6f5b-4d1a-a917-f2d050fbd113"},
        {"own user object", kMe, {}, true, Editor::Combine, kx::ObjectViewBloc::kProfileViewType},
    };
    // The signed-in user is given the user type, since the last row opens the user's own object
    // and expects the profile view type.
    kx::Data::user()->objectTypeID = QString(kx::ObjectTypes::User);
    openBase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::ObjectModelPtr cached = objects().get(c.id);
        // Written for each row, including the empty role, so the editor role of the second row
        // does not leak into the visitor rows after it. The object may not be cached, hence the
        // check.
        if (cached) cached->accessRole = c.accessRole;
        kx::ObjectEditScreen *screen = openEdit(c.id, c.editable);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->editor(), c.editor);
        if (c.viewType) {
            ASSERT_TRUE(screen->bloc());
            EXPECT_EQ(screen->bloc()->viewTypeID(), QString::fromLatin1(c.viewType));
            EXPECT_TRUE(screen->bloc()->isEditing());
        } else {
            // The nickname editor works without a view holder, so a row without a view type
            // expects a null bloc and the name editor instead.
            EXPECT_FALSE(screen->bloc());
            ASSERT_TRUE(screen->nameEdit());
        }
        // Returns to the base page, so each row opens its screen from the same starting point.
        navigator->pop();
        QCoreApplication::processEvents();
    }
}

// Checks the card choice first as a pure function of type and switches, then once on a real
// screen.
TEST_F(ObjectEditScreenTest, CardsFollowTypeAndSwitches)
{
    struct Case {
        const char *name;
        QString type;
        std::function<void(kx::AccountFunctions &)> functions;
        bool general;
        bool tileView;
        bool account;
    };
    // Turns off each switch the table depends on. With all of them off a bucket has no general
    // card, and switching a single one back on, as the location row does, is enough to bring it
    // back.
    const auto allOff = [](kx::AccountFunctions &f) {
        f.objectTileview = f.objectVisibility = f.objectTimespan = f.objectCategory = false;
        f.objectLocation = f.objectEnableFeedback = f.objectSecurity = false;
    };
    // In each row the account card is the opposite of the tile view card. The last row shows that
    // for a type that is no bucket the switches have no effect on the cards.
    const Case cases[] = {
        {"bucket, defaults", QString(kx::ObjectTypes::Bucket), [](kx::AccountFunctions &) {}, true, true, false},
        {"bucket, tile view off", QString(kx::ObjectTypes::Bucket),
         [](kx::AccountFunctions &f) { f.objectTileview = false; }, true, false, true},
        {"bucket, every switch off", QString(kx::ObjectTypes::MomentBucket), allOff, false, false, true},
        {"bucket, only location", QString(kx::ObjectTypes::ProfileItemBucket),
         [&](kx::AccountFunctions &f) {
             allOff(f);
             f.objectLocation = true;
         },
         true, false, true},
        {"no bucket, every switch off", QString(kx::ObjectTypes::Channel), allOff, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new set of switches per row, so each row's change starts from the defaults.
        kx::AccountFunctions f;
        c.functions(f);
        auto o = kx::ObjectModel::empty(QStringLiteral("x"));
        o->objectTypeID = c.type;
        const kx::ObjectEditPlan::Cards cards = kx::ObjectEditPlan::cards(*o, f);
        EXPECT_EQ(cards.general, c.general);
        EXPECT_EQ(cards.tileView, c.tileView);
        EXPECT_EQ(cards.accountSettings, c.account);
        EXPECT_TRUE(cards.pinWall);
    }
    // On screen, for a bucket without the tile view.
    setFunctions([](kx::AccountFunctions &f) { f.objectTileview = false; });
    openBase();
    kx::ObjectEditScreen *screen = openEdit(kKitchen);
    ASSERT_TRUE(screen && screen->combineEdit());
    kx::ObjectCombineEdit *edit = screen->combineEdit();
    EXPECT_TRUE(edit->accountCard());
    EXPECT_FALSE(edit->tileCard());
    ASSERT_TRUE(edit->generalCard());
    EXPECT_FALSE(edit->generalCard()->isExpanded());
    EXPECT_TRUE(edit->pinWallCard()->isExpanded());
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Kitchen"));
}

// Checks that the save is delayed until the moves stop: moves that follow each other quickly
// restart the wait, and only the final position is sent.
TEST_F(ObjectEditScreenTest, OneDragSavesTheBoardOnce)
{
    openBase();
    kx::ObjectCombineEdit *edit = openGardenBoard();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->board());
    // Taken after the board was set up, so the requests that the setup may have made are not
    // counted as part of the drag.
    const qsizetype before = requestCount(kSetViewGuid);
    // A drag reports at pointer speed.
    for (int column = 1; column < 4; ++column) {
        // The three moves go to columns 1, 2 and 3 with 20 between them, which is too short for
        // the delay to run out, so the count below must not have changed yet.
        edit->board()->applyMove(1, 0, column);
        advance(20);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requestCount(kSetViewGuid), before);
    advance(kx::ObjectCombineEdit::kBoardSaveDelayMs);
    ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == before + 1; }));
    // Events are processed once more after the first save has arrived, so that a second one queued
    // behind it would be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(kSetViewGuid), before + 1);
    // Searches the sent body as text for column 3, the last of the three moves. A save that
    // carried an earlier column would fail here.
    const Json tiles = lastBody(kSetViewGuid).dump().find("\"Left\":3") != std::string::npos ? Json(true) : Json(false);
    EXPECT_EQ(tiles, Json(true)) << lastBody(kSetViewGuid).dump();
    kxtest::screenshotSizesAndThemes(window.get(), "object-edit-combined");
}

TEST_F(ObjectEditScreenTest, LeavingSoonAfterAChangeStillSaves)
{
    openBase();
    kx::ObjectCombineEdit *edit = openGardenBoard();
    ASSERT_TRUE(edit && edit->board());
    const qsizetype before = requestCount(kSetViewGuid);
    edit->board()->applyMove(1, 1, 2);
    // Only 50 pass before the screen is popped, and the clock is not advanced any further, so the
    // request awaited below has to come from leaving the screen and not from the delay running
    // out.
    advance(50);
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return requestCount(kSetViewGuid) == before + 1; }));
}

TEST_F(ObjectEditScreenTest, NameAndTagLineGoOutTrimmedAndOnlyWhenChanged)
{
    struct Case {
        const char *name;
        QString typedName;
        QString typedTagLine;
        bool sent;
        const char *sentName;
        const char *sentTagLine;
    };
    // The rows build on each other: the first one stores "Shed" and "#tools", and the following
    // rows are compared with those values. The blank-name row shows that a blank name holds back a
    // changed tag line too.
    const Case cases[] = {
        {"trimmed", QStringLiteral("  Shed  "), QStringLiteral(" #tools "), true, "Shed", "#tools"},
        {"unchanged", QStringLiteral("Shed"), QStringLiteral("#tools"), false, "", ""},
        {"only spaces around the same", QStringLiteral(" Shed "), QStringLiteral("#tools  "), false, "", ""},
        {"blank name", QStringLiteral("   "), QStringLiteral("new"), false, "", ""},
        {"both cleared", QString(), QString(), false, "", ""},
    };
    setFunctions([](kx::AccountFunctions &f) { f.objectTileview = false; });
    openBase();
    kx::ObjectEditScreen *screen = openEdit(kKitchen);
    ASSERT_TRUE(screen && screen->combineEdit());
    // The view info loads after the screen has opened, and names are handed in only once it is
    // there.
    ASSERT_TRUE(waitFor([&] { return screen->bloc()->viewInfo() != nullptr; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = requestCount(kNameTagLineGuid);
        screen->combineEdit()->handleNameTagLine(c.typedName, c.typedTagLine);
        if (!c.sent) {
            // For rows that must send nothing there is no event to wait for, so pending events are
            // processed and the count is compared.
            QCoreApplication::processEvents();
            EXPECT_EQ(requestCount(kNameTagLineGuid), before);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return requestCount(kNameTagLineGuid) == before + 1; }));
        const Json body = lastBody(kNameTagLineGuid);
        EXPECT_EQ(body.value("Name", std::string()), c.sentName);
        // The tag line travels in the field called Description.
        EXPECT_EQ(body.value("Description", std::string()), c.sentTagLine);
        // The edited object has to hold the new name before the next row runs, because that row
        // expects its input to count as unchanged.
        ASSERT_TRUE(waitFor([&] { return screen->combineEdit()->editingObject()->name == QLatin1String(c.sentName); }));
        EXPECT_TRUE(waitFor([&] { return screen->frameOptions().title == QLatin1String(c.sentName); }));
    }
}

TEST_F(ObjectEditScreenTest, RefusedViewTypeChangeIsTold)
{
    // Registered before the screen opens, so the very first change request is refused.
    refuse(kDefaultViewGuid, QStringLiteral("View locked"));
    openBase();
    kx::ObjectEditScreen *screen = openEdit(kGarden);
    ASSERT_TRUE(screen && screen->combineEdit() && screen->combineEdit()->generalInfo());
    // The signal is emitted by hand in place of a choice in the general card, which exercises the
    // screen's handling without operating the control itself.
    Q_EMIT screen->combineEdit()->generalInfo()->viewTypeChanged(QString(kx::DefaultViewTypeID));
    ASSERT_TRUE(waitFor([&] { return requestCount(kDefaultViewGuid) == 1; }));
    EXPECT_TRUE(waitFor([&] { return shownToast(window.get()).contains(QStringLiteral("View locked")); }))
        << shownToast(window.get()).toStdString();
    EXPECT_EQ(objects().get(kGarden)->viewTypeID, QString(kx::DefaultViewTypeID));
}

} // namespace
