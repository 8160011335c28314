/*
 * Creates, drives and destroys the native top-level window behind Win32Window. CreateHostWindow
 * hands the object to Windows as the creation parameter; HostWindowProc stores it in the window's
 * user data at WM_NCCREATE and from then on passes messages to HandleMessage, which translates
 * them for the shared table in handleBaseWindowMessage. That table acts through the
 * BaseWindowActions overrides, so closing, resizing and theme changes come back here. The window
 * class is shared by the process, and WindowClassBook decides when it is registered and
 * unregistered.
 */
#include "win32_window.h"

#include "engine_api.h"
#include "geometry.h"
#include "system_theme.h"
#include "window_class_book.h"

#include <string>

namespace kx::host {

// The shared message code uses its own copies of these numbers; a copy that differs from the
// Windows header stops the build here.
static_assert(msg::kDestroy == WM_DESTROY && msg::kSize == WM_SIZE && msg::kActivate == WM_ACTIVATE
              && msg::kClose == WM_CLOSE && msg::kFontChange == WM_FONTCHANGE && msg::kNcCreate == WM_NCCREATE
              && msg::kDpiChanged == WM_DPICHANGED
              && msg::kDwmColorizationColorChanged == WM_DWMCOLORIZATIONCOLORCHANGED);

namespace {

HRESULT WINAPI setWindowAttributeThroughDwm(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    // Looked up at run time: the library is not there on every system.
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    // A missing library and a missing function give the same E_NOTIMPL, so the caller needs no
    // separate case.
    if (!dwm) return E_NOTIMPL;
    auto fn =
        reinterpret_cast<SetWindowAttributeFn>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    const HRESULT hr = fn ? fn(window, attribute, value, size) : E_NOTIMPL;
    // The function pointer is valid only while the library is loaded, so the call and its result
    // come before this.
    FreeLibrary(dwm);
    return hr;
}

// Looked up by name so that the program still starts on a Windows whose User32 lacks this export;
// there the call is simply skipped.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI *)(HWND);
    if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        fn(window);
    }
    FreeLibrary(user32);
}

void registerWindowClass()
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Win32Window::HostWindowProc;
    // Creation and unregistration name the same module handle; the class is found by name and
    // module together.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(Win32Window::kIconResource));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = Win32Window::kClassName;
    RegisterClassW(&wc);
}

} // namespace

SetWindowAttributeFn g_setWindowAttribute = setWindowAttributeThroughDwm;

Win32Window::Win32Window() { WindowClassBook::instance().windowConstructed(); }

Win32Window::~Win32Window()
{
    // The book is told first because DestroyHostWindow asks it whether the class is now due for
    // unregistration. The derived part is already gone here, so OnDestroyed resolves to this
    // class's own version.
    WindowClassBook::instance().windowDestructed();
    DestroyHostWindow();
}

bool Win32Window::CreateHostWindow(std::u16string_view title, Point origin, Size size)
{
    DestroyHostWindow();
    WindowClassBook &book = WindowClassBook::instance();
    // Asked after the destroy above, which may itself have unregistered the class.
    if (book.needsRegistration()) {
        registerWindowClass();
        book.markRegistered();
    }
    // The DPI must be known before the window exists, so it is taken from the monitor nearest to
    // the requested origin.
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const Bounds b = scaleToDpi(origin, size, KxEngineGetDpiForMonitor(monitor));
    // wchar_t is 16 bits wide on Windows, so the units carry over unchanged. The copy adds the
    // terminating null that a string_view does not promise.
    const std::wstring wideTitle(reinterpret_cast<const wchar_t *>(title.data()), title.size());
    // The last argument reaches HostWindowProc as lpCreateParams, and m_window is set there,
    // before this call returns.
    HWND window = CreateWindowExW(0, kClassName, wideTitle.c_str(), WS_OVERLAPPEDWINDOW, b.x, b.y, b.width, b.height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    ApplySystemTheme(window);
    return OnCreated();
}

void Win32Window::DestroyHostWindow()
{
    // Destroying the native window comes back here through WM_DESTROY; the
    // outer call finishes the job once the window is really gone.
    if (m_destroying) return;
    m_destroying = true;
    // Runs even when no window exists, for example on the first CreateHostWindow, so overrides
    // must accept that.
    OnDestroyed();
    if (HWND window = m_window) {
        // Cleared before the call because DestroyWindow sends its messages synchronously, and they
        // must not find a handle that is going away.
        m_window = nullptr;
        DestroyWindow(window);
    }
    m_child = nullptr;
    // Comes after DestroyWindow, since Windows refuses to unregister a class that still has a
    // window.
    if (WindowClassBook::instance().takeUnregistration()) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    m_destroying = false;
}

void Win32Window::EmbedView(HWND child)
{
    // Stored first, because fitChildToClientArea moves whatever m_child holds.
    m_child = child;
    SetParent(child, m_window);
    fitChildToClientArea();
    SetFocus(child);
}

bool Win32Window::ShowHostWindow() { return ShowWindow(m_window, SW_SHOWNORMAL); }

RECT Win32Window::ClientArea() const
{
    RECT r{};
    GetClientRect(m_window, &r);
    return r;
}

LRESULT CALLBACK Win32Window::HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages such as WM_GETMINMAXINFO arrive before WM_NCCREATE, when the user data is still
    // zero; they fall through to the default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The returned message may point into the caller's suggested rectangle, so that must live as long
// as the message is used. For messages other than WM_DPICHANGED the pointer stays null.
WindowMessage Win32Window::describe(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Rect &suggested)
{
    WindowMessage m{message, wparam, lparam, nullptr, window};
    if (message == WM_DPICHANGED && lparam) {
        const RECT *r = reinterpret_cast<const RECT *>(lparam);
        suggested = Rect{r->left, r->top, r->right, r->bottom};
        m.suggested = &suggested;
    }
    return m;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Rect suggested;
    return handleBaseWindowMessage(*this, describe(window, message, wparam, lparam, suggested));
}

void Win32Window::ApplySystemTheme(HWND window)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(kPersonalizeKey),
                                        reinterpret_cast<const wchar_t *>(kAppsUseLightThemeValue), RRF_RT_REG_DWORD,
                                        nullptr, &value, &size);
    // A value that is missing or is not a DWORD becomes nullopt, and darkTitleBarFor decides what
    // that means; no answer leaves the title bar as it is.
    const std::optional<bool> dark =
        darkTitleBarFor(status == ERROR_SUCCESS ? std::optional<uint32_t>(value) : std::nullopt);
    if (!dark) return;
    const BOOL enable = *dark ? TRUE : FALSE;
    g_setWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable, sizeof(enable));
}

void Win32Window::setBounds(const Bounds &b)
{
    // With SWP_NOZORDER the null insert-after handle is ignored, so the window keeps its place in
    // the stack and does not take the focus.
    SetWindowPos(m_window, nullptr, b.x, b.y, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::fitChildToClientArea()
{
    const RECT r = ClientArea();
    MoveWindow(m_child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

intptr_t Win32Window::defaultHandling(const WindowMessage &message)
{
    // After WM_DESTROY the stored handle is gone; the late messages (such as
    // WM_NCDESTROY) still get their default handling on their own window.
    HWND window = m_window ? m_window : static_cast<HWND>(message.window);
    return DefWindowProcW(window, message.id, message.wParam, message.lParam);
}

} // namespace kx::host
