#pragma once
// One box on disk: a SQLite database file in WAL mode with one table of
// entries (key, record type, encoded value, group, order). Every statement is
// prepared once with bound parameters. Writes are queued and committed
// together, in the order they were made, in one transaction at the next turn
// of the event loop (or at once by flush()); reads commit first, so they
// always see every earlier write.
#include "platform/box_adapter.h"
#include "platform/box_key.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kx {

class BoxFile {
public:
    // Who to tell when a queued write of `record` fails.
    struct FailReport {
        const BoxAdapterBase *adapter = nullptr;
        std::shared_ptr<void> record;
    };

    // Opens or creates the file. A file that cannot be opened for writing, is
    // not a database, is damaged in its header, or holds a layout of its own
    // is renamed aside (one SEVERE line) and a new empty box is made. Other
    // failures (busy or locked by another process, a missing folder) throw
    // KxException and leave the file alone.
    static std::unique_ptr<BoxFile> open(const QString &path);
    // The same, done on the file's first use (or by openNow()): nothing on
    // disk is touched before. A failure to open is thrown by that use.
    static std::unique_ptr<BoxFile> openOnFirstUse(const QString &path);
    // Opens a file made by openOnFirstUse now, if not yet; throws as open() does.
    void openNow();
    bool isOpenedOnDisk() const { return m_db != nullptr; }
    ~BoxFile();
    BoxFile(const BoxFile &) = delete;
    BoxFile &operator=(const BoxFile &) = delete;

    const QString &path() const { return m_path; }

    void queuePut(BoxKey key, int type, std::string value, std::optional<BoxIndex> index, FailReport onFail);
    void queueDelete(BoxKey key);
    void queueClear();
    // Writes queued, or committed with their writers not resumed yet.
    bool hasPending() const { return !m_ops.empty() || !m_committed.empty(); }
    // Commits every queued write now and resumes their writers. The reads
    // commit first too, but leave the writers to the next turn of the event
    // loop: a reader never finds other code run inside its read.
    void flush();

    // Awaitable: resumes once every write queued before it is committed (or
    // has failed and been logged).
    struct Committed {
        BoxFile *file;
        bool await_ready() const noexcept { return !file->hasPending(); }
        void await_suspend(std::coroutine_handle<> h) { file->m_waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Committed committed() { return Committed{this}; }

    // Calls `fn` with the entry's record type and bytes (valid during the
    // call only); false when the box has no such key.
    using ValueFn = std::function<void(int type, QByteArrayView value)>;
    bool read(const BoxKey &key, const ValueFn &fn);
    bool contains(const BoxKey &key);
    std::vector<BoxKey> keys();
    qint64 count();
    // The count up to `limit`: a box of 10,000 entries is not read through
    // to learn it holds more than a few thousand.
    qint64 countUpTo(qint64 limit);
    // Every row in key order. The value's bytes are valid during the call only.
    using RowFn = std::function<void(BoxKey &&key, int type, QByteArrayView value)>;
    void forEachRow(const RowFn &fn);
    // Rows of one group by order (then key); limit < 0 means all.
    void forEachInGroup(const QString &group, int limit, bool descending, const RowFn &fn);
    // Rows of one group with an order in [from, before), highest first (or
    // lowest first), at most `limit` of them (< 0: all): one page of a long
    // group, read without the rows above or below it.
    void forEachInGroupBetween(const QString &group, qint64 from, qint64 before, int limit, const RowFn &fn,
                               bool ascending = false);
    // Tells this opening of the file from any other opening of any file.
    quint64 serial()
    {
        openNow();
        return m_serial;
    }
    // The rows forEachInGroupBetween gives, read from the file at `path`
    // (opened as `serial`) through a connection of the calling thread that
    // only reads: for another thread, beside the box's own connection (which
    // must have committed what the read is to see). The connection is kept
    // for the next read of the same opening. False, with nothing or part
    // given, when the file cannot be read.
    static bool readGroupBetween(const QString &path, quint64 serial, const QString &group, qint64 from, qint64 before,
                                 int limit, bool ascending, const RowFn &fn);
    // Closes the calling thread's connection to the file at `path`.
    static void forgetReader(const QString &path);
    // The next automatic key: one more than the largest integer key, else 0.
    qint64 nextIntKey();

    // Commits what is queued and closes the database.
    void close();
    bool isOpen() const { return m_db != nullptr || m_openPending; }

private:
    explicit BoxFile(QString path);
    void openOrSetAside(); // throws KxException
    void openDatabase();   // throws BoxFileError
    void closeDatabase();
    void requireOpen();
    void scheduleFlush();
    // Commits the queued writes; `resume` false keeps their writers for the
    // next flush (at the latest, the timer's).
    void commit(bool resume);
    // requireOpen() and the commit of a read.
    void readyForRead();

    struct Op {
        enum Kind { Put, Delete, Clear } kind;
        BoxKey key;
        int type = 0;
        std::string value;
        std::optional<BoxIndex> index;
        FailReport onFail;
    };
    class Stmt;

    QString m_path;
    quint64 m_serial = 0;
    sqlite3 *m_db = nullptr;
    bool m_openPending = false; // made by openOnFirstUse and not used yet
    struct Statements;
    std::unique_ptr<Statements> m_st;
    std::vector<Op> m_ops;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::vector<std::coroutine_handle<>> m_committed; // writes in, writers not yet resumed
    std::unique_ptr<QTimer> m_flushTimer;
};

} // namespace kx
