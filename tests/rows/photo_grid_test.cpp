// The photo mosaic: where each tile goes for the counts that have patterns
// of their own and for repeated groups (a table), then the view's boxes.
#include "views/widgets/grid_view/staggered_grid_view.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::GridTile;

// Checks the mosaic as plain data first and then as pixels. place() turns a count into tiles on a
// grid four columns wide, boxes() and height() turn those tiles and a width into pixel sizes, and
// the widget must reach the same numbers once shown. In the table, a full group of four fills two
// rows, so the fifth tile starts at row 2 and the ninth at row 4.
TEST(StaggeredGrid, PlacesTilesAsTheArrangementTable)
{
    const struct {
        int n;
        std::vector<GridTile> tiles; // row, column, rows, columns
    } cases[] = {
        {0, {}},
        {1, {{0, 0, 1, 1}}},
        {2, {{0, 0, 2, 2}, {0, 2, 2, 2}}},
        {3, {{0, 0, 2, 2}, {0, 2, 2, 2}, {2, 0, 2, 4}}},
        {5, {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 2, 2}, {1, 0, 1, 2}, {2, 0, 1, 1}}},
        {6, {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 2, 2}, {1, 0, 1, 2}, {2, 0, 2, 2}, {2, 2, 2, 2}}},
        {7, {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 2, 2}, {1, 0, 1, 2}, {2, 0, 2, 2}, {2, 2, 1, 2}, {3, 2, 1, 2}}},
        {9,
         {{0, 0, 1, 1},
          {0, 1, 1, 1},
          {0, 2, 2, 2},
          {1, 0, 1, 2},
          {2, 0, 1, 1},
          {2, 1, 1, 1},
          {2, 2, 2, 2},
          {3, 0, 1, 2},
          {4, 0, 1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        const auto tiles = kx::StaggeredGrid::place(c.n);
        // Stops here on a size mismatch, because the loop below indexes c.tiles by the size of the
        // result.
        ASSERT_EQ(tiles.size(), c.tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i], c.tiles[i]) << "tile " << i << " at (" << tiles[i].row << "," << tiles[i].column << ") "
                                            << tiles[i].rows << "x" << tiles[i].columns;
        }
    }
}

TEST(StaggeredGrid, BoxesAreSquareUnitsWithFourPixelGaps)
{
    // 412 wide: units of (412 - 12) / 4 = 100.
    const auto boxes = kx::StaggeredGrid::boxes(kx::StaggeredGrid::place(3), 412);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], QRectF(0, 0, 204, 204));
    EXPECT_EQ(boxes[1], QRectF(208, 0, 204, 204));
    // Starts at row 2, so y is 2 * (100 + 4) = 208; four columns span 4 * 100 + 3 * 4 = 412.
    EXPECT_EQ(boxes[2], QRectF(0, 208, 412, 204));
    EXPECT_EQ(kx::StaggeredGrid::height(kx::StaggeredGrid::place(3), 412), 412);

    kx::StaggeredGridView view;
    view.resize(412, 600);
    QList<QWidget *> items;
    for (int i = 0; i < 3; ++i) items << new QLabel(QString::number(i));
    view.setItems(items);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.heightForWidth(412), 412);
    EXPECT_EQ(view.cell(2)->geometry(), QRect(0, 208, 412, 204));
    // Three items give cells 0 to 2; an index past them gives null.
    EXPECT_EQ(view.cell(3), nullptr);
}

} // namespace
} // namespace kxtest
