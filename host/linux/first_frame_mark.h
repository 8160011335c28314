#pragma once
// KAVENDRIX_FRAME_MARK, for the start-up benchmark: once the window's first
// frame is on screen, one line "first frame <monotonic clock in µs>" on
// standard error. Header-only so the benchmark's bare window measures the
// same way without the host.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace kx::host {

class FirstFrameMark : public QObject {
public:
    explicit FirstFrameMark(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_window && e->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_window->windowHandle()->installEventFilter(this);
        } else if (o != m_window && e->type() == QEvent::Expose && static_cast<QWindow *>(o)->isExposed()) {
            o->removeEventFilter(this);
            // Queued: runs after the exposed frame has been painted and flushed.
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

} // namespace kx::host
