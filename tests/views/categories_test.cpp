// The category tree: the ticking rules on a three-level tree, and the
// component loading it from the stand-in server once per run.
#include "fixture_base.h"

#include "platform/json.h"
#include "endpoint_handlers.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "config/app_theme.h"
#include "screenshots.h"
#include "views/widgets/others/category_tick_rules.h"
#include "views/widgets/others/expandable_categories.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace kx;
using namespace kxtest;

namespace {

// The id under which the server's requests for the tree are looked up; treeRequests() counts by
// it.
const QString kTreeEndpoint = QStringLiteral("D1D27B24-4E6B-4D70-A269-3EB9C2DAF2B1");
const QString kUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");

// The demo tree: Food > Bakeries > Bread, Cakes; Food > Cafés;
// Sport > Running > Trail, Marathon; Sport > Climbing; Music.
Json demoTree()
{
    // The file is read afresh on each call, so a caller may change its copy. A failed open is
    // reported with EXPECT_TRUE because the ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    QFile f(QDir(testserver::TestServer::demoDataDir()).filePath("categories.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Json::parse(f.readAll().toStdString());
}

const QString kFood = "a1c40000-0000-4000-8000-000000000001";
const QString kBakeries = "a1c40000-0000-4000-8000-000000000011";
const QString kBread = "a1c40000-0000-4000-8000-000000000111";
const QString kCakes = "a1c40000-0000-4000-8000-000000000112";
const QString kSport = "a1c40000-0000-4000-8000-000000000002";
const QString kRunning = "a1c40000-0000-4000-8000-000000000021";
const QString kTrail = "a1c40000-0000-4000-8000-000000000211";
const QString kMusic = "a1c40000-0000-4000-8000-000000000003";

// demoTree() gives the bare array of top-level categories, so it is wrapped under "Categories" to
// form the object that fromJson() takes.
QList<CategorySearchHierarchyEntity> tree()
{
    return CategorySearchHierarchy::fromJson(Json{{"Categories", demoTree()}}).categories.value();
}

// Keeps the order of the list, so comparing the result also checks the order of the picks.
QStringList ids(const QList<CategorySearchHierarchyEntity> &list)
{
    QStringList out;
    for (const auto &e : list) out << e.categoryID;
    return out;
}

} // namespace

TEST(CategoryTickRules, ParentsAndDescendantsGiveWay)
{
    const auto t = tree();
    // Walks the whole tree depth first and returns a copy of the entry with this id. The hit
    // points into t, which stays alive and unchanged during the test. The walk is a std::function
    // because a lambda held in auto cannot name itself.
    auto node = [&](const QString &id) {
        const CategorySearchHierarchyEntity *hit = nullptr;
        std::function<void(const CategorySearchHierarchyEntity &)> walk = [&](const CategorySearchHierarchyEntity &e) {
            if (e.categoryID == id) hit = &e;
            // The child list is optional, so it is tested before the walk goes down into it.
            if (e.categories)
                for (const auto &c : *e.categories) walk(c);
        };
        for (const auto &e : t) walk(e);
        EXPECT_NE(hit, nullptr) << id.toStdString();
        return *hit;
    };
    struct Tick {
        QString id;
        bool on;
    };
    struct Case {
        const char *name;
        QList<Tick> ticks;
        QStringList selection;
    };
    // Only the direct parent gives way to a child: Sport then Trail keeps both, since Trail's
    // parent is Running. In the other direction all depths give way: ticking Food drops Bread and
    // Cakes, two levels below it, and is added after Music, which keeps its place.
    const Case cases[] = {
        {"a child replaces its parent", {{kFood, true}, {kBakeries, true}}, {kBakeries}},
        {"also when the parent is not the first top-level category", {{kSport, true}, {kRunning, true}}, {kRunning}},
        {"a grandparent stays beside a grandchild", {{kSport, true}, {kTrail, true}}, {kSport, kTrail}},
        {"a parent replaces its descendants at every depth",
         {{kBread, true}, {kCakes, true}, {kMusic, true}, {kFood, true}},
         {kMusic, kFood}},
        {"unticking leaves parent and children", {{kFood, true}, {kBread, true}, {kBread, false}}, {kFood}},
        {"ticked twice counts once", {{kMusic, true}, {kMusic, true}}, {kMusic}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing selected; tick() changes this list in place and gets the
        // tree to look up parents in.
        QList<CategorySearchHierarchyEntity> selection;
        for (const Tick &tick : c.ticks) CategoryTickRules::tick(selection, t, node(tick.id), tick.on);
        EXPECT_EQ(ids(selection), c.selection);
    }
    // The direct parent is returned, Running and not Sport for Trail, and null for a top-level
    // category.
    EXPECT_EQ(CategoryTickRules::findParent(t, kTrail)->categoryID, kRunning);
    EXPECT_EQ(CategoryTickRules::findParent(t, kMusic), nullptr);
}

// Runs the real component against a server that holds the demo tree, with a signed-in user in the
// shared Data.
class ExpandableCategoriesTest : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        startServer();
        server->state().loadDir(testserver::TestServer::demoDataDir());
        testserver::endpointState(*server).categories = demoTree();
        // The token comes from the running server's own state, so startServer() has to come first.
        Data::authInfo()->token = server->state().issueToken(kUser);
        Data::authInfo()->uid = kUser;
    }
    void TearDown() override
    {
        // Data is shared by the whole process. A tree left there by one test would be found by the
        // next, whose expected requests and failures would then not happen.
        Data::reset();
        FixtureBase::TearDown();
    }
    int treeRequests() const { return int(server->requestsTo(kTreeEndpoint).size()); }
};

