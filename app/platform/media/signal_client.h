#pragma once
// The signal socket of the media server: one protobuf message per binary
// WebSocket frame, requests out, responses in. It joins (the first response
// must be the join answer), keeps the server's ping rhythm and reports the
// end of the connection once. It never reconnects: a dropped socket ends the
// room.
#include "signal_messages.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace kx::media {

struct ConnectOptions;

class SignalClient : public QObject {
    Q_OBJECT
public:
    // The protocol version this client speaks (sent with the join address).
    static constexpr int kProtocolVersion = 9;

    explicit SignalClient(QObject *parent = nullptr);
    ~SignalClient() override;

    // <server>/rtc?access_token=...&auto_subscribe=..&sdk=..&version=..&protocol=..&adaptive_stream=..
    // ws/wss kept, http/https turned into ws/wss. Empty when `server` is not such an address.
    static QUrl joinUrl(const QString &server, const QString &token, const ConnectOptions &options);

    // Opens the socket and waits for the join answer. Throws MediaError.
    QCoro::Task<kxsignal::JoinResponse> join(QUrl url, int timeoutMs);

    bool send(const kxsignal::SignalRequest &request);
    bool isOpen() const;
    // Sends a leave request (when open) and closes; no closed() follows.
    void leave();
    // Closes without a word; no closed() follows.
    void close();

    // Decodes one frame; false when it is too large or malformed.
    static bool decode(const QByteArray &frame, kxsignal::SignalResponse &out);
    static QByteArray encode(const kxsignal::SignalRequest &request);

Q_SIGNALS:
    void response(const kxsignal::SignalResponse &response);
    // The connection ended without leave()/close(): dropped, refused,
    // malformed input, or no pong within the server's timeout.
    void closed(const QString &error);
    // Internal: the join answer or the end, whichever comes first.
    void joinSettled(bool joined);

private:
    void onBinary(const QByteArray &frame);
    void onDisconnected();
    void fail(const QString &error);
    void startPing(int intervalSeconds, int timeoutSeconds);
    void ping();

    QWebSocket m_ws;
    QTimer m_pingTimer;
    bool m_joined = false;
    bool m_ended = false;
    kxsignal::JoinResponse m_join;
    QString m_error;
    qint64 m_lastPongMs = 0;
    int m_pingTimeoutMs = 0;
};

} // namespace kx::media
