#pragma once
// A top-level window of the host's private class, created scaled for its
// monitor, keeping one child window (the engine's view) over its client area.
#include "host_main.h"
#include "window_messages.h"

#include <windows.h>

namespace kx::host {

// How the title bar's dark mode reaches the desktop window manager; tests
// put a recorder here.
using SetWindowAttributeFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
extern SetWindowAttributeFn g_setWindowAttribute;

class Win32Window : public HostWindow, protected BaseWindowActions {
public:
    static constexpr const wchar_t *kClassName = L"KavendrixHostWindow";
    static constexpr int kIconResource = 101;

    Win32Window();
    ~Win32Window() override;
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Replaces any earlier native window; false when the window cannot be
    // created or OnCreated fails.
    bool CreateHostWindow(std::u16string_view title, Point origin, Size size) override;
    void EnableQuitOnClose(bool enabled) override { m_quitOnClose = enabled; }
    void DestroyHostWindow();
    void EmbedView(HWND child);
    bool ShowHostWindow(); // whether it was visible before
    RECT ClientArea() const;
    HWND handle() const { return m_window; }

    static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void ApplySystemTheme(HWND window);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated() { return true; }
    virtual void OnDestroyed() {}

    // The native message as the shared tables see it.
    static WindowMessage describe(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Rect &suggested);

    // BaseWindowActions
    void forgetHandle() override { m_window = nullptr; }
    void destroyHostWindow() override { DestroyHostWindow(); }
    bool quitOnClose() const override { return m_quitOnClose; }
    void postQuit() override { PostQuitMessage(0); }
    void setBounds(const Bounds &bounds) override;
    bool hasChild() const override { return m_child != nullptr; }
    void fitChildToClientArea() override;
    void focusChild() override { SetFocus(m_child); }
    void applySystemTheme() override { ApplySystemTheme(m_window); }
    intptr_t defaultHandling(const WindowMessage &message) override;

private:
    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitOnClose = false;
    bool m_destroying = false;
};

} // namespace kx::host
