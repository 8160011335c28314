/*
 * Carries out the host's dealings with Windows: command line, console, COM, window creation and
 * messages. Console output is redirected in the C runtime first, and the C++ streams and the
 * engine are then brought in line with it. COM is started single-threaded, so the loop has to run
 * on that same thread.
 */
#include "win32_platform.h"

#include "app_window.h"
#include "engine_api.h"
#include "text_conversion.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace kx::host {

// Argument pointers are cast from wchar_t to char16_t, which needs units of equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::vector<std::string> EntrypointArguments()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return {};
    std::vector<const char16_t *> wide;
    for (int i = 0; i < argc; ++i) wide.push_back(reinterpret_cast<const char16_t *>(argv[i]));
    std::vector<std::string> out = entrypointArgumentsFrom(wide);
    // The pointers in wide lead into this block, so it is freed only after the conversion.
    LocalFree(argv);
    return out;
}

void OpenDebugConsole()
{
    if (!AllocConsole()) return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    KxEngineResyncOutputStreams();
}

bool Win32Platform::attachParentConsole() { return AttachConsole(ATTACH_PARENT_PROCESS); }

bool Win32Platform::debuggerPresent() { return IsDebuggerPresent(); }

void Win32Platform::initializeCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void Win32Platform::uninitializeCom() { CoUninitialize(); }

std::unique_ptr<HostWindow> Win32Platform::makeAppWindow(const EngineProject &project)
{
    return std::make_unique<AppWindow>(project);
}

void Win32Platform::runMessageLoop()
{
    MSG message;
    // WM_QUIT gives 0 and an error gives -1; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace kx::host
