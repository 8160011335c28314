/*
 * Recognises taps and swipes over a child widget without taking its events: the filter returns
 * false throughout. A left press records the start, moves fix the axis and the last point, and the
 * release either emits tapped or asks SwipeRules::judge() for a direction from distance and
 * average speed. m_dragging ties the three steps together, so moves and releases without a press
 * are ignored.
 */
#include "views/widgets/others/swipe_detector.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace kx {
namespace {
constexpr qreal kAxisSlop = 1; // a mouse picks its axis at the first point of travel
} // namespace

// Distances are in pixels and velocity in signed pixels per second, with y growing downwards. A
// vertical drag of 80 down and 20 across in 0.4 s has a speed of 200 and gives Down; the same drag
// over 1 s has only 80, below 100, and gives None.
SwipeRules::Result SwipeRules::judge(Axis axis, QPointF d, qreal velocity)
{
    const qreal dx = std::abs(d.x());
    const qreal dy = std::abs(d.y());
    const qreal speed = std::abs(velocity);
    if (axis == Axis::Vertical && dx <= 100 && dy >= 30 && speed >= 100)
        return velocity > 0 ? Result::Down : Result::Up;
    if (axis == Axis::Horizontal && dx >= 15 && dy <= 50 && speed >= 150)
        return velocity < 0 ? Result::Left : Result::Right;
    return Result::None;
}

SwipeDetector::SwipeDetector(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxSwipeDetector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    // Sees the presses of the child and its descendants as well as its own.
    installEventFilter(this);
    if (child) {
        child->installEventFilter(this);
        // Reaches the descendants that exist at this moment.
        for (auto *w : child->findChildren<QWidget *>()) w->installEventFilter(this);
    }
}

bool SwipeDetector::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Positions are mapped to this widget, so that they compare whichever descendant reports
        // them. An ignored press travels up to the parent and can be seen here again, which merely
        // restarts the drag with the same values.
        if (e->button() == Qt::LeftButton) press(w->mapTo(this, e->position()), e->timestamp());
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragging) move(w->mapTo(this, e->position()), e->timestamp());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The first release ends the drag, so the same event seen again on a parent emits nothing
        // more.
        if (e->button() == Qt::LeftButton && m_dragging) release(e->timestamp());
        break;
    }
    default: break;
    }
    return false;
}

void SwipeDetector::press(const QPointF &pos, quint64 time)
{
    m_dragging = true;
    m_moved = false;
    m_axis = SwipeRules::Axis::None;
    m_start = m_last = pos;
    m_startTime = m_lastTime = time;
}

void SwipeDetector::move(const QPointF &pos, quint64 time)
{
    const QPointF d = pos - m_start;
    // The axis is fixed once, by the first point more than 1 pixel away, and a tie counts as
    // vertical: a drag that starts with (2, 2) stays vertical even if it then runs sideways.
    if (m_axis == SwipeRules::Axis::None && (std::abs(d.x()) > kAxisSlop || std::abs(d.y()) > kAxisSlop))
        m_axis = std::abs(d.y()) >= std::abs(d.x()) ? SwipeRules::Axis::Vertical : SwipeRules::Axis::Horizontal;
    // Stays set for the rest of the drag, so coming back to the start does not make it a tap.
    if (m_axis != SwipeRules::Axis::None) m_moved = true;
    m_last = pos;
    m_lastTime = time;
}

void SwipeDetector::release(quint64 time)
{
    m_dragging = false;
    if (!m_moved) {
        Q_EMIT tapped();
        return;
    }
    const QPointF d = m_last - m_start;
    // Average speed over the whole press, with at least 1 ms so that the division is never by
    // zero. A horizontal drag of 60 to the left in 300 ms gives -60 / 0.3 = -200, which is Left.
    const qreal seconds = std::max<quint64>(1, std::max(time, m_lastTime) - m_startTime) / 1000.0;
    const qreal along = m_axis == SwipeRules::Axis::Vertical ? d.y() : d.x();
    switch (SwipeRules::judge(m_axis, d, along / seconds)) {
    case SwipeRules::Result::Down: Q_EMIT swipedDown(); break;
    case SwipeRules::Result::Up: Q_EMIT swipedUp(); break;
    case SwipeRules::Result::Left: Q_EMIT swipedLeft(); break;
    case SwipeRules::Result::Right: Q_EMIT swipedRight(); break;
    // A drag that is too short, too slow or too slanted is neither a swipe nor a tap.
    case SwipeRules::Result::None: break;
    }
}

} // namespace kx
