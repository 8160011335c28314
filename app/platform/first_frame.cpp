/*
 * Holds back start-up work by parking coroutines until a gate opens. arm() closes the one shared
 * Gate and starts a timer; opened() stores its coroutine handle there, and open(), called directly
 * or by the timer, resumes the handles. No lock guards that state, so all calls must come from one
 * thread.
 */
#include "platform/first_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <coroutine>
#include <utility>
#include <vector>

namespace kx::FirstFrame {
namespace {

struct Gate {
    bool closed = false;
    std::function<void()> onOpen;
    std::function<bool()> coming;
    QElapsedTimer armed;
    int fallbackMs = 0;
    int limitMs = 0;
    std::vector<std::coroutine_handle<>> waiting;
};

Gate &gate()
{
    static Gate g;
    return g;
}

struct Wait {
    bool await_ready() const noexcept { return !gate().closed; }
    void await_suspend(std::coroutine_handle<> h) { gate().waiting.push_back(h); }
    void await_resume() const noexcept {}
};

void firstFrameFallbackDue()
{
    Gate &g = gate();
    if (!g.closed) return;
    // With a 1500 ms fallback and a 30000 ms limit, a true answer buys another 1500 ms; the first
    // check at or past 30000 ms opens without asking.
    if (g.coming && g.armed.elapsed() < g.limitMs && g.coming()) {
        if (auto *app = QCoreApplication::instance())
            QTimer::singleShot(g.fallbackMs, app, [] { firstFrameFallbackDue(); });
        return;
    }
    open();
}

} // namespace

void arm(std::function<void()> onOpen, int fallbackMs)
{
    Gate &g = gate();
    if (g.closed) return;
    g.closed = true;
    g.onOpen = std::move(onOpen);
    g.coming = {};
    g.armed.start();
    g.fallbackMs = fallbackMs;
    if (auto *app = QCoreApplication::instance()) QTimer::singleShot(fallbackMs, app, [] { firstFrameFallbackDue(); });
}

void open()
{
    Gate &g = gate();
    if (!g.closed) return;
    // Cleared before any callback runs, so a nested open() returns at once.
    g.closed = false;
    g.coming = {};
    if (auto onOpen = std::exchange(g.onOpen, {})) onOpen();
    // Work resumed here may start more waits: they find the gate open.
    for (std::coroutine_handle<> h : std::exchange(g.waiting, {})) h.resume();
}

void setFrameComing(std::function<bool()> coming, int limitMs)
{
    Gate &g = gate();
    if (!g.closed) return;
    g.coming = std::move(coming);
    g.limitMs = limitMs;
}

bool isOpen() { return !gate().closed; }

QCoro::Task<> opened()
{
    if (isOpen()) co_return;
    co_await Wait{};
}

} // namespace kx::FirstFrame
