// The category picker with real clicks over a routed window: preselection,
// the selected path, the switch, the check's result, read-only, the apply
// handler and a failed tree, against the stand-in server's three-level tree.
#include "search_fixture.h"

#include "blocs/search/category_bloc.h"
#include "models/data.h"
#include "models/search_option.h"
#include "platform/dialogs.h"
#include "platform/object_picker_seams.h"
#include "routed_window.h"
#include "screenshots.h"
#include "views/screens/search/category_screen.h"
#include "views/widgets/others/kx_switch.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>

using namespace kxtest;
using kx::CategoryScreen;

namespace {

// These ids have to match entries in categories.json, which SetUp loads as the server's tree. An
// id missing there fails clickRow on its index check, while highlighted just skips it.
const QString kFood = QStringLiteral("a1c40000-0000-4000-8000-000000000001");
const QString kBakeries = QStringLiteral("a1c40000-0000-4000-8000-000000000011");
const QString kBread = QStringLiteral("a1c40000-0000-4000-8000-000000000111");
const QString kCakes = QStringLiteral("a1c40000-0000-4000-8000-000000000112");
const QString kCafes = QStringLiteral("a1c40000-0000-4000-8000-000000000012");
const QString kSport = QStringLiteral("a1c40000-0000-4000-8000-000000000002");
const QString kRunning = QStringLiteral("a1c40000-0000-4000-8000-000000000021");
const QString kTrail = QStringLiteral("a1c40000-0000-4000-8000-000000000211");
const QString kMarathon = QStringLiteral("a1c40000-0000-4000-8000-000000000212");
const QString kMusic = QStringLiteral("a1c40000-0000-4000-8000-000000000003");
const char *const kTreeGuid = "D1D27B24-4E6B-4D70-A269-3EB9C2DAF2B1";

class CategoryScreenTest : public SearchFixture {
public:
    void SetUp() override
    {
        // The base fixture goes first because es() dereferences its server, and the tree must be
        // in place before a test opens the picker and asks for it.
        SearchFixture::SetUp();
        QFile tree(TestServer::demoDataDir() + QStringLiteral("/categories.json"));
        ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
        es().categories = kx::json::parse(tree.readAll());
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        // Torn down in reverse: the window goes first, while what the base fixture holds is still
        // there.
        closeRoutedWindow(window, navigator, false);
        SearchFixture::TearDown();
    }

    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(*server); }

