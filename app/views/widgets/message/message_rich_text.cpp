/*
 * Builds the two text widgets, each completely in its constructor. MessageRichText lets linkify
 * cut the Body into pieces and stacks them in one column: normally labels and link views in
 * reading order, or for a long Body the link views first and a shortened text below. MessageHtml
 * shows styled text in a browser view whose document loads no resources and whose height follows
 * its content, so the surrounding view does the scrolling.
 */
#include "views/widgets/message/message_rich_text.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/widgets/others/readmore_text.h"
#include "views/widgets/url_preview/item_url_preview.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kx {

namespace {

// Escaping must come first, or the inserted breaks would be escaped too: "a<b", a newline and "c"
// become "a&lt;b<br>c".
QString escaped(const QString &text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

// Resources named by message HTML are never fetched, local or remote.
class BlockedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

// Stands outside the unnamed namespace because the header declares this class in kx for
// MessageHtml's view pointer.
class HtmlView : public QTextBrowser {
public:
    explicit HtmlView(QWidget *parent)
        : QTextBrowser(parent)
    {
        // Must be in place before a style sheet or HTML is set, since both go to the document that
        // is current at that time.
        setDocument(new BlockedDocument(this));
        // Otherwise a click would make the browser navigate and replace the message; anchorClicked
        // is still emitted.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        connect(this, &QTextBrowser::anchorClicked, this,
                [](const QUrl &url) { qDebug().noquote() << "You clicked on" << url.toString(); });
    }
    // The browser also calls this itself when a source is set, so the override on the document
    // does not cover every load.
    QVariant loadResource(int, const QUrl &) override { return {}; }

protected:
    // A new width changes the wrapping and so the height. The fixed height set here can cause
    // another resize, but with the scroll bars off the width stays the same and the second pass
    // finds the same height.
    void resizeEvent(QResizeEvent *event) override
    {
        QTextBrowser::resizeEvent(event);
        fitHeight();
    }

public:
    void fitHeight()
    {
        // The document's size is only right for this width once the text width is set.
        document()->setTextWidth(viewport()->width());
        setFixedHeight(int(document()->size().height()) + 2 * frameWidth());
    }
};

MessageRichText::MessageRichText(const MessageModelPtr &message, const QColor &textColor, bool readMore,
                                 bool italicGrey, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxMessageRichText"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    const QString body = message ? message->body : QString();
    const QColor color = italicGrey ? QColor(0, 0, 0, 97) : textColor;
    m_pieces = linkify(body);
    // A Body of exactly 500 UTF-16 units is still laid out in full; 501 collapses.
    m_longForm = readMore && body.size() > kLongBody;

    if (m_longForm) {
        bool anyLink = false;
        for (const TextPiece &p : m_pieces) {
            if (p.kind == TextPiece::Kind::Url) layout->addWidget(makeLinkView(p.target, this));
            anyLink = anyLink || p.kind != TextPiece::Kind::Text;
        }
        if (anyLink) layout->addSpacing(SizeConfig::gapSmall);
        // Gets the whole Body, not the pieces, so an address with a view above appears in the text
        // as well.
        auto *more = new ReadMoreText(body, TrimMode::Length, this);
        if (color.isValid()) {
            QPalette pal = more->palette();
            pal.setColor(QPalette::WindowText, color);
            more->setPalette(pal);
        }
        layout->addWidget(more);
        return;
    }

    // Collects text and mail links until a web address comes. Text, address, text thus gives a
    // label, a link view and a second label.
    QString html;
    for (const TextPiece &p : m_pieces) {
        switch (p.kind) {
        case TextPiece::Kind::Text: html += escaped(p.text); break;
        case TextPiece::Kind::Email:
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                        .arg(p.target.toHtmlEscaped(), AppTheme::primary.name(), escaped(p.text));
            break;
        case TextPiece::Kind::Url:
            // Flushed before the link view is added to keep the reading order, then cleared so
            // that the text is not shown twice.
            addText(html, color, italicGrey);
            html.clear();
            layout->addWidget(makeLinkView(p.target, this));
            break;
        }
    }
    addText(html, color, italicGrey);
}

void MessageRichText::addText(const QString &html, const QColor &color, bool italic)
{
    // A space between two addresses adds no label, but a line break does, because it is already a
    // <br> here.
    if (html.trimmed().isEmpty()) return;
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("kxRichTextPiece"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(html);
    // With this on, QLabel would open links itself and not emit linkActivated, which the handler
    // below needs.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    if (italic) {
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
    }
    connect(label, &QLabel::linkActivated, label, [](const QString &link) {
        // Drops the 7 characters of "mailto:", leaving the address; other links do nothing.
        if (link.startsWith(QLatin1String("mailto:"))) Registry::instance().launcher().openMailTo(link.mid(7));
    });
    qobject_cast<QVBoxLayout *>(layout())->addWidget(label);
}

MessageHtml::MessageHtml(const MessageModelPtr &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxMessageHtml"));
    if (message) {
        const auto it = message->raw.is_object() ? message->raw.find("Html") : message->raw.end();
        // The end check must precede is_string, as the end iterator may not be dereferenced. An
        // "Html" that is not a string falls back to the Body.
        const bool hasHtml = message->raw.is_object() && it != message->raw.end() && it->is_string();
        m_html = hasHtml ? qs(it->get<std::string>()) : message->body;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new HtmlView(this);
    // Applies only to HTML set afterwards, so it has to come before setHtml.
    m_view->document()->setDefaultStyleSheet(
        QStringLiteral("body { color: #616161; } p { font-size: 17.3px; } a { word-spacing: 2px; }"));
    m_view->setHtml(m_html);
    layout->addWidget(m_view);
}

QTextDocument *MessageHtml::document() const { return m_view->document(); }

} // namespace kx
