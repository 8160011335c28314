// The board editor driven by pointer and keys at computed cell centres.
#include "tile_board_fixture.h"

#include "config/app_theme.h"
#include "models/object_model.h"
#include "views/widgets/others/hash_taggable_text.h"

#include <QLineEdit>
#include <QToolButton>

using namespace kx;
using namespace kxtest;

namespace {

// Records the board's five signals from the moment it is built, so a test constructs it before the
// input it wants to count. Signals sent earlier are not seen, and the counts add up over the whole
// test because nothing clears them.
struct Spies {
    explicit Spies(TileViewWidget *w)
        : tapped(w, &TileViewWidget::tileTapped)
        , changed(w, &TileViewWidget::changed)
        , deleted(w, &TileViewWidget::deleteTile)
        , editTile(w, &TileViewWidget::editTile)
        , editTitle(w, &TileViewWidget::editTitle)
    {}
    QSignalSpy tapped, changed, deleted, editTile, editTitle;
};

// A widget that cannot be found counts as hidden, so a check for false also passes when the bar
// has not built that button at all. isVisible also needs the parents to be on screen.
bool visible(TileBoardFixture &f, const char *name)
{
    QWidget *w = f.find(name);
    return w && w->isVisible();
}

} // namespace

TEST(TileBoardCells, OneCellPerTileAndPerEmptyGridCell)
{
    // Each tile is given as id, top, left, width, height. Tile 1 covers columns 1 and 2 of row 0
    // and tile 2 covers column 3 of row 1, so 8 grid cells less 3 covered ones leave 5 empty
    // cells.
    auto board = TileBoardFixture::makeBoard(4, 2, {{1, 0, 1, 2, 1}, {2, 1, 3, 1, 1}});
    TileViewNotifier n(board);
    std::string cells;
    for (const Tile &c : n.cells())
        cells += std::to_string(c.id) + "@" + std::to_string(c.top) + "," + std::to_string(c.left) + " ";
    // Tiles come first, then the empty cells row by row with id 0. A tile two cells wide appears
    // once, at its top left cell, which gives 2 + 5 = 7 entries.
    EXPECT_EQ(cells, "1@0,1 2@1,3 0@0,0 0@0,3 0@1,0 0@1,1 0@1,2 ");
}

TEST(TileBoardWidget, TapsByMode)
{
    TileBoardFixture f;
    Spies spy(f.board);
    // The last argument chooses edit mode, here off. The tile covers columns 0 and 1, so the tap
    // on column 1 below lands on the tile's second half and must still report tile 1.
    f.show(TileBoardFixture::makeBoard(4, 2, {{1, 0, 0, 2, 1}}), false);
    // View mode: a tile reports its tap, an empty cell nothing.
    f.tap(f.centre(0, 1));
    f.tap(f.centre(1, 2));
    ASSERT_EQ(spy.tapped.size(), 1);
    EXPECT_EQ(spy.tapped[0][0].toLongLong(), 1);
    EXPECT_FALSE(f.find("kxTileEditBar")->isVisible());

    // Edit mode: an empty cell reaches the host as id 0 at that cell; a
    // tile is selected and the bar gains its three buttons.
    f.board->setEditing(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(f, "kxTileRowAdd"));
    EXPECT_FALSE(visible(f, "kxTileDelete"));
    f.tap(f.centre(1, 2));
    ASSERT_EQ(spy.tapped.size(), 2);
    // The signal carries id, row and column. Id 0 marks an empty cell, so the host needs the other
    // two values to know where a new tile would go.
    EXPECT_EQ(spy.tapped[1], (QList<QVariant>{qint64(0), 1, 2}));
    f.tap(f.centre(0, 0));
    EXPECT_EQ(f.board->selectedTileId(), 1);
    // Still two: in edit mode a tap on a tile selects it inside the board and sends no tileTapped,
    // unlike the same tap in view mode.
    EXPECT_EQ(spy.tapped.size(), 2);
    for (const char *b : {"kxTileDelete", "kxTileEdit", "kxTileEditTitle", "kxTileRowAdd", "kxTileRowRemove"})
        EXPECT_TRUE(visible(f, b)) << b;
    EXPECT_EQ(f.find<QToolButton>("kxTileEditTitle")->text(), "Edit title");
    // The selection stays when the host hands the same board again.
    f.board->setTileView(f.board->tileView());
    EXPECT_EQ(f.board->selectedTileId(), 1);
    f.click("kxTileEditTitle");
    f.click("kxTileEdit");
    EXPECT_EQ(spy.editTitle.size(), 1);
    EXPECT_EQ(spy.editTile.size(), 1);
    // Selecting a tile and asking for an edit leave the layout alone, so nothing is reported as
    // changed.
    EXPECT_TRUE(spy.changed.isEmpty());
}

