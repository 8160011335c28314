// A writer killed at random moments: every reopen succeeds and holds a prefix
// of what was written, at least everything the writer saw committed.
#include "spawn.h"
#include "store_test_util.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>

using kx::Json;

namespace {

// The parent test starts this same binary again with a filter that selects the child test, passing
// the box folder in this environment variable. The child appends numbered records without end and
// prints a running count after each awaited batch. The parent reads those lines, kills the child,
// then opens the folder itself and checks the box against the last count read. The folder outlives
// the rounds, so each child continues from what the previous one left.
const char *const kDirVar = "KX_BOX_CRASH_DIR";
const char *const kBox = "crash";

// Zero padding makes text order match numeric order, so position i in keys() must be record i;
// unpadded, r10 would sort before r9.
QString keyOf(qint64 seq) { return QString("r%1").arg(seq, 8, 10, QChar('0')); }

std::string digest(const std::string &s)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}

Json recordOf(qint64 seq, QRandomGenerator &rng)
{
    const std::string payload(rng.bounded(0, 3000), char('a' + seq % 26));
    return Json{{"seq", seq}, {"payload", payload}, {"digest", digest(payload)}};
}

} // namespace

// The child: runs only when the crash test starts it.
TEST(BoxCrashChild, WriteUntilKilled)
{
    const QString folder = qEnvironmentVariable(kDirVar);
    // Without the variable, an ordinary run of all tests would enter the endless loop below.
    if (folder.isEmpty()) GTEST_SKIP() << "started by BoxCrash.KilledWriterLeavesPrefix";
    kx::BoxStore::instance().init(folder);
    auto box = kxtest::await(kx::BoxStore::instance().openBox<Json>(kBox));
    // Records are numbered from 0 without gaps, so the length is the next free number: 42 entries
    // end at r00000041.
    qint64 next = box->length();
    QRandomGenerator rng(quint32(QCoreApplication::applicationPid()));
    while (true) {
        // Batches of various sizes, some as single writes left to the commit of the turn.
        const int n = rng.bounded(1, 60);
        if (rng.bounded(2)) {
            std::vector<kx::Box<Json>::Entry> batch;
            for (int i = 0; i < n; ++i, ++next)
                batch.push_back({keyOf(next), std::make_shared<Json>(recordOf(next, rng))});
            kxtest::await(box->putAll(std::move(batch)));
        } else {
            for (int i = 0; i < n; ++i, ++next)
                kx::spawn(box->put(keyOf(next), std::make_shared<Json>(recordOf(next, rng))));
            kxtest::await(box->flush());
        }
        // The count is exclusive: "committed 42" vouches for records 0 to 41.
        std::printf("committed %lld\n", (long long)next);
        // Output to a pipe is buffered, so unflushed lines would leave the parent waiting.
        std::fflush(stdout);
    }
}

TEST(BoxCrash, KilledWriterLeavesPrefix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kx::BoxStore::reset();
    QRandomGenerator rng(20240611);
    qint64 total = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVar, dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=BoxCrashChild.WriteUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());

        // Kill after a random number of commits, at whatever the child is doing then.
        const int commits = rng.bounded(1, 40);
        qint64 committed = -1;
        QByteArray out;
        int seen = 0;
        while (seen < commits) {
            ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
            out += child.readAllStandardOutput();
            qsizetype nl;
            // A read may end inside a line; the unfinished tail stays in out for the next read.
            while ((nl = out.indexOf('\n')) >= 0) {
                const QByteArray line = out.left(nl);
                out.remove(0, nl + 1);
                if (line.startsWith("committed ")) {
                    committed = line.mid(10).toLongLong();
                    ++seen;
                }
            }
        }
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(20000));

        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        auto box = kxtest::await(kx::BoxStore::instance().openBox<Json>(kBox));
        const auto keys = box->keys();
        // More than the reported count is fine, since the child may commit another batch before
        // the kill lands.
        ASSERT_GE(qint64(keys.size()), committed);
        ASSERT_GE(qint64(keys.size()), total);
        for (qint64 i = 0; i < qint64(keys.size()); ++i) {
            // Also catches holes: were record 5 missing, r00000006 would stand at index 5.
            ASSERT_EQ(keys[i].toString(), keyOf(i));
            auto v = box->get(keys[i]);
            ASSERT_TRUE(v);
            ASSERT_EQ(kx::json::readInt(*v, "seq"), i);
            ASSERT_EQ((*v)["digest"].get<std::string>(), digest((*v)["payload"].get<std::string>()));
        }
        total = qint64(keys.size());
        kx::BoxStore::reset();
    }
    EXPECT_GT(total, 0);
}
