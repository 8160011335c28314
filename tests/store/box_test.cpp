// The box layer on real SQLite files in a temporary folder.
#include "spawn.h"
#include "store_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <functional>
#include <limits>

using kx::Box;
using kx::BoxKey;
using kx::BoxStore;
using kx::Json;
using kxtest::StoreTest;

namespace {

// A small record with a numbered-field adapter and a group index.
struct Note {
    QString group;
    qint64 time = 0;
    QString text;
};

class NoteAdapter : public kx::BoxAdapter<Note> {
public:
    int typeId() const override { return 200; }
    std::shared_ptr<Note> read(kx::BoxReader &r) const override
    {
        const auto f = r.readFields();
        return std::make_shared<Note>(
            Note{kx::boxfield::requireString(f, 0), kx::boxfield::requireInt(f, 1), kx::boxfield::requireString(f, 2)});
    }
    void write(kx::BoxWriter &w, Note &n) const override
    {
        if (n.text == "unwritable") throw kx::KxException(QStringLiteral("cannot convert"));
        w.writeFields({{0, kx::ss(n.group)}, {1, n.time}, {2, kx::ss(n.text)}});
    }
    void writeFailed(const QString &error, Note &n) const override
    {
        kx::Utils::logError("NoteAdapter.error: " + error);
        kx::Utils::logError("NoteAdapter.data: " + n.text);
    }
    std::optional<kx::BoxIndex> index(const Note &n) const override
    {
        if (n.group.isEmpty()) return std::nullopt;
        return kx::BoxIndex{n.group, n.time};
    }
};

std::shared_ptr<Note> note(const QString &group, qint64 time, const QString &text = "t")
{
    return std::make_shared<Note>(Note{group, time, text});
}

std::shared_ptr<Json> val(Json j) { return std::make_shared<Json>(std::move(j)); }

QStringList keyTexts(const std::vector<BoxKey> &keys)
{
    QStringList out;
    for (const auto &k : keys) out << (k.isInt() ? "#" + k.toString() : k.toString());
    return out;
}

QStringList texts(const std::vector<std::shared_ptr<Note>> &notes)
{
    QStringList out;
    for (const auto &n : notes) out << n->text;
    return out;
}

class BoxTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        BoxStore::instance().registerAdapter(std::make_shared<NoteAdapter>());
    }
};

} // namespace

TEST_F(BoxTest, PlainValuesSurviveCloseAndReopen)
{
    const Json values[] = {
        "text",
        "",
        "ünïcødé ✓ 😀",
        0,
        -1,
        9007199254740993LL,
        1.5,
        0.1,
        true,
        false,
        nullptr,
        Json::array({1, "two", Json::array()}),
        Json::parse(R"({"Zeta":1,"Alpha":{"B":[1,2.5],"A":null},"Mid":"x"})"),
    };
    {
        auto box = open<Json>("Plain");
        for (size_t i = 0; i < std::size(values); ++i) kxtest::await(box->put(QString("k%1").arg(i), val(values[i])));
    }
    closeAll();
    auto box = open<Json>("plain");
    for (size_t i = 0; i < std::size(values); ++i) {
        auto v = box->get(QString("k%1").arg(i));
        ASSERT_TRUE(v) << i;
        EXPECT_EQ(v->dump(), values[i].dump()) << i; // same text: key order and int/float kept
        EXPECT_EQ(v->is_number_integer(), values[i].is_number_integer()) << i;
        EXPECT_EQ(v->is_number_float(), values[i].is_number_float()) << i;
    }
    EXPECT_TRUE(severe().isEmpty());
}

