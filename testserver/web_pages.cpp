/*
 * Serves a fixed set of HTML pages, pictures and redirects under /web/ from the test server.
 * installWebPages hangs one WebPages object on the server and registers two GET routes whose
 * common handler notes the path and the cookie before servePage picks an answer by the rest of the
 * path. webPages finds that object again by its name, so it may be called only after the install.
 * The huge page is the one answer that outlives its handler: socket signals keep writing it until
 * the last byte is out.
 */
#include "web_pages.h"

#include "test_server.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace kx::testserver {

namespace {

// Set by installWebPages and searched for by webPages, so no other direct child of the server may
// carry this name.
const char *const kPagesName = "kxWebPages";

QByteArray ogPage()
{
    return QByteArrayLiteral("<!doctype html><html><head>"
                             "<meta name=\"title\" content=\"First title\">"
                             "<meta property=\"og:title\" content=\"Second title\">"
                             "<meta property=\"og:description\" content=\"What the page is about\">"
                             "<meta property=\"og:image\" content=\"/web/pic.png\">"
                             "<meta name=\"description\" content=\"Later description\">"
                             "<title>Element title</title></head><body><p>Hello</p></body></html>");
}

// Without a Content-Length the client learns the end of the body only from the closed connection.
// Writing in small steps as the queue drains makes hugeBytesSent show how far the client let the
// body get, instead of jumping to the full size at once.
void streamHuge(WebPages &pages, QHttpServerResponder &responder)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html"));
    responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    responder.writeBody(QByteArrayLiteral("<html><body>")); // ends the header
    QTcpSocket *socket = responder.socket();
    if (!socket) return;
    // Starts over with each request. The 12 bytes of the opening tags written above are not
    // counted.
    pages.hugeBytesSent = 0;
    QPointer<WebPages> self(&pages);
    // Written as the client reads; the connection closes at the end.
    auto pump = [self, socket] {
        if (!self || socket->state() != QAbstractSocket::ConnectedState) return;
        auto *tls = qobject_cast<QSslSocket *>(socket);
        // On a TLS socket, bytes leave bytesToWrite once they are encrypted and then wait in a
        // second buffer. Without adding that one the queue would look empty too early, and the
        // loop below would run far ahead of the client.
        auto queued = [socket, tls] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
        // A chunk is 3 + 65529 + 5 = 65537 bytes. 319 whole chunks make 20906303 bytes, so the min
        // below cuts the last one to 65217 to end exactly at kHugeSize.
        static const QByteArray chunk = QByteArray("<p>") + QByteArray(64 * 1024 - 7, 'x') + QByteArray("</p>\n");
        qint64 &sent = self->hugeBytesSent;
        while (sent < WebPages::kHugeSize && queued() < 256 * 1024) {
            const qint64 n = std::min<qint64>(chunk.size(), WebPages::kHugeSize - sent);
            socket->write(chunk.constData(), n);
            sent += n;
        }
        if (sent >= WebPages::kHugeSize && queued() == 0) socket->disconnectFromHost();
    };
    QObject::connect(socket, &QIODevice::bytesWritten, &pages, pump);
    // The last bytes may drain from the encrypted buffer alone, so this signal has to drive the
    // pump too, or the closing step might not be reached.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &pages, pump);
    pump();
}

void redirect(QHttpServerResponder &responder, const QByteArray &to)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Found);
    responder.writeHeader(QByteArrayLiteral("Location"), to);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0"));
    responder.writeBody(QByteArray()); // ends the header
}

void answer(QHttpServerResponder &responder, const QByteArray &type, const QByteArray &body, bool setCookie = false)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), type);
    if (setCookie) responder.writeHeader(QByteArrayLiteral("Set-Cookie"), QByteArrayLiteral("session=s3cr3t; Path=/"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    responder.writeBody(body);
}

void servePage(TestServer &server, WebPages &pages, const QString &path, QHttpServerResponder &responder)
{
    // Cuts the 5 characters of "/web/": "/web/hop/3" becomes "hop/3".
    const QString name = path.mid(QStringLiteral("/web/").size());
    if (name == QLatin1String("og.html")) return answer(responder, "text/html; charset=utf-8", ogPage(), true);
    if (name == QLatin1String("title.html"))
        return answer(responder, "text/html", "<html><head><title>Only a title</title></head><body></body></html>");
    if (name == QLatin1String("titlepic.html")) {
        // The port is read for each request, so the title names the port the server listens on at
        // that time.
        const QByteArray title = "A picture: https://127.0.0.1:" + QByteArray::number(server.port()) + "/web/pic.jpg";
        return answer(responder, "text/html", "<html><head><title>" + title + "</title></head></html>");
    }
    if (name == QLatin1String("plain.html")) return answer(responder, "text/html", "<html><body>nothing</body></html>");
    // Both names get the same PNG bytes and type, in whatever letter case they are asked for.
    if (name.toLower() == QLatin1String("pic.png") || name.toLower() == QLatin1String("pic.jpg"))
        return answer(responder, "image/png", WebPages::picture());
    if (name == QLatin1String("private")) return redirect(responder, "http://10.0.0.1/");
    if (name == QLatin1String("huge.html")) return streamHuge(pages, responder);
    if (name.startsWith(QLatin1String("hop/"))) {
        // "hop/3" leads to hop/2, hop/1 and hop/0, so three redirects come before the page. toInt
        // gives 0 for text that is no number, which ends the chain at once.
        const int n = name.mid(4).toInt();
        if (n <= 0) return answer(responder, "text/html", ogPage());
        return redirect(responder, "/web/hop/" + QByteArray::number(n - 1));
    }
    responder.writeStatusLine(QHttpServerResponder::StatusCode::NotFound);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("9"));
    responder.writeBody(QByteArrayLiteral("not found"));
}

} // namespace

QByteArray WebPages::picture()
{
    // A 40 x 30 PNG in the app's blue.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAK0lEQVR42u3NMQ0AAAgDsPn3gDPETAYcTfo3mb0hFovFYrFYLBaLxeK/"
        "cQH6P+eLqMyMGAAAAABJRU5ErkJggg==");
}

WebPages &webPages(TestServer &server)
{
    // The class has no Q_OBJECT macro, so it is the name, not the type, that picks the right
    // child.
    auto *pages = server.findChild<WebPages *>(QString::fromLatin1(kPagesName), Qt::FindDirectChildrenOnly);
    Q_ASSERT(pages);
    return *pages;
}

void installWebPages(TestServer &server)
{
    // The server is the parent and owns the object; the route handlers keep only the raw pointer.
    auto *pages = new WebPages(&server);
    pages->setObjectName(QString::fromLatin1(kPagesName));
    const auto handler = [&server, pages](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        const QString path = request.url().path();
        ++pages->hits[path];
        pages->cookies << request.value(QByteArrayLiteral("cookie"));
        servePage(server, *pages, path, responder);
    };
    server.http().route(QStringLiteral("/web/<arg>"), QHttpServerRequest::Method::Get,
                        [handler](const QString &, const QHttpServerRequest &request,
                                  QHttpServerResponder &&responder) { handler(request, std::move(responder)); });
    // An <arg> matches a single path segment, so the hop addresses with their extra slash need a
    // route of their own.
    server.http().route(QStringLiteral("/web/hop/<arg>"), QHttpServerRequest::Method::Get,
                        [handler](const QString &, const QHttpServerRequest &request,
                                  QHttpServerResponder &&responder) { handler(request, std::move(responder)); });
}

} // namespace kx::testserver
