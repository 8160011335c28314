#pragma once
// State holder: events go in, immutable states come out. One handler per event
// type, registered when the holder is made; handlers may be coroutines and may
// overlap; a state equal to the current one is not emitted again.
#include "platform/listeners.h"
#include "spawn.h"

#include <QCoroTask>
#include <QDebug>
#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace kx {

template <typename Event, typename State>
class Bloc {
public:
    using Emit = std::function<void(State)>;

    explicit Bloc(State initial)
        : m_state(std::move(initial))
    {}
    virtual ~Bloc() { *m_alive = false; }
    Bloc(const Bloc &) = delete;
    Bloc &operator=(const Bloc &) = delete;

    const State &state() const { return m_state; }
    bool isClosed() const { return m_closed; }

    ListenerId listen(std::function<void(const State &)> fn) { return m_listeners.add(std::move(fn)); }
    void unlisten(ListenerId id) { m_listeners.remove(id); }
    int listenerCount() const { return m_listeners.size(); }
    // Expires when the holder is destroyed: lets a subscriber outliving it
    // skip its unlisten.
    std::weak_ptr<bool> lifetime() const { return m_alive; }

    // Dispatches `event` (any type derived from Event) to its handler.
    template <typename E>
    void add(E event)
    {
        if (m_closed) return;
        auto it = m_handlers.find(std::type_index(typeid(E)));
        if (it == m_handlers.end()) {
            qWarning() << "Bloc: no handler for event" << typeid(E).name();
            return;
        }
        auto holder = std::make_shared<E>(std::move(event));
        run(it->second, holder);
    }

    void close()
    {
        m_closed = true;
        m_listeners.clear();
    }

protected:
    template <typename E>
    void on(std::function<QCoro::Task<>(const E &, Emit)> handler)
    {
        m_handlers[std::type_index(typeid(E))] = [handler = std::move(handler)](std::shared_ptr<void> e, Emit out) {
            return handler(*std::static_pointer_cast<E>(e), std::move(out));
        };
    }
    // Synchronous handler form.
    template <typename E>
    void onSync(std::function<void(const E &, Emit)> handler)
    {
        m_handlers[std::type_index(typeid(E))] = [handler = std::move(handler)](std::shared_ptr<void> e,
                                                                                Emit out) -> QCoro::Task<> {
            handler(*std::static_pointer_cast<E>(e), std::move(out));
            co_return;
        };
    }

    void emitState(State s)
    {
        if (m_closed || s == m_state) return;
        m_state = std::move(s);
        m_listeners.notify(m_state);
    }

private:
    using Handler = std::function<QCoro::Task<>(std::shared_ptr<void>, Emit)>;

    void run(const Handler &h, std::shared_ptr<void> event)
    {
        std::weak_ptr<bool> alive = m_alive;
        Emit out = [this, alive](State s) {
            if (auto a = alive.lock(); a && *a) emitState(std::move(s));
        };
        // Handlers may outlive the holder: `out` checks `alive` before emitting.
        spawn(h(std::move(event), std::move(out)));
    }

    State m_state;
    Listeners<State> m_listeners;
    std::unordered_map<std::type_index, Handler> m_handlers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_closed = false;
};

} // namespace kx
