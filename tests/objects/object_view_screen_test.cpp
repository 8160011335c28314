// The object view screen in the app's window against the stand-in server:
// the body and bar per view type, titles per object type, the shared server
// watch of two screens on one object, and deletion from its side menu.
#include "home_pages_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "models/object_view_info.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/lists/object_list_model.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/slidable/slide_me.h"

#include <QLabel>

using namespace kxtest;
using kx::ObjectViewScreen;
using Body = kx::ObjectViewPlan::Body;

namespace {

// The first pair starts and stops the server's watch on an object. The full view id is counted to
// notice that a page has loaded again.
const char *const kWatchGuid = "4FA7D3D1-E2B7-4F8F-9F6E-A2387E80E101";
const char *const kStopWatchGuid = "4EABBB78-5D46-40D1-BD32-AB0F328061E9";
const char *const kObjectDeleteGuid = "F857ABC8-ADCC-430C-9C5B-464F72E11B28";
const char *const kObjectViewFullGuid = "4D1136B8-1C9C-410D-AF2E-3E154D318E11";

// Opens object pages through the real routes and navigator, so a test sees the same screen, bar
// and dialogs as the app. The helpers return null or false when something doesn't turn up, and the
// test has to assert on that.
class ObjectViewScreenTest : public HomePagesFixture {
protected:
    void TearDown() override
    {
        HomePagesFixture::TearDown();
        // The watch state is shared by the whole process. It is reset last, after the base fixture
        // has taken its parts down, so that nothing left by this test reaches the next.
        kx::ConversationWatch::reset();
    }

    // Opens the route without waiting for its task, lets the page appear and then waits until the
    // screen knows which object it watches. Without a type, the screen chooses one itself. Null
    // means that another page is on top or that the watch id didn't come.
    ObjectViewScreen *openObject(const QString &id, std::optional<QString> type)
    {
        kx::spawn(kx::Routes::open(navigator, kx::Routes::objectViewRoute(id, std::move(type))));
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<ObjectViewScreen *>(navigator->currentPage());
        if (!screen) return nullptr;
        if (!waitFor([&] { return !screen->watchedID().isEmpty(); })) return nullptr;
        return screen;
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    // A page below the object pages, so that each of them can be popped.
    void openBase()
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
        QCoreApplication::processEvents();
    }

