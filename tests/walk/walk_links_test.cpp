// The walk through the object lists of home: a contact group made from the
// links page, a chat bookmarked and found in the favourites, the feeds
// filtered.
#include "walk_fixture.h"

#include "views/lists/object_list_model.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/moment_page.h"
#include "blocs/object_list/object_list_bloc.h"
#include "handler_util.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"

#include <QTabBar>

namespace kxtest {
namespace {

// The names of the rows a page shows.
QStringList rowNamesOf(kx::ObjectListModel *model)
{
    QStringList out;
    for (int r = 0; model && r < model->rowCount(); ++r) out << model->index(r).data().toString();
    return out;
}

class HomeListsWalkTest : public NewUserWalkTest {};

TEST_F(HomeListsWalkTest, AGroupMadeOnTheLinksPageShowsInItsGroupsTab)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Links", "/links"));
    auto *links = waitNamed<kx::LinksPage>(QStringLiteral("kxLinksPage"));
    ASSERT_NE(links, nullptr);
    ASSERT_TRUE(waitTicking([&] { return links->model()->rowCount() == 2; }));

    // The links page's own "Create group" in the side menu opens the dialog.
    QWidget *entry = waitText(QStringLiteral("Create group"), named(QStringLiteral("kxAppDrawer")));
    ASSERT_NE(entry, nullptr);
    click(entry);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_EQ(route(), QStringLiteral("create_group_contact"));
    auto *name = waitNamed<QLineEdit>(QStringLiteral("kxCreateName"), dialog());
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Book lovers"));
    auto *contacts = waitNamed<QAbstractItemView>(QStringLiteral("kxContactList"), dialog());
    ASSERT_TRUE(waitFor([&] { return contacts && clickRow(contacts, kTeoName); }));
    shoot(QStringLiteral("05-create-contact-group"));
    ASSERT_NO_FATAL_FAILURE(click(named(QStringLiteral("kxCreateCheck"), dialog())));
    ASSERT_TRUE(waitTicking([&] { return dialog() == nullptr; }));

    // The page moves to the groups tab, where the new group is.
    ASSERT_TRUE(waitTicking([&] {
        const int i = links->tabs()->currentIndex();
        return i >= 0 && links->tabs()->tabText(i) == QLatin1String("Groups")
               && rowNamesOf(links->model()).contains(QStringLiteral("Book lovers"));
    }));
    // The loads the new group starts end: the tab's own, then the refresh the
    // server's event of the new list entry asks for a moment later.
    int quiet = 0;
    ASSERT_TRUE(waitTicking([&] {
        quiet = links->refreshLoading()->isLoading() ? 0 : quiet + 1;
        return quiet >= 5;
    }));
    shoot(QStringLiteral("05-links-groups"));
    EXPECT_FALSE(links->refreshLoading()->loadingView()->isVisible());
}

TEST_F(HomeListsWalkTest, ABookmarkedChatShowsInFavoritesAndTheFeedsFilter)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(backHome());
    const QString chat = conversationWith(kTeoId);
    ASSERT_FALSE(chat.isEmpty());

    // The row's pane (what a drag opens) offers Bookmark.
    auto *chats = waitNamed<kx::ChatListPage>(QStringLiteral("kxChatListPage"));
    ASSERT_NE(chats, nullptr);
    kx::ListViewObject *list = chats->list();
    kx::SlideMe *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = list->rowWidget(chat)) != nullptr; }));
    bool tapped = false;
    for (kx::SlidePane pane : {kx::SlidePane::Start, kx::SlidePane::End}) {
        const auto &actions = pane == kx::SlidePane::Start ? row->startActions() : row->endActions();
        for (int i = 0; i < int(actions.size()) && !tapped; ++i)
            if (actions[size_t(i)].actionType == kx::ActionType::BookmarkOn) {
                row->open(pane);
                row->tapCell(pane, i);
                tapped = true;
            }
    }
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(waitFor([&] {
        const Json *o = kx::testserver::util::findObject(server->state(), chat);
        return o && o->value("BookmarkOrder", qint64(0)) > 0;
    }));

    ASSERT_NO_FATAL_FAILURE(openFromMenu("Favorites", "/bookmark"));
    auto *favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
    ASSERT_NE(favorites, nullptr);
    ASSERT_TRUE(waitTicking([&] { return favorites->list()->rowWidget(chat) != nullptr; }));
    shoot(QStringLiteral("06-favorites"));

    // The feeds: a new user's own feed is empty, and a filter keeps it so.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Feeds", "/moments"));
    auto *feeds = waitNamed<kx::MomentPage>(QStringLiteral("kxMomentPage"));
    ASSERT_NE(feeds, nullptr);
    ASSERT_TRUE(waitTicking([&] { return feeds->canCreateBucket(); }));
    QLineEdit *filter = feeds->filterField()->edit();
    click(filter);
    QTest::keyClicks(filter, QStringLiteral("garden"));
    ASSERT_TRUE(waitTicking([&] { return feeds->bloc()->filterText().toLower() == QLatin1String("garden"); }));
    EXPECT_TRUE(feeds->emptyLabel()->isVisible());
    EXPECT_EQ(feeds->emptyLabel()->text(), QStringLiteral("No data"));
    shoot(QStringLiteral("07-feeds-filtered"));
}

} // namespace
} // namespace kxtest
