/*
 * Draws a text whose detected words and closing expand link can be clicked. rebuild() turns the
 * text and the expanded flag into the shown string and its links, and layoutText() breaks that
 * string into lines for one width. Painting, measuring and hit testing call layoutText() first and
 * then read its lines. The layout is cached by width, with m_laidOutWidth at -1 marking it stale.
 * Links are character offsets into m_shown, so both must change together.
 */
#include "views/widgets/others/hash_taggable_text.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "views/widgets/others/hash_tag_detector.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantMap>
#include <cmath>

namespace kx {
namespace {
const QString kEllipsis = QStringLiteral("\u2026");
const QString kReadMore = QStringLiteral("read more");
const QString kShowLess = QStringLiteral("show less");
} // namespace

// A font size of 0 or less picks the heading size. maxLines is held at 1 or more because
// layoutText() treats line m_maxLines - 1 as the last one.
HashTaggableText::HashTaggableText(const QString &text, Qt::Alignment alignment, int fontSize, int maxLines,
                                   QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_alignment(alignment)
    , m_fontSize(fontSize > 0 ? fontSize : SizeConfig::fontHeading)
    , m_maxLines(std::max(1, maxLines))
{
    setObjectName(QStringLiteral("kxHashTaggableText"));
    // Without tracking, move events come only while a button is held, and hovering could not
    // change the cursor.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

// Defined here, where QTextLayout is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
HashTaggableText::~HashTaggableText() = default;

QString HashTaggableText::shownText() const { return m_shown; }

void HashTaggableText::rebuild()
{
    const bool shortened = m_text.size() > kShortLength && !m_expanded;
    const QString body = shortened ? m_text.left(kShortLength) : m_text;
    m_links.clear();
    // Detection runs on the body alone, which opens m_shown, so the offsets hold for both strings.
    for (const DetectedWord &w : HashTagDetector::detect(body)) m_links.append({w.start, w.length, w.text});
    if (shortened) {
        // For a text of 300 characters the link starts at 240 and is 11 long, giving 251 shown.
        m_shown = body + kEllipsis + QLatin1Char(' ') + kReadMore;
        // The ellipsis opens the whole text as well.
        m_links.append({body.size(), m_shown.size() - body.size(), QString()});
    } else if (m_text.size() > kShortLength) {
        // Expanded, the same 300 characters give 310 shown, with the link at 301; the space before
        // it is not part of it.
        m_shown = body + QLatin1Char(' ') + kShowLess;
        m_links.append({m_shown.size() - kShowLess.size(), kShowLess.size(), QString()});
    } else {
        m_shown = body;
    }
    // The width may be the same as before although the text is not, so the cache has to be dropped
    // by hand.
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

QStringList HashTaggableText::linkTexts() const
{
    QStringList out;
    for (const Link &l : m_links) out << m_shown.mid(l.start, l.length);
    return out;
}

void HashTaggableText::layoutText(int width) const
{
    if (m_layout && m_laidOutWidth == width) return;
    QFont f = font();
    f.setPixelSize(m_fontSize);
    m_layout = std::make_unique<QTextLayout>(m_shown, f);
    QTextOption option(m_alignment);
    // Lets a word longer than a line, such as a long address, break inside.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const Link &l : m_links) {
        QTextLayout::FormatRange r;
        r.start = int(l.start);
        r.length = int(l.length);
        r.format.setForeground(AppTheme::primary);
        formats.append(r);
    }
    m_layout->setFormats(formats);
    const qreal ellipsis = QFontMetricsF(f).horizontalAdvance(kEllipsis);
    const qreal w = std::max(1, width);
    // First count the lines; when there are more than fit, lay out again
    // with room for the ellipsis on the last one.
    auto run = [&](qreal lastWidth) {
        m_layout->beginLayout();
        qreal y = 0;
        int lines = 0;
        bool more = false;
        for (;;) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid()) break;
            // One line past the limit is created to learn that text is left over. lineCount() can
            // therefore be m_maxLines + 1, and readers of the layout must cap it.
            if (lines == m_maxLines) {
                more = true;
                line.setLineWidth(w);
                line.setPosition(QPointF(0, -10000)); // never drawn
                break;
            }
            line.setLineWidth(lines == m_maxLines - 1 ? lastWidth : w);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++lines;
        }
        m_layout->endLayout();
        return more;
    };
    m_elided = run(w);
    // With a width of 200 and an ellipsis 12 wide, the last line is laid out again at 188.
    // m_elided keeps the first run's answer.
    if (m_elided) run(std::max<qreal>(1, w - ellipsis));
    m_laidOutWidth = width;
}

// Asking for another width replaces the cached layout, so code that draws or hit-tests must call
// layoutText(width()) again.
int HashTaggableText::heightForWidth(int width) const
{
    layoutText(width);
    qreal h = 0;
    for (int i = 0; i < std::min(m_layout->lineCount(), m_maxLines); ++i) h += m_layout->lineAt(i).height();
    return int(std::ceil(h));
}

QSize HashTaggableText::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(m_fontSize);
    const int natural = int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_shown)));
    // Once visible, the current width decides the height; before that it is the one-line width,
    // capped at the dialog maximum.
    const int w = width() > 0 && isVisible() ? width() : std::min(natural, SizeConfig::dialogMaxWidth);
    return {std::min(natural, w) + 1, heightForWidth(w)};
}

