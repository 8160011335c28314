// The host program on Linux: the shared start-up sequence over Qt.
#include "host_main.h"
#include "qt_host_platform.h"
#include "startup_mark.h"

#include <QApplication>

int main(int argc, char **argv)
{
    kx::startupMark("main");
    QApplication app(argc, argv);
    kx::startupMark("application");
    app.setQuitOnLastWindowClosed(false); // the window's quit-on-close ends the loop
    kx::host::QtHostPlatform platform;
    return kx::host::HostMain(platform);
}
