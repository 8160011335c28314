#pragma once
// Wraps a child and reports swipes and taps made with the mouse. A drag is
// vertical or horizontal by the axis it first moves along; at its end the
// displacement runs from its start to its last update and the speed is its
// travel along that axis per second.
//   vertical:   |dx| <= 100, |dy| >= 30, speed >= 100  -> swipedDown / swipedUp
//   horizontal: |dx| >= 15,  |dy| <= 50, speed >= 150  -> swipedRight / swipedLeft
// A drag without any update is never a swipe (a press and release in place
// is a tap).
#include <QPointF>
#include <QWidget>

namespace kx {

struct SwipeRules {
    enum class Axis { None, Vertical, Horizontal };
    enum class Result { None, Up, Down, Left, Right };
    // `velocity` along the drag's axis, points per second, signed.
    static Result judge(Axis axis, QPointF displacement, qreal velocity);
};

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
    SwipeRules::Axis m_axis = SwipeRules::Axis::None;
    QPointF m_start;
    QPointF m_last;
    quint64 m_startTime = 0;
    quint64 m_lastTime = 0;
};

} // namespace kx