// Equal keys hash alike, also a text key after it was moved from: a table
// holding it must still find it by what it now says.
TEST(BoxKeyTest, EqualKeysHashAlikeAlsoAfterAMove)
{
    const kx::BoxKeyHash hash;
    const struct {
        const char *name;
        kx::BoxKey a, b;
        bool equal;
    } cases[] = {
        {"same text", kx::BoxKey(QStringLiteral("k-1")), kx::BoxKey("k-1"), true},
        {"other text", kx::BoxKey(QStringLiteral("k-1")), kx::BoxKey("k-2"), false},
        {"int and qint64", kx::BoxKey(7), kx::BoxKey(qint64(7)), true},
        {"int and its text", kx::BoxKey(7), kx::BoxKey("7"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    kx::BoxKey moved(QStringLiteral("k-1"));
    const kx::BoxKey taken(std::move(moved));
    EXPECT_EQ(taken, kx::BoxKey("k-1"));
    EXPECT_EQ(moved, kx::BoxKey(QString())); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(hash(moved), hash(kx::BoxKey(QString())));
    kx::BoxKey assigned(1);
    assigned = kx::BoxKey(QStringLiteral("k-3"));
    EXPECT_EQ(hash(assigned), hash(kx::BoxKey("k-3")));
}

TEST_F(BoxTest, KeysInOrderIntegersFirst)
{
    auto box = open<Json>("keys");
    for (BoxKey k :
         {BoxKey("b"), BoxKey(10), BoxKey("B"), BoxKey(2), BoxKey("a"), BoxKey("10"), BoxKey("é"), BoxKey(-1)})
        kx::spawn(box->put(k, val(1)));
    EXPECT_EQ(keyTexts(box->keys()), QStringList({"#-1", "#2", "#10", "10", "B", "a", "b", "é"}));
    // An integer key and the text of the same number are two entries.
    EXPECT_EQ(box->length(), 8);
    EXPECT_TRUE(box->containsKey(10));
    EXPECT_TRUE(box->containsKey("10"));
    EXPECT_FALSE(box->containsKey("2"));
}

TEST_F(BoxTest, SameKeyGivesSameInstanceWhileOpen)
{
    auto box = open<Note>("notes");
    auto n = note("g", 1, "first");
    kxtest::await(box->put("k", n));
    EXPECT_EQ(box->get("k"), n);

    // Read from disk once, then held.
    closeAll();
    box = open<Note>("notes");
    auto a = box->get("k");
    ASSERT_TRUE(a);
    EXPECT_NE(a, n);
    EXPECT_EQ(box->get("k"), a);
    EXPECT_EQ(box->values().front(), a);

    // A change in place is seen by every holder but reaches disk only when put again.
    a->text = "changed";
    EXPECT_EQ(box->get("k")->text, "changed");
    closeAll();
    box = open<Note>("notes");
    EXPECT_EQ(box->get("k")->text, "first");
    box->get("k")->text = "saved";
    kxtest::await(box->put("k", box->get("k")));
    closeAll();
    EXPECT_EQ(open<Note>("notes")->get("k")->text, "saved");
}

TEST_F(BoxTest, KeepOnlyInUseLetsGoOfWhatNobodyHolds)
{
    auto box = open<Note>("notes");
    box->setKeepOnlyInUse(true);
    auto kept = note("g", 0, "kept");
    kxtest::await(box->put("kept", kept));
    for (int i = 1; i <= 5000; ++i) kxtest::await(box->put(QString::number(i), note("g", i, QString::number(i))));
    // Bounded: what nobody holds was let go along the way.
    EXPECT_LT(box->heldCount(), size_t(2100));
    // What somebody holds stays the one instance, with its change in place.
    kept->text = "changed in place";
    for (int i = 1; i <= 5000; ++i) box->get(QString::number(i));
    EXPECT_EQ(box->get("kept"), kept);
    EXPECT_EQ(box->get("kept")->text, "changed in place");
    // What was let go reads back as it was put.
    EXPECT_EQ(box->get("1")->text, "1");
    EXPECT_EQ(box->get("5000")->text, "5000");
    EXPECT_EQ(box->valuesInGroup("g", 3).size(), size_t(3));
    EXPECT_EQ(box->length(), 5001);
}

TEST_F(BoxTest, WritesApplyInOrder)
{
    auto box = open<Json>("order");
    // Started without waiting: later reads already see them, and disk gets them in order.
    kx::spawn(box->put("a", val(1)));
    kx::spawn(box->deleteKey("a"));
    kx::spawn(box->put("a", val(2)));
    kx::spawn(box->put("b", val(1)));
    kx::spawn(box->clear());
    kx::spawn(box->put("c", val(3)));
    kx::spawn(box->putAll({{"d", val(4)}, {"e", val(5)}}));
    kx::spawn(box->deleteAll({"d", "x"}));
    EXPECT_EQ(box->get("a"), nullptr);
    EXPECT_EQ(keyTexts(box->keys()), QStringList({"c", "e"}));
    closeAll();
    box = open<Json>("order");
    EXPECT_EQ(keyTexts(box->keys()), QStringList({"c", "e"}));
    EXPECT_EQ(*box->get("e"), 5);
    EXPECT_EQ(kxtest::await(box->clear()), 2);
    EXPECT_EQ(box->length(), 0);
}

// A read commits what is queued, so it sees every earlier write, but leaves
// the writers to the next turn: code that reads never finds other code run
// inside its read (a writer going on may change what the reader holds).
TEST_F(BoxTest, AReadSeesAWriteButItsWriterGoesOnOnlyAtTheNextTurn)
{
    auto box = open<Json>("reader");
    bool resumed = false;
    kx::spawn([](std::shared_ptr<Box<Json>> b, bool &r) -> QCoro::Task<> {
        co_await b->put("a", val(1));
        r = true;
    }(box, resumed));
    EXPECT_EQ(keyTexts(box->keys()), QStringList({"a"}));
    EXPECT_EQ(box->length(), 1);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed; }, 5000));
}

