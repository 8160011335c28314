// The reader of a server's frames: whole messages out of any pieces, and a
// refusal with the right close code for what no server may send, decided on
// the frame's header before any of its payload is kept.
#include "providers/ws/ws_wire.h"

#include <QtEndian>
#include <gtest/gtest.h>

using kx::wswire::FrameReader;
using Kind = FrameReader::Event::Kind;

namespace {

// Builds an unmasked frame, as a server sends it. The first byte holds the final flag (0x80) and
// the opcode, so 0x81 is a whole text message and 0x01 only its first part. Payloads must stay
// within 65535 bytes, since the 64-bit length form is not written here.
QByteArray frame(quint8 firstByte, const QByteArray &payload)
{
    QByteArray out(1, char(firstByte));
    if (payload.size() < 126) {
        out.append(char(payload.size()));
    } else {
        // The marker 126 says that a two-byte length follows, high byte first: 300 bytes become
        // 126, 0x01, 0x2C.
        out.append(char(126));
        out.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    }
    return out + payload;
}

QByteArray closeFrame(int code, const QByteArray &reason)
{
    // Both uninitialized bytes are filled by the big-endian code on the next line: 4000 becomes
    // 0x0F 0xA0.
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    return frame(0x88, payload + reason);
}

} // namespace

TEST(WsFrameReader, TakesMessagesInAnyPieces)
{
    const QByteArray text = QStringLiteral("h\u00e9llo \u4e16\u754c ").repeated(40).toUtf8();
    // The text is 560 bytes long and split into 101 and 459, which covers both the short and the
    // two-byte length form. The ping sits between the two parts, as control frames may, so its
    // event comes before the text's. The bytes after the close must yield nothing.
    const QByteArray bytes = frame(0x01, text.left(101)) + frame(0x89, "p1") + frame(0x80, text.mid(101))
                             + frame(0x82, QByteArray(300, '\0')) + closeFrame(4000, "maintenance") + "junk after";
    // Pieces of one byte cut through headers, lengths and multi-byte characters; the last size
    // feeds everything in a single call. The events must be the same for each size.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(100), bytes.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader(1000, 3000);
        std::vector<FrameReader::Event> events;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            for (auto &e : reader.feed(bytes.mid(at, piece))) events.push_back(std::move(e));
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].kind, Kind::Ping);
        EXPECT_EQ(events[0].payload, "p1");
        EXPECT_EQ(events[1].kind, Kind::Text);
        EXPECT_EQ(events[1].text, QString::fromUtf8(text));
        EXPECT_EQ(events[2].kind, Kind::Binary);
        EXPECT_EQ(events[2].payload.size(), 300);
        EXPECT_EQ(events[3].kind, Kind::Close);
        EXPECT_EQ(events[3].code, 4000);
        EXPECT_EQ(events[3].text, "maintenance");
        EXPECT_TRUE(reader.ended());
        EXPECT_EQ(reader.heldBytes(), 0);
    }
}

TEST(WsFrameReader, RefusesWhatNoServerMaySendWithItsCloseCode)
{
    // 600 bytes fit under both caps of the reader below. Two such parts make 1200, and the third
    // header announces 0x0190, or 400 more: 1600 exceeds the message cap of 1500, though no single
    // frame exceeds 1024.
    const QByteArray start = frame(0x01, QByteArray(600, 'a'));
    // Byte strings with an explicit size contain zero bytes or stop right after a header, so the
    // refusal cannot depend on payload that never comes. The first row announces 0x0401, or 1025
    // bytes, one over the frame cap. The row cut inside a character holds the first two bytes of a
    // three-byte one.
    const struct {
        const char *what;
        QByteArray bytes;
        int code;
    } cases[] = {
        // Only the header of a frame over the cap: refused before its payload.
        {"a frame over the cap", QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x00\x04\x01", 10), 1009},
        {"a length with its top bit set", QByteArray("\x81\x7f\x80\x00\x00\x00\x00\x00\x00\x01", 10), 1009},
        {"a message over the cap in parts",
         start + frame(0x00, QByteArray(600, 'b')) + QByteArray("\x80\x7e\x01\x90", 4), 1009},
        {"reserved bits", frame(0xC1, "x"), 1002},
        {"a reserved data opcode", frame(0x83, "x"), 1002},
        {"a reserved control opcode", frame(0x8B, "x"), 1002},
        {"a masked frame", QByteArray("\x81\x81\x01\x02\x03\x04x", 7), 1002},
        {"a ping over 125 bytes", QByteArray("\x89\x7e", 2), 1002},
        {"a ping cut in parts", frame(0x09, "p"), 1002},
        {"a continuation without a message", frame(0x80, "x"), 1002},
        {"a new message inside another", start + frame(0x81, "x"), 1002},
        {"a close of one byte", frame(0x88, "x"), 1002},
        {"text that is not UTF-8", frame(0x81, "ok \xff\xfe"), 1007},
        {"text cut inside a character", frame(0x81, "\xe4\xb8"), 1007},
        {"a close reason that is not UTF-8", closeFrame(1000, "\xc3"), 1007},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader(1024, 1500);
        const auto events = reader.feed(c.bytes);
        // A refusal is the sole event, even where valid parts came before it in the same call.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::Failed);
        EXPECT_EQ(events[0].code, c.code);
        EXPECT_TRUE(reader.ended());
        EXPECT_EQ(reader.heldBytes(), 0);
        // A refusal is final: a well-formed frame fed afterwards is ignored.
        EXPECT_TRUE(reader.feed(frame(0x81, "after")).empty());
    }
}

TEST(WsUpgradeAnswer, OpensOnlyOnASwitchWithTheRightAcceptValue)
{
    const QByteArray key = kx::wswire::newKey();
    // The lower-case header name and the Connection list with two entries check that names are
    // matched without regard to case and that Upgrade is found among other tokens.
    const QByteArray good =
        "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
        "Sec-WebSocket-Accept: "
        + kx::wswire::acceptFor(key) + "\r\n\r\n";
    // Frame bytes may arrive together with the answer. headerBytes stops at the blank line, so the
    // caller can tell where the first frame begins.
    const auto opened = kx::wswire::readUpgradeAnswer(good + "\x81\x01x", key);
    EXPECT_TRUE(opened.done && opened.ok);
    EXPECT_EQ(opened.headerBytes, good.size());
    // With the last newline missing, the answer is incomplete rather than refused.
    EXPECT_FALSE(kx::wswire::readUpgradeAnswer(good.left(good.size() - 1), key).done);

    // Each replacement works on a copy, because replace changes the array it is called on. The
    // last row never reaches a blank line and must be given up once it passes the size limit,
    // instead of waiting for more.
    const struct {
        const char *what;
        QByteArray bytes;
    } refused[] = {
        {"no switch", QByteArray(good).replace("101 Switching Protocols", "200 OK")},
        {"a wrong accept value", QByteArray(good).replace(kx::wswire::acceptFor(key), "AAAA")},
        {"no upgrade named", QByteArray(good).replace("WebSocket", "h2c")},
        {"a header without end", "HTTP/1.1 101 x\r\nX: " + QByteArray(kx::wswire::kMaxUpgradeAnswerBytes, 'y')},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        const auto answer = kx::wswire::readUpgradeAnswer(r.bytes, key);
        // done together with a false ok is what sets a refusal apart from an answer still
        // arriving.
        EXPECT_TRUE(answer.done);
        EXPECT_FALSE(answer.ok);
        EXPECT_FALSE(answer.error.isEmpty());
    }
}
