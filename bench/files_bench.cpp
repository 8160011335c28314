// The Files tab over 5,000 stored files: the list made and its first rows
// painted, beside a raw SQLite select of the same store's rows and a plain
// QListView of the same names, in the same run. The server answers an empty
// page, so the stored rows are what shows.
#include "bench_util.h"

#include "config/config.h"
#include "endpoint_handlers.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/file_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "registry.h"
#include "services/image_service.h"
#include "services/store_adapters.h"
#include "test_server.h"
#include "views/lists/object_list_model.h"
#include "views/widgets/file/file_list_widget.h"

#include <QApplication>
#include <QCoroTask>
#include <QDirIterator>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kFilesBenchRows = 5000;
constexpr int kFilesBenchRuns = 9;
const QString kFilesBenchUser = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e6f");

// One pass can post new events, such as a deferred layout or a paint, so five passes let that
// follow-up work run too. It is also handed to paintNamesOnce, so both lists settle the same way.
void filesBenchSettle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Sorts its own copy, so the caller keeps the order of its runs. With nine runs it picks index 4,
// the fifth smallest; an even count would give the upper of the two middle values. The vector must
// not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is built, because Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    server.state().addUser(testserver::User(kFilesBenchUser, QStringLiteral("Ana")));
    server.listen();
    testserver::endpointState(server).emptyFileList = true;
    Config::restUrl = server.restUrl();
    auto auth = std::make_shared<AuthInfo>();
    auth->uid = kFilesBenchUser;
    auth->token = server.state().issueToken(kFilesBenchUser);
    Data::authInfo() = auth;
    Data::setUser(ObjectModel::empty(kFilesBenchUser));
    BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
    registerStoreAdapters(BoxStore::instance());
    ImageService &images = Registry::instance().images();
    QCoro::waitFor(images.init());
    QList<FileModel> files;
    QStringList names;
    static const char *const kEndings[] = {"png", "pdf", "txt", "jpg", "docx"};
    // Ids are zero-padded and endings go round in fives: i = 7 gives an id ending in 000000000007
    // and the path uploads/file-7.txt. Each file is a minute older than the one before, so row 0
    // is the newest.
    for (int i = 0; i < kFilesBenchRows; ++i) {
        FileModel f;
        f.fileID = QStringLiteral("f5000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        f.filePath = QStringLiteral("uploads/file-%1.%2").arg(i).arg(QLatin1String(kEndings[i % 5]));
        f.size = 1000 + i * 37;
        f.modifiedDate = 1765432100000LL - qint64(i) * 60000;
        files << f;
        names << f.getFileName();
    }
    QCoro::waitFor(images.saveFiles(files, true));
    QCoro::waitFor(BoxStore::instance().close());
    QString boxPath;
    // Finds the database file itself for the raw select. The -wal and -shm files that SQLite may
    // keep beside it carry the same name stem and are passed over.
    for (QDirIterator it(dir.filePath(QStringLiteral("store")), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("recent_files_")) && !path.endsWith(QLatin1String("-wal"))
            && !path.endsWith(QLatin1String("-shm")))
            boxPath = path;
    }

    std::vector<double> ours, raw, plain;
    for (int run = 0; run < kFilesBenchRuns; ++run) {
        // Each run opens the store again, as a new start of the tab would.
        Registry::instance().renew<ImageService>();
        QCoro::waitFor(Registry::instance().images().init());
        // Started after init, so the tab's figure leaves out preparing the service, while the raw
        // figure further down includes opening and closing the database.
        QElapsedTimer t;
        t.start();
        {
            // The inner scope destroys the widget before the store is closed below; its teardown
            // falls after the time is taken.
            FileListWidget list;
            list.resize(800, 600);
            list.show();
            list.repaint();
            filesBenchSettle();
            ours.push_back(msSince(t));
            // A wrong row count is printed but does not stop the run, so a figure for a partly
            // filled list can be recognised.
            if (list.model()->rowCount() != kFilesBenchRows) std::printf("rows: %d\n", list.model()->rowCount());
        }
        QCoro::waitFor(BoxStore::instance().close());

        t.restart();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(boxPath.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *all = nullptr;
        // Asking for the size of each value makes SQLite reach every row. If the prepare fails,
        // the statement stays null, the loop ends at once and the zero byte count is reported
        // below.
        sqlite3_prepare_v2(db, "SELECT key, value FROM entries", -1, &all, nullptr);
        qint64 bytes = 0;
        while (sqlite3_step(all) == SQLITE_ROW) bytes += sqlite3_column_bytes(all, 1);
        sqlite3_finalize(all);
        sqlite3_close(db);
        raw.push_back(msSince(t));
        if (bytes == 0) std::printf("raw select read nothing from %s\n", qPrintable(boxPath));

        t.restart();
        paintNamesOnce(names, filesBenchSettle);
        plain.push_back(msSince(t));
    }
    const double o = median(ours), r = median(raw), p = median(plain);
    std::printf("files tab, %d stored files, to the first painted rows (median of %d runs)\n", kFilesBenchRows,
                kFilesBenchRuns);
    std::printf("  Files tab             %8.2f ms\n", o);
    std::printf("  raw SQLite select     %8.2f ms\n", r);
    std::printf("  plain QListView       %8.2f ms\n", p);
    // With 30 ms for the tab, 10 ms for the select and 5 ms for the plain list, this prints 2.00.
    std::printf("  ratio tab / (select + plain list) = %.2f\n", o / (r + p));
    return 0;
}
