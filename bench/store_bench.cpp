// The box store with 100,000 cached messages: storing them, opening the box,
// reading every record, a chat page (the 50 newest of one conversation) and
// 1,000 incoming messages stored one by one. Each beside plain SQLite in the
// same run: the same encoded bytes in a bare table, and the same records as
// JSON text. Prints the times and the ratios.
#include "bench_util.h"
#include "platform/box_store.h"
#include "services/store_adapters.h"
#include "spawn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

// Spread by i % kConversations, each conversation gets 100000 / 400 = 250 messages, so a page of
// kPage = 50 is always filled and leaves older rows behind it. Lowering the ratio below 50 would
// shorten the pages and change what the page timings measure.
constexpr int kMessages = 100000;
constexpr int kConversations = 400;
constexpr int kPage = 50;
constexpr int kIncoming = 1000;

// Builds the record for message i purely from i, so every run stores the same data. Adding i to
// 100000000000 keeps the last id group at twelve digits. Message 401, for example, lands in
// conversation 1, as does message 1.
Json messageMap(int i)
{
    const std::string conv = "c0ffee00-0000-4000-8000-" + std::to_string(100000000000 + i % kConversations);
    const std::string id = "6d5e4c3b-2a19-4000-8000-" + std::to_string(100000000000 + i);
    Json m = Json::object();
    m["ConversationID"] = conv;
    m["MessageID"] = id;
    m["SenderID"] = "a1b2c3d4-0000-4000-8000-" + std::to_string(100000000000 + i % 7);
    m["ReceiverID"] = nullptr;
    m["Type"] = "chat";
    m["Event"] = "info";
    m["Status"] = "sent";
    m["TypeID"] = "";
    // The padding varies the body length from 0 to 119 extra characters: message 250 gets 250 %
    // 120 = 10.
    m["Body"] = "A message of a chat, number " + std::to_string(i) + std::string(size_t(i % 120), 'x');
    m["UUID"] = "9f8e7d6c-5b4a-1000-8000-" + std::to_string(100000000000 + i);
    // Time grows with i, so no two messages share one and the newest-first order within a
    // conversation has no ties.
    m["UnixTime"] = 1700000000000LL + qint64(i) * 1000;
    m["UpdatedAt"] = 1700000000000LL + qint64(i) * 1000;
    m["SeenTime"] = 0;
    m["AvailableReactions"] = Json::array({"+1", "heart"});
    return m;
}

// Has to produce the same text as ConversationID in messageMap; if the two drift apart, the page
// lookups match nothing.
QString convOf(int i) { return qs("c0ffee00-0000-4000-8000-" + std::to_string(100000000000 + i % kConversations)); }

// The best of `rounds` timings of fn(round), in ms: the machine may be busy.
template <typename Fn>
double best(int rounds, Fn fn)
{
    // Starts above any real timing, so the first round always replaces it. With rounds = 0 this
    // value itself is returned.
    double b = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        fn(r);
        b = std::min(b, msSince(t));
    }
    return b;
}

