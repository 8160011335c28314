#pragma once
// An index over one box that answers "which records name this id": each
// record's id -> the ids it names (`Names::namesOf`), and each named id -> the
// ids of the records naming it, in `Order`. Built by one pass over the box at
// the first lookup after the box opens, then kept up to date by every write
// of the service that owns the box; a box that is switched (another user) or
// reopened is another box and gets an index of its own.
#include "platform/box.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace kx {

// `Names` gives `static QString idOf(const T &)` and
// `static QStringList namesOf(const T &)` (none: the record is not indexed).
template <typename T, typename Names, typename Order = std::less<QString>>
class BoxBackIndex {
public:
    // The index of `box`, built now when it is not of that box.
    static BoxBackIndex &of(const std::shared_ptr<Box<T>> &box)
    {
        BoxBackIndex &index = instance();
        if (index.m_box.lock() != box) {
            index.reset();
            index.m_box = box;
            for (const std::shared_ptr<T> &record : box->values()) index.put(*record);
        }
        return index;
    }

    // Follows a write to `box`; a box without an index yet needs nothing.
    static BoxBackIndex *ifBuiltFor(const std::shared_ptr<Box<T>> &box)
    {
        BoxBackIndex &index = instance();
        return box && index.m_box.lock() == box ? &index : nullptr;
    }

    void put(const T &record)
    {
        const QString id = Names::idOf(record);
        remove(id);
        QStringList &named = m_namedBy[id];
        for (const QString &name : Names::namesOf(record)) {
            if (name.isEmpty() || named.contains(name)) continue;
            named << name;
            m_namingIn[name].insert(id);
        }
        if (named.isEmpty()) m_namedBy.erase(id);
    }

    void remove(const QString &id)
    {
        auto it = m_namedBy.find(id);
        if (it == m_namedBy.end()) return;
        for (const QString &name : it->second) {
            auto naming = m_namingIn.find(name);
            if (naming == m_namingIn.end()) continue;
            naming->second.erase(id);
            if (naming->second.empty()) m_namingIn.erase(naming);
        }
        m_namedBy.erase(it);
    }

    void reset()
    {
        m_namingIn.clear();
        m_namedBy.clear();
        m_box.reset();
    }

    // The ids of the records that name `name`, in `Order`.
    std::vector<QString> namingRecords(const QString &name) const
    {
        auto it = m_namingIn.find(name);
        if (it == m_namingIn.end()) return {};
        return {it->second.begin(), it->second.end()};
    }

private:
    static BoxBackIndex &instance()
    {
        static BoxBackIndex index;
        return index;
    }

    std::weak_ptr<Box<T>> m_box;
    std::unordered_map<QString, std::set<QString, Order>> m_namingIn;
    std::unordered_map<QString, QStringList> m_namedBy;
};

} // namespace kx
