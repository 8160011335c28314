// The generic object-list model over the object cache and the change bus,
// paged from the stand-in server; its filter proxy and the row delegate.
#include "../objects/object_fixture.h"

#include "models/object_model.h"
#include "registry.h"
#include "views/lists/object_filter_model.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/lists/row_delegate.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

namespace kxtest {
namespace {

namespace O = kx::EndpointGuid::Object;
namespace U = kx::testserver::util;
using kx::ObjectListModel;

const QString kShelf = QStringLiteral("SHELF_LIST");

// Rows show the object's name.
class NameRows : public ObjectListModel {
public:
    using ObjectListModel::ObjectListModel;

protected:
    QVariant rowData(const kx::ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
    }
};

// Every row as high as its name is long; counts the measurements.
class CountingDelegate : public kx::RowDelegate {
public:
    mutable QStringList measured;

protected:
    void paintRow(QPainter &, const QStyleOptionViewItem &, const QModelIndex &) const override {}
    int rowHeight(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        measured << index.data().toString();
        return 10 + int(index.data().toString().size());
    }
};

class ObjectListModelTest : public ObjectFixture {
protected:
    // `count` buckets of mine on the shelf list, newest first by creation,
    // named "Item 1" (oldest) .. "Item <count>".
    QStringList seedShelf(int count)
    {
        QStringList newestFirst;
        Json ids = Json::array();
        for (int i = 1; i <= count; ++i) {
            const QString id = QStringLiteral("e4000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            Json o = U::newObject(id, QString(kx::ObjectTypes::Bucket), kMe, QStringLiteral("Item %1").arg(i));
            o["CreatedAt"] = kNow - 100000 + i * 1000;
            server->state().objects[kx::ss(id)] = o;
            ids.push_back(kx::ss(id));
            newestFirst.prepend(id);
        }
        server->state().lists[kx::ss(kMe)][kx::ss(kShelf)] = ids;
        return newestFirst;
    }

    std::unique_ptr<NameRows> makeModel(int pageSize)
    {
        kx::ObjectListOption option;
        option.listName = kShelf;
        option.sortByCreation = true;
        auto model = std::make_unique<NameRows>(std::make_unique<kx::NamedListPager>(option), pageSize);
        // Checks every change the model announces, for as long as it lives.
        new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal, model.get());
        return model;
    }

    // The page in flight, if any, has arrived (the model tester asks for
    // the first page as soon as it is attached).
    static bool settle(const ObjectListModel &model)
    {
        return waitFor([&] { return !model.isFetching(); });
    }

    // Whatever is in flight, then one more page when there is one.
    static bool fetchPage(ObjectListModel &model)
    {
        if (!settle(model)) return false;
        if (!model.canFetchMore({})) return true;
        model.fetchMore({});
        return settle(model);
    }

    static QStringList ids(const QAbstractItemModel &model)
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, 0).data(ObjectListModel::ObjectIdRole).toString();
        return out;
    }
};

TEST_F(ObjectListModelTest, PagesInUntilTheServerListEnds)
{
    const QStringList all = seedShelf(7);
    auto model = makeModel(3);
    QList<int> sizes;
    ASSERT_TRUE(settle(*model));
    sizes << model->rowCount();
    while (model->canFetchMore({})) {
        ASSERT_TRUE(fetchPage(*model));
        sizes << model->rowCount();
    }
    EXPECT_EQ(sizes, (QList<int>{3, 6, 7}));
    EXPECT_EQ(ids(*model), all);
    EXPECT_TRUE(model->isComplete());
    EXPECT_EQ(requestCount(O::getObjectsOfListRequest), 3);
    // The cache stored the whole list as it came.
    EXPECT_EQ(objects().getObjectsOfList(kShelf)->objectIDs, all);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Item 7"));
}

