#pragma once
// A list row that slides sideways to show a start pane (dragged towards the
// trailing side) and an end pane of actions, each pane 0.4 of the row's
// width. The same actions come as a context menu on a right click; Escape
// closes an open pane. Rows sharing a group tag close each other. A pane of
// four or more actions shows the first two and "More", which opens the
// actions sheet listing every action of both panes.
#include "config/action_type.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QCoroTask>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QFont;
class QPainter;

namespace kx {

struct SlideAction {
    IconData icon;           // also the key of its label
    bool closeOnTap = false; // close the row after the tap
    int count = 0;           // a badge on the icon from 1
    QString tag;             // the object's tag, drawn on tag icons
    QColor color = Qt::white;
    std::optional<ActionType> actionType; // carried for the host

    bool operator==(const SlideAction &) const = default;
};

enum class SlidePane { None, Start, End };

// One cell of a pane as laid out.
struct SlideCell {
    enum class Label { None, Shrink, Ellipsis };
    int action = -1; // index into the pane's actions; -1 for More
    QRectF rect;
    QString label; // as shown (translated)
    Label labelFit = Label::None;
    qreal labelScale = 1.0; // Shrink: the factor that fits the label
};

namespace SlideLayout {

inline constexpr double kPaneExtent = 0.4;
inline constexpr int kMaxLabelShrink = 16; // longer untranslated labels are cut instead

// The cells of a pane of `actions` in `pane` (Start or End) of the given
// size: every action below four, else the first two and More (first in the
// start pane, last in the end pane), equal shares of the width. `translate`
// gives the shown label of a label key; `font` is the label's.
std::vector<SlideCell> layoutActions(const std::vector<SlideAction> &actions, SlidePane pane, const QSizeF &size,
                                     const QFont &font, const std::function<QString(const QString &)> &translate);

// Fits a cell's label: a key of at most 16 characters shrinks `shown` to
// the cell (labelScale), a longer one is cut with an ellipsis.
void fitLabel(SlideCell &cell, const QString &key, const QString &shown, const QFont &font);

// The More action: three dots, white, no count, leaves the row open.
SlideAction moreAction();

// " <n> selected".
QString sheetTitle(int selectedCount);

// The icon part of an action (badge, tag shape or plain glyph) in `rect`.
void paintIcon(QPainter &p, const QRectF &rect, const SlideAction &action, const QColor &color);

} // namespace SlideLayout

// The actions sheet: an optional title, the entries, "Close". Completes with
// the chosen entry's index, or none when it was closed.
QCoro::Task<std::optional<int>> showActionsSheet(QWidget *context, QString title, std::vector<SlideAction> actions);

class SlideMe : public QWidget {
    Q_OBJECT
public:
    explicit SlideMe(QWidget *child, QWidget *parent = nullptr);
    ~SlideMe() override;

    QWidget *child() const { return m_child; }
    void setStartActions(std::vector<SlideAction> actions);
    void setEndActions(std::vector<SlideAction> actions);
    const std::vector<SlideAction> &startActions() const { return m_start; }
    const std::vector<SlideAction> &endActions() const { return m_end; }
    void setSelectedCount(int count) { m_selectedCount = count; }
    int selectedCount() const { return m_selectedCount; }
    void setGroupTag(const QString &tag);
    QString groupTag() const { return m_groupTag; }

    SlidePane openPane() const { return m_open; }
    // Shows a pane at once (None closes); a pane without actions stays shut.
    void open(SlidePane pane);
    void close() { open(SlidePane::None); }
    // The laid-out cells of the pane that shows now (tests, painting).
    std::vector<SlideCell> visibleCells() const;
    QRectF paneRect(SlidePane pane) const;

    // Start actions, then end actions: what the context menu and the sheet list.
    std::vector<SlideAction> allActions() const;
    // Runs a cell's tap: More opens the sheet; any other action is reported,
    // then closes the row when it asks to.
    void tapCell(SlidePane pane, int action);
    // The context menu of every action at `globalPos`; a choice runs as a tap.
    void showMenu(const QPoint &globalPos);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void actionPaneChanged(kx::SlidePane pane);
    void actionTriggered(const kx::SlideAction &action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void watch(QObject *object);
    void setOffset(qreal offset);
    qreal paneWidth() const { return width() * SlideLayout::kPaneExtent; }
    const std::vector<SlideAction> &actionsOf(SlidePane pane) const;
    void handleTap(const SlideAction &action);
    QCoro::Task<> openSheet();

    QWidget *m_child;
    std::vector<SlideAction> m_start;
    std::vector<SlideAction> m_end;
    int m_selectedCount = 1;
    QString m_groupTag;
    SlidePane m_open = SlidePane::None;
    qreal m_offset = 0;
    // A drag in progress.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    qreal m_pressOffset = 0;
};

} // namespace kx
