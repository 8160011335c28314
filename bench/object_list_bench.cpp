// The object list with 10,000 objects: opening it, 100 scroll steps of one
// screen each against a plain QListView painting the same rows in the same
// run, 100 change events, and resident memory against the empty view.
#include "bench_util.h"
#include "memory_pager.h"

#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/list_view/list_view_object.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kObjects = 10000;
constexpr int kSteps = 100;

class NameRows : public ObjectListModel {
public:
    using ObjectListModel::ObjectListModel;

protected:
    QVariant rowData(const ObjectModel &o, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(o.name) : QVariant();
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

Stats scroll(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    const int step = std::max(1, bar->maximum() / kSteps);
    bar->setValue(0);
    settle();
    return timeEach(kSteps, [&](int i) {
        bar->setValue(std::min(bar->maximum(), (i + 1) * step));
        area->viewport()->repaint();
        QCoreApplication::processEvents();
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<ObjectModelPtr> objects;
    QStringList names;
    for (int i = 0; i < kObjects; ++i) {
        auto o = ObjectModel::empty(QStringLiteral("e6000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        o->objectTypeID = ObjectTypes::Bucket;
        o->name = QStringLiteral("Object %1").arg(i);
        objects.push_back(o);
        names << o->name;
    }

    // Empty view first: the memory baseline.
    {
        NameRows empty(std::make_unique<MemoryPager>(std::vector<ObjectModelPtr>{}), 200);
        ListViewObject view(&empty, {});
        view.resize(420, 720);
        view.show();
        settle();
    }
    const long rssEmpty = residentKb();

    QElapsedTimer t;
    t.start();
    NameRows model(std::make_unique<MemoryPager>(objects), 200);
    ListViewObject list(&model, {});
    list.resize(420, 720);
    list.show();
    settle();
    const double open = msSince(t);
    while (model.canFetchMore({})) {
        model.fetchMore({});
        settle();
    }
    settle();
    const Stats ours = scroll(list.view());

    QStringListModel plainModel(names);
    QListView plain;
    plain.setModel(&plainModel);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setUniformItemSizes(true);
    plain.resize(420, 720);
    plain.show();
    settle();
    const Stats base = scroll(&plain);

    const Stats events = timeEach(kSteps, [&](int i) {
        Q_EMIT Registry::instance().bus().objectChanged(objects[size_t(i * 7)]);
        QCoreApplication::processEvents();
    });
    const long rssFull = residentKb();

    std::printf("object list, %d objects, %d rows\n", kObjects, model.rowCount());
    std::printf("  open (first page painted)        %8.2f ms\n", open);
    std::printf("  scroll step (median)             %8.3f ms  plain QListView %8.3f ms  ratio %.2f\n", ours.median,
                base.median, base.median > 0 ? ours.median / base.median : 0.0);
    std::printf("  change event (median)            %8.3f ms\n", events.median);
    std::printf("  row widgets                      %8d\n", list.rowWidgetCount());
    std::printf("  resident: empty view %ld MB, full list %ld MB\n", rssEmpty / 1024, rssFull / 1024);
    return 0;
}
