#include "platform/clock.h"
#include "platform/time_span.h"

#include <limits>

#include <QPointer>
#include <QTimer>
#include <map>

namespace kx {
namespace {

struct FakeState {
    bool on = false;
    qint64 ms = 0;
    quint64 seq = 0;
    // (deadline, sequence) -> waiting coroutine
    std::map<std::pair<qint64, quint64>, std::coroutine_handle<>> waiters;
};

FakeState &fake()
{
    static FakeState s;
    return s;
}

struct FakeDelay {
    qint64 deadline;
    bool await_ready() const noexcept { return deadline <= fake().ms; }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto &f = fake();
        f.waiters.emplace(std::make_pair(deadline, f.seq++), h);
    }
    void await_resume() const noexcept {}
};

struct RealDelay {
    std::chrono::milliseconds duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QTimer::singleShot(duration, Qt::PreciseTimer, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QDateTime Clock::nowUtc()
{
    if (fake().on) return QDateTime::fromMSecsSinceEpoch(fake().ms, Qt::UTC);
    return QDateTime::currentDateTimeUtc();
}

QDateTime Clock::now()
{
    if (fake().on) return QDateTime::fromMSecsSinceEpoch(fake().ms);
    return QDateTime::currentDateTime();
}

qint64 Clock::nowMs() { return fake().on ? fake().ms : QDateTime::currentMSecsSinceEpoch(); }

void Clock::useFake(const QDateTime &start)
{
    auto &f = fake();
    f.on = true;
    f.ms = start.toMSecsSinceEpoch();
    f.waiters.clear();
}

void Clock::useReal()
{
    auto &f = fake();
    f.on = false;
    f.waiters.clear();
}

bool Clock::isFake() { return fake().on; }

qint64 msSince(qint64 ms)
{
    qint64 out = 0;
    if (!__builtin_sub_overflow(Clock::nowMs(), ms, &out)) return out;
    return ms < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

int Clock::pendingDelays() { return int(fake().waiters.size()); }

void Clock::advance(std::chrono::milliseconds by)
{
    auto &f = fake();
    if (!f.on) return;
    const qint64 target = f.ms + by.count();
    // Resume waiters one at a time: a resumed coroutine may add new delays
    // that are due before the target too.
    while (!f.waiters.empty() && f.waiters.begin()->first.first <= target) {
        auto it = f.waiters.begin();
        f.ms = std::max(f.ms, it->first.first);
        auto h = it->second;
        f.waiters.erase(it);
        h.resume();
    }
    f.ms = target;
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    if (fake().on) {
        co_await FakeDelay{fake().ms + duration.count()};
    } else {
        co_await RealDelay{duration};
    }
}

} // namespace kx
