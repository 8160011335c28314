/*
 * Runs a TLS server on the loopback address that answers REST posts by endpoint GUID and accepts
 * WebSocket clients on one path. A post is recorded first, then matched with at most one queued
 * fault. The answer comes either from that fault or from dispatch(), which resolves the token and
 * runs the registered handler on the shared state. Answers that wait are parked in m_held together
 * with their responder, until a timer or releaseHeld() finishes them. Waiting and streamed answers
 * refer to their record by its index in m_records. The URLs carry a usable port once listen() has
 * succeeded.
 */
#include "test_server.h"

#include "endpoint_handlers.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace kx::testserver {
namespace {

// Shared by the route, wsUrl() and the check in onWebSocket(), so the three cannot drift apart.
const QString kWsPath = QStringLiteral("/CloudServer/wsclient");

// Compact JSON text, with keys in the order they were inserted, since Json is an ordered_json.
QByteArray bytes(const Json &j) { return QByteArray::fromStdString(j.dump()); }

} // namespace

// A request whose answer waits (Fault::Delay or Fault::Hold).
struct TestServer::Held {
    // Index into m_records rather than a pointer: the list may reallocate as further requests
    // arrive during the wait.
    int record;
    int status;
    QByteArray body;
    // Becomes null when the connection's socket is destroyed; tested before the responder is used.
    QPointer<QTcpSocket> socket;
    // Moved out of the route callback, so that it outlives the callback and can still write the
    // answer.
    std::unique_ptr<QHttpServerResponder> responder;
    bool onRelease; // Hold: answered by releaseHeld()
};

TestServer::TestServer()
    : m_http(std::make_unique<QHttpServer>())
{
    m_http->route(QStringLiteral("/CloudServer/api/<arg>"), QHttpServerRequest::Method::Post,
                  [this](const QString &guid, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      handleApi(guid, request, std::move(responder));
                  });
    // A WebSocket handshake is taken over by the server's WebSocket side once a
    // route accepts it: only this path does. Without the upgrade it is a bad request.
    m_http->route(kWsPath, QHttpServerRequest::Method::Get,
                  [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) != 0)
                          responder.write(QHttpServerResponder::StatusCode::BadRequest);
                  });
    connect(m_http.get(), &QHttpServer::newWebSocketConnection, this, &TestServer::onWebSocket);
    // Comes last, when the HTTP server, the state and both routes above exist.
    installEndpointHandlers(*this);
}

TestServer::~TestServer()
{
    // Held answers are dropped with their connections.
    m_held.clear();
    // Entries are null for clients already deleted. abort() closes at once, without waiting for a
    // closing handshake.
    for (const auto &ws : m_wsClients)
        if (ws) ws->abort();
}

quint16 TestServer::listen(quint16 port)
{
    QFile certFile(QStringLiteral(KX_TESTSERVER_CERT));
    QFile keyFile(QStringLiteral(KX_TESTSERVER_KEY));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        qWarning("testserver: cannot read the certificate or key in %s", qPrintable(QFileInfo(certFile).path()));
        return 0;
    }
    const QSslCertificate cert(&certFile, QSsl::Pem);
    // Read as an EC key in PEM form; a key of another algorithm comes out null and makes listen()
    // return 0.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || key.isNull()) {
        qWarning("testserver: the certificate or key is not valid");
        return 0;
    }
    // Has to precede listen(), so that the listening socket is a TLS one.
    m_http->sslSetup(cert, key);
    // With port 0 this is the port the system picked, which the URLs below need; on failure it is
    // 0.
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString TestServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
QString TestServer::restUrl() const { return QStringLiteral("https://%1/CloudServer/api/").arg(hostAndPort()); }
QString TestServer::wsUrl() const { return QStringLiteral("wss://%1%2").arg(hostAndPort(), kWsPath); }

QString TestServer::caPath() { return QStringLiteral(KX_TESTSERVER_CA); }
QString TestServer::demoDataDir() { return QStringLiteral(KX_TESTSERVER_DEMO_DIR); }

