#pragma once
// Plain web pages and pictures under /web/ for link previews: a page with
// meta tags (a "title" before its "og:title"), one with only a title
// element, one whose title names a picture, one with nothing to show, a
// picture, a redirect to a private address, a chain of redirects, a body of
// 20 MB without a length, and a 404 for anything else. Every request is
// counted with the cookie header it carried.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <map>

namespace kx::testserver {

class TestServer;

class WebPages : public QObject {
public:
    using QObject::QObject;
    static constexpr qint64 kHugeSize = 20LL * 1024 * 1024;

    std::map<QString, int> hits; // path -> requests
    QList<QByteArray> cookies;   // the "Cookie" header of every request ("" when none)
    qint64 hugeBytesSent = 0;    // how far the 20 MB body got

    // The picture every picture address answers with (40 x 30 PNG).
    static QByteArray picture();
};

void installWebPages(TestServer &server);
WebPages &webPages(TestServer &server);

} // namespace kx::testserver
