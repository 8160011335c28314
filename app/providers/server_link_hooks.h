#pragma once
// What the request layer and the connectivity watcher need from parts of the
// app that are wired at start-up: the signed-in token, toasts, the WebSocket
// channel and the sign-out. Each link does nothing until start-up (or a test)
// sets it, so the server link runs before the screens exist.
#include <QString>
#include <functional>

namespace kx {

struct ServerLinkHooks {
    // The signed-in user's token (Data.authInfo), empty when nobody is signed
    // in (token or user id empty).
    std::function<QString()> signedInToken;

    // Toasts (AlertHelper): success, warning and error bands.
    std::function<void(const QString &)> showSuccess;
    std::function<void(const QString &)> showWarning;
    std::function<void(const QString &)> showError;
    // The operating system's toast service, as a warning that stays `seconds`
    // (absent on the desktop: shows nothing).
    std::function<void(const QString &, int seconds)> showSystemWarning;

    // The WebSocket channel (Data.webSocket): a log line to the server, reset
    // (reconnect), close, and the chat list refresh on the change bus
    // (KeyScreenRefresh with SCREEN.CHAT_LIST).
    std::function<void(const QString &)> sendLogs;
    std::function<void()> resetChannel;
    std::function<void()> closeChannel;
    std::function<void()> refreshChatList;

    static ServerLinkHooks &instance();
    static void reset();
};

} // namespace kx
