/*
 * Plays the server side of WebSocket by hand, over TCP or TLS on localhost, to face a client with
 * unusual peers: one that refuses, stays mute, never ends a message or replays scripted bytes.
 * onReadable() answers the handshake and afterwards looks for close frames from the client. pump()
 * does the continued sending, woken whenever the socket has written something, so the data waiting
 * stays bounded. Both work on one record per socket, which goes away on disconnect, while the
 * counters run across connections.
 */
#include "raw_ws_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace kx::testserver {
namespace {

// 65536 is one more than the two-byte length form can hold, so a full fragment gets the eight-byte
// form.
constexpr qint64 kFragmentBytes = 64 * 1024;
// Checked before each write, so the queue can exceed this by the size of the last write.
constexpr qint64 kKeepQueued = 1024 * 1024;

// Wraps every connection in TLS with the stand-in server's certificate.
class TlsListener : public QTcpServer {
public:
    explicit TlsListener(QObject *parent)
        : QTcpServer(parent)
    {
        QFile certFile(QStringLiteral(KX_TESTSERVER_CERT));
        QFile keyFile(QStringLiteral(KX_TESTSERVER_KEY));
        if (certFile.open(QIODevice::ReadOnly)) m_cert = QSslCertificate(&certFile, QSsl::Pem);
        // The key is read as an elliptic-curve PEM key; another key type leaves m_key null and
        // leads to the warning below.
        if (keyFile.open(QIODevice::ReadOnly)) m_key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        if (m_cert.isNull() || m_key.isNull()) qWarning("raw WebSocket server: no certificate or key");
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption() begins the
        // handshake.
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
        // An override of incomingConnection() must queue the socket itself, or
        // nextPendingConnection() would not return it.
        addPendingConnection(socket);
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};

// What waits in the socket, encrypted or not.
qint64 queuedBytes(QTcpSocket *socket)
{
    // A TLS socket holds plain bytes and already encrypted ones in separate buffers; counting only
    // the first would let the second grow past the limit.
    auto *tls = qobject_cast<QSslSocket *>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

// Lengths go out big-endian in the shortest form: 125 fits the second byte, 300 becomes 126, 0x01,
// 0x2C, and 65536 becomes 127 plus eight bytes. The mask bit stays clear, as the protocol demands
// of servers.
QByteArray RawWsServer::frameHeader(quint8 firstByte, qint64 length)
{
    QByteArray h;
    h.append(char(firstByte));
    if (length < 126) {
        h.append(char(length));
    } else if (length <= 0xFFFF) {
        h.append(char(126));
        h.append(char((length >> 8) & 0xFF));
        h.append(char(length & 0xFF));
    } else {
        h.append(char(127));
        for (int i = 7; i >= 0; --i) h.append(char((length >> (8 * i)) & 0xFF));
    }
    return h;
}

QByteArray RawWsServer::frame(quint8 firstByte, const QByteArray &payload)
{
    return frameHeader(firstByte, payload.size()) + payload;
}

RawWsServer::RawWsServer(Mode mode, bool tls)
    : m_mode(mode)
    , m_server(tls ? new TlsListener(this) : new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &RawWsServer::onConnection);
}

RawWsServer::~RawWsServer()
{
    // abort() can run the disconnected handler at once, so it is called while m_peers still
    // exists. That handler leaves m_sockets alone, which keeps this loop valid.
    for (const auto &s : m_sockets)
        if (s) s->abort();
}

quint16 RawWsServer::listen()
{
    // Port 0 lets the system pick a free port; url() is meaningful only after this has succeeded.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) return 0;
    m_port = m_server->serverPort();
    return m_port;
}

QString RawWsServer::url(const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2/CloudServer/wsclient").arg(scheme).arg(m_port);
}

void RawWsServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Every connection takes a number, refused ones too; pump() chooses the script by it.
        m_peers[socket].script = m_connections++;
        socket->setParent(this);
        m_sockets.append(socket);
        // Connected before the refusal below so that abort() also passes through this cleanup.
        // Deletion is deferred because the handler runs inside the socket's own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_clientGone = true;
            m_peers.remove(socket);
            socket->deleteLater();
        });
        if (m_mode == Mode::Refuse) {
            socket->abort();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64) { pump(socket); });
        // The limit counts encrypted bytes too, so their draining must wake pump() as well;
        // otherwise sending could stall with a full encrypted buffer.
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket](qint64) { pump(socket); });
    }
}

