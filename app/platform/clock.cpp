#include "platform/clock.h"
#include "platform/time_span.h"

#include <limits>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <map>
#include <utility>

namespace kx {
namespace {

class DelayWait;

struct FakeState {
    bool on = false;
    qint64 ms = 0;
    quint64 seq = 0;
    // (deadline, sequence) -> waiting delay
    std::map<std::pair<qint64, quint64>, DelayWait *> waiters;
};

FakeState &fake()
{
    static FakeState s;
    return s;
}

// One wait: on a QTimer (real clock) or in the fake clock's queue, and on
// the context's destruction, whichever comes first. It lives in the delay's
// frame, named; the awaiter handed to co_await only points at it (awaiters
// may be copied or moved on their way).
class DelayWait {
public:
    DelayWait(std::chrono::milliseconds duration, const QObject *context)
        : m_duration(duration)
        , m_context(context)
    {}
    DelayWait(const DelayWait &) = delete;
    DelayWait &operator=(const DelayWait &) = delete;
    // A frame destroyed while suspended leaves nothing pointing at it.
    ~DelayWait() { release(); }

    struct Awaiter {
        DelayWait *wait;
        bool await_ready() const { return wait->ready(); }
        void await_suspend(std::coroutine_handle<> h) const { wait->suspend(h); }
        bool await_resume() const noexcept { return wait->m_passed; }
    };

    bool ready()
    {
        if (!m_context) return true;
        if (fake().on && m_duration.count() <= 0) {
            m_passed = true;
            return true;
        }
        return false;
    }

    void suspend(std::coroutine_handle<> h)
    {
        m_handle = h;
        m_gone = QObject::connect(m_context, &QObject::destroyed, [this] { end(false); });
        auto &f = fake();
        if (f.on) {
            m_key = std::make_pair(f.ms + m_duration.count(), f.seq++);
            f.waiters.emplace(m_key, this);
            m_queued = true;
            return;
        }
        m_timer = new QTimer;
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            // Not deleted inside its own signal.
            std::exchange(m_timer, nullptr)->deleteLater();
            end(true);
        });
        m_timer->start(m_duration);
    }

    void unqueue() { m_queued = false; }

    // Called by the fake clock once the waiter is out of its queue.
    void dequeued(bool passed)
    {
        m_queued = false;
        end(passed);
    }

private:
    void end(bool passed)
    {
        m_passed = passed;
        release();
        m_handle.resume();
    }

    void release()
    {
        QObject::disconnect(m_gone);
        delete std::exchange(m_timer, nullptr);
        if (m_queued) {
            m_queued = false;
            fake().waiters.erase(m_key);
        }
    }

    std::chrono::milliseconds m_duration;
    const QObject *m_context;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_gone;
    QTimer *m_timer = nullptr;
    std::pair<qint64, quint64> m_key;
    bool m_queued = false;
    bool m_passed = false;
};

// Drops every fake wait from the queue: fake time no longer moves them; each
// still ends when its context goes.
void dropFakeWaits()
{
    auto waiting = std::exchange(fake().waiters, {});
    for (auto &entry : waiting) entry.second->unqueue();
}

// One wait for the events posted before it: an event of its own, posted
// behind them at the priority of repaints, ends it. It lives in the
// awaiting frame, as DelayWait does.
class PostedEventsWait : public QObject {
public:
    explicit PostedEventsWait(const QObject *context)
        : m_context(context)
    {}

    struct Awaiter {
        PostedEventsWait *wait;
        bool await_ready() const { return !wait->m_context; }
        void await_suspend(std::coroutine_handle<> h) const { wait->suspend(h); }
        bool await_resume() const noexcept { return wait->m_passed; }
    };

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User) return QObject::event(event);
        // Once more behind what the caller's own turn posted after the wait
        // began (the repaint of a page it went on to show).
        if (std::exchange(m_first, false) && m_context) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
            return true;
        }
        // A context gone meanwhile ends the wait here, never inside its
        // destructor: what the waiter resumes may be tearing down with it.
        end(!m_context.isNull());
        return true;
    }

private:
    void suspend(std::coroutine_handle<> h)
    {
        m_handle = h;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }
    // The frame (and this with it) may be gone once resumed.
    void end(bool passed)
    {
        if (!m_handle) return;
        m_passed = passed;
        std::exchange(m_handle, {}).resume();
    }

    QPointer<const QObject> m_context;
    std::coroutine_handle<> m_handle;
    bool m_passed = false;
    bool m_first = true;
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
    dropFakeWaits();
}

void Clock::useReal()
{
    auto &f = fake();
    f.on = false;
    dropFakeWaits();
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
        auto *waiter = it->second;
        f.waiters.erase(it);
        waiter->dequeued(true);
    }
    f.ms = target;
}

QCoro::Task<bool> delay(std::chrono::milliseconds duration, const QObject *context)
{
    DelayWait wait(duration, context);
    co_return co_await DelayWait::Awaiter{&wait};
}

QCoro::Task<bool> afterPostedEvents(const QObject *context)
{
    PostedEventsWait wait(context);
    co_return co_await PostedEventsWait::Awaiter{&wait};
}

} // namespace kx
