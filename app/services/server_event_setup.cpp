// Start-up wiring of the server events: the process's WebSocket channel
// hands every message of type Server to the dispatch.
#include "models/message_model.h"
#include "providers/ws/ws_channel.h"
#include "services/message_server_handler.h"

namespace kx {
namespace {

class Dispatcher final : public ServerEventDispatcher {
public:
    QCoro::Task<> handleServerMessageReceived(MessageModel message) override
    {
        return MessageServerHandler::handleServerMessageReceived(std::move(message));
    }
};

} // namespace

void MessageServerHandler::install()
{
    static Dispatcher dispatcher;
    WsChannel::instance().setServerEventDispatcher(&dispatcher);
}

} // namespace kx
