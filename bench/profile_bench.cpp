// The own profile with a board and 1,000 profile items, opened from a warm
// cache (the stored view) to its first painted page, beside the same screen
// for a user whose profile holds nothing (what the frame, the board and the
// person block cost either way): the difference is set against a raw SQLite
// read of the stored view (with its JSON parsed) plus one paint of a plain
// QListView of the same rows. Resident memory and the heap in use are
// printed after the first and the last round (flat: nothing kept from one
// opening to the next); "trace" after the number of rounds prints them after
// every round. The stand-in server answers the reloads.
#include "bench_util.h"
#include "raw_box_read.h"

#include "blocs/object/object_view_bloc.h"
#include "config/config.h"
#include "endpoint_handlers.h"
#include "handler_util.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "registry.h"
#include "server_state.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_server.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/profiles/object_profile_view.h"
#include "views/screens/profiles/profile_screen.h"

#include <QApplication>
#include <QDirIterator>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kProfileBenchItems = 1000;
constexpr int kProfileBenchRounds = 9; // more with a number as the first argument
const QString kProfileBenchFull = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e80");
const QString kProfileBenchEmpty = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e81");
const QString kProfileBenchFullProfile = QStringLiteral("e8000000-0000-4000-8000-000000000001");
const QString kProfileBenchEmptyProfile = QStringLiteral("e8000000-0000-4000-8000-000000000002");
const char *const kProfileBenchProfileType = "6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f";
const char *const kProfileBenchItemType = "d6aa23a5-37d4-4035-8900-aeabf75eebd9";

void profileBenchSettle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// What the program's allocations hold now (kB), apart from the freed pages the allocator keeps for reuse.
double profileBenchHeapKb()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / 1024.0;
}

Json profileBenchBoard(const QString &profileId)
{
    Json tiles = Json::array();
    for (int i = 0; i < 4; ++i)
        tiles.push_back(Json{{"Id", i + 1},
                             {"Top", i / 2},
                             {"Left", (i % 2) * 2},
                             {"Width", 2},
                             {"Height", 1},
                             {"Banner", Json{{"Type", "3"}, {"BackgroundColor", "4281236786"}, {"ActionType", "0"}}},
                             {"Title", Json{{"Text", "Tile " + std::to_string(i + 1)}}}});
    return Json{{"ViewID", ss(profileId)}, {"Width", 4}, {"Height", 2}, {"Tiles", tiles}};
}

void profileBenchSignIn(testserver::TestServer &server, const QString &user)
{
    auto auth = std::make_shared<AuthInfo>();
    auth->uid = user;
    auth->token = server.state().issueToken(user);
    Data::authInfo() = auth;
    auto me = ObjectModel::empty(user);
    me->objectTypeID = QStringLiteral("d3dcc4c3-45e9-4160-bed4-a36be214471d");
    me->objectOwnerID = user;
    Data::setUser(me);
}

