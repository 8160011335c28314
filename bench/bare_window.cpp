// A bare Qt window of the host's size, for startup_bench: it prints
// "first frame <monotonic clock in µs>" on standard error once its first
// frame is on screen, measured the way the host measures its own.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace {

class FirstFrameMark : public QObject {
public:
    explicit FirstFrameMark(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_window->windowHandle()->installEventFilter(this);
        } else if (o != m_window && e->type() == QEvent::Expose && static_cast<QWindow *>(o)->isExposed()) {
            o->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [] {
                    using namespace std::chrono;
                    const auto now = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
                    std::fprintf(stderr, "first frame %lld\n", static_cast<long long>(now.count()));
                    std::fflush(stderr);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget *m_window;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.move(10, 10);
    window.resize(1280, 720);
    new FirstFrameMark(&window);
    window.show();
    return app.exec();
}
