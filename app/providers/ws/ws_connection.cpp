#include "providers/ws/ws_connection.h"

#include "platform/clock.h"
#include "platform/input_limits.h"
#include "providers/ws/ws_channel.h"
#include "spawn.h"

#include <QPointer>

namespace kx {
namespace {

// Bytes taken from the socket at a time.
constexpr qint64 kReadChunk = 256 * 1024;

// Each watch waits on its own scope object: the connection destroys the
// scope once the watch has nothing left to watch, which ends the wait.

// Pings every interval; a ping still unanswered when the next one is due
// means the peer is gone, and the socket is cut.
QCoro::Task<> pingLoop(QPointer<QObject> scope, std::chrono::milliseconds interval, std::function<bool()> beat)
{
    while (true) {
        const bool passed = co_await delay(interval, scope);
        if (!passed || !beat()) co_return;
    }
}

// A server that takes the connection but never answers the upgrade would
// otherwise hold the channel forever.
QCoro::Task<> handshakeWatch(QPointer<QObject> scope, std::function<void()> onTimeout)
{
    const bool passed = co_await delay(std::chrono::milliseconds(limits::kWsHandshakeTimeoutMs), scope);
    if (passed) onTimeout();
}

QCoro::Task<> cutAfter(QPointer<QObject> scope, std::chrono::milliseconds grace, std::function<void()> cut)
{
    const bool passed = co_await delay(grace, scope);
    if (passed) cut();
}

QObject *newScope(std::unique_ptr<QObject> &slot)
{
    slot = std::make_unique<QObject>();
    return slot.get();
}

QString hostHeader(const QUrl &url, int defaultPort)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port(defaultPort);
    return port == defaultPort ? host : host + QLatin1Char(':') + QString::number(port);
}

QString resourceOf(const QUrl &url)
{
    QString resource = url.path(QUrl::FullyEncoded);
    if (resource.isEmpty()) resource = QStringLiteral("/");
    if (url.hasQuery()) resource += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return resource;
}

} // namespace

WsConnection::WsConnection(WsChannel *channel, quint64 generation, int pingIntervalSeconds)
    : m_channel(channel)
    , m_generation(generation)
    // 0 or less: no ping; the upper cap keeps the milliseconds in range.
    , m_pingIntervalMs(pingIntervalSeconds <= 0 ? 0
                                                : std::min(pingIntervalSeconds, limits::kPingIntervalMaxSeconds) * 1000)
    // Beyond these the socket is closed with 1009 (too much data).
    , m_reader(limits::kWsMaxIncomingFrameBytes, limits::kWsMaxIncomingMessageBytes)
{
    QObject::connect(&m_socket, &QSslSocket::connected, this, [this] {
        if (m_url.scheme() == QLatin1String("ws")) onTransportReady();
    });
    QObject::connect(&m_socket, &QSslSocket::encrypted, this, [this] { onTransportReady(); });
    QObject::connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { onError(); });
    QObject::connect(&m_socket, &QSslSocket::disconnected, this, [this] { onDisconnected(); });
    QObject::connect(&m_socket, &QSslSocket::readyRead, this, [this] { onReadable(); });
}

WsConnection::~WsConnection()
{
    m_channel = nullptr;
    m_socket.disconnect(this);
    m_socket.abort();
}

void WsConnection::open(const QUrl &url)
{
    m_url = url;
    m_key = wswire::newKey();
    QPointer<WsConnection> self(this);
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("wss")) {
        m_socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else if (scheme == QLatin1String("ws")) {
        m_socket.connectToHost(url.host(), quint16(url.port(80)));
    } else {
        // Told from the event loop, as a socket's failure would be.
        QMetaObject::invokeMethod(
            this, [this, scheme] { fail(QStringLiteral("unsupported WebSocket scheme: ") + scheme); },
            Qt::QueuedConnection);
        return;
    }
    spawn(this, handshakeWatch(newScope(m_handshakeWatch), [self] {
              if (!self || self->m_opened || self->m_finished) return;
              self->finish();
              self->m_socket.abort();
              if (self->m_channel)
                  self->m_channel->onSocketError(self, QStringLiteral("no answer to the upgrade in time"));
          }));
}

void WsConnection::onTransportReady()
{
    if (m_finished) return;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket.write(wswire::upgradeRequest(hostHeader(m_url, m_url.scheme() == QLatin1String("wss") ? 443 : 80),
                                          resourceOf(m_url), m_key));
}

WsConnection::Write WsConnection::write(const Json &map)
{
    if (m_finished || m_closeSent) return Write::Failed;
    if (!m_opened) {
        const auto state = m_socket.state();
        if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState) return Write::Failed;
        m_buffer.push_back(map);
        return Write::Buffered;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) return Write::Failed;
    const qint64 n = m_socket.write(wswire::clientFrame(wswire::Text, json::dumpBytes(map)));
    return n > 0 ? Write::Written : Write::Failed;
}

void WsConnection::closeWith(int code, const QString &reason)
{
    if (m_finished) return;
    if (!m_opened) {
        // Never opened: there is no stream to end; the buffer was taken back.
        finish();
        m_socket.abort();
        return;
    }
    if (!m_closeSent && !m_closeReceived && !m_reader.ended()) {
        m_closeCode = code;
        m_closeReason = reason;
    }
    sendClose(code, reason);
    endLater();
}

void WsConnection::detach()
{
    m_channel = nullptr;
    finish();
    m_socket.abort();
}

