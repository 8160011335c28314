// The favourites and feeds pages against the stand-in server: tabs from the
// list's groups, the no-results text, the feed frames, subscribing, creating
// a bucket, pastes, and debounces that drop no kind of request.
#include "home_pages_fixture.h"

#include "blocs/object_list/object_list_bloc.h"
#include "helpers/data_helper.h"
#include "views/lists/object_list_model.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/objects/object_create.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

using namespace kxtest;

namespace {

// The key under which the synced status of the bookmark list is kept. A test checks that it is set
// after the first opening.
const QString kSyncedBookmarks = QStringLiteral("SCREEN.BOOKMARK_LIST");

// The texts come in tab order, so comparing them checks the order of the tabs as well as their
// labels.
QStringList tabTexts(QTabBar *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
    return out;
}

QStringList modelNames(kx::ObjectListModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r).data().toString();
    return out;
}

// The tests change the bookmark list on the server with setList(), then let the open page fetch
// it. A refresh is debounced on a fake clock, so after page->refresh() a test must call advance()
// with the page's delay and then wait for the model or the tabs to follow.
class BookmarksPageTest : public HomePagesFixture {
protected:
    kx::BookmarksPage *openBookmarks()
    {
        auto *page = openPage<kx::BookmarksPage>("/bookmark");
        // Waiting for the load to end lets the tests start from a settled page. The result of the
        // wait is not used: a load that takes too long shows up in the caller's own checks, and a
        // page that did not open is returned as null.
        if (page) waitFor([&] { return !page->bloc()->isLoadingPage(); });
        return page;
    }
};

TEST_F(BookmarksPageTest, TabsFollowTheGroupsOfTheList)
{
    setList("BOOKMARK_LIST", {kGarden, kKitchen, kBobShop});
    kx::BookmarksPage *page = openBookmarks();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 3; }));
    // isVisibleTo() asks whether the tabs would show if the page did, so the answer does not
    // depend on the window being on screen. A list without groups has no use for tabs.
    EXPECT_FALSE(page->tabs()->isVisibleTo(page));

    setList(
        "BOOKMARK_LIST", {kGarden, kKitchen, kBobShop},
        Json{{"Home", Json::array({kx::ss(kGarden), kx::ss(kKitchen)})}, {"Shops", Json::array({kx::ss(kBobShop)})}});
    page->refresh();
    advance(kx::BookmarksPage::kDebounceMs);
    // Two groups make three tabs, because All comes before them.
    ASSERT_TRUE(waitFor([&] { return page->tabs()->count() == 3; }));
    EXPECT_EQ(tabTexts(page->tabs()), (QStringList{"All", "Home", "Shops"}));
    EXPECT_TRUE(page->tabs()->isVisibleTo(page));
    // Index 2 is Shops, which holds one of the three objects, so the model must narrow to it.
    page->tabs()->setCurrentIndex(2);
    EXPECT_EQ(modelNames(page->model()), QStringList{"Bob's shop"});
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("bookmarks-page-tabs"));

    // A group gone: the tabs are made again with the new count.
    setList("BOOKMARK_LIST", {kGarden, kKitchen, kBobShop},
            Json{{"Home", Json::array({kx::ss(kGarden), kx::ss(kKitchen), kx::ss(kBobShop)})}});
    page->refresh();
    advance(kx::BookmarksPage::kDebounceMs);
    // Shops was selected at index 2, and with two tabs left that index no longer exists. The
    // selection must fall back to All at index 0, with the three rows back in the model.
    ASSERT_TRUE(waitFor([&] { return page->tabs()->count() == 2; }));
    EXPECT_EQ(tabTexts(page->tabs()), (QStringList{"All", "Home"}));
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_EQ(page->model()->rowCount(), 3);
}

TEST_F(BookmarksPageTest, ARepeatedGroupLabelReplacesItsTabInPlace)
{
    auto object = [](const QString &id) { return kx::ObjectModel::empty(id); };
    const QList<kx::ObjectModelPtr> all{object(kGarden), object(kKitchen), object(kBobShop)};
    // tabsOf() is called without a page. Home is given twice, first with the garden and then with
    // the kitchen: the later one must take over the tab at index 1, ahead of Shops, and its
    // objects replace the earlier ones instead of being added.
    const auto tabs = kx::BookmarksPage::tabsOf(all, {{QStringLiteral("Home"), {kGarden}},
                                                      {QStringLiteral("Shops"), {kBobShop}},
                                                      {QStringLiteral("Home"), {kKitchen}}});
    // Three groups go in and three tabs come out: All, one Home and Shops.
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[1].label, QStringLiteral("Home"));
    ASSERT_EQ(tabs[1].objects.size(), 1);
    EXPECT_EQ(tabs[1].objects[0]->objectID, kKitchen);
    EXPECT_EQ(tabs[2].label, QStringLiteral("Shops"));
}

