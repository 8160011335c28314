#pragma once
// A list whose keys move from row to row. The toolkit's own move searches
// the rows' geometry for the next one, and that search was seen to spin
// without end on Page Down (rows still to be laid out in batches, and in a
// list of rows of different heights). Icon grids keep the toolkit's move.
#include <QListView>

namespace kx {

class RowListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    // Up and down by one row, Page Up and Page Down by a screenful less one
    // row, Home and End to the ends; left and right stay.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

} // namespace kx
