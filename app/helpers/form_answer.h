#pragma once
// What both callers of the fill-in view (the form message in a chat, the
// form template page) do with an answer map: complete it and send it.
#include "platform/json_fwd.h"

#include <QString>

namespace kx {

class WsChannel;

namespace FormAnswer {

// Adds the form answer message type, the signed-in user as submitter, the
// answered form message (`replyTo`) and the client frame type.
void complete(Json &answer, const QString &replyTo);

enum class Sent {
    Sent,    // a socket took it
    Queued,  // offline: it goes out at the next connect
    Refused, // it holds a PIN and no socket is open: nothing kept, nothing sent
};
// Completes and sends `answer`: "Message sent." once a socket took it, an
// info toast when it waits for the next connect, an error toast when
// refused. An answer holding a PIN never waits in the offline queue.
Sent send(WsChannel &channel, Json answer, const QString &replyTo);

} // namespace FormAnswer
} // namespace kx
