// The walk through the tile editor: the side menu's profile entry opens the
// own board in the combined editor; a click on an empty cell opens the tile
// editor, a colour chosen there and checked comes back as a tile of that
// colour on the board and on the server.
#include "walk_fixture.h"

#include "handler_util.h"
#include "models/tile_board/tile_view.h"
#include "views/screens/objects/components/object_combine_edit.h"
#include "views/screens/objects/components/tile_banner_cards.h"
#include "views/screens/objects/object_tile_edit.h"
#include "views/widgets/avatar/icon_picker.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/widgets/tile_view/object_tile_plan.h"
#include "views/widgets/tile_view/tile_view_widget.h"

#include <QColorDialog>
#include <QPushButton>

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, AnEmptyCellOfTheOwnBoardBecomesAColourTile)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Profile", "/object_edit"));
    auto *edit = waitNamed<kx::ObjectCombineEdit>(QStringLiteral("kxObjectCombineEdit"));
    ASSERT_NE(edit, nullptr);
    kx::TileViewWidget *board = nullptr;
    ASSERT_TRUE(waitFor([&] {
        board = edit->findChild<kx::TileViewWidget *>();
        return board && board->isVisible() && board->tileView();
    }));
    const size_t tilesBefore = board->tileView()->getTiles().size();
    // The first cell without a tile, as a person sees it.
    QWidget *cell = nullptr;
    for (QWidget *w : board->boardArea()->findChildren<QWidget *>(QStringLiteral("kxTilePlaceholder")))
        if (w->isVisible()) {
            cell = w;
            break;
        }
    ASSERT_NE(cell, nullptr);
    click(cell);
    ASSERT_TRUE(waitRoute(QStringLiteral("/object_tile_edit")));
    auto *screen = waitNamed<kx::ObjectTileEditScreen>(QStringLiteral("kxObjectTileEdit"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tileId(), 0);
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxTileBannerSwatch")));
    kx::ColorPickerPanel *panel = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return dialog() && (panel = qobject_cast<kx::ColorPickerPanel *>(dialog()->content())); }));
    panel->chooser()->setCurrentColor(QColor(0x2E, 0x7D, 0x32));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxColorCheck")));
    shoot(QStringLiteral("tile-edit-colour"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxTileEditCheck")));
    ASSERT_TRUE(waitRoute(QStringLiteral("/object_edit")));

    const QString colour = QString::number(QColor(0x2E, 0x7D, 0x32).rgba());
    // The board shows it ...
    ASSERT_TRUE(waitFor([&] {
        board = edit->findChild<kx::TileViewWidget *>();
        if (!board || !board->tileView() || board->tileView()->getTiles().size() != tilesBefore + 1) return false;
        for (auto *tile : board->findChildren<kx::ObjectTile *>())
            if (tile->isVisible() && tile->plan().kind == kx::ObjectTilePlan::Kind::Colour
                && tile->plan().colour == QColor(0x2E, 0x7D, 0x32))
                return true;
        return false;
    }));
    shoot(QStringLiteral("tile-edit-board"));
    // ... and the server's board has it.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &request : server->requestsTo(QStringLiteral("C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99")))
            if (request.body.dump().find(colour.toStdString()) != std::string::npos) return true;
        return false;
    }));
    ASSERT_NO_FATAL_FAILURE(backHome());
}

} // namespace
} // namespace kxtest