void TestServer::trustTestCa()
{
    const auto certs = QSslCertificate::fromPath(caPath(), QSsl::Pem);
    if (certs.isEmpty()) {
        qWarning("testserver: no CA certificate at %s", qPrintable(caPath()));
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // A repeated call ends here, so the CA list does not grow each time.
    if (conf.caCertificates().contains(certs.first())) return;
    // The system's CAs stay trusted beside the test CA.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    // Keeps CAs that the process had already added to its default configuration.
    cas += conf.caCertificates();
    cas += certs;
    conf.setCaCertificates(cas);
    // Applies to TLS sockets that take up the default configuration afterwards; existing ones keep
    // theirs.
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Keys are upper-cased here and in handleApi(), so the case of the GUID in a URL does not matter.
// Setting a handler for a known GUID replaces the earlier one and its access rule.
void TestServer::setHandler(const QString &endpointGuid, Access access, Handler handler)
{
    m_routes[endpointGuid.toUpper()] = Route{access, std::move(handler)};
}

void TestServer::removeHandler(const QString &endpointGuid) { m_routes.erase(endpointGuid.toUpper()); }

// Faults queue in the order added. One with times below 1 is ignored, and an empty endpoint stays
// empty, which takeFault() reads as a match for every request.
void TestServer::addFault(Fault fault)
{
    fault.endpoint = fault.endpoint.toUpper();
    if (fault.times > 0) m_faults.push_back(std::move(fault));
}

void TestServer::clearFaults() { m_faults.clear(); }

// The oldest matching fault wins, and `endpoint` must already be upper-case. With times = 2, the
// first match lowers the count to 1, the second lowers it to 0 and erases the entry, and a third
// request moves on to the next matching fault or gets nullopt.
std::optional<TestServer::Fault> TestServer::takeFault(const QString &endpoint)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->endpoint.isEmpty() && it->endpoint != endpoint) continue;
        // Copied first, because the erase below destroys the queued entry.
        Fault f = *it;
        if (--it->times <= 0) m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Returns copies in order of arrival, so later requests or a late status do not show up in a list
// already taken; requests() gives the live one.
QList<TestServer::Record> TestServer::requestsTo(const QString &endpointGuid) const
{
    QList<Record> out;
    for (const auto &r : m_records)
        if (r.endpoint == endpointGuid.toUpper()) out.append(r);
    return out;
}

Json TestServer::ok(const Json &data)
{
    Json e = Json::object();
    e["Success"] = true;
    e["Data"] = data;
    return e;
}

// `code` keeps its JSON type, so "401" and 401 give different envelopes. An empty errorCode is
// sent as null, not as an empty string.
Json TestServer::failure(const QString &message, const Json &code, const QString &errorCode)
{
    Json status = Json::object();
    status["Code"] = code;
    status["Message"] = message.toStdString();
    status["ErrorCode"] = errorCode.isEmpty() ? Json() : Json(errorCode.toStdString());
    Json e = Json::object();
    e["Success"] = false;
    e["ResponseStatus"] = status;
    e["Data"] = nullptr;
    return e;
}

// Every outcome is an envelope, failures included; handleApi() sends them all with HTTP status
// 200. The endpoint is looked up before the token, so an unknown GUID gives "404" whatever token
// came with it.
Json TestServer::dispatch(const QString &endpoint, const Json &body, const QString &requestId)
{
    auto it = m_routes.find(endpoint);
    if (it == m_routes.end()) return failure(QStringLiteral("Unknown endpoint ") + endpoint, kCodeUnknownEndpoint);
    // The user stays null for Access::Anyone, even when the body carries a token.
    Call call{endpoint, body, requestId, nullptr};
    if (it->second.access == Access::User) {
        const auto token = body.find("Token");
        if (token != body.end() && token->is_string())
            call.user = m_state.userByToken(QString::fromStdString(token->get<std::string>()));
        if (!call.user) return failure(QStringLiteral("Invalid authentication token"), kCodeTokenRejected);
    }
    // Copy: a handler may add or remove routes while it runs.
    const Handler handler = it->second.handler;
    try {
        Json answer = handler(call);
        // Emitted once the handler has returned but before the answer is written; a handler that
        // throws skips it.
        Q_EMIT requestHandled(endpoint);
        if (!answer.is_object()) return failure(QStringLiteral("Handler gave no envelope"), kCodeBadRequest);
        return answer;
    } catch (const std::exception &e) {
        return failure(QStringLiteral("Invalid request: ") + QString::fromUtf8(e.what()), kCodeBadRequest);
    }
}

void TestServer::answer(int recordIndex, QHttpServerResponder &responder, int status, const QByteArray &body)
{
    // The range check covers an answer that waited while clearRequests() emptied the list.
    if (recordIndex >= 0 && recordIndex < m_records.size()) m_records[recordIndex].status = status;
    responder.write(body, QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode(status));
}

void TestServer::handleApi(const QString &guid, const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    Record rec;
    rec.endpoint = guid.toUpper();
    rec.query = request.url().query();
    rec.rawBody = request.body();
    rec.contentType = QString::fromLatin1(request.value(QByteArrayLiteral("content-type")));
    // A bad body is only noted here, not answered yet, so a queued fault still takes precedence
    // over the 413 or 400.
    QString failureText;
    int failureStatus = 0;
    if (rec.rawBody.size() > kMaxBody) {
        failureStatus = 413;
        failureText = QStringLiteral("Request body too large");
        // Keeps just the start, so the record list does not hold on to huge bodies.
        rec.rawBody = rec.rawBody.left(1024);
    } else {
        // The final false turns exceptions off: malformed text gives a discarded value, which is
        // not an object and so ends in the 400 branch.
        Json parsed = Json::parse(rec.rawBody.constBegin(), rec.rawBody.constEnd(), nullptr, false);
        if (parsed.is_object()) {
            rec.body = std::move(parsed);
            if (auto id = rec.body.find("RequestID"); id != rec.body.end() && id->is_string())
                rec.requestId = QString::fromStdString(id->get<std::string>());
        } else {
            failureStatus = 400;
            failureText = QStringLiteral("The request body is not a JSON object");
        }
    }
    const int index = int(m_records.size());
    m_records.append(rec);
    // Comes before the fault is taken, so a directly connected slot can still add a fault for this
    // very request.
    Q_EMIT requestReceived(rec.endpoint);

    const std::optional<Fault> fault = takeFault(rec.endpoint);
    int status = 200;
    QByteArray body;
    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::Status:
            status = fault->status;
            body = fault->body;
            break;
        case Fault::Kind::NotJson: body = QByteArrayLiteral("<html><body>Service unavailable</body></html>"); break;
        case Fault::Kind::NotAnObject: body = QByteArrayLiteral("[{\"Success\":true}]"); break;
        case Fault::Kind::SuccessNotBool: body = QByteArrayLiteral("{\"Success\":\"true\",\"Data\":{}}"); break;
        case Fault::Kind::TokenRejected:
            // For this kind the fault's body is the message text inside the envelope, not the raw
            // answer.
            body = bytes(failure(fault->body.isEmpty() ? QString() : QString::fromUtf8(fault->body), fault->code));
            break;
        case Fault::Kind::Drop:
            m_records[index].dropped = true;
            // Nothing has been written, so the record keeps status 0.
            if (QTcpSocket *s = responder.socket()) s->abort();
            return;
        case Fault::Kind::Cut:
            m_records[index].dropped = true;
            responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
            responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
            // Promises 4096 bytes while only 23 follow, so the client sees the body end early.
            responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("4096"));
            responder.writeBody(QByteArrayLiteral("{\"Success\":true,\"Data\":"));
            // Unlike abort(), this lets the bytes already queued go out before the connection
            // closes.
            if (QTcpSocket *s = responder.socket()) s->disconnectFromHost();
            return;
        case Fault::Kind::Redirect:
            m_records[index].status = fault->status;
            responder.write(QByteArray(),
                            {{QByteArrayLiteral("Location"), fault->location.toUtf8()},
                             {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                            QHttpServerResponder::StatusCode(fault->status));
            return;
        case Fault::Kind::Oversized: streamOversized(index, responder, fault->status, fault->size); return;
        case Fault::Kind::Trickle:
            // Set by hand, since this path bypasses answer().
            m_records[index].status = 200;
            responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
            responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
            responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArrayLiteral("1000000"));
            responder.writeBody(QByteArrayLiteral("{\"Success\":true,\"Data\":\""));
            m_trickling.append(responder.socket());
            return;
        case Fault::Kind::Delay:
        case Fault::Kind::Hold: break;
        }
    }
    const bool later = fault && (fault->kind == Fault::Kind::Delay || fault->kind == Fault::Kind::Hold);
    // Delay and Hold run the handler now and postpone only the answer: its changes are in the
    // state, and requestHandled has been emitted, while the client still waits.
    if (!fault || later) {
        if (failureStatus) {
            status = failureStatus;
            body = bytes(failure(failureText, QString::number(failureStatus).toStdString()));
        } else {
            body = bytes(dispatch(rec.endpoint, m_records[index].body, rec.requestId));
        }
    }
    if (!later) {
        answer(index, responder, status, body);
        return;
    }
    auto held = std::make_unique<Held>();
    held->record = index;
    held->status = status;
    held->body = body;
    // Has to be read before the responder is moved from in the next step.
    held->socket = responder.socket();
    held->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    held->onRelease = fault->kind == Fault::Kind::Hold;
    Held *raw = held.get();
    m_held.push_back(std::move(held));
    if (!raw->onRelease) {
        // With `this` as context, the timer dies with the server. The callback compares `raw` with
        // the entries of m_held and does not dereference it, so an entry that is already gone
        // simply finds no match.
        QTimer::singleShot(fault->delayMs, this, [this, raw] {
            for (auto it = m_held.begin(); it != m_held.end(); ++it) {
                if (it->get() != raw) continue;
                auto h = std::move(*it);
                m_held.erase(it);
                // If the client has left, the answer is dropped and the record's status stays 0.
                if (h->socket) answer(h->record, *h->responder, h->status, h->body);
                return;
            }
        });
    }
}