void WsConnection::finish()
{
    m_finished = true;
    m_handshakeWatch.reset();
    m_pingWatch.reset();
    m_closeWatch.reset();
}

void WsConnection::fail(const QString &error)
{
    if (m_finished) return;
    finish();
    // Cut from the event loop: this may run inside the socket's own read.
    QMetaObject::invokeMethod(
        this, [this] { m_socket.abort(); }, Qt::QueuedConnection);
    if (m_channel) m_channel->onSocketError(this, error);
}

std::vector<Json> WsConnection::takeBuffer()
{
    std::vector<Json> out;
    out.swap(m_buffer);
    return out;
}

void WsConnection::onReadable()
{
    // Reported again from inside a write of ours: the loop below takes it.
    if (m_reading) return;
    m_reading = true;
    QPointer<WsConnection> self(this);
    while (!m_finished && m_socket.bytesAvailable() > 0) {
        if (m_opened && m_reader.ended()) {
            // Refused or closed: what else comes is dropped unread.
            m_socket.skip(m_socket.bytesAvailable());
            break;
        }
        const QByteArray bytes = m_socket.read(kReadChunk);
        if (bytes.isEmpty()) break;
        if (m_opened)
            take(m_reader.feed(bytes));
        else
            readUpgradeAnswer(bytes);
        if (!self) return;
    }
    m_reading = false;
}

void WsConnection::readUpgradeAnswer(const QByteArray &bytes)
{
    m_answer += bytes;
    const wswire::UpgradeAnswer answer = wswire::readUpgradeAnswer(m_answer, m_key);
    if (!answer.done) return;
    if (!answer.ok) {
        fail(answer.error);
        return;
    }
    const QByteArray frames = m_answer.mid(answer.headerBytes);
    m_answer.clear();
    QPointer<WsConnection> self(this);
    onOpened();
    if (self && !m_finished && !frames.isEmpty()) take(m_reader.feed(frames));
}

void WsConnection::onOpened()
{
    m_opened = true;
    m_handshakeWatch.reset();
    QPointer<WsConnection> self(this);
    if (m_channel) m_channel->onSocketOpened(this);
    if (!self || m_finished) return;
    // Written in the order they were made; the socket queues them itself now.
    auto pending = takeBuffer();
    for (const auto &map : pending) sendFrame(wswire::Text, json::dumpBytes(map));
    startPing();
}

void WsConnection::take(std::vector<wswire::FrameReader::Event> events)
{
    using Kind = wswire::FrameReader::Event::Kind;
    QPointer<WsConnection> self(this);
    for (auto &event : events) {
        if (!self || m_finished) return;
        switch (event.kind) {
        case Kind::Text:
            if (m_channel) m_channel->onSocketFrame(this, event.text);
            break;
        case Kind::Binary:
            if (m_channel) m_channel->onSocketBinaryFrame(this, event.payload.size());
            break;
        case Kind::Ping:
            if (!m_closeSent) sendFrame(wswire::Pong, event.payload);
            break;
        case Kind::Pong: m_pingOutstanding = false; break;
        case Kind::Close:
        case Kind::Failed:
            if (!m_closeSent) {
                m_closeCode = event.code;
                m_closeReason = event.text;
            }
            m_closeReceived = event.kind == Kind::Close;
            endLater();
            break;
        }
    }
}

void WsConnection::sendFrame(wswire::Opcode opcode, const QByteArray &payload)
{
    m_socket.write(wswire::clientFrame(opcode, payload));
}

void WsConnection::sendClose(int code, const QString &reason)
{
    if (m_closeSent) return;
    m_closeSent = true;
    // A close without a code is answered as a normal one.
    if (code == wswire::kNoStatus) code = wswire::kNormal;
    sendFrame(wswire::Close, wswire::closePayload(code, reason));
}

void WsConnection::endLater()
{
    if (m_ending) return;
    m_ending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_finished) return;
            sendClose(m_closeCode, m_closeReason);
            m_socket.disconnectFromHost();
        },
        Qt::QueuedConnection);
    QPointer<WsConnection> self(this);
    spawn(this, cutAfter(newScope(m_closeWatch), std::chrono::milliseconds(kCloseGraceMs), [self] {
              if (!self || self->m_finished) return;
              self->m_socket.abort();
              if (!self->m_finished) self->onDisconnected();
          }));
}

void WsConnection::startPing()
{
    if (m_pingIntervalMs <= 0) return;
    QPointer<WsConnection> self(this);
    spawn(this, pingLoop(newScope(m_pingWatch), std::chrono::milliseconds(m_pingIntervalMs), [self]() {
              if (!self || self->m_finished) return false;
              if (self->m_pingOutstanding) {
                  self->m_pingTimedOut = true;
                  self->m_socket.abort();
                  return false;
              }
              self->m_pingOutstanding = true;
              self->sendFrame(wswire::Ping, {});
              return true;
          }));
}

void WsConnection::onError()
{
    if (m_finished) return;
    // A ping time-out aborts the socket; that is reported as its end below.
    if (m_pingTimedOut) return;
    // The server ending the stream after a close is the end of that close.
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError && (m_closeSent || m_reader.ended())) {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) onDisconnected();
        return;
    }
    finish();
    if (m_channel) m_channel->onSocketError(this, m_socket.errorString());
}

void WsConnection::onDisconnected()
{
    if (m_finished) return;
    finish();
    if (!m_channel) return;
    if (m_pingTimedOut)
        m_channel->onSocketDone(this, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("no answer to ping"));
    else
        m_channel->onSocketDone(this, m_closeCode, m_closeReason);
}

} // namespace kx