TEST_F(BookmarksPageTest, AFilterThatFindsNothingSaysWhat)
{
    setList("BOOKMARK_LIST", {kGarden, kKitchen});
    kx::BookmarksPage *page = openBookmarks();
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    page->filterField()->edit()->setFocus();
    // The three keys are typed without moving the clock, so a single advance() afterwards covers
    // them.
    QTest::keyClicks(page->filterField()->edit(), QStringLiteral("zzz"));
    advance(kx::BookmarksPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 0; }));
    // With a filter set, the text quotes what was typed. An empty list without a filter gets the
    // plain text checked at the end of this test.
    EXPECT_EQ(page->emptyText(), QStringLiteral("No results for \"zzz\""));
    EXPECT_EQ(page->emptyLabel()->text(), page->emptyText());
    page->filterField()->clearButton()->click();
    advance(kx::BookmarksPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    // The text must go once there are rows again, or it would still speak of a filter that has
    // been cleared.
    EXPECT_TRUE(page->emptyText().isEmpty());

    setList("BOOKMARK_LIST", {});
    page->refresh();
    advance(kx::BookmarksPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 0; }));
    EXPECT_EQ(page->emptyText(), QStringLiteral("No data"));
}

TEST_F(BookmarksPageTest, ASecondOpeningKeepsWhatIsHeld)
{
    setList("BOOKMARK_LIST", {kGarden, kKitchen});
    kx::BookmarksPage *first = openBookmarks();
    ASSERT_TRUE(waitFor([&] { return first->model()->rowCount() == 2; }));
    // The first opening has to leave this mark, so that the second one starts with the list known
    // as synced.
    EXPECT_TRUE(kx::Data::syncedStatus().value(kSyncedBookmarks));

    // Kitchen leaves the server's list; the second opening asks without a
    // reset, so what it holds stays.
    setList("BOOKMARK_LIST", {kGarden});
    const qsizetype before = listRequests("BOOKMARK_LIST");
    kx::BookmarksPage *second = openBookmarks();
    // Seeing the request alone is not enough. Until the load has ended too, two rows could simply
    // mean that the server's shorter list had not arrived yet.
    ASSERT_TRUE(waitFor([&] { return listRequests("BOOKMARK_LIST") == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return !second->bloc()->isLoadingPage(); }));
    EXPECT_EQ(second->model()->rowCount(), 2);
}

// --- feeds ---

class MomentPageTest : public HomePagesFixture {
protected:
    // Both users own a list with the same name, so the owner tells them apart. Mine holds two
    // objects and Bob's one, which lets a row count show whose feed is on screen.
    void SetUp() override
    {
        HomePagesFixture::SetUp();
        setList("MOMENT_LIST", {kGarden, kKitchen});
        setList("MOMENT_LIST", {kBobShop}, Json(), kBob);
    }
    // navigateTo() needs a widget to start from: the current page, or the window when no page is
    // open yet. The wait lasts until the screen knows the ID of its list, which subscribing and
    // pasting rely on. The result is null when another kind of page is on top.
    kx::UserMomentsScreen *openFeedOf(const QString &user)
    {
        kx::MomentPage::navigateTo(navigator->currentPage() ? navigator->currentPage() : window.get(), user);
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<kx::UserMomentsScreen *>(navigator->currentPage());
        if (screen) waitFor([&] { return !screen->page()->destObjectID().isEmpty(); });
        return screen;
    }
    QString listIdOf(const QString &user)
    {
        // The server's objects are searched by name and owner together, since the name alone would
        // match either user's list. No match gives an empty string.
        for (const auto &[id, o] : server->state().objects.items())
            if (o.value("Name", std::string()) == "MOMENT_LIST"
                && QString::fromStdString(o.value("ObjectOwnerID", std::string())) == user)
                return QString::fromStdString(id);
        return {};
    }
    void copy(const QString &id)
    {
        // The clipboard is filled by hand, without the copy action, so that no paste panel opens
        // as a side effect. The type must agree with the kind of value stored.
        kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
        clip.type = QStringLiteral("Object");
        clip.value = await(objects().getLazyObject(id));
    }
    void TearDown() override
    {
        // The paste controller and the clipboard data are static, so a paste prepared here would
        // otherwise reach the next test.
        kx::PasteController::reset();
        kx::Data::clipboardData().clear();
        HomePagesFixture::TearDown();
    }
};

