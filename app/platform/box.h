#pragma once
// A named box of the store: key -> record entries of one record type T,
// written through its adapter. While open, a box hands out the instance it
// holds: the same key gives the same shared_ptr, so a change made in place is
// seen by every holder; it reaches the disk only when the record is put again.
// Records are read from disk only when first asked for, so opening a large box
// costs next to nothing.
//
// Writes change the held instances at once and are committed to disk together
// at the next turn of the event loop; the task of a write completes when its
// write is on disk. A record that cannot be converted is logged by its adapter
// and not stored; a stored record that cannot be read is logged and reads as
// absent. Using a closed box throws KxException.
#include "platform/box_file.h"

#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kx {

class BoxBase {
public:
    virtual ~BoxBase();
    BoxBase(const BoxBase &) = delete;
    BoxBase &operator=(const BoxBase &) = delete;

    const QString &name() const { return m_name; }
    bool isOpen() const { return m_file && m_file->isOpen(); }
    // Opens the file of a box opened for its first use now (see
    // BoxStore::openBox); throws KxException when it cannot be opened.
    void openNow()
    {
        if (m_file) m_file->openNow();
    }
    // Whether the file itself is open (not only promised to open on first use).
    bool isOpenedOnDisk() const { return m_file && m_file->isOpenedOnDisk(); }
    QString path() const { return m_path; }

    // Completes when every write made so far is on disk.
    QCoro::Task<> flush();
    // Commits the queued writes now, resuming their writers; false when
    // none were queued.
    bool commitPending();
    // Commits pending writes, closes the file and lets go of the held instances.
    QCoro::Task<> close();

protected:
    BoxBase(QString name, std::unique_ptr<BoxFile> file);
    BoxFile &file();
    virtual void dropInstances() = 0;
    // Runs `job` on the boxes' worker thread (one, so jobs run in turn).
    static void runInBackground(std::function<void()> job);
    // A stamp no box took before: two boxes, or one box before and after a
    // write, never show the same one.
    static quint64 nextWriteStamp();
    // Set once the worker read from this box's file.
    bool m_prefetched = false;
    void logSevere(const QString &text) const;

private:
    // Closes the worker's connection to the file, so it is not held open
    // once the box is closed (it may be deleted next).
    void closeWorkerReader();

    QString m_name;
    QString m_path;
    std::unique_ptr<BoxFile> m_file;
};

template <typename T>
class Box final : public BoxBase {
public:
    using Entry = std::pair<BoxKey, std::shared_ptr<T>>;

    Box(QString name, std::unique_ptr<BoxFile> file, std::shared_ptr<const BoxAdapter<T>> adapter)
        : BoxBase(std::move(name), std::move(file))
        , m_adapter(std::move(adapter))
    {}

    // The held instance, read from disk on first use; nullptr when absent.
    std::shared_ptr<T> get(const BoxKey &key)
    {
        BoxFile &f = file();
        if (auto it = m_held.find(key); it != m_held.end()) return it->second;
        // Keys found absent stay absent until the box is written: asked for
        // again and again (a sender on every paint), they cost no read.
        if (m_absentAt != m_writes) {
            m_absent.clear();
            m_absentAt = m_writes;
            m_keyList.reset();
            m_misses = 0;
        }
        // Misses by the hundred (a filter asking for every row's entry) in a
        // box of few entries: its key list, read once per write, answers them
        // (a small set, where the absent ones would grow by each key asked).
        if (m_keyList && !m_keyList->count(key)) return nullptr;
        if (m_absent.count(key)) return nullptr;
        if (m_misses >= 0 && ++m_misses >= kKeyListAfterMisses) {
            m_misses = -1;
            // Only a removal makes a box of too many keys small again.
            if (!m_manyKeys) m_manyKeys = f.countUpTo(kMaxKeyList + 1) > kMaxKeyList;
            if (!m_manyKeys) {
                const std::vector<BoxKey> keys = f.keys();
                m_keyList.emplace(keys.begin(), keys.end());
                m_absent.clear();
                if (!m_keyList->count(key)) return nullptr;
            }
        }
        std::shared_ptr<T> out;
        const bool stored = f.read(key, [&](int type, QByteArrayView bytes) { out = hold(key, type, bytes); });
        if (!stored) {
            if (m_absent.size() >= kMaxAbsent) m_absent.clear();
            m_absent.insert(key);
        }
        return out;
    }

