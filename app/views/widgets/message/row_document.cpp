/*
 * Builds, caches, draws and hit-tests the text documents of chat rows that plain text drawing
 * cannot show: HTML messages and texts with links. RowDocumentCache::get is the entry: it asks for
 * the message's kind, looks up its key, and on a miss turns the message into HTML and lays it out
 * at the given width. A null result tells the caller to draw plain text. For a document, linkAt
 * finds the address under a point and openLink acts on it.
 */
#include "views/widgets/message/row_document.h"

#include "config/app_theme.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/widgets/message/linkifier.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/web_view/webview_screen.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

namespace kx {
namespace {

// Resources named by message text are never fetched.
class SealedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // An invalid variant tells QTextDocument that the resource is not available.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Escaping must come first; done after the replacement it would turn the inserted break tags into
// visible text.
QString escapedDocumentText(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The pre-wrap style keeps runs of spaces, which HTML would otherwise collapse to one.
QString plainHtml(const QString &text)
{
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + escapedDocumentText(text) + QStringLiteral("</p>");
}

} // namespace

namespace RowDocument {

// Deleted and too long messages are tested before the route, so they stay plain even when their
// kind would be drawn as HTML.
Kind kindOf(const MessageModel &message)
{
    if (message.isDeletedMessage() || message.tooLong) return Kind::Plain;
    switch (chatRowRoute(message).renderer) {
    case MessageRenderer::RichText: return Kind::Rich;
    case MessageRenderer::Html: return Kind::Html;
    default: return Kind::Plain;
    }
}

// For the Html kind a missing or null "Html" makes the Body be read as HTML, whereas one of
// another type shows the Body escaped. For the other kinds the display text is cut into pieces by
// linkify, and both the plain pieces and the links are escaped before they join the markup.
QString htmlOf(const MessageModel &message, Kind kind, const QString &displayText)
{
    if (kind == Kind::Html) {
        const auto it = message.raw.is_object() ? message.raw.find("Html") : message.raw.end();
        const bool text = it != message.raw.end() && it->is_string();
        const QString html = text ? QString::fromStdString(it->get<std::string>()) : message.body;
        // "Html" of another type or beyond the limit: the Body, plain.
        if ((it != message.raw.end() && !text && !it->is_null()) || html.size() > kMaxHtml)
            return plainHtml(message.body.left(kMaxHtml));
        return html;
    }
    QString html;
    for (const TextPiece &p : linkify(displayText)) {
        if (p.kind == TextPiece::Kind::Text) {
            html += escapedDocumentText(p.text);
            continue;
        }
        // The three values go into one arg call, which fills the markers in a single pass. With
        // chained calls an address containing "%2F" would have its "%2" taken for the colour's
        // marker.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                    .arg(p.target.toHtmlEscaped(), AppTheme::primary.name(), escapedDocumentText(p.text));
    }
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + html + QStringLiteral("</p>");
}

std::unique_ptr<QTextDocument> make(const QString &html, Kind kind, const QFont &font, int width)
{
    auto doc = std::make_unique<SealedDocument>();
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    // HTML messages have larger paragraphs; the text colour comes when drawn.
    const QString sheet = kind == Kind::Html ? QStringLiteral("p { font-size: 17.3px; } a { word-spacing: 2px; }")
                                             : QStringLiteral("p { margin: 0; }");
    // Must be set before setHtml, since a default style sheet does not affect content already in
    // the document.
    doc->setDefaultStyleSheet(sheet);
    doc->setHtml(html);
    doc->setTextWidth(width);
    return doc;
}

// Draws at the painter's origin, so the caller moves the painter to the row's text first, and
// `clip` is in document coordinates. The palette colour reaches text without a colour of its own;
// links of the Rich kind keep the one htmlOf gave them.
void draw(QPainter &painter, QTextDocument &document, Kind kind, const QColor &color, const QRectF &clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, kind == Kind::Html ? QColor(0x61, 0x61, 0x61) : color);
    context.clip = clip;
    painter.save();
    painter.setClipRect(clip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// `point` is in document coordinates. The result is empty where there is no link, which openLink
// ignores.
QString linkAt(const QTextDocument &document, const QPointF &point)
{
    return document.documentLayout()->anchorAt(point);
}

void openLink(QWidget *context, Kind kind, const QString &link)
{
    if (link.isEmpty()) return;
    // A link of an HTML message only says that it was clicked.
    if (kind == Kind::Html) {
        qDebug().noquote() << "You clicked on" << link;
        return;
    }
    if (link.startsWith(QLatin1String("mailto:"))) {
        // The prefix "mailto:" is 7 characters long, so the launcher gets what follows it.
        Registry::instance().launcher().openMailTo(link.mid(7));
        return;
    }
    WebViewHelper::openWebView(context, link);
}

} // namespace RowDocument

// The cache takes over each document it builds, so the caller must not delete the returned pointer
// and should ask again rather than keep it.
QTextDocument *RowDocumentCache::get(const MessageModel &message, const QString &displayText, const QFont &font,
                                     int width) const
{
    const RowDocument::Kind kind = RowDocument::kindOf(message);
    if (kind == RowDocument::Kind::Plain) return nullptr;
    // Keyed by what the document is made of, so a hit builds nothing.
    QByteArray html;
    if (kind == RowDocument::Kind::Html) {
        const auto it = message.raw.find("Html");
        if (it != message.raw.end()) html = QByteArray::fromStdString(it->dump());
    }
    // The width is part of the key because the lines are already broken for it: the same message
    // at 320 and at 400 has two entries. The hash makes edited text or HTML miss the old entry.
    const QString key = messageIdentity(message) + QLatin1Char('|') + QString::number(width) + QLatin1Char('|')
                        + QString::number(qHashMulti(0, displayText, html));
    if (QTextDocument *doc = m_docs.object(key)) return doc;
    if (m_plain.contains(key)) return nullptr;
    // Text without an address draws as plain text, as fast as before.
    if (kind == RowDocument::Kind::Rich) {
        const QList<TextPiece> pieces = linkify(displayText);
        if (std::all_of(pieces.begin(), pieces.end(),
                        [](const TextPiece &p) { return p.kind == TextPiece::Kind::Text; })) {
            // Remembers the negative answer too, so linkify does not run again for this key while
            // the entry lasts.
            m_plain.insert(key, new bool(true));
            return nullptr;
        }
    }
    auto doc = RowDocument::make(RowDocument::htmlOf(message, kind, displayText), kind, font, width);
    // Read before release() hands the document over, because `doc` is empty afterwards.
    QTextDocument *raw = doc.get();
    m_docs.insert(key, doc.release());
    return raw;
}

} // namespace kx
