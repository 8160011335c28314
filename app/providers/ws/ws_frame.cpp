#include "providers/ws/ws_frame.h"

namespace kx {
namespace {

const QByteArray kHeartbeat = QByteArrayLiteral("heartbeat");

} // namespace

WsFrame WsFrame::decode(const QByteArray &utf8)
{
    WsFrame f;
    if (utf8 == kHeartbeat) {
        f.kind = Kind::Heartbeat;
        return f;
    }
    try {
        f.map = json::parse(utf8);
    } catch (const std::exception &e) {
        // The parser quotes what it read; a huge frame must not become a huge line.
        f.error = QString::fromUtf8(e.what()).left(300);
        return f;
    }
    if (!f.map.is_object()) {
        f.error = QStringLiteral("frame is not a JSON object but %1").arg(QString::fromUtf8(f.map.type_name()));
        f.map = Json();
        return f;
    }
    f.kind = Kind::Message;
    return f;
}

WsFrame WsFrame::decode(const QString &text) { return decode(text.toUtf8()); }

} // namespace kx
