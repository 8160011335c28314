#pragma once
// What the host window does with each window message, written once over small
// interfaces so the native side only performs the actions.
#include "geometry.h"

#include <cstdint>
#include <optional>

namespace kx::host {

// Message numbers of the native window system (fixed values).
namespace msg {
inline constexpr uint32_t kDestroy = 0x0002;
inline constexpr uint32_t kSize = 0x0005;
inline constexpr uint32_t kActivate = 0x0006;
inline constexpr uint32_t kClose = 0x0010;
inline constexpr uint32_t kFontChange = 0x001D;
inline constexpr uint32_t kNcCreate = 0x0081;
inline constexpr uint32_t kDpiChanged = 0x02E0;
inline constexpr uint32_t kDwmColorizationColorChanged = 0x0320;
} // namespace msg

struct WindowMessage {
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // For a DPI change: the suggested new window rectangle lParam points to.
    const Rect *suggested = nullptr;
    void *window = nullptr; // the native window the message is for
};

// The actions of the base window's table.
class BaseWindowActions {
public:
    virtual ~BaseWindowActions() = default;
    virtual void forgetHandle() = 0;
    virtual void destroyHostWindow() = 0;
    virtual bool quitOnClose() const = 0;
    virtual void postQuit() = 0;
    virtual void setBounds(const Bounds &bounds) = 0; // no z-order change, no activation
    virtual bool hasChild() const = 0;
    virtual void fitChildToClientArea() = 0; // with repainting
    virtual void focusChild() = 0;
    virtual void applySystemTheme() = 0;
    virtual intptr_t defaultHandling(const WindowMessage &message) = 0;
};

// The base window's table; every handled message answers 0.
intptr_t handleBaseWindowMessage(BaseWindowActions &window, const WindowMessage &message);

// What the app window asks of the engine's view controller.
class EngineMessageSink {
public:
    virtual ~EngineMessageSink() = default;
    // The engine's own handling of a top-level message: its result when it
    // handled the message, nothing otherwise.
    virtual std::optional<intptr_t> offer(const WindowMessage &message) = 0;
    virtual void reloadSystemFonts() = 0;
};

// The app window's handling: the engine sees every message first and a message
// it handled goes no further; a font change reloads the engine's fonts; the
// rest goes to the base table. `engine` is null when there is no controller.
intptr_t handleAppWindowMessage(EngineMessageSink *engine, BaseWindowActions &window, const WindowMessage &message);

} // namespace kx::host
