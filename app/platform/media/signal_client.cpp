/*
 * Carries the media server's signalling over one WebSocket, a protobuf message per binary frame.
 * join() opens the socket and suspends until joinSettled: onBinary() takes the first frame as the
 * join answer and passes later ones on through response(), except pongs, which only refresh the
 * time that ping() checks. Bad frames, drops and missing pongs meet in fail(), where m_joined
 * decides who hears of it: the waiting join() before the answer, closed() listeners after it.
 * m_ended is set before the socket is closed or aborted, so the disconnected signal that follows
 * is ignored.
 */
#include "platform/media/signal_client.h"

#include "platform/input_limits.h"
#include "platform/logger.h"
#include "platform/media/media_room.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QPointer>
#include <algorithm>

namespace kx::media {

namespace {

qint64 clientNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

SignalClient::SignalClient(QObject *parent)
    : QObject(parent)
{
    // A message may span several WebSocket frames, so the whole and the single frame are both
    // capped.
    m_ws.setMaxAllowedIncomingMessageSize(limits::kSignalMaxMessageBytes);
    m_ws.setMaxAllowedIncomingFrameSize(limits::kSignalMaxMessageBytes);
    QObject::connect(&m_ws, &QWebSocket::binaryMessageReceived, this, &SignalClient::onBinary);
    QObject::connect(&m_ws, &QWebSocket::textMessageReceived, this,
                     [this](const QString &) { fail(QStringLiteral("unexpected text message")); });
    QObject::connect(&m_ws, &QWebSocket::disconnected, this, &SignalClient::onDisconnected);
    m_pingTimer.setSingleShot(false);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, &SignalClient::ping);
}

SignalClient::~SignalClient()
{
    // m_ws is a member and outlives this body. Its connections are cut first, so that neither
    // abort() nor its own destruction calls into a client that is already half gone.
    m_ended = true;
    m_ws.disconnect(this);
    m_ws.abort();
}

QUrl SignalClient::joinUrl(const QString &server, const QString &token, const ConnectOptions &options)
{
    QUrl url(server.trimmed());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (scheme != QLatin1String("wss") && scheme != QLatin1String("ws"))
        return {};
    if (url.host().isEmpty()) return {};
    // A base path is kept: https with the path /a becomes wss with /a/rtc, and an empty path gives
    // /rtc.
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("rtc"));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The token is encoded because a raw & or + in it would change the query. One arg() call fills
    // all the places in a single pass, so a %2F in the encoded token is not taken for the place
    // marker %2. The version loses its build part: 1.2.3+45 is sent as 1.2.3.
    const QString query =
        QStringLiteral("access_token=%1&auto_subscribe=%2&sdk=cpp&version=%3&protocol=%4&adaptive_stream=%5")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)), flag(options.autoSubscribe),
                 QString::fromLatin1(
                     QUrl::toPercentEncoding(QStringLiteral(KX_CLIENT_VERSION).section(QLatin1Char('+'), 0, 0))),
                 QString::number(kProtocolVersion), flag(options.adaptiveStream));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QCoro::Task<kxsignal::JoinResponse> SignalClient::join(QUrl url, int timeoutMs)
{
    if (!url.isValid() || url.isEmpty()) throw MediaError("invalid media server address");
    m_joined = false;
    m_ended = false;
    m_error.clear();
    // The address holds the access token: it is never logged.
    m_ws.open(url);
    // The client may be destroyed while the coroutine is suspended, so no member may be touched
    // after the wait until this pointer has been checked.
    QPointer<SignalClient> self(this);
    const auto settled = co_await qCoro(this, &SignalClient::joinSettled, std::chrono::milliseconds(timeoutMs));
    if (!self) throw MediaError("the room was closed");
    // An empty optional means the wait timed out; a false value means fail() ran and left its text
    // in m_error.
    if (!settled || !*settled) {
        const QString error = settled ? m_error : QStringLiteral("timed out joining the room");
        m_ended = true;
        m_ws.disconnect(this);
        m_ws.abort();
        throw MediaError(error.isEmpty() ? "could not join the room" : error.toStdString());
    }
    co_return m_join;
}

bool SignalClient::isOpen() const { return !m_ended && m_ws.state() == QAbstractSocket::ConnectedState; }

// True means only that the bytes were handed to the socket, not that the server has them.
bool SignalClient::send(const kxsignal::SignalRequest &request)
{
    if (!isOpen()) return false;
    return m_ws.sendBinaryMessage(encode(request)) > 0;
}

