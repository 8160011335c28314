// The store against files and records it did not write itself: modes of what
// it creates, and stored values that are too deep or not valid UTF-8.
#include "store_test_util.h"

#include "platform/input_limits.h"
#include "platform/json.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using kx::BoxStore;
using kx::Json;
using kxtest::StoreTest;

namespace {

constexpr auto kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr auto kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto kOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

class BoxHostileTest : public StoreTest {
protected:
    // Puts a raw entry into a closed box behind the store's back.
    void putRaw(const QString &box, const char *key, const QByteArray &value)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(BoxStore::instance().boxPath(box).toUtf8(), &db), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO entries (key, type, value) VALUES (?1, 0, ?2)", -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(s, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

TEST_F(BoxHostileTest, StoreIsTheOwnersAloneAndOlderFilesAreTightened)
{
    const QString path = BoxStore::instance().boxPath("private");
    {
        auto box = open<Json>("private");
        kxtest::await(box->put("k", std::make_shared<Json>("secret message")));
    }
    EXPECT_EQ(QFileInfo(dir.path()).permissions() & (kOwnerFolder | kOthers), kOwnerFolder);
    for (const QString &p : {path, path + "-wal"}) {
        if (!QFileInfo::exists(p)) continue;
        EXPECT_EQ(QFileInfo(p).permissions() & (kOwnerFile | kOthers), kOwnerFile) << p.toStdString();
    }
    closeAll();

    // A file left readable by others (an older client) is tightened when opened.
    ASSERT_TRUE(QFile::setPermissions(path, kOwnerFile | QFile::ReadGroup | QFile::ReadOther));
    auto box = open<Json>("private");
    ASSERT_TRUE(box->get("k"));
    EXPECT_EQ(QFileInfo(path).permissions() & (kOwnerFile | kOthers), kOwnerFile);
}

TEST_F(BoxHostileTest, StoredValuesThatAreTooDeepOrNotUtf8)
{
    {
        open<Json>("odd");
    }
    closeAll();
    // CBOR: a list inside a list ... one level more than any stored record may have.
    QByteArray deep(kx::limits::kStoredJsonMaxDepth + 1, char(0x81));
    deep.append(char(0x00));
    // CBOR: a text of two bytes that are not UTF-8.
    const QByteArray badText("\x62\xff\xfe", 3);
    // CBOR: an unsigned integer of 2^63.
    const QByteArray bigInt("\x1b\x80\x00\x00\x00\x00\x00\x00\x00", 9);
    putRaw("odd", "deep", deep);
    putRaw("odd", "text", badText);
    putRaw("odd", "big", bigInt);

    auto box = open<Json>("odd");
    EXPECT_EQ(box->get("deep"), nullptr); // malformed: read as absent, one SEVERE line
    ASSERT_EQ(severe().size(), 1);
    EXPECT_TRUE(severe().front().contains("nested")) << severe().front().toStdString();

    const auto text = box->get("text");
    ASSERT_TRUE(text);
    QString dumped;
    EXPECT_NO_THROW(dumped = kx::json::dump(*text));
    EXPECT_EQ(dumped, QStringLiteral("\"\uFFFD\uFFFD\""));
    Json wrapped = Json::object();
    wrapped["Body"] = *text;
    EXPECT_NO_THROW(kx::json::asText(wrapped));
    EXPECT_NO_THROW(kx::Utils::logError(kx::LogMessage(wrapped)));

    const auto big = box->get("big");
    ASSERT_TRUE(big);
    Json holder = Json::object();
    holder["UnixTime"] = *big;
    EXPECT_THROW(kx::json::readInt(holder, "UnixTime"), kx::JsonTypeError);
}

} // namespace