TEST_F(MomentPageTest, OwnAndOtherFeedsGetTheirFrames)
{
    struct Case {
        QString user;
        bool own;
    };
    // Bob's feed comes last, so its screen is still on top for the title check after the loop.
    for (const Case &c : {Case{kMe, true}, Case{kBob, false}}) {
        SCOPED_TRACE(c.user.toStdString());
        kx::UserMomentsScreen *screen = openFeedOf(c.user);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(top()->name(), QStringLiteral("user_moments"));
        // The two frames are opposites: a feed of my own has the add button and the post_add item
        // but no subscribe button, and another user's has it the other way round.
        EXPECT_EQ(screen->subscribeButton() != nullptr, !c.own);
        EXPECT_EQ(screen->addButton() != nullptr, c.own);
        const auto &items = screen->frameOptions().navigationItems;
        // The empty test must come first, since first() may not be called on an empty list.
        EXPECT_EQ(!items.isEmpty() && items.first().route == QLatin1String("post_add"), c.own);
        ASSERT_TRUE(waitFor([&] { return screen->page()->model()->rowCount() == (c.own ? 2 : 1); }));
        QCoreApplication::processEvents();
        kxtest::screenshotSizesAndThemes(window.get(),
                                         c.own ? QStringLiteral("feeds-page-own") : QStringLiteral("feeds-page-user"));
    }
    // Bob's record came with his feed: the title names him.
    const kx::ObjectModelPtr bob = objects().get(kBob);
    ASSERT_NE(bob, nullptr);
    auto *screen = qobject_cast<kx::UserMomentsScreen *>(navigator->currentPage());
    EXPECT_EQ(screen->titleLabel()->text(),
              kx::DataHelper::getDisplayName(kBob, bob->objectTypeID, bob->name) + QStringLiteral("'s Feeds"));
}

TEST_F(MomentPageTest, SubscribeSendsTheOtherValueAndSaysSo)
{
    kx::UserMomentsScreen *screen = openFeedOf(kBob);
    ASSERT_NE(screen, nullptr);
    const QString listId = listIdOf(kBob);
    // The screen works with the ID of the list and not with that of its owner, and this is also
    // the ID the subscribe request must carry.
    ASSERT_EQ(screen->page()->destObjectID(), listId);
    const kx::ObjectModelPtr bob = objects().get(kBob);
    const QString name = kx::DataHelper::getDisplayName(kBob, bob->objectTypeID, bob->name) + "'s Feeds";
    struct Case {
        qint64 sent;
        QString toast;
        bool refused;
    };
    // The cases are steps of one sequence on the same button: not subscribed sends 1, subscribed
    // sends 0, and then 1 again, which is refused. Reordering them would change the values sent.
    const Case cases[] = {{1, name + " are added to your collection", false},
                          {0, name + " are removed from your collection", false},
                          {1, "error", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        if (c.refused) refuse(kSubscribeGuid, QStringLiteral("Feeds are closed"));
        // Old toasts are removed so that a message from an earlier step cannot end the wait below.
        clearToasts();
        const qsizetype before = requestCount(kSubscribeGuid);
        QTest::mouseClick(screen->subscribeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return requestCount(kSubscribeGuid) == before + 1; }));
        EXPECT_EQ(lastBody(kSubscribeGuid)["Subscribe"], c.sent);
        EXPECT_EQ(lastBody(kSubscribeGuid)["ObjectID"], kx::ss(listId));
        QStringList shown;
        ASSERT_TRUE(waitFor([&] {
            // The toasts are gathered over the polls, because the two messages of a refusal need
            // not turn up in the same one.
            shown << toasts();
            return shown.contains(c.toast);
        }));
        if (c.refused) {
            // The server's own words come first, the general message second, and nothing else is
            // shown.
            EXPECT_EQ(shown, (QStringList{"Feeds are closed", "error"}));
        }
        // The button shows the state reached: true after the first step, false after the second,
        // and still false after the refused third one.
        EXPECT_EQ(screen->subscribeButton()->property("kxSubscribed").toBool(), c.sent == 1 && !c.refused);
    }
}

