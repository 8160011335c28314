#pragma once
// KAVENDRIX_FRAME_MARK, for the start-up benchmark: once the window's first
// frame is on screen, one line "first frame <monotonic clock in µs>" on
// standard error. Given a widget's object name instead of "1", the frame is
// the first one that paints that widget (a splash shown before it does not
// count). Header-only so the benchmark's bare window measures the same way
// without the host. A second line, "cpu at first frame <µs>", gives the
// processor time the process has used by then (all its threads): on a busy
// machine it moves far less than the wall-clock time. With
// KAVENDRIX_FRAME_SHOT set to a path, that frame is also kept as a picture,
// to see what it shows.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kx::host {

class FirstFrameMark : public QObject {
public:
    explicit FirstFrameMark(QWidget *window, QString widgetName = {})
        : QObject(window)
        , m_window(window)
        , m_widgetName(widgetName == QLatin1String("1") ? QString() : std::move(widgetName))
    {
        if (m_widgetName.isEmpty())
            window->installEventFilter(this);
        else
            qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!m_widgetName.isEmpty()) {
            if (e->type() == QEvent::Paint && o->objectName() == m_widgetName) {
                qApp->removeEventFilter(this);
                markAfterFlush();
            }
        } else if (o == m_window && e->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_window->windowHandle()->installEventFilter(this);
        } else if (o != m_window && e->type() == QEvent::Expose && static_cast<QWindow *>(o)->isExposed()) {
            o->removeEventFilter(this);
            markAfterFlush();
        }
        return QObject::eventFilter(o, e);
    }

private:
    // Queued: runs after the frame being painted has been flushed.
    void markAfterFlush()
    {
        QMetaObject::invokeMethod(
            this,
            [w = m_window] {
                using namespace std::chrono;
                const auto now = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
                timespec cpu{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::fprintf(stderr, "first frame %lld\ncpu at first frame %lld\n", static_cast<long long>(now.count()),
                             static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000);
                std::fflush(stderr);
                const QString shot = qEnvironmentVariable("KAVENDRIX_FRAME_SHOT");
                if (!shot.isEmpty()) w->grab().save(shot);
            },
            Qt::QueuedConnection);
    }

    QWidget *m_window;
    QString m_widgetName;
};

} // namespace kx::host
