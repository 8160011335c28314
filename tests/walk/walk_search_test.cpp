// The walk through search: the page opened from the side menu and a word
// typed in its bar.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/user_setting.h"
#include "views/lists/object_list_model.h"
#include "views/screens/search/search_option_screen.h"
#include "views/screens/search/search_page.h"

#include <QPropertyAnimation>
#include <QTreeView>

namespace kxtest {
namespace {

// Both tests poll these row texts to see when the results have changed. The list keeps the model's
// row order, which matters where the second test compares two whole lists. A null model fails the
// loop condition at once and gives an empty list.
QStringList searchRowNames(kx::ObjectListModel *model)
{
    QStringList out;
    for (int r = 0; model && r < model->rowCount(); ++r) out << model->index(r).data().toString();
    return out;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, so they can be
// filtered apart from the other walks.
class SearchWalkTest : public NewUserWalkTest {};

TEST_F(SearchWalkTest, AWordTypedInTheBarNarrowsTheResults)
{
    // A fatal assertion inside a helper returns from that helper alone; the wrapper is what ends
    // the test here.
    ASSERT_NO_FATAL_FAILURE(signUp());
    // The account has saved searches among its functions.
    auto settings = std::make_shared<kx::UserSetting>(*kx::Data::userSettings());
    settings->accountFunctions.savedSearch = true;
    kx::Data::setUserSettings(settings);
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Search", "/search"));
    auto *page = waitNamed<kx::SearchPage>(QStringLiteral("kxSearchPage"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitTicking([&] { return page->model()->rowCount() > 0; }));

    // A word: one search a second after the last key.
    auto *query = waitNamed<QLineEdit>(QStringLiteral("kxSearchOptionQuery"));
    ASSERT_NE(query, nullptr);
    click(query);
    QTest::keyClicks(query, QStringLiteral("ra"));
    // "Ravi Patel" contains "ra" and "Luca Rossi" does not, so Luca's absence marks the narrowed
    // list. An empty list lacks him too, hence the check for rows, and isLoading() keeps the wait
    // going while a search is still running.
    ASSERT_TRUE(waitTicking([&] {
        const QStringList names = searchRowNames(page->model());
        return !names.isEmpty() && !names.contains(QStringLiteral("Luca Rossi")) && !page->isLoading();
    }));
    EXPECT_TRUE(searchRowNames(page->model()).contains(QStringLiteral("Ravi Patel")));

    shoot(QStringLiteral("search-word"));
}

TEST_F(SearchWalkTest, ASearchNarrowedByCategoryIsSavedAndOpenedAgainFromSearches)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(turnOnAccountFunctions({QStringLiteral("SavedSearch")}));
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Search", "/search"));
    auto *page = waitNamed<kx::SearchPage>(QStringLiteral("kxSearchPage"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitTicking([&] { return page->model()->rowCount() > 0 && !page->isLoading(); }));
    // Lena is required here so that her absence after the category is picked proves the narrowing.
    const QStringList everything = searchRowNames(page->model());
    ASSERT_TRUE(everything.contains(QStringLiteral("Lena Brandt")));

    // The rows slide open under the bar (half a second on the wall clock); a
    // click before the category row is fully shown lands on what lies beneath.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSearchOptionArrow")));
    auto *categoryRow = waitNamed(QStringLiteral("kxSearchOptionCategory"));
    ASSERT_NE(categoryRow, nullptr);
    // visibleRegion() is clipped by the parent widgets, so a row 40 pixels high and half slid out
    // reports 20 and the wait goes on.
    ASSERT_TRUE(waitTicking([&] { return categoryRow->visibleRegion().boundingRect().size() == categoryRow->size(); }));
    click(categoryRow);
    auto *tree = waitNamed<QTreeView>(QStringLiteral("kxCategoryPickerTree"));
    ASSERT_NE(tree, nullptr) << "the category picker did not open";
    QModelIndex cafes;
    ASSERT_TRUE(waitFor([&] {
        // The search is recursive because the category may sit below the top level, and it is
        // repeated until the tree holds a match.
        const QModelIndexList found =
            tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Cafés"), 1,
                                 Qt::MatchStartsWith | Qt::MatchRecursive);
        if (found.isEmpty()) return false;
        cafes = found.first();
        return true;
    }));
    // An index under a collapsed parent has an empty visualRect(), so the ancestors are opened
    // before the click position is read.
    for (QModelIndex p = cafes.parent(); p.isValid(); p = p.parent()) tree->expand(p);
    tree->scrollTo(cafes);
    QCoreApplication::processEvents();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(cafes).center());
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCategoryCheck")));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    ASSERT_TRUE(waitTicking([&] {
        const QStringList names = searchRowNames(page->model());
        return !page->isLoading() && !names.isEmpty() && !names.contains(QStringLiteral("Lena Brandt"));
    }));
    // Kept as the reference that the reopened search must reproduce.
    const QStringList narrowed = searchRowNames(page->model());
    EXPECT_TRUE(narrowed.contains(QStringLiteral("Oskar Weiss")));
    shoot(QStringLiteral("search-category"));

    // Saved under a title from the home bar's button.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxHomeSaveSearch")));
    auto *title = waitNamed<QLineEdit>(QStringLiteral("kxSaveSearchTitle"));
    ASSERT_NE(title, nullptr);
    click(title);
    QTest::keyClicks(title, QStringLiteral("Coffee places"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSaveSearchDone")));
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("Save success"); }));

    // Everything cleared: all results again, and the bar offers the saved searches.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSearchOptionClearAll")));
    // Lena must be back before the saved search is opened; otherwise rows still narrowed from
    // before would satisfy the comparison with the earlier list.
    ASSERT_TRUE(waitTicking(
        [&] { return !page->isLoading() && searchRowNames(page->model()).contains(QStringLiteral("Lena Brandt")); }));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxHomeSavedSearches")));
    auto *saved = waitNamed<QAbstractItemView>(QStringLiteral("kxSavedSearchList"));
    ASSERT_NE(saved, nullptr);
    // clickRow() is retried until it reports success, as the saved search may not be listed yet.
    ASSERT_TRUE(waitFor([&] { return clickRow(saved, QStringLiteral("Coffee places")); }));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    ASSERT_TRUE(waitTicking([&] { return !page->isLoading() && searchRowNames(page->model()) == narrowed; }));
    // Equal rows alone would not show that the category switch itself was restored with the
    // search.
    EXPECT_TRUE(page->bloc()->option()->switchOnCategory);
    // The bar still folds from "Clear all": shot once it is still.
    QPropertyAnimation *fold = page->optionBar()->section()->animation();
    ASSERT_TRUE(waitFor([&] { return fold->state() == QAbstractAnimation::Stopped; }));
    shoot(QStringLiteral("search-saved-again"));
}

} // namespace
} // namespace kxtest
