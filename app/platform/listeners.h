#pragma once
// A small list of callbacks with removable ids; safe against callbacks that
// add or remove listeners while being called.
#include <functional>
#include <memory>
#include <vector>

namespace kx {

using ListenerId = quint64;

template <typename... Args>
class Listeners {
public:
    using Fn = std::function<void(const Args &...)>;

    ListenerId add(Fn fn)
    {
        const ListenerId id = ++m_next;
        m_items.push_back({id, std::make_shared<Fn>(std::move(fn))});
        return id;
    }

    bool remove(ListenerId id)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->id == id) {
                m_items.erase(it);
                return true;
            }
        }
        return false;
    }

    void clear() { m_items.clear(); }
    int size() const { return int(m_items.size()); }
    bool empty() const { return m_items.empty(); }

    // Calls each listener present when the call starts and still present when
    // its turn comes.
    void notify(const Args &...args) const
    {
        const auto snapshot = m_items;
        for (const auto &item : snapshot) {
            if (!contains(item.id)) continue;
            (*item.fn)(args...);
        }
    }

private:
    bool contains(ListenerId id) const
    {
        for (const auto &i : m_items)
            if (i.id == id) return true;
        return false;
    }
    struct Item {
        ListenerId id;
        std::shared_ptr<Fn> fn;
    };
    std::vector<Item> m_items;
    ListenerId m_next = 0;
};

} // namespace kx