    bool containsKey(const BoxKey &key)
    {
        BoxFile &f = file();
        return m_held.count(key) > 0 || f.contains(key);
    }

    QCoro::Task<> put(BoxKey key, std::shared_ptr<T> value)
    {
        BoxFile &f = file();
        if (stage(f, std::move(key), std::move(value))) co_await f.committed();
    }

    QCoro::Task<> putAll(std::vector<Entry> entries)
    {
        BoxFile &f = file();
        bool any = false;
        for (auto &[key, value] : entries) any = stage(f, std::move(key), std::move(value)) || any;
        if (any) co_await f.committed();
    }

    // Puts under the next automatic integer key (one more than the largest
    // integer key so far, 0 in an empty box) and returns that key.
    QCoro::Task<qint64> add(std::shared_ptr<T> value)
    {
        BoxFile &f = file();
        if (!m_nextInt) m_nextInt = f.nextIntKey();
        const qint64 key = *m_nextInt;
        if (stage(f, BoxKey(key), std::move(value))) co_await f.committed();
        co_return key;
    }

    QCoro::Task<> deleteKey(BoxKey key)
    {
        BoxFile &f = file();
        m_held.erase(key);
        m_writes = nextWriteStamp();
        m_manyKeys = false;
        f.queueDelete(std::move(key));
        co_await f.committed();
    }

    QCoro::Task<> deleteAll(std::vector<BoxKey> keys)
    {
        BoxFile &f = file();
        m_writes = nextWriteStamp();
        m_manyKeys = false;
        for (auto &key : keys) {
            m_held.erase(key);
            f.queueDelete(std::move(key));
        }
        co_await f.committed();
    }

    // Empties the box; gives the number of entries it held.
    QCoro::Task<int> clear()
    {
        BoxFile &f = file();
        const int n = int(f.count());
        m_held.clear();
        m_nextInt.reset();
        m_writes = nextWriteStamp();
        m_manyKeys = false;
        f.queueClear();
        co_await f.committed();
        co_return n;
    }

    // Keys in order: integer keys first, then texts by their UTF-8 bytes.
    std::vector<BoxKey> keys() { return file().keys(); }
    int length() { return int(file().count()); }

    // Every record in key order (entries that cannot be read are left out).
    std::vector<std::shared_ptr<T>> values()
    {
        std::vector<std::shared_ptr<T>> out;
        file().forEachRow([&](BoxKey &&key, int type, QByteArrayView bytes) {
            if (auto v = heldOrRead(std::move(key), type, bytes)) out.push_back(std::move(v));
        });
        return out;
    }

    // Keys of the stored records whose encoded bytes pass `keep`, in key
    // order, without reading the records: a cheap first sift of a large box.
    template <typename Pred>
    std::vector<BoxKey> keysWhereBytes(Pred keep)
    {
        std::vector<BoxKey> out;
        file().forEachRow([&](BoxKey &&key, int type, QByteArrayView bytes) {
            if (type == m_adapter->typeId() && keep(bytes)) out.push_back(std::move(key));
        });
        return out;
    }

    // The records of one group of the adapter's index, by their order
    // (descending: highest first), at most `limit` of them (< 0: all).
    std::vector<std::shared_ptr<T>> valuesInGroup(const QString &group, int limit = -1, bool descending = true)
    {
        std::vector<std::shared_ptr<T>> out;
        file().forEachInGroup(group, limit, descending, [&](BoxKey &&key, int type, QByteArrayView bytes) {
            if (auto v = heldOrRead(std::move(key), type, bytes)) out.push_back(std::move(v));
        });
        return out;
    }

    // The records of one group with an order in [from, before), highest
    // first (lowest first when `ascending`), at most `limit` of them (< 0: all).
    std::vector<std::shared_ptr<T>> valuesInGroupBetween(const QString &group, qint64 from, qint64 before,
                                                         int limit = -1, bool ascending = false)
    {
        std::vector<std::shared_ptr<T>> out;
        if (takePrefetched(out, group, from, before, limit, ascending)) return out;
        file().forEachInGroupBetween(
            group, from, before, limit,
            [&](BoxKey &&key, int type, QByteArrayView bytes) {
                if (auto v = heldOrRead(std::move(key), type, bytes)) out.push_back(std::move(v));
            },
            ascending);
        return out;
    }

