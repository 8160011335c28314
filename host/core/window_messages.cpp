/*
 * Routes window messages in two stages, first the engine if there is one, then the base table,
 * which turns them into window actions.
 */
#include "window_messages.h"

namespace kx::host {

intptr_t handleBaseWindowMessage(BaseWindowActions &window, const WindowMessage &message)
{
    switch (message.id) {
    case msg::kDestroy:
        window.forgetHandle();
        window.destroyHostWindow();
        if (window.quitOnClose()) window.postQuit();
        return 0;
    case msg::kDpiChanged:
        // Without a suggested rectangle the bounds stay as they are, yet the message still counts
        // as handled.
        if (message.suggested) window.setBounds(boundsOf(*message.suggested));
        return 0;
    case msg::kSize:
        if (window.hasChild()) window.fitChildToClientArea();
        return 0;
    case msg::kActivate:
        if (window.hasChild()) window.focusChild();
        return 0;
    case msg::kDwmColorizationColorChanged: window.applySystemTheme(); return 0;
    default: return window.defaultHandling(message);
    }
}

intptr_t handleAppWindowMessage(EngineMessageSink *engine, BaseWindowActions &window, const WindowMessage &message)
{
    if (engine) {
        // Tests for presence, not value: an engine result of 0 also ends the handling.
        if (const std::optional<intptr_t> result = engine->offer(message)) return *result;
    }
    // Does not return: the font change goes on to the base table's default handling.
    if (message.id == msg::kFontChange && engine) engine->reloadSystemFonts();
    return handleBaseWindowMessage(window, message);
}

} // namespace kx::host
