#pragma once
// One socket of the channel. Writes made before the socket opens wait in our
// own buffer (the socket itself would drop them); the channel takes them back
// into its queue when the socket fails or is closed first. After the first
// error or the end of the stream the socket reports nothing more.
#include "platform/json.h"

#include <QObject>
#include <QWebSocket>
#include <memory>
#include <vector>

namespace kx {

class WsChannel;

class WsConnection : public QObject {
public:
    enum class Write { Written, Buffered, Failed };

    WsConnection(WsChannel *channel, quint64 generation, int pingIntervalSeconds);
    ~WsConnection() override;

    void open(const QUrl &url);
    Write write(const Json &map);
    // Closes with a code; the socket's end is still reported, and a close
    // handshake that never ends is cut after a grace period.
    void closeWith(int code, const QString &reason);
    // Cut without a word: nothing more is reported to the channel.
    void detach();

    std::vector<Json> takeBuffer();
    int bufferedCount() const { return int(m_buffer.size()); }
    bool isOpen() const { return m_opened && m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isFinished() const { return m_finished; }
    bool wasOpened() const { return m_opened; }
    quint64 generation() const { return m_generation; }

    static constexpr int kCloseGraceMs = 5000;

private:
    void onConnected();
    void onError();
    void onDisconnected();
    void startPing();
    // Marks the end and ends the watches.
    void finish();

    WsChannel *m_channel;
    quint64 m_generation;
    int m_pingIntervalMs;
    QWebSocket m_socket;
    std::vector<Json> m_buffer;
    bool m_opened = false;
    bool m_finished = false;
    bool m_pingOutstanding = false;
    bool m_pingTimedOut = false;
    // Scopes of the handshake, ping and close watches' waits.
    std::unique_ptr<QObject> m_handshakeWatch;
    std::unique_ptr<QObject> m_pingWatch;
    std::unique_ptr<QObject> m_closeWatch;
};

} // namespace kx
