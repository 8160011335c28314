/*
 * Keeps a box as one SQLite table of keys, type numbers, encoded values and an optional group and
 * order. Writes are queued as Ops and a zero-interval timer commits them as one transaction; a
 * read commits the queue first, so it sees them. Coroutines waiting for a commit are resumed from
 * flush, not from inside a read. The database opens on first use, and a damaged file is renamed
 * aside and replaced by an empty one. Separately, readGroupBetween reads committed rows through
 * read-only connections that each thread keeps for itself.
 */
#include "platform/box_file.h"

#include "platform/logger.h"
#include "platform/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <atomic>
#include <unordered_map>

namespace kx {
namespace {

constexpr int kLayoutVersion = 1;

// Carries the SQLite code so that commit can tell one failed row from a lost transaction, and the
// damaged flag that openOrSetAside acts on.
class BoxFileError : public KxException {
public:
    BoxFileError(const QString &message, int code, bool damaged)
        : KxException(message)
        , code(code)
        , damaged(damaged)
    {}
    // May be an extended code; mask it with 0xff before comparing it with a primary one.
    int code;
    bool damaged; // the file is not a usable box: set it aside
};

// The file is there but cannot serve as a box: damaged, not a database, or
// not openable for writing. A busy or locked file is not among these: another
// process is using it, and setting it aside would lose its data.
bool isDamage(int code)
{
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DBMOVED is 1032, and
    // 1032 & 0xff is 8, SQLITE_READONLY.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM
           || primary == SQLITE_READONLY;
}

QString errorText(sqlite3 *db, int code)
{
    // The handle's message is more specific, but it describes the latest call on that handle, so
    // it must be read before any cleanup.
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

[[noreturn]] void fail(sqlite3 *db, int code, const QString &what)
{
    throw BoxFileError(what + QStringLiteral(": ") + errorText(db, code), code, isDamage(code));
}

void exec(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, QString::fromLatin1(sql));
}

void bindKey(sqlite3_stmt *s, int index, const BoxKey &key)
{
    // The key column has no declared type, so SQLite stores the key as it is bound: integer 5 and
    // text "5" are two different keys.
    if (key.isInt()) {
        sqlite3_bind_int64(s, index, key.toInt());
    } else {
        const QByteArray utf8 = key.text()->toUtf8();
        // SQLite has to copy the text, since utf8 is gone when this function returns.
        sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

BoxKey columnKey(sqlite3_stmt *s, int col)
{
    if (sqlite3_column_type(s, col) == SQLITE_INTEGER) return BoxKey(qint64(sqlite3_column_int64(s, col)));
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return BoxKey(QString::fromUtf8(text, sqlite3_column_bytes(s, col)));
}

QByteArrayView columnValue(sqlite3_stmt *s, int col)
{
    // The view points at SQLite's own memory and is valid only until the statement is stepped or
    // reset. An empty blob comes back as a null pointer with size 0.
    const void *blob = sqlite3_column_blob(s, col);
    return QByteArrayView(static_cast<const char *>(blob), sqlite3_column_bytes(s, col));
}

} // namespace

// Replaces every column of an existing key, so a record stored again without an index also leaves
// its old group. openDatabase prepares this text as a check of the table's shape.
constexpr const char *kPut = "INSERT INTO entries (key, type, value, grp, ord) VALUES (?1, ?2, ?3, ?4, ?5) "
                             "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value, "
                             "grp = excluded.grp, ord = excluded.ord";
// The range is half open: from 10 and before 20 match orders 10 to 19. The key settles the order
// of records with equal ord.
constexpr const char *kGroupBetween = "SELECT key, type, value FROM entries WHERE grp = ?1 AND ord >= ?2 AND ord < ?3 "
                                      "ORDER BY ord DESC, key DESC LIMIT ?4";
constexpr const char *kGroupBetweenAsc =
    "SELECT key, type, value FROM entries WHERE grp = ?1 AND ord >= ?2 AND ord < ?3 "
    "ORDER BY ord, key LIMIT ?4";

// A prepared statement, reset and unbound when a use ends. Prepared when
// first used, unless asked for at once: a box opens with a dozen statements
// and most boxes use a few of them.
class BoxFile::Stmt {
public:
    static constexpr bool kNow = true;
    Stmt(sqlite3 *db, const char *sql, bool prepareNow = false)
        : m_db(db)
        , m_sql(sql)
    {
        if (prepareNow) prepare();
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    // One run of the statement, ended by the destructor on every path, exceptions included.
    // Without the reset a SELECT would keep its read transaction open, and old bindings would leak
    // into the next run. A Stmt supports one Use at a time, since they share the same
    // sqlite3_stmt.
    struct Use {
        sqlite3_stmt *s;
        sqlite3 *db;
        ~Use()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        // SQLITE_ROW, SQLITE_DONE, or throws.
        int step()
        {
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, rc, QStringLiteral("step"));
            return rc;
        }
    };
    Use use()
    {
        prepare();
        return Use{m_stmt, m_db};
    }

private:
    void prepare()
    {
        if (m_stmt) return;
        const int rc = sqlite3_prepare_v3(m_db, m_sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            // Left null, so that the next use tries to prepare it again.
            m_stmt = nullptr;
            // SQLITE_ERROR here is a table of another shape: the file is not one of our boxes.
            throw BoxFileError(QStringLiteral("prepare: ") + errorText(m_db, rc), rc,
                               isDamage(rc) || (rc & 0xff) == SQLITE_ERROR);
        }
    }

    sqlite3 *m_db;
    const char *m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

// The transaction statements are prepared at once: a failing write must not
// have to prepare one. The others wait for their first use.
struct BoxFile::Statements {
    // countUpTo limits the inner query, so a large table is read only as far as the limit. The
    // filter in maxInt is needed because SQLite sorts texts after integers, so a plain max(key)
    // would return a text if there is one.
    explicit Statements(sqlite3 *db)
        : get(db, "SELECT key, type, value FROM entries WHERE key = ?1")
        , has(db, "SELECT 1 FROM entries WHERE key = ?1")
        , put(db, kPut)
        , del(db, "DELETE FROM entries WHERE key = ?1")
        , clear(db, "DELETE FROM entries")
        , keys(db, "SELECT key FROM entries ORDER BY key")
        , count(db, "SELECT count(*) FROM entries")
        , countUpTo(db, "SELECT count(*) FROM (SELECT key FROM entries LIMIT ?1)")
        , all(db, "SELECT key, type, value FROM entries ORDER BY key")
        , groupAsc(db, "SELECT key, type, value FROM entries WHERE grp = ?1 ORDER BY ord, key LIMIT ?2")
        , groupDesc(db, "SELECT key, type, value FROM entries WHERE grp = ?1 ORDER BY ord DESC, key DESC LIMIT ?2")
        , groupBetween(db, kGroupBetween)
        , groupBetweenAsc(db, kGroupBetweenAsc)
        , maxInt(db, "SELECT max(key) FROM entries WHERE typeof(key) = 'integer'")
        , begin(db, "BEGIN IMMEDIATE", Stmt::kNow)
        , commit(db, "COMMIT", Stmt::kNow)
        , rollback(db, "ROLLBACK", Stmt::kNow)
    {}
    Stmt get, has, put, del, clear, keys, count, countUpTo, all, groupAsc, groupDesc, groupBetween, groupBetweenAsc,
        maxInt, begin, commit, rollback;
};

BoxFile::BoxFile(QString path)
    : m_path(std::move(path))
{}

// Closing commits queued writes and can throw, which must not leave a destructor.
BoxFile::~BoxFile()
{
    try {
        close();
    } catch (const std::exception &e) {
        Logger::log(QStringLiteral("Box close failed: %1").arg(QString::fromUtf8(e.what())), 3);
    }
}

std::unique_ptr<BoxFile> BoxFile::open(const QString &path)
{
    std::unique_ptr<BoxFile> file = openOnFirstUse(path);
    // Opens at once, so the caller of open gets the failure here and not at the first read or
    // write.
    file->openNow();
    return file;
}

std::unique_ptr<BoxFile> BoxFile::openOnFirstUse(const QString &path)
{
    std::unique_ptr<BoxFile> file(new BoxFile(path));
    file->m_openPending = true;
    file->m_flushTimer = std::make_unique<QTimer>();
    file->m_flushTimer->setSingleShot(true);
    // Zero fires on the next pass of the event loop, so writes queued during one pass share a
    // transaction.
    file->m_flushTimer->setInterval(0);
    // The raw pointer is sound because the timer belongs to the file and goes with it.
    QObject::connect(file->m_flushTimer.get(), &QTimer::timeout, [f = file.get()] { f->flush(); });
    return file;
}

void BoxFile::openNow()
{
    if (!m_openPending) return;
    // Tried once: a file that cannot be opened leaves the box closed.
    m_openPending = false;
    openOrSetAside();
}

void BoxFile::openOrSetAside()
{
    const QString &path = m_path;
    BoxFile *file = this;
    try {
        file->openDatabase();
    } catch (const BoxFileError &e) {
        // Only a file that is there can be set aside; a missing folder is the caller's to fix.
        const QFileInfo info(path);
        // A busy file is not marked damaged and is thrown on untouched. The symlink test covers a
        // dangling link, for which exists() is false.
        if (!e.damaged || !(info.exists() || info.isSymLink())) throw;
        // The connection must be gone before the file under it is renamed.
        file->closeDatabase();
        const QString aside = path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        if (!QDir().rename(path, aside))
            throw KxException(QStringLiteral("box file %1 is damaged and cannot be set aside").arg(path));
        // The WAL goes along because it can hold committed data not yet in the main file. The
        // shared-memory file is only an index that SQLite rebuilds; left behind, either would sit
        // beside the new database.
        QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        Logger::log(QStringLiteral("Box file %1 could not be read (%2); set aside as %3, starting empty")
                        .arg(QFileInfo(path).fileName(), e.message(), QFileInfo(aside).fileName()),
                    3);
        // Not caught again: if the fresh file fails as well, the error goes to the caller.
        file->openDatabase();
    }
}

namespace {

// Box files and their WAL and shared-memory files are the owner's alone: new
// ones are made so, older ones are tightened when opened.
void ownerOnly(const QString &path)
{
    for (const QString &p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFileInfo::exists(p)) QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// The steps go from harmless to lasting: open, check version and shape, and only then change the
// journal mode or create tables. A file that belongs to something else is thus refused before SQL
// alters it.
void BoxFile::openDatabase()
{
    const QByteArray utf8 = m_path.toUtf8();
    // New files are made without access for others (SQLite takes its modes from the umask).
    if (!QFileInfo::exists(m_path)) {
        QFile create(m_path);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            create.close();
    }
    ownerOnly(m_path);
    static std::atomic<quint64> openings{0};
    // A number no other opening in this process has. Readers compares it to notice that the file
    // at a path has been opened anew.
    m_serial = ++openings;
    // NOMUTEX leaves out SQLite's own locking, so this connection must be used by one thread at a
    // time.
    int rc = sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // Copied out first, because closeDatabase releases the handle that holds the message.
        const QString text = errorText(m_db, rc);
        closeDatabase();
        throw BoxFileError(QStringLiteral("open: ") + text, rc, isDamage(rc));
    }
    // SQLite falls back to reading only when it may not write: no use as a box.
    if (sqlite3_db_readonly(m_db, "main") == 1)
        throw BoxFileError(QStringLiteral("open: the file cannot be written"), SQLITE_READONLY, true);
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 2000 ms for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    int version = 0;
    bool hasTables = false;
    {
        // The blocks around these two queries finalize them, so no read is still open when the
        // journal mode is switched.
        Stmt v(m_db, "PRAGMA user_version");
        auto u = v.use();
        if (u.step() == SQLITE_ROW) version = sqlite3_column_int(u.s, 0);
    }
    {
        Stmt t(m_db, "SELECT count(*) FROM sqlite_schema");
        auto u = t.use();
        if (u.step() == SQLITE_ROW) hasTables = sqlite3_column_int(u.s, 0) > 0;
    }
    // Tables with version 0 are refused as well; a new file has version 0 and no tables.
    if (hasTables && version != kLayoutVersion)
        throw BoxFileError(QStringLiteral("unknown layout %1").arg(version), SQLITE_NOTADB, true);
    // Writing names every column and the key's uniqueness: a table of another
    // shape fails here, before the file is changed in any way.
    if (hasTables) Stmt shape(m_db, kPut, Stmt::kNow);
    // Only now, once the file is known to be one of ours (or new), switch it to WAL.
    exec(m_db, "PRAGMA journal_mode = WAL");
    // In WAL mode a power loss can then cost the latest commits, but does not corrupt the
    // database.
    exec(m_db, "PRAGMA synchronous = NORMAL");
    // Repeated because the switch to WAL can have created the two side files.
    ownerOnly(m_path);
    if (version == 0 && !hasTables) {
        // Table, index and version appear together. If the process dies before COMMIT, the next
        // opening finds no tables and starts over.
        exec(m_db, "BEGIN IMMEDIATE");
        exec(m_db, "CREATE TABLE entries (key PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL, "
                   "grp TEXT, ord INTEGER)");
        // Holds only records with a group. Its columns match the grouped queries' filter and
        // order, so rows come out sorted without a separate sort step.
        exec(m_db, "CREATE INDEX entries_group ON entries (grp, ord, key) WHERE grp IS NOT NULL");
        exec(m_db, "PRAGMA user_version = 1");
        exec(m_db, "COMMIT");
    }
    m_st = std::make_unique<Statements>(m_db);
}

void BoxFile::requireOpen()
{
    // After a failed opening m_openPending is already false, so later calls skip the attempt and
    // throw the closed error below.
    openNow();
    if (!m_db) throw KxException(QStringLiteral("box %1 is closed").arg(QFileInfo(m_path).fileName()));
}

void BoxFile::closeDatabase()
{
    // Statements are finalized first; sqlite3_close_v2 would otherwise keep the connection alive
    // until the last one is gone.
    m_st.reset();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void BoxFile::close()
{
    if (m_openPending && !hasPending()) {
        // Never used: nothing to write, nothing was opened.
        m_openPending = false;
        if (m_flushTimer) m_flushTimer->stop();
        return;
    }
    // Opens it for the queued writes, or reports them failed.
    if (m_openPending) flush();
    if (!m_db) {
        flush(); // resumes the writers of earlier commits
        return;
    }
    // A writer the commit resumes may queue more; that goes in too.
    do {
        // Runs at least once even with an empty queue, which resumes writers whose commit took
        // place during a read.
        flush();
    } while (hasPending());
    if (m_flushTimer) m_flushTimer->stop();
    closeDatabase();
}

void BoxFile::scheduleFlush()
{
    // A running timer is left alone, so a steady stream of writes cannot keep pushing the commit
    // back.
    if (m_flushTimer && !m_flushTimer->isActive()) m_flushTimer->start();
}

// Touches only the queue; errors surface later through onFail. Ops run in the order queued, so a
// put after a clear survives it.
void BoxFile::queuePut(BoxKey key, int type, std::string value, std::optional<BoxIndex> index, FailReport onFail)
{
    m_ops.push_back(Op{Op::Put, std::move(key), type, std::move(value), std::move(index), std::move(onFail)});
    scheduleFlush();
}

void BoxFile::queueDelete(BoxKey key)
{
    m_ops.push_back(Op{Op::Delete, std::move(key), 0, {}, std::nullopt, FailReport{}});
    scheduleFlush();
}

void BoxFile::queueClear()
{
    // The key is a filler that commit does not look at for a clear.
    m_ops.push_back(Op{Op::Clear, BoxKey(0), 0, {}, std::nullopt, FailReport{}});
    scheduleFlush();
}

void BoxFile::flush() { commit(true); }

void BoxFile::readyForRead()
{
    requireOpen();
    // Passes false so that no waiting coroutine runs in the middle of the caller's read; the timer
    // wakes them afterwards.
    if (!m_ops.empty()) commit(false);
}

// Runs the queued ops in one transaction and does not throw their database errors: each failed op
// is reported on its own. An op that fails alone is left out: if the second of three breaks a
// constraint, the other two are still stored. If the second finds the disk full, the whole batch
// is rolled back and all three are reported. Waiters are released either way.
void BoxFile::commit(bool resume)
{
    if (m_flushTimer) m_flushTimer->stop();
    std::vector<Op> ops;
    // Both lists are taken before anything runs, so writes queued meanwhile, for example by a
    // failure report, belong to the next batch.
    ops.swap(m_ops);
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_waiters);

    auto report = [this](const Op &op, const QString &error) {
        if (op.onFail.adapter)
            op.onFail.adapter->writeFailedUntyped(error, op.onFail.record.get());
        else
            Logger::log(QStringLiteral("Box %1: write failed: %2").arg(QFileInfo(m_path).fileName(), error), 3);
    };

    QString openFailure = QStringLiteral("box is closed");
    if (!ops.empty() && m_openPending) {
        try {
            // An opening error is kept as text for the reports instead of being thrown, since a
            // flush from the timer has no caller to catch it.
            openNow();
        } catch (const KxException &e) {
            openFailure = e.message();
        }
    }
    if (!ops.empty() && !m_db) {
        for (const Op &op : ops) report(op, openFailure);
    } else if (!ops.empty()) {
        bool began = false;
        try {
            // IMMEDIATE takes the write lock now, so waiting for another writer happens before the
            // first op and not between ops.
            m_st->begin.use().step();
            began = true;
            for (const Op &op : ops) {
                try {
                    switch (op.kind) {
                    case Op::Put: {
                        auto u = m_st->put.use();
                        bindKey(u.s, 1, op.key);
                        sqlite3_bind_int(u.s, 2, op.type);
                        // No copy is needed: the value stays in ops until the step is done. The
                        // group text below is copied because g ends before the step.
                        sqlite3_bind_blob(u.s, 3, op.value.data(), int(op.value.size()), SQLITE_STATIC);
                        // Without an index both parameters stay unbound and are stored as NULL,
                        // which keeps the record out of grouped reads.
                        if (op.index) {
                            const QByteArray g = op.index->group.toUtf8();
                            sqlite3_bind_text(u.s, 4, g.constData(), int(g.size()), SQLITE_TRANSIENT);
                            sqlite3_bind_int64(u.s, 5, op.index->order);
                        }
                        u.step();
                        break;
                    }
                    case Op::Delete: {
                        auto u = m_st->del.use();
                        bindKey(u.s, 1, op.key);
                        u.step();
                        break;
                    }
                    case Op::Clear: m_st->clear.use().step(); break;
                    }
                } catch (const BoxFileError &e) {
                    const int primary = e.code & 0xff;
                    // Out of space or I/O trouble: the transaction is gone, give up on the batch.
                    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_NOMEM) throw;
                    report(op, e.message());
                }
            }
            // COMMIT itself can fail; it then takes the same path as a batch that was given up.
            m_st->commit.use().step();
        } catch (const KxException &e) {
            // After some errors SQLite has already rolled back by itself and is in autocommit mode
            // again, where another ROLLBACK would fail.
            if (began && !sqlite3_get_autocommit(m_db)) {
                try {
                    m_st->rollback.use().step();
                } catch (const KxException &) {
                }
            }
            for (const Op &op : ops) report(op, e.message());
        }
    }
    // Keep the queue's room for the next batch.
    ops.clear();
    if (m_ops.empty()) m_ops.swap(ops);
    m_committed.insert(m_committed.end(), waiters.begin(), waiters.end());
    if (!resume) {
        // Makes sure a flush follows to resume them even if nothing more is written.
        if (!m_committed.empty() && m_flushTimer) m_flushTimer->start();
        return;
    }
    std::vector<std::coroutine_handle<>> woken;
    // Emptied before resuming, because a resumed coroutine can queue writes and commit again,
    // which would change the list while it is walked.
    woken.swap(m_committed);
    for (auto h : woken) h.resume();
}

bool BoxFile::read(const BoxKey &key, const ValueFn &fn)
{
    readyForRead();
    auto u = m_st->get.use();
    bindKey(u.s, 1, key);
    if (u.step() != SQLITE_ROW) return false;
    // The value is a view into the current row, so fn must copy whatever it wants to keep.
    fn(sqlite3_column_int(u.s, 1), columnValue(u.s, 2));
    return true;
}

bool BoxFile::contains(const BoxKey &key)
{
    readyForRead();
    auto u = m_st->has.use();
    bindKey(u.s, 1, key);
    return u.step() == SQLITE_ROW;
}

// Sorted by SQLite's rules: integers in number order first, then texts.
std::vector<BoxKey> BoxFile::keys()
{
    readyForRead();
    std::vector<BoxKey> out;
    auto u = m_st->keys.use();
    while (u.step() == SQLITE_ROW) out.push_back(columnKey(u.s, 0));
    return out;
}

qint64 BoxFile::count()
{
    readyForRead();
    auto u = m_st->count.use();
    u.step();
    return sqlite3_column_int64(u.s, 0);
}

qint64 BoxFile::countUpTo(qint64 limit)
{
    // This is more than a shortcut: SQLite reads a negative LIMIT as no limit and would count the
    // whole table.
    if (limit <= 0) return 0;
    readyForRead();
    auto u = m_st->countUpTo.use();
    sqlite3_bind_int64(u.s, 1, limit);
    u.step();
    return sqlite3_column_int64(u.s, 0);
}

// Rows are handed out while the statement is still running, so fn must not start another
// forEachRow on this box; that would reset this one.
void BoxFile::forEachRow(const RowFn &fn)
{
    readyForRead();
    auto u = m_st->all.use();
    while (u.step() == SQLITE_ROW) fn(columnKey(u.s, 0), sqlite3_column_int(u.s, 1), columnValue(u.s, 2));
}

// The limit applies after sorting: descending with limit 20 gives the 20 highest orders, highest
// first. A negative limit means no limit.
void BoxFile::forEachInGroup(const QString &group, int limit, bool descending, const RowFn &fn)
{
    readyForRead();
    auto u = (descending ? m_st->groupDesc : m_st->groupAsc).use();
    const QByteArray g = group.toUtf8();
    sqlite3_bind_text(u.s, 1, g.constData(), int(g.size()), SQLITE_STATIC);
    sqlite3_bind_int(u.s, 2, limit);
    while (u.step() == SQLITE_ROW) fn(columnKey(u.s, 0), sqlite3_column_int(u.s, 1), columnValue(u.s, 2));
}

void BoxFile::forEachInGroupBetween(const QString &group, qint64 from, qint64 before, int limit, const RowFn &fn,
                                    bool ascending)
{
    // With orders 100, 150, 199 and 200, from 100, before 200 and limit 2, descending gives 199
    // and 150, ascending 100 and 150.
    readyForRead();
    auto u = (ascending ? m_st->groupBetweenAsc : m_st->groupBetween).use();
    const QByteArray g = group.toUtf8();
    sqlite3_bind_text(u.s, 1, g.constData(), int(g.size()), SQLITE_STATIC);
    sqlite3_bind_int64(u.s, 2, from);
    sqlite3_bind_int64(u.s, 3, before);
    sqlite3_bind_int(u.s, 4, limit);
    while (u.step() == SQLITE_ROW) fn(columnKey(u.s, 0), sqlite3_column_int(u.s, 1), columnValue(u.s, 2));
}

namespace {

// A thread's read-only connections to box files, kept between reads so their
// page caches stay warm; one opened for an earlier opening of the path (a
// file since closed, perhaps deleted and made again) is opened again.
class Readers {
public:
    struct Reader {
        quint64 serial = 0;
        sqlite3 *db = nullptr;
        sqlite3_stmt *desc = nullptr;
        sqlite3_stmt *asc = nullptr;
    };
    ~Readers()
    {
        for (auto &[path, r] : m_readers) close(r);
    }
    // Returns null when the file cannot be opened or lacks the expected table. The pointer stays
    // valid until forget is called for the path, as the map does not move its entries when it
    // grows.
    Reader *get(const QString &path, quint64 serial)
    {
        auto it = m_readers.find(path);
        if (it != m_readers.end() && it->second.serial == serial) return &it->second;
        forget(path);
        Reader r;
        r.serial = serial;
        const QByteArray utf8 = path.toUtf8();
        bool ok =
            sqlite3_open_v2(utf8.constData(), &r.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
        // A writer checkpointing holds readers back only briefly.
        if (ok) sqlite3_busy_timeout(r.db, 200);
        ok = ok && sqlite3_prepare_v3(r.db, kGroupBetween, -1, SQLITE_PREPARE_PERSISTENT, &r.desc, nullptr) == SQLITE_OK
             && sqlite3_prepare_v3(r.db, kGroupBetweenAsc, -1, SQLITE_PREPARE_PERSISTENT, &r.asc, nullptr) == SQLITE_OK;
        if (!ok) {
            // A failed open can still leave a handle to release, and the finalize calls accept
            // null statements.
            close(r);
            return nullptr;
        }
        return &m_readers.emplace(path, r).first->second;
    }
    void forget(const QString &path)
    {
        if (auto it = m_readers.find(path); it != m_readers.end()) {
            close(it->second);
            m_readers.erase(it);
        }
    }

private:
    static void close(Reader &r)
    {
        sqlite3_finalize(r.desc);
        sqlite3_finalize(r.asc);
        sqlite3_close_v2(r.db);
    }
    std::unordered_map<QString, Reader> m_readers;
};

// One set per thread, so connections opened without a mutex are never shared. They are closed when
// the thread ends.
thread_local Readers t_readers;

} // namespace

// Works from its arguments and this thread's reader alone, so queued writes that are not committed
// yet do not show up. A false result can follow after fn has already received some rows, so the
// caller must be ready to drop them.
bool BoxFile::readGroupBetween(const QString &path, quint64 serial, const QString &group, qint64 from, qint64 before,
                               int limit, bool ascending, const RowFn &fn)
{
    Readers::Reader *r = t_readers.get(path, serial);
    if (!r) return false;
    sqlite3_stmt *s = ascending ? r->asc : r->desc;
    const QByteArray g = group.toUtf8();
    sqlite3_bind_text(s, 1, g.constData(), int(g.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, from);
    sqlite3_bind_int64(s, 3, before);
    sqlite3_bind_int(s, 4, limit);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) fn(columnKey(s, 0), sqlite3_column_int(s, 1), columnValue(s, 2));
    // Ends the read transaction; a kept connection that held on to it would stop checkpoints from
    // reusing the WAL.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        // Opened again next time.
        t_readers.forget(path);
        return false;
    }
    return true;
}

// Affects only the calling thread; other threads replace theirs when they next ask with a newer
// serial.
void BoxFile::forgetReader(const QString &path) { t_readers.forget(path); }

// One more than the highest integer key: keys 3, 7 and "a" give 8, and a box without integer keys
// gives 0. Queued puts are committed first and therefore count.
qint64 BoxFile::nextIntKey()
{
    readyForRead();
    auto u = m_st->maxInt.use();
    u.step();
    if (sqlite3_column_type(u.s, 0) == SQLITE_NULL) return 0;
    return sqlite3_column_int64(u.s, 0) + 1;
}

} // namespace kx
