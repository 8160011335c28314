#pragma once
// First look at an incoming text frame: the keep-alive text, a JSON object,
// or something the channel drops.
#include "platform/json.h"

#include <QString>
#include <optional>

namespace kx {

struct WsFrame {
    enum class Kind { Heartbeat, Message, Invalid };
    Kind kind = Kind::Invalid;
    Json map;      // the object, for Message
    QString error; // why it was refused, for Invalid

    static WsFrame decode(const QString &text);
    static WsFrame decode(const QByteArray &utf8);

    // Why a decoded object cannot be taken as a message of its "Type", or
    // nothing when it can: a present "Type" must be a text, and a chat
    // message (the type of any other text) must carry its own key ("MessageID" or "UUID" text),
    // since one without would be stored under a made-up key.
    static std::optional<QString> notAMessage(const Json &map);
};

} // namespace kx
