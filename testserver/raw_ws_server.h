#pragma once
// A bare TCP listener on 127.0.0.1 that plays a broken or hostile WebSocket
// server, for what the real stack would never do:
//   Silent            takes the connection and never answers the upgrade;
//   Refuse            ends every connection at once (a TLS client sees its
//                     handshake refused);
//   EndlessFragments  answers the upgrade, then sends the fragments of one
//                     text message that never ends, until the client closes.
// It counts connections and the bytes it sent, and reads the close code of
// a client's close frame.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace kx::testserver {

class RawWsServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Silent, Refuse, EndlessFragments };

    explicit RawWsServer(Mode mode);
    ~RawWsServer() override;

    quint16 listen();                                                // a free port; 0 on failure
    QString url(const QString &scheme = QStringLiteral("ws")) const; // <scheme>://127.0.0.1:<port>/CloudServer/wsclient

    int connectionCount() const { return m_connections; }
    qint64 bytesSent() const { return m_bytesSent; }
    int clientCloseCode() const { return m_closeCode; } // 0 until a close frame came
    bool clientGone() const { return m_clientGone; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void pump(QTcpSocket *socket);

    Mode m_mode;
    QTcpServer *m_server;
    struct Peer {
        QByteArray request;
        bool upgraded = false;
        QByteArray incoming;
    };
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, Peer> m_peers;
    int m_connections = 0;
    qint64 m_bytesSent = 0;
    int m_closeCode = 0;
    bool m_clientGone = false;
};

} // namespace kx::testserver
