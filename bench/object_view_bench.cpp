// The object view screen on an object of 1,000 stored sub-objects (its list
// page), opened to its first painted page (the stored one, shown before the
// server answers), beside the same screen on an object without sub-objects
// (what the frame and the shell cost either way): the difference is set
// against a raw SQLite read of the stored view (with its JSON parsed) plus one
// paint of a plain QListView of the same rows. Then 100 scroll steps against
// the plain QListView, and resident memory while scrolling. The stand-in
// server answers the reloads.
#include "bench_util.h"
#include "raw_box_read.h"

#include "config/config.h"
#include "handler_util.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "providers/kx_connectivity.h"
#include "registry.h"
#include "server_state.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_server.h"
#include "views/lists/object_list_model.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/list_view/list_view_object.h"

#include <QApplication>
#include <QDirIterator>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kViewBenchSubObjects = 1000;
constexpr int kViewBenchRounds = 9;
constexpr int kViewBenchSteps = 100;
const QString kViewBenchUser = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e70");
const QString kViewBenchBig = QStringLiteral("e7000000-0000-4000-8000-000000000001");
const QString kViewBenchBare = QStringLiteral("e7000000-0000-4000-8000-000000000002");
const char *const kViewBenchListType = "2b204380-27e7-46b6-8b02-5c330ef766e4";

void viewBenchSettle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

Json viewBenchObject(const QString &id, const QString &parent, const QString &name)
{
    Json o =
        testserver::util::newObject(id, QStringLiteral("0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"), kViewBenchUser, name);
    o["ParentID"] = ss(parent);
    o["ViewTypeID"] = kViewBenchListType;
    o["UpdatedAt"] = qint64(1765432100000);
    return o;
}