    // A message may be in the fixture's collected list or in the toast visible in the window;
    // either counts.
    bool toastSays(const QString &text)
    {
        return shown.join('|').contains(text) || shownToast(window.get()).contains(text);
    }
};

TEST_F(ObjectViewScreenTest, BodyAndBarFollowTheViewType)
{
    struct Case {
        std::optional<QString> type;
        Body body;
        const char *widget;
        bool appBar;
    };
    // No type and the chat type share the default body. The list body is the empty one because the
    // garden has no sub-objects here, and the calendar is the only type without an app bar.
    const Case cases[] = {
        {std::nullopt, Body::Default, "kxObjectDefaultBody", true},
        {QString::fromLatin1(kx::Routes::kChatViewType), Body::Default, "kxObjectDefaultBody", true},
        {QString::fromLatin1(kx::Routes::kDetailViewType), Body::Detail, "kxObjectDetail", true},
        {QString::fromLatin1(kx::Routes::kListViewType), Body::List, "kxObjectListEmpty", true},
        {QString::fromLatin1(kx::Routes::kCalendarViewType), Body::Calendar, "kxObjectCalendar", false},
    };
    for (const Case &c : cases) {
        const QString name = c.type.value_or(QStringLiteral("none"));
        ObjectViewScreen *screen = openObject(kGarden, c.type);
        ASSERT_TRUE(screen) << name.toStdString();
        EXPECT_EQ(screen->body(), c.body) << name.toStdString();
        ASSERT_TRUE(screen->bodyWidget()) << name.toStdString();
        EXPECT_EQ(screen->bodyWidget()->objectName(), QString::fromLatin1(c.widget)) << name.toStdString();
        // The frame draws the bar and the title from these options, so they are checked on the
        // screen and not by searching the window.
        EXPECT_EQ(screen->frameOptions().showAppBar, c.appBar) << name.toStdString();
        EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Garden")) << name.toStdString();
        // The garden is mine and holds a conversation: its actions are side-menu entries.
        QStringList routes;
        for (const auto &item : screen->frameOptions().navigationItems) routes << item.route;
        EXPECT_TRUE(routes.contains(QStringLiteral("action:Delete"))) << routes.join(',').toStdString();
        // The chat type would give the same pictures, so the default body is captured only for the
        // case without a type.
        if (c.body == Body::Default && !c.type) kxtest::screenshotSizesAndThemes(window.get(), "object-view-default");
        if (c.body == Body::Detail) kxtest::screenshotSizesAndThemes(window.get(), "object-view-detail");
        // Returns to the page below, so that each case starts with the same pages open.
        navigator->pop();
        QCoreApplication::processEvents();
    }
    // The calendar page shows its name only.
    ObjectViewScreen *calendar = openObject(kGarden, QString::fromLatin1(kx::Routes::kCalendarViewType));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(qobject_cast<QLabel *>(calendar->bodyWidget())->text(), QStringLiteral("ObjectCalendarView"));
}

TEST_F(ObjectViewScreenTest, ListBodyShowsTheGroupsMembers)
{
    // A reference into the server's state: the members are in place before the page asks for them.
    Json &group = onServer(kFriends);
    group["Members"] = Json::array({kBob.toStdString(), kCarol.toStdString()});
    ObjectViewScreen *screen = openObject(kFriends, QString::fromLatin1(kx::Routes::kListViewType));
    ASSERT_TRUE(screen);
    // A list page can show the empty body first and swap it once the rows arrive, so the name is
    // polled and not read once.
    ASSERT_TRUE(waitFor([&] { return screen->bodyWidget()->objectName() == QLatin1String("kxObjectListBody"); }));
    // The rows keep the order of the member list on the server.
    EXPECT_EQ(idsOf(screen->bloc()->subObjects()), (QStringList{kBob, kCarol}));
    kxtest::screenshotSizesAndThemes(window.get(), "object-view-list");
}

// The mark tells whose item a row is, so it is left out where the item belongs to the group, by
// owner or by parent. Of the three rows only Bob gets it.
TEST_F(ObjectViewScreenTest, ListRowsOpenNothingAndMarkOwnersOnlyOfOthersItems)
{
    // Carol belongs to the group, a shelf was made under it, Bob has neither tie.
    const QString shelfId = QStringLiteral("b3000000-0000-4000-8000-0000000000a1");
    Json &group = onServer(kFriends);
    group["Members"] = Json::array({kBob.toStdString(), kCarol.toStdString()});
    // Ownership by the group is Carol's tie. The shelf is tied through its parent instead, so each
    // of the two conditions is tested by itself.
    onServer(kCarol)["ObjectOwnerID"] = kFriends.toStdString();
    // Copied, so that renaming and moving the shelf leaves the kitchen alone.
    Json shelf = onServer(kKitchen);
    shelf["ObjectID"] = shelfId.toStdString();
    shelf["Name"] = "Shelf";
    shelf["ParentID"] = kFriends.toStdString();
    server->state().objects[shelfId.toStdString()] = shelf;
    openBase();
    ObjectViewScreen *screen = openObject(kFriends, QString::fromLatin1(kx::Routes::kListViewType));
    ASSERT_TRUE(screen);
    // Both conditions are needed: the holder may have all three objects before the screen has
    // changed to the list body.
    ASSERT_TRUE(waitFor([&] {
        return screen->bloc()->subObjects().size() == 3
               && screen->bodyWidget()->objectName() == QLatin1String("kxObjectListBody");
    }));
    auto *list = qobject_cast<kx::ListViewObject *>(screen->bodyWidget());
    ASSERT_TRUE(list);
    struct Case {
        QString id;
        bool ownerMark;
    };
    const Case cases[] = {{shelfId, false}, {kCarol, false}, {kBob, true}};
    // Measured with the list page already open, so a click that opens a page would raise it.
    const qsizetype depth = navigator->routes().size();
    for (const Case &c : cases) {
        kx::ObjectListTile *tile = nullptr;
        // Row widgets can appear later than the rows themselves. The tile is looked up again on
        // each try, so no pointer to a replaced widget is kept.
        ASSERT_TRUE(waitFor([&] {
            kx::SlideMe *row = list->rowWidget(c.id);
            tile = row ? row->findChild<kx::ObjectListTile *>() : nullptr;
            return tile && tile->isVisible();
        })) << c.id.toStdString();
        EXPECT_EQ(tile->options().showAvatarOwner, c.ownerMark) << c.id.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 2));
        QCoreApplication::processEvents();
        EXPECT_EQ(navigator->routes().size(), depth) << c.id.toStdString();
        // The depth alone wouldn't notice a page replaced by another, so the current page is
        // compared too.
        EXPECT_EQ(navigator->currentPage(), screen) << c.id.toStdString();
    }
}