    // Opens the picker and waits until its tree is loaded.
    CategoryScreen *open(CategoryScreen::Options options, CategoryScreen::ApplyHandler apply = {})
    {
        // Both are cleared for a test that opens the picker more than once. With done left true
        // from the last round, finishWith would return before the new screen had answered.
        result.reset();
        done = false;
        // The coroutine runs until the screen closes, and only then does the callback store the
        // answer. It writes to this fixture, so a screen must be closed before the fixture goes.
        kx::spawn(window.get(), CategoryScreen::open(window.get(), std::move(options), std::move(apply)),
                  [this](CategoryScreen::Result r) {
                      result = r;
                      done = true;
                  });
        kx::DialogLayer *layer = nullptr;
        // The dialog appears once events run, so the predicate both looks for it and keeps it in
        // layer. EXPECT is used with a null return because ASSERT macros need a void function;
        // callers assert on the returned pointer instead.
        EXPECT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
        if (!layer) return nullptr;
        EXPECT_EQ(layer->route()->name(), QStringLiteral("search_category"));
        auto *screen = qobject_cast<CategoryScreen *>(layer->content());
        // A dialog with other content casts to null, and the && then skips the wait. Loading also
        // ends when the tree request fails, so a returned screen may have an empty tree.
        EXPECT_TRUE(screen && waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    // The click goes to the viewport, which is where an item view takes its mouse events and whose
    // coordinates visualRect uses. The row must be scrolled into view first, or the point could
    // lie outside. Qt's scrollTo also opens closed parents of expandable items, so a deep row such
    // as kTrail can be hit while Sport is still closed. A failed assertion leaves just this
    // helper, not the test.
    void clickRow(CategoryScreen *screen, const QString &id)
    {
        const QModelIndex index = screen->indexOf(id);
        ASSERT_TRUE(index.isValid()) << id.toStdString();
        screen->tree()->scrollTo(index);
        QTest::mouseClick(screen->tree()->viewport(), Qt::LeftButton, {}, screen->tree()->visualRect(index).center());
    }

    // Needs a picker opened through open(), whose callback sets done. When this returns, result is
    // filled, but the dialog layer may still be on the window.
    void finishWith(QWidget *button)
    {
        click(button);
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    // Gives the lit rows in the fixed order of this list, parents before children, whatever the
    // order of selection. A lit row whose id is not listed here goes unnoticed.
    static QStringList highlighted(CategoryScreen *screen)
    {
        QStringList out;
        for (const QString &id :
             {kFood, kBakeries, kBread, kCakes, kCafes, kSport, kRunning, kTrail, kMarathon, kMusic})
            if (screen->indexOf(id).isValid() && screen->rowSelected(screen->indexOf(id))) out << id;
        return out;
    }

    qsizetype treeRequests() const { return server->requestsTo(QString::fromLatin1(kTreeGuid)).size(); }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    // Two levels of optional: the outer one is empty until the screen has answered, the inner one
    // is empty when it closed without a value.
    std::optional<CategoryScreen::Result> result;
    bool done = false;
};

QString chosenId(const std::optional<CategoryScreen::Result> &r)
{
    if (!r) return QStringLiteral("<not done>");
    if (!*r) return QStringLiteral("<none>");
    if (const auto *e = std::get_if<kx::CategorySearchHierarchyEntity>(&**r)) return e->categoryID;
    return std::get<bool>(**r) ? QStringLiteral("<true>") : QStringLiteral("<false>");
}

TEST_F(CategoryScreenTest, TheCheckAndBackAnswerAsTheSwitchAndSelectionSay)
{
    struct Case {
        const char *name;
        QString selected;
        // An empty function means the picker is closed untouched; the loop tests for that before
        // calling, since calling an empty std::function throws.
        std::function<void(CategoryScreenTest &, CategoryScreen *)> act;
        bool back;
        QString expected;
    };
    const Case cases[] = {
        {"an object's category unchanged", kBread, {}, false, kBread},
        {"an unknown id stays selected as itself",
         QStringLiteral("f0000000-0000-4000-8000-00000000dead"),
         {},
         false,
         QStringLiteral("f0000000-0000-4000-8000-00000000dead")},
        {"a tapped row", kBread, [](CategoryScreenTest &t, CategoryScreen *s) { t.clickRow(s, kCafes); }, false,
         kCafes},
        {"switch off", kBread, [](CategoryScreenTest &t, CategoryScreen *s) { t.click(s->categorySwitch()); }, false,
         QStringLiteral("<false>")},
        {"switch off then on clears the selection", kBread,
         [](CategoryScreenTest &t, CategoryScreen *s) {
             // The second click turns the switch on again but does not bring kBread back. With the
             // switch on and nothing selected, the check answers false, as it does with the switch
             // off.
             t.click(s->categorySwitch());
             t.click(s->categorySwitch());
             EXPECT_TRUE(s->categorySwitch()->isChecked());
             EXPECT_FALSE(s->bloc().selected());
         },
         false, QStringLiteral("<false>")},
        {"nothing selected", QString(), {}, false, QStringLiteral("<false>")},
        {"back after a tap changes nothing", kBread,
         [](CategoryScreenTest &t, CategoryScreen *s) { t.clickRow(s, kCafes); }, true, QStringLiteral("<none>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CategoryScreen::Options options;
        options.showSwitch = true;
        options.selectedCategoryID = c.selected;
        CategoryScreen *screen = open(options);
        ASSERT_TRUE(screen);
        if (c.act) c.act(*this, screen);
        // The cast gives both arms of the conditional one pointer type.
        finishWith(c.back ? static_cast<QWidget *>(screen->backButton()) : screen->checkButton());
        EXPECT_EQ(chosenId(result), c.expected);
        // Without this wait the next round's open() could find the layer that is just closing and
        // take it for the new one.
        ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    }
    // The tree came once and stays for the run.
    EXPECT_EQ(treeRequests(), 1);
}

TEST_F(CategoryScreenTest, TheSelectedPathIsOpenAndHighlighted)
{
    CategoryScreen::Options options;
    options.showSwitch = true;
    options.selectedCategoryID = kMarathon;
    CategoryScreen *screen = open(options);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Search category"));
    EXPECT_EQ(screen->pathLabel()->text(), QStringLiteral("Sport/Running/Marathon"));
    EXPECT_TRUE(screen->pathLabel()->isVisible());
    // The ancestors are lit along with the chosen row, so one selected id gives three highlighted
    // rows.
    EXPECT_EQ(highlighted(screen), (QStringList{kSport, kRunning, kMarathon}));
    EXPECT_TRUE(screen->tree()->isExpanded(screen->indexOf(kSport)));
    EXPECT_TRUE(screen->tree()->isExpanded(screen->indexOf(kRunning)));
    EXPECT_FALSE(screen->tree()->isExpanded(screen->indexOf(kFood)));
    // The row text joins the title and a number in brackets. Where there is no number, as for
    // Music below, the space after the title stays, so the comparison has to include it. The path
    // label shows the bare title.
    EXPECT_EQ(screen->indexOf(kFood).data().toString(), QStringLiteral("Food and drink (12)"));
    EXPECT_EQ(screen->indexOf(kMusic).data().toString(), QStringLiteral("Music "));
    // Taken before the tap below, so the pictures show the open three-level path.
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("search-category")));

    // A tap on a collapsed parent opens it and selects it.
    clickRow(screen, kFood);
    EXPECT_TRUE(screen->tree()->isExpanded(screen->indexOf(kFood)));
    EXPECT_EQ(highlighted(screen), (QStringList{kFood}));
    EXPECT_EQ(screen->pathLabel()->text(), QStringLiteral("Food and drink"));

    // An unknown id: selected, but no path and no row lit.
    finishWith(screen->backButton());
    // The old layer has to be gone before the picker is opened again.
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));
    // open() takes the options by value, so this object still has showSwitch set and just the id
    // changes.
    options.selectedCategoryID = QStringLiteral("f0000000-0000-4000-8000-00000000dead");
    screen = open(options);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->pathLabel()->text().isEmpty());
    EXPECT_TRUE(highlighted(screen).isEmpty());
    finishWith(screen->backButton());
}

