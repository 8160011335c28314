#pragma once
// The channel's side of the WebSocket wire: the upgrade request and its
// answer, the frames a client writes, and a reader of what a server sends.
// The reader takes bytes in whatever pieces they arrive, keeps at most one
// frame and one message, and refuses a frame or message over its caps as soon
// as the frame's header tells its length, before any of its payload is kept.
// After its first refusal or the server's close it takes nothing more.
#include <QByteArray>
#include <QString>
#include <vector>

namespace kx::wswire {

enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// Close codes the client sends.
inline constexpr int kNormal = 1000;
inline constexpr int kProtocolError = 1002;
inline constexpr int kNoStatus = 1005;
inline constexpr int kBadData = 1007;
inline constexpr int kTooBig = 1009;

// A random Sec-WebSocket-Key, and the accept value a server must answer it with.
QByteArray newKey();
QByteArray acceptFor(const QByteArray &key);

QByteArray upgradeRequest(const QString &host, const QString &resource, const QByteArray &key);

// The upgrade answer: `bytes` holds what came so far. Done once its header
// ended (`headerBytes` long; what follows is frames), then ok or with `error`.
struct UpgradeAnswer {
    bool done = false;
    bool ok = false;
    QString error;
    qsizetype headerBytes = 0;
};
UpgradeAnswer readUpgradeAnswer(const QByteArray &bytes, const QByteArray &key);
// An answer header longer than this is refused.
inline constexpr qsizetype kMaxUpgradeAnswerBytes = 16 * 1024;

// One masked client frame.
QByteArray clientFrame(Opcode opcode, const QByteArray &payload);
QByteArray closePayload(int code, const QString &reason);

class FrameReader {
public:
    struct Event {
        enum class Kind { Text, Binary, Ping, Pong, Close, Failed };
        Kind kind;
        QByteArray payload; // Binary, Ping and Pong
        QString text;       // Text; the reason for Close and Failed
        int code = 0;       // Close: the server's code; Failed: the code to close with
    };

    FrameReader(qint64 maxFrameBytes, qint64 maxMessageBytes);

    // What `bytes` completed, in order; the last may be Close or Failed.
    std::vector<Event> feed(const QByteArray &bytes);
    // Ended by a refusal or the server's close: takes nothing more.
    bool ended() const { return m_ended; }
    // Bytes held for a frame or message not yet complete.
    qsizetype heldBytes() const { return m_in.size() + m_message.size(); }

private:
    void fail(std::vector<Event> &out, int code, const QString &why);

    qint64 m_maxFrame;
    qint64 m_maxMessage;
    QByteArray m_in;      // from the start of the frame being read
    QByteArray m_message; // the fragments of the message so far
    Opcode m_messageOpcode = Continuation;
    bool m_inMessage = false;
    bool m_ended = false;
};

} // namespace kx::wswire