TEST_F(ObjectViewScreenTest, DetailBodyLinksTheTagsOfItsDescription)
{
    // Only the word with the hash sign should become a link; the text itself must stay unchanged.
    onServer(kKitchen)["Description"] = "Pots and #herbs";
    ObjectViewScreen *screen = openObject(kKitchen, QString::fromLatin1(kx::Routes::kDetailViewType));
    ASSERT_TRUE(screen);
    kx::HashTaggableText *description = nullptr;
    // The body may be exchanged while the page loads, so each try starts from the screen's current
    // body.
    ASSERT_TRUE(waitFor([&] {
        description =
            screen->bodyWidget()
                ? screen->bodyWidget()->findChild<kx::HashTaggableText *>(QStringLiteral("kxObjectDetailDescription"))
                : nullptr;
        return description != nullptr;
    }));
    EXPECT_EQ(description->text(), QStringLiteral("Pots and #herbs"));
    EXPECT_TRUE(description->linkTexts().contains(QStringLiteral("#herbs")))
        << description->linkTexts().join(',').toStdString();
}

// Calls the title rule directly with objects built here; no page is opened.
TEST_F(ObjectViewScreenTest, TitlesFollowTheObjectType)
{
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");
    bob->objectTypeID = kx::ObjectTypes::User;
    auto parent = kx::ObjectModel::empty(kKitchen);
    parent->name = QStringLiteral("Kitchen");
    struct Case {
        QString type;
        QString name;
        bool withOwner;
        Body body;
        QString title;
        QString avatar;
    };
    // With an owner, the detail page of a moment bucket or event is titled after the owner and
    // shows the owner's avatar. The default page keeps the object's own name and avatar. A profile
    // item takes the parent's avatar instead and says "You" when no owner is known, while a plain
    // bucket shows its name without an avatar.
    const Case cases[] = {
        {kx::ObjectTypes::MomentBucket, QStringLiteral("Walks"), true, Body::Detail, QStringLiteral("Bob 's Feed"),
         kBob},
        {kx::ObjectTypes::MomentBucket, QStringLiteral("Walks"), true, Body::Default, QStringLiteral("Walks"),
         QStringLiteral("x")},
        {kx::ObjectTypes::Event, QStringLiteral("Party"), true, Body::Detail, QStringLiteral("Bob 's Event"), kBob},
        {kx::ObjectTypes::MomentBucket, QStringLiteral("Walks"), false, Body::Detail, QStringLiteral("Walks"), {}},
        {kx::ObjectTypes::ProfileItemBucket, QString(), true, Body::Detail, QStringLiteral("Bob 's profile item"),
         kKitchen},
        {kx::ObjectTypes::ProfileItemBucket, QString(), false, Body::Detail, QStringLiteral("You 's profile item"),
         kKitchen},
        {kx::ObjectTypes::Bucket, QStringLiteral("Shed"), true, Body::Detail, QStringLiteral("Shed"), {}},
    };
    for (const Case &c : cases) {
        // The id "x" matches no other object here, so an avatar with that id can only be the
        // object's own.
        auto object = kx::ObjectModel::empty(QStringLiteral("x"));
        object->objectTypeID = c.type;
        object->name = c.name;
        kx::ObjectViewInfo view;
        view.object = object;
        // Left unset in the cases without an owner, which is what selects the fallback titles.
        if (c.withOwner) view.ownerObject = bob;
        view.parentObject = parent;
        const auto t = kx::ObjectViewPlan::titleOf(c.body, *object, &view);
        EXPECT_EQ(t.text, c.title) << c.title.toStdString();
        // An empty expected id means no avatar, because a missing avatar is turned into an empty
        // string before comparing.
        EXPECT_EQ(t.avatar ? t.avatar->objectID : QString(), c.avatar) << c.title.toStdString();
    }
}

