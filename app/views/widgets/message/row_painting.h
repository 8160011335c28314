#pragma once
// What the message list draws on every scroll, made cheap to draw again:
// bubbles from pieces rendered once per look, plain Bodies laid out once and
// drawn as laid out, and a scroll bar of plain fills.
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QTextLayout>
#include <functional>

class QPainter;
class QScrollBar;

namespace kx {

// A rect with 16-pixel round corners but a square bottom one (right or left).
QPainterPath bubbleOutline(const QRectF &r, bool squareBottomRight);

// `bubble` filled with `fill` and outlined with `pen` (Qt::NoPen for none)
// along its edge pixels, as drawing bubbleOutline half a pixel inside it
// would. Unscaled painters get the corners copied from a small rendered
// bubble and plain fills for the rest; others get the path.
void paintBubble(QPainter &p, const QRect &bubble, const QColor &fill, const QPen &pen, bool squareBottomRight);

// A plain text word-wrapped at `width`, as QFontMetrics::boundingRect with
// Qt::TextWordWrap measures it; bounds() from the origin. Drawn as measured
// (drawText may break a right-to-left paragraph otherwise).
class PlainBody {
public:
    PlainBody(const QString &text, const QFont &font, int width);
    QRect bounds() const { return m_bounds; }
    // Whether it is `text` laid out in `font` at `width`.
    bool isFor(const QString &text, const QFont &font, int width) const
    {
        return m_width == width && m_text == text && m_layout.font() == font;
    }
    // With the painter's pen, the top left of the text at `at`.
    void draw(QPainter &p, const QPoint &at) const;

private:
    QTextLayout m_layout;
    QRect m_bounds;
    QString m_text;
    int m_width;
};

// Small marks drawn alike on many rows (an avatar, an icon): rendered once
// per key and copied. Under a scaled painter they are drawn directly.
class Stamps {
public:
    using Render = std::function<void(QPainter &, const QRect &)>;
    // Draws the stamp `key` into `at`; `render` draws it into a rect of that
    // size from the origin, the first time.
    void draw(QPainter &p, const QRect &at, const QString &key, const Render &render);
    void clear() { m_pixmaps.clear(); }

private:
    QHash<QString, QPixmap> m_pixmaps;
};

// Draws the scroll bars it is installed on with solid fills: a flat groove
// of the opaque colour `groove` gives at paint time, the handle, and small
// arrows where the style puts the step buttons. Geometry and behaviour stay
// the style's.
class FlatScrollBar : public QObject {
public:
    static void install(QScrollBar *bar, std::function<QColor()> groove);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FlatScrollBar(std::function<QColor()> groove, QObject *parent);
    std::function<QColor()> m_groove;
};

} // namespace kx
