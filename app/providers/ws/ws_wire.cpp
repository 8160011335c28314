/*
 * Speaks the WebSocket protocol on plain byte arrays, without touching a socket. The key from
 * newKey goes into upgradeRequest and must be given again to readUpgradeAnswer, which checks the
 * server's reply against it. After that, clientFrame builds outgoing frames and FrameReader::feed
 * turns incoming chunks, cut at any point, into events. The reader carries an unfinished frame and
 * an unfinished message from call to call, and after a Close or Failed event it ignores further
 * input.
 */
#include "providers/ws/ws_wire.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtEndian>
#include <cstring>
#include <utility>

namespace kx::wswire {
namespace {

// Exact text, BOM kept, and a sequence cut at the end counts as an error.
QString decodeUtf8(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

// The first matching line wins and a missing header gives an empty value. Lines are split at '\n'
// alone, so trimming also removes the '\r' left at their end.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &lowerName)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A header may list several tokens: "keep-alive, Upgrade" contains "upgrade". Whole parts are
// compared, so "upgraded" does not match.
bool hasToken(const QByteArray &value, const QByteArray &lowerToken)
{
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().toLower() == lowerToken) return true;
    return false;
}

} // namespace

QByteArray newKey()
{
    QByteArray raw(16, Qt::Uninitialized);
    // Four 32-bit words fill exactly the 16 bytes, which become 24 characters in Base64.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(raw.data()), 4);
    return raw.toBase64();
}

// The server does the same computation on the key it received, so an equal result shows that it
// answered this very request.
QByteArray acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

QByteArray upgradeRequest(const QString &host, const QString &resource, const QByteArray &key)
{
    return "GET " + resource.toUtf8() + " HTTP/1.1\r\nHost: " + host.toUtf8()
           + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
           + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

UpgradeAnswer readUpgradeAnswer(const QByteArray &bytes, const QByteArray &key)
{
    UpgradeAnswer answer;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // Without the blank line the answer is unfinished and returned with done unset, so the caller
    // can add bytes and ask again. The cap counts the four closing bytes, and it also ends the
    // wait for a header that never closes.
    if (end < 0 || end + 4 > kMaxUpgradeAnswerBytes) {
        if (end >= 0 || bytes.size() > kMaxUpgradeAnswerBytes) {
            answer.done = true;
            answer.error = QStringLiteral("the upgrade answer's header is too long");
        }
        return answer;
    }
    answer.done = true;
    // Bytes after this point already belong to the first frames and have to go to the FrameReader.
    answer.headerBytes = end + 4;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "101") {
        answer.error = QStringLiteral("the server did not switch protocols: ")
                       + QString::fromLatin1(lines.first().trimmed().left(200));
        return answer;
    }
    if (!hasToken(headerValue(lines, "upgrade"), "websocket")
        || !hasToken(headerValue(lines, "connection"), "upgrade")) {
        answer.error = QStringLiteral("the upgrade answer names no WebSocket upgrade");
        return answer;
    }
    if (headerValue(lines, "sec-websocket-accept") != acceptFor(key)) {
        answer.error = QStringLiteral("the upgrade answer's accept value is wrong");
        return answer;
    }
    answer.ok = true;
    return answer;
}

QByteArray clientFrame(Opcode opcode, const QByteArray &payload)
{
    QByteArray frame;
    const qsizetype n = payload.size();
    // The longest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
    frame.reserve(n + 14);
    frame.append(char(0x80 | opcode));
    // The shortest length form is used. A payload of 300 bytes takes the second branch: marker
    // 126, then 0x01 0x2C.
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        const quint16 be = qToBigEndian<quint16>(quint16(n));
        frame.append(reinterpret_cast<const char *>(&be), 2);
    } else {
        frame.append(char(0x80 | 127));
        const quint64 be = qToBigEndian<quint64>(quint64(n));
        frame.append(reinterpret_cast<const char *>(&be), 8);
    }
    // The protocol requires client frames to be masked, with a fresh mask for each frame.
    const quint32 maskValue = QRandomGenerator::global()->generate();
    char mask[4];
    std::memcpy(mask, &maskValue, 4);
    frame.append(mask, 4);
    const qsizetype at = frame.size();
    frame.append(payload);
    char *p = frame.data() + at;
    // The mask repeats every four bytes: byte 5 is combined with mask[1].
    for (qsizetype i = 0; i < n; ++i) p[i] = char(p[i] ^ mask[i & 3]);
    return frame;
}

QByteArray closePayload(int code, const QString &reason)
{
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    // A control frame holds 125 bytes; the reason is cut at a whole character.
    QString text = reason;
    QByteArray utf8 = text.toUtf8();
    // The two code bytes leave 123 for the reason. The limit is in bytes, so the text is encoded
    // again after each removed character.
    while (utf8.size() > 123) {
        text.chop(1);
        utf8 = text.toUtf8();
    }
    return payload + utf8;
}

FrameReader::FrameReader(qint64 maxFrameBytes, qint64 maxMessageBytes)
    : m_maxFrame(maxFrameBytes)
    , m_maxMessage(maxMessageBytes)
{}

// Events read before the failure stay in the list, and this one comes last. Setting m_ended stops
// the loop in feed and makes later calls return at once.
void FrameReader::fail(std::vector<Event> &out, int code, const QString &why)
{
    out.push_back({Event::Kind::Failed, {}, why, code});
    m_ended = true;
}

