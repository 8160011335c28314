/*
 * Gives the shared start-up sequence its arguments, window and event loop on Linux. The window
 * gets its geometry store before it is handed back, so that CreateHostWindow can restore the saved
 * place from it. Environment variables switch on the optional watchers, which are children of the
 * window and are deleted with it. A termination signal is turned into a close of the window, so it
 * takes the same saving path as a user's close.
 */
#include "qt_host_platform.h"

#include "first_frame_mark.h"
#include "qt_app_window.h"
#include "quit_on_signal.h"
#include "text_conversion.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace kx::host {

namespace {

// scripts/run on a machine without a display: once the window shows, keep a
// picture of the first screen, then close the window.
class ScreenshotOnShow : public QObject {
public:
    ScreenshotOnShow(QWidget *window, QString path)
        : QObject(window)
        , m_window(window)
        , m_path(std::move(path))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A window can be shown more than once; only the first Show starts the timer.
        if (e->type() == QEvent::Show && !m_armed) {
            m_armed = true;
            // With the window as context object, the timer's call is dropped if the window is
            // destroyed within the three seconds.
            QTimer::singleShot(3000, m_window, [w = m_window, path = m_path] {
                w->grab().save(path);
                w->close();
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget *m_window;
    QString m_path;
    bool m_armed = false;
};

} // namespace

std::vector<std::string> QtHostPlatform::entrypointArguments()
{
    const QStringList args = QCoreApplication::arguments();
    std::vector<std::u16string> wide;
    for (const QString &a : args) wide.push_back(a.toStdU16String());
    std::vector<const char16_t *> argv;
    // These pointers refer into `wide`, so they are taken only once it has stopped growing: a
    // reallocation would move short strings stored inline.
    for (const std::u16string &w : wide) argv.push_back(w.c_str());
    return entrypointArgumentsFrom(argv);
}

std::unique_ptr<HostWindow> QtHostPlatform::makeAppWindow(const EngineProject &project)
{
    auto window = std::make_unique<QtAppWindow>(project);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) window->setGeometryStore(config + QStringLiteral("/kavendrix/window.ini"));
    const QString shot = qEnvironmentVariable("KAVENDRIX_SCREENSHOT");
    if (!shot.isEmpty()) new ScreenshotOnShow(window.get(), shot);
    if (qEnvironmentVariableIsSet("KAVENDRIX_FRAME_MARK"))
        new FirstFrameMark(window.get(), qEnvironmentVariable("KAVENDRIX_FRAME_MARK"));
    handleTerminationSignals([w = QPointer<QtAppWindow>(window.get())] {
        // The pointer turns null when the window is destroyed; a signal after that ends the loop
        // directly.
        if (w)
            w->close();
        else
            QCoreApplication::quit();
    });
    return window;
}

void QtHostPlatform::runMessageLoop() { QApplication::exec(); }

} // namespace kx::host