TEST_F(ObjectListModelTest, AnObjectChangeUpdatesItsRowOnly)
{
    const QStringList all = seedShelf(5);
    auto model = makeModel(10);
    ASSERT_TRUE(fetchPage(*model));
    ASSERT_EQ(model->rowCount(), 5);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);

    // A renamed copy (as the server's change would make) replaces row 3.
    auto renamed = std::make_shared<kx::ObjectModel>(*objects().get(all[3]));
    renamed->name = QStringLiteral("Renamed");
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, renamed);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(model->index(3, 0).data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(model->objectAt(3), renamed);

    // The avatar event names an object too.
    kx::Registry::instance().bus().notifyAvatarChanged(objects().get(all[1]));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 1);

    // Objects not in the list, and events without an object, change nothing.
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, kx::ObjectModel::empty(kGarden));
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged);
    kx::Registry::instance().bus().notifyListChanged(kShelf);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(inserted.size(), 0);
}

TEST_F(ObjectListModelTest, AFailedPageStopsPagingUntilRetried)
{
    const QStringList all = seedShelf(4);
    auto model = makeModel(2);
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(model->rowCount(), 2);
    server->addFault(TestServer::Fault::of(TestServer::Fault::Kind::NotAnObject)
                         .on(QString::fromLatin1(O::getObjectsOfListRequest)));
    model->fetchMore({});
    ASSERT_TRUE(waitFor([&] { return !model->isFetching(); }));
    EXPECT_TRUE(model->hasFailed());
    EXPECT_FALSE(model->canFetchMore({}));
    EXPECT_EQ(ids(*model), all.mid(0, 2));

    // The server answers again: the next page is the one that failed.
    model->retry();
    ASSERT_TRUE(model->canFetchMore({}));
    ASSERT_TRUE(fetchPage(*model));
    EXPECT_EQ(ids(*model), all);
}

TEST_F(ObjectListModelTest, AModelDestroyedWhileAPageLoadsIsLeftAlone)
{
    seedShelf(3);
    server->addFault(
        TestServer::Fault::of(TestServer::Fault::Kind::Hold).on(QString::fromLatin1(O::getObjectsOfListRequest)));
    auto model = makeModel(3);
    model->fetchMore({}); // already under way: nothing more is asked
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    model.reset();
    // The answer arrives for nobody; the cache still stores the page.
    server->releaseHeld();
    ASSERT_TRUE(waitFor([&] {
        auto stored = objects().getObjectsOfList(kShelf);
        return stored && stored->objectIDs.size() == 3;
    }));
}

TEST_F(ObjectListModelTest, FilterAndOrderFollowTheRows)
{
    const QStringList all = seedShelf(12);
    auto model = makeModel(20);
    ASSERT_TRUE(fetchPage(*model));
    kx::ObjectFilterModel proxy;
    proxy.setSourceModel(model.get());
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.sort(0);
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r) out << proxy.index(r, 0).data().toString();
        return out;
    };
    // Read as people read numbers.
    EXPECT_EQ(names().mid(0, 3), (QStringList{"Item 1", "Item 2", "Item 3"}));
    EXPECT_EQ(names().last(), QStringLiteral("Item 12"));

    struct Case {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"  item 1 ", {"Item 1", "Item 10", "Item 11", "Item 12"}},
        {"ITEM 12", {"Item 12"}},
        {"nothing", {}},
        {"", names()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        proxy.setFilterText(QString::fromLatin1(c.text));
        EXPECT_EQ(names(), c.expected);
    }

    // A renamed row moves to its place and in or out of the filter.
    proxy.setFilterText(QStringLiteral("item 1"));
    auto renamed = std::make_shared<kx::ObjectModel>(*objects().get(all.last())); // "Item 1"
    renamed->name = QStringLiteral("Item 0");
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, renamed);
    EXPECT_EQ(names(), (QStringList{"Item 10", "Item 11", "Item 12"}));
    proxy.setFilterText({});
    EXPECT_EQ(names().first(), QStringLiteral("Item 0"));
}

