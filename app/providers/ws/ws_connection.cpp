#include "providers/ws/ws_connection.h"

#include "platform/clock.h"
#include "platform/input_limits.h"
#include "providers/ws/ws_channel.h"
#include "spawn.h"

#include <QPointer>

namespace kx {
namespace {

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

QCoro::Task<> cutAfter(QPointer<QObject> scope, QPointer<QWebSocket> socket, std::chrono::milliseconds grace)
{
    const bool passed = co_await delay(grace, scope);
    if (!passed) co_return;
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
}

QObject *newScope(std::unique_ptr<QObject> &slot)
{
    slot = std::make_unique<QObject>();
    return slot.get();
}

} // namespace

WsConnection::WsConnection(WsChannel *channel, quint64 generation, int pingIntervalSeconds)
    : m_channel(channel)
    , m_generation(generation)
    // 0 or less: no ping; the upper cap keeps the milliseconds in range.
    , m_pingIntervalMs(pingIntervalSeconds <= 0 ? 0
                                                : std::min(pingIntervalSeconds, limits::kPingIntervalMaxSeconds) * 1000)
{
    // Beyond these Qt closes the socket with 1009 (too much data).
    m_socket.setMaxAllowedIncomingMessageSize(quint64(limits::kWsMaxIncomingMessageBytes));
    m_socket.setMaxAllowedIncomingFrameSize(quint64(limits::kWsMaxIncomingFrameBytes));
    QObject::connect(&m_socket, &QWebSocket::connected, this, [this] { onConnected(); });
    QObject::connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError) { onError(); });
    QObject::connect(&m_socket, &QWebSocket::disconnected, this, [this] { onDisconnected(); });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (!m_finished && m_channel) m_channel->onSocketFrame(this, text);
    });
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (!m_finished && m_channel) m_channel->onSocketBinaryFrame(this, bytes.size());
    });
    QObject::connect(&m_socket, &QWebSocket::pong, this,
                     [this](quint64, const QByteArray &) { m_pingOutstanding = false; });
}

WsConnection::~WsConnection()
{
    m_channel = nullptr;
    m_socket.disconnect(this);
    m_socket.abort();
}

void WsConnection::open(const QUrl &url)
{
    m_socket.open(url);
    QPointer<WsConnection> self(this);
    spawn(this, handshakeWatch(newScope(m_handshakeWatch), [self] {
              if (!self || self->m_opened || self->m_finished) return;
              self->finish();
              self->m_socket.abort();
              if (self->m_channel)
                  self->m_channel->onSocketError(self, QStringLiteral("no answer to the upgrade in time"));
          }));
}

WsConnection::Write WsConnection::write(const Json &map)
{
    if (m_finished) return Write::Failed;
    if (!m_opened) {
        const auto state = m_socket.state();
        if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState) return Write::Failed;
        m_buffer.push_back(map);
        return Write::Buffered;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) return Write::Failed;
    const qint64 n = m_socket.sendTextMessage(json::dump(map));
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
    m_socket.close(QWebSocketProtocol::CloseCode(code), reason);
    if (m_finished) return; // the close ended the socket at once: nothing to cut
    spawn(this,
          cutAfter(newScope(m_closeWatch), QPointer<QWebSocket>(&m_socket), std::chrono::milliseconds(kCloseGraceMs)));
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

std::vector<Json> WsConnection::takeBuffer()
{
    std::vector<Json> out;
    out.swap(m_buffer);
    return out;
}

void WsConnection::onConnected()
{
    if (m_finished) return;
    m_opened = true;
    m_handshakeWatch.reset();
    if (m_channel) m_channel->onSocketOpened(this);
    // Written in the order they were made; the socket queues them itself now.
    auto pending = takeBuffer();
    for (const auto &map : pending) m_socket.sendTextMessage(json::dump(map));
    startPing();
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
              self->m_socket.ping();
              return true;
          }));
}

void WsConnection::onError()
{
    if (m_finished) return;
    // A ping time-out aborts the socket; that is reported as its end below.
    if (m_pingTimedOut) return;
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
        m_channel->onSocketDone(this, int(m_socket.closeCode()), m_socket.closeReason());
}

} // namespace kx
