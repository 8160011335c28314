#pragma once
// First look at an incoming text frame: the keep-alive text, a JSON object,
// or something the channel drops.
#include "platform/json.h"

#include <QString>

namespace kx {

struct WsFrame {
    enum class Kind { Heartbeat, Message, Invalid };
    Kind kind = Kind::Invalid;
    Json map;      // the object, for Message
    QString error; // why it was refused, for Invalid

    static WsFrame decode(const QString &text);
    static WsFrame decode(const QByteArray &utf8);
};

} // namespace kx
