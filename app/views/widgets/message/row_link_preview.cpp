/*
 * Finds the first usable web address in a chat row's text, fetches what it leads to, and measures
 * and paints the result as a card. A caller takes an address from addressOf or pictureOf and
 * passes it to card(), which on first sight records an entry and starts a coroutine: lookUp for
 * pages, fetchPicture for image links. The coroutine fills the entry and emits changed, after
 * which card() returns the card. m_entries holds the state and m_order its age, so both must
 * change together. cardSize and paintCard walk the same layout steps, so a change to one needs the
 * other.
 */
#include "views/widgets/message/row_link_preview.h"

#include "helpers/file_helper.h"
#include "models/message_model.h"
#include "spawn.h"
#include "views/widgets/message/linkifier.h"
#include "views/widgets/message/row_document.h"
#include "views/widgets/message/row_painting.h"
#include "views/widgets/url_preview/link_preview.h"
#include "views/widgets/url_preview/web_fetch.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace kx {
namespace {

constexpr int kDescriptionLines = 2;
constexpr int kPreviewGap = 4;

QFont previewTitleFont(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

QFont hostFont(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(std::max(6.0, base.pointSizeF() - 1));
    return f;
}

// Measures against a rect too tall to matter, then caps the result. With a line spacing of 16, a
// text wrapping to five lines measures 80 and gives 32. An empty text gives 0, which callers take
// as "no description, no gap".
int descriptionHeight(const QString &text, int width, const QFont &base)
{
    if (text.isEmpty()) return 0;
    const QFontMetrics m(base);
    const int full = m.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
    return std::min(full, kDescriptionLines * m.lineSpacing());
}

} // namespace

RowLinkPreviews::RowLinkPreviews(QObject *parent)
    : QObject(parent)
{}

QString RowLinkPreviews::addressOf(const MessageModel &message) { return firstLink(message, false); }

QString RowLinkPreviews::pictureOf(const MessageModel &message) { return firstLink(message, true); }

QString RowLinkPreviews::firstLink(const MessageModel &message, bool picture)
{
    if (RowDocument::kindOf(message) != RowDocument::Kind::Rich || message.body.isEmpty()) return {};
    // Of a long Body, what its row shows first: the words of its first piece.
    QStringView shown = message.body;
    if (shown.size() > PlainBody::kPieceChars) {
        // The cut may fall inside an address, so the broken last word is dropped rather than
        // looked up as a different address. A first piece without any space shrinks to nothing and
        // yields no link.
        shown = shown.left(PlainBody::kPieceChars);
        while (!shown.isEmpty() && !shown.back().isSpace()) shown.chop(1);
    }
    // Every address has a dot or a scheme: most rows need no search.
    if (!shown.contains(QLatin1Char('.')) && !shown.contains(QLatin1String("://"))) return {};
    for (const TextPiece &piece : linkify(shown.toString())) {
        if (piece.kind != TextPiece::Kind::Url) continue;
        const QString target = linkViewTarget(piece.target);
        // Looking for a page skips image links; looking for a picture skips whatever is not an
        // image link, and videos too. A Body with both kinds can therefore give one address to
        // each search.
        if (isImageLink(target) != picture || (picture && FileHelper::isVideo(target))) continue;
        const QUrl url(target);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            continue;
        return target;
    }
    return {};
}

// The pointer leads into m_entries, where a later insertion or removal can move or destroy the
// card. Use it at once and ask again for the next drawing.
const RowLinkPreviews::Card *RowLinkPreviews::card(const QString &address)
{
    if (address.isEmpty()) return nullptr;
    const auto found = m_entries.find(address);
    if (found != m_entries.end()) return found->card ? &*found->card : nullptr;
    // The entry goes in before the coroutine starts: repeated calls then find it instead of
    // starting a second lookup, and lookUp, which runs at once up to its first wait, needs it to
    // store a stored preview. In that case changed is emitted before this call returns its
    // nullptr.
    m_entries.insert(address, Entry{});
    m_order << address;
    ++m_lookups;
    forgetOldest();
    spawn(this, isImageLink(address) ? fetchPicture(address) : lookUp(address));
    return nullptr;
}

void RowLinkPreviews::forgetOldest()
{
    // Lookups in flight stay: their answers have somewhere to go.
    for (int i = 0; m_entries.size() > kMaxAddresses && i < m_order.size();) {
        const auto it = m_entries.find(m_order[i]);
        // Steps over an unfinished entry and tries the next oldest. With 257 entries, the oldest
        // in flight and the second finished, the second goes. If all are in flight, the loop runs
        // off the end and the limit is exceeded for a while.
        if (it != m_entries.end() && !it->done) {
            ++i;
            continue;
        }
        m_entries.remove(m_order[i]);
        m_order.removeAt(i);
    }
}

QCoro::Task<> RowLinkPreviews::lookUp(QString address)
{
    // The list can be destroyed while the coroutine waits, so self is tested after a wait before
    // any member is touched. The address is taken by value because the caller's string may be gone
    // by then.
    QPointer<RowLinkPreviews> self(this);
    std::optional<LinkPreview> record = LinkPreviewLoader::cached(address);
    if (!record) {
        record = co_await LinkPreviewLoader::fetchAndStore(address);
        if (!self) co_return;
    }
    auto entry = m_entries.find(address);
    if (entry == m_entries.end()) co_return;
    // Set even when nothing was found, so the address is not fetched again while its entry lasts.
    // It also makes the entry removable during the picture fetch below, which is why the entry is
    // searched for again afterwards.
    entry->done = true;
    if (!record || (record->title.isEmpty() && record->description.isEmpty() && !record->image)) co_return;
    Card card;
    card.title = record->title;
    card.description = record->description;
    card.host = QUrl(record->link.isEmpty() ? address : record->link).host();
    if (card.host.isEmpty()) card.host = QUrl(address).host();
    entry->card = card;
    Q_EMIT changed(address);
    if (!record->image || record->image->url.isEmpty()) co_return;
    const QUrl pictureUrl(record->image->url);
    const WebFetchResult r = co_await WebFetch::get(pictureUrl, WebFetch::kMaxImageBytes);
    if (!self || !r.ok() || r.status != 200) co_return;
    QImage image;
    if (!image.loadFromData(r.body) || image.isNull()) co_return;
    entry = m_entries.find(address);
    if (entry == m_entries.end() || !entry->card) co_return;
    // Made smaller to fit, never larger.
    if (image.width() > kCardMaxWidth || image.height() > kPictureMaxHeight)
        image = image.scaled(kCardMaxWidth, kPictureMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A 640 by 480 picture is stored as 213 by 160. The text card was already announced, so this
    // second signal lets the row make room for the picture.
    entry->card->picture = QPixmap::fromImage(image);
    Q_EMIT changed(address);
}

QCoro::Task<> RowLinkPreviews::fetchPicture(QString address)
{
    QPointer<RowLinkPreviews> self(this);
    const WebFetchResult r = co_await WebFetch::get(QUrl(address), WebFetch::kMaxImageBytes);
    if (!self) co_return;
    auto entry = m_entries.find(address);
    if (entry == m_entries.end()) co_return;
    // Marked before the checks, so a failed or unreadable picture counts as finished without a
    // card.
    entry->done = true;
    QImage image;
    if (!r.ok() || r.status != 200 || !image.loadFromData(r.body) || image.isNull()) co_return;
    // Made smaller to fit, never larger.
    if (image.width() > kCardMaxWidth || image.height() > kImageMaxHeight)
        image = image.scaled(kCardMaxWidth, kImageMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Card card;
    card.picture = QPixmap::fromImage(image);
    card.image = true;
    entry->card = card;
    Q_EMIT changed(address);
}

QSize RowLinkPreviews::cardSize(const Card &card, int width, const QFont &base)
{
    if (card.image) {
        const QSize size = card.picture.deviceIndependentSize().toSize();
        const QSize room(std::max(1, width), kImageMaxHeight);
        return size.width() > room.width() || size.height() > room.height() ? size.scaled(room, Qt::KeepAspectRatio)
                                                                            : size;
    }
    const int w = std::min(width, int(kCardMaxWidth));
    const int inner = std::max(1, w - 2 * kPad);
    // Adds up what paintCard steps through. With a title spacing of 16, a host spacing of 14 and
    // neither picture nor description, the height is 8 + 16 + 4 + 14 + 8 = 50. The host line is
    // counted even when the host is empty.
    int h = kPad;
    if (!card.picture.isNull()) {
        const QSize picture =
            card.picture.deviceIndependentSize().toSize().scaled(inner, kPictureMaxHeight, Qt::KeepAspectRatio);
        h += picture.height() + kPreviewGap;
    }
    if (!card.title.isEmpty()) h += QFontMetrics(previewTitleFont(base)).lineSpacing() + kPreviewGap;
    if (const int d = descriptionHeight(card.description, inner, base)) h += d + kPreviewGap;
    h += QFontMetrics(hostFont(base)).lineSpacing() + kPad;
    return {w, h};
}

void RowLinkPreviews::paintCard(QPainter &p, const QRect &rect, const Card &card, const QFont &base)
{
    if (card.image) {
        const QSize size = card.picture.deviceIndependentSize().toSize().scaled(rect.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(rect.topLeft(), size), card.picture);
        return;
    }
    // Drawn on the bubble, which keeps its light colours in both themes.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(outline, QColor(0xF5, 0xF5, 0xF5));
    p.setPen(QColor(0xDD, 0xDD, 0xDD));
    p.drawPath(outline);
    p.setClipRect(rect);
    const int inner = rect.width() - 2 * kPad;
    int y = rect.top() + kPad;
    if (!card.picture.isNull()) {
        const QSize size =
            card.picture.deviceIndependentSize().toSize().scaled(inner, kPictureMaxHeight, Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint(rect.left() + (rect.width() - size.width()) / 2, y), size), card.picture);
        y += size.height() + kPreviewGap;
    }
    const QColor text(0x21, 0x21, 0x21);
    // Outside text: plain, one line of title, two of description.
    if (!card.title.isEmpty()) {
        const QFont f = previewTitleFont(base);
        const QFontMetrics m(f);
        p.setFont(f);
        p.setPen(text);
        p.drawText(QRect(rect.left() + kPad, y, inner, m.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   m.elidedText(card.title, Qt::ElideRight, inner));
        y += m.lineSpacing() + kPreviewGap;
    }
    if (const int d = descriptionHeight(card.description, inner, base)) {
        p.setFont(base);
        p.setPen(text);
        // Setting a clip replaces the current one, so the card's clip is saved here and restored
        // for the host line. The whole description is drawn and the clip cuts it after the height
        // measured.
        p.save();
        p.setClipRect(QRect(rect.left() + kPad, y, inner, d));
        p.drawText(QRect(rect.left() + kPad, y, inner, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   card.description);
        p.restore();
        y += d + kPreviewGap;
    }
    const QFont f = hostFont(base);
    const QFontMetrics m(f);
    p.setFont(f);
    p.setPen(QColor(0x75, 0x75, 0x75));
    p.drawText(QRect(rect.left() + kPad, y, inner, m.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(card.host, Qt::ElideRight, inner));
    p.restore();
}

} // namespace kx
