/*
 * Keeps one optional value and passes each add() to the listeners: after add(1), subscribe(fn)
 * calls fn(1) at once, and add(2) then calls fn(2).
 */
#pragma once
// Holds the latest value; a new subscriber gets it at once, then every later one.
#include "platform/listeners.h"

#include <memory>
#include <optional>

namespace kx {

template <typename T>
class BehaviorSubject {
public:
    BehaviorSubject() = default;
    explicit BehaviorSubject(T seed)
        : m_value(std::move(seed))
    {}
    BehaviorSubject(const BehaviorSubject &) = delete;
    BehaviorSubject &operator=(const BehaviorSubject &) = delete;

    bool hasValue() const { return m_value.has_value(); }
    // Call only when hasValue() is true: dereferencing an empty optional is undefined.
    const T &value() const { return *m_value; }
    bool isClosed() const { return m_closed; }

    void add(T v)
    {
        if (m_closed) return;
        m_value = std::move(v);
        m_listeners.notify(*m_value);
    }

    ListenerId subscribe(std::function<void(const T &)> fn)
    {
        // Runs before fn is registered, so the first call happens inside subscribe(), before the
        // caller has the id to unsubscribe with.
        if (m_value && !m_closed) fn(*m_value);
        return m_listeners.add(std::move(fn));
    }
    void unsubscribe(ListenerId id) { m_listeners.remove(id); }
    int listenerCount() const { return m_listeners.size(); }
    // Expires when the subject is destroyed.
    std::weak_ptr<bool> lifetime() const { return m_alive; }

    // The last value stays readable, but later add() calls are ignored and new subscribers get no
    // replay.
    void close()
    {
        m_closed = true;
        m_listeners.clear();
    }

private:
    std::optional<T> m_value;
    Listeners<T> m_listeners;
    bool m_closed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kx
