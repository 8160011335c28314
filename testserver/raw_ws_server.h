#pragma once
// A bare TCP listener on 127.0.0.1 that plays a broken or hostile WebSocket
// server, for what the real stack would never do:
//   Silent            takes the connection and never answers the upgrade;
//   Refuse            ends every connection at once (a TLS client sees its
//                     handshake refused);
//   EndlessFragments  answers the upgrade, then sends the fragments of one
//                     text message that never ends, until the client closes;
//   Script            answers the upgrade, then plays a script of raw bytes,
//                     floods and cuts (setScripts), whatever the client does.
// With TLS it speaks it with the stand-in server's certificate. It counts
// connections, upgrades, the bytes it sent and the close frames of each
// connection, and reads the close code of a client's close frame. It may run
// on a thread of its own (moved there before listen(), which then runs
// there): the counters are atomic.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

class QTcpServer;
class QTcpSocket;

namespace kx::testserver {

class RawWsServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Silent, Refuse, EndlessFragments, Script };

    // One thing a Script connection does after the upgrade, in order.
    struct Step {
        enum class Kind { Send, Flood, Cut };
        Kind kind = Kind::Send;
        QByteArray bytes;  // Send: written as they are
        qint64 length = 0; // Flood: a text frame's header naming this length, then
                           // its payload as fast as the client takes it
        static Step send(const QByteArray &bytes) { return {Kind::Send, bytes, 0}; }
        static Step flood(qint64 length) { return {Kind::Flood, {}, length}; }
        // Ends the connection once what came before is written.
        static Step cut() { return {Kind::Cut, {}, 0}; }
    };
    // One unmasked frame as a server writes it.
    static QByteArray frame(quint8 firstByte, const QByteArray &payload);
    static QByteArray frameHeader(quint8 firstByte, qint64 length);

    explicit RawWsServer(Mode mode, bool tls = false);
    ~RawWsServer() override;

    // Connection n plays script n modulo their count.
    void setScripts(const QList<QList<Step>> &scripts) { m_scripts = scripts; }

    quint16 listen();                                                // a free port; 0 on failure
    QString url(const QString &scheme = QStringLiteral("ws")) const; // <scheme>://127.0.0.1:<port>/CloudServer/wsclient

    int connectionCount() const { return m_connections; }
    int upgradeCount() const { return m_upgrades; }
    qint64 bytesSent() const { return m_bytesSent; }
    int clientCloseCode() const { return m_closeCode; } // 0 until a close frame came
    int mostCloseFramesOnAConnection() const { return m_mostCloseFrames; }
    bool clientGone() const { return m_clientGone; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void pump(QTcpSocket *socket);

    Mode m_mode;
    QTcpServer *m_server;
    quint16 m_port = 0;
    QList<QList<Step>> m_scripts;
    struct Peer {
        QByteArray request;
        bool upgraded = false;
        bool closed = false; // the client's close frame came
        int closeFrames = 0;
        QByteArray incoming;
        int script = 0;
        int step = 0;
        qint64 floodLeft = -1; // of the flood under way; -1 before its header
    };
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, Peer> m_peers;
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_upgrades = 0;
    std::atomic<qint64> m_bytesSent = 0;
    std::atomic<int> m_closeCode = 0;
    std::atomic<int> m_mostCloseFrames = 0;
    std::atomic<bool> m_clientGone = false;
};

} // namespace kx::testserver