// A writer whose next write waits for its last one's commit: the close that
// commits the one resumes it, and what it writes then goes in too.
TEST_F(BoxTest, WritesOfAWriterResumedByTheClosingCommitAreWritten)
{
    auto box = open<Json>("chain");
    kx::spawn([](std::shared_ptr<Box<Json>> b) -> QCoro::Task<> {
        for (int i = 0; i < 3; ++i) co_await b->put(QString("k%1").arg(i), val(i));
    }(box));
    closeAll();
    box = open<Json>("chain");
    EXPECT_EQ(keyTexts(box->keys()), QStringList({"k0", "k1", "k2"}));
    EXPECT_TRUE(severe().isEmpty()) << severe().join('\n').toStdString();
}

TEST_F(BoxTest, AddUsesNextIntegerKey)
{
    auto box = open<Json>("auto");
    EXPECT_EQ(kxtest::await(box->add(val("a"))), 0);
    EXPECT_EQ(kxtest::await(box->add(val("b"))), 1);
    kxtest::await(box->put(10, val("c")));
    kxtest::await(box->put("text", val("d")));
    EXPECT_EQ(kxtest::await(box->add(val("e"))), 11);
    closeAll();
    box = open<Json>("auto");
    EXPECT_EQ(kxtest::await(box->add(val("f"))), 12);
    kxtest::await(box->clear());
    EXPECT_EQ(kxtest::await(box->add(val("g"))), 0);
}

