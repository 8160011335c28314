/*
 * Lays out short texts and draws the shapes, circles and badges that widgets and delegates share.
 * The text functions cut their input to a bounded prefix before they measure it. avatarCircle
 * first asks AvatarSprites, which renders a face through drawAvatarCircle into a pixmap and copies
 * that; if the painter is turned or scaled it calls drawAvatarCircle directly. The count badge is
 * drawn afterwards and is not part of the sprite. The sprites live in one static cache of pixmaps
 * without a lock, so painting has to stay on the GUI thread.
 */
#include "views/paint/painters.h"

#include "config/size_config.h"
#include "views/widgets/others/category_item.h"

#include <QFontMetrics>
#include <QHash>
#include <QPixmap>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <optional>

namespace kx::paint {

// Widened to qsizetype before the product, so large values do not overflow an int. A width of 200
// with 3 lines gives 600; a negative width or line count gives 0.
qsizetype previewChars(int width, int maxLines) { return qsizetype(std::max(0, width)) * std::max(0, maxLines); }

QString shortened(QStringView text, qsizetype chars)
{
    if (text.size() <= chars) return text.toString();
    qsizetype n = std::max<qsizetype>(0, chars);
    // Keeping a high surrogate without its partner would leave half a character, so it is dropped
    // as well: with chars 3 and an emoji in units 2 and 3, two units remain. A negative count
    // leaves the ellipsis alone.
    if (n > 0 && text[n - 1].isHighSurrogate()) --n;
    return text.left(n).toString() + QChar(0x2026);
}

QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    // What the lines can hold and one character more, so a cut text always
    // runs past the last line (and ends in the ellipsis).
    QString flat = shortened(text, previewChars(width, maxLines) + 1);
    // QTextLayout breaks a line at a line separator but not at a newline. The swap is one
    // character for one, so the positions used below still fit flat.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool last = i == maxLines - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < flat.size()) {
            // Elides from the start of this line to the end of flat, not just the part that
            // fitted, so that there is something to cut. simplified() also turns line separators
            // into spaces, which lets the following paragraphs run on in the last line.
            lines << QFontMetrics(font).elidedText(flat.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        } else {
            lines << flat.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

QString elideLine(const QString &text, const QFont &font, int width)
{
    if (text.isEmpty() || width <= 0) return {};
    return QFontMetrics(font).elidedText(shortened(text, previewChars(width, 1) + 1), Qt::ElideRight, width);
}

void spinnerRing(QPainter &p, const QRectF &r, const QColor &color, qreal strokeWidth, int startDegrees,
                 int spanDegrees)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // QPainter takes arc angles in sixteenths of a degree: a span of 270 becomes 4320.
    p.drawArc(r, startDegrees * 16, spanDegrees * 16);
    p.restore();
}

QPainterPath categoryShapePath(CategoryIconType type, const QRectF &r)
{
    // Coordinates from the square's top left corner, as the tag table's
    // shapes were drawn: the star reaches 7.5 % past the right and bottom
    // edges, and the square (also the white Empty tag) sits inset.
    QPainterPath path;
    const qreal w = std::min(r.width(), r.height());
    const qreal h = w;
    const QPointF o = r.topLeft();
    auto at = [&](qreal x, qreal y) { return QPointF(o.x() + x, o.y() + y); };
    switch (type) {
    case CategoryIconType::Circle: path.addEllipse(at(w / 2, w / 2), w / 2, w / 2); break;
    case CategoryIconType::Triangle:
        path.moveTo(at(w / 2, 0));
        path.lineTo(at(0, h));
        path.lineTo(at(w, h));
        path.closeSubpath();
        break;
    case CategoryIconType::Star: {
        // For w = 20 the star is 21.5 across with a radius of 10.75, so its first tip lies at
        // (21.5, 10.75). Each turn of the loop adds a tip at angle a and then an inner corner at
        // half the radius, 36 degrees further on. The first tip repeats the starting point, as a
        // is 0 there.
        const qreal s = 1.075 * w;
        const qreal radius = s / 2;
        path.moveTo(at(s, radius));
        for (int i = 0; i < 5; ++i) {
            const qreal a = i * 2 * M_PI / 5;
            path.lineTo(at(radius + radius * std::cos(a), radius + radius * std::sin(a)));
            path.lineTo(at(radius + radius / 2 * std::cos(a + M_PI / 5), radius + radius / 2 * std::sin(a + M_PI / 5)));
        }
        path.closeSubpath();
        break;
    }
    case CategoryIconType::Heart:
        // Runs from the notch down the left side to the tip at (w / 2, h) and back up the right
        // side. The right half mirrors the left, w / 28 against 27 * w / 28 for instance, so a
        // control point changed on one side needs its counterpart changed too.
        path.moveTo(at(w / 2, h / 5));
        path.cubicTo(at(5 * w / 14, 0), at(0, h / 15), at(w / 28, 2 * h / 5));
        path.cubicTo(at(w / 14, 2 * h / 3), at(3 * w / 7, 5 * h / 6), at(w / 2, h));
        path.cubicTo(at(4 * w / 7, 5 * h / 6), at(13 * w / 14, 2 * h / 3), at(27 * w / 28, 2 * h / 5));
        path.cubicTo(at(w, h / 15), at(9 * w / 14, 0), at(w / 2, h / 5));
        path.closeSubpath();
        break;
    case CategoryIconType::Square:
    case CategoryIconType::Empty: path.addRect(QRectF(at(0.85, 0.85), QSizeF(0.85 * w, 0.85 * w))); break;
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

namespace {

// Draws the fill, then the picture or else the initials, then the ring, so that the ring covers
// the cut edge of the picture. Initials are ignored while there is an image.
void drawAvatarCircle(QPainter &p, const QRectF &circle, const AvatarLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (look.background.isValid()) p.fillPath(clip, look.background);
    if (!look.image.isNull()) {
        p.save();
        p.setClipPath(clip);
        // A picture of 100 by 50 in a circle of 40 becomes 80 by 40 with cover, and the clip cuts
        // its sides; without cover it becomes 40 by 20 and the background shows above and below.
        const QSizeF fitted =
            QSizeF(look.image.size())
                .scaled(circle.size(), look.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        p.drawImage(QRectF(circle.center().x() - fitted.width() / 2, circle.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height()),
                    look.image);
        p.restore();
    } else if (!look.initials.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(std::max(1, int(look.fontPixelSize > 0 ? look.fontPixelSize : circle.width() * 0.4)));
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
}

// Lists draw the same few faces in every row they paint: each face is drawn
// once per look, size, scale and quarter-pixel offset, then copied.
class AvatarSprites {
public:
    static AvatarSprites &instance()
    {
        static AvatarSprites sprites;
        return sprites;
    }

    // False when the painter cannot take a copy unchanged (turned or scaled).
    bool draw(QPainter &p, const QRectF &circle, const AvatarLook &look)
    {
        const QTransform t = p.combinedTransform();
        if (t.type() > QTransform::TxTranslate || !p.device()) return false;
        const qreal dpr = p.device()->devicePixelRatioF();
        const QPointF at = t.map(circle.topLeft());
        // The position is split into a whole pixel and a rest rounded to quarters, so one sprite
        // serves every row with the same rest. An x of 10.3 gives 10 and 0.25; 10.9 gives 10 and
        // 1, so the rest can reach a full pixel. The 3 added to the sprite's side covers this and
        // the margins.
        const QPoint whole(qFloor(at.x()), qFloor(at.y()));
        const QPointF sub(std::round((at.x() - whole.x()) * 4) / 4, std::round((at.y() - whole.y()) * 4) / 4);
        SpriteKey key;
        // cacheKey stands for the image's contents without comparing pixels. Copies of one QImage
        // share it, but decoding the same picture again gives a new key and so a new sprite.
        key.image = look.image.cacheKey();
        key.initials = look.initials;
        key.background = look.background.isValid() ? std::optional(look.background.rgba()) : std::nullopt;
        key.foreground = look.foreground.isValid() ? std::optional(look.foreground.rgba()) : std::nullopt;
        key.border = look.border.isValid() ? std::optional(look.border.rgba()) : std::nullopt;
        key.cover = look.cover;
        key.bold = look.boldInitials;
        key.fontPixelSize = look.fontPixelSize;
        key.width = circle.width();
        key.dpr = dpr;
        key.subX = sub.x();
        key.subY = sub.y();
        if (look.image.isNull() && !look.initials.isEmpty()) key.font = p.font();
        auto found = m_sprites.constFind(key);
        if (found == m_sprites.constEnd()) {
            // A pixel of room on every side for the ring's outer half.
            const QSize side(qCeil(circle.width()) + 3, qCeil(circle.height()) + 3);
            // The pixmap is sized in device pixels: a circle of 40 needs 43, which is 86 at a
            // ratio of 2. With the ratio set before painting, q works in the same logical units as
            // p.
            QPixmap sprite(side * dpr);
            sprite.setDevicePixelRatio(dpr);
            sprite.fill(Qt::transparent);
            {
                // The block ends q before the pixmap is copied into the hash, so no painter is
                // still active on it.
                QPainter q(&sprite);
                q.setFont(p.font());
                q.setRenderHints(p.renderHints());
                drawAvatarCircle(q, QRectF(sub + QPointF(1, 1), circle.size()), look);
            }
            // A full cache is emptied as a whole. This has to come before the insert, or found
            // would point into a cleared hash.
            if (m_sprites.size() >= kMaxSprites) m_sprites.clear();
            found = m_sprites.insert(key, sprite);
        }
        p.save();
        // whole is already mapped to the painter's final coordinates; with the transform left in
        // place the translation would count twice. The one pixel taken off matches the margin
        // inside the sprite.
        p.resetTransform();
        p.drawPixmap(whole - QPoint(1, 1), *found);
        p.restore();
        return true;
    }

private:
    // Everything the sprite is drawn from.
    struct SpriteKey {
        qint64 image = 0;
        QString initials;
        std::optional<QRgb> background, foreground, border;
        bool cover = false;
        bool bold = false;
        qreal fontPixelSize = 0, width = 0, dpr = 1, subX = 0, subY = 0;
        std::optional<QFont> font; // only where initials are drawn in it
        // Compares each member, so anything more that drawAvatarCircle comes to read from the look
        // needs a field here, filled in draw and added to the hash. Otherwise two different looks
        // would share a sprite.
        bool operator==(const SpriteKey &) const = default;
        friend size_t qHash(const SpriteKey &k, size_t seed = 0)
        {
            // A missing colour hashes as bit 32, which no 32-bit colour can reach, so it stays
            // apart from a fully transparent black of 0.
            const auto colour = [](const std::optional<QRgb> &c) { return c ? quint64(*c) : quint64(1) << 32; };
            return qHashMulti(seed, k.image, k.initials, colour(k.background), colour(k.foreground), colour(k.border),
                              k.cover, k.bold, k.fontPixelSize, k.width, k.dpr, k.subX, k.subY,
                              k.font ? qHash(*k.font) : size_t(0));
        }
    };
    static constexpr qsizetype kMaxSprites = 256;
    QHash<SpriteKey, QPixmap> m_sprites;
};

} // namespace

void avatarCircle(QPainter &p, const QRectF &r, const AvatarLook &look)
{
    const qreal side = std::min(r.width(), r.height());
    const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    // An empty rectangle gets no circle, but a badge is still drawn at its corner.
    if (side > 0 && !AvatarSprites::instance().draw(p, circle, look)) drawAvatarCircle(p, circle, look);
    if (!look.badge.isEmpty()) countBadge(p, circle.topRight(), look.badge, p.font());
}

void countBadge(QPainter &p, const QPointF &topRight, const QString &text, const QFont &base)
{
    QFont f = base;
    f.setPixelSize(SizeConfig::badgeFont);
    f.setBold(true);
    const int h = SizeConfig::badgeHeight;
    // The minimum of h keeps a short text in a round badge. A longer one grows to the left, since
    // the right edge is fixed at topRight.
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

void overlayPointer(QPainter &p, const QPointF &topLeft, const QColor &color)
{
    QPainterPath path;
    path.moveTo(topLeft);
    path.lineTo(topLeft + QPointF(20, 0));
    path.lineTo(topLeft + QPointF(10, 8));
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
}

} // namespace kx::paint
