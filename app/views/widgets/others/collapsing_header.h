#pragma once
// A header over scrolling lists that folds away under its pinned bar: a list
// scrolled down closes it down to the bar, a list scrolled up opens it again
// at once, wherever the list stands. While the scroll bar's slider is dragged
// the header follows the drag and settles, open or closed, by the last
// direction when it is let go. A wheel over the header scrolls the list it
// follows that is shown; a wheel up over a list at its top opens it.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

namespace kx {

// The header's height, decided without a window.
struct CollapsingHeaderPlan {
    int minExtent = 0; // the pinned bar
    int maxExtent = 0; // fully open

    // After a list moved `delta` pixels (positive: down) to `value`: at the
    // top fully open; a drag follows the move; any other move settles by its
    // direction.
    int scrolled(int extent, int delta, int value, bool dragging) const;
    // When a drag that last moved in `direction` (positive: down) is let go.
    int released(int extent, int direction) const;
};

class CollapsingHeader : public QWidget {
    Q_OBJECT
public:
    // `bar` stays at the top, `barHeight` high; `body` lies under it and
    // slides away under it as the header closes.
    CollapsingHeader(QWidget *bar, QWidget *body, int expandedHeight, int barHeight, QWidget *parent = nullptr);

    // The header follows the vertical scrolling of `area`.
    void follow(QAbstractScrollArea *area);
    int extent() const { return m_extent; }
    void setExtent(int extent);
    bool isOpen() const { return m_extent == m_plan.maxExtent; }
    bool isClosed() const { return m_extent == m_plan.minExtent; }
    const CollapsingHeaderPlan &plan() const { return m_plan; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void extentChanged(int extent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wheelAtTop(QScrollBar *bar, const QWheelEvent &event);
    void onValue(QScrollBar *bar, int value);
    void place();

    QWidget *m_bar;
    QWidget *m_body;
    CollapsingHeaderPlan m_plan;
    int m_extent;
    QList<QPointer<QAbstractScrollArea>> m_areas;
    QHash<QScrollBar *, int> m_last;      // each followed bar's last value
    QHash<QScrollBar *, int> m_direction; // and the direction it last moved
};

} // namespace kx
