// The Windows program: the shared start-up sequence over Win32.
#include "host_main.h"
#include "win32_platform.h"

#include <windows.h>

namespace {

// The four entry arguments are not used: the arguments are read again from the
// command line, and the window is always shown normal.
int HostMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    kx::host::Win32Platform platform;
    return kx::host::HostMain(platform);
}

} // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int showCommand)
{
    return HostMain(instance, previous, commandLine, showCommand);
}