TEST_F(CategoryScreenTest, TheSearchOptionsCategoryIsFoundInTheTree)
{
    auto option = std::make_shared<kx::SearchOption>();
    // The option keeps its category as an object from id to title, and the screen looks the row up
    // by the key.
    option->category = Json{{kx::ss(kCakes), "Cakes"}};
    // This flag does not turn on the screen's own switch: the check at the end still answers
    // false, although Cakes is selected and lit.
    option->switchOnCategory = true;
    CategoryScreen::Options options;
    options.searchOption = option;
    CategoryScreen *screen = open(options);
    ASSERT_TRUE(screen);
    // showSwitch was left at its default, so no switch is built and the accessor gives null.
    EXPECT_FALSE(screen->categorySwitch());
    EXPECT_EQ(highlighted(screen), (QStringList{kFood, kBakeries, kCakes}));
    EXPECT_TRUE(screen->tree()->isExpanded(screen->indexOf(kBakeries)));
    // Found, not a placeholder: the title comes with it. The switch is
    // still off until a row is tapped.
    ASSERT_TRUE(screen->bloc().selected());
    EXPECT_EQ(screen->bloc().selected()->categoryTitle, QStringLiteral("Cakes"));
    finishWith(screen->checkButton());
    EXPECT_EQ(chosenId(result), QStringLiteral("<false>"));
}

TEST_F(CategoryScreenTest, ReadOnlyShowsOnlyThePath)
{
    CategoryScreen::Options options;
    // Read-only wins over this: the switch stays absent although it is asked for.
    options.showSwitch = true;
    options.readOnly = true;
    options.selectedCategoryID = kBread;
    CategoryScreen *screen = open(options);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Category"));
    // In read-only mode these three accessors give null, so code that uses them must test the
    // pointer first.
    EXPECT_FALSE(screen->checkButton());
    EXPECT_FALSE(screen->categorySwitch());
    EXPECT_FALSE(screen->tree());
    EXPECT_EQ(screen->pathLabel()->text(), QStringLiteral("Food and drink/Bakeries/Bread"));
    // Escape closes the screen without a value, the same answer as the back button gives.
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(chosenId(result), QStringLiteral("<none>"));
}

