#pragma once
// What the request layer and the connectivity watcher do with the link to the
// server: a log line to it, a reconnect, a close. The WebSocket channel is
// the real one (Registry::serverLink()).
#include <QString>

namespace kx {

class ServerLink {
public:
    virtual ~ServerLink();
    virtual void sendLogs(const QString &text) = 0;
    virtual void reset() = 0;
    virtual void close() = 0;
};

} // namespace kx
