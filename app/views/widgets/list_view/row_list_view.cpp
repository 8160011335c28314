/*
 * Turns a cursor key into a row number, clamps it to the model's rows and hands back that index;
 * icon mode is left to the base class.
 */
#include "views/widgets/list_view/row_list_view.h"

#include <algorithm>

namespace kx {

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (viewMode() == IconMode) return QListView::moveCursor(action, modifiers);
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows <= 0) return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row, so Down lands on row 0 and Up is clamped to it.
    const int at = current.isValid() ? current.row() : -1;
    const int rowHeight = current.isValid() ? visualRect(current).height() : 0;
    // A viewport of 400 with rows of 50 gives 400 / 50 - 1 = 7; a height of 0 counts as 1.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight) - 1);
    int row = at;
    switch (action) {
    case MoveUp:
    case MovePrevious: row = at - 1; break;
    case MoveDown:
    case MoveNext: row = at + 1; break;
    case MovePageUp: row = at - page; break;
    case MovePageDown: row = at + page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight: return current;
    }
    return model()->index(std::clamp(row, 0, rows - 1), modelColumn(), rootIndex());
}

} // namespace kx
