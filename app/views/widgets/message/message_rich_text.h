#pragma once
// Message text with its links: plain text, e-mail addresses (open the mail
// program), pictures named by a link and a preview card for every other web
// address. With read-more on, a Body over 500 characters shows the cards of
// its addresses first and then the text shortened behind " ... see more".
#include "models/message_model.h"
#include "views/widgets/message/linkifier.h"

#include <QColor>
#include <QList>
#include <QWidget>

namespace kx {

class MessageRichText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongBody = 500; // longer than this collapses (read-more on)

    MessageRichText(const MessageModelPtr &message, const QColor &textColor, bool readMore = false,
                    bool italicGrey = false, QWidget *parent = nullptr);

    bool isLongForm() const { return m_longForm; }
    const QList<TextPiece> &pieces() const { return m_pieces; }

private:
    void addText(const QString &html, const QColor &color, bool italic);

    bool m_longForm = false;
    QList<TextPiece> m_pieces;
};

// The view of one web address in message text: the picture for an image
// address, else a SpecialLink around the address's preview card.
QWidget *makeLinkView(const QString &target, QWidget *parent);

// A TypeHtml message: its "Html" text (else the Body) as styled text. Nothing
// outside the message is loaded: images and style sheets it names stay
// empty. A click on a link only prints it.
class MessageHtml : public QWidget {
    Q_OBJECT
public:
    explicit MessageHtml(const MessageModelPtr &message, QWidget *parent = nullptr);
    QString html() const { return m_html; }
    class QTextDocument *document() const;

private:
    QString m_html;
    class HtmlView *m_view;
};

} // namespace kx