TEST_F(BoxTest, GroupReadsGiveNewestOfOneGroup)
{
    auto box = open<Note>("grouped");
    std::vector<Box<Note>::Entry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({QString("m%1").arg(i), note(i % 2 ? "odd" : "even", i, QString::number(i))});
    entries.push_back({"loose", note("", 999, "loose")});
    kxtest::await(box->putAll(entries));
    closeAll();
    box = open<Note>("grouped");
    EXPECT_EQ(texts(box->valuesInGroup("odd", 3)), QStringList({"199", "197", "195"}));
    EXPECT_EQ(texts(box->valuesInGroup("even", 2, false)), QStringList({"0", "2"}));
    EXPECT_EQ(box->valuesInGroup("odd").size(), 100u);
    EXPECT_TRUE(box->valuesInGroup("none").empty());

    // Held instances are handed out; moves and deletes show at once.
    auto held = box->get("m199");
    EXPECT_EQ(box->valuesInGroup("odd", 1).front(), held);
    kx::spawn(box->put("m1", note("odd", 5000, "moved up")));
    kx::spawn(box->deleteKey("m199"));
    kx::spawn(box->put("m197", note("even", 197, "changed group")));
    EXPECT_EQ(texts(box->valuesInGroup("odd", 2)), QStringList({"moved up", "195"}));
    EXPECT_EQ(texts(box->valuesInGroup("even", 1)), QStringList({"198"}));
}

TEST_F(BoxTest, AKeyFoundAbsentIsFoundOnceWrittenHoweverItCame)
{
    auto box = open<Note>("absent");
    const std::vector<std::pair<const char *, std::function<void()>>> writes = {
        {"put", [&] { kx::spawn(box->put("k", note("g", 1, "put"))); }},
        {"putAll",
         [&] {
             kxtest::await(box->putAll({{BoxKey("k"), note("g", 2, "putAll")}}));
         }},
        {"reopened",
         [&] {
             kxtest::await(box->put("k", note("g", 3, "reopened")));
             closeAll();
             box = open<Note>("absent");
         }},
    };
    for (const auto &[how, write] : writes) {
        SCOPED_TRACE(how);
        if (box->get("k")) kxtest::await(box->deleteKey("k"));
        EXPECT_EQ(box->get("k"), nullptr);
        EXPECT_EQ(box->get("k"), nullptr); // asked again: still absent
        write();
        ASSERT_NE(box->get("k"), nullptr);
        EXPECT_EQ(box->get("k")->text, how);
    }
}

// Many misses in a small box are answered from its list of keys: the stored
// keys stay found, and each kind of write is seen at once.
TEST_F(BoxTest, ManyMissesInASmallBoxStillFindWhatIsStoredAndWritten)
{
    {
        auto box = open<Note>("sparse");
        kxtest::await(box->putAll({{BoxKey("a"), note("", 1, "a")}, {BoxKey(7), note("", 2, "seven")}}));
    }
    closeAll();
    auto box = open<Note>("sparse");
    const auto missMany = [&] {
        for (int i = 0; i < 300; ++i) ASSERT_EQ(box->get(QString("miss%1").arg(i)), nullptr);
    };
    const auto textOf = [&](const BoxKey &key) {
        const auto found = box->get(key);
        return found ? found->text : QStringLiteral("(absent)");
    };
    missMany();
    EXPECT_EQ(textOf("a"), "a");
    EXPECT_EQ(textOf(7), "seven");

    struct Case {
        const char *how;
        std::function<void()> write;
        const char *key;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"put", [&] { kxtest::await(box->put("miss5", note("", 3, "put"))); }, "miss5", "put"},
        {"putAll",
         [&] {
             kxtest::await(box->putAll({{BoxKey("miss6"), note("", 4, "putAll")}}));
         },
         "miss6", "putAll"},
        {"deleted", [&] { kxtest::await(box->deleteKey("a")); }, "a", "(absent)"},
        {"cleared", [&] { kxtest::await(box->clear()); }, "miss5", "(absent)"},
        {"put after clear", [&] { kxtest::await(box->put("miss9", note("", 5, "after"))); }, "miss9", "after"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        for (int i = 100; i < 300; ++i) ASSERT_EQ(box->get(QString("miss%1").arg(i)), nullptr);
        c.write();
        for (int i = 100; i < 300; ++i) ASSERT_EQ(box->get(QString("miss%1").arg(i)), nullptr);
        EXPECT_EQ(textOf(c.key), c.expected);
    }
}

