// A bare Qt window of the host's size, for startup_bench: it prints
// "first frame <monotonic clock in µs>" on standard error once its first
// frame is on screen, measured the way the host measures its own.
#include "first_frame_mark.h"
#include "startup_mark.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    kx::startupMark("main");
    QApplication app(argc, argv);
    kx::startupMark("application");
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.move(10, 10);
    window.resize(1280, 720);
    new kx::host::FirstFrameMark(&window);
    window.show();
    kx::startupMark("shown");
    return app.exec();
}