std::vector<FrameReader::Event> FrameReader::feed(const QByteArray &bytes)
{
    std::vector<Event> out;
    if (m_ended) return out;
    m_in += bytes;
    qsizetype at = 0;
    // Each round handles one frame. A break with m_ended unset means more bytes are needed; the
    // frame's start then stays in m_in and its header is read again on the next call.
    while (!m_ended) {
        const qsizetype available = m_in.size() - at;
        if (available < 2) break;
        const auto *p = reinterpret_cast<const uchar *>(m_in.constData() + at);
        const bool fin = p[0] & 0x80;
        const auto opcode = Opcode(p[0] & 0x0F);
        const bool control = opcode & 0x8;
        const int length7 = p[1] & 0x7F;
        // These bits belong to extensions, and upgradeRequest asks for none.
        if (p[0] & 0x70) {
            fail(out, kProtocolError, QStringLiteral("a frame with reserved bits set"));
            break;
        }
        if (p[1] & 0x80) {
            fail(out, kProtocolError, QStringLiteral("a masked frame from the server"));
            break;
        }
        if (control) {
            if (opcode != Close && opcode != Ping && opcode != Pong) {
                fail(out, kProtocolError, QStringLiteral("a reserved opcode"));
                break;
            }
            // The values 126 and 127 announce a longer length field, so this test also keeps
            // control frames to the two-byte header.
            if (!fin || length7 > 125) {
                fail(out, kProtocolError, QStringLiteral("a control frame cut in parts or over 125 bytes"));
                break;
            }
        } else if (opcode > Binary) {
            fail(out, kProtocolError, QStringLiteral("a reserved opcode"));
            // A continuation is valid only inside a message, and a text or binary frame only
            // outside one; either mismatch ends the stream.
            break;
        } else if ((opcode == Continuation) != m_inMessage) {
            fail(out, kProtocolError,
                 m_inMessage ? QStringLiteral("a new message inside another")
                             : QStringLiteral("a continuation without a message"));
            break;
        }
        const qsizetype headerBytes = length7 == 126 ? 4 : length7 == 127 ? 10 : 2;
        if (available < headerBytes) break;
        // Kept unsigned, so a 64-bit length with its top bit set compares as huge instead of
        // negative.
        quint64 length = quint64(length7);
        if (length7 == 126) length = qFromBigEndian<quint16>(p + 2);
        if (length7 == 127) length = qFromBigEndian<quint64>(p + 2);
        // Refused on its header alone: none of its payload is kept.
        if (length > quint64(m_maxFrame)) {
            fail(out, kTooBig, QStringLiteral("a frame over %1 bytes").arg(m_maxFrame));
            break;
        }
        // Counts the parts gathered so far, so many small frames cannot add up past the cap. The
        // sum cannot wrap, since length has already passed the frame cap.
        if (!control && quint64(m_message.size()) + length > quint64(m_maxMessage)) {
            fail(out, kTooBig, QStringLiteral("a message over %1 bytes").arg(m_maxMessage));
            break;
        }
        // The caps are checked before this wait, so an oversized payload is never gathered.
        if (quint64(available - headerBytes) < length) break;
        QByteArray payload = m_in.mid(at + headerBytes, qsizetype(length));
        at += headerBytes + qsizetype(length);

        // Pings and pongs may arrive between the parts of a message, so they leave m_message and
        // m_inMessage alone.
        if (opcode == Ping || opcode == Pong) {
            out.push_back({opcode == Ping ? Event::Kind::Ping : Event::Kind::Pong, std::move(payload), {}, 0});
            continue;
        }
        if (opcode == Close) {
            // A close payload is either empty or starts with a two-byte code, so a single byte
            // cannot be valid.
            if (payload.size() == 1) {
                fail(out, kProtocolError, QStringLiteral("a close frame of one byte"));
                break;
            }
            bool ok = true;
            const QString reason = payload.size() > 2 ? decodeUtf8(payload.mid(2), &ok) : QString();
            if (!ok) {
                fail(out, kBadData, QStringLiteral("a close reason that is not UTF-8"));
                break;
            }
            // The bytes 0x03 0xE8 give code 1000; an empty payload is reported as kNoStatus.
            const int code = payload.isEmpty() ? kNoStatus : qFromBigEndian<quint16>(payload.constData());
            out.push_back({Event::Kind::Close, {}, reason, code});
            m_ended = true;
            break;
        }
        // Continuation frames do not repeat the type, so it is remembered from the first frame
        // until the message is complete.
        if (opcode != Continuation) {
            m_messageOpcode = opcode;
            m_inMessage = true;
        }
        if (m_message.isEmpty())
            m_message = std::move(payload);
        else
            m_message += payload;
        if (!fin) continue;
        m_inMessage = false;
        // Takes the message out and leaves the member empty for the next one, whose size check
        // starts from zero.
        QByteArray message = std::exchange(m_message, QByteArray());
        if (m_messageOpcode == Binary) {
            out.push_back({Event::Kind::Binary, std::move(message), {}, 0});
            continue;
        }
        // Checked on the joined message, because a part may end in the middle of a character.
        bool ok = true;
        QString text = decodeUtf8(message, &ok);
        if (!ok) {
            fail(out, kBadData, QStringLiteral("a text message that is not UTF-8"));
            break;
        }
        out.push_back({Event::Kind::Text, {}, std::move(text), 0});
    }
    if (m_ended) {
        m_in.clear();
        m_message.clear();
    } else {
        // Consumed frames are removed once, after the loop, instead of shifting the buffer for
        // each frame; the bytes of an incomplete frame remain.
        m_in.remove(0, at);
    }
    return out;
}

} // namespace kx::wswire