TEST_F(ObjectViewScreenTest, TheFramesBarShowsTheTitleAvatarAndTheScreenTakesPastes)
{
    openBase();
    ObjectViewScreen *screen = openObject(kGarden, std::nullopt);
    ASSERT_TRUE(screen);
    // The default page: the garden's own avatar before its name in the frame's bar.
    kx::KxAppBar *bar = nullptr;
    // The window can hold several bars, so the visible one is picked, and the wait goes on until
    // its avatar is visible too.
    ASSERT_TRUE(waitFor([&] {
        for (auto *b : window->findChildren<kx::KxAppBar *>())
            if (b->isVisible()) bar = b;
        return bar && bar->titleAvatar() && bar->titleAvatar()->isVisible();
    }));
    EXPECT_EQ(bar->titleAvatar()->object()->objectID, kGarden);
    EXPECT_EQ(bar->title(), QStringLiteral("Garden"));
    EXPECT_EQ(screen->frameOptions().titleAvatar->objectID, kGarden);
    kxtest::screenshotSizesAndThemes(window.get(), "object-view-title-avatar");

    // A paste into the garden asks the server for the copy, then the page reloads.
    ASSERT_NE(screen->pasteTarget(), nullptr);
    // The clipboard belongs to the whole process, not to this screen, which is why the end of the
    // test clears it.
    kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
    clip.type = QStringLiteral("Object");
    clip.value = await(objects().getLazyObject(kBobShop));
    // Opening the page has already loaded the view, so the reload after the paste shows only as a
    // rise over this number.
    const qsizetype loads = requestCount(kObjectViewFullGuid);
    kx::DialogCopyPaste *panel = kx::DialogCopyPaste::show(screen);
    ASSERT_NE(panel, nullptr);
    panel->paste();
    ASSERT_TRUE(waitFor([&] { return requestCount(kCopyGuid) == 1; }));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationObjectID"], kx::ss(kGarden));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationTileId"], -1); // onto the object itself, not a tile
    ASSERT_TRUE(waitFor([&] {
        advance(5);
        return requestCount(kObjectViewFullGuid) > loads;
    }));

    // A detail page of another bucket carries no avatar; a closed screen takes no pastes.
    ObjectViewScreen *detail = openObject(kKitchen, QString::fromLatin1(kx::Routes::kDetailViewType));
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitFor([&] { return bar->title() == detail->frameOptions().title.value_or(QString()); }));
    EXPECT_EQ(bar->titleAvatar(), nullptr);
    // Two pops close the detail page and then the garden's page, leaving the base page.
    navigator->pop();
    navigator->pop();
    QCoreApplication::processEvents();
    kx::PasteController::reset();
    kx::Data::clipboardData().clear();
}

