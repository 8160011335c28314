/*
 * Finds the change bus by asking the WsChannel instance for it.
 */
#include "views/bus.h"

#include "providers/ws/ws_channel.h"

namespace kx {

ChangeBus &changeBus() { return WsChannel::instance().bus(); }

} // namespace kx
