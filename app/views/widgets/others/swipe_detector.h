#pragma once
// Wraps a child and reports a downward swipe and taps. A drag counts as a
// downward swipe when, from its start to its last update, it travelled at most
// 100 points sideways and at least 30 down, at 100 points per second or more;
// a drag without any update never counts.
#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

namespace kx {

class SwipeDetector : public QWidget {
    Q_OBJECT
public:
    explicit SwipeDetector(QWidget *child, QWidget *parent = nullptr);

Q_SIGNALS:
    void swipedDown();
    void swipedUp();
    void swipedLeft();
    void swipedRight();
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(const QPointF &pos, quint64 time);
    void move(const QPointF &pos, quint64 time);
    void release(quint64 time);

    bool m_dragging = false;
    bool m_moved = false;
    QPointF m_start;
    QPointF m_last;
    quint64 m_startTime = 0;
    quint64 m_lastTime = 0;
};

} // namespace kx
