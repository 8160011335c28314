// The conversation list of home: its filter and empty texts, its tabs, its
// one shared debounce, the refresh from the server once per sign-in, and
// what its rows show and offer.
#include "chat_screen_fixture.h"
#include "context_menus.h"

#include "blocs/object_list/object_list_bloc.h"
#include "helpers/debounce_timer.h"
#include "providers/api/endpoint_guid.h"
#include "views/lists/object_list_model.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_attributes_status.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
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

// The list from the server is slow to come: the loading indicator shows
// over the list until the page is there.
TEST_F(ChatListPageTest, ShowsItsLoadingIndicatorUntilThePageArrives)
{
    using Fault = kx::testserver::TestServer::Fault;
    server->addFault(
        Fault::of(Fault::Kind::Hold).on(QString::fromLatin1(kx::EndpointGuid::Object::getObjectsOfListRequest)));
    kx::HomeScreen *home = openHome();
    auto *list = home ? qobject_cast<kx::ChatListPage *>(home->currentPageWidget()) : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    QWidget *indicator = list->listLoading()->loadingView();
    EXPECT_TRUE(indicator->isVisible());

    server->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 9 && !list->bloc()->isLoadingPage(); }));
    EXPECT_FALSE(indicator->isVisible());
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

// A chat row shows its reaction counters and, with pinning on for the
// account, offers Pin in its menu; choosing it reaches the server.
TEST_F(ChatListPageTest, AChatRowShowsItsCountersAndOffersPin)
{
    kx::ChatListPage *list = page();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat-list")));
    QTest::keyClicks(list->filterField()->edit(), QStringLiteral("garden"));
    advance(kx::ChatListPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1 && list->list()->rowWidget(kGardenClub); }));
    kx::SlideMe *row = list->list()->rowWidget(kGardenClub);
    auto *tile = row->findChild<kx::ObjectListTile *>();
    ASSERT_NE(tile, nullptr);
    auto *counters = tile->findChild<kx::ObjectAttributesStatus *>();
    ASSERT_NE(counters, nullptr);
    EXPECT_TRUE(counters->isVisibleTo(tile));

    const qsizetype before = server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::setOrderRequest)).size();
    QStringList offered;
    rightClickAndAnswer(row->child(), QPoint(10, 10), [&](QMenu *menu) {
        QAction *pin = nullptr;
        for (QAction *a : menu->actions()) {
            offered << a->text();
            if (a->text() == QLatin1String("Pin")) pin = a;
        }
        if (pin) pin->trigger();
        menu->close();
    });
    ASSERT_TRUE(offered.contains(QStringLiteral("Pin"))) << offered.join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] {
        return server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::setOrderRequest)).size() == before + 1;
    }));
    const auto sent = server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::setOrderRequest)).last().body;
    EXPECT_NE(sent.dump().find(kGardenClub.toStdString()), std::string::npos) << sent.dump();
}

} // namespace
} // namespace kxtest
