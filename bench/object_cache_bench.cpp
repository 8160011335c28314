// The object cache against the stand-in server on loopback (same process):
//  - getLazyObjects for 1,000 ids of which 500 are cached (the other 500 come
//    in one request and are stored), each round starting with the same half
//    cached;
//  - a walk over a 10,000-object own list in pages of 100 (each page stored,
//    the stored list extended).
// Beside them, in the same run, raw store reads with plain SQLite on the same
// files: 1,000 rows by key and all 10,000 rows, each decoded into objects.
// Prints the times and the ratios.
#include "bench_util.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/object_list.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "providers/api/api_provider.h"
#include "providers/api/object_api.h"
#include "registry.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;
using kx::testserver::TestServer;

namespace {

constexpr int kObjects = 10000;
constexpr int kLazy = 1000;
constexpr int kPage = 100;
constexpr int kRounds = 7;
const QString kMe = QStringLiteral("a1000000-0000-4000-8000-000000000001");
const QString kList = QStringLiteral("BIG_LIST");

// The base number has twelve digits and adding i never widens it, so the last group keeps the
// length a UUID needs: i = 42 gives 100000000042.
QString idOf(int i) { return QStringLiteral("0b1ec700-0000-4000-8000-%1").arg(100000000000LL + i); }

// Builds the server's record for object i from i alone, so repeated runs serve the same data. The
// description ends in i % 80 extra characters, none at i = 80 and 79 at i = 79, so the stored rows
// differ in size.
Json objectMap(int i)
{
    Json o = Json::object();
    o["ObjectID"] = ss(idOf(i));
    o["ObjectTypeID"] = "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d";
    o["ObjectOwnerID"] = ss(kMe);
    o["ParentID"] = "";
    o["Name"] = "Bucket " + std::to_string(i);
    o["Description"] = "A bucket of things, number " + std::to_string(i) + std::string(size_t(i % 80), 'x');
    o["Security"] = "private";
    o["Visible"] = 1;
    o["Latitude"] = 47.5 + i * 1e-4;
    o["Longitude"] = 8.5;
    o["Extension"] = {{"LocationAddress", "Street " + std::to_string(i)}};
    o["CreatedAt"] = 1765000000000LL + i;
    o["UpdatedAt"] = 1765000000000LL + i;
    return o;
}

template <typename Fn>
Stats timeRounds(Fn fn, int rounds = kRounds)
{
    return timeEach(rounds, fn);
}

// The ratio divides the medians, so one lucky round does not move it: a cache median of 6 ms
// against a raw median of 2 ms prints x3.0.
void line(const char *what, Stats ours, Stats plain)
{
    std::printf("%-44s cache %9.3f ms (median %9.3f) | raw store %8.3f ms (median %8.3f) | x%.1f\n", what, ours.best,
                ours.median, plain.best, plain.median, ours.median / plain.median);
}

// Holds the read-only connection for the raw reads. sqlite3_close refuses to close a connection
// that still has prepared statements, so main finalizes both of them before this object goes out
// of scope.
class Plain {
public:
    explicit Plain(const QString &path) { sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Plain() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TestServer::trustTestCa();
    TestServer server;
    Json ids = Json::array();
    // The id list follows the order of i, so the page at skip 200 covers objects 200 to 299.
    for (int i = 0; i < kObjects; ++i) {
        server.state().objects[ss(idOf(i))] = objectMap(i);
        ids.push_back(ss(idOf(i)));
    }
    server.state().addUser(kx::testserver::User(kMe, QStringLiteral("Me")));
    server.state().lists[ss(kMe)][ss(kList)] = ids;
    if (!server.listen()) {
        std::printf("the stand-in server does not listen\n");
        return 1;
    }
    Config::restUrl = server.restUrl();
    Data::authInfo()->token = server.state().issueToken(kMe);
    Data::authInfo()->uid = kMe;
    Data::setUser(ObjectModel::empty(kMe));

    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    CacheLookup::install(&ObjectService::lookup());
    ObjectService &objects = Registry::instance().objects();
    run(objects.init());

    // --- getLazyObjects: 1,000 ids, the even ones cached ---
    QStringList lazyIds, uncached;
    for (int i = 0; i < kLazy; ++i) {
        lazyIds << idOf(i);
        if (i % 2) uncached << idOf(i);
    }
    QStringList seed = lazyIds;
    // This fetch asks for all 1,000 ids, odd ones included. The loop below deletes the odd 500
    // again before it starts each timer, which is why it is written out and does not use
    // timeRounds.
    run(objects.serverGetObjects(seed, false, false, false));
    size_t got = 0;
    std::vector<double> lazyTimes;
    for (int r = 0; r < kRounds; ++r) {
        run(objects.deleteAll(uncached)); // the same half missing in every round
        QElapsedTimer t;
        t.start();
        // Adding up the sizes keeps the results in use, and the printed total exposes look-ups
        // that came back short: seven full rounds add 7,000.
        got += size_t(run(objects.getLazyObjects(lazyIds)).size());
        lazyTimes.push_back(msSince(t));
    }
    std::sort(lazyTimes.begin(), lazyTimes.end());
    // Of seven sorted times, index 7 / 2 = 3 is the fourth and so the median.
    const Stats lazy{lazyTimes.front(), lazyTimes[lazyTimes.size() / 2]};
    // The last round above loaded the missing half again and nothing is deleted here, so these
    // rounds measure hits alone.
    const Stats cachedOnly = timeRounds([&](int) { got += size_t(run(objects.getLazyObjects(lazyIds)).size()); });
    run(store.close());

    // --- a page walk over the whole list ---
    Registry::instance().renew<ObjectService>();
    run(Registry::instance().objects().init());
    // The service is looked up again after renew; the earlier objects reference must not be used
    // from here on.
    ObjectService &walker = Registry::instance().objects();
    // Without this the walk could meet the 1,000 objects that the first part stored.
    run(walker.clear());
    const auto pageOption = [](int skip) {
        ObjectListOption option;
        option.listName = kList;
        option.skip = skip;
        option.limit = kPage;
        option.includeOwner = true;
        option.includeParent = true;
        return option;
    };
    std::vector<double> pageTimes;
    QElapsedTimer walkTimer;
    walkTimer.start();
    for (int skip = 0; skip < kObjects; skip += kPage) {
        const ObjectListOption option = pageOption(skip);
        QElapsedTimer t;
        t.start();
        auto page = run(walker.serverGetObjectsOfList(option));
        pageTimes.push_back(msSince(t));
        got += page ? size_t(page->objectIDs.size()) : 0;
    }
    const double walk = msSince(walkTimer);
    std::sort(pageTimes.begin(), pageTimes.end());
    const qsizetype storedIds = walker.getObjectsOfList(kList) ? walker.getObjectsOfList(kList)->objectIDs.size() : 0;
    // One write of the full stored list (each page writes the list as it stands).
    const Stats listWrite = timeRounds([&](int) { run(walker.saveObjectList(walker.getObjectsOfList(kList))); });
    // The list writes above are the last use of the store. It is closed before the raw reader
    // opens the same file.
    run(store.close());

    // --- the same pages as bare requests: what the server and the transport cost ---
    std::vector<double> requestTimes;
    for (int skip = 0; skip < kObjects; skip += kPage) {
        const ObjectListOption option = pageOption(skip);
        QElapsedTimer t;
        t.start();
        // Goes to the API directly, past the service, so no page is stored. If the walk took 900
        // ms and these requests 600 ms, the cache's share is 300 ms.
        const APIResult result = run(ObjectAPI::instance().getObjectsOfListRequest(option));
        requestTimes.push_back(msSince(t));
        got += result.success ? 1 : 0;
    }
    double requestsTotal = 0;
    for (double v : requestTimes) requestsTotal += v;
    std::sort(requestTimes.begin(), requestTimes.end());

    // --- raw store reads of the same rows ---
    Plain plain(store.boxPath(QStringLiteral("object_") + kMe));
    sqlite3_stmt *byKey = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT value FROM entries WHERE key = ?1", -1, &byKey, nullptr);
    const Stats rawLazy = timeRounds([&](int) {
        for (const QString &id : lazyIds) {
            const std::string key = ss(id);
            // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so key has to
            // live until the step is done. It does, and the next pass binds a new key before it
            // steps again.
            sqlite3_bind_text(byKey, 1, key.data(), int(key.size()), SQLITE_STATIC);
            if (sqlite3_step(byKey) == SQLITE_ROW) {
                // The view points into SQLite's own memory, which is valid until the statement is
                // stepped, reset or finalized. The row is therefore decoded into an object before
                // the reset, which also gives the raw side the same decoding work to pay for.
                const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(byKey, 0)),
                                       sqlite3_column_bytes(byKey, 0));
                got += ObjectModel::fromJson(boxcodec::decode(v))->name.isEmpty() ? 0 : 1;
            }
            // A statement that has been stepped must be reset before it accepts a new binding.
            // Without this the next id could not be bound.
            sqlite3_reset(byKey);
        }
    });
    sqlite3_finalize(byKey);
    sqlite3_stmt *all = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT value FROM entries", -1, &all, nullptr);
    const Stats rawAll = timeRounds(
        [&](int) {
            while (sqlite3_step(all) == SQLITE_ROW) {
                const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(all, 0)),
                                       sqlite3_column_bytes(all, 0));
                got += ObjectModel::fromJson(boxcodec::decode(v))->name.isEmpty() ? 0 : 1;
            }
            // Rewinds the scan so that the next of the three rounds starts at the first row again.
            sqlite3_reset(all);
        },
        3);
    sqlite3_finalize(all);

    std::printf("\nobjects read or loaded: %zu\n", got);
    line("getLazyObjects: 1,000 ids, 500 cached", lazy, rawLazy);
    line("getLazyObjects: 1,000 ids, all cached (held)", cachedOnly, rawLazy);
    // The page times are sorted, so the last one is the slowest. The ratio sets the whole walk,
    // requests included, against one raw pass over the rows.
    std::printf(
        "%-44s cache %9.3f ms total, page median %7.3f ms, worst %7.3f ms | raw store (all rows) %8.3f ms | x%.1f\n",
        "list walk: 10,000 objects in pages of 100", walk, pageTimes[pageTimes.size() / 2], pageTimes.back(),
        rawAll.median, walk / rawAll.median);
    std::printf("%-44s       %9.3f ms total, page median %7.3f ms: the cache's own share is the difference\n",
                "  the same pages as bare requests", requestsTotal, requestTimes[requestTimes.size() / 2]);
    std::printf("stored list holds %lld ids; one write of it %7.3f ms (median %7.3f)\n",
                static_cast<long long>(storedIds), listWrite.best, listWrite.median);
    // Runs while the application and the server still exist; both are destroyed when main returns.
    APIProvider::reset();
    return 0;
}
