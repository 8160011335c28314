// The search page's default search shown from the stored result: 500
// objects in the stored list, read back after the store was closed, from
// the initial search event to the first result state; beside a raw SQLite
// select of the same rows with their JSON parsed, in the same run. Then the
// page itself, made and shown to its first painted rows from the closed
// store, beside the raw select plus a plain QListView painting the same
// rows' names.
#include "bench_util.h"

#include "blocs/search/search_bloc.h"
#include "config/config.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_codec.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "registry.h"
#include "services/object_service.h"
#include "services/store_adapters.h"

#include "views/lists/object_list_model.h"
#include "views/screens/search/search_page.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kSearchObjects = 500;
constexpr int kSearchRounds = 20;

void reopen()
{
    run(BoxStore::instance().close());
    Registry::instance().renew<ObjectService>();
    run(Registry::instance().objects().init());
}

// The stored ids' rows of the object box, selected one by one and read
// into objects.
int rawRead(const QString &path, const QStringList &ids)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *row = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = ?1", -1, &row, nullptr);
    int parsed = 0;
    for (const QString &id : ids) {
        const QByteArray key = id.toUtf8();
        sqlite3_bind_text(row, 1, key.data(), int(key.size()), SQLITE_STATIC);
        if (sqlite3_step(row) == SQLITE_ROW) {
            const QByteArrayView v(static_cast<const char *>(sqlite3_column_blob(row, 0)),
                                   sqlite3_column_bytes(row, 0));
            if (ObjectModel::fromJson(boxcodec::decode(v))) ++parsed;
        }
        sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    return parsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Clock::useFake(QDateTime::currentDateTime());
    Registry::wire();
    // The searches the bench starts go nowhere.
    Config::restUrl = QStringLiteral("https://127.0.0.1:9/CloudServer/api/");
    Data::syncedStatus()[QStringLiteral("SyncedSavedSearches")] = true;
    const QString me = QStringLiteral("e7000000-0000-4000-8000-000000000001");
    Data::authInfo()->uid = me;
    Data::setUser(ObjectModel::empty(me));
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    ObjectService &cache = Registry::instance().objects();
    run(cache.init());

    ObjectModelList objects;
    QStringList ids;
    for (int i = 0; i < kSearchObjects; ++i) {
        auto o = ObjectModel::empty(QStringLiteral("e7100000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        o->objectTypeID = ObjectTypes::Bucket;
        o->name = QStringLiteral("Place %1").arg(i);
        o->description = QStringLiteral("A public place near the lake, number %1").arg(i);
        run(cache.save(o));
        objects << o;
        ids << o->objectID;
    }
    ObjectList::Groups groups{{QStringLiteral("Places"), ids.mid(0, 400)}, {QStringLiteral("People"), ids.mid(400)}};
    const QString key = SearchBloc::searchListName(SearchOption());
    run(cache.saveObjectListToLocal(key, objects, groups, me, key));

    std::vector<double> ours, raw;
    int shown = 0;
    for (int round = 0; round < kSearchRounds; ++round) {
        reopen();
        QElapsedTimer t;
        t.start();
        {
            SearchBloc bloc;
            bool first = true;
            bloc.listen([&](const SearchState &s) {
                if (!first || s.kind != SearchState::Kind::Result) return;
                first = false;
                ours.push_back(msSince(t));
                shown = 0;
                for (const auto &[name, list] : s.groups->groups) shown += int(list.size());
            });
            bloc.add(InitialSearchEvent{{}, QString()});
        }
        t.restart();
        const int parsed = rawRead(store.boxPath(QStringLiteral("object_") + me), ids);
        raw.push_back(msSince(t));
        if (parsed != kSearchObjects) std::printf("raw read parsed %d rows\n", parsed);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(raw.begin(), raw.end());
    const double a = ours.empty() ? 0 : ours[ours.size() / 2];
    const double b = raw[raw.size() / 2];
    std::printf("default search from the stored list, %d objects (%d shown), median of %d\n", kSearchObjects, shown,
                kSearchRounds);
    std::printf("  first result state               %8.3f ms  raw SQLite select + JSON %8.3f ms  ratio %.2f\n", a, b,
                b > 0 ? a / b : 0.0);

    // The page to its first painted rows; the first round loads fonts and
    // styles and is left out.
    QStringList names;
    for (const auto &o : objects) names << o->name;
    std::vector<double> pages, plains;
    int rows = 0;
    for (int round = 0; round <= kSearchRounds; ++round) {
        reopen();
        QElapsedTimer t;
        t.start();
        {
            SearchPage page;
            page.resize(800, 720);
            page.show();
            while (page.model()->rowCount() == 0 && t.elapsed() < 10000) QCoreApplication::processEvents();
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            if (round > 0) pages.push_back(msSince(t));
            rows = page.model()->rowCount();
        }
        t.restart();
        {
            QStringListModel model(names);
            QListView plain;
            plain.setModel(&model);
            plain.resize(800, 720);
            plain.show();
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            if (round > 0) plains.push_back(msSince(t));
        }
    }
    std::sort(pages.begin(), pages.end());
    std::sort(plains.begin(), plains.end());
    const double p = pages[pages.size() / 2];
    const double q = plains[plains.size() / 2];
    std::printf("search page to its first painted rows (%d rows), median of %d\n", rows, kSearchRounds);
    // The page reads its rows from the closed store, as the plain list does not: its baseline is the raw
    // read plus the plain paint, as for any page opened from the store (budget 3x).
    std::printf("  page shown with rows             %8.3f ms  plain QListView          %8.3f ms\n", p, q);
    std::printf("  against raw read + plain paint   %8.3f ms  ratio %.2f (budget 3)\n", b + q,
                b + q > 0 ? p / (b + q) : 0.0);
    run(store.close());
    return 0;
}
