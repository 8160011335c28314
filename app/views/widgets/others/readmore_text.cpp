/*
 * Shows a text as rich text in a label, cut short behind a link when it is too long. trims()
 * decides whether there is a link at all, collapsedPart() makes the cut, and redraw() builds the
 * HTML from both. A click on the link ends in toggle(), which flips m_collapsed and redraws.
 */
#include "views/widgets/others/readmore_text.h"

#include "config/app_theme.h"
#include "locale/kx_localization.h"

#include <QStringList>

namespace kx {

namespace {
const QString kMore = QStringLiteral(" ... see more");
const QString kLess = QStringLiteral(" see less");

QString escapedReadMoreText(const QString &text)
{
    // Escaping comes first, otherwise the inserted line breaks would be escaped and shown as text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}
} // namespace

ReadMoreText::ReadMoreText(const QString &text, TrimMode mode, QWidget *parent)
    : QLabel(parent)
    , m_text(text)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("kxReadMoreText"));
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString &) { toggle(); });
    redraw();
}

bool ReadMoreText::trims() const
{
    // Exactly 500 characters still fit; the 501st brings the link.
    if (m_mode == TrimMode::Length) return m_text.size() > kTrimLength;
    // Two line breaks mean a third line: "a\nb" is shown whole, while "a\nb\nc" is cut to "a\nb".
    return m_text.count(QLatin1Char('\n')) >= kTrimLines;
}

QString ReadMoreText::collapsedPart() const
{
    if (m_mode == TrimMode::Length) return m_text.left(kTrimLength);
    return m_text.split(QLatin1Char('\n')).mid(0, kTrimLines).join(QLatin1Char('\n'));
}

QString ReadMoreText::shownText() const
{
    // Mirrors the branches of redraw() without the markup, so the two have to change together.
    if (!trims()) return m_text;
    return m_collapsed ? collapsedPart() + KxLocalization::trans(this, kMore)
                       : m_text + KxLocalization::trans(this, kLess);
}

void ReadMoreText::toggle()
{
    if (!trims()) return;
    m_collapsed = !m_collapsed;
    redraw();
}

void ReadMoreText::redraw()
{
    if (!trims()) {
        setText(escapedReadMoreText(m_text));
        return;
    }
    const QString link = KxLocalization::trans(this, m_collapsed ? kMore : kLess);
    const QString body = m_collapsed ? collapsedPart() : m_text;
    setText(escapedReadMoreText(body)
            + QStringLiteral("<a href=\"#toggle\" style=\"color:%1; text-decoration:none\">%2</a>")
                  .arg(AppTheme::primary.name(), link.toHtmlEscaped()));
    updateGeometry();
}

} // namespace kx
