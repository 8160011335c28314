// What a WebSocket server sends, as the channel reads it: the upgrade answer,
// then frames in pieces of any size (the first byte picks it), under small
// caps so that they are met.
#include "fuzz_target.h"

#include "providers/ws/ws_wire.h"

namespace {

constexpr qint64 kFrameCap = 4096;
constexpr qint64 kMessageCap = 16384;

void fuzzWsWire(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    if (size == 0) return;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    (void)wswire::readUpgradeAnswer(bytes, QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ=="));

    const qsizetype piece = 1 + data[0] % 64;
    wswire::FrameReader reader(kFrameCap, kMessageCap);
    for (qsizetype at = 0; at < bytes.size() && !reader.ended(); at += piece) {
        for (const auto &event : reader.feed(bytes.mid(at, piece))) {
            if (event.payload.size() > kMessageCap || event.text.size() > kMessageCap)
                fuzz::fail("a message over the cap was let through");
        }
        // Held: at most one frame with its header, and the message so far.
        if (reader.heldBytes() > kFrameCap + 14 + piece + kMessageCap)
            fuzz::fail("the reader keeps more than its caps");
    }
}

} // namespace

KX_FUZZ_TARGET(ws_wire, fuzzWsWire)