TEST_F(ExpandableCategoriesTest, LoadsOnceTicksAndReportsTheSelection)
{
    auto view = std::make_unique<ExpandableCategories>();
    view->resize(360, 480);
    view->show();
    QList<QStringList> reported;
    QObject::connect(view.get(), &ExpandableCategories::selectionChanged,
                     [&](const QList<CategorySearchHierarchyEntity> &s) { reported << ids(s); });
    // Waiting for a third-level item proves that the tree was built down to its leaves;
    // isLoading() being false would not show that by itself.
    QTRY_VERIFY(!view->isLoading() && view->itemOf(kTrail) != nullptr);
    EXPECT_EQ(treeRequests(), 1);
    // The three top-level categories Food, Sport and Music now lie in Data, where the second
    // component below finds them.
    EXPECT_EQ(Data::searchCategories().size(), 3);

    // Ticking with real clicks on the check boxes.
    auto tickBox = [&](const QString &id) {
        QTreeWidgetItem *item = view->itemOf(id);
        ASSERT_NE(item, nullptr);
        QTreeWidgetItem *p = item->parent();
        // An item under a collapsed parent has no visible rectangle, so all its ancestors are
        // opened before the position is asked for.
        while (p) {
            p->setExpanded(true);
            p = p->parent();
        }
        QCoreApplication::processEvents();
        const QRect r = view->tree()->visualItemRect(item);
        ASSERT_TRUE(r.isValid());
        // The check box stands at the start of the second column.
        const int x = view->tree()->header()->sectionViewportPosition(1);
        // Item views take mouse input on their viewport, and both coordinates are relative to it.
        // Ten pixels into the column is meant to land on the box.
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, QPoint(x + 10, r.center().y()));
    };
    tickBox(kSport);
    tickBox(kRunning);
    // Two clicks give two reports, although the second one also unticks Sport: the change the
    // component makes to the parent's box is not reported separately.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], QStringList{kSport});
    EXPECT_EQ(reported[1], QStringList{kRunning});
    EXPECT_EQ(view->itemOf(kSport)->checkState(1), Qt::Unchecked);
    EXPECT_EQ(view->itemOf(kRunning)->checkState(1), Qt::Checked);
    EXPECT_EQ(view->itemOf(kRunning)->foreground(0).color(), AppTheme::primary);
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        screenshot(view.get(), QStringLiteral("expandable-categories"));
    }
    // The theme is shared too, so it is put back before the rest of the test and later tests run.
    AppTheme::reset();

    // A second component takes the tree of this run: no request.
    ExpandableCategories second;
    // Gives a load that the constructor may have queued the chance to run before the requests are
    // counted.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_NE(second.itemOf(kBread), nullptr);
    EXPECT_EQ(treeRequests(), 1);
}

TEST_F(ExpandableCategoriesTest, AFailureReportsOnceAndTheNextTries)
{
    // Makes the server answer the tree request with this failure until the text is cleared.
    testserver::endpointState(*server).categoriesFailure = QStringLiteral("Categories are resting");
    QStringList failures;
    {
        ExpandableCategories view;
        QObject::connect(&view, &ExpandableCategories::loadFailed, [&](const QString &m) { failures << m; });
        QTRY_VERIFY(!failures.isEmpty());
        // Waits a little longer after the first report, so that a repeated one would end up in the
        // list and break the comparison.
        QTest::qWait(20);
        EXPECT_EQ(failures, QStringList{"Categories are resting"});
        EXPECT_EQ(view.tree()->topLevelItemCount(), 0);
        // Nothing is stored after a failure, which is why the next component asks the server
        // again.
        EXPECT_TRUE(Data::searchCategories().isEmpty());
    }
    testserver::endpointState(*server).categoriesFailure.clear();
    ExpandableCategories next;
    QTRY_VERIFY(next.itemOf(kMusic) != nullptr);
    // One failed request and one good one; the first component made no further attempt by itself.
    EXPECT_EQ(treeRequests(), 2);
}
