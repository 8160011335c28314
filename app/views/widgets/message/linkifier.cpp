/*
 * Starts with the whole text as one plain piece and passes it through split twice, first for web
 * addresses, then for e-mail addresses. Each pass cuts up the plain pieces and copies the links
 * already found. Joined in order, the pieces' texts give the input back; an empty input gives an
 * empty list.
 */
#include "views/widgets/message/linkifier.h"

#include <QRegularExpression>

namespace kx {

namespace {

// A scheme and anything up to white space, or a host name with a top-level
// domain, an optional port and path. Not inside a word or an e-mail address.
const QRegularExpression &urlPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![\\w@.\\-/])"
                       "(?:(?:https?|ftp)://[^\\s<>\"]+"
                       "|(?:[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}(?::\\d{1,5})?"
                       "(?:[/?#][^\\s<>\"]*)?(?![\\w@\\-]))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\w.+\\-])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*"
                                                      "[A-Za-z0-9])?(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,63}"));
    return re;
}

// Joins text to a plain piece before it, so two plain pieces never stand side by side, and drops
// empty text.
void appendText(QList<TextPiece> &out, const QString &text)
{
    if (text.isEmpty()) return;
    if (!out.isEmpty() && out.last().kind == TextPiece::Kind::Text) {
        out.last().text += text;
        return;
    }
    out.append({TextPiece::Kind::Text, text, {}});
}

// Runs `pattern` over the plain pieces of `in`; `make` turns a match into a piece.
template <typename Make>
QList<TextPiece> split(const QList<TextPiece> &in, const QRegularExpression &pattern, Make make)
{
    QList<TextPiece> out;
    for (const TextPiece &piece : in) {
        if (piece.kind != TextPiece::Kind::Text) {
            out.append(piece);
            continue;
        }
        qsizetype at = 0;
        auto it = pattern.globalMatch(piece.text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            QString found = m.captured(0);
            qsizetype end = m.capturedEnd(0);
            // For "see x.com/a." the match ends in the period; it is taken off and end steps back
            // by one, so the period opens the next plain part.
            while (found.endsWith(QLatin1Char('.'))) {
                found.chop(1);
                --end;
            }
            if (found.isEmpty()) continue;
            appendText(out, piece.text.mid(at, m.capturedStart(0) - at));
            out.append(make(found));
            at = end;
        }
        appendText(out, piece.text.mid(at));
    }
    return out;
}

} // namespace

QList<TextPiece> linkify(const QString &text)
{
    QList<TextPiece> pieces;
    appendText(pieces, text);
    pieces = split(pieces, urlPattern(), [](const QString &url) {
        const bool hasScheme = url.contains(QLatin1String("://"));
        return TextPiece{TextPiece::Kind::Url, url, hasScheme ? url : QStringLiteral("http://") + url};
    });
    pieces = split(pieces, emailPattern(), [](const QString &address) {
        return TextPiece{TextPiece::Kind::Email, address, QStringLiteral("mailto:") + address};
    });
    return pieces;
}

QString linkViewTarget(const QString &target)
{
    if (target.contains(QLatin1String("http://")) || target.contains(QLatin1String("https://"))) return target;
    return QStringLiteral("https://") + target;
}

// Only the end counts: "x.com/a.PNG" is an image, "x.com/a.png?w=2" is not.
bool isImageLink(const QString &target)
{
    const QString lower = target.toLower();
    for (const char *ext : {".jpg", ".gif", ".png", ".jpeg", ".heic", ".mov"}) {
        if (lower.endsWith(QLatin1String(ext))) return true;
    }
    return false;
}

} // namespace kx
