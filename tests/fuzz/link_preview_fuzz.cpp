// Web pages and stored preview records from anyone: a page's preview fields
// are read without a crash whatever the markup, the record made from them
// reads back the same from the preview cache, and a stored record that is
// not one is refused rather than half read.
#include "fuzz_target.h"

#include "views/widgets/url_preview/link_preview.h"
#include "views/widgets/url_preview/url_preview_data.h"

#include <QByteArray>

namespace {

void roundTrip(const kx::LinkPreview &p)
{
    const std::optional<kx::LinkPreview> back = kx::LinkPreview::fromJsonText(p.toJsonText());
    if (!back) kx::fuzz::fail("a preview record cannot be read back");
    if (*back != p) kx::fuzz::fail("a preview record reads back different");
}

void fuzzLinkPreview(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString address = QStringLiteral("https://card.example/a");

    const UrlPreviewData page = UrlPreviewData::fromDocument(bytes, address);
    if (!page.title.isEmpty() && page.description.isEmpty() && page.image.isEmpty())
        fuzz::fail("a titled page has neither description nor picture");
    (void)page.getFirstUrl();
    LinkPreview made;
    made.title = page.title;
    made.description = page.description;
    made.link = address;
    if (!page.image.isEmpty()) made.image = PreviewImage{page.image, 640, 480};
    roundTrip(made);

    // The same bytes as a record from the preview cache.
    const std::optional<LinkPreview> stored = LinkPreview::fromJsonText(QString::fromUtf8(bytes));
    if (stored) roundTrip(*stored);
}

} // namespace

KX_FUZZ_TARGET(link_preview, fuzzLinkPreview)