// A bare table: key, value, conversation, time; prepared statements.
class Plain {
public:
    Plain(const QString &path)
    {
        sqlite3_open(path.toUtf8(), &db);
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec("CREATE TABLE IF NOT EXISTS t (key TEXT PRIMARY KEY, value BLOB, conv TEXT, time INTEGER)");
        // With the conversation first and the time second, the page query can walk one
        // conversation backwards from its newest row and stop at the limit, without sorting.
        exec("CREATE INDEX IF NOT EXISTS t_conv ON t (conv, time)");
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?1, ?2, ?3, ?4)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT value FROM t WHERE key = ?1", -1, &get, nullptr);
        sqlite3_prepare_v2(db, "SELECT value FROM t WHERE conv = ?1 ORDER BY time DESC LIMIT ?2", -1, &page, nullptr);
    }
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    ~Plain()
    {
        sqlite3_finalize(ins);
        sqlite3_finalize(get);
        sqlite3_finalize(page);
        sqlite3_close(db);
    }
    void exec(const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // SQLITE_STATIC makes SQLite use the caller's buffers without copying them, so key, value and
    // conv must stay alive until the step is done. Temporaries passed in the call do. The reset
    // keeps the old bindings, which is why each call binds all four again. A key already present
    // has its row replaced.
    void insert(const std::string &key, const QByteArray &value, const std::string &conv, qint64 time)
    {
        sqlite3_bind_text(ins, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(ins, 2, value.constData(), int(value.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, conv.data(), int(conv.size()), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 4, time);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    // Returns an empty array when the key isn't found. The bytes are copied out before the reset,
    // because the column pointer is no longer valid after it.
    QByteArray read(const std::string &key)
    {
        sqlite3_bind_text(get, 1, key.data(), int(key.size()), SQLITE_STATIC);
        QByteArray out;
        if (sqlite3_step(get) == SQLITE_ROW)
            out = QByteArray(static_cast<const char *>(sqlite3_column_blob(get, 0)), sqlite3_column_bytes(get, 0));
        sqlite3_reset(get);
        return out;
    }
    std::vector<QByteArray> newest(const std::string &conv, int n)
    {
        std::vector<QByteArray> out;
        sqlite3_bind_text(page, 1, conv.data(), int(conv.size()), SQLITE_STATIC);
        sqlite3_bind_int(page, 2, n);
        while (sqlite3_step(page) == SQLITE_ROW)
            out.emplace_back(static_cast<const char *>(sqlite3_column_blob(page, 0)), sqlite3_column_bytes(page, 0));
        // A statement that has been stepped must be reset before it can be bound again for the
        // next conversation.
        sqlite3_reset(page);
        return out;
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *ins = nullptr, *get = nullptr, *page = nullptr;
};

// The ratios are box time over plain time: 3 ms against 2 ms prints x1.50, so a value below 1
// means the box was faster.
void line(const char *what, double boxMs, double bytesMs, double jsonMs)
{
    std::printf("%-34s box %9.3f ms | same bytes %9.3f ms (x%.2f) | JSON text %9.3f ms (x%.2f)\n", what, boxMs, bytesMs,
                boxMs / bytesMs, jsonMs, boxMs / jsonMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);

    std::printf("preparing %d messages in %d conversations...\n", kMessages, kConversations);
    std::vector<MessageModelPtr> messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) messages.push_back(MessageModel::fromJson(messageMap(i)));
    // Parallel to messages: keys[i] is the id of messages[i], which plainPut relies on.
    std::vector<std::string> keys;
    for (auto &m : messages) keys.push_back(ss(m->messageID));

    // --- store all ---
    QElapsedTimer t;
    t.start();
    {
        auto box = run(store.openBox<MessageModel>("messages_bench"));
        std::vector<Box<MessageModel>::Entry> all;
        all.reserve(kMessages);
        for (auto &m : messages) all.push_back({m->messageID, m});
        run(box->putAll(std::move(all)));
    }
    // Read before the close, so closing the store isn't part of the figure.
    const double boxPut = msSince(t);
    run(store.close());

    // Encoding is part of storing, on both sides.
    auto plainPut = [&](const QString &file, bool cbor) {
        QElapsedTimer tt;
        // Started before the database is opened, as the box's timer is, so creating the file and
        // table counts on both sides.
        tt.start();
        Plain p(dir.filePath(file));
        // One transaction for the whole batch, to match the single putAll; otherwise every insert
        // would commit by itself.
        p.exec("BEGIN");
        for (int i = 0; i < kMessages; ++i) {
            Json &map = messages[i]->toJson();
            p.insert(keys[i], cbor ? boxcodec::encode(map) : json::dumpBytes(map), ss(messages[i]->conversationID),
                     messages[i]->unixTime);
        }
        p.exec("COMMIT");
        // The time is taken before p is destroyed, which leaves closing out here too.
        return msSince(tt);
    };
    // Each encoding gets its own file. Later steps reopen these names and must pass the same flag,
    // since it also picks the decoder.
    const double bytesPut = plainPut("bytes.db", true);
    const double jsonPut = plainPut("json.db", false);

    // --- open ---
    const double boxOpen = best(10, [&](int) {
        run(store.close());
        run(store.openBox<MessageModel>("messages_bench"));
    });
    auto box = run(store.openBox<MessageModel>("messages_bench"));
    auto plainOpen = [&](const QString &file) { return best(10, [&](int) { Plain p(dir.filePath(file)); }); };
    const double bytesOpen = plainOpen("bytes.db");
    const double jsonOpen = plainOpen("json.db");

    // --- chat page on the freshly opened box (cold records) ---
    const int pages = 200; // each a conversation not read before
    // Counts the records the box returns: two passes of 200 pages of 50, then 100,000 reads by
    // key, make 120,000 if every page is full and every key is found.
    size_t got = 0;
    const double boxPage = best(pages, [&](int c) { got += box->valuesInGroup(convOf(c), kPage).size(); });
    auto plainPage = [&](const QString &file, bool cbor) {
        Plain p(dir.filePath(file));
        size_t n = 0;
        const double ms = best(pages, [&](int c) {
            // Each row is decoded into a message, not just fetched, and summing the body sizes
            // puts the results to use.
            for (const QByteArray &v : p.newest(ss(convOf(c)), kPage))
                n += MessageModel::fromJson(cbor ? boxcodec::decode(v) : json::parse(v))->body.size();
        });
        if (!n) std::printf("nothing read\n");
        return ms;
    };
    const double bytesPage = plainPage("bytes.db", true);
    const double jsonPage = plainPage("json.db", false);
    // The same pages again: held instances.
    const double boxPageWarm = best(pages, [&](int c) { got += box->valuesInGroup(convOf(c), kPage).size(); });

    // --- read every record ---
    run(store.close());
    // Reopened so that the records held from the page steps don't speed up this one; the timer
    // restarts only afterwards.
    box = run(store.openBox<MessageModel>("messages_bench"));
    t.restart();
    for (const std::string &k : keys) got += box->get(qs(k)) ? 1 : 0;
    const double boxGet = msSince(t);
    auto plainGet = [&](const QString &file, bool cbor) {
        Plain p(dir.filePath(file));
        QElapsedTimer tt;
        tt.start();
        size_t n = 0;
        for (const std::string &k : keys) {
            const QByteArray v = p.read(k);
            n += MessageModel::fromJson(cbor ? boxcodec::decode(v) : json::parse(v))->body.size();
        }
        if (!n) std::printf("nothing read\n");
        return msSince(tt);
    };
    // Taken before the plain reads, so their allocations don't add to it.
    const long rssAll = residentKb();
    const double bytesGet = plainGet("bytes.db", true);
    const double jsonGet = plainGet("json.db", false);

    // --- 1,000 incoming messages, stored one put at a time ---
    const int rounds = 10;
    // Built ahead of the timing. Ids continue after the stored ones, with a separate batch per
    // round: round 2, item 5 is message 102005. Every put therefore adds a new record instead of
    // replacing one.
    std::vector<std::vector<MessageModelPtr>> incoming(rounds);
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kIncoming; ++i)
            incoming[r].push_back(MessageModel::fromJson(messageMap(kMessages + r * kIncoming + i)));
    // The flush is inside the timed round, so the figure covers more than starting the puts.
    const double boxIncoming = best(rounds, [&](int r) {
        for (auto &m : incoming[r]) kx::spawn(box->put(m->messageID, m));
        run(box->flush());
    });
    auto plainIncoming = [&](const QString &file, bool cbor) {
        Plain p(dir.filePath(file));
        return best(rounds, [&](int r) {
            // One commit per round of 1,000, inside the timing like the box's flush.
            p.exec("BEGIN");
            for (auto &m : incoming[r]) {
                const QByteArray v = cbor ? boxcodec::encode(m->toJson()) : json::dumpBytes(m->toJson());
                p.insert(ss(m->messageID), v, ss(m->conversationID), m->unixTime);
            }
            p.exec("COMMIT");
        });
    };
    const double bytesIncoming = plainIncoming("bytes.db", true);
    const double jsonIncoming = plainIncoming("json.db", false);
    // Closed while the temporary directory still exists; dir deletes it when main returns.
    run(store.close());

    std::printf("\n%d messages, records read %zu; small steps: best of several rounds\n", kMessages, got);
    line("store 100,000 (one batch)", boxPut, bytesPut, jsonPut);
    line("open the box", boxOpen, bytesOpen, jsonOpen);
    line("chat page, 50 newest (cold)", boxPage, bytesPage, jsonPage);
    std::printf("%-34s box %9.3f ms\n", "chat page, 50 newest (held)", boxPageWarm);
    line("read all 100,000 by key", boxGet, bytesGet, jsonGet);
    std::printf("%-34s %ld MB resident with every record held\n", "", rssAll / 1024);
    line("1,000 incoming, one put each", boxIncoming, bytesIncoming, jsonIncoming);
    // Printed for the reader to compare with the figures above; the exit code is 0 whether or not
    // they are met.
    std::printf("budgets: chat page < 1 ms, 1,000 incoming < 50 ms in total\n");
    return 0;
}
