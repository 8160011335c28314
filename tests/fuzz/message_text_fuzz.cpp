// Message text and web pages from anyone: the linkifier's pieces put back
// together give the text again, and a page's preview fields are read
// without a crash whatever the markup.
#include "fuzz_target.h"

#include "views/widgets/message/linkifier.h"
#include "views/widgets/url_preview/url_preview_data.h"

#include <QByteArray>

namespace {

void fuzzMessageText(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    QString joined;
    for (const TextPiece &piece : linkify(text)) {
        if (piece.text.isEmpty()) fuzz::fail("empty piece");
        joined += piece.text;
    }
    if (joined != text) fuzz::fail("pieces do not give the text back");
    const UrlPreviewData page = UrlPreviewData::fromDocument(bytes, QStringLiteral("https://card.example/"));
    (void)page.getFirstUrl();
}

} // namespace

KX_FUZZ_TARGET(message_text, fuzzMessageText)
