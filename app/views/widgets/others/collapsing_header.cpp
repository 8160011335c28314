#include "views/widgets/others/collapsing_header.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace kx {

int CollapsingHeaderPlan::scrolled(int extent, int delta, int value, bool dragging) const
{
    if (delta == 0) return extent;
    if (value <= 0) return maxExtent;
    if (dragging) return std::clamp(extent - delta, minExtent, maxExtent);
    return delta > 0 ? minExtent : maxExtent;
}

int CollapsingHeaderPlan::released(int extent, int direction) const
{
    if (direction > 0) return minExtent;
    if (direction < 0) return maxExtent;
    return extent;
}

CollapsingHeader::CollapsingHeader(QWidget *bar, QWidget *body, int expandedHeight, int barHeight, QWidget *parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_body(body)
    , m_plan{barHeight, std::max(barHeight, expandedHeight)}
    , m_extent(m_plan.maxExtent)
{
    setObjectName(QStringLiteral("kxCollapsingHeader"));
    m_body->setParent(this);
    m_bar->setParent(this);
    // The bar covers the body sliding under it.
    m_bar->setAutoFillBackground(true);
    m_bar->raise();
    setFixedHeight(m_extent);
    place();
}

QSize CollapsingHeader::sizeHint() const { return {m_body->sizeHint().width(), m_extent}; }

QSize CollapsingHeader::minimumSizeHint() const { return {m_body->minimumSizeHint().width(), m_extent}; }

void CollapsingHeader::follow(QAbstractScrollArea *area)
{
    if (!area) return;
    m_areas << area;
    QScrollBar *bar = area->verticalScrollBar();
    m_last[bar] = bar->value();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { onValue(bar, value); });
    // A range that shrinks under the value moves it without a scroll.
    connect(bar, &QScrollBar::rangeChanged, this,
            [this, bar](int min, int max) { m_last[bar] = std::clamp(m_last.value(bar), min, max); });
    connect(bar, &QScrollBar::sliderReleased, this,
            [this, bar] { setExtent(m_plan.released(m_extent, m_direction.value(bar))); });
    area->viewport()->installEventFilter(this);
    connect(bar, &QObject::destroyed, this, [this, bar] {
        m_last.remove(bar);
        m_direction.remove(bar);
    });
}

void CollapsingHeader::onValue(QScrollBar *bar, int value)
{
    const int delta = value - m_last.value(bar, value);
    m_last[bar] = value;
    if (delta != 0) m_direction[bar] = delta > 0 ? 1 : -1;
    setExtent(m_plan.scrolled(m_extent, delta, value, bar->isSliderDown()));
}

void CollapsingHeader::setExtent(int extent)
{
    extent = std::clamp(extent, m_plan.minExtent, m_plan.maxExtent);
    if (extent == m_extent) return;
    m_extent = extent;
    setFixedHeight(extent);
    place();
    Q_EMIT extentChanged(extent);
}

void CollapsingHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CollapsingHeader::place()
{
    const int barHeight = m_plan.minExtent;
    m_bar->setGeometry(0, 0, width(), barHeight);
    // The body slides up under the bar by as much as the header is closed.
    m_body->setGeometry(0, barHeight - (m_plan.maxExtent - m_extent), width(), m_plan.maxExtent - barHeight);
}

bool CollapsingHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        for (const QPointer<QAbstractScrollArea> &area : std::as_const(m_areas))
            if (area && area->viewport() == watched)
                wheelAtTop(area->verticalScrollBar(), *static_cast<QWheelEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void CollapsingHeader::wheelAtTop(QScrollBar *bar, const QWheelEvent &event)
{
    // A list at its top moves no more: a wheel up there still opens the header.
    if (event.angleDelta().y() > 0 && bar->value() <= bar->minimum()) setExtent(m_plan.maxExtent);
}

void CollapsingHeader::wheelEvent(QWheelEvent *event)
{
    for (const QPointer<QAbstractScrollArea> &area : std::as_const(m_areas)) {
        if (area && area->isVisible()) {
            wheelAtTop(area->verticalScrollBar(), *event);
            QCoreApplication::sendEvent(area->verticalScrollBar(), event);
            return;
        }
    }
    event->ignore();
}

} // namespace kx
