/*
 * Holds the process-wide set of hooks; reset leaves all four functions empty.
 */
#include "providers/server_link_hooks.h"

namespace kx {

ServerLinkHooks &ServerLinkHooks::instance()
{
    static ServerLinkHooks hooks;
    return hooks;
}

void ServerLinkHooks::reset() { instance() = ServerLinkHooks{}; }

} // namespace kx