// Sends the headers and the start of the envelope, then lets pump refill the socket each time it
// reports written bytes.
void TestServer::streamOversized(int index, QHttpServerResponder &responder, int status, qint64 size)
{
    m_records[index].status = status;
    QTcpSocket *socket = responder.socket();
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(size));
    responder.writeBody(QByteArrayLiteral("{\"Success\":true,\"Data\":\""));
    if (!socket) return;
    // Written as the client reads: the server never holds the whole body.
    QPointer<TestServer> self(this);
    const qint64 total = size - 2; // the closing quote and brace go last
    auto pump = [self, socket, index, total] {
        // Ends the streaming quietly once the server is gone, the record was cleared or the client
        // has disconnected.
        if (!self || index >= self->m_records.size() || socket->state() != QAbstractSocket::ConnectedState) return;
        // A reference into the record, so progress is visible through requests() and carries over
        // between calls.
        qint64 &sent = self->m_records[index].bytesSent;
        const QByteArray chunk(64 * 1024, 'x');
        // A TLS socket encrypts at once: what waits is in its encrypted buffer.
        auto *tls = qobject_cast<QSslSocket *>(socket);
        auto queued = [socket, tls] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
        // Refills while less than 1 MiB is queued, in pieces of at most 64 KiB, so the queue can
        // pass the mark by less than one piece.
        while (sent < total && queued() < 1024 * 1024) {
            const qint64 n = std::min<qint64>(chunk.size(), total - sent);
            socket->write(chunk.constData(), n);
            sent += n;
        }
        // True once: adding 2 moves sent past total, so later signals write nothing. With size
        // 100, total is 98; one 98-byte piece is written, then the ending brings sent to 100.
        if (sent == total) {
            socket->write("\"}");
            sent += 2;
        }
    };
    connect(socket, &QIODevice::bytesWritten, this, pump);
    if (auto *tls = qobject_cast<QSslSocket *>(socket)) connect(tls, &QSslSocket::encryptedBytesWritten, this, pump);
    // The first call starts the flow; the signals connected above keep it going.
    pump();
}