TEST(TileBoardWidget, EmptyCellsStayOnTheThemesSideOfLightAndDark)
{
    TileBoardFixture f;
    f.show(TileBoardFixture::makeBoard(4, 1, {{1, 0, 0, 1, 1}}), true);
    const ThemeData &before = AppTheme::current();
    for (const char *name : {"Light", "Dark"}) {
        SCOPED_TRACE(name);
        const ThemeData &theme = AppTheme::getThemeData(QString::fromLatin1(name));
        AppTheme::apply(theme);
        // Work that the theme switch has queued must run before the pixel is read, or the grab
        // could still show the colours of the previous theme.
        QCoreApplication::processEvents();
        QWidget *empty = f.cellAt(f.centre(0, 2));
        ASSERT_NE(empty, nullptr);
        ASSERT_EQ(empty->objectName(), QStringLiteral("kxTilePlaceholder"));
        // Beside the border and away from the "add" mark.
        const QColor box = empty->grab().toImage().pixelColor(4, 4);
        // Lightness runs from 0 to 255, so 128 splits it in half: a dark theme needs a cell below
        // that, a light theme one at or above it. The exact colour is left open.
        EXPECT_EQ(box.lightness() < 128, theme.dark) << box.name().toStdString();
    }
    AppTheme::apply(before);
}

