/*
 * Draws chat bubbles, wrapped plain text, small repeated marks and scroll bars while avoiding
 * repeated work. paintBubble assembles a bubble from a small sample kept by lookOf, or falls back
 * to the path from bubbleOutline when pixels cannot be copied one to one. PlainBody lays text out
 * piece by piece and can take over the finished pieces of an earlier body. Stamps keeps rendered
 * pixmaps by key, and FlatScrollBar takes over the paint event of its bar. The bubble caches are
 * function statics without locks, so these functions must be called from one thread.
 */
#include "views/widgets/message/row_painting.h"

#include "config/app_theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextLine>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace kx {

namespace {

constexpr qreal kRadius = 16;
// A corner piece: the arc and its antialiased pixels, and a little beyond.
constexpr int kCorner = 18;
// The rendered bubble: two corners and one straight pixel between them.
constexpr int kSample = 2 * kCorner + 1;

// Uniting the rounded rect with a square of the radius's size fills the notch at one bottom corner
// and leaves the other three round.
QPainterPath makeOutline(const QRectF &r, bool squareBottomRight)
{
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    QPainterPath corner;
    const qreal s = kRadius;
    corner.addRect(squareBottomRight ? QRectF(r.right() - s, r.bottom() - s, s, s)
                                     : QRectF(r.left(), r.bottom() - s, s, s));
    return path.united(corner);
}

// One colour over `length` pixels from `offset`, across an edge strip.
struct Run {
    int offset;
    int length;
    QColor color;
};

// The pieces of one look: the rendered bubble, and its straight strips as
// runs of one colour, from the outside in.
struct Look {
    QImage sample;
    std::vector<Run> top, bottom, left, right;
    QColor middle;
};

// Reads one line of pixels through the sample's straight middle, where a strip looks the same
// along its whole length. With an opaque one-pixel pen, the top strip becomes a run of 1 pixel in
// the pen's colour and a run of 17 in the fill's. Without a pen, the outer pixel is half covered
// and becomes a translucent run.
std::vector<Run> runsOf(const QImage &image, int from, int to, bool alongY)
{
    std::vector<Run> runs;
    for (int i = from; i < to; ++i) {
        const QColor c = alongY ? image.pixelColor(kCorner, i) : image.pixelColor(i, kCorner);
        if (!runs.empty() && runs.back().color == c)
            ++runs.back().length;
        else
            runs.push_back({i - from, 1, c});
    }
    // Offsets were fixed while collecting, so removing transparent runs does not shift the others.
    std::erase_if(runs, [](const Run &r) { return r.color.alpha() == 0; });
    return runs;
}

// The key must hold whatever changes the rendered pixels; a pen property missing from it would be
// drawn with another pen's look. The reference stays good until a later call empties the map, so
// use it before asking for another look.
const Look &lookOf(const QColor &fill, const QPen &pen, bool squareBottomRight)
{
    using Key = std::tuple<QRgb, QRgb, int, qreal, bool>;
    static std::map<Key, Look> looks;
    const Key key{fill.rgba(), pen.color().rgba(), int(pen.style()), pen.widthF(), squareBottomRight};
    if (const auto kept = looks.find(key); kept != looks.end()) return kept->second;
    if (looks.size() > 64) looks.clear();
    Look look;
    look.sample = QImage(kSample, kSample, QImage::Format_ARGB32_Premultiplied);
    look.sample.fill(Qt::transparent);
    {
        // The inner block ends this painter before the sample's pixels are read.
        QPainter q(&look.sample);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(pen);
        q.setBrush(fill);
        // The same half-pixel inset as in paintBubble's path branch, so both ways put the outline
        // on the same pixels.
        q.drawPath(makeOutline(QRectF(0, 0, kSample, kSample).adjusted(0.5, 0.5, -0.5, -0.5), squareBottomRight));
    }
    look.top = runsOf(look.sample, 0, kCorner, true);
    look.bottom = runsOf(look.sample, kSample - kCorner, kSample, true);
    look.left = runsOf(look.sample, 0, kCorner, false);
    look.right = runsOf(look.sample, kSample - kCorner, kSample, false);
    look.middle = look.sample.pixelColor(kCorner, kCorner);
    return looks.emplace(key, std::move(look)).first->second;
}

// Copying pieces pixel for pixel needs a plain shift by whole pixels on a device with a pixel
// ratio of 1. A scaled, rotated or fractionally shifted painter would blur the pieces or open
// seams between them.
bool unscaled(const QPainter &p)
{
    const QTransform &t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())
           && p.device() && p.device()->devicePixelRatio() == 1.0;
}

} // namespace