// Misses by the hundred in boxes on either side of the size where a key list
// stops paying, and in a large box emptied down to a few entries: what is
// stored is found, what is not stays absent.
TEST_F(BoxTest, ManyMissesFindWhatIsStoredWhateverTheBoxSize)
{
    constexpr int kKeyListLimit = 4096; // the largest box whose misses a key list answers
    struct Case {
        const char *name;
        int entries;
        int keptAfterRemoval; // < 0: nothing removed
    };
    const std::vector<Case> cases = {
        {"at the limit", kKeyListLimit, -1},
        {"one over", kKeyListLimit + 1, -1},
        {"large", 2 * kKeyListLimit, -1},
        {"large, then emptied to three", 2 * kKeyListLimit, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("sized%1_%2").arg(c.entries).arg(c.keptAfterRemoval);
        auto box = open<Note>(name);
        std::vector<Box<Note>::Entry> entries;
        for (int i = 0; i < c.entries; ++i) entries.push_back({QString("k%1").arg(i), note("", i, QString::number(i))});
        kxtest::await(box->putAll(entries));
        closeAll();
        box = open<Note>(name);
        const auto missMany = [&] {
            for (int i = 0; i < 200; ++i) ASSERT_EQ(box->get(QString("miss%1").arg(i)), nullptr);
        };
        missMany();
        ASSERT_NE(box->get("k0"), nullptr);
        EXPECT_EQ(box->get(QString("k%1").arg(c.entries - 1))->text, QString::number(c.entries - 1));
        if (c.keptAfterRemoval < 0) continue;
        std::vector<BoxKey> doomed;
        for (int i = c.keptAfterRemoval; i < c.entries; ++i) doomed.emplace_back(QString("k%1").arg(i));
        kxtest::await(box->deleteAll(doomed));
        missMany();
        EXPECT_EQ(box->length(), c.keptAfterRemoval);
        EXPECT_EQ(box->get(QString("k%1").arg(c.keptAfterRemoval - 1))->text, QString::number(c.keptAfterRemoval - 1));
        EXPECT_EQ(box->get(QString("k%1").arg(c.keptAfterRemoval)), nullptr);
        kxtest::await(box->put("late", note("", 1, "late")));
        missMany();
        ASSERT_NE(box->get("late"), nullptr);
        EXPECT_EQ(box->get("late")->text, "late");
    }
}

TEST_F(BoxTest, PageReadAheadIsTakenOnlyWhileStillWhatTheBoxHolds)
{
    const auto fill = [&](const QString &suffix) {
        auto box = open<Note>("ahead");
        std::vector<Box<Note>::Entry> entries;
        for (int i = 0; i < 200; ++i)
            entries.push_back({QString("m%1").arg(i), note(i % 2 ? "odd" : "even", i, QString::number(i) + suffix)});
        kxtest::await(box->putAll(entries));
        closeAll();
    };
    fill("");
    struct Case {
        const char *between;
        std::function<void(Box<Note> &)> act;
        qint64 askBefore;
        QStringList expected;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Box<Note> &) {}, 150, {"149", "147", "145"}, true},
        {"a put in the page",
         [](Box<Note> &b) { kx::spawn(b.put("m147", note("odd", 147, "edited"))); },
         150,
         {"149", "edited", "145"},
         false},
        {"a put elsewhere",
         [](Box<Note> &b) { kx::spawn(b.put("m2", note("even", 2, "x"))); },
         150,
         {"149", "147", "145"},
         false},
        {"a delete", [](Box<Note> &b) { kx::spawn(b.deleteKey("m149")); }, 150, {"147", "145", "143"}, false},
        {"another page asked", [](Box<Note> &) {}, 140, {"139", "137", "135"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        auto box = open<Note>("ahead");
        const auto held = box->get("m145");
        box->prefetchGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 3);
        c.act(*box);
        const auto page = box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), c.askBefore, 3);
        EXPECT_EQ(texts(page), c.expected);
        EXPECT_EQ(box->prefetchHits(), c.taken ? 1u : 0u);
        // A record already held comes as the held instance either way.
        if (const auto at = c.expected.indexOf("145"); at >= 0 && size_t(at) < page.size()) {
            EXPECT_EQ(page[size_t(at)], held);
        }
        // Taken once: the same page asked again is read as usual.
        EXPECT_EQ(texts(box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), c.askBefore, 3)),
                  c.expected);
        EXPECT_EQ(box->prefetchHits(), c.taken ? 1u : 0u);
        closeAll();
        fill("");
    }

    // Another read in between (the list's own span) leaves it for the page it is.
    {
        auto box = open<Note>("ahead");
        box->prefetchGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 3);
        EXPECT_EQ(box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), 200).size(), 100u);
        EXPECT_EQ(texts(box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 3)),
                  QStringList({"149", "147", "145"}));
        EXPECT_EQ(box->prefetchHits(), 1u);
    }
    closeAll();

    // A file deleted and made again under the same name is read afresh, not
    // through the worker's connection to the old one.
    {
        auto box = open<Note>("ahead");
        box->prefetchGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 1);
        EXPECT_EQ(texts(box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 1)),
                  QStringList({"149"}));
    }
    closeAll();
    for (const QString &f : QDir(dir.path()).entryList({"ahead*"}, QDir::Files)) QFile::remove(dir.filePath(f));
    fill(" again");
    auto box = open<Note>("ahead");
    box->prefetchGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 1);
    EXPECT_EQ(texts(box->valuesInGroupBetween("odd", std::numeric_limits<qint64>::min(), 150, 1)),
              QStringList({"149 again"}));
    EXPECT_EQ(box->prefetchHits(), 1u);

    // Closed, the box leaves its file whole: the worker's connection went
    // first, so the box's own could fold its log back in and remove it.
    closeAll();
    EXPECT_TRUE(QDir(dir.path()).entryList({"ahead*-wal"}, QDir::Files).isEmpty());
}

