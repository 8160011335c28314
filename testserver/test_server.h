#pragma once
// Stand-in cloud server on 127.0.0.1, over TLS with the build's throw-away
// certificate:
//   POST /CloudServer/api/<ENDPOINT-GUID>?format=json   REST, dispatched by GUID,
//                                                       answered with the result envelope
//   /CloudServer/wsclient                               WebSocket endpoint
// Usable in-process from tests (same event loop as the client) and from the
// testserver executable. Tests switch faults on per request and read the
// record of every request.
#include "server_state.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;

namespace kx::testserver {

// Failure envelope codes the server answers with.
inline constexpr const char *kCodeTokenRejected = "401";
inline constexpr const char *kCodeBadRequest = "400";
inline constexpr const char *kCodeUnknownEndpoint = "404";

class TestServer : public QObject {
    Q_OBJECT
public:
    // Who may call an endpoint.
    enum class Access { Anyone, User };

    // One REST call as a handler sees it.
    struct Call {
        QString endpoint;     // upper-case GUID
        Json body;            // the request's JSON object
        QString requestId;    // body's "RequestID"
        User *user = nullptr; // the user the token names (always set for Access::User)
    };
    // Returns the envelope to answer with. Wrong types in the body may throw
    // (nlohmann type errors, std::exception): the caller gets a failure envelope.
    using Handler = std::function<Json(Call &call)>;

    // A fault applied to the next request that matches `endpoint` (any when empty).
    struct Fault {
        enum class Kind {
            Status,         // answer `status` with `body`
            NotJson,        // status 200, a body that is not JSON
            NotAnObject,    // status 200, a JSON list
            SuccessNotBool, // status 200, an envelope whose "Success" is the text "true"
            TokenRejected,  // status 200, failure envelope with "Code" `code` ("401" or 401)
            Drop,           // close the connection without answering (the
                            // client's transport may resend: no answer byte came)
            Cut,            // send the start of an answer, then close the connection
            Delay,          // answer normally after `delayMs` of real time
            Hold,           // answer normally when releaseHeld() is called
            Redirect,       // answer `status` (307, 308 ...) sending the client to `location`
            Oversized,      // answer `status` with a body of `size` bytes, written as the
                            // client reads (Record::bytesSent tells how far it got)
            Trickle,        // status 200 and the start of a body that never ends: one
                            // more byte at each trickle()
        };
        Kind kind = Kind::Status;
        QString endpoint;
        int status = 500;
        QByteArray body;
        int delayMs = 0;
        Json code = kCodeTokenRejected;
        int times = 1;    // how many matching requests it applies to
        QString location; // Redirect
        qint64 size = 0;  // Oversized

        static Fault redirect(int code, const QString &to)
        {
            Fault f = of(Kind::Redirect);
            f.status = code;
            f.location = to;
            return f;
        }
        static Fault oversized(int code, qint64 bytes)
        {
            Fault f = of(Kind::Oversized);
            f.status = code;
            f.size = bytes;
            return f;
        }

        static Fault of(Kind kind, int times = 1)
        {
            Fault f;
            f.kind = kind;
            f.times = times;
            return f;
        }
        static Fault httpStatus(int code, QByteArray body = {})
        {
            Fault f = of(Kind::Status);
            f.status = code;
            f.body = std::move(body);
            return f;
        }
        static Fault tokenRejected(const Json &code, QByteArray message = {})
        {
            Fault f = of(Kind::TokenRejected);
            f.code = code;
            f.body = std::move(message);
            return f;
        }
        static Fault delay(int ms)
        {
            Fault f = of(Kind::Delay);
            f.delayMs = ms;
            return f;
        }
        Fault &on(const QString &endpointGuid)
        {
            endpoint = endpointGuid;
            return *this;
        }
    };

    // One request as received.
    struct Record {
        QString endpoint;
        QString query;
        QString requestId;
        Json body; // null when the body was not a JSON object
        QByteArray rawBody;
        QString contentType;
        int status = 0; // status answered; 0 when dropped or still held
        bool dropped = false;
        qint64 bytesSent = 0; // body bytes handed to the socket (Oversized)
    };

    TestServer();
    ~TestServer() override;

    // Listens on 127.0.0.1 with TLS; 0 picks a free port. Returns the port, 0 on failure.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString hostAndPort() const; // "127.0.0.1:<port>"
    QString restUrl() const;     // https://127.0.0.1:<port>/CloudServer/api/
    QString wsUrl() const;       // wss://127.0.0.1:<port>/CloudServer/wsclient

    // The build's throw-away CA, and a way for a test process to trust it:
    // adds the CA to the default TLS configuration (verification stays on).
    static QString caPath();
    static void trustTestCa();
    static QString demoDataDir();

    ServerState &state() { return m_state; }
    // For routes beside the REST dispatch (file upload and downloads).
    QHttpServer &http() { return *m_http; }

    void setHandler(const QString &endpointGuid, Access access, Handler handler);
    void removeHandler(const QString &endpointGuid);

    void addFault(Fault fault);
    void clearFaults();
    int heldCount() const;
    void releaseHeld(); // answers every held request now
    // Sends one more byte of every trickling answer; how many there are.
    int trickle();

    const QList<Record> &requests() const { return m_records; }
    QList<Record> requestsTo(const QString &endpointGuid) const;
    void clearRequests() { m_records.clear(); }

    // Envelopes.
    static Json ok(const Json &data = nullptr);
    static Json failure(const QString &message, const Json &code = nullptr, const QString &errorCode = {});

    // Largest request body accepted; larger ones get 413.
    static constexpr qsizetype kMaxBody = 8 * 1024 * 1024;

    // WebSocket endpoint: connected clients and the text frames they sent.
    struct WsFrame {
        int client; // index in connection order
        QString text;
    };
    const QList<WsFrame> &wsFrames() const { return m_wsFrames; }
    int wsClientCount() const;
    void wsSendToAll(const QString &text);
    // Called for every text frame received, after it is recorded.
    void setWsHandler(std::function<void(QWebSocket *socket, const QString &text)> handler);
    // Called for every accepted WebSocket connection, before wsClientConnected.
    void setWsConnectHandler(std::function<void(QWebSocket *socket)> handler)
    {
        m_wsConnectHandler = std::move(handler);
    }

Q_SIGNALS:
    void requestReceived(const QString &endpoint);
    // A handler ran (what it changed is in the state now).
    void requestHandled(const QString &endpoint);
    void wsClientConnected();
    void wsFrameReceived(const QString &text);

private:
    struct Held;
    void handleApi(const QString &guid, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    std::optional<Fault> takeFault(const QString &endpoint);
    Json dispatch(const QString &endpoint, const Json &body, const QString &requestId);
    void answer(int recordIndex, QHttpServerResponder &responder, int status, const QByteArray &body);
    void streamOversized(int recordIndex, QHttpServerResponder &responder, int status, qint64 size);
    void onWebSocket();

    std::unique_ptr<QHttpServer> m_http;
    ServerState m_state;
    struct Route {
        Access access;
        Handler handler;
    };
    std::map<QString, Route> m_routes;
    std::deque<Fault> m_faults;
    QList<Record> m_records;
    std::vector<std::unique_ptr<Held>> m_held;
    QList<QPointer<QTcpSocket>> m_trickling;
    QList<QPointer<QWebSocket>> m_wsClients;
    QList<WsFrame> m_wsFrames;
    std::function<void(QWebSocket *, const QString &)> m_wsHandler;
    std::function<void(QWebSocket *)> m_wsConnectHandler;
    quint16 m_port = 0;
};

} // namespace kx::testserver