QPainterPath bubbleOutline(const QRectF &r, bool squareBottomRight)
{
    // Bubbles of one size share one outline: the union is made once.
    static QHash<quint64, QPainterPath> shapes; // by size in half pixels, and corner
    const auto half = [](qreal v) { return quint64(std::max<qint64>(0, qRound64(v * 2))) & 0x7fffffff; };
    // Width takes the bits from 32 up, height bits 1 to 31 and the corner bit 0; the mask in half
    // keeps them apart. A 200 by 50 bubble with a square right corner gives 400 << 32 | 100 << 1 |
    // 1. Outlines are stored at the origin and moved to the rect on return.
    const quint64 key = half(r.width()) << 32 | half(r.height()) << 1 | (squareBottomRight ? 1 : 0);
    if (const auto kept = shapes.constFind(key); kept != shapes.cend()) return kept->translated(r.topLeft());
    if (shapes.size() > 512) shapes.clear();
    return shapes.insert(key, makeOutline(QRectF(QPointF(0, 0), r.size()), squareBottomRight))->translated(r.topLeft());
}

void paintBubble(QPainter &p, const QRect &bubble, const QColor &fill, const QPen &pen, bool squareBottomRight)
{
    // The painter's pen and brush stay changed after the call; a caller that needs its own must
    // set them again.
    p.setPen(pen);
    p.setBrush(fill);
    // Below 37 pixels either way there is no room for two 18-pixel corners with a straight pixel
    // between them.
    if (bubble.width() < kSample || bubble.height() < kSample || !unscaled(p)) {
        p.drawPath(bubbleOutline(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), squareBottomRight));
        return;
    }
    const Look &look = lookOf(fill, pen, squareBottomRight);
    const int x = bubble.left(), y = bubble.top(), w = bubble.width(), h = bubble.height();
    const int far = kSample - kCorner;
    p.drawImage(QPoint(x, y), look.sample, QRect(0, 0, kCorner, kCorner));
    p.drawImage(QPoint(x + w - kCorner, y), look.sample, QRect(far, 0, kCorner, kCorner));
    p.drawImage(QPoint(x, y + h - kCorner), look.sample, QRect(0, far, kCorner, kCorner));
    p.drawImage(QPoint(x + w - kCorner, y + h - kCorner), look.sample, QRect(far, far, kCorner, kCorner));
    // Corners, strips and middle meet without overlapping, which matters for translucent colours:
    // a pixel filled twice would come out darker. A 100 by 60 bubble has strips 64 pixels across
    // and 24 down.
    const int across = w - 2 * kCorner, down = h - 2 * kCorner;
    for (const Run &r : look.top) p.fillRect(QRect(x + kCorner, y + r.offset, across, r.length), r.color);
    // Offsets of the bottom and right runs count from sample pixel 19, which lands 18 pixels
    // before the bubble's far edge.
    for (const Run &r : look.bottom)
        p.fillRect(QRect(x + kCorner, y + h - kCorner + r.offset, across, r.length), r.color);
    for (const Run &r : look.left) p.fillRect(QRect(x + r.offset, y + kCorner, r.length, down), r.color);
    for (const Run &r : look.right) p.fillRect(QRect(x + w - kCorner + r.offset, y + kCorner, r.length, down), r.color);
    if (look.middle.alpha()) p.fillRect(QRect(x + kCorner, y + kCorner, across, down), look.middle);
}