// Checks the decisions without a window: which view type is shown, whether a new bucket is offered
// and of which type, and what follows a deletion.
TEST_F(ObjectViewScreenTest, PlanDecidesTypesBucketsAndFollowUps)
{
    auto object = kx::ObjectModel::empty(kGarden);
    object->objectOwnerID = kMe;
    struct TypeCase {
        std::optional<QString> asked;
        QString own;
        QString expected;
    };
    const QString def = QString::fromLatin1(kx::Routes::kDefaultViewType);
    const QString tile = QString::fromLatin1(kx::Routes::kTileViewType);
    // A type asked for wins over the object's own, even if it is the default. When the asked type
    // is missing or empty the object's own is used, and the default comes last: no type asked and
    // none stored gives the default.
    const TypeCase types[] = {
        {std::nullopt, QString(), def}, {QString(), tile, tile}, {tile, QString(), tile}, {def, tile, def}};
    for (const TypeCase &c : types) {
        object->viewTypeID = c.own;
        EXPECT_EQ(kx::ObjectViewPlan::viewTypeOf(c.asked, *object), c.expected);
    }
    // Creating a bucket is offered when two things hold: the object shows the tile type and the
    // given user owns it. Bob fails the second; the default type below fails the first.
    object->viewTypeID = tile;
    EXPECT_TRUE(kx::ObjectViewPlan::offersCreateBucket(*object, kMe));
    EXPECT_FALSE(kx::ObjectViewPlan::offersCreateBucket(*object, kBob));
    object->viewTypeID = def;
    EXPECT_FALSE(kx::ObjectViewPlan::offersCreateBucket(*object, kMe));
    // Owning the garden isn't enough for a profile item; that type is given when the object is the
    // user's own.
    EXPECT_EQ(kx::ObjectViewPlan::newBucketType(*object, kMe), QString(kx::ObjectTypes::ForeignBucket));
    EXPECT_EQ(kx::ObjectViewPlan::newBucketType(*kx::ObjectModel::empty(kMe), kMe),
              QString(kx::ObjectTypes::ProfileItemBucket));
    // Deleting a moment bucket leads to a named list, while deleting a plain bucket asks for the
    // parent to be loaded again.
    object->objectTypeID = kx::ObjectTypes::MomentBucket;
    EXPECT_EQ(kx::ObjectViewPlan::deleteFollowUp(*object).listName, QStringLiteral("MOMENT_LIST"));
    object->objectTypeID = kx::ObjectTypes::Bucket;
    EXPECT_TRUE(kx::ObjectViewPlan::deleteFollowUp(*object).reloadParent);
}

// The server is asked to watch when the first screen opens and to stop when the last one closes.
// What the second screen does in between must cause no request.
TEST_F(ObjectViewScreenTest, TwoScreensOnOneObjectShareOneWatch)
{
    // Bob's shop: someone else's, so nothing watches it yet.
    openBase();
    ObjectViewScreen *first = openObject(kBobShop, std::nullopt);
    ASSERT_TRUE(first);
    // The first screen stays open beneath this one, so both hold the watch at the same time.
    ObjectViewScreen *second = openObject(kBobShop, QString::fromLatin1(kx::Routes::kDetailViewType));
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitFor([&] { return requestCount(kWatchGuid) >= 1; }));
    // The wait above accepts one or more; this line makes sure that the second screen didn't add a
    // request of its own.
    EXPECT_EQ(requestCount(kWatchGuid), 1);
    navigator->pop();
    QCoreApplication::processEvents();
    // One screen still needs the watch, so a stop request here would cut off its updates.
    EXPECT_EQ(requestCount(kStopWatchGuid), 0);
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return requestCount(kStopWatchGuid) == 1; }));
    EXPECT_FALSE(kx::Data::watchedObjectIDs().contains(kBobShop));
}