int TestServer::trickle()
{
    // Closed connections are removed first, so the count returned covers just the sockets written
    // to.
    m_trickling.removeIf(
        [](const QPointer<QTcpSocket> &s) { return !s || s->state() != QAbstractSocket::ConnectedState; });
    for (const auto &socket : m_trickling) socket->write("x");
    return int(m_trickling.size());
}

// Delayed answers share m_held but are not counted, as releaseHeld() does not touch them.
int TestServer::heldCount() const
{
    int n = 0;
    for (const auto &h : m_held) n += h->onRelease ? 1 : 0;
    return n;
}

// Moves the Hold entries to a local list before answering, so m_held is not being iterated while
// answers are written. They go out in order of arrival, and delayed entries stay for their timers.
void TestServer::releaseHeld()
{
    std::vector<std::unique_ptr<Held>> release;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if ((*it)->onRelease) {
            release.push_back(std::move(*it));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &h : release)
        if (h->socket) answer(h->record, *h->responder, h->status, h->body);
}

void TestServer::onWebSocket()
{
    // Drains the whole queue, since several connections may be pending when the signal is handled.
    while (m_http->hasPendingWebSocketConnections()) {
        QWebSocket *ws = m_http->nextPendingWebSocketConnection().release();
        if (!ws) continue;
        // release() gave up ownership, so the server becomes the parent; after a disconnect the
        // socket deletes itself and its QPointer turns null.
        ws->setParent(this);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        if (ws->requestUrl().path() != kWsPath) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            continue;
        }
        // Stays valid as the client's number, because entries are not removed from m_wsClients,
        // even after a disconnect.
        const int index = int(m_wsClients.size());
        m_wsClients.append(ws);
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws, index](const QString &text) {
            m_wsFrames.append(WsFrame{index, text});
            // Looked up at each frame, so a handler set later also serves clients that are already
            // connected.
            if (m_wsHandler) m_wsHandler(ws, text);
            Q_EMIT wsFrameReceived(text);
        });
        if (m_wsConnectHandler) m_wsConnectHandler(ws);
        Q_EMIT wsClientConnected();
    }
}

// Not the size of m_wsClients, which still holds the entries of clients that have left.
int TestServer::wsClientCount() const
{
    int n = 0;
    for (const auto &ws : m_wsClients)
        if (ws && ws->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void TestServer::wsSendToAll(const QString &text)
{
    for (const auto &ws : m_wsClients)
        if (ws && ws->state() == QAbstractSocket::ConnectedState) ws->sendTextMessage(text);
}

// There is one handler for all clients: a new one replaces the old, and an empty function turns
// handling off while frames are still recorded.
void TestServer::setWsHandler(std::function<void(QWebSocket *, const QString &)> handler)
{
    m_wsHandler = std::move(handler);
}

} // namespace kx::testserver