PlainBody::PlainBody(const QString &text, const QFont &font, int width, int pieces, const PlainBody *earlier)
    : m_text(text)
    , m_font(font)
    , m_width(width)
{
    const QFontMetricsF fm(font);
    // Lines a leading apart, each on a whole pixel, across the pieces.
    const qreal leading = fm.leading();
    // Starts one leading above the origin so that the first line, placed a leading further down,
    // lands on 0.
    qreal height = -leading;
    qreal used = 0;
    qsizetype start = 0;
    bool ended = text.isEmpty();
    // Finished pieces are shared, not laid out again, and the running height, width and start
    // continue from the last one taken. When fewer pieces are asked for than the earlier body has,
    // the rest is left out and more() turns true.
    if (earlier && earlier->isFor(text, font, width)) {
        for (const Piece &piece : earlier->m_pieces) {
            if (int(m_pieces.size()) >= pieces) break;
            m_pieces.push_back(piece);
            height = piece.bottom;
            used = std::max(used, piece.used);
            start = piece.start + piece.length;
        }
        ended = !earlier->m_more && m_pieces.size() == earlier->m_pieces.size();
    }
    while (!ended && int(m_pieces.size()) < std::max(1, pieces)) {
        // As drawText takes a text: the first of its length variants, line
        // feeds as line breaks, tabs and returns as spaces.
        qsizetype end = std::min(text.size(), start + kPieceChars);
        // Keeps a surrogate pair whole; the character moves to the next piece.
        if (end < text.size() && text[end - 1].isHighSurrogate()) --end;
        QString shown = text.mid(start, end - start);
        if (const qsizetype variant = shown.indexOf(QChar(0x9C)); variant >= 0) {
            shown.truncate(variant);
            end = start + variant;
            ended = true;
        }
        // Cut inside the text: the last line may end at the cut, not where
        // the text would wrap, and goes to the next piece.
        const bool cut = !ended && end < text.size();
        // One character replaces one, so positions in the layout still match positions in the
        // original text, on which start, length and pieceText rely.
        for (QChar &c : shown) {
            if (c == QLatin1Char('\n'))
                c = QChar::LineSeparator;
            else if (c == QLatin1Char('\t') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        }
        auto layout = std::make_shared<QTextLayout>(shown, font);
        layout->setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout->setTextOption(option);
        // The lines' ends: a piece ends where one of them does.
        std::vector<qsizetype> ends;
        // Lays out from the current height and may run twice for one piece, hence the cleared
        // ends. Each line starts on a whole pixel: with a leading of 0.5 and a line height of
        // 15.2, the first line is at 0 and the second at ceil(15.7) = 16.
        const auto layOut = [&](int maxLines) {
            ends.clear();
            qreal y = height, pieceUsed = 0, top = 0;
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                y = std::ceil(y + leading);
                if (ends.empty()) top = y;
                line.setPosition(QPointF(0, y));
                y += line.height();
                pieceUsed = std::max(pieceUsed, line.naturalTextWidth());
                ends.push_back(line.textStart() + line.textLength());
                if (int(ends.size()) >= maxLines) break;
            }
            layout->endLayout();
            return std::tuple{top, y, pieceUsed};
        };
        auto [top, bottom, pieceUsed] = layOut(kPieceLines);
        qsizetype length = ends.empty() ? 0 : ends.back();
        // If 4096 characters fill twelve lines and the eleventh ends at 3800, the piece keeps 3800
        // and the next one starts there. The text is shortened and laid out again so that the
        // dropped line is not drawn twice. A single line is kept, since dropping it would leave
        // nothing.
        if (cut && length == shown.size() && ends.size() > 1) {
            length = ends[ends.size() - 2];
            layout->setText(shown.left(length));
            std::tie(top, bottom, pieceUsed) = layOut(kPieceLines);
        }
        // A piece without characters would not advance start, and the loop would not end.
        if (length <= 0) break;
        m_pieces.push_back({std::move(layout), start, length,
                            QRectF(0, top, pieceUsed, std::max<qreal>(0, bottom - top)).toAlignedRect(), bottom,
                            pieceUsed});
        // The unrounded bottom is carried over, so the next piece's first line is spaced like any
        // line within a piece.
        height = bottom;
        used = std::max(used, pieceUsed);
        start += length;
        ended = ended || start >= text.size();
    }
    m_more = !ended;
    // Covers only the pieces laid out so far, so the bounds grow when a body with more pieces
    // replaces this one.
    m_bounds = text.isEmpty() ? QRect() : QRectF(0, 0, used, std::max<qreal>(0, height)).toAlignedRect();
}

