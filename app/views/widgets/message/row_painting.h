#pragma once
// What the message list draws on every scroll, made cheap to draw again:
// bubbles from pieces rendered once per look, plain Bodies laid out once and
// drawn as laid out, and a scroll bar of plain fills.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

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
//
// A long text is laid out in pieces, each of at most kPieceLines lines and
// kPieceChars characters and ending where a line does, and only as many
// pieces as asked for: a text of any length costs what its shown part does.
class PlainBody {
public:
    static constexpr int kPieceLines = 30;   // a screenful of the list
    static constexpr int kPieceChars = 4096; // what those lines hold at the widest

    // The first `pieces` pieces of `text`. Those of `earlier` are taken as
    // they are when it is the same text in the same font at the same width.
    PlainBody(const QString &text, const QFont &font, int width, int pieces = 1, const PlainBody *earlier = nullptr);
    QRect bounds() const { return m_bounds; }
    // Whether more of the text follows the pieces laid out.
    bool more() const { return m_more; }
    int pieces() const { return int(m_pieces.size()); }
    // A piece's characters of the text, and the box of its lines.
    QString pieceText(int piece) const;
    QRect pieceRect(int piece) const { return m_pieces[size_t(piece)].rect; }
    // Whether it is `text` laid out in `font` at `width` (in `pieces` pieces).
    bool isFor(const QString &text, const QFont &font, int width) const
    {
        return m_width == width && m_text == text && m_font == font;
    }
    bool isFor(const QString &text, const QFont &font, int width, int pieces) const
    {
        return isFor(text, font, width)
               && (m_pieces.size() == size_t(pieces) || (!m_more && m_pieces.size() < size_t(pieces)));
    }
    // With the painter's pen, the top left of the text at `at`; only the
    // lines reaching into `clip` (the painter's coordinates) when it is valid.
    void draw(QPainter &p, const QPoint &at, const QRectF &clip = QRectF()) const;
    // One piece, its text's origin at `at`.
    void drawPiece(QPainter &p, int piece, const QPoint &at, const QRectF &clip = QRectF()) const;

private:
    struct Piece {
        std::shared_ptr<const QTextLayout> layout;
        qsizetype start = 0;
        qsizetype length = 0;
        QRect rect;
        qreal bottom = 0; // of its last line, unrounded
        qreal used = 0;   // its widest line
    };
    std::vector<Piece> m_pieces;
    QRect m_bounds;
    QString m_text;
    QFont m_font;
    int m_width;
    bool m_more = false;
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
    qsizetype size() const { return m_pixmaps.size(); }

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
