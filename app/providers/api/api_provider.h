#pragma once
// The one way the app calls the cloud server's REST interface: a JSON POST to
// Config::restUrl + endpoint GUID + "?format=json", answered by the result
// envelope. The endpoint classes derive from APIProvider and only choose the
// endpoint and build the body.
#include "providers/api/api_result.h"

#include <QCoroTask>
#include <functional>

class QNetworkAccessManager;

namespace kx {

class APIProvider {
public:
    virtual ~APIProvider() = default;

    // Posts `params` (null: an empty map) with "RequestID" and, for a signed-in
    // user, "Token" added. The call owns its copy of the map. Never throws:
    // every failure is a result with success false. Static so that a call
    // outlives the endpoint object that started it.
    static QCoro::Task<APIResult> createHttpPost(QString endpoint, Json params = nullptr);

    // Whether a QNetworkReply::NetworkError is a socket-level failure (the
    // connection did not open or broke), which is retried once.
    static bool isSocketFailure(int networkError);

    // The request layer's network manager, made on first use.
    static QNetworkAccessManager &network();
    // Ends the requests still running: their callers resume with an aborted
    // answer, so ends are handled while their owners still exist.
    static void abortRunning();
    static void reset();
};

// The sign-out after the server rejected the token ("401"). A request never
// ends the process: the sign-out is remembered until the app shell, once its
// navigator exists, installs the handler that carries it out (exitApp as the
// main account). The handler runs from the event loop, after the rejected
// call has handed its result to its caller.
class TokenRejectedSignOut {
public:
    static void request();
    static void setHandler(std::function<void()> handler);
    static bool pending();
    static void reset();
};

} // namespace kx
