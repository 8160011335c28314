#pragma once
// The Body of a painted chat row as a laid-out text document: linked text
// (web and e-mail addresses drawn as links) for text messages, styled text
// for HTML messages. Outside HTML loads nothing (no images, style sheets or
// other resources, local or remote) and runs nothing; HTML that is too long
// or not text shows the Body as plain text instead.
#include <QCache>
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextDocument> // the cache deletes its documents
#include <memory>

class QPainter;
class QWidget;

namespace kx {

class MessageModel;

namespace RowDocument {

enum class Kind { Plain, Rich, Html };

inline constexpr int kMaxHtml = 64 * 1024; // characters of HTML drawn as such

// How the row draws its Body: by the chat-row route of the message.
Kind kindOf(const MessageModel &message);
// The document's HTML: linked text for Rich, the checked message HTML for
// Html (the Body as plain text when that is missing, not text or too long).
QString htmlOf(const MessageModel &message, Kind kind, const QString &displayText);
// A document that never loads a resource, laid out at `width`.
std::unique_ptr<QTextDocument> make(const QString &html, Kind kind, const QFont &font, int width);
// Draws `document` clipped to `clip`; text without a colour of its own in
// `color` (dark grey for HTML messages).
void draw(QPainter &painter, QTextDocument &document, Kind kind, const QColor &color, const QRectF &clip);
// The link under `point` (document coordinates), or "".
QString linkAt(const QTextDocument &document, const QPointF &point);
// What a tap on a link of the row does: web addresses open through the URL
// gate, e-mail addresses in the mail program; links of HTML only log.
void openLink(QWidget *context, Kind kind, const QString &link);

} // namespace RowDocument

// The documents of the rows last drawn, by row, width and content; bounded.
class RowDocumentCache {
public:
    explicit RowDocumentCache(int rows = 200)
        : m_docs(rows)
        , m_plain(rows * 10)
    {}
    // The document of `message` at `width`; nullptr for a row drawn as plain
    // text (text without any address, deleted messages, other kinds).
    QTextDocument *get(const MessageModel &message, const QString &displayText, const QFont &font, int width) const;

private:
    mutable QCache<QString, QTextDocument> m_docs;
    mutable QCache<QString, bool> m_plain; // rows known to need no document
};

} // namespace kx
