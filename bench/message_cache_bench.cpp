// The message and conversation caches with 100,000 cached messages in 200
// conversations: opening a conversation (its 50 newest messages, from the
// store) and marking it seen (unread count 0, stored and announced), each
// conversation read for the first time after the store was opened. Beside it,
// in the same run, plain SQLite on the same rows: a select of the 50 newest
// with their decoding, and a one-row write in its own transaction. Also the
// first drain after opening (finding the messages the server has not
// confirmed). Prints the times and the ratios.
#include "bench_util.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/store_adapters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kMessages = 100000;
constexpr int kConversations = 200;
constexpr int kUnconfirmed = 20;
constexpr int kPage = MessageService::kPageSize;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");

std::string idOf(const char *prefix, int i) { return std::string(prefix) + std::to_string(100000000000LL + i); }
QString convOf(int c) { return qs(idOf("c0ffee00-0000-4000-8000-", c)); }

Json messageMap(int i, bool confirmed)
{
    Json m = Json::object();
    m["ConversationID"] = ss(convOf(i % kConversations));
    if (confirmed) m["MessageID"] = idOf("6d5e4c3b-2a19-4000-8000-", i);
    m["SenderID"] = i % 3 ? idOf("b0b00000-0000-4000-8000-", i % 7) : ss(kMe);
    m["ReceiverID"] = nullptr;
    m["Type"] = "Chat";
    m["Event"] = "info";
    m["Status"] = confirmed ? "sent" : "sending";
    m["TypeID"] = "";
    m["Body"] = "A message of a chat, number " + std::to_string(i) + std::string(size_t(i % 120), 'x');
    m["UUID"] = idOf("9f8e7d6c-5b4a-1000-8000-", i);
    // Unconfirmed messages are young: they are the ones a drain sends again.
    m["UnixTime"] =
        confirmed ? 1765000000000LL + qint64(i) * 1000 : QDateTime::currentMSecsSinceEpoch() - (kMessages - i) * 1000LL;
    m["UpdatedAt"] = 1765000000000LL + qint64(i) * 1000;
    m["AvailableReactions"] = Json::array({"+1", "heart"});
    return m;
}

Json conversationMap(int c)
{
    Json joins = Json::array();
    joins.push_back(
        {{"JoinerID", ss(kMe)}, {"SeenTime", 1765000000000LL}, {"StartTime", 1764000000000LL}, {"Role", "Admin"}});
    joins.push_back({{"JoinerID", idOf("b0b00000-0000-4000-8000-", c % 7)},
                     {"SeenTime", 0},
                     {"StartTime", 1764000000000LL},
                     {"Role", "Editor"}});
    return {{"ConversationID", ss(convOf(c))},
            {"Title", "Chat " + std::to_string(c)},
            {"Type", "group"},
            {"UnreadCount", 12},
            {"UpdatedAt", 1765000000000LL},
            {"Joins", joins}};
}

// fn(c) for each conversation once, in ms.
template <typename Fn>
Stats timeEach(Fn fn)
{
    return kxbench::timeEach(kConversations, fn);
}

void line(const char *what, Stats ours, Stats plain)
{
    std::printf("%-40s caches %8.3f ms (median %8.3f) | plain SQLite %8.3f ms (median %8.3f) | x%.2f\n", what,
                ours.best, ours.median, plain.best, plain.median, ours.median / plain.median);
}