void RawWsServer::onReadable(QTcpSocket *socket)
{
    if (m_mode == Mode::Silent) {
        socket->readAll();
        return;
    }
    Peer &peer = m_peers[socket];
    if (!peer.upgraded) {
        // The request may arrive in pieces, so it is collected until the blank line that ends the
        // headers.
        peer.request += socket->readAll();
        if (!peer.request.contains("\r\n\r\n")) return;
        QByteArray key;
        for (const QByteArray &line : peer.request.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        // The protocol fixes this suffix and SHA-1; a client checks the answer against the key it
        // sent.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: "
                      + accept + "\r\n\r\n");
        // Set before pump() is called, since pump() sends nothing to a peer that is not upgraded.
        peer.upgraded = true;
        ++m_upgrades;
        if (m_mode == Mode::Script) {
            pump(socket);
            return;
        }
        // The first fragment opens a text message (FIN clear); continuations follow.
        const QByteArray payload(kFragmentBytes, 'a');
        // Writing this fragment also starts the flow: the bytesWritten signal it causes calls
        // pump(), which adds the continuations.
        socket->write(frameHeader(0x01, payload.size()) + payload);
        m_bytesSent += payload.size();
        return;
    }
    // Client frames are masked: 2 header bytes, maybe a length, 4 mask bytes.
    QByteArray &in = peer.incoming;
    in += socket->readAll();
    // Only noted inside the loop: disconnecting there could run the handler that removes the
    // record to which peer and in refer.
    bool end = false;
    // Six bytes are the smallest masked frame, one with an empty payload. An incomplete frame
    // stays in the buffer for the next read.
    while (in.size() >= 6) {
        const quint8 opcode = quint8(in[0]) & 0x0F;
        qint64 length = quint8(in[1]) & 0x7F;
        int at = 2;
        if (length == 126) {
            if (in.size() < 4) break;
            length = (quint8(in[2]) << 8) | quint8(in[3]);
            at = 4;
        } else if (length == 127) {
            break; // never sent by the client here
        }
        if (in.size() < at + 4 + length) break;
        const QByteArray mask = in.mid(at, 4);
        QByteArray payload = in.mid(at + 4, length);
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
        // Removed before the opcode is looked at, so frames that are ignored, and the continue
        // below, still move the loop forward.
        in.remove(0, at + 4 + length);
        if (opcode == 0x8) {
            // Every close frame is counted: a client may send only one.
            if (++peer.closeFrames > m_mostCloseFrames) m_mostCloseFrames = peer.closeFrames;
            if (peer.closed) continue;
            // The code is big-endian: 0x03 0xE8 gives 1000. A payload too short for a code is
            // recorded as 1005, the protocol's value for no status.
            m_closeCode = payload.size() >= 2 ? (quint8(payload[0]) << 8) | quint8(payload[1]) : 1005;
            peer.closed = true;
            end = true;
        }
    }
    // Last: the socket's end may drop the peer at once.
    if (end) socket->disconnectFromHost();
}

void RawWsServer::pump(QTcpSocket *socket)
{
    // find() rather than operator[], which would create a fresh record for a socket already gone.
    auto it = m_peers.find(socket);
    if (it == m_peers.end() || !it->upgraded || it->closed) return;
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    Peer &peer = *it;
    if (m_mode == Mode::EndlessFragments) {
        const QByteArray payload(kFragmentBytes, 'a');
        while (queuedBytes(socket) < kKeepQueued) {
            socket->write(frameHeader(0x00, payload.size()) + payload); // continuation, FIN clear
            m_bytesSent += payload.size();
        }
        return;
    }
    if (m_mode != Mode::Script || m_scripts.isEmpty()) return;
    // The number wraps round: with two scripts, connection number 2 plays script 0 again.
    const QList<Step> &steps = m_scripts[peer.script % m_scripts.size()];
    // The position is kept in the peer, so a full queue merely pauses the script and the next
    // wake-up resumes it.
    while (peer.step < steps.size() && queuedBytes(socket) < kKeepQueued) {
        const Step &step = steps[peer.step];
        switch (step.kind) {
        case Step::Kind::Send:
            socket->write(step.bytes);
            m_bytesSent += step.bytes.size();
            ++peer.step;
            break;
        case Step::Kind::Flood: {
            // A negative floodLeft means the header is still to be sent. One header announces the
            // whole message, then the body follows in pieces: a length of 150000 goes out as
            // 65536, 65536 and 18928 bytes.
            if (peer.floodLeft < 0) {
                socket->write(frameHeader(0x81, step.length));
                peer.floodLeft = step.length;
            }
            const qint64 n = std::min(peer.floodLeft, kFragmentBytes);
            socket->write(QByteArray(n, 'a'));
            m_bytesSent += n;
            peer.floodLeft -= n;
            if (peer.floodLeft == 0) {
                peer.floodLeft = -1;
                ++peer.step;
            }
            break;
        }
        case Step::Kind::Cut:
            // Advanced before disconnecting, which may remove the record; the return keeps the
            // loop condition from reading it afterwards. No close frame is sent.
            ++peer.step;
            socket->disconnectFromHost();
            return;
        }
    }
}

} // namespace kx::testserver
