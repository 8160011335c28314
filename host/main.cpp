// The host program: opens the window, has the engine load the app from the
// data folder beside the executable, shows the window on the first frame.
#include "engine.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("kavendrix"));
    window.resize(1280, 720);

    kx::engine::Project project;
    project.dataPath = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    project.arguments = QCoreApplication::arguments().mid(1);

    QString error;
    auto controller = kx::engine::ViewController::create(project, 1280, 720, &error);
    if (!controller) {
        std::fprintf(stderr, "Failed to create view controller.\n");
        return 1;
    }
    window.setCentralWidget(controller->view());
    controller->setNextFrameCallback([&window] {
        window.show();
        // scripts/run on a machine without a display: keep a picture of the
        // first screen, then stop.
        const QString shot = qEnvironmentVariable("KAVENDRIX_SCREENSHOT");
        if (!shot.isEmpty()) {
            QTimer::singleShot(3000, &window, [&window, shot] {
                window.grab().save(shot);
                QCoreApplication::quit();
            });
        }
    });
    window.show();   // the first frame is only painted once the window is visible
    const int rc = qapp.exec();
    window.takeCentralWidget();
    return rc;
}
