/*
 * Each request starts its own wait and none is cancelled; a generation count decides, when a wait
 * ends, whether its request is still the latest.
 */
#include "helpers/debounce_timer.h"

#include "platform/clock.h"
#include "spawn.h"

#include <QPointer>

namespace kx {
namespace {

QCoro::Task<> waitThenFire(QPointer<DebounceTimer> self, int delayMs, quint64 generation,
                           void (DebounceTimer::*fire)(quint64))
{
    const bool passed = co_await delay(std::chrono::milliseconds(delayMs), self);
    if (!passed) co_return;
    (self.data()->*fire)(generation);
}

} // namespace

DebounceTimer::DebounceTimer(int delayMs, QObject *parent)
    : QObject(parent)
    , m_delayMs(delayMs)
{}

DebounceTimer::~DebounceTimer() = default;

void DebounceTimer::run(std::function<void()> action)
{
    m_action = std::move(action);
    const quint64 generation = ++m_generation;
    spawn(this, waitThenFire(QPointer<DebounceTimer>(this), m_delayMs, generation, &DebounceTimer::fire));
}

void DebounceTimer::dispose()
{
    ++m_generation;
    m_action = nullptr;
}

bool DebounceTimer::flush()
{
    if (!m_action) return false;
    ++m_generation;
    // The action leaves the member before it runs, so a run() made from inside it stays pending.
    auto action = std::exchange(m_action, nullptr);
    action();
    return true;
}

void DebounceTimer::fire(quint64 generation)
{
    // Two run() calls within the delay get generations 1 and 2; the first wait ends with 1 against
    // 2 and does nothing.
    if (generation != m_generation || !m_action) return;
    auto action = std::exchange(m_action, nullptr);
    action();
}

} // namespace kx
