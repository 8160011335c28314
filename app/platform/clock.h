#pragma once
// The app's one source of time. Every rule that depends on time reads
// Clock and waits through delay(); tests switch to a fake clock and advance it.
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <coroutine>

#include <QCoroTask>

namespace kx {

class Clock {
public:
    static QDateTime now(); // local time
    static QDateTime nowUtc();
    static qint64 nowMs(); // ms since the epoch

    // Fake time for tests: frozen at `start` until advanced. Either call drops
    // the delays still waiting on the fake time from its queue: they end only
    // when their context goes.
    static void useFake(const QDateTime &start);
    static void useReal();
    static bool isFake();
    // Moves fake time forward and resumes every delay() whose deadline passed,
    // in deadline order. No effect on a real clock.
    static void advance(std::chrono::milliseconds by);
    static int pendingDelays(); // fake waiters not yet due
};

// Waits `duration` on the UI loop (a QTimer on the real clock; until advance()
// passes the deadline on the fake one). The wait belongs to `context`: once
// the context is destroyed it ends at once with false, so nothing stays
// suspended on a timer whose owner is gone; a null context ends it at once.
// True when the time passed. The caller checks the result (or its own guard)
// before going on. Await it as a statement of its own
// (`const bool passed = co_await delay(...);`): g++ 12 breaks the frame of a
// co_await on a task written inside a condition.
QCoro::Task<bool> delay(std::chrono::milliseconds duration, const QObject *context);

// Waits until the UI loop has handled the events posted so far, and those
// posted by the rest of the caller's turn, the windows' pending repaints
// among them: what a screen shows first is painted before the work after
// this starts. Ends false at once when `context` is null, and
// when it went meanwhile, false at the same point (never inside its
// destructor). Await it as a statement of its own.
QCoro::Task<bool> afterPostedEvents(const QObject *context);

} // namespace kx