QSize HashTaggableText::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void HashTaggableText::paintEvent(QPaintEvent *)
{
    layoutText(width());
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int shown = std::min(m_layout->lineCount(), m_maxLines);
    for (int i = 0; i < shown; ++i) m_layout->lineAt(i).draw(&p, QPointF(0, 0));
    // The ellipsis is not part of the laid-out string; it is drawn by hand in the room the second
    // run left.
    if (m_elided && shown > 0) {
        const QTextLine last = m_layout->lineAt(shown - 1);
        QFont f = font();
        f.setPixelSize(m_fontSize);
        p.setFont(f);
        p.drawText(QPointF(last.x() + last.naturalTextWidth(), last.y() + last.ascent()), kEllipsis);
    }
}

// Returns the index in m_links, or -1 between links, beside a line's text or below the last shown
// line.
int HashTaggableText::linkAt(const QPoint &pos) const
{
    layoutText(width());
    const int shown = std::min(m_layout->lineCount(), m_maxLines);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (pos.y() < line.y() || pos.y() >= line.y() + line.height()) continue;
        if (pos.x() < line.x() || pos.x() > line.x() + line.naturalTextWidth()) return -1;
        const int cursor = line.xToCursor(pos.x(), QTextLine::CursorOnCharacter);
        for (int k = 0; k < m_links.size(); ++k)
            if (cursor >= m_links[k].start && cursor < m_links[k].start + m_links[k].length) return k;
        return -1;
    }
    return -1;
}

QPoint HashTaggableText::linkPosition(int index) const
{
    layoutText(width());
    if (index < 0 || index >= m_links.size()) return {-1, -1};
    // The middle of the link's first character.
    const int at = int(m_links[index].start);
    const QTextLine line = m_layout->lineForTextPosition(at);
    // The extra line has number m_maxLines, so a link that starts there or later counts as not
    // shown.
    if (!line.isValid() || line.lineNumber() >= m_maxLines) return {-1, -1};
    const qreal x1 = line.cursorToX(at);
    const qreal x2 = line.cursorToX(at + 1);
    return QPointF((x1 + x2) / 2, line.y() + line.height() / 2).toPoint();
}

void HashTaggableText::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(linkAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HashTaggableText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    const int k = linkAt(event->position().toPoint());
    if (k < 0) return;
    const QString word = m_links[k].word;
    if (word.isEmpty()) {
        // An empty word marks the expand link, which ends where m_shown ends. rebuild() replaces
        // m_links, so nothing may read the old link after it.
        if (m_links[k].start + m_links[k].length == m_shown.size() && m_text.size() > kShortLength) {
            m_expanded = !m_expanded;
            rebuild();
        }
        return;
    }
    Q_EMIT wordTapped(word);
    Routes::navigateTo(this, QStringLiteral("/search"), QVariantMap{{QStringLiteral("s"), word}});
}

void HashTaggableText::resizeEvent(QResizeEvent *) { m_laidOutWidth = -1; }

void HashTaggableText::changeEvent(QEvent *event)
{
    // The cache compares widths only and would not notice a new font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) m_laidOutWidth = -1;
    QWidget::changeEvent(event);
}

} // namespace kx
