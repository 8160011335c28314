// The object list with 10,000 objects: opening it, 100 scroll steps of one
// screen each against a plain QListView painting the same rows in the same
// run, 100 change events, and resident memory against the empty view.
#include "bench_util.h"
#include "memory_pager.h"

#include "blocs/object_list/object_list_bloc.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/widgets/others/filter_field.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/list_view/list_view_object.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kObjects = 10000;
constexpr int kSteps = 100;

// The least a list model needs here: the name as display text and an empty value for other roles,
// so the rows carry the same text as the plain view's.
class NameRows : public ObjectListModel {
public:
    using ObjectListModel::ObjectListModel;

protected:
    QVariant rowData(const ObjectModel &o, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(o.name) : QVariant();
    }
};

// Handling one event can post another, as a layout change leads to a paint, so a single pass may
// leave work behind. The number of passes is fixed, and none of them waits for a timer that is not
// yet due.
void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Steps through the range in hundredths: a maximum of 5,050 gives steps of 50 and ends at 5,000.
// The step is at least 1 and the position is capped at the maximum, so a list too short to scroll
// stays at 0. The explicit repaint paints at once, which puts the painting inside the timed step.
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

// The favourites page over the stored bookmark list (five groups), first
// painted page and one filter keystroke, beside a plain QListView showing
// and filtering the same names.
void benchBookmarks(const std::vector<ObjectModelPtr> &objects, const QStringList &names)
{
    constexpr int kGroups = 5;
    QTemporaryDir dir;
    // The page's debounce runs on a clock the bench moves.
    Clock::useFake(QDateTime::currentDateTime());
    Registry::wire();
    Data::authInfo()->uid = QStringLiteral("e6100000-0000-4000-8000-000000000001");
    Data::setUser(ObjectModel::empty(Data::authInfo()->uid));
    BoxStore &store = BoxStore::instance();
    store.init(dir.path());
    registerStoreAdapters(store);
    ObjectService &cache = Registry::instance().objects();
    run(cache.init());
    ObjectModelList all;
    ObjectList::Groups groups(kGroups);
    // Objects are dealt out in turn, so object 7 lands in group 7 % 5 = 2 and 10,000 objects give
    // 2,000 per group. Each object is saved as well, because the groups hold ids alone.
    for (size_t i = 0; i < objects.size(); ++i) {
        run(cache.save(objects[i]));
        all << objects[i];
        groups[qsizetype(i % kGroups)].first = QStringLiteral("Group %1").arg(i % kGroups);
        groups[qsizetype(i % kGroups)].second << objects[i]->objectID;
    }
    run(cache.saveObjectListToLocal(QStringLiteral("BOOKMARK_LIST"), all, groups, QString(),
                                    QStringLiteral("e6100000-0000-4000-8000-000000000002")));

    // The first round is left out: it loads the fonts and styles that a
    // running app loaded long before. Medians of the rest.
    constexpr int kRounds = 9;
    std::vector<double> opens, keystrokes, plainOpens, plainKeystrokes;
    int shown = 0, tabs = 0;
    // Runs ten rounds for nine results, since round 0 is dropped at the end of the loop after both
    // views have had their turn.
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        BookmarksPage page;
        page.resize(420, 720);
        page.show();
        settle();
        const double open = msSince(t);
        QLineEdit *edit = page.filterField()->edit();
        t.restart();
        edit->setText(QStringLiteral("9"));
        // One millisecond past the debounce makes the filter due at once. The measured time then
        // holds the filtering and painting, not the wait for the debounce.
        Clock::advance(std::chrono::milliseconds(BookmarksPage::kDebounceMs + 1));
        settle();
        const double keystroke = msSince(t);
        shown = page.model()->rowCount();
        tabs = page.tabs()->count();
        // Hidden before the plain view is timed, so that the page's painting does not fall into
        // the other measurement.
        page.hide();

        t.restart();
        QStringListModel plainModel(names);
        QListView plain;
        plain.setModel(&plainModel);
        // Lets the view measure one row and reuse its size for the rest, which keeps the plain
        // side's layout cheap.
        plain.setUniformItemSizes(true);
        plain.resize(420, 720);
        plain.show();
        settle();
        const double plainOpen = msSince(t);
        t.restart();
        // The filtering is timed along with the model reset, as it is for the page. Of the numbers
        // 0 to 9,999, 6,561 have no 9, so 3,439 names remain.
        plainModel.setStringList(names.filter(QStringLiteral("9")));
        settle();
        const double plainKeystroke = msSince(t);
        plain.hide();
        if (round == 0) continue;
        opens.push_back(open);
        keystrokes.push_back(keystroke);
        plainOpens.push_back(plainOpen);
        plainKeystrokes.push_back(plainKeystroke);
    }
    const double open = medianOf(opens), plainOpen = medianOf(plainOpens);
    const double keystroke = medianOf(keystrokes), plainKeystroke = medianOf(plainKeystrokes);

    std::printf("bookmarks, %d objects in %d groups, %d tabs, medians of %d\n", int(objects.size()), kGroups, tabs,
                kRounds);
    std::printf("  open (first page painted)        %8.2f ms  plain QListView %8.2f ms  ratio %.2f\n", open, plainOpen,
                plainOpen > 0 ? open / plainOpen : 0.0);
    std::printf("  filter keystroke (%5d rows)     %8.2f ms  plain QListView %8.2f ms  ratio %.2f\n", shown, keystroke,
                plainKeystroke, plainKeystroke > 0 ? keystroke / plainKeystroke : 0.0);
    run(store.close());
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is being
    // constructed.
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
    // The 10,000 objects and their names already exist at this point, so they are part of the
    // baseline and do not show up as growth later.
    const long rssEmpty = residentKb();

    QElapsedTimer t;
    t.start();
    NameRows model(std::make_unique<MemoryPager>(objects), 200);
    ListViewObject list(&model, {});
    list.resize(420, 720);
    list.show();
    settle();
    const double open = msSince(t);
    // Loads the remaining rows outside the opening time. scroll works out its step from the bar's
    // maximum at the start, so the rows have to be in the list before it runs.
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

    // The factor 7 spreads the events over different objects, from index 0 to 99 * 7 = 693, well
    // inside the list. Processing events within the step includes the work that the signal leaves
    // queued.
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
    // Whole-number division rounds down: 153,599 KB prints as 149 MB.
    std::printf("  resident: empty view %ld MB, full list %ld MB\n", rssEmpty / 1024, rssFull / 1024);

    // Comes last because it switches to a fake clock and wires the registry, which the
    // measurements above run without.
    benchBookmarks(objects, names);
    return 0;
}
