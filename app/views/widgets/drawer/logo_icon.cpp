/*
 * Paints two green half-ovals, centred in whatever box it is given; the widget's own paint event
 * passes its whole rect to the same static function that others can call with their own painter.
 */
#include "views/widgets/drawer/logo_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kx {

LogoIcon::LogoIcon(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("kxLogoIcon"));
    setFixedSize(size, size);
}

void LogoIcon::paint(QPainter &painter, const QRectF &box)
{
    // Drawn in a 512 x 512 view box scaled to the box less 2.
    const qreal side = std::max<qreal>(0, std::min(box.width(), box.height()) - 2);
    // A box of 2 pixels or less leaves nothing to draw, and would scale the painter by zero.
    if (side <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.scale(side / 512.0, side / 512.0);
    painter.rotate(-35); // the slant of the gap
    const QRectF oval(-200, -250, 400, 500);
    const qreal gap = 28;
    QPainterPath left;
    // Each half starts at one end of its shifted oval, sweeps 180 degrees counter-clockwise and
    // closes with a straight edge at x = -28 or 28, so the gap is 56 of the 512 units.
    left.moveTo(-gap, oval.top());
    left.arcTo(oval.translated(-gap, 0), 90, 180);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(gap, oval.bottom());
    right.arcTo(oval.translated(gap, 0), 270, 180);
    right.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6A, 0xA7, 0x44));
    painter.drawPath(left);
    painter.drawPath(right);
    painter.restore();
}

void LogoIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect());
}

} // namespace kx