TEST_F(ObjectViewScreenTest, RefusedDeleteKeepsTheScreenAndAcceptedOnePops)
{
    openBase();
    ObjectViewScreen *screen = openObject(kKitchen, QString::fromLatin1(kx::Routes::kDetailViewType));
    ASSERT_TRUE(screen);
    // Becomes null if the screen is destroyed, so its survival can be checked before the raw
    // pointer is compared.
    QPointer<ObjectViewScreen> alive(screen);
    endpoints().refuse[QString::fromLatin1(kObjectDeleteGuid)] = QStringLiteral("Kept by policy");
    screen->navigationItemTapped(QStringLiteral("action:Delete"));
    // Deleting asks for confirmation first; the request goes out only once the dialog has been
    // accepted.
    ASSERT_TRUE(waitFor([&] { return answerTopDialog(window.get(), true); }));
    ASSERT_TRUE(waitFor([&] { return requestCount(kObjectDeleteGuid) == 1; }));
    ASSERT_TRUE(waitFor([&] { return toastSays(QStringLiteral("Kept by policy")); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_EQ(navigator->currentPage(), screen);
    // A refused deletion must not make other pages reload, since nothing has changed.
    EXPECT_FALSE(events.contains(QStringLiteral("reload")));

    endpoints().refuse.clear();
    QStringList reloads;
    // The context object of the listener: its end disconnects the lambda. It is declared after the
    // list that the lambda writes to, so it is destroyed first and no call can reach a dead list.
    QObject listening;
    kx::Registry::instance().bus().listen(&kx::ChangeBus::changed, &listening,
                                          [&](const QString &key, const kx::ChangeValue &) {
                                              if (key == kx::ObjectEventId::KeyReloadObjectView) reloads << key;
                                          });
    screen->navigationItemTapped(QStringLiteral("action:Delete"));
    ASSERT_TRUE(waitFor([&] { return answerTopDialog(window.get(), true); }));
    // The screen may be gone by now, so its address is only compared, not used.
    ASSERT_TRUE(waitFor([&] { return navigator->currentPage() != screen; }));
    // One reload for the parent's page is wanted; a second would mean a needless load.
    EXPECT_EQ(reloads.size(), 1);
    EXPECT_FALSE(objects().get(kKitchen));
}

TEST_F(ObjectViewScreenTest, AStoredPageShowsAtOnceAndTheServersAnswerFillsItInPlace)
{
    const QString list = QString::fromLatin1(kx::Routes::kListViewType);
    // Adds a bucket under the garden on the server only. The number fills the last place of the
    // id, so it must be a single digit to keep the id's length.
    auto addRow = [&](int n, const QString &name) {
        const QString id = QStringLiteral("b3a00000-0000-4000-8000-00000000000%1").arg(n);
        Json row = kx::testserver::util::newObject(id, QString::fromLatin1(kx::ObjectTypes::Bucket), kMe, name);
        row["ParentID"] = kx::ss(kGarden);
        server->state().objects[kx::ss(id)] = row;
    };
    addRow(1, QStringLiteral("Seed trays"));
    addRow(2, QStringLiteral("Compost"));
    openBase();
    // This visit exists to fill the store: it leaves the page with two rows there, which the
    // second screen then starts from.
    ObjectViewScreen *first = openObject(kGarden, list);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->bloc()->subObjects().size(), 2);
    navigator->pop();
    QCoreApplication::processEvents();

    // Added after the first page was closed, so the store has two rows and the server three. The
    // row count then tells which of the two the page is showing.
    addRow(3, QStringLiteral("Water butt"));
    // Made directly and not through the navigator, because openObject runs the event loop and the
    // server could answer before the stored page is looked at.
    ObjectViewScreen screen(objects().get(kGarden), list);
    bool answered = false;
    QObject::connect(&screen, &ObjectViewScreen::started, &screen, [&] { answered = true; });
    // Before the server is heard, the stored page is up.
    QPointer<kx::ListViewObject> rows = qobject_cast<kx::ListViewObject *>(screen.bodyWidget());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->model()->rowCount(), 2);
    // The answer fills the same list: nothing is made again, so its scroll position stays.
    ASSERT_TRUE(waitFor([&] { return answered; }));
    // Runs whatever the answer has queued, so a rebuild that comes a moment later is noticed as
    // well.
    QCoreApplication::processEvents();
    ASSERT_TRUE(rows);
    // The old list could survive while a new one is shown, so the screen's current body is
    // compared with it too.
    EXPECT_EQ(screen.bodyWidget(), rows.data());
    EXPECT_EQ(rows->model()->rowCount(), 3);
}

} // namespace
