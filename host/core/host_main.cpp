/*
 * Runs the host from console set-up to exit code, reaching the native system only through
 * HostPlatform and HostWindow.
 */
#include "host_main.h"

namespace kx::host {

int HostMain(HostPlatform &platform)
{
    if (!platform.attachParentConsole() && platform.debuggerPresent()) platform.openDebugConsole();
    platform.initializeCom();

    EngineProject project = makeEngineProject(kDataFolder, platform.pathSeparator());
    project.entrypointArguments = platform.entrypointArguments();

    std::unique_ptr<HostWindow> window = platform.makeAppWindow(project);
    int exitCode = 1;
    if (window->CreateHostWindow(kWindowTitle, kWindowOrigin, kWindowSize)) {
        // Needed before the loop: destroying the window posts the quit message only with this set,
        // and the loop returns on that message.
        window->EnableQuitOnClose(true);
        platform.runMessageLoop();
        platform.uninitializeCom();
        exitCode = 0;
    }
    window.reset();
    return exitCode;
}

} // namespace kx::host
