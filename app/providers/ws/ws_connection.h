#pragma once
// One socket of the channel. Writes made before the socket opens wait in our
// own buffer; the channel takes them back into its queue when the socket
// fails or is closed first. After the first error or the end of the stream
// the socket reports nothing more.
//
// The WebSocket frames are read here (ws_wire.h), not by a WebSocket class:
// a frame over the caps or a broken one is refused on its header, and the
// close that follows is written from the event loop, never from inside the
// socket's own read, where a TLS socket would decrypt and report the
// pending bytes again from within that write.
#include "platform/json.h"
#include "providers/ws/ws_wire.h"

#include <QObject>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocketProtocol>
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
    bool isOpen() const { return m_opened && !m_closeSent && m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isFinished() const { return m_finished; }
    bool wasOpened() const { return m_opened; }
    quint64 generation() const { return m_generation; }

    static constexpr int kCloseGraceMs = 5000;

private:
    void onTransportReady();
    void onReadable();
    void readUpgradeAnswer(const QByteArray &bytes);
    void onOpened();
    void take(std::vector<wswire::FrameReader::Event> events);
    void onError();
    void onDisconnected();
    void startPing();
    void sendFrame(wswire::Opcode opcode, const QByteArray &payload);
    // Writes the close frame once (its code is the one reported at the end).
    void sendClose(int code, const QString &reason);
    // Ends the stream from the event loop, and cuts it after the grace period.
    void endLater();
    void fail(const QString &error);
    // Marks the end and ends the watches.
    void finish();

    WsChannel *m_channel;
    quint64 m_generation;
    int m_pingIntervalMs;
    QSslSocket m_socket;
    wswire::FrameReader m_reader;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_answer; // the upgrade answer so far
    std::vector<Json> m_buffer;
    bool m_opened = false;
    bool m_finished = false;
    bool m_reading = false;
    bool m_closeSent = false;
    bool m_closeReceived = false;
    bool m_ending = false;
    int m_closeCode = QWebSocketProtocol::CloseCodeNormal;
    QString m_closeReason;
    bool m_pingOutstanding = false;
    bool m_pingTimedOut = false;
    // Scopes of the handshake, ping and close watches' waits.
    std::unique_ptr<QObject> m_handshakeWatch;
    std::unique_ptr<QObject> m_pingWatch;
    std::unique_ptr<QObject> m_closeWatch;
};

} // namespace kx
