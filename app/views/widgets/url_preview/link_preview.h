#pragma once
// The preview record of one web address and how it is found: from the
// preview cache (30 days), else by fetching the address (WebFetch) and
// reading the page or measuring the picture; a found record is stored.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kx {

struct PreviewImage {
    QString url;
    int width = 0;
    int height = 0;
    bool operator==(const PreviewImage &) const = default;
};

struct LinkPreview {
    QString description;
    std::optional<PreviewImage> image;
    QString link;
    QString title;

    // {"description", "image": {"height", "url", "width"}, "link", "title"},
    // each written only when it has a value.
    Json toJson() const;
    QString toJsonText() const;
    // Nothing for text that is not such a record.
    static std::optional<LinkPreview> fromJsonText(const QString &text);
    bool operator==(const LinkPreview &) const = default;
};

class LinkPreviewLoader {
public:
    // The stored record of `address`; nothing when there is none, it is too
    // old, or it cannot be read (printed). Never for an empty address.
    static std::optional<LinkPreview> cached(const QString &address);
    // Fetches `link` and makes its record; nothing on any failure (printed),
    // for a status other than 200, or for a page without anything to show.
    static QCoro::Task<std::optional<LinkPreview>> fetch(QString link);
    // fetch, then store the record under `address`.
    static QCoro::Task<std::optional<LinkPreview>> fetchAndStore(QString address);
    // The pixel size of the picture at `url`, fetched under the picture cap.
    static QCoro::Task<std::optional<QSize>> measureImage(QString url);
};

} // namespace kx
