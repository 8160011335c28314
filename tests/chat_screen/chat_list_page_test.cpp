// The conversation list of home: its filter and empty texts, its tabs, its
// one shared debounce, and the refresh from the server once per sign-in.
#include "chat_screen_fixture.h"

#include "blocs/object_list/object_list_bloc.h"
#include "helpers/debounce_timer.h"
#include "providers/api/endpoint_guid.h"
#include "views/lists/object_list_model.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/widgets/others/filter_field.h"

#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

namespace kxtest {
namespace {

class ChatListPageTest : public ChatScreenFixture {
protected:
    kx::ChatListPage *page()
    {
        kx::HomeScreen *home = openHome();
        auto *list = home ? qobject_cast<kx::ChatListPage *>(home->currentPageWidget()) : nullptr;
        if (list) waitFor([&] { return list->model()->rowCount() > 0 && !list->bloc()->isLoadingPage(); });
        return list;
    }
    // Loads of the list from its start (paging asks with "UpdatedBefore").
    qsizetype listRequests() const
    {
        qsizetype n = 0;
        for (const auto &r : server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::getObjectsOfListRequest)))
            n += r.body.is_object() && r.body.value("UpdatedBefore", Json()).is_null() ? 1 : 0;
        return n;
    }
};

TEST_F(ChatListPageTest, FilterNarrowsTheRowsAndSaysWhenNothingMatches)
{
    kx::ChatListPage *list = page();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 9); // the demo's two chats, five groups and two channels
    EXPECT_FALSE(list->tabs()->isVisible()); // no groups: one list, no tabs
    EXPECT_EQ(list->tabLabel(0), QStringLiteral("All"));

    QTest::keyClicks(list->filterField()->edit(), QStringLiteral("garden"));
    advance(kx::ChatListPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(list->model()->objectAt(0)->objectID, kGardenClub);

    list->filterField()->edit()->clear();
    QTest::keyClicks(list->filterField()->edit(), QStringLiteral("Abc "));
    advance(kx::ChatListPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 0; }));
    EXPECT_EQ(list->emptyText(), QStringLiteral("No results for \"abc\""));
}

TEST_F(ChatListPageTest, TriggersWithinTheDelayShareOneRun)
{
    kx::ChatListPage *list = page();
    ASSERT_NE(list, nullptr);
    const qsizetype before = listRequests();
    // Two refreshes within 5 ms: one reload.
    QTest::mouseClick(list->refreshButton(), Qt::LeftButton);
    QTest::keyClick(list, Qt::Key_F5);
    advance(kx::ChatListPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return listRequests() == before + 1 && !list->bloc()->isLoadingPage(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(listRequests(), before + 1);

    // Filter text typed after a refresh replaces it: nothing goes to the server.
    list->refresh();
    QTest::keyClicks(list->filterField()->edit(), QStringLiteral("teo"));
    advance(kx::ChatListPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(listRequests(), before + 1);
    EXPECT_FALSE(list->debounce()->isPending());
}

TEST_F(ChatListPageTest, TheServerIsAskedOncePerSignIn)
{
    const qsizetype first = [&] {
        page();
        return listRequests();
    }();
    EXPECT_GE(first, 1);
    EXPECT_TRUE(kx::Data::syncedStatus().value(QStringLiteral("SCREEN.CHAT_LIST")));
    // Home again: the stored list, no refresh.
    kx::ChatListPage *again = page();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->model()->rowCount(), 9);
    EXPECT_EQ(listRequests(), first);
}

} // namespace
} // namespace kxtest
