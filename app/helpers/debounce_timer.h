#pragma once
// Runs an action once, a fixed delay after the last request, dropping the
// requests before it. Time comes from kx::Clock, so tests advance a fake
// clock instead of waiting.
//
// An owner whose pending action must not be lost (a save) calls flush() when
// its screen closes; dispose() drops it.
#include <QObject>
#include <functional>

namespace kx {

class DebounceTimer : public QObject {
    Q_OBJECT
public:
    explicit DebounceTimer(int delayMs, QObject *parent = nullptr);
    ~DebounceTimer() override;

    int delayMs() const { return m_delayMs; }
    // Replaces the pending action and starts the delay again.
    void run(std::function<void()> action);
    // Drops the pending action.
    void dispose();
    // Runs the pending action now; false when none was pending.
    bool flush();
    bool isPending() const { return bool(m_action); }

private:
    void fire(quint64 generation);

    int m_delayMs;
    quint64 m_generation = 0;
    std::function<void()> m_action;
};

} // namespace kx