// Each case starts from the same board: two single tiles side by side in row 0 and a tile two
// cells wide under them. The after text lists every tile as id@top,left and width x height, so a
// tile that moved by mistake fails the case too.
TEST(TileBoardWidget, DragMovesOnlyTheSelectedTile)
{
    struct Case {
        const char *what;
        std::array<int, 2> from;
        std::vector<std::array<int, 2>> via;
        bool selectFirst;
        const char *after;
    };
    // In the last case tile 1 is dropped on (1,1), which tile 3 covers from column 0. Tile 3 needs
    // two cells and takes row 0, so tiles 1 and 2 both go down, to (1,0) and (1,1), and keep their
    // left to right order.
    const Case cases[] = {
        {"a drag without selection moves nothing", {0, 0}, {{0, 1}}, false, "1@0,0 1x1 2@0,1 1x1 3@1,0 2x1"},
        {"onto a 1x1 swaps", {0, 0}, {{0, 1}}, true, "1@0,1 1x1 2@0,0 1x1 3@1,0 2x1"},
        {"onto an empty cell", {0, 0}, {{1, 3}}, true, "1@1,3 1x1 2@0,1 1x1 3@1,0 2x1"},
        {"released over its own cell", {0, 0}, {{0, 1}, {0, 0}}, true, "1@0,0 1x1 2@0,1 1x1 3@1,0 2x1"},
        {"onto the wider tile: it takes the row", {0, 0}, {{1, 1}}, true, "1@1,0 1x1 2@1,1 1x1 3@0,0 2x1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TileBoardFixture f;
        f.show(TileBoardFixture::makeBoard(4, 2, {{1, 0, 0, 1, 1}, {2, 0, 1, 1, 1}, {3, 1, 0, 2, 1}}), true);
        Spies spy(f.board);
        // The tap is what makes the tile draggable. Without it the same gesture has to leave the
        // layout as it was, which the first case checks.
        if (c.selectFirst) f.tap(f.centre(c.from[0], c.from[1]));
        std::vector<QPoint> points;
        for (auto [r, col] : c.via) points.push_back(f.centre(r, col));
        // A few steps, as a pointer travels.
        QWidget *cell = f.cellAt(f.centre(c.from[0], c.from[1]));
        ASSERT_NE(cell, nullptr);
        // A single target gets a short step of 3 pixels first, so the pointer has begun to move
        // before it reaches the target. The case with two targets visits the neighbour and then
        // comes back to the start.
        if (points.size() == 1)
            f.gesture(f.centre(c.from[0], c.from[1]), {f.centre(c.from[0], c.from[1]) + QPoint(3, 3), points[0]});
        else
            f.gesture(f.centre(c.from[0], c.from[1]), {points[0], points[1]});
        EXPECT_EQ(layoutOf(*f.board->tileView()), c.after);
        // The starting layout serves as the measure: a drag that ends where it began reports no
        // change, and a real move reports one change for the whole gesture, not one for each step.
        const bool moved = std::string(c.after) != "1@0,0 1x1 2@0,1 1x1 3@1,0 2x1";
        EXPECT_EQ(spy.changed.size(), moved ? 1 : 0);
        // The ghost must be gone after the release, also when nothing was moved.
        EXPECT_EQ(f.find("kxTileDragGhost"), nullptr);
    }
}

// A resize is one cell for each gesture, and the direction of the travel alone decides between
// growing and shrinking. Three cells to the right on the left handle take a tile from columns 1-2
// to column 2 only, so the distance does not multiply the step.
TEST(TileBoardWidget, HandlesResizeOneCellBySign)
{
    using H = TileViewWidget::Handle;
    struct Case {
        const char *what;
        std::array<int, 5> tile; // the selected tile 1
        H handle;
        std::vector<QPoint> travel; // pointer steps from the handle, in cells of 100
        const char *after;
    };
    // Left and top handles move the tile's origin, right and bottom handles leave it in place. The
    // part of the travel across the handle's axis is ignored: (20, 250) on the left handle counts
    // as 20 to the right and shrinks the tile.
    const Case cases[] = {
        {"left handle right by three cells shrinks by one", {1, 0, 1, 2, 1}, H::Left, {{10, 0}, {300, 0}}, "1@0,2 1x1"},
        {"left handle left grows by one", {1, 0, 1, 2, 1}, H::Left, {{-10, 0}, {-100, 0}}, "1@0,0 3x1"},
        {"mostly vertical on the left handle uses the horizontal part",
         {1, 0, 1, 2, 1},
         H::Left,
         {{10, 10}, {20, 250}},
         "1@0,2 1x1"},
        {"right handle left shrinks", {1, 0, 1, 2, 1}, H::Right, {{-10, 0}, {-60, 0}}, "1@0,1 1x1"},
        {"bottom handle down grows", {1, 0, 1, 2, 1}, H::Bottom, {{0, 10}, {0, 40}}, "1@0,1 2x2"},
        {"top handle down shrinks a 2-high tile", {1, 0, 1, 1, 2}, H::Top, {{0, 10}, {0, 40}}, "1@1,1 1x1"},
        // Recognised and released before any movement was reported.
        {"right handle with no reported travel grows", {1, 0, 1, 1, 1}, H::Right, {{10, 0}}, "1@0,1 2x1"},
        {"bottom handle with no reported travel does nothing", {1, 0, 1, 1, 1}, H::Bottom, {{0, 10}}, "1@0,1 1x1"},
        {"a tap on a handle does nothing", {1, 0, 1, 1, 1}, H::Right, {}, "1@0,1 1x1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TileBoardFixture f(400); // cells of 100
        const auto [id, top, left, width, height] = c.tile;
        f.show(TileBoardFixture::makeBoard(4, 2, {{id, top, left, width, height}}), true);
        // The travel values in the table are pixels chosen for cells of exactly 100, which a board
        // 400 wide with four columns gives. With another size the case texts would no longer be
        // true.
        ASSERT_DOUBLE_EQ(f.board->cellSide(), 100);
        Spies spy(f.board);
        // The tile is selected first, because the handles belong to the selected tile.
        f.tap(f.centre(top, left));
        // cellRect answers in the board's coordinates while the gesture starts from a point in the
        // area, so the area's own position is taken off.
        const QRect r = f.board->cellRect(top, left, width, height).translated(-f.area()->pos());
        QPoint start;
        // The start lies 3 pixels inside the middle of the chosen edge. QRect's right and bottom
        // are the last pixels within the rectangle, so subtracting 3 stays inside the tile.
        switch (c.handle) {
        case H::Left: start = {r.left() + 3, r.center().y()}; break;
        case H::Right: start = {r.right() - 3, r.center().y()}; break;
        case H::Top: start = {r.center().x(), r.top() + 3}; break;
        case H::Bottom: start = {r.center().x(), r.bottom() - 3}; break;
        case H::None: break;
        }
        // The number of steps is part of the case: none is a plain tap, one is a drag that is
        // recognised and released before any travel is reported, and two give first the
        // recognition and then the travel that sets the direction.
        switch (c.travel.size()) {
        case 0: f.gesture(start, {}); break;
        case 1: f.gesture(start, {start + c.travel[0]}); break;
        default: f.gesture(start, {start + c.travel[0], start + c.travel[1]}); break;
        }
        EXPECT_EQ(layoutOf(*f.board->tileView()), c.after);
        // The comparison uses a freshly made board, since the one handed to the editor may itself
        // have been altered by the resize.
        const bool resized = layoutOf(*f.board->tileView())
                             != layoutOf(*TileBoardFixture::makeBoard(4, 2, {{id, top, left, width, height}}));
        EXPECT_EQ(spy.changed.size(), resized ? 1 : 0);
    }
}

TEST(TileBoardWidget, HandlesShowWhereAResizeIsOffered)
{
    using H = TileViewWidget::Handle;
    struct Case {
        const char *what;
        std::array<int, 5> tile;
        QList<H> shown;
    } cases[] = {
        {"1x1 in the corner", {1, 0, 0, 1, 1}, {H::Bottom, H::Right}},
        {"2x1 in the lower right corner", {1, 1, 2, 2, 1}, {H::Top, H::Left, H::Right}},
        {"4x2 filling the board", {1, 0, 0, 4, 2}, {H::Top, H::Bottom, H::Left, H::Right}},
    };
    TileBoardFixture f;
    for (const Case &c : cases) {
        const auto [id, top, left, width, height] = c.tile;
        f.show(TileBoardFixture::makeBoard(4, 2, {{id, top, left, width, height}}), true);
        // The lists are compared with their order, so handlesOf has to answer in the order top,
        // bottom, left, right.
        EXPECT_EQ(f.board->handlesOf(id), c.shown) << c.what;
    }
}

TEST(TileBoardWidget, RowsAddAndRemove)
{
    TileBoardFixture f;
    Spies spy(f.board);
    f.show(TileBoardFixture::makeBoard(5, 3, {{1, 0, 0, 1, 2}}), true);
    // The cell width with five columns is kept for comparison, because removing a row also brings
    // this board down to four columns and the cells must then become wider.
    const int fiveWide = f.board->cellRect(0, 0).width();
    f.click("kxTileRowRemove"); // row 2 is empty
    EXPECT_EQ(f.board->tileView()->height, 2);
    EXPECT_EQ(f.board->tileView()->width, 4);
    EXPECT_GT(f.board->cellRect(0, 0).width(), fiveWide);
    // The area is exactly as high as its rows, so it has to shrink together with the row count.
    EXPECT_EQ(f.area()->height(), 2 * f.board->cellRect(0, 0).height());
    f.click("kxTileRowRemove"); // tile 1 ends in the last row
    // Tile 1 covers rows 0 and 1. Removing row 1 would cut it, so the click is refused and the
    // height stays 2.
    EXPECT_EQ(f.board->tileView()->height, 2);
    f.click("kxTileRowAdd");
    f.click("kxTileRowAdd");
    f.click("kxTileRowAdd"); // four rows at most
    EXPECT_EQ(f.board->tileView()->height, 4);
    // Six clicks are not six changes: one removal and two additions took effect, while the second
    // removal and the third addition were refused and report nothing.
    EXPECT_EQ(spy.changed.size(), 3);
    // The new rows are empty cells the host can fill.
    f.tap(f.centre(3, 3));
    ASSERT_FALSE(spy.tapped.isEmpty());
    EXPECT_EQ(spy.tapped.last(), (QList<QVariant>{qint64(0), 3, 3}));
}

TEST(TileBoardWidget, KeysMoveTheSelectedTileAndDeleteAsks)
{
    TileBoardFixture f;
    Spies spy(f.board);
    f.show(TileBoardFixture::makeBoard(4, 2, {{1, 0, 0, 1, 1}, {2, 1, 3, 1, 1}}), true);
    f.board->setFocus();
    QTest::keyClick(f.board, Qt::Key_Right); // nothing selected
    EXPECT_EQ(layoutOf(*f.board->tileView()), "1@0,0 1x1 2@1,3 1x1");
    f.tap(f.centre(0, 0));
    f.board->setFocus();
    // Tile 1 goes to (0,1), (0,2) and (1,2), swaps with tile 2 to reach (1,3), stays there on the
    // second down and ends at (0,3). Six keys therefore give five changes.
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(f.board, k);
    // The last right arrow swaps with tile 2; a second down is past the edge.
    EXPECT_EQ(layoutOf(*f.board->tileView()), "1@0,3 1x1 2@1,2 1x1");
    EXPECT_EQ(spy.changed.size(), 5);

    // The first round closes the question and the second confirms it. The single deleteTile signal
    // checked afterwards shows that closing sends none.
    for (const bool confirm : {false, true}) {
        QTest::keyClick(f.board, Qt::Key_Delete);
        DialogLayer *d = topDialog(f.window.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChild<QLabel *>("kxDialogMessage")->text(), "Are you sure to delete this tile?");
        QTest::mouseClick(d->findChild<QWidget *>(confirm ? "kxDialogConfirm" : "kxDialogClose"), Qt::LeftButton);
        // The dialog may need the event loop to go away. The next Delete key must not meet the old
        // one, so the round waits until no dialog is left.
        EXPECT_TRUE(QTest::qWaitFor([&] { return topDialog(f.window.get()) == nullptr; }));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(spy.deleted.size(), 1);
    EXPECT_EQ(spy.deleted[0][0].toLongLong(), 1);
    // The editor removes nothing; the host does and hands the board back:
    // the deleted tile is no longer selected and its buttons go.
    EXPECT_EQ(f.board->tileView()->getTiles().size(), 2u);
    f.board->tileView()->removeTile(1);
    // The same board object is handed back after being edited in place. The editor must look at
    // its content again and not skip the call because the pointer is unchanged.
    f.board->setTileView(f.board->tileView());
    EXPECT_FALSE(f.board->selectedTileId());
    EXPECT_FALSE(visible(f, "kxTileEditTitle"));
    f.click("kxTileRowAdd");
    EXPECT_TRUE(spy.editTitle.isEmpty());
}

TEST(TileBoardWidget, AvatarBlockLiesOnceOverTheBoardsFoot)
{
    TileBoardFixture f;
    f.show(TileBoardFixture::makeBoard(4, 2, {}), true);
    auto object = std::make_shared<ObjectModel>();
    object->objectID = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
    object->name = QStringLiteral("Allotment");
    object->description = QStringLiteral("Our #garden");
    // A host hands the object again on every refresh.
    f.board->setObject(object);
    f.board->setObject(object);
    QCoreApplication::processEvents();
    const auto avatars = f.window->findChildren<QWidget *>(QStringLiteral("kxTileViewAvatar"));
    const auto names = f.window->findChildren<QLabel *>(QStringLiteral("kxTileViewName"));
    ASSERT_EQ(avatars.size(), 1);
    ASSERT_EQ(names.size(), 1);
    // The widgets may have different parents, so their rectangles are brought into the board's
    // coordinates before they are compared.
    const auto inBoard = [&f](QWidget *w) { return QRect(w->mapTo(f.board, QPoint()), w->size()); };
    const QRect avatar = inBoard(avatars[0]), name = inBoard(names[0]), board = inBoard(f.area());
    EXPECT_FALSE(avatar.intersects(name));
    // The avatar sits centred on the board's lower edge, the name below it,
    // the edit bar below both.
    EXPECT_LT(avatar.top(), board.bottom());
    // One pixel of play allows for the rounding of integer centres.
    EXPECT_NEAR(avatar.center().x(), board.center().x(), 1);
    EXPECT_GT(name.top(), avatar.bottom());
    EXPECT_GT(name.top(), board.bottom());
    EXPECT_GE(inBoard(f.find("kxTileEditBar")).top(), name.bottom());
    // A tap on the name opens the name dialog.
    QTest::mouseClick(names[0], Qt::LeftButton);
    EXPECT_NE(topDialog(f.window.get()), nullptr);
}

TEST(TileBoardWidget, NameDialogChangesTheObjectInPlace)
{
    struct Case {
        const char *what;
        const char *name;
        const char *tagLine;
        bool confirm;
        bool reported;
    } cases[] = {
        {"a new name and tag line", "Plot 14", "#beans and #peas", true, true},
        {"a blank name changes nothing", "   ", "x", true, false},
        {"nothing changed", "Allotment", "Our #garden", true, false},
        {"closed without confirming", "Other", "y", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TileBoardFixture f;
        auto object = std::make_shared<ObjectModel>();
        object->objectID = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
        object->name = QStringLiteral("Allotment");
        object->description = QStringLiteral("Our #garden");
        f.show(TileBoardFixture::makeBoard(4, 2, {}), true);
        f.board->setObject(object);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.find<QLabel>("kxTileViewName")->text(), "Allotment");
        // The spy starts after setObject, so it counts what the dialog causes and nothing from the
        // setup.
        QSignalSpy changed(f.board, &TileViewWidget::nameTagLineChanged);
        f.click("kxTileViewNameEdit");
        DialogLayer *d = topDialog(f.window.get());
        ASSERT_NE(d, nullptr);
        auto *name = d->findChild<QLineEdit *>("kxTileNameField");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->maxLength(), 25);
        name->setText(QString::fromUtf8(c.name));
        // The error follows the text as it is typed, before any button is pressed. isVisibleTo
        // asks whether the label would show inside the dialog, whatever the state of the dialog
        // itself. Three spaces trim to nothing and count as blank.
        EXPECT_EQ(d->findChild<QLabel *>("kxTileNameError")->isVisibleTo(d), QString(c.name).trimmed().isEmpty());
        d->findChild<QLineEdit *>("kxTileTagLineField")->setText(QString::fromUtf8(c.tagLine));
        QTest::mouseClick(d->findChild<QWidget *>(c.confirm ? "kxDialogConfirm" : "kxDialogClose"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return topDialog(f.window.get()) == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.size(), c.reported ? 1 : 0);
        // The test holds the same shared object as the board, so a new name must appear in it
        // directly, without being handed back through the signal.
        EXPECT_EQ(object->name, c.reported ? QString::fromUtf8(c.name) : QStringLiteral("Allotment"));
        EXPECT_EQ(f.find<QLabel>("kxTileViewName")->text(), object->name);
        EXPECT_EQ(f.find<HashTaggableText>("kxTileViewTagLine")->text(), object->description);
    }
}
