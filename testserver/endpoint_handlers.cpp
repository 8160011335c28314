/*
 * Hangs one shared endpoint state on the server as a child object and registers the handlers
 * around it; lookups search those children, so installation must come first.
 */
#include "endpoint_handlers.h"
#include "web_pages.h"

#include "test_server.h"

namespace kx::testserver {

EndpointState &endpointState(TestServer &server)
{
    auto *es = server.findChild<EndpointState *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(es);
    return *es;
}

void installEndpointHandlers(TestServer &server)
{
    // Parented to the server, which deletes it; handlers keep references, so it must stay alive.
    auto *es = new EndpointState(&server);
    installChatHandlers(server, *es);
    installGeneralHandlers(server, *es);
    installObjectHandlers(server, *es);
    installUserHandlers(server, *es);
    installPinHandlers(server, *es);
    installFileHandlers(server, *es);
    installGeolocationHandler(server, *es);
    installMapHandlers(server, *es);
    installWebPages(server);
}

} // namespace kx::testserver
