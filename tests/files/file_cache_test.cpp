/*
 * Checks how FileCacheManager downloads files into its folder, finds them again through its index,
 * and drops them by number and age. Tests load through getSingleFile(), which gives a path or
 * throws, or through getFileStream(), whose signals tell of progress and the end. requestsFor()
 * shows whether a load was answered from the cache or by the server. advance() stands for passing
 * time, downloadMode makes the server hold, slow, cut or refuse a reply, and reset() drops the
 * manager so that the next cache() call starts again from the index on disk.
 */
#include "files_fixture.h"

#include <QCryptographicHash>
#include <csignal>
#include <sys/resource.h>

using namespace filestest;
using kx::FileCacheManager;

namespace {

class FileCacheTest : public FilesFixture {
protected:
    // Waits until the download is over. A KxException passes through, and failureOf() turns it
    // into its text.
    QString load(const QString &url) { return kxtest::await(cache().getSingleFile(url)); }

    // The failure text of loading `url`, "" when it loaded.
    QString failureOf(const QString &url)
    {
        try {
            load(url);
        } catch (const kx::KxException &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Files with neighbouring numbers get different letters; from n = 26 the letters repeat (0 and
    // 26 both give 'a'), so it is the file id that tells files apart.
    QByteArray bytes(int n, qsizetype size = 64) { return QByteArray(size, char('a' + n % 26)); }
};

TEST_F(FileCacheTest, ASecondLoadIsACacheHitAlsoUnderANewToken)
{
    const QString url = serverFile(fileId(1), "first file");
    const QString path = load(url);
    // One request after the first load is the base for the counts below: a cache hit leaves the
    // number as it is.
    EXPECT_EQ(requestsFor(fileId(1)), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first file"));
    EXPECT_TRUE(path.startsWith(cacheFolder()));

    EXPECT_EQ(load(url), path);
    // A new sign-in changes the token in the address, not the file.
    kx::Data::authInfo()->token = server.state().issueToken(kUserId);
    // The address is built anew with the new token. The same path and an unchanged count show that
    // the token is no part of a file's identity.
    EXPECT_EQ(load(kx::FileAPI::instance().getFileUrl(fileId(1))), path);
    EXPECT_EQ(requestsFor(fileId(1)), 1);
    // Another zoom is another file.
    load(kx::FileAPI::instance().getFileUrl(fileId(1), QStringLiteral("Small")));
    // requestsFor() counts by file id whatever the zoom, so the Small copy makes it 2.
    EXPECT_EQ(requestsFor(fileId(1)), 2);
}

TEST_F(FileCacheTest, KeysKeepTheIdentityAndDropSecrets)
{
    // Token, token and AuthToken are dropped and the remaining items are put in order. The first
    // two addresses differ in token and item order and still share one key; an address without a
    // query is its own key.
    struct Case {
        const char *url;
        const char *key;
    } cases[] = {
        {"https://h:1/a?Token=SECRET&FileID=x&Zoom=Medium", "https://h:1/a?FileID=x&Zoom=Medium"},
        {"https://h:1/a?Zoom=Medium&FileID=x&token=other", "https://h:1/a?FileID=x&Zoom=Medium"},
        {"https://h:1/a?FileID=x&ver=2&ProfileItemID=p&AuthToken=SECRET",
         "https://h:1/a?FileID=x&ProfileItemID=p&ver=2"},
        {"https://tiles.example/7/63/42.png", "https://tiles.example/7/63/42.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FileCacheManager::cacheKey(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.key));
    }
}

TEST_F(FileCacheTest, TheHundredAndFirstEntryEvictsTheLeastRecentlyUsed)
{
    QStringList urls;
    QStringList paths;
    // Puts one file more on the server than the cache may hold; the next loop loads all but the
    // last.
    for (int n = 0; n <= FileCacheManager::kMaxObjects; ++n) urls << serverFile(fileId(n), bytes(n));
    for (int n = 0; n < FileCacheManager::kMaxObjects; ++n) {
        paths << load(urls[n]);
        // Gives each entry its own time of use, so there is one clear least recently used entry.
        advance(1000);
    }
    EXPECT_EQ(cache().entryCount(), FileCacheManager::kMaxObjects);
    // Using the oldest makes the second oldest the least recently used.
    ASSERT_TRUE(cache().cachedFile(urls[0]).has_value());
    // The one entry too many. urls[0] was just used through cachedFile(), so urls[1] has to go.
    load(urls[FileCacheManager::kMaxObjects]);

    EXPECT_EQ(cache().entryCount(), FileCacheManager::kMaxObjects);
    EXPECT_FALSE(FileCacheManager::getCacheFilePath(urls[1]).has_value());
    // Eviction takes the file from the disk as well as the entry from the index.
    EXPECT_FALSE(QFileInfo::exists(paths[1]));
    EXPECT_TRUE(FileCacheManager::getCacheFilePath(urls[0]).has_value());
    EXPECT_TRUE(FileCacheManager::getCacheFilePath(urls[2]).has_value());
    // Stands after the checks on urls[0] and urls[2], because bringing urls[1] back into a full
    // cache pushes out another entry.
    load(urls[1]);
    EXPECT_EQ(requestsFor(fileId(1)), 2);
    // Still the one request of the first loop, so urls[0] was kept all along.
    EXPECT_EQ(requestsFor(fileId(0)), 1);
}

TEST_F(FileCacheTest, AnEntryUnusedForSevenDaysIsFetchedAgain)
{
    struct Case {
        qint64 idleMs;
        // The limit itself still counts as fresh: idle for exactly kStalePeriodMs is a hit, one
        // millisecond more is a new download.
        int requests;
    } cases[] = {
        {FileCacheManager::kStalePeriodMs, 1},
        {FileCacheManager::kStalePeriodMs + 1, 2},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idleMs);
        // A new file id for each case, so its count starts at zero.
        ++n;
        const QString url = serverFile(fileId(n), bytes(n));
        load(url);
        advance(c.idleMs);
        load(url);
        EXPECT_EQ(requestsFor(fileId(n)), c.requests);
    }
}

TEST_F(FileCacheTest, TenDownloadsRunAtOnceAndTheEleventhWaits)
{
    // The server keeps its replies back, so started downloads stay active long enough to be
    // counted.
    endpoints().downloadMode.hold = true;
    std::vector<kx::FileStream *> streams;
    QObject owner;
    int done = 0;
    // The <= starts one download more than may run at once.
    for (int n = 0; n <= FileCacheManager::kMaxParallel; ++n) {
        auto *s = cache().getFileStream(serverFile(fileId(n), bytes(n)), &owner);
        QObject::connect(s, &kx::FileStream::fileReady, &owner, [&done] { ++done; });
        streams.push_back(s);
    }
    ASSERT_TRUE(waitFor([&] { return endpoints().heldDownloads() == FileCacheManager::kMaxParallel; }));
    // Gives a request sent beyond the limit the chance to arrive before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(endpoints().heldDownloads(), FileCacheManager::kMaxParallel);
    EXPECT_EQ(cache().activeDownloads(), FileCacheManager::kMaxParallel);
    EXPECT_EQ(cache().waitingDownloads(), 1);
    // The last file has not been asked for at all; it waits inside the cache and not at the
    // server.
    EXPECT_EQ(requestsFor(fileId(FileCacheManager::kMaxParallel)), 0);

    // One finished download frees one place, and the waiting one takes it.
    endpoints().releaseDownloads(1);
    ASSERT_TRUE(waitFor([&] { return requestsFor(fileId(FileCacheManager::kMaxParallel)) == 1; }));
    EXPECT_EQ(cache().waitingDownloads(), 0);
    // Switched off before the rest are released, so a request that comes in later is answered
    // without waiting.
    endpoints().downloadMode.hold = false;
    endpoints().releaseDownloads();
    ASSERT_TRUE(waitFor([&] { return done == FileCacheManager::kMaxParallel + 1; }));
    EXPECT_EQ(cache().activeDownloads(), 0);
}

// The cache going (sign-out, the app's end) ends every running and waiting
// download as failed at once: before, their waiters stayed suspended for ever.
TEST_F(FileCacheTest, RunningAndWaitingDownloadsFailWhenTheCacheGoes)
{
    endpoints().downloadMode.hold = true;
    QObject owner;
    int failed = 0, ready = 0;
    for (int n = 0; n <= FileCacheManager::kMaxParallel; ++n) {
        auto *s = cache().getFileStream(serverFile(fileId(n), bytes(n)), &owner);
        QObject::connect(s, &kx::FileStream::failed, &owner, [&failed] { ++failed; });
        QObject::connect(s, &kx::FileStream::fileReady, &owner, [&ready] { ++ready; });
    }
    std::optional<QString> thrown;
    // The lambda captures nothing, because the closure is gone after this statement while the
    // coroutine is still suspended. The url is taken by value and lives in the coroutine's frame;
    // out refers to thrown, which outlives the wait.
    auto single = [](QString url, std::optional<QString> &out) -> QCoro::Task<> {
        try {
            co_await FileCacheManager::instance().getSingleFile(url);
        } catch (const kx::KxException &e) {
            out = QString::fromUtf8(e.what());
        }
    }(serverFile(fileId(99), bytes(99)), thrown);
    ASSERT_TRUE(waitFor([&] { return endpoints().heldDownloads() == FileCacheManager::kMaxParallel; }));
    // The one stream beyond the limit and the single load: kMaxParallel + 2 started, kMaxParallel
    // running.
    EXPECT_EQ(cache().waitingDownloads(), 2);

    FileCacheManager::reset();
    // Checked with no wait in between, so the failed signals have to come from inside reset(). The
    // single load is not counted here, as it reports through its exception.
    EXPECT_EQ(failed, FileCacheManager::kMaxParallel + 1);
    EXPECT_EQ(ready, 0);
    // The stream's waiter resumes on the next turn.
    ASSERT_TRUE(waitFor([&] { return thrown.has_value(); }));
    EXPECT_EQ(*thrown, "Download failed");
    endpoints().downloadMode.hold = false;
    // Lets go of the replies the server still holds, although nobody waits for them any more.
    endpoints().releaseDownloads();
}

TEST_F(FileCacheTest, RequestsOfOneFileShareOneDownload)
{
    // Held back so that all three requests are made while the download is still running; otherwise
    // the later ones could be plain cache hits.
    endpoints().downloadMode.hold = true;
    const QString url = serverFile(fileId(1), "shared");
    QObject owner;
    QStringList got;
    for (int i = 0; i < 3; ++i)
        QObject::connect(cache().getFileStream(url, &owner), &kx::FileStream::fileReady, &owner,
                         [&got](const QString &p) { got << p; });
    ASSERT_TRUE(waitFor([&] { return endpoints().heldDownloads() == 1; }));
    endpoints().releaseDownloads();
    ASSERT_TRUE(waitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(requestsFor(fileId(1)), 1);
    // All three paths equal the first, so the waiters share one file and not just one request.
    EXPECT_EQ(got.count(got.first()), 3);
}

TEST_F(FileCacheTest, TheIndexSurvivesARestart)
{
    QStringList urls;
    for (int n = 0; n < 3; ++n) {
        urls << serverFile(fileId(n), bytes(n));
        load(urls.last());
    }
    // Stands in for the restart: what the next cache() call knows can come just from the disk.
    FileCacheManager::reset();
    EXPECT_EQ(cache().entryCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(FileCacheManager::getCacheFilePath(urls[n]).has_value());
        load(urls[n]);
        // The count stays at the one request made before the reset, so the load was answered from
        // the file on disk.
        EXPECT_EQ(requestsFor(fileId(n)), 1);
    }
}

TEST_F(FileCacheTest, ABrokenIndexStartsEmptyWithOneWarning)
{
    const QString url = serverFile(fileId(1), "kept");
    const QString path = load(url);
    // The name of a file that really is in the cache folder, used by the one entry that must be
    // accepted.
    const QString own = QFileInfo(path).fileName();
    struct Case {
        const char *what;
        QByteArray index;
        int entries;
        // The warning is for an index that cannot be read as a whole. Single entries that point
        // out of the folder or to a missing file are left out without one.
        bool warned;
    } cases[] = {
        {"not JSON", "{{{ not json", 0, true},
        {"wrong shape", R"({"entries": {"key": 1}})", 0, true},
        {"a name that leaves the folder",
         R"({"entries":[{"key":"k","file":"../../support/KLEMCache.json","touched":1765432100000}]})", 0, false},
        {"a file that is gone",
         R"({"entries":[{"key":"k","file":")" + QByteArray(40, 'a') + R"(","touched":1765432100000}]})", 0, false},
        {"a good entry", R"({"entries":[{"key":"k","file":")" + own.toUtf8() + R"(","touched":1765432100000}]})", 1,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The manager goes before the index is overwritten, so the cache() call below is the first
        // to read the new bytes.
        FileCacheManager::reset();
        QFile f(indexPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.index);
        f.close();
        // Emptied just before the index is read, so a warning from an earlier case is not counted
        // again.
        log.clear();
        EXPECT_EQ(cache().entryCount(), c.entries);
        EXPECT_EQ(log.filter(QStringLiteral("index could not be read")).size(), c.warned ? 1 : 0);
    }
    // The cache still works and writes a good index.
    FileCacheManager::reset();
    // Without an index the new manager starts with no entries, so the single entry found after the
    // next reset() was written by this load.
    QFile::remove(indexPath());
    load(url);
    FileCacheManager::reset();
    EXPECT_EQ(cache().entryCount(), 1);
}

TEST_F(FileCacheTest, FailuresGiveFixedTextsAndLeaveNothingBehind)
{
    struct Case {
        const char *what;
        kx::testserver::DownloadMode mode;
        QString text;
    } cases[] = {
        {"not found", {404}, QStringLiteral("Download failed (404)")},
        {"server error", {500}, QStringLiteral("Download failed (500)")},
        {"cut", {0, 0, 0, false, 100}, QStringLiteral("Download failed")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        endpoints().downloadMode = c.mode;
        const QString url = serverFile(fileId(++n), QByteArray(4096, 'x'));
        // The text holds the status if there was one and nothing of the address.
        EXPECT_EQ(failureOf(url), c.text);
        EXPECT_FALSE(FileCacheManager::getCacheFilePath(url).has_value());
    }
    EXPECT_EQ(cache().entryCount(), 0);
    // Hidden files are listed too, so a part left under a dotted name would also be found.
    EXPECT_TRUE(QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FileCacheTest, ProgressReachesTheWholeAndACutReportsFailure)
{
    QObject owner;
    // 40000 bytes in chunks of 4096 make ten chunks, sent 20 ms apart, so progress comes in
    // several steps and not all at once.
    endpoints().downloadMode.chunkSize = 4096;
    endpoints().downloadMode.chunkDelayMs = 20;
    struct Case {
        const char *what;
        bool noLength;
        // -1 stands for a reply that is not cut.
        qsizetype cutAfter;
    } cases[] = {{"with a length", false, -1}, {"without one", true, -1}, {"cut", false, 10000}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        endpoints().downloadMode.noLength = c.noLength;
        endpoints().downloadMode.cutAfter = c.cutAfter;
        QList<std::pair<qint64, qint64>> reports;
        QString file;
        QString failure;
        bool socketFailure = false;
        bool completed = false;
        auto *s = cache().getFileStream(serverFile(fileId(++n), QByteArray(40000, 'p')), &owner);
        QObject::connect(s, &kx::FileStream::progress, &owner, [&](qint64 r, qint64 t) { reports.append({r, t}); });
        // The handlers write to variables of this round, so the round waits for completed before
        // it ends. A good download gives a path, a failed one a text and the flag.
        QObject::connect(s, &kx::FileStream::completed, &owner, [&](const QString &p, const QString &m, bool sf) {
            file = p;
            failure = m;
            socketFailure = sf;
            completed = true;
        });
        ASSERT_TRUE(waitFor([&] { return completed; }));
        ASSERT_FALSE(reports.isEmpty());
        if (c.cutAfter >= 0) {
            EXPECT_TRUE(file.isEmpty());
            EXPECT_EQ(failure, QStringLiteral("Download failed"));
            // A connection that breaks off sets the flag, which is how a listener can tell this
            // end from others with the same text.
            EXPECT_TRUE(socketFailure);
            // The checks below are on the final totals, which a cut transfer does not reach.
            continue;
        }
        EXPECT_GT(reports.size(), 2);
        EXPECT_EQ(reports.last().first, 40000);
        // Without a length from the server the total stays -1 to the end, while the received count
        // still reaches 40000.
        EXPECT_EQ(reports.last().second, c.noLength ? -1 : 40000);
        EXPECT_FALSE(file.isEmpty());
    }
}

TEST_F(FileCacheTest, NoFileOrLogLineHoldsTheToken)
{
    QStringList urls;
    for (int n = 0; n < 3; ++n) urls << serverFile(fileId(n), bytes(n), QStringLiteral("a.png"), "image/png");
    for (const QString &url : urls) load(url);
    // The two failures are made for what they write to the log; their texts are not needed here.
    endpoints().downloadMode.status = 404;
    failureOf(serverFile(fileId(7), "x"));
    endpoints().downloadMode = {0, 0, 0, false, 10};
    failureOf(serverFile(fileId(8), QByteArray(4096, 'y')));
    // Shows that the token really was in the addresses, without which the searches below could not
    // find anything wrong.
    ASSERT_TRUE(urls.first().contains(token));

    EXPECT_EQ(filesHolding(cacheFolder(), token), QStringList());
    // The index lies in a folder of its own, so it is searched separately.
    EXPECT_EQ(filesHolding(indexFolder(), token), QStringList());
    EXPECT_FALSE(log.isEmpty()); // the failures were logged
    EXPECT_EQ(log.filter(token), QStringList());
    // The records kept by Utils are a second place for messages besides the test's log.
    for (const auto &record : kx::Utils::records()) EXPECT_FALSE(record.message.contains(token));
}

TEST_F(FileCacheTest, AFullDiskFailsThatDownloadAndKeepsTheIndex)
{
    // Loaded first, so there is an index and a file that the failing download could damage.
    const QString kept = serverFile(fileId(1), "small");
    load(kept);
    QFile index(indexPath());
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray before = index.readAll();
    index.close();

    // The system refuses every byte past 64 KB, as a full disk does.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error, which the cache then has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Just the soft limit is lowered. The hard one stays, so the process may raise its own limit
    // again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 256 KB against a limit of 64 KB, so the write breaks off partway through the file.
    const QString failure = failureOf(serverFile(fileId(2), QByteArray(256 * 1024, 'z')));
    // Put back before the first check, because the limit holds for the whole process and a failed
    // assertion would leave the function with it still set.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(failure, QStringLiteral("Cannot save the file"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the failed download did not rewrite the index even in part.
    EXPECT_EQ(index.readAll(), before);
    EXPECT_EQ(cache().entryCount(), 1);
    EXPECT_TRUE(FileCacheManager::getCacheFilePath(kept).has_value());
    // No unfinished part is left in the folder under its .download name.
    EXPECT_TRUE(QDir(cacheFolder()).entryList({QStringLiteral("*.download")}, QDir::Files).isEmpty());
}

} // namespace
