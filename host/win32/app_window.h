#pragma once
// The host window that runs the engine: it starts the engine over the project
// once the native window exists, registers the plug-ins, embeds the engine's
// view, lets the engine see every message first and shows itself on the
// engine's first frame.
#include "engine_api.h"
#include "engine_project.h"
#include "win32_window.h"

namespace kx::host {

class AppWindow : public Win32Window, private EngineMessageSink {
public:
    explicit AppWindow(EngineProject project);
    ~AppWindow() override;

    KxViewControllerRef viewController() const { return m_controller; }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    // EngineMessageSink
    std::optional<intptr_t> offer(const WindowMessage &message) override;
    void reloadSystemFonts() override;

    void releaseController();

    EngineProject m_project;
    KxViewControllerRef m_controller = nullptr;
};

} // namespace kx::host