QByteArray SignalClient::encode(const kxsignal::SignalRequest &request)
{
    const std::string bytes = request.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// On false `out` may already hold parsed fields, since the text limits are checked after parsing;
// the caller has to drop it.
bool SignalClient::decode(const QByteArray &frame, kxsignal::SignalResponse &out)
{
    if (frame.size() > limits::kSignalMaxMessageBytes) return false;
    if (!out.ParseFromArray(frame.constData(), int(frame.size()))) return false;
    // Texts inside are bounded too: an oversized description or candidate is malformed.
    if (out.has_offer() && out.offer().sdp().size() > size_t(limits::kSdpMaxBytes)) return false;
    if (out.has_answer() && out.answer().sdp().size() > size_t(limits::kSdpMaxBytes)) return false;
    if (out.has_trickle() && out.trickle().candidateinit().size() > size_t(limits::kIceCandidateMaxBytes)) return false;
    return true;
}

void SignalClient::leave()
{
    // The request goes out before close(), because close() sets m_ended and send() refuses from
    // then on.
    if (isOpen()) {
        kxsignal::SignalRequest request;
        request.mutable_leave()->set_reason(kxsignal::CLIENT_INITIATED);
        send(request);
        m_ws.flush();
    }
    close();
}

void SignalClient::close()
{
    m_ended = true;
    m_pingTimer.stop();
    m_ws.close();
}

void SignalClient::onBinary(const QByteArray &frame)
{
    if (m_ended) return;
    kxsignal::SignalResponse message;
    if (!decode(frame, message)) {
        fail(QStringLiteral("malformed signal message"));
        return;
    }
    if (!m_joined) {
        if (!message.has_join()) {
            fail(QStringLiteral("the server did not answer the join"));
            return;
        }
        // The answer is stored before joinSettled is emitted, since join() returns m_join once it
        // resumes.
        m_joined = true;
        m_join = message.join();
        startPing(m_join.ping_interval(), m_join.ping_timeout());
        Q_EMIT joinSettled(true);
        return;
    }
    if (message.message_case() == kxsignal::SignalResponse::kPong) {
        m_lastPongMs = clientNowMs();
        return;
    }
    Q_EMIT response(message);
}

void SignalClient::onDisconnected()
{
    if (m_ended) return;
    QString reason = m_ws.closeReason();
    // The close reason is preferred; the socket's error text stands in only when an actual error
    // was recorded.
    if (reason.isEmpty() && m_ws.error() != QAbstractSocket::UnknownSocketError) reason = m_ws.errorString();
    fail(reason.isEmpty() ? QStringLiteral("signal connection closed") : reason);
}

void SignalClient::fail(const QString &error)
{
    if (m_ended) return;
    // Set before abort(), which can emit disconnected at once: onDisconnected() would otherwise
    // report a second end. m_error likewise has to be in place before joinSettled(false) wakes
    // join().
    m_ended = true;
    m_error = error;
    m_pingTimer.stop();
    Logger::log(QStringLiteral("media signal: %1").arg(error), 4);
    m_ws.abort();
    if (!m_joined) {
        Q_EMIT joinSettled(false);
        return;
    }
    Q_EMIT closed(error);
}

void SignalClient::startPing(int intervalSeconds, int timeoutSeconds)
{
    if (intervalSeconds <= 0) return; // the server asks for no pings
    // The timeout is never shorter than the interval, or it could run out between two pings. If
    // the limits leave an interval of 10 s alone, a missing timeout becomes 20 s and one of 5 s is
    // raised to 10 s.
    const int interval = std::clamp(intervalSeconds, limits::kMediaPingMinSeconds, limits::kMediaPingMaxSeconds);
    const int timeout =
        std::clamp(timeoutSeconds > 0 ? timeoutSeconds : 2 * interval, interval, 2 * limits::kMediaPingMaxSeconds);
    m_pingTimeoutMs = timeout * 1000;
    // Counting starts at the join; from the initial 0 the first ping() would see a huge silence
    // and fail.
    m_lastPongMs = clientNowMs();
    m_pingTimer.start(interval * 1000);
}

void SignalClient::ping()
{
    // Checked only on timer ticks, so silence is noticed up to one interval after the timeout has
    // passed.
    if (clientNowMs() - m_lastPongMs > m_pingTimeoutMs) {
        fail(QStringLiteral("the media server stopped answering"));
        return;
    }
    kxsignal::SignalRequest request;
    request.set_ping(clientNowMs());
    send(request);
}

} // namespace kx::media

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_signal_client.cpp"
