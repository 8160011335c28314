#pragma once
// Drawing shared by widgets and list delegates: each function paints into
// the given rectangle with the painter's state saved and restored.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QFont;
class QPainter;
class QPainterPath;

namespace kx {

enum class CategoryIconType;

namespace paint {

// At most `maxLines` lines of `text` within `width` (breaking at words, else
// anywhere), the last cut with an ellipsis when more would follow. Only a
// prefix of the text is laid out, as much as the lines can hold
// (previewChars), so a long text costs what a short one does.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines);
// One line of `text` within `width`, cut with an ellipsis; also only its
// prefix is looked at.
QString elideLine(const QString &text, const QFont &font, int width);
// How many characters of a text `maxLines` lines of `width` pixels can
// show: one a pixel, which no printing character is narrower than.
qsizetype previewChars(int width, int maxLines);
// The first `chars` characters of `text`, not splitting a surrogate pair,
// and an ellipsis after them when more of the text follows.
QString shortened(QStringView text, qsizetype chars);

// An arc along the ellipse of `r`, from `startDegrees` (0 = three o'clock,
// counter-clockwise) over `spanDegrees`, with round caps: a loading ring.
void spinnerRing(QPainter &p, const QRectF &r, const QColor &color, qreal strokeWidth, int startDegrees,
                 int spanDegrees = 270);

// A tag's shape in the square of side min(width, height) at `r`'s top left
// corner (the star overhangs it on the right and bottom); Empty is a square.
QPainterPath categoryShapePath(CategoryIconType type, const QRectF &r);
void categoryShape(QPainter &p, CategoryIconType type, const QRectF &r, const QColor &color);

struct AvatarLook {
    QImage image;            // drawn fitted whole inside the circle when set (see cover)
    QString initials;        // drawn when there is no image
    QColor background;       // fills the circle; none when invalid
    QColor foreground;       // the initials
    QColor border;           // a one-point ring; none when invalid
    QString badge;           // a count badge at the top right; none when empty
    bool cover = false;      // the image fills the whole circle, cut at its edges
    qreal fontPixelSize = 0; // of the initials; 0: 0.4 of the side
    bool boldInitials = false;
};

// The largest circle centred in `r`, then the badge over its top right.
void avatarCircle(QPainter &p, const QRectF &r, const AvatarLook &look);

// A red rounded badge with white bold text whose top right corner is
// `topRight`; at least as wide as it is high.
void countBadge(QPainter &p, const QPointF &topRight, const QString &text, const QFont &base);

// The pop-over's downward pointer: the triangle (0, 0), (20, 0), (10, 8)
// from `topLeft`.
void overlayPointer(QPainter &p, const QPointF &topLeft, const QColor &color);

} // namespace paint
} // namespace kx