// The profile made and shown until its rows (or its empty list) are painted.
double openProfileToFirstPage(int rows, std::unique_ptr<ProfileScreen> &keep)
{
    QElapsedTimer t;
    t.start();
    auto screen = std::make_unique<ProfileScreen>();
    screen->resize(800, 600);
    screen->show();
    settleUntil([&] {
        return screen->body() && screen->object()->objectTypeID == QLatin1String(kProfileBenchProfileType)
               && screen->body()->rows()->rowCount() == rows;
    });
    screen->repaint();
    profileBenchSettle();
    const double ms = msSince(t);
    keep = std::move(screen);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kProfileBenchRounds;
    // "trace" as the second argument prints the memory after every round.
    const bool trace = argc > 2 && QByteArray(argv[2]) == "trace";
    QTemporaryDir dir;
    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    auto &st = server.state();
    QStringList names;
    for (const auto &[user, profile] : {std::pair{kProfileBenchFull, kProfileBenchFullProfile},
                                        std::pair{kProfileBenchEmpty, kProfileBenchEmptyProfile}}) {
        testserver::User u(user, QStringLiteral("Ana"));
        u.object = testserver::util::newObject(user, QStringLiteral("d3dcc4c3-45e9-4160-bed4-a36be214471d"), user,
                                               QStringLiteral("Ana"));
        st.addUser(u);
        Json p =
            testserver::util::newObject(profile, QLatin1String(kProfileBenchProfileType), user, QStringLiteral("Ana"));
        p["ParentID"] = ss(user);
        p["Security"] = "public";
        st.objects[ss(profile)] = p;
        testserver::endpointState(server).views[profile][ss(ObjectViewBloc::kTileViewType)] =
            profileBenchBoard(profile);
    }
    for (int i = 0; i < kProfileBenchItems; ++i) {
        const QString id = QStringLiteral("e8100000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("Profile item %1").arg(i);
        Json o = testserver::util::newObject(id, QLatin1String(kProfileBenchItemType), kProfileBenchFull, name);
        o["ParentID"] = ss(kProfileBenchFullProfile);
        o["UpdatedAt"] = qint64(1765432100000) - i;
        st.objects[ss(id)] = o;
        names << name;
    }
    server.listen();
    Config::restUrl = server.restUrl();
    BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
    registerStoreAdapters(BoxStore::instance());
    ObjectService &objects = Registry::instance().objects();
    profileBenchSignIn(server, kProfileBenchFull);
    run(objects.init());
    // Both profiles loaded once from the server and stored: the opens below are warm.
    for (const QString &user : {kProfileBenchFull, kProfileBenchEmpty}) {
        profileBenchSignIn(server, user);
        run(objects.serverGetObjectFullView(user, QLatin1String(ObjectViewBloc::kProfileViewType)));
    }
    QString boxPath;
    for (QDirIterator it(dir.filePath(QStringLiteral("store")), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("object_view_info_")) && !path.endsWith(QLatin1String("-wal"))
            && !path.endsWith(QLatin1String("-shm")))
            boxPath = path;
    }

    std::vector<double> full, empty, raw, plain;
    long rssFirst = 0;
    double heapFirst = 0;
    std::unique_ptr<ProfileScreen> kept;
    // The first round is left out of the times: it loads the fonts and styles a running app has.
    for (int round = 0; round <= rounds; ++round) {
        // The stand-in server shares the process: its log of requests is not the screen's memory.
        server.clearRequests();
        profileBenchSignIn(server, kProfileBenchFull);
        const double f = openProfileToFirstPage(kProfileBenchItems, kept);
        // The server's answer to the page's reload lands after its first paint: not in the next open's time.
        settleUntil([] { return false; }, 400);
        kept.reset();
        profileBenchSettle();
        profileBenchSignIn(server, kProfileBenchEmpty);
        const double e = openProfileToFirstPage(0, kept);
        settleUntil([] { return false; }, 400);
        kept.reset();
        profileBenchSettle();

        QElapsedTimer t;
        t.start();
        const size_t parsed = rawEntrySize(boxPath, QStringLiteral("ObjectView_") + kProfileBenchFull);
        const double r = msSince(t);
        if (parsed == 0) std::printf("raw select read nothing from %s\n", qPrintable(boxPath));

        t.restart();
        paintNamesOnce(names, profileBenchSettle);
        const double p = msSince(t);
        if (round == 1) {
            rssFirst = residentKb();
            heapFirst = profileBenchHeapKb();
        }
        if (trace) {
            const struct mallinfo2 heap = mallinfo2();
            // Held: what the allocator keeps from the system, used or free for reuse.
            std::printf("  round %3d: resident %6.1f MB, heap in use %8.0f kB, held %6.1f MB, widgets %d\n", round,
                        residentKb() / 1024.0, double(heap.uordblks + heap.hblkhd) / 1024.0,
                        double(heap.arena + heap.hblkhd) / (1024.0 * 1024.0), int(QApplication::allWidgets().size()));
        }
        if (round == 0) continue;
        full.push_back(f);
        empty.push_back(e);
        raw.push_back(r);
        plain.push_back(p);
    }
    const long rssLast = residentKb();
    const double open = medianOf(full), bare = medianOf(empty);
    const double budget = 3 * (medianOf(raw) + medianOf(plain));
    std::printf("own profile, board of 4 tiles and %d profile items, medians of %d\n", kProfileBenchItems, rounds);
    std::printf("  open, 1,000 items (first page)  %8.2f ms\n", open);
    std::printf("  open, no items                  %8.2f ms\n", bare);
    std::printf("  difference                      %8.2f ms  raw read %.2f ms + plain paint %.2f ms: "
                "ratio %.2f (budget 3, %.2f ms)\n",
                open - bare, medianOf(raw), medianOf(plain), budget > 0 ? (open - bare) / budget * 3 : 0.0, budget);
    std::printf("  resident: %ld MB after the first round, %ld MB after the last\n", rssFirst / 1024, rssLast / 1024);
    // Resident memory rises while the allocator keeps freed pages for reuse and levels off; what the
    // program holds stays where it was.
    std::printf("  heap in use: %.1f MB after the first round, %.1f MB after the last\n", heapFirst / 1024,
                profileBenchHeapKb() / 1024);
    run(BoxStore::instance().close());
    return 0;
}