TEST_F(CategoryScreenTest, TheApplyHandlerRunsUnderTheCoverAndTheScreenClosesWithoutAValue)
{
    QList<QString> applied;
    bool release = false;
    // The lambda is a coroutine, and its captures live in the closure, not in the coroutine frame.
    // The closure and the two locals it refers to must therefore outlive its suspensions. choice
    // is a by-value parameter and is kept in the frame.
    CategoryScreen::ApplyHandler apply = [&](CategoryScreen::Choice choice) -> QCoro::Task<> {
        const auto *e = std::get_if<kx::CategorySearchHierarchyEntity>(&choice);
        // Recorded before the first co_await, so the test can read it straight after the click
        // without waiting.
        applied << (e ? e->categoryID : QStringLiteral("<false>"));
        while (!release) {
            // Polls in 10 ms steps so the test decides when the handler ends. A delay that answers
            // false also ends it, which keeps the loop from running on.
            const bool passed = co_await kx::delay(std::chrono::milliseconds(10), window.get());
            if (!passed) co_return;
        }
    };
    CategoryScreen::Options options;
    options.showSwitch = true;
    options.selectedCategoryID = kBread;
    CategoryScreen *screen = open(options, apply);
    ASSERT_TRUE(screen);
    // kBread was preselected, so kTrail in applied shows that the handler gets the tapped row and
    // not the initial one.
    clickRow(screen, kTrail);
    click(screen->checkButton());
    ASSERT_EQ(applied, QStringList{kTrail});
    EXPECT_TRUE(screen->isApplying());
    // A second check while it runs does nothing.
    click(screen->checkButton());
    EXPECT_EQ(applied.size(), 1);
    release = true;
    // Lets the pending 10 ms delay run out, so the loop looks at release again and the handler
    // returns.
    advance(10);
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The choice has already gone to the handler, so the opener gets no value, the same as after
    // back.
    EXPECT_EQ(chosenId(result), QStringLiteral("<none>"));
}

TEST_F(CategoryScreenTest, AFailedTreeShowsNoRowsAndIsAskedAgainNextTime)
{
    es().categoriesFailure = QStringLiteral("Not now");
    CategoryScreen::Options options;
    options.showSwitch = true;
    CategoryScreen *screen = open(options);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tree()->model()->rowCount(), 0);
    // The failure must leave the shared list empty. Anything stored here would pass for a loaded
    // tree, and the next open would not ask again.
    EXPECT_TRUE(kx::Data::searchCategories().isEmpty());
    finishWith(screen->backButton());
    ASSERT_TRUE(waitFor([&] { return !kx::topDialog(window.get()); }));

    // With the failure text gone, the server answers with the tree that SetUp loaded.
    es().categoriesFailure.clear();
    screen = open(options);
    ASSERT_TRUE(screen);
    // rowCount without a parent counts the top level alone, so three rows stand for the whole
    // three-level tree.
    EXPECT_EQ(screen->tree()->model()->rowCount(), 3);
    // One request failed and one succeeded, against a single request for seven openings when the
    // first answer is good.
    EXPECT_EQ(treeRequests(), 2);
    finishWith(screen->backButton());
}

TEST_F(CategoryScreenTest, TheRegistrysPickerAnswersTheChosenId)
{
    // The registry is shared by the whole process. With null set, categoryPicker() still gives a
    // picker, and the cast below shows that it opens this screen.
    kx::Registry::instance().setCategoryPicker(nullptr);
    // The outer optional tells whether the picker has answered, the inner one is its answer.
    std::optional<std::optional<QString>> picked;
    kx::spawn(window.get(), kx::Registry::instance().categoryPicker().pickCategory(window.get(), kBread, false),
              [&](std::optional<QString> id) { picked = id; });
    kx::DialogLayer *layer = nullptr;
    ASSERT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
    auto *screen = qobject_cast<CategoryScreen *>(layer->content());
    ASSERT_TRUE(screen && waitFor([&] { return !screen->isLoading(); }));
    ASSERT_TRUE(screen->categorySwitch());
    // kBread is preselected, so the switch starts on and this click turns it off.
    click(screen->categorySwitch());
    // Return acts as the check button here.
    QTest::keyClick(screen, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return picked.has_value(); }));
    // The inner optional has to hold an empty string, because an empty optional does not compare
    // equal to a QString. Callers can thus tell "no category" from "closed without a choice".
    EXPECT_EQ(*picked, QString());
}

} // namespace