TEST_F(BoxTest, RecordThatCannotBeConvertedIsLoggedAndNotStored)
{
    auto box = open<Note>("failing");
    kxtest::await(box->put("k", note("", 1, "kept")));
    auto bad = note("", 2, "unwritable");
    kxtest::await(box->put("k", bad)); // does not throw
    kxtest::await(box->put("new", bad));
    EXPECT_EQ(severe(), QStringList({"NoteAdapter.error: cannot convert", "NoteAdapter.data: unwritable",
                                     "NoteAdapter.error: cannot convert", "NoteAdapter.data: unwritable"}));
    EXPECT_EQ(box->get("k")->text, "kept");
    EXPECT_FALSE(box->containsKey("new"));
    closeAll();
    EXPECT_EQ(open<Note>("failing")->get("k")->text, "kept");
}

TEST_F(BoxTest, UnreadableEntryReadsAbsent)
{
    {
        auto notes = open<Note>("mixed");
        kxtest::await(notes->put("good", note("", 1, "good")));
        kxtest::await(notes->put("other", note("", 2, "other")));
    }
    closeAll();
    // Damage one entry behind the store's back: a value of another record type.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(BoxStore::instance().boxPath("mixed").toUtf8(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE entries SET type = 0 WHERE key = 'other'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO entries (key, type, value) VALUES ('torn', 200, x'0300')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto box = open<Note>("mixed");
    EXPECT_EQ(box->get("other"), nullptr);
    EXPECT_EQ(box->get("torn"), nullptr);
    EXPECT_EQ(texts(box->values()), QStringList({"good"}));
    EXPECT_EQ(severe().size(), 4); // each read of each bad entry
    EXPECT_TRUE(severe().front().contains("record type 0"));
}

