#include "views/paint/painters.h"

#include "config/size_config.h"
#include "views/widgets/others/category_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace kx::paint {

void spinnerRing(QPainter &p, const QRectF &r, const QColor &color, qreal strokeWidth, int startDegrees,
                 int spanDegrees)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, startDegrees * 16, spanDegrees * 16);
    p.restore();
}

QPainterPath categoryShapePath(CategoryIconType type, const QRectF &r)
{
    QPainterPath path;
    const QPointF c = r.center();
    const qreal s = std::min(r.width(), r.height());
    switch (type) {
    case CategoryIconType::Circle: path.addEllipse(c, s / 2, s / 2); break;
    case CategoryIconType::Square: path.addRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s)); break;
    case CategoryIconType::Triangle:
        path.moveTo(c.x(), c.y() - s / 2);
        path.lineTo(c.x() + s / 2, c.y() + s / 2);
        path.lineTo(c.x() - s / 2, c.y() + s / 2);
        path.closeSubpath();
        break;
    case CategoryIconType::Star:
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 == 0) ? s / 2 : s / 5;
            const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
            const QPointF pt(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        break;
    case CategoryIconType::Heart: {
        const qreal x = c.x() - s / 2, y = c.y() - s / 2;
        path.moveTo(x + s / 2, y + s * 0.95);
        path.cubicTo(x - s * 0.1, y + s * 0.5, x + s * 0.1, y - s * 0.05, x + s / 2, y + s * 0.25);
        path.cubicTo(x + s * 0.9, y - s * 0.05, x + s * 1.1, y + s * 0.5, x + s / 2, y + s * 0.95);
        break;
    }
    case CategoryIconType::Empty: break;
    }
    return path;
}

void categoryShape(QPainter &p, CategoryIconType type, const QRectF &r, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(categoryShapePath(type, r));
    p.restore();
}

void avatarCircle(QPainter &p, const QRectF &r, const AvatarLook &look)
{
    const qreal side = std::min(r.width(), r.height());
    const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (look.background.isValid()) p.fillPath(clip, look.background);
    if (!look.image.isNull()) {
        p.save();
        p.setClipPath(clip);
        const QSizeF fitted =
            QSizeF(look.image.size())
                .scaled(circle.size(), look.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        p.drawImage(QRectF(circle.center().x() - fitted.width() / 2, circle.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height()),
                    look.image);
        p.restore();
    } else if (!look.initials.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(std::max(1, int(look.fontPixelSize > 0 ? look.fontPixelSize : side * 0.4)));
        f.setBold(look.boldInitials);
        p.setFont(f);
        p.setPen(look.foreground.isValid() ? look.foreground : QColor(Qt::white));
        p.drawText(circle, Qt::AlignCenter, look.initials);
    }
    if (look.border.isValid()) {
        p.setPen(QPen(look.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    p.restore();
    if (!look.badge.isEmpty()) countBadge(p, circle.topRight(), look.badge, p.font());
}

void countBadge(QPainter &p, const QPointF &topRight, const QString &text, const QFont &base)
{
    QFont f = base;
    f.setPixelSize(SizeConfig::badgeFont);
    f.setBold(true);
    const int h = SizeConfig::badgeHeight;
    const int w = std::max(h, QFontMetrics(f).horizontalAdvance(text) + SizeConfig::gapSmall);
    const QRectF r(topRight.x() - w, topRight.y(), w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0x34, 0x3E));
    p.drawRoundedRect(r, h / 2.0, h / 2.0);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

} // namespace kx::paint
