#pragma once
// What a preview card takes from a web page: the title, description and
// picture from its meta tags (the first matching tag in document order),
// else the title element.
#include <QByteArray>
#include <QString>

namespace kx {

class UrlPreviewData {
public:
    QString title;
    QString description;
    QString image;

    // `html` is the page as received; `address` the card's address (the
    // description of a page that has only a title).
    static UrlPreviewData fromDocument(const QByteArray &html, const QString &address);
    // The first web address inside the title, or "".
    QString getFirstUrl() const;
};

} // namespace kx
