// The share destination chooser over 10,000 cached contacts: opened (lists
// loaded, first page painted) and filtered by one letter, beside a plain
// QListView with a QSortFilterProxyModel on the same rows in the same run.
#include "bench_util.h"

#include "blocs/object/share_destination_data.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/screens/share/object_share_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <cstdio>

using namespace kx;
using namespace kxbench;

namespace {

constexpr int kShareBenchRows = 10000;
constexpr int kShareBenchRuns = 9;

// Handling one event can post others, such as a layout or a paint, so the queue is emptied several
// times. processEvents returns once nothing is pending and does not wait for timers still to come.
// Both sides call this inside their timed stretch.
void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication is constructed, since that is when Qt picks the platform
    // plugin. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<ObjectModelPtr> contacts;
    QStringList names;
    static const char *const kWords[] = {"Mira", "Teo", "Zoë", "Hanako", "Minjun", "Layla", "Dmitri", "Somchai"};
    for (int i = 0; i < kShareBenchRows; ++i) {
        auto o = ObjectModel::empty(QStringLiteral("e6000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
        o->objectTypeID = ObjectTypes::User;
        // The words take turns, and the index makes each name unique: i = 0 gives "Mira 0" and i =
        // 9 gives "Teo 9".
        o->name = QStringLiteral("%1 %2").arg(QLatin1String(kWords[i % 8])).arg(i);
        o->isContact = 1;
        contacts << o;
        names << o->name;
    }
    Data::setContactList(contacts);
    ShareChooserOptions options = shareChooserOptions(ShareOpener::ComposerContact);

    std::vector<double> oursOpen, oursFilter, plainOpen, plainFilter;
    // Each run makes a new data object and screen, so no run starts from lists that an earlier
    // screen loaded. They live until the end of the pass, so the screen still exists while the
    // plain list is timed.
    for (int run = 0; run < kShareBenchRuns; ++run) {
        QElapsedTimer t;
        t.start();
        auto data = std::make_shared<ShareDestinationData>();
        ObjectShareScreen screen(options, data);
        screen.resize(800, 600);
        screen.show();
        while (screen.isLoading()) QCoreApplication::processEvents();
        // repaint paints at once, where update would only queue a paint, so the paint falls inside
        // the measured time.
        screen.repaint();
        settle();
        oursOpen.push_back(msSince(t));
        t.restart();
        // setText emits textChanged but not textEdited, so the filter has to follow the former to
        // react here. The field is found by its type and used unchecked; the screen must contain
        // one.
        screen.findChild<FilterField *>()->edit()->setText(QStringLiteral("a"));
        screen.repaint();
        settle();
        oursFilter.push_back(msSince(t));

        t.restart();
        // Building the model and proxy counts towards the plain open time, as building the data
        // and screen does above.
        QStringListModel plainModel(names);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&plainModel);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        QListView plain;
        plain.setModel(&proxy);
        plain.resize(800, 600);
        plain.show();
        plain.repaint();
        settle();
        plainOpen.push_back(msSince(t));
        t.restart();
        // Matches the letter anywhere in the name. Mira, Hanako, Layla and Somchai contain it,
        // four of the eight words, so 5,000 of the 10,000 rows stay.
        proxy.setFilterFixedString(QStringLiteral("a"));
        plain.repaint();
        settle();
        plainFilter.push_back(msSince(t));
    }
    std::printf("share chooser, %d contacts, median of %d runs\n", kShareBenchRows, kShareBenchRuns);
    // The floor of 0.001 ms keeps the ratio finite should the plain median come out as zero.
    std::printf("  open (loaded, painted)   %8.2f ms  plain QListView+proxy %8.2f ms  ratio %.2f\n", medianOf(oursOpen),
                medianOf(plainOpen), medianOf(oursOpen) / std::max(0.001, medianOf(plainOpen)));
    std::printf("  filter by one letter     %8.2f ms  plain QListView+proxy %8.2f ms  ratio %.2f\n",
                medianOf(oursFilter), medianOf(plainFilter),
                medianOf(oursFilter) / std::max(0.001, medianOf(plainFilter)));
    return 0;
}
