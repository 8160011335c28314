// How often one chat message is written to the message store while its chat
// is open: once as it comes in, once as the server's echo confirms one sent.
// Counted by SQLite itself, in the box's real file.
#include "chat_fixture.h"

#include "platform/box_store.h"
#include "spawn.h"

#include <sqlite3.h>

#include <functional>

namespace kxtest {
namespace {

// A trigger written into the box's file records the key of every row
// inserted or replaced, whichever connection writes it.
class StoreWrites {
public:
    explicit StoreWrites(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, 5000);
        exec("CREATE TABLE written (key)");
        exec("CREATE TRIGGER written_insert AFTER INSERT ON entries BEGIN INSERT INTO written VALUES (new.key); END");
        exec("CREATE TRIGGER written_update AFTER UPDATE ON entries BEGIN INSERT INTO written VALUES (new.key); END");
    }
    ~StoreWrites() { sqlite3_close(m_db); }
    StoreWrites(const StoreWrites &) = delete;
    StoreWrites &operator=(const StoreWrites &) = delete;

    bool ok() const { return m_ok; }
    void forget() { exec("DELETE FROM written"); }
    QStringList keys()
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT key FROM written", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

private:
    void exec(const char *sql) { m_ok = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK && m_ok; }

    sqlite3 *m_db = nullptr;
    bool m_ok = true;
};

using StoreWritesTest = ChatFixture;

TEST_F(StoreWritesTest, OneMessageIsWrittenOnceAsItComesInAndOnceAsItsEchoConfirmsIt)
{
    openTeam();
    auto box = kx::BoxStore::instance().openedBox(QStringLiteral("messages_") + kMe);
    ASSERT_NE(box, nullptr);
    await(box->flush());
    StoreWrites writes(box->path());
    ASSERT_TRUE(writes.ok());

    struct Case {
        const char *name;
        // Makes the message arrive; gives its MessageID.
        std::function<QString()> arrive;
    };
    const Case cases[] = {
        {"another member's message",
         [&] {
             EXPECT_TRUE(push(chatFrame(QStringLiteral("m-bob"), kBob, kNow + 1)));
             return QStringLiteral("m-bob");
         }},
        {"my message and its echo",
         [&] {
             const int before = int(wsServer->accepted().size());
             kx::spawn(bloc->sendChatInputMessageText(QStringLiteral("mine")));
             EXPECT_TRUE(waitFor([&] { return wsServer->accepted().size() > before; }));
             return wsServer->accepted().last().messageId;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writes.forget();
        events.clear();
        const QString messageId = c.arrive();
        // The chat has heard of it once it is stored and shown.
        ASSERT_TRUE(waitFor([&] {
            return messages().get(messageId) != nullptr && events.contains(QStringLiteral("ChatEvent.Changed"));
        }));
        await(box->flush());
        QCoreApplication::processEvents();
        await(box->flush());
        EXPECT_EQ(writes.keys(), QStringList{messageId.toLower()});
        EXPECT_EQ(messages().get(messageId)->status, kx::MessageStatus::Sent);
    }
    // The echo left no copy under the UUID beside the confirmed one.
    const QString uuid = wsServer->accepted().last().uuid;
    int copies = 0;
    for (const auto &m : messages().messageList()) copies += m->uuid.compare(uuid, Qt::CaseInsensitive) == 0;
    EXPECT_EQ(copies, 1);
}

} // namespace
} // namespace kxtest
