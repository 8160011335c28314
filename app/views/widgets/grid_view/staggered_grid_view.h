#pragma once
// A compact mosaic of square cells, four columns wide, for a handful of
// photos: the tile shapes follow a fixed pattern chosen by the count, each
// tile placed at the first free spot in reading order, the pattern starting
// again below the rows it filled. One item is shown alone in a bordered box.
#include <QList>
#include <QRectF>
#include <QWidget>
#include <vector>

class QScrollArea;

namespace kx {

struct GridTile {
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    bool operator==(const GridTile &) const = default;
};

namespace StaggeredGrid {

inline constexpr int kColumns = 4;
inline constexpr int kSpacing = 4;

// The tile shapes for `count` items, repeated from the start when used up.
std::vector<GridTile> pattern(int count);
// Where each of `count` tiles goes; one item gives one 1x1 tile, which the
// view shows alone instead.
std::vector<GridTile> place(int count);
// The tiles' boxes in a grid `width` wide: a unit cell is (width - 3 x 4) / 4.
std::vector<QRectF> boxes(const std::vector<GridTile> &tiles, qreal width);
// The height the rows of `tiles` need at `width`.
qreal height(const std::vector<GridTile> &tiles, qreal width);

} // namespace StaggeredGrid

class StaggeredGridView : public QWidget {
    Q_OBJECT
public:
    explicit StaggeredGridView(QWidget *parent = nullptr);

    // The cells' contents, in order (the view takes them over).
    void setItems(const QList<QWidget *> &items);
    int count() const { return int(m_cells.size()); }
    const std::vector<GridTile> &tiles() const { return m_tiles; }
    // The cell that holds item `index` (its bordered box).
    QWidget *cell(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCells();

    QScrollArea *m_scroll;
    QWidget *m_canvas;
    QList<QWidget *> m_cells;
    std::vector<GridTile> m_tiles;
};

} // namespace kx
