#pragma once
// The client event that deletes a message on the server, shared by the chat
// and the saved searches.
#include "platform/json_fwd.h"

#include <QString>

namespace kx {

// {"Type": "Client", "AuthToken", "Event": "delete_message", "TypeID",
// "DeleteMessageID", "ConversationID"}, in that order.
Json deleteMessageEvent(const QString &messageId, const QString &conversationId);

} // namespace kx
