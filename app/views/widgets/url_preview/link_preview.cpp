/*
 * Turns an address into a small preview record and keeps that record as JSON text in the image
 * service, under the address. cached() only reads and parses the stored text, while
 * fetchAndStore() runs fetch() and saves what it finds. fetch() makes a picture-only record when
 * the reply is an image; otherwise it reads the page's data and measures the picture named there
 * with a second request. Failures come back as an empty optional.
 */
#include "views/widgets/url_preview/link_preview.h"

#include "platform/json.h"
#include "registry.h"
#include "services/image_service.h"
#include "views/widgets/url_preview/url_preview_data.h"
#include "views/widgets/url_preview/web_fetch.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QSize>
#include <QUrl>
#include <limits>

namespace kx {

namespace {
// A missing or null key reads as an empty string; a value of another type throws, so that
// fromJsonText() rejects the whole record.
QString previewTextAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (!it->is_string()) throw JsonTypeError(key, "string", *it);
    return qs(it->get<std::string>());
}
int intAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return 0;
    if (!it->is_number()) throw JsonTypeError(key, "number", *it);
    // A stored size beyond int is no picture size (and converting it would be undefined).
    const double value = it->get<double>();
    // The test is written as a negation so that NaN, which fails both comparisons, is rejected
    // too. A fraction that passes is cut off below: 12.9 becomes 12.
    if (!(value >= double(std::numeric_limits<int>::min()) && value <= double(std::numeric_limits<int>::max())))
        throw JsonTypeError(key, "pixel size", *it);
    return int(value);
}
PreviewImage imageOf(const QString &url, const QSize &size) { return PreviewImage{url, size.width(), size.height()}; }
} // namespace

// Empty fields are left out and read back as empty, so a record holding only the title A is
// written with that single key and still compares equal after parsing. The three image keys are
// written together, even when a size is 0.
Json LinkPreview::toJson() const
{
    Json j = Json::object();
    if (!description.isEmpty()) j["description"] = ss(description);
    if (image) {
        Json i = Json::object();
        i["height"] = image->height;
        i["url"] = ss(image->url);
        i["width"] = image->width;
        j["image"] = std::move(i);
    }
    if (!link.isEmpty()) j["link"] = ss(link);
    if (!title.isEmpty()) j["title"] = ss(title);
    return j;
}

QString LinkPreview::toJsonText() const { return qs(toJson().dump()); }

std::optional<LinkPreview> LinkPreview::fromJsonText(const QString &text)
{
    try {
        const Json j = json::parse(text);
        if (!j.is_object()) throw JsonTypeError("preview", "object", j);
        LinkPreview p;
        p.description = previewTextAt(j, "description");
        p.link = previewTextAt(j, "link");
        p.title = previewTextAt(j, "title");
        const auto it = j.find("image");
        if (it != j.end() && !it->is_null()) {
            if (!it->is_object()) throw JsonTypeError("image", "object", *it);
            p.image = PreviewImage{previewTextAt(*it, "url"), intAt(*it, "width"), intAt(*it, "height")};
        }
        return p;
    } catch (const std::exception &e) {
        qDebug().noquote() << "ItemPreviewData._getCacheData() ==> error: " << e.what();
        return std::nullopt;
    }
}

std::optional<LinkPreview> LinkPreviewLoader::cached(const QString &address)
{
    if (address.isEmpty()) return std::nullopt;
    const QString text = Registry::instance().images().getDescription(address);
    if (text.isEmpty()) return std::nullopt;
    return LinkPreview::fromJsonText(text);
}

QCoro::Task<std::optional<QSize>> LinkPreviewLoader::measureImage(QString url)
{
    const QUrl address(url);
    const WebFetchResult r = co_await WebFetch::get(address, WebFetch::kMaxImageBytes);
    if (!r.ok() || r.status != 200) co_return std::nullopt;
    QBuffer buffer;
    buffer.setData(r.body);
    buffer.open(QIODevice::ReadOnly);
    // The reader works on the buffer through a pointer, so the buffer has to be open and outlive
    // it. Only the size is asked for, not the decoded picture.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) co_return std::nullopt;
    co_return size;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewLoader::fetch(QString link)
{
    const QUrl url(link);
    // Whether a page or a picture comes back is known only from the reply, so the request runs
    // under the picture limit and pages are held to kMaxPageBytes further down.
    const WebFetchResult r = co_await WebFetch::get(url, WebFetch::kMaxImageBytes);
    if (!r.ok()) {
        qDebug().noquote() << "link preview" << link << "failed:" << r.error;
        co_return std::nullopt;
    }
    if (r.contentType.startsWith("image/")) {
        QBuffer buffer;
        buffer.setData(r.body);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        if (!size.isValid() || size.isEmpty()) co_return std::nullopt;
        LinkPreview p;
        p.image = imageOf(link, size);
        p.link = link;
        co_return p;
    }
    if (r.status != 200) co_return std::nullopt;
    if (r.body.size() > WebFetch::kMaxPageBytes) {
        qDebug().noquote() << "link preview" << link << "failed: page too large";
        co_return std::nullopt;
    }
    const UrlPreviewData data = UrlPreviewData::fromDocument(r.body, link);
    LinkPreview p;
    if (!data.image.isEmpty()) {
        // A relative picture path is resolved against the reply's address: on a page at /a/b.html,
        // c.png becomes /a/c.png. An absolute address stays as it is.
        const QString imageUrl = r.url.resolved(QUrl(data.image)).toString();
        const std::optional<QSize> size = co_await measureImage(imageUrl);
        // A named picture that cannot be measured drops the whole preview, title and description
        // included.
        if (!size) {
            qDebug().noquote() << "link preview" << link << "failed: picture" << imageUrl;
            co_return std::nullopt;
        }
        p.image = imageOf(imageUrl, *size);
    }
    p.description = data.description;
    p.link = link;
    p.title = data.title;
    if (p.title.isEmpty() && p.description.isEmpty() && !p.image) co_return std::nullopt;
    co_return p;
}

// The save is awaited before the record is returned. A failed fetch stores nothing, so a later
// call for the same address tries again.
QCoro::Task<std::optional<LinkPreview>> LinkPreviewLoader::fetchAndStore(QString address)
{
    std::optional<LinkPreview> found = co_await fetch(address);
    if (found) {
        const QString record = found->toJsonText();
        co_await Registry::instance().images().save(address, record);
    }
    co_return found;
}

} // namespace kx
