// The walk through search: the page opened from the side menu and a word
// typed in its bar.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/user_setting.h"
#include "views/lists/object_list_model.h"
#include "views/screens/search/search_option_screen.h"
#include "views/screens/search/search_page.h"

#include <QTreeView>

namespace kxtest {
namespace {

QStringList searchRowNames(kx::ObjectListModel *model)
{
    QStringList out;
    for (int r = 0; model && r < model->rowCount(); ++r) out << model->index(r).data().toString();
    return out;
}

class SearchWalkTest : public NewUserWalkTest {};

TEST_F(SearchWalkTest, AWordTypedInTheBarNarrowsTheResults)
{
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
    ASSERT_TRUE(waitTicking([&] {
        const QStringList names = searchRowNames(page->model());
        return !names.isEmpty() && !names.contains(QStringLiteral("Luca Rossi")) && !page->isLoading();
    }));
    EXPECT_TRUE(searchRowNames(page->model()).contains(QStringLiteral("Ravi Patel")));

    shoot(QStringLiteral("search-word"));
}

} // namespace
} // namespace kxtest