// Returns the original characters, with the tabs and line feeds that were replaced for drawing.
// The index must be below pieces(); it is not checked.
QString PlainBody::pieceText(int piece) const
{
    const Piece &p = m_pieces[size_t(piece)];
    return m_text.mid(p.start, p.length);
}

void PlainBody::drawPiece(QPainter &p, int piece, const QPoint &at, const QRectF &clip) const
{
    // Lines already hold their height within the whole text, so every piece is drawn at the same
    // origin, not at its own top.
    m_pieces[size_t(piece)].layout->draw(&p, at, {}, clip);
}

void PlainBody::draw(QPainter &p, const QPoint &at, const QRectF &clip) const
{
    for (int i = 0; i < pieces(); ++i) {
        if (clip.isValid() && !clip.intersects(QRectF(pieceRect(i).translated(at)).adjusted(0, -1, 0, 1))) continue;
        drawPiece(p, i, at, clip);
    }
}

void Stamps::draw(QPainter &p, const QRect &at, const QString &key, const Render &render)
{
    const QTransform &t = p.worldTransform();
    // An empty rect has no pixmap to keep, and a stamp copied through a scaling or rotating
    // painter would be resampled. Both are rendered directly, with the painter's state restored
    // afterwards.
    if (at.isEmpty() || t.type() > QTransform::TxTranslate) {
        p.save();
        p.translate(at.topLeft());
        render(p, QRect(QPoint(0, 0), at.size()));
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Size and pixel ratio join the key because they decide the pixmap: key "a" at 40 by 40 with
    // ratio 2 is an 80 by 80 pixmap under "a\n40x40@2". A later draw does not call render, so
    // whatever else changes the picture must be part of the caller's key.
    const QString full = key + QLatin1Char('\n') + QString::number(at.width()) + QLatin1Char('x')
                         + QString::number(at.height()) + QLatin1Char('@') + QString::number(dpr);
    auto found = m_pixmaps.constFind(full);
    if (found == m_pixmaps.cend()) {
        // Senders and icons of one chat: a few dozen at most.
        if (m_pixmaps.size() >= 512) m_pixmaps.clear();
        QPixmap pixmap(at.size() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        // A new pixmap's content is undefined, so it is cleared before the mark is drawn on it.
        pixmap.fill(Qt::transparent);
        {
            QPainter q(&pixmap);
            q.setRenderHints(p.renderHints());
            render(q, QRect(QPoint(0, 0), at.size()));
        }
        found = m_pixmaps.insert(full, pixmap);
    }
    p.drawPixmap(at.topLeft(), *found);
}

FlatScrollBar::FlatScrollBar(std::function<QColor()> groove, QObject *parent)
    : QObject(parent)
    , m_groove(std::move(groove))
{}

void FlatScrollBar::install(QScrollBar *bar, std::function<QColor()> groove)
{
    // Painted whole and opaque: nothing behind it is painted first.
    bar->setAttribute(Qt::WA_OpaquePaintEvent);
    // The bar is the filter's parent and deletes it, so the caller has nothing to keep.
    bar->installEventFilter(new FlatScrollBar(std::move(groove), bar));
}

// Other events return false and reach the bar as usual. A paint event returns true, which keeps
// the bar's own painting from covering this one.
bool FlatScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *bar = qobject_cast<QScrollBar *>(watched);
    if (!bar || event->type() != QEvent::Paint) return false;
    QStyleOptionSlider opt;
    // The bar's current state is copied into the option so that the style reports the same slider
    // and button rects it uses for the mouse.
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    if (opt.orientation == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    const auto part = [&](QStyle::SubControl control) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, control, bar);
    };
    // Opaque colours only: they fill without blending.
    const QColor groove = m_groove();
    const auto over = [&](const QColor &c, qreal a) { return AppTheme::over(groove, c, a); };
    const bool dark = AppTheme::current().dark;
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor handle =
        dark ? over(ink, bar->isSliderDown() ? 0.45 : 0.3) : over(AppTheme::primary, bar->isSliderDown() ? 0.6 : 0.4);
    QPainter p(bar);
    p.fillRect(bar->rect(), groove);
    // A bar with nothing to scroll shows its groove alone.
    if (bar->maximum() > bar->minimum()) {
        const bool vertical = opt.orientation == Qt::Vertical;
        const QRect slider = part(QStyle::SC_ScrollBarSlider);
        // A quarter of the thickness is left free on each side: a 16-pixel slider gives a handle 8
        // wide, with an end radius of 3.
        const int inset = std::max(1, (vertical ? slider.width() : slider.height()) / 4);
        const QRect h = vertical ? slider.adjusted(inset, 1, -inset, -1) : slider.adjusted(1, inset, -1, -inset);
        const int r = std::min(3, std::min(h.width(), h.height()) / 2);
        // Round ends drawn small; the long middle is one plain fill.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        if (vertical) {
            p.drawRoundedRect(QRect(h.left(), h.top(), h.width(), 2 * r), r, r);
            // QRect's bottom is its last pixel, hence the + 1: a handle from 10 to 49 with radius
            // 3 gets its lower cap on 44 to 49. The plain fill then covers the inner half of both
            // caps.
            p.drawRoundedRect(QRect(h.left(), h.bottom() - 2 * r + 1, h.width(), 2 * r), r, r);
            p.fillRect(h.adjusted(0, r, 0, -r), handle);
        } else {
            p.drawRoundedRect(QRect(h.left(), h.top(), 2 * r, h.height()), r, r);
            p.drawRoundedRect(QRect(h.right() - 2 * r + 1, h.top(), 2 * r, h.height()), r, r);
            p.fillRect(h.adjusted(r, 0, -r, 0), handle);
        }
        p.setBrush(over(ink, 0.55));
        for (const auto control : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
            const QRectF box = part(control);
            // Styles without step buttons give an empty rect, and no arrow is drawn.
            if (box.isEmpty()) continue;
            const bool towardsStart = control == QStyle::SC_ScrollBarSubLine;
            // The arrow is 2s wide at its base and s deep, centred in the button: a 16-pixel
            // button gets one 8 by 4, its tip towards the end it steps to.
            const qreal s = std::min(box.width(), box.height()) / 4;
            const QPointF c = box.center();
            QPolygonF arrow;
            if (vertical)
                arrow << QPointF(c.x() - s, c.y() + (towardsStart ? s / 2 : -s / 2))
                      << QPointF(c.x() + s, c.y() + (towardsStart ? s / 2 : -s / 2))
                      << QPointF(c.x(), c.y() + (towardsStart ? -s / 2 : s / 2));
            else
                arrow << QPointF(c.x() + (towardsStart ? s / 2 : -s / 2), c.y() - s)
                      << QPointF(c.x() + (towardsStart ? s / 2 : -s / 2), c.y() + s)
                      << QPointF(c.x() + (towardsStart ? -s / 2 : s / 2), c.y());
            p.drawPolygon(arrow);
        }
    }
    return true;
}

} // namespace kx