TEST_F(ObjectListModelTest, TheDelegateMeasuresEachRowOnceUntilItChanges)
{
    const QStringList all = seedShelf(4);
    auto model = makeModel(10);
    ASSERT_TRUE(fetchPage(*model));
    CountingDelegate delegate;
    delegate.setModel(model.get());
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 0);
    auto measureAll = [&] {
        for (int r = 0; r < model->rowCount(); ++r) delegate.sizeHint(option, model->index(r, 0));
    };
    measureAll();
    measureAll();
    EXPECT_EQ(delegate.measured, (QStringList{"Item 4", "Item 3", "Item 2", "Item 1"}));
    EXPECT_EQ(delegate.sizeHint(option, model->index(0, 0)), QSize(300, 16));

    delegate.measured.clear();
    auto renamed = std::make_shared<kx::ObjectModel>(*objects().get(all[2]));
    renamed->name = QStringLiteral("A much longer name");
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, renamed);
    measureAll();
    EXPECT_EQ(delegate.measured, QStringList{"A much longer name"});
    EXPECT_EQ(delegate.sizeHint(option, model->index(2, 0)).height(), 28);

    // Another width measures again.
    delegate.measured.clear();
    option.rect.setWidth(200);
    measureAll();
    EXPECT_EQ(delegate.measured.size(), 4);
}

// The view lays its rows out asking without a width; that must not start the
// heights over (each pass measured every row again).
TEST_F(ObjectListModelTest, TheViewsOwnLayoutPassesKeepTheMeasuredHeights)
{
    seedShelf(4);
    auto model = makeModel(10);
    ASSERT_TRUE(fetchPage(*model));
    QListView view;
    CountingDelegate delegate;
    delegate.setModel(model.get());
    view.setItemDelegate(&delegate);
    view.setModel(model.get());
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.measured.size(), 4);

    delegate.measured.clear();
    for (int pass = 0; pass < 3; ++pass) {
        view.doItemsLayout();
        QStyleOptionViewItem noWidth;
        noWidth.widget = &view;
        delegate.sizeHint(noWidth, model->index(0, 0));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(delegate.measured.isEmpty()) << delegate.measured.join(", ").toStdString();
}

TEST_F(ObjectListModelTest, RowsSetByAHolderMoveInsertAndLeaveWithoutAReset)
{
    NameRows model(nullptr, 1);
    new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal, &model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QMap<QString, kx::ObjectModelPtr> made;
    auto objectsOf = [&made](const QString &ids) {
        QList<kx::ObjectModelPtr> out;
        for (const QString &id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!made.contains(id)) made[id] = kx::ObjectModel::empty(id);
            out << made[id];
        }
        return out;
    };
    auto rows = [&model] {
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r) ids << model.objectAt(r)->objectID;
        return ids.join(QLatin1Char(' '));
    };
    // Whoever asks for a row's place while the rows change is told the truth.
    int wrongPlaces = 0;
    const auto askEveryRow = [&] {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rowOf(model.objectAt(r)->objectID) != r) ++wrongPlaces;
    };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, askEveryRow);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, askEveryRow);
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, askEveryRow);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, askEveryRow);
    const char *const steps[] = {"a b c d", "d a b c", "a c", "e a f c", "", "b a", "b a", "g b h a i", "i h g b a"};
    for (const char *step : steps) {
        model.setObjects(objectsOf(QString::fromLatin1(step)));
        EXPECT_EQ(rows(), QString::fromLatin1(step));
        for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.rowOf(model.objectAt(r)->objectID), r);
    }
    // An object given twice, or none, makes one row.
    QList<kx::ObjectModelPtr> repeated = objectsOf(QStringLiteral("a j a i j"));
    repeated.insert(2, nullptr);
    model.setObjects(repeated);
    EXPECT_EQ(rows(), QStringLiteral("a j i"));
    EXPECT_EQ(model.rowOf(QStringLiteral("b")), -1);
    EXPECT_EQ(wrongPlaces, 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
}

} // namespace
} // namespace kxtest
