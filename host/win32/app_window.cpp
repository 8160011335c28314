/*
 * Runs the engine inside a native window and owns its view controller. Creation goes from project
 * to controller, plug-ins, embedded view and a forced redraw, whose callback shows the window.
 * Messages are dispatched with this object as the engine's sink while a controller exists, and
 * with a null sink otherwise. One release function serves re-creation, window destruction and the
 * destructor.
 */
#include "app_window.h"

#include "plugins.h"

#include <vector>

namespace kx::host {

AppWindow::AppWindow(EngineProject project)
    : m_project(std::move(project))
{}

AppWindow::~AppWindow() { releaseController(); }

bool AppWindow::OnCreated()
{
    if (!Win32Window::OnCreated()) return false;
    const RECT frame = ClientArea();

    // The project struct holds bare pointers into `argv` and `m_project`, so both must outlive the
    // create call.
    std::vector<const char *> argv;
    for (const std::string &a : m_project.entrypointArguments) argv.push_back(a.c_str());
    KxEngineProject project{};
    project.struct_size = sizeof(project);
    project.assets_path = reinterpret_cast<const wchar_t *>(m_project.assetsPath.c_str());
    project.icu_data_path = reinterpret_cast<const wchar_t *>(m_project.icuDataPath.c_str());
    project.app_library_path = reinterpret_cast<const wchar_t *>(m_project.appLibraryPath.c_str());
    project.entrypoint = m_project.entrypoint.c_str();
    project.entrypoint_argc = static_cast<int>(argv.size());
    project.entrypoint_argv = argv.data();

    releaseController();
    m_controller = KxViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &project);
    if (!m_controller) return false;
    KxEngineRef engine = KxViewControllerGetEngine(m_controller);
    HWND view = KxViewControllerGetViewWindow(m_controller);
    // The controller stays in the member on this failure; OnDestroyed or the destructor releases
    // it.
    if (!engine || !view) return false;

    RegisterAllPlugins(engine);
    EmbedView(view);
    // Set before the redraw is requested, or that frame could pass without showing the window.
    KxEngineSetNextFrameCallback(
        engine, [](void *self) { static_cast<AppWindow *>(self)->ShowHostWindow(); }, this);
    KxViewControllerForceRedraw(m_controller);
    return true;
}

void AppWindow::OnDestroyed()
{
    releaseController();
    Win32Window::OnDestroyed();
}

LRESULT AppWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Rect suggested;
    // offer and reloadSystemFonts use `m_controller` unchecked, which is why the sink is null
    // without one.
    return handleAppWindowMessage(m_controller ? this : nullptr, *this,
                                  describe(window, message, wparam, lparam, suggested));
}

std::optional<intptr_t> AppWindow::offer(const WindowMessage &m)
{
    LRESULT result = 0;
    if (KxViewControllerHandleTopLevelMessage(m_controller, static_cast<HWND>(m.window), m.id, m.wParam, m.lParam,
                                              &result)) {
        return result;
    }
    return std::nullopt;
}

void AppWindow::reloadSystemFonts() { KxEngineReloadSystemFonts(KxViewControllerGetEngine(m_controller)); }

void AppWindow::releaseController()
{
    if (!m_controller) return;
    KxViewControllerRef controller = m_controller;
    // Cleared first: destroying the view can send messages back into HandleMessage, which must
    // then find no controller.
    m_controller = nullptr;
    KxViewControllerDestroy(controller);
}

} // namespace kx::host
