/*
 * Lays widgets out as a four-column mosaic inside a vertically scrolling area. setItems wraps each
 * widget in a bordered cell and works out the tiles once, in whole grid units. Pixel boxes are
 * derived from those tiles again at each width, both to position the cells and to answer a parent
 * layout asking for a height. Cells and tiles are matched by index, so the two lists must be
 * rebuilt together.
 */
#include "views/widgets/grid_view/staggered_grid_view.h"

#include "config/app_theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>
#include <utility>

namespace kx {
namespace {

// A box with a one-pixel border in the theme's divider colour around its content.
class GridCell : public QWidget {
public:
    GridCell(QWidget *content, QWidget *parent)
        : QWidget(parent)
        , m_content(content)
    {
        setObjectName(QStringLiteral("gridCell"));
        content->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        content->show();
    }
    QWidget *content() const { return m_content; }
    // Two extra pixels each way leave room for the border, matching the one-pixel inset in
    // resizeEvent.
    QSize sizeHint() const override { return m_content->sizeHint() + QSize(2, 2); }

protected:
    void resizeEvent(QResizeEvent *) override { m_content->setGeometry(rect().adjusted(1, 1, -1, -1)); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = AppTheme::current().dividerColor;
        if (!line.isValid()) line = palette().color(QPalette::Mid);
        p.setPen(QPen(line, 1));
        // The half-pixel inset centres the one-pixel pen on the outermost pixels; on the bare
        // rect, half of the line would fall outside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QWidget *m_content;
};

} // namespace

namespace StaggeredGrid {

// Each list fills its rows without a hole. The default one gives two 1x1 tiles, a 2x2 to their
// right and a 1x2 beneath them: a 4x2 block. The lists for 2, 3, 6 and 7 are exactly as long as
// the count, so only the default repeats.
std::vector<GridTile> pattern(int count)
{
    const auto shape = [](int rows, int columns) { return GridTile{0, 0, rows, columns}; };
    switch (count) {
    case 2: return {shape(2, 2), shape(2, 2)};
    case 3: return {shape(2, 2), shape(2, 2), shape(2, 4)};
    case 6: return {shape(1, 1), shape(1, 1), shape(2, 2), shape(1, 2), shape(2, 2), shape(2, 2)};
    case 7: return {shape(1, 1), shape(1, 1), shape(2, 2), shape(1, 2), shape(2, 2), shape(1, 2), shape(1, 2)};
    default: return {shape(1, 1), shape(1, 1), shape(2, 2), shape(1, 2)};
    }
}

std::vector<GridTile> place(int count)
{
    std::vector<GridTile> out;
    if (count <= 0) return out;
    if (count == 1) return {GridTile{}};
    const std::vector<GridTile> shapes = pattern(count);
    std::set<std::pair<int, int>> taken;
    const auto fits = [&](int row, int column, const GridTile &t) {
        if (column + t.columns > kColumns) return false;
        for (int r = row; r < row + t.rows; ++r)
            for (int c = column; c < column + t.columns; ++c)
                if (taken.count({r, c})) return false;
        return true;
    };
    int base = 0;   // where the pattern's current round starts
    int bottom = 0; // below every placed tile
    for (int i = 0; i < count; ++i) {
        const size_t k = size_t(i) % shapes.size();
        // A new round never searches above this row. With 5 items, the first four fill rows 0 and
        // 1, so the fifth starts at row 2, column 0.
        if (k == 0 && i > 0) base = bottom;
        GridTile t = shapes[k];
        // Ends because no shape is wider than four columns and the rows below the placed tiles are
        // free.
        for (int row = base;; ++row) {
            int column = 0;
            while (column < kColumns && !fits(row, column, t)) ++column;
            if (column < kColumns) {
                t.row = row;
                t.column = column;
                break;
            }
        }
        for (int r = t.row; r < t.row + t.rows; ++r)
            for (int c = t.column; c < t.column + t.columns; ++c) taken.insert({r, c});
        bottom = std::max(bottom, t.row + t.rows);
        out.push_back(t);
    }
    return out;
}

std::vector<QRectF> boxes(const std::vector<GridTile> &tiles, qreal width)
{
    // At width 320 a unit is (320 - 12) / 4 = 77 and a step 81, so a 2x2 tile is 2 * 81 - 4 = 158
    // wide, covering the gap it spans. Widths under 12 clamp the unit to 0.
    const qreal unit = std::max<qreal>(0, (width - (kColumns - 1) * kSpacing) / kColumns);
    const qreal step = unit + kSpacing;
    std::vector<QRectF> out;
    for (const GridTile &t : tiles)
        out.emplace_back(t.column * step, t.row * step, t.columns * step - kSpacing, t.rows * step - kSpacing);
    return out;
}

qreal height(const std::vector<GridTile> &tiles, qreal width)
{
    qreal bottom = 0;
    for (const QRectF &b : boxes(tiles, width)) bottom = std::max(bottom, b.bottom());
    return bottom;
}

} // namespace StaggeredGrid

StaggeredGridView::StaggeredGridView(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_canvas(new QWidget)
{
    setObjectName(QStringLiteral("staggeredGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // placeCells sizes the canvas itself; a resizable scroll area would override that size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_canvas);
    // The cells follow the viewport's width, known only once the layout ran.
    m_scroll->viewport()->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not consult heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StaggeredGridView::setItems(const QList<QWidget *> &items)
{
    // Deleting a cell deletes its content too, so an item from the previous call must not be
    // passed in again.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (QWidget *item : items) {
        auto *cell = new GridCell(item, m_canvas);
        cell->show();
        m_cells << cell;
    }
    // Must come before updateGeometry and placeCells, which both depend on the new tiles.
    m_tiles = StaggeredGrid::place(int(m_cells.size()));
    updateGeometry();
    placeCells();
}

QWidget *StaggeredGridView::cell(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells[index] : nullptr;
}

int StaggeredGridView::heightForWidth(int width) const
{
    if (m_cells.isEmpty()) return 0;
    if (m_cells.size() == 1) return m_cells.first()->sizeHint().height();
    return int(std::ceil(StaggeredGrid::height(m_tiles, width)));
}

QSize StaggeredGridView::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void StaggeredGridView::resizeEvent(QResizeEvent *) { placeCells(); }

bool StaggeredGridView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport can change width while the view does not, as when the vertical scroll bar
    // appears. The event is still passed on.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) placeCells();
    return QWidget::eventFilter(watched, event);
}

void StaggeredGridView::placeCells()
{
    const int available = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    if (m_cells.size() == 1) {
        // Alone, sized by its content (no wider than the view).
        const QSize hint = m_cells.first()->sizeHint();
        const QSize size(std::min(hint.width(), available), hint.height());
        m_cells.first()->setGeometry(QRect(QPoint(0, 0), size));
        m_canvas->resize(available, size.height());
        return;
    }
    // With no cells this gives no boxes and the canvas shrinks to zero height.
    const std::vector<QRectF> boxes = StaggeredGrid::boxes(m_tiles, available);
    for (int i = 0; i < m_cells.size(); ++i) m_cells[i]->setGeometry(boxes[size_t(i)].toRect());
    m_canvas->resize(available, int(std::ceil(StaggeredGrid::height(m_tiles, available))));
}

} // namespace kx
