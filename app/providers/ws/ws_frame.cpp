/*
 * Sorts an incoming frame into heartbeat, JSON object or refusal, and checks whether an object can
 * stand as a message. Both decode overloads end in the UTF-8 one, which starts from an Invalid
 * frame and changes the kind only on success. notAMessage is a separate step for the caller, since
 * decode accepts an object whatever its keys.
 */
#include "providers/ws/ws_frame.h"

#include "models/message_model.h"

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
    // A parse error must not leave decode: it becomes the error text of a frame that stays
    // Invalid.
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

std::optional<QString> WsFrame::notAMessage(const Json &map)
{
    if (!map.is_object()) return QStringLiteral("not an object");
    MessageType type = MessageType::Chat;
    if (const Json *t = json::find(map, "Type")) {
        if (!t->is_string()) return QStringLiteral("\"Type\" is not a text");
        // A name that matches no type reads as a chat message.
        type = parseMessageType(json::asText(*t)).value_or(MessageType::Chat);
    }
    if (type != MessageType::Chat) return std::nullopt;
    // One non-empty text is enough; a number or "" under either key counts as missing.
    for (const char *key : {"MessageID", "UUID"}) {
        const Json *v = json::find(map, key);
        if (v && v->is_string() && !v->get_ref<const std::string &>().empty()) return std::nullopt;
    }
    return QStringLiteral("a chat message without \"MessageID\" or \"UUID\"");
}

} // namespace kx