TEST_F(MomentPageTest, AFilterChangeAndARefreshTogetherBothRun)
{
    auto *page = openPage<kx::MomentPage>("/moments");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2 && !page->bloc()->isLoadingPage(); }));
    const qsizetype before = listRequests("MOMENT_LIST");
    page->filterField()->edit()->setFocus();
    QTest::keyClicks(page->filterField()->edit(), QStringLiteral("gar"));
    // The refresh falls within the debounce of the typed filter. Had one replaced the other,
    // either the list request or the narrowed rows would be missing. One advance() must bring
    // both.
    page->refresh();
    advance(kx::MomentPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return listRequests("MOMENT_LIST") == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return !page->bloc()->isLoadingPage(); }));
    // The text is lowered before comparing, so the check does not depend on how the bloc keeps its
    // case.
    EXPECT_EQ(page->bloc()->filterText().toLower(), QStringLiteral("gar"));
    EXPECT_EQ(modelNames(page->model()), QStringList{"Garden"});
}

TEST_F(MomentPageTest, CreateBucketWaitsForTheListThenOpensTheCreateScreen)
{
    // The refusal is set before the page opens, so its very first load fails and the page has no
    // list in which a bucket could be made.
    refuse(kListsGuid);
    auto *page = openPage<kx::MomentPage>("/moments");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->bloc()->pageFailed(); }));
    auto *add = window->findChild<QToolButton *>(QStringLiteral("kxHomeAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    // A disabled button takes no click, so the handler is called directly to show that it holds
    // back by itself. The route on top must still be the feeds page.
    page->onCreateBucket();
    QCoreApplication::processEvents();
    EXPECT_EQ(top()->name(), QStringLiteral("/moments"));

    allow(kListsGuid);
    page->refresh();
    advance(kx::MomentPage::kDebounceMs);
    ASSERT_TRUE(waitFor([&] { return page->canCreateBucket(); }));
    // The button is looked up again by name, so the check does not depend on the earlier one
    // surviving the reload.
    add = window->findChild<QToolButton *>(QStringLiteral("kxHomeAdd"));
    ASSERT_TRUE(waitFor([&] { return add && add->isEnabled(); }));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top()->name() == QLatin1String("moment_add"); }));
    const QVariantMap args = top()->arguments().toMap();
    // The values are checked twice, in the arguments of the route and then in the screen made from
    // them. The parent must be the ID of my feed list, not my user ID.
    EXPECT_EQ(args.value("ParentID").toString(), listIdOf(kMe));
    EXPECT_EQ(args.value("ObjectTypeID").toString(), QString(kx::ObjectTypes::MomentBucket));
    auto *create = qobject_cast<kx::ObjectCreateScreen *>(navigator->currentPage());
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->args().parentID, listIdOf(kMe));
    EXPECT_EQ(create->args().objectTypeID, QString(kx::ObjectTypes::MomentBucket));
}

TEST_F(MomentPageTest, APasteGoesIntoTheOwnFeedOnly)
{
    auto *page = openPage<kx::MomentPage>("/moments");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->canCreateBucket(); }));
    copy(kBobShop);
    kx::DialogCopyPaste::show(navigator->currentPage())->paste();
    ASSERT_TRUE(waitFor([&] { return requestCount(kCopyGuid) == 1; }));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationObjectID"], kx::ss(listIdOf(kMe)));
    // The page reloads once the copy is made (its debounce runs on the fake clock).
    const qsizetype before = listRequests("MOMENT_LIST");
    // The clock is moved inside the wait, because the reload's debounce starts when the copy is
    // done, and that can be at any poll. A single advance() beforehand could come too early.
    ASSERT_TRUE(waitFor([&] {
        advance(kx::MomentPage::kDebounceMs);
        return listRequests("MOMENT_LIST") > before;
    }));

    kx::UserMomentsScreen *bobs = openFeedOf(kBob);
    ASSERT_NE(bobs, nullptr);
    copy(kGarden);
    // The same steps as before, now with Bob's feed on top: the paste must end in a message.
    kx::DialogCopyPaste::show(navigator->currentPage())->paste();
    QStringList shown;
    ASSERT_TRUE(waitFor([&] {
        shown << toasts();
        return shown.contains(QStringLiteral("Unable paste in here"));
    }));
    // Still the one copy made into my own feed, so nothing was sent for Bob's.
    EXPECT_EQ(requestCount(kCopyGuid), 1);
}

} // namespace