class Plain {
public:
    explicit Plain(const QString &path)
    {
        sqlite3_open(path.toUtf8(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    ~Plain() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    Data::setUser(ObjectModel::empty(kMe));

    std::printf("storing %d messages in %d conversations...\n", kMessages, kConversations);
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    {
        MessageList batch;
        for (int i = 0; i < kMessages; ++i) {
            batch.push_back(MessageModel::fromJson(messageMap(i, i < kMessages - kUnconfirmed)));
            if (batch.size() == 10000) run(Registry::instance().messages().addAll(std::exchange(batch, {})));
        }
        run(Registry::instance().messages().addAll(std::move(batch)));
        for (int c = 0; c < kConversations; ++c)
            run(Registry::instance().conversations().save(ConversationModel::fromJson(conversationMap(c)), false));
    }
    // A fresh start: nothing held.
    run(store.close());
    Registry::instance().renew<MessageService>();
    Registry::instance().renew<ConversationService>();
    run(Registry::instance().messages().init());
    run(Registry::instance().conversations().init());
    MessageService &messages = Registry::instance().messages();
    ConversationService &conversations = Registry::instance().conversations();

    // --- open a conversation and mark it seen ---
    size_t got = 0;
    const Stats open = timeEach([&](int c) { got += run(messages.loadPage(convOf(c))).size(); });
    // The held pages once more, then seen: the unread count goes to 0 and is stored.
    const Stats seen = timeEach([&](int c) {
        got += run(messages.loadPage(convOf(c))).size();
        auto conversation = conversations.getById(convOf(c));
        conversation->unreadCount = 0;
        run(conversations.save(conversation));
    });

    // --- the same rows with plain SQLite, from the same file ---
    const QString messageFile = store.boxPath(QStringLiteral("messages_") + kMe);
    Plain plain(messageFile);
    sqlite3_stmt *page = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT value FROM entries WHERE grp = ?1 ORDER BY ord DESC LIMIT ?2", -1, &page,
                       nullptr);
    auto plainPage = [&](int c) {
        const std::string conv = ss(convOf(c));
        sqlite3_bind_text(page, 1, conv.data(), int(conv.size()), SQLITE_STATIC);
        sqlite3_bind_int(page, 2, kPage);
        while (sqlite3_step(page) == SQLITE_ROW) {
            const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(page, 0)),
                                   sqlite3_column_bytes(page, 0));
            got += MessageModel::fromJson(boxcodec::decode(v))->body.size() ? 1 : 0;
        }
        sqlite3_reset(page);
    };
    const Stats plainOpen = timeEach(plainPage);
    Plain other(dir.filePath(QStringLiteral("plain_conversations.db")));
    sqlite3_exec(other.db, "CREATE TABLE t (key TEXT PRIMARY KEY, value BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt *put = nullptr;
    sqlite3_prepare_v2(other.db, "INSERT OR REPLACE INTO t VALUES (?1, ?2)", -1, &put, nullptr);
    const Stats plainSeen = timeEach([&](int c) {
        plainPage(c);
        Json map = conversationMap(c);
        map["UnreadCount"] = 0;
        const QByteArray bytes = boxcodec::encode(map);
        const std::string key = ss(convOf(c));
        sqlite3_exec(other.db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(put, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(put, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_step(put);
        sqlite3_reset(put);
        sqlite3_exec(other.db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_finalize(page);
    sqlite3_finalize(put);

    // --- the first drain after opening: the unconfirmed messages ---
    WsChannel queue;
    QElapsedTimer t;
    t.start();
    messages.loadMissedMessage(&queue);
    const double drain = msSince(t);
    sqlite3_stmt *all = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT value FROM entries", -1, &all, nullptr);
    t.restart();
    size_t bytesRead = 0;
    while (sqlite3_step(all) == SQLITE_ROW) bytesRead += size_t(sqlite3_column_bytes(all, 0));
    const double plainScan = msSince(t);
    sqlite3_reset(all);
    t.restart();
    size_t plainUnconfirmed = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
        const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(all, 0)), sqlite3_column_bytes(all, 0));
        plainUnconfirmed += boxcodec::decode(v).contains("MessageID") ? 0 : 1;
    }
    const double plainDrain = msSince(t);
    sqlite3_finalize(all);

    std::printf("\n%d messages in %d conversations, each conversation once; rows read %zu\n", kMessages, kConversations,
                got);
    line("open: 50 newest from the store (cold)", open, plainOpen);
    line("open again (held) + mark seen", seen, plainSeen);
    std::printf(
        "%-40s caches %8.3f ms (%zu queued) | plain scan %8.3f ms (x%.2f), scan + decode %8.3f ms (%zu, x%.2f)\n",
        "first drain: unconfirmed messages", drain, queue.missedMessages().size(), plainScan, drain / plainScan,
        plainDrain, plainUnconfirmed, drain / plainDrain);
    if (!bytesRead) std::printf("nothing read\n");
    std::printf("budget: opening a chat page < 1 ms\n");
    run(store.close());
    return 0;
}
