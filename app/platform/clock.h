#pragma once
// The app's one source of time. Every rule that depends on time reads
// Clock and waits through delay(); tests switch to a fake clock and advance it.
#include <QDateTime>
#include <chrono>
#include <coroutine>

#include <QCoroTask>

namespace kx {

class Clock {
public:
    static QDateTime now(); // local time
    static QDateTime nowUtc();
    static qint64 nowMs(); // ms since the epoch

    // Fake time for tests: frozen at `start` until advanced.
    static void useFake(const QDateTime &start);
    static void useReal();
    static bool isFake();
    // Moves fake time forward and resumes every delay() whose deadline passed,
    // in deadline order. No effect on a real clock.
    static void advance(std::chrono::milliseconds by);
    static int pendingDelays(); // fake waiters not yet due
};

// Waits `duration` on the UI loop (a QTimer on the real clock; until advance()
// passes the deadline on the fake one).
QCoro::Task<> delay(std::chrono::milliseconds duration);

} // namespace kx