    // Reads what valuesInGroupBetween would give for these arguments on a
    // worker thread, so that asking for it next costs little more than
    // taking it: the page a list wants next. The next valuesInGroupBetween
    // with the same arguments takes it (once), if all rows were read and
    // nothing was written to the box since; else it reads as usual. Records
    // already held are given as held. A new prefetch replaces the last.
    void prefetchGroupBetween(const QString &group, qint64 from, qint64 before, int limit = -1, bool ascending = false)
    {
        BoxFile &f = file();
        // The worker's connection sees only what is committed.
        f.flush();
        auto p = std::make_shared<Prefetch>();
        p->page = {group, from, before, limit, ascending};
        p->writes = m_writes;
        // The page left untaken is freed on the worker, after its read.
        if (std::shared_ptr<Prefetch> old = std::exchange(m_prefetch, p))
            runInBackground([old = std::move(old)]() mutable { old.reset(); });
        m_prefetched = true;
        runInBackground([p, adapter = m_adapter, path = f.path(), serial = f.serial()] {
            bool ok = true;
            const int type = adapter->typeId();
            ok = BoxFile::readGroupBetween(path, serial, p->page.group, p->page.from, p->page.before, p->page.limit,
                                           p->page.ascending,
                                           [&](BoxKey &&key, int rowType, QByteArrayView bytes) {
                                               if (!ok || rowType != type) {
                                                   ok = false;
                                                   return;
                                               }
                                               try {
                                                   BoxReader reader(bytes);
                                                   std::shared_ptr<T> value = adapter->read(reader);
                                                   if (value)
                                                       p->rows.emplace_back(std::move(key), std::move(value));
                                                   else
                                                       ok = false;
                                               } catch (const std::exception &) {
                                                   ok = false; // read again on the box's own path, which reports it
                                               }
                                           })
                 && ok;
            const std::lock_guard lock(p->mutex);
            p->ok = ok;
            p->done = true;
            p->finished.notify_all();
        });
    }
    // How many reads were served by a prefetch.
    size_t prefetchHits() const { return m_prefetchHits; }

    const BoxAdapter<T> &adapter() const { return *m_adapter; }

    // A box that only keeps the records somebody still holds: the others
    // are let go now and then (freed on the worker thread) and read again
    // when next asked for. For boxes of plain records that grow all session
    // and are only changed through put (messages).
    void setKeepOnlyInUse(bool on) { m_keepOnlyInUse = on; }
    size_t heldCount() const { return m_held.size(); }
    // Changes with every write to the box: while it stays, get() gives the
    // same instance for a key (or one read anew, once only this box held it).
    quint64 writeStamp() const { return m_writes; }

protected:
    void dropInstances() override
    {
        m_held.clear();
        m_nextInt.reset();
        m_prefetch.reset();
        m_writes = nextWriteStamp();
        m_manyKeys = false;
    }

private:
    // The arguments of a valuesInGroupBetween.
    struct GroupPage {
        QString group;
        qint64 from = 0;
        qint64 before = 0;
        int limit = -1;
        bool ascending = false;
        bool operator==(const GroupPage &) const = default;
    };
    struct Prefetch {
        GroupPage page;
        quint64 writes = 0;
        // Written by the worker, read once `done` is seen.
        std::vector<Entry> rows;
        std::mutex mutex;
        std::condition_variable finished;
        bool ok = false;
        bool done = false;
        // Waits until the worker is done, at most `ms`; whether it is.
        bool waitDone(int ms)
        {
            std::unique_lock lock(mutex);
            return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
        }
    };

    bool takePrefetched(std::vector<std::shared_ptr<T>> &out, const QString &group, qint64 from, qint64 before,
                        int limit, bool ascending)
    {
        if (!m_prefetch || m_prefetch->page != GroupPage{group, from, before, limit, ascending}) return false;
        const std::shared_ptr<Prefetch> p = std::exchange(m_prefetch, nullptr);
        if (p->writes != m_writes) return false;
        // Under way: finishing it costs less than reading again (which
        // would wait for the same disk); a worker held up longer is left.
        if (!p->waitDone(kPrefetchWaitMs) || !p->ok) return false;
        file(); // a closed box throws as on its own path
        out.reserve(p->rows.size());
        for (auto &[key, value] : p->rows) {
            auto [it, added] = m_held.try_emplace(std::move(key), std::move(value));
            out.push_back(it->second);
        }
        pruneIfDue();
        ++m_prefetchHits;
        return true;
    }