TEST_F(BoxTest, DamagedFileIsSetAsideAndBoxStartsEmpty)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> damage;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString &path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'x'));
         }},
        {"a database of another layout",
         [](const QString &path) {
             sqlite3 *db = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE entries (k, v)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
        // Our layout number over a table without the group columns: told
        // at opening, though reads by key alone would still work.
        {"our layout number, another table",
         [](const QString &path) {
             sqlite3 *db = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db,
                                    "CREATE TABLE entries (key PRIMARY KEY NOT NULL, type INTEGER, value BLOB);"
                                    "PRAGMA user_version = 1",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        const QString name = QString("damaged %1").arg(c.name);
        const QString path = BoxStore::instance().boxPath(name);
        c.damage(path);
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();

        auto box = open<Json>(name);
        EXPECT_EQ(box->length(), 0);
        kxtest::await(box->put("k", val(1)));
        EXPECT_EQ(severe().size(), 1);
        const QStringList aside = QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".corrupt-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(aside.front()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
    }
}

TEST_F(BoxTest, FileThatCannotBeOpenedIsSetAside)
{
    const QString path = BoxStore::instance().boxPath("blocked");
    ASSERT_TRUE(QDir().mkpath(path + "/inside")); // a folder where the file should be
    auto box = open<Json>("blocked");
    kxtest::await(box->put("k", val(1)));
    EXPECT_TRUE(QFileInfo(path).isFile());
    ASSERT_EQ(severe().size(), 1);
    const QStringList aside = QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo(dir.filePath(aside.front() + "/inside")).isDir()); // kept, not deleted
}

// A box opened for its first use leaves the disk alone until then, and
// from then on is the same box as one opened at once.
TEST_F(BoxTest, BoxOpenedOnFirstUseAnswersAsAnyOther)
{
    using Opening = BoxStore::Opening;
    auto &store = BoxStore::instance();
    {
        auto first = open<Json>("first");
        kxtest::await(first->put("k", val(7)));
        closeAll();
    }
    struct Case {
        const char *name;
        std::function<void(Box<Json> &)> use;
        QStringList keys; // what the box holds after the use
    };
    const Case cases[] = {
        {"read", [](Box<Json> &b) { EXPECT_EQ(*b.get("k"), Json(7)); }, {"k"}},
        {"write", [](Box<Json> &b) { kxtest::await(b.put("w", val(1))); }, {"k", "w"}},
        {"count", [](Box<Json> &b) { EXPECT_EQ(b.length(), 1); }, {"k"}},
        {"opened by the store", [&](Box<Json> &) { store.openPending(); }, {"k"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = kxtest::await(store.openBox<Json>("first", Opening::onFirstUse));
        EXPECT_TRUE(box->isOpen());
        EXPECT_FALSE(box->isOpenedOnDisk());
        EXPECT_FALSE(QFileInfo::exists(box->path() + "-wal"));
        EXPECT_EQ(kxtest::await(store.openBox<Json>("FIRST")), box);
        c.use(*box);
        EXPECT_TRUE(box->isOpenedOnDisk());
        EXPECT_EQ(keyTexts(box->keys()), c.keys);
        closeAll();
        if (c.keys.contains("w")) {
            kxtest::await(open<Json>("first")->deleteKey("w"));
            closeAll();
        }
    }

    // Never used: no file is made, closing writes nothing.
    auto unused = kxtest::await(store.openBox<Json>("unused", Opening::onFirstUse));
    closeAll();
    EXPECT_FALSE(unused->isOpen());
    EXPECT_FALSE(QFileInfo::exists(store.boxPath("unused")));

    // A damaged file is set aside on the first use, as on opening.
    const QString path = store.boxPath("damaged later");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    clearLog();
    auto damaged = kxtest::await(store.openBox<Json>("damaged later", Opening::onFirstUse));
    EXPECT_TRUE(severe().isEmpty());
    EXPECT_EQ(damaged->length(), 0);
    EXPECT_EQ(severe().size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".corrupt-*"}).size(), 1);

    // A file that cannot be made at all: the use throws, the box is closed,
    // and writes queued before it are reported, not lost silently.
    BoxStore::instance().init(dir.filePath("gone"));
    auto lost = kxtest::await(store.openBox<Json>("lost", Opening::onFirstUse));
    ASSERT_TRUE(QDir(dir.filePath("gone")).removeRecursively());
    EXPECT_THROW(lost->get("k"), kx::KxException);
    EXPECT_FALSE(lost->isOpen());
    auto queued = kxtest::await(store.openBox<Note>("queued", Opening::onFirstUse));
    clearLog();
    kxtest::await(queued->put("k", note("g", 1, "kept?")));
    QStringList logged;
    for (const auto &r : kx::Utils::records()) logged << r.message;
    EXPECT_TRUE(logged.contains("NoteAdapter.data: kept?")) << logged.join('\n').toStdString();
}

TEST_F(BoxTest, MissingFolderIsNotPaperedOver)
{
    BoxStore::instance().init(dir.filePath("gone"));
    ASSERT_TRUE(QDir(dir.filePath("gone")).removeRecursively());
    EXPECT_THROW(open<Json>("any"), kx::KxException);
    EXPECT_TRUE(severe().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

TEST_F(BoxTest, NamesAndKeysNeverBecomeSqlOrPaths)
{
    const QString names[] = {"../outside", "x'; DROP TABLE entries; --", "a/b\\c", "..", "CLOUD_KAVENDRIX"};
    for (const QString &name : names) {
        auto box = open<Json>(name);
        kxtest::await(box->put("'); DELETE FROM entries; --", val(name.toStdString())));
        kxtest::await(box->put("k", val(1)));
        EXPECT_EQ(box->length(), 2) << name.toStdString();
        const QFileInfo file(box->path());
        EXPECT_EQ(file.absolutePath(), QDir(dir.path()).absolutePath()) << name.toStdString();
    }
    // Names are case-insensitive.
    EXPECT_EQ(open<Json>("cloud_kavendrix"), open<Json>("CLOUD_KAVENDRIX"));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("../outside.box")));
}

TEST_F(BoxTest, RegistryAndOpeningRules)
{
    auto &store = BoxStore::instance();
    // Type numbers and record types are each taken once.
    struct OtherNote : NoteAdapter {
        int typeId() const override { return 201; }
    };
    struct SameNumber : kx::BoxAdapter<QString> {
        int typeId() const override { return 200; }
        std::shared_ptr<QString> read(kx::BoxReader &) const override { return nullptr; }
        void write(kx::BoxWriter &, QString &) const override {}
    };
    EXPECT_THROW(store.registerAdapter(std::make_shared<NoteAdapter>()), kx::KxException);
    EXPECT_THROW(store.registerAdapter(std::make_shared<OtherNote>()), kx::KxException);
    EXPECT_THROW(store.registerAdapter(std::make_shared<SameNumber>()), kx::KxException);
    EXPECT_TRUE(store.isAdapterRegistered(200));
    EXPECT_FALSE(store.isAdapterRegistered(201));

    // No adapter, another record type, a closed box.
    EXPECT_THROW(open<QString>("strings"), kx::KxException);
    auto notes = open<Note>("n");
    EXPECT_EQ(open<Note>("N"), notes);
    EXPECT_THROW(open<Json>("n"), kx::KxException);
    kxtest::await(notes->close());
    EXPECT_FALSE(store.isBoxOpen("n"));
    EXPECT_THROW(notes->get("k"), kx::KxException);
    EXPECT_NE(open<Note>("n"), notes);

    // Before init.
    BoxStore::reset();
    EXPECT_THROW(open<Json>("x"), kx::KxException);
}
