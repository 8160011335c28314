// A stand-in for the engine library, for the host's tests on Windows and Wine:
// its view is a plain child window; a "frame" is drawn when a redraw is asked
// for, whether or not the view is on screen, and then the next-frame callback
// runs. Everything the host asks is logged.
#define KX_ENGINE_BUILDING
#include "stub_engine.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Carries just the name it was asked for under; its address is the handle a plug-in receives.
struct KxPluginRegistrar {
    std::string name;
};

struct KxEngine {
    KxNextFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    // Held by pointer, so a registrar already handed out keeps its address when the vector grows.
    std::vector<std::unique_ptr<KxPluginRegistrar>> registrars;
};

// The engine is a member, so an engine handle is valid only as long as its controller.
struct KxViewController {
    KxEngine engine;
    // A hidden pop-up that serves as the view's first parent, since a WS_CHILD window cannot be
    // created without one.
    HWND holder = nullptr;
    HWND view = nullptr;
};

namespace {

constexpr UINT kDrawFrame = WM_APP + 1;
constexpr const wchar_t *kViewClass = L"KxStubEngineView";

// Zero means not set, and is then reported as 96.
UINT g_dpi = 0;
UINT g_handledMessage = 0;
int g_fontReloads = 0;
int g_frames = 0;
bool g_initialised = false;

// Reads the environment once. The setters call this before they store, so that a later first read
// cannot overwrite the value a test has set.
void initialiseFromEnvironment()
{
    if (g_initialised) return;
    g_initialised = true;
    char value[32];
    // Base 0 accepts decimal and hexadecimal: "144" and "0x90" both give 144.
    if (GetEnvironmentVariableA("KX_STUB_ENGINE_DPI", value, sizeof value)) g_dpi = std::strtoul(value, nullptr, 0);
    if (GetEnvironmentVariableA("KX_STUB_ENGINE_SWALLOW", value, sizeof value))
        g_handledMessage = std::strtoul(value, nullptr, 0);
}

std::string utf8(const wchar_t *text)
{
    if (!text || !*text) return {};
    // The length -1 makes the count include the terminator: L"ab" gives 3, so the string gets 2
    // characters. A failed conversion counts 0 and yields an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Does nothing when the variable is unset or its path does not fit the buffer. The file is opened
// and closed for each line, so lines already logged are in it even if the process ends abruptly.
void logLine(const std::string &line)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"KX_STUB_ENGINE_LOG", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    if (FILE *f = _wfopen(path, L"ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::wstring besideProgram(const wchar_t *path)
{
    // Relative project paths are taken from the program's folder.
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring dir(module, n);
    // Keeps the last separator: in C:\app\host.exe it is at index 6, so 7 characters stay.
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + path;
}

bool fileExists(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, because a null module name would give the
    // program's handle instead of this library's. The reference count is left alone, so there is
    // nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Asks about the top-level window, which is the host's once the view has been embedded there.
const char *visibleText(HWND view) { return IsWindowVisible(GetAncestor(view, GA_ROOT)) ? "true" : "false"; }

// Serves both the holder and the view. Only the view has a controller in its user data, so a draw
// message to the holder, or to a view being destroyed, does nothing.
LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *controller = reinterpret_cast<KxViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case kDrawFrame:
        if (controller) {
            ++g_frames;
            logLine(std::string("{\"event\":\"frame\",\"windowVisible\":") + visibleText(window) + "}");
            if (KxNextFrameCallback callback = controller->engine.nextFrame) {
                // Cleared before the call, so the callback runs once per request and may itself
                // ask for the next frame.
                controller->engine.nextFrame = nullptr;
                callback(controller->engine.nextFrameData);
                logLine(std::string("{\"event\":\"after frame callback\",\"windowVisible\":") + visibleText(window)
                        + "}");
            }
            // The frame is already counted and logged here; the colour is filled in later by
            // WM_PAINT, which a hidden window does not get.
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x60, 0xa0));
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void registerViewClass()
{
    WNDCLASSW wc{};
    // A second controller in the same process finds the class already registered.
    if (GetClassInfoW(thisModule(), kViewClass, &wc)) return;
    wc.lpfnWndProc = viewProc;
    wc.hInstance = thisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    RegisterClassW(&wc);
}

} // namespace

extern "C" {

KxViewControllerRef KxViewControllerCreate(int width, int height, const KxEngineProject *project)
{
    initialiseFromEnvironment();
    std::string args = "[";
    for (int i = 0; i < project->entrypoint_argc; ++i) {
        if (i) args += ',';
        args += quoted(project->entrypoint_argv[i]);
    }
    args += "]";
    // Logged before the checks below, so a creation that fails still leaves its record.
    logLine("{\"event\":\"create\",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height)
            + ",\"assets\":" + quoted(utf8(project->assets_path)) + ",\"icu\":" + quoted(utf8(project->icu_data_path))
            + ",\"app\":" + quoted(utf8(project->app_library_path)) + ",\"entrypoint\":" + quoted(project->entrypoint)
            + ",\"arguments\":" + args + "}");

    // Both the app library and the ICU data must exist as files, not folders; the assets path is
    // logged but not checked.
    if (!fileExists(besideProgram(project->app_library_path)) || !fileExists(besideProgram(project->icu_data_path))) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    registerViewClass();
    auto controller = std::make_unique<KxViewController>();
    controller->holder =
        CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, thisModule(), nullptr);
    controller->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, width, height,
                                       controller->holder, nullptr, thisModule(), nullptr);
    if (!controller->view) {
        std::fputs("Failed to create view controller.\n", stderr);
        if (controller->holder) DestroyWindow(controller->holder);
        return nullptr;
    }
    // Attached last: messages sent while the windows are being created find no controller and take
    // the default path.
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    return controller.release();
}

void KxViewControllerDestroy(KxViewControllerRef controller)
{
    if (!controller) return;
    logLine("{\"event\":\"destroy\"}");
    // The view may already be gone, destroyed along with the host window it was embedded in. Its
    // user data is zeroed first, so messages sent during destruction cannot reach the controller
    // about to be deleted.
    if (IsWindow(controller->view)) {
        SetWindowLongPtrW(controller->view, GWLP_USERDATA, 0);
        DestroyWindow(controller->view);
    }
    if (IsWindow(controller->holder)) DestroyWindow(controller->holder);
    delete controller;
}

KxEngineRef KxViewControllerGetEngine(KxViewControllerRef controller) { return &controller->engine; }

HWND KxViewControllerGetViewWindow(KxViewControllerRef controller) { return controller->view; }

// Handles one chosen message id and declines the rest, leaving `result` untouched. Zero turns this
// off, so message 0 is never handled.
BOOL KxViewControllerHandleTopLevelMessage(KxViewControllerRef, HWND, UINT message, WPARAM, LPARAM, LRESULT *result)
{
    if (g_handledMessage == 0 || message != g_handledMessage) return FALSE;
    logLine("{\"event\":\"handled\",\"message\":" + std::to_string(message) + "}");
    *result = 0x5A;
    return TRUE;
}

// Posted rather than sent: the call returns before the frame is drawn, and the callback runs only
// when the thread's message loop dispatches it.
void KxViewControllerForceRedraw(KxViewControllerRef controller) { PostMessageW(controller->view, kDrawFrame, 0, 0); }

void KxEngineReloadSystemFonts(KxEngineRef)
{
    ++g_fontReloads;
    logLine("{\"event\":\"fonts\"}");
}

// There is one slot: a new callback replaces one still waiting, and null cancels it.
void KxEngineSetNextFrameCallback(KxEngineRef engine, KxNextFrameCallback callback, void *user_data)
{
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

// Asking again under the same name returns the same registrar, though each request is logged. The
// engine keeps ownership until its controller is destroyed.
KxPluginRegistrarRef KxEngineGetRegistrarForPlugin(KxEngineRef engine, const char *plugin_name)
{
    logLine("{\"event\":\"registrar\",\"plugin\":" + quoted(plugin_name) + "}");
    for (const auto &r : engine->registrars) {
        if (r->name == plugin_name) return r.get();
    }
    engine->registrars.push_back(std::make_unique<KxPluginRegistrar>(KxPluginRegistrar{plugin_name}));
    return engine->registrars.back().get();
}

UINT KxEngineGetDpiForMonitor(HMONITOR)
{
    initialiseFromEnvironment();
    return g_dpi ? g_dpi : 96;
}

// The stub writes through the shared C runtime: nothing of its own to resync.
void KxEngineResyncOutputStreams(void) { logLine("{\"event\":\"resync streams\"}"); }

// Takes precedence over KX_STUB_ENGINE_DPI; zero brings back the default of 96.
void KxStubEngineSetDpi(UINT dpi)
{
    initialiseFromEnvironment();
    g_dpi = dpi;
}

void KxStubEngineSetHandledMessage(UINT message)
{
    initialiseFromEnvironment();
    g_handledMessage = message;
}

int KxStubEngineFontReloads(void) { return g_fontReloads; }

// Counted over all controllers in the process and not reset when one is destroyed.
int KxStubEngineFrames(void) { return g_frames; }

// The text belongs to the registrar and is valid only while that exists; a null registrar gives an
// empty string.
const char *KxStubRegistrarName(KxPluginRegistrarRef registrar) { return registrar ? registrar->name.c_str() : ""; }

void KxStubEngineLog(const char *line) { logLine(line); }

} // extern "C"