    // Converts and queues one write; false when the record cannot be converted.
    bool stage(BoxFile &f, BoxKey key, std::shared_ptr<T> value)
    {
        if (!value) {
            logSevere(QStringLiteral("put of no record under %1").arg(key.toString()));
            return false;
        }
        BoxWriter writer;
        std::optional<BoxIndex> index;
        try {
            m_adapter->write(writer, *value);
            index = m_adapter->index(*value);
        } catch (const std::exception &e) {
            m_adapter->writeFailed(QString::fromUtf8(e.what()), *value);
            return false;
        }
        if (key.isInt() && m_nextInt && key.toInt() >= *m_nextInt) m_nextInt = key.toInt() + 1;
        m_held[key] = value;
        m_writes = nextWriteStamp();
        pruneIfDue();
        f.queuePut(std::move(key), m_adapter->typeId(), writer.takeString(), std::move(index),
                   BoxFile::FailReport{m_adapter.get(), std::move(value)});
        return true;
    }

    std::shared_ptr<T> heldOrRead(BoxKey &&key, int type, QByteArrayView bytes)
    {
        if (auto it = m_held.find(key); it != m_held.end()) return it->second;
        return hold(std::move(key), type, bytes);
    }

    // Reads a stored entry and holds the record from now on.
    std::shared_ptr<T> hold(BoxKey key, int type, QByteArrayView bytes)
    {
        if (type != m_adapter->typeId()) {
            logSevere(QStringLiteral("entry %1 holds record type %2, not %3")
                          .arg(key.toString())
                          .arg(type)
                          .arg(m_adapter->typeId()));
            return nullptr;
        }
        try {
            BoxReader reader(bytes);
            std::shared_ptr<T> value = m_adapter->read(reader);
            if (!value) return nullptr;
            m_held.emplace(std::move(key), value);
            pruneIfDue();
            return value;
        } catch (const std::exception &e) {
            logSevere(QStringLiteral("entry %1 cannot be read: %2").arg(key.toString(), QString::fromUtf8(e.what())));
            return nullptr;
        }
    }

    // Lets go of the records only this box holds, once the held set has
    // grown by half since the last time (so the cost stays constant per
    // record, and each time lets go of a little, not of a long run at once).
    void pruneIfDue()
    {
        if (!m_keepOnlyInUse || m_held.size() < m_pruneAt) return;
        std::vector<std::shared_ptr<T>> gone;
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->second.use_count() == 1) {
                gone.push_back(std::move(it->second));
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
        // Freed on the worker: a hundred records let go at once is not the
        // UI thread's work (these boxes hold plain data).
        if (!gone.empty()) runInBackground([gone = std::move(gone)]() mutable { gone.clear(); });
        m_pruneAt = std::max<size_t>(kMinPruneAt, m_held.size() + m_held.size() / 2);
    }

    static constexpr size_t kMinPruneAt = 256;
    static constexpr int kPrefetchWaitMs = 200;

    std::shared_ptr<const BoxAdapter<T>> m_adapter;
    std::unordered_map<BoxKey, std::shared_ptr<T>, BoxKeyHash> m_held;
    std::optional<qint64> m_nextInt;
    bool m_keepOnlyInUse = false;
    size_t m_pruneAt = kMinPruneAt;
    // Counts every write, so a prefetch knows whether it is still what the
    // box holds, and keys found absent whether they still are.
    quint64 m_writes = nextWriteStamp();
    std::unordered_set<BoxKey, BoxKeyHash> m_absent;
    quint64 m_absentAt = 0;
    // A filter over a list of 10,000 rows asks for each row's key at every keystroke.
    static constexpr size_t kMaxAbsent = 16384;
    // The stored keys, read once misses since the last write reached
    // kKeyListAfterMisses in a box of at most kMaxKeyList entries.
    std::optional<std::unordered_set<BoxKey, BoxKeyHash>> m_keyList;
    int m_misses = 0;        // -1: decided for this write
    bool m_manyKeys = false; // seen holding more than kMaxKeyList, nothing removed since

    static constexpr int kKeyListAfterMisses = 64;
    static constexpr qint64 kMaxKeyList = 4096;
    std::shared_ptr<Prefetch> m_prefetch;
    size_t m_prefetchHits = 0;
};

} // namespace kx