// The screen made and shown until its list page (or its empty page) is painted.
double openToFirstPage(const QString &id, bool expectRows, std::unique_ptr<ObjectViewScreen> &keep)
{
    QElapsedTimer t;
    t.start();
    auto screen = std::make_unique<ObjectViewScreen>(Registry::instance().objects().get(id),
                                                     QString::fromLatin1(kViewBenchListType));
    bool reloaded = false;
    QObject::connect(screen.get(), &ObjectViewScreen::started, screen.get(), [&reloaded] { reloaded = true; });
    screen->resize(800, 600);
    screen->show();
    const char *body = expectRows ? "kxObjectListBody" : "kxObjectListEmpty";
    settleUntil([&] { return screen->bodyWidget() && screen->bodyWidget()->objectName() == QLatin1String(body); });
    screen->repaint();
    viewBenchSettle();
    const double ms = msSince(t);
    // The stored page is up; the server's answer replaces it afterwards, outside the timing.
    settleUntil([&] { return reloaded; });
    viewBenchSettle();
    keep = std::move(screen);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    testserver::TestServer::trustTestCa();
    testserver::TestServer server;
    server.state().addUser(testserver::User(kViewBenchUser, QStringLiteral("Ana")));
    QStringList names;
    server.state().objects[ss(kViewBenchBig)] = viewBenchObject(kViewBenchBig, QString(), QStringLiteral("Big"));
    server.state().objects[ss(kViewBenchBare)] = viewBenchObject(kViewBenchBare, QString(), QStringLiteral("Bare"));
    for (int i = 0; i < kViewBenchSubObjects; ++i) {
        const QString id = QStringLiteral("e7100000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("Sub-object %1").arg(i);
        server.state().objects[ss(id)] = viewBenchObject(id, kViewBenchBig, name);
        names << name;
    }
    server.listen();
    Config::restUrl = server.restUrl();
    auto auth = std::make_shared<AuthInfo>();
    auth->uid = kViewBenchUser;
    auth->token = server.state().issueToken(kViewBenchUser);
    Data::authInfo() = auth;
    Data::setUser(ObjectModel::empty(kViewBenchUser));
    BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
    registerStoreAdapters(BoxStore::instance());
    ObjectService &objects = Registry::instance().objects();
    run(objects.init());
    // Both views loaded once from the server and stored: every open below shows the stored one first.
    for (const QString &id : {kViewBenchBig, kViewBenchBare}) {
        auto o = ObjectModel::empty(id);
        run(objects.save(o));
        run(objects.serverGetObjectFullView(id, QString::fromLatin1(kViewBenchListType)));
    }
    QString boxPath;
    for (QDirIterator it(dir.filePath(QStringLiteral("store")), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("object_view_info_")) && !path.endsWith(QLatin1String("-wal"))
            && !path.endsWith(QLatin1String("-shm")))
            boxPath = path;
    }

    std::vector<double> big, bare, raw, plain, stored;
    int rows = 0;
    std::unique_ptr<ObjectViewScreen> kept;
    // The first round is left out: it loads the fonts and styles a running app has.
    for (int round = 0; round <= kViewBenchRounds; ++round) {
        const double b = openToFirstPage(kViewBenchBig, true, kept);
        if (auto *list = qobject_cast<ListViewObject *>(kept->bodyWidget())) rows = list->model()->rowCount();
        kept.reset();
        viewBenchSettle();
        const double e = openToFirstPage(kViewBenchBare, false, kept);
        kept.reset();
        viewBenchSettle();

        QElapsedTimer t;
        t.start();
        const size_t parsed = rawEntrySize(boxPath, QStringLiteral("ObjectView_") + kViewBenchBig);
        const double r = msSince(t);
        if (parsed == 0) std::printf("raw select read nothing from %s\n", qPrintable(boxPath));

        t.restart();
        paintNamesOnce(names, viewBenchSettle);
        const double p = msSince(t);
        // The stored view as the screen's holder reads it (the box's own read and decode).
        t.restart();
        const bool held = objects.getObjectViewInfo(kViewBenchBig) != nullptr;
        const double s = msSince(t);
        if (!held) std::printf("no stored view\n");
        if (round == 0) continue;
        stored.push_back(s);
        big.push_back(b);
        bare.push_back(e);
        raw.push_back(r);
        plain.push_back(p);
    }
    const double open = medianOf(big), empty = medianOf(bare);
    const double budget = 3 * (medianOf(raw) + medianOf(plain));

    // Scrolling the list page against a plain QListView of the same names.
    openToFirstPage(kViewBenchBig, true, kept);
    auto *list = qobject_cast<ListViewObject *>(kept->bodyWidget());
    auto scroll = [](QAbstractScrollArea *area) {
        QScrollBar *bar = area->verticalScrollBar();
        const int step = std::max(1, bar->maximum() / kViewBenchSteps);
        bar->setValue(0);
        viewBenchSettle();
        return timeEach(kViewBenchSteps, [&](int i) {
            bar->setValue(std::min(bar->maximum(), (i + 1) * step));
            area->viewport()->repaint();
            QCoreApplication::processEvents();
        });
    };
    if (!list) {
        std::printf("the list page did not show\n");
        return 1;
    }
    while (list->model()->canFetchMore({})) {
        list->model()->fetchMore({});
        viewBenchSettle();
    }
    scroll(list->view());
    const long rssBefore = residentKb();
    Stats ours{};
    for (int pass = 0; pass < 5; ++pass) ours = scroll(list->view());
    const long rssAfter = residentKb();
    QStringListModel plainModel(names);
    QListView plainView;
    plainView.setModel(&plainModel);
    plainView.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plainView.setUniformItemSizes(true);
    plainView.resize(800, 600);
    plainView.show();
    viewBenchSettle();
    const Stats base = scroll(&plainView);

    std::printf("object view, %d stored sub-objects (%d rows), medians of %d\n", kViewBenchSubObjects, rows,
                kViewBenchRounds);
    std::printf("  open, 1,000 sub-objects (first page)  %8.2f ms\n", open);
    std::printf("  open, no sub-objects                  %8.2f ms\n", empty);
    std::printf("  difference                            %8.2f ms  raw read %.2f ms + plain paint %.2f ms: "
                "ratio %.2f (budget 3, %.2f ms)\n",
                open - empty, medianOf(raw), medianOf(plain), budget > 0 ? (open - empty) / budget * 3 : 0.0, budget);
    std::printf("  of which the stored view's read       %8.2f ms\n", medianOf(stored));
    std::printf("  scroll step (median)                  %8.3f ms  plain QListView %8.3f ms  ratio %.2f\n", ours.median,
                base.median, base.median > 0 ? ours.median / base.median : 0.0);
    std::printf("  resident while scrolling: %ld MB before, %ld MB after five passes\n", rssBefore / 1024,
                rssAfter / 1024);
    kept.reset();
    run(BoxStore::instance().close());
    return 0;
}
