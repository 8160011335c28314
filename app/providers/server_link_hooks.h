#pragma once
// What the request layer and the connectivity watcher need from the WebSocket
// channel (Data.webSocket): a log line to the server, reset (reconnect),
// close, and the chat list refresh on the change bus (KeyScreenRefresh with
// SCREEN.CHAT_LIST). The channel sets these when it is made; until then, and
// in tests that leave them empty, they do nothing.
#include <QString>
#include <functional>

namespace kx {

struct ServerLinkHooks {
    std::function<void(const QString &)> sendLogs;
    std::function<void()> resetChannel;
    std::function<void()> closeChannel;
    std::function<void()> refreshChatList;

    static ServerLinkHooks &instance();
    static void reset();
};

} // namespace kx
