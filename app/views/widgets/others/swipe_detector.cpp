#include "views/widgets/others/swipe_detector.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace kx {
namespace {
constexpr qreal kMaxCross = 100; // points across the swipe
constexpr qreal kMinTravel = 30; // points along it
constexpr qreal kMinSpeed = 100; // points per second
constexpr qreal kTapSlop = 4;    // movement still read as a tap
} // namespace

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
    m_start = m_last = pos;
    m_startTime = m_lastTime = time;
}

void SwipeDetector::move(const QPointF &pos, quint64 time)
{
    if ((pos - m_start).manhattanLength() > kTapSlop) m_moved = true;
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
    const QPointF travel = m_last - m_start;
    const qreal seconds = std::max<quint64>(1, std::max(time, m_lastTime) - m_startTime) / 1000.0;
    const qreal dx = travel.x();
    const qreal dy = travel.y();
    if (std::abs(dx) <= kMaxCross && std::abs(dy) >= kMinTravel && std::abs(dy) / seconds >= kMinSpeed) {
        if (dy > 0)
            Q_EMIT swipedDown();
        else
            Q_EMIT swipedUp();
    } else if (std::abs(dy) <= kMaxCross && std::abs(dx) >= kMinTravel && std::abs(dx) / seconds >= kMinSpeed) {
        if (dx > 0)
            Q_EMIT swipedRight();
        else
            Q_EMIT swipedLeft();
    }
}

} // namespace kx
