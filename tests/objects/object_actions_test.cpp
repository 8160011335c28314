// The object action dispatcher end to end: its table, its guards, the
// optimistic toggles and the two removal paths against the stand-in server.
#include "object_fixture.h"

#include "blocs/object/object_swipe_action_bloc.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "views/widgets/others/block_options_widget.h"
#include "registry.h"
#include "spawn.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kxtest;
using kx::ActionType;
using kx::ObjectActionHandler;
using kx::ObjectModelPtr;

namespace {

// The removal endpoint's key: requests are counted and looked up by it, and refusals are set under
// it.
const char *const kDelete = "F857ABC8-ADCC-430C-9C5B-464F72E11B28";

// A host that records what it is told and which handler ran on what.
class RecordingHost : public kx::ObjectSwipeActionBloc {
public:
    struct Handled {
        ObjectActionHandler handler;
        QStringList ids;
    };
    QList<Handled> handled;
    QStringList hooks;
    // When false, handle() records the call and answers true without running the real handler,
    // which lets a test look at the routing alone.
    bool runHandlers = true;
    bool throwInHandler = false;

    void showLoading() override { hooks << QStringLiteral("loading"); }
    void stopLoading() override { hooks << QStringLiteral("stop"); }
    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override
    {
        QStringList ids;
        for (const auto &o : objects) ids << o->objectID;
        hooks << kx::actionTypeName(action) + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }

protected:
    // Sits between the dispatcher's routing and the real handlers. The call is recorded before
    // anything else, so it shows up in `handled` even when the handler is then made to throw or is
    // skipped.
    QCoro::Task<bool> handle(kx::ObjectActionRoute route, ActionType action, QList<ObjectModelPtr> targets) override
    {
        QStringList ids;
        for (const auto &o : targets) ids << o->objectID;
        handled.append({route.handler, ids});
        // Thrown inside a coroutine, the exception is stored in the task and comes out where the
        // dispatcher awaits it, just as an error from a real handler would.
        if (throwInHandler) throw std::runtime_error("disk full");
        if (!runHandlers) co_return true;
        co_return co_await ObjectSwipeActionBloc::handle(route, action, std::move(targets));
    }
};

// Loads two objects of the user's own and two belonging to Bob's side, then runs actions through a
// recording host with no window context.
class ObjectActionsTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        QStringList ids{kGarden, kKitchen, kBobShop, kBob};
        await(objects().serverGetObjects(ids, false, false, false));
        // Kept as the pointers the cache handed out, so the tests can read an action's changes
        // straight from garden and kitchen.
        garden = objects().get(kGarden);
        kitchen = objects().get(kKitchen);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use both
        // pointers without checking them.
        ASSERT_TRUE(garden && kitchen);
    }

    void run(ActionType action, QList<ObjectModelPtr> selection, ObjectModelPtr picked = nullptr)
    {
        await(host.swipeAction(nullptr, action, std::move(selection), picked ? picked : selection.value(0)));
    }

    // Picks out the error toasts, so a test can compare them without listing success or info
    // toasts that came along.
    QStringList errors() const { return shown.filter(QStringLiteral("error: ")); }

    RecordingHost host;
    ObjectModelPtr garden;
    ObjectModelPtr kitchen;
};

TEST_F(ObjectActionsTest, EveryActionReachesItsHandlerWithTheObjectsItWorksOn)
{
    using H = ObjectActionHandler;
    // none means no handler may run, whole that it gets the entire selection, and single that it
    // gets just the picked row.
    enum Scope { none, whole, single };
    struct Case {
        ActionType action;
        H handler;
        Scope scope;
    };
    const Case cases[] = {
        {ActionType::Add, H::Nothing, none},
        {ActionType::VideoCall, H::Call, whole},
        {ActionType::Chat, H::Chat, whole},
        {ActionType::Share, H::Share, whole},
        {ActionType::ManageAccess, H::ManageAccess, single},
        {ActionType::RequestAccess, H::RequestAccess, whole},
        {ActionType::Download, H::Download, whole},
        {ActionType::Like, H::Nothing, none},
        {ActionType::Dislike, H::Nothing, none},
        {ActionType::Comment, H::Nothing, none},
        {ActionType::Lock, H::Toggle, whole},
        {ActionType::Unlock, H::Toggle, whole},
        {ActionType::Unmute, H::Toggle, whole},
        {ActionType::Mute, H::Toggle, whole},
        {ActionType::BookmarkOn, H::Bookmark, whole},
        {ActionType::BookmarkOff, H::Bookmark, whole},
        {ActionType::Delete, H::Delete, whole},
        {ActionType::TagLabel, H::TagLabel, whole},
        {ActionType::SetViewType, H::Nothing, none},
        {ActionType::Pin, H::Toggle, whole},
        {ActionType::UnPin, H::Toggle, whole},
        {ActionType::EnableFeedback, H::Toggle, whole},
        {ActionType::DisableFeedback, H::Toggle, whole},
        {ActionType::VisibleOn, H::Toggle, whole},
        {ActionType::VisibleOff, H::Toggle, whole},
        {ActionType::LeaveConversation, H::Nothing, none},
        {ActionType::ChangeAvatar, H::Nothing, none},
        {ActionType::AddMembers, H::Nothing, none},
        {ActionType::ShareConversation, H::Nothing, none},
        {ActionType::Reactions, H::Reactions, single},
        {ActionType::AddContact, H::Nothing, none},
        {ActionType::EditName, H::Nothing, none},
        {ActionType::EditTitle, H::Nothing, none},
        {ActionType::Subscribe, H::Subscribe, whole},
        {ActionType::Unsubscribe, H::Subscribe, whole},
        {ActionType::Link, H::Link, whole},
        {ActionType::Category, H::Category, single},
        {ActionType::TileView, H::Nothing, none},
        {ActionType::LinkAdd, H::Nothing, none},
        {ActionType::Location, H::Location, single},
        {ActionType::Files, H::Nothing, none},
        {ActionType::Unknown, H::Nothing, none},
        {ActionType::MoveItem, H::Nothing, none},
        {ActionType::Refresh, H::Nothing, none},
        {ActionType::EditGeneralInfo, H::Nothing, none},
        {ActionType::EditTileView, H::Nothing, none},
        {ActionType::EditContent, H::Nothing, none},
        {ActionType::Copy, H::Copy, single},
        {ActionType::Edit, H::Edit, single},
        {ActionType::CreateBucket, H::Nothing, none},
        {ActionType::AvailableTime, H::AvailableTime, single},
        {ActionType::UserMoments, H::UserMoments, single},
        {ActionType::NFC, H::Nothing, none},
        {ActionType::QRCode, H::Nothing, none},
        {ActionType::Quote, H::Nothing, none},
        {ActionType::Resend, H::Nothing, none},
    };
    // The table needs as many rows as there are action types, so a newly added type fails here
    // until it is given a row.
    ASSERT_EQ(std::size(cases), size_t(kx::kActionTypeCount));
    host.runHandlers = false;
    // The picked row is deliberately not part of the selection. With garden and kitchen selected,
    // a handler that works on the selection gets those two and one that works on the row gets
    // Bob's shop, so the two scopes cannot be confused.
    const ObjectModelPtr picked = objects().get(kBobShop);
    for (const Case &c : cases) {
        SCOPED_TRACE(kx::actionTypeName(c.action).toStdString());
        host.handled.clear();
        await(host.swipeAction(nullptr, c.action, {garden, kitchen}, picked));
        // For these rows the handler column is not compared; what counts is that handle() was not
        // called at all.
        if (c.scope == none) {
            EXPECT_TRUE(host.handled.isEmpty());
            continue;
        }
        ASSERT_EQ(host.handled.size(), 1);
        EXPECT_EQ(host.handled[0].handler, c.handler);
        EXPECT_EQ(host.handled[0].ids, c.scope == whole ? QStringList({kGarden, kKitchen}) : QStringList({kBobShop}));
    }
    EXPECT_TRUE(shown.isEmpty());
    // Loading the objects in SetUp may already have sent requests, so an empty log is not
    // required. What must be missing is a request to the endpoint that Mute and Unmute use in the
    // toggle table below.
    EXPECT_TRUE(server->requests().isEmpty() || requestCount("D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF") == 0);
}

TEST_F(ObjectActionsTest, GuardsStopAnActionBeforeItsHandler)
{
    host.runHandlers = false;
    // An empty selection: nothing, not even the offline toast.
    setOnline(false);
    // Drops anything shown for going offline itself, so that only toasts from the action are
    // compared.
    shown.clear();
    // A picked row is passed here, which shows that the empty selection alone is enough to stop
    // the action. It also has to be checked before the connection, or the offline toast would
    // appear.
    await(host.swipeAction(nullptr, ActionType::Mute, {}, garden));
    EXPECT_TRUE(shown.isEmpty());
    // Offline: one toast, also for actions that only open a screen.
    for (ActionType action : {ActionType::Mute, ActionType::Edit, ActionType::Reactions}) {
        shown.clear();
        await(host.swipeAction(nullptr, action, {garden}, garden));
        EXPECT_EQ(shown, QStringList{QStringLiteral("error: Network broken")});
    }
    // Covers all the calls above, since the list is not cleared in between: neither the empty
    // selection nor the three offline actions got as far as a handler.
    EXPECT_TRUE(host.handled.isEmpty());
    EXPECT_EQ(garden->muted, 0);

    // An error escaping a handler: exactly one toast starting "Error: ".
    setOnline(true);
    shown.clear();
    host.throwInHandler = true;
    await(host.swipeAction(nullptr, ActionType::Mute, {garden}, garden));
    // The text has three parts: "error: " is the recorded kind of the toast, "Error: " is put in
    // front by the dispatcher, and "disk full" is the exception's own message.
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Error: disk full")});
}

TEST_F(ObjectActionsTest, TogglesChangeTheCacheFirstSendOneRequestAndRollBackEachObjectOnRefusal)
{
    struct Case {
        ActionType action;
        const char *guid;
        const char *key;       // the field as the server keeps it
        const char *sent;      // the item key carrying the value
        bool sendsType;        // items carry ObjectTypeID
        kx::Json gardenBefore; // the server's (and cache's) value before
        kx::Json kitchenBefore;
    };
    // In every row the two objects start from different values, so one of them may already be in
    // the wanted state. For Pin garden starts at 0 and kitchen at 7; a rollback that wrote one
    // common value to both would fail on one of them.
    const Case cases[] = {
        {ActionType::Lock, "2EC0C358-FDA8-405E-B829-E4DD6E5F80F9", "Security", "Security", false, "public", "private"},
        {ActionType::Unlock, "2EC0C358-FDA8-405E-B829-E4DD6E5F80F9", "Security", "Security", false, "private",
         "public"},
        {ActionType::Mute, "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF", "Muted", "Mute", true, 0, 1},
        {ActionType::Unmute, "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF", "Muted", "Mute", true, 1, 0},
        {ActionType::Pin, "3140F284-6DC7-4A47-9CBA-BEB4A2DB08EC", "SortOrder", "Order", true, 0, 7},
        {ActionType::UnPin, "3140F284-6DC7-4A47-9CBA-BEB4A2DB08EC", "SortOrder", "Order", true, 5, 0},
        {ActionType::EnableFeedback, "B380E0EC-8C2D-42A9-BB9E-7213D52C0684", "EnableFeedback", "EnableFeedback", false,
         0, 1},
        {ActionType::DisableFeedback, "B380E0EC-8C2D-42A9-BB9E-7213D52C0684", "EnableFeedback", "EnableFeedback", false,
         1, 0},
        {ActionType::VisibleOn, "FF635344-736B-46D4-9C07-65366D5483F9", "Visible", "Visible", true, 0, 1},
        {ActionType::VisibleOff, "FF635344-736B-46D4-9C07-65366D5483F9", "Visible", "Visible", true, 1, 0},
    };
    // kNow is in milliseconds, while the order sent for a pin is in whole seconds.
    const qint64 nowSeconds = kNow / 1000;
    for (const Case &c : cases) {
        for (bool refuse : {false, true}) {
            SCOPED_TRACE(kx::actionTypeName(c.action).toStdString() + (refuse ? " refused" : " accepted"));
            // Both objects start from their own values, here and on the server.
            for (const auto &[o, v] : {std::pair{garden, c.gardenBefore}, std::pair{kitchen, c.kitchenBefore}}) {
                // Server and cache are set to the same value, so any difference seen later comes
                // from the action.
                onServer(o->objectID)[c.key] = v;
                kx::Json raw = o->toJson();
                raw[c.key] = v;
                // Updates the existing object in place instead of replacing it, so garden and
                // kitchen remain the objects the cache holds.
                o->updateInfo(*kx::ObjectModel::fromJson(raw));
            }
            // Cleared after the starting values are set, because setting them may announce changes
            // that would spoil the counts below.
            server->clearRequests();
            events.clear();
            shown.clear();
            QStringList eventsAtRequest;
            // Copies the event list at the moment the request arrives. Had the cache been changed
            // only after the answer, this copy would be empty while the final list looked the
            // same.
            QMetaObject::Connection seen = QObject::connect(server.get(), &kx::testserver::TestServer::requestReceived,
                                                            [&](const QString &) { eventsAtRequest = events; });
            auto &refusals = kx::testserver::endpointState(*server).refuse;
            if (refuse) refusals[QString::fromLatin1(c.guid)] = QStringLiteral("Not allowed now");
            run(c.action, {garden, kitchen});
            // Cleared right after the run, so a refusal cannot carry over into the next pass, even
            // if a check below ends the test.
            refusals.clear();
            // The lambda refers to locals of this pass, so the connection has to be cut before
            // they go out of scope.
            QObject::disconnect(seen);

            // Two objects, one request: the toggle sends them together. The check is fatal because
            // the lines below read the body of that request.
            ASSERT_EQ(requestCount(c.guid), 1);
            const kx::Json items = lastBody(c.guid)["Items"];
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0]["ObjectID"], kx::ss(kGarden));
            EXPECT_EQ(items[1]["ObjectID"], kx::ss(kKitchen));
            EXPECT_EQ(items[0].contains("ObjectTypeID"), c.sendsType);
            EXPECT_TRUE(items[0].contains(c.sent));
            // Both changes were announced before the request went out.
            EXPECT_EQ(eventsAtRequest, QStringList({"object:" + kGarden, "object:" + kKitchen}));
            if (c.action == ActionType::Pin) {
                EXPECT_EQ(items[0]["Order"], nowSeconds);
            }
            if (c.action == ActionType::UnPin) {
                // Unpinning sends an explicit null and not 0, although the cached value it starts
                // from and the one kept for an unpinned object are plain numbers.
                EXPECT_TRUE(items[0]["Order"].is_null());
            }

            // Read as JSON under the server's own key, so one comparison serves both text values
            // such as "public" and numbers.
            const kx::Json gardenNow = objects().get(kGarden)->toJson()[c.key];
            const kx::Json kitchenNow = objects().get(kKitchen)->toJson()[c.key];
            if (refuse) {
                EXPECT_EQ(gardenNow, c.gardenBefore);
                EXPECT_EQ(kitchenNow, c.kitchenBefore);
                EXPECT_EQ(events.size(), 4); // two changes, two rollbacks
                EXPECT_EQ(shown, QStringList{QStringLiteral("error: Not allowed now")});
            } else {
                // The two began apart, so being equal now means that at least one was changed and
                // both ended in the same state. The next line checks that the server agrees with
                // that state.
                EXPECT_EQ(gardenNow, kitchenNow);
                EXPECT_EQ(onServer(kGarden)[c.key], gardenNow);
                EXPECT_EQ(events.size(), 2);
                EXPECT_TRUE(shown.isEmpty());
            }
        }
    }
}

TEST_F(ObjectActionsTest, BookmarksKeepListAndValuesTogetherWhetherTheServerAgreesOrNot)
{
    const char *guid = "45851A99-4197-4F97-AD8F-BF72E511B99B";
    QStringList refreshes;
    registry().bus().listen(&kx::ChangeBus::changed, &listening, [&](const QString &key, const kx::ChangeValue &v) {
        // Keeps only the screen refreshes from all that is announced on the bus. std::get throws
        // if such an event carries anything but a string.
        if (key == kx::ObjectEventId::KeyScreenRefresh) refreshes << std::get<QString>(v);
    });
    run(ActionType::BookmarkOn, {garden, kitchen});
    // Unlike a pin, a bookmark's order is in milliseconds. Garden's cached value and kitchen's
    // sent value are both kNow + 100, so objects bookmarked together share one order.
    EXPECT_EQ(garden->bookmarkOrder, kNow + 100);
    EXPECT_EQ(lastBody(guid)["Items"][1]["Order"], kNow + 100);
    EXPECT_EQ(onServer(kKitchen)["BookmarkOrder"], kNow + 100);
    // One refresh for the whole action, not one for each object.
    EXPECT_EQ(refreshes, QStringList{QStringLiteral("SCREEN.BOOKMARK_LIST")});
    auto stored = std::make_shared<kx::ObjectList>();
    stored->listName = kx::ObjectService::kBookmarkList;
    // The list is stored by hand so that the removals below have something to take the objects out
    // of.
    stored->objectIDs = {kGarden, kKitchen};
    await(objects().saveObjectList(stored));

    // A refused removal: still in the stored list, with the values they had.
    auto &refusals = kx::testserver::endpointState(*server).refuse;
    refusals[QString::fromLatin1(guid)] = QStringLiteral("Try later");
    // Gives garden a value of its own, apart from kitchen's kNow + 100. After the refusal each
    // must get its own value back, which a shared rollback value could not do.
    garden->bookmarkOrder = 5;
    run(ActionType::BookmarkOff, {garden, kitchen});
    EXPECT_EQ(garden->bookmarkOrder, 5);
    EXPECT_EQ(kitchen->bookmarkOrder, kNow + 100);
    ASSERT_TRUE(objects().getObjectsOfList(kx::ObjectService::kBookmarkList));
    EXPECT_EQ(objects().getObjectsOfList(kx::ObjectService::kBookmarkList)->objectIDs,
              QStringList({kGarden, kKitchen}));
    EXPECT_EQ(errors(), QStringList{QStringLiteral("error: Try later")});

    refusals.clear();
    // Removes one of the two: kitchen's order drops to 0 and it leaves the stored list, while
    // garden has to stay in it.
    run(ActionType::BookmarkOff, {kitchen});
    EXPECT_EQ(kitchen->bookmarkOrder, 0);
    EXPECT_EQ(objects().getObjectsOfList(kx::ObjectService::kBookmarkList)->objectIDs, QStringList{kGarden});
}

TEST_F(ObjectActionsTest, OwnObjectsGoAtOnceWithoutTagsAndComeBackWhenRefused)
{
    auto &refusals = kx::testserver::endpointState(*server).refuse;
    refusals[QString::fromLatin1(kDelete)] = QStringLiteral("Locked");
    run(ActionType::Delete, {garden, kitchen});
    // The host is told of the deletion first and, once the server refuses, gets a Refresh with the
    // same objects to bring them back. No "loading" appears, since this path does not make the
    // user wait.
    EXPECT_EQ(host.hooks, QStringList({"Delete:" + kGarden + "," + kKitchen, "Refresh:" + kGarden + "," + kKitchen}));
    EXPECT_TRUE(objects().exist(kGarden));
    EXPECT_EQ(errors(), QStringList{QStringLiteral("error: Locked")});

    refusals.clear();
    // The hooks of the refused attempt would otherwise be counted with those of the second one.
    host.hooks.clear();
    run(ActionType::Delete, {garden, kitchen});
    EXPECT_EQ(host.hooks, QStringList({"Delete:" + kGarden + "," + kKitchen}));
    const kx::Json body = lastBody(kDelete);
    EXPECT_EQ(body["ObjectIDs"], kx::Json({kx::ss(kGarden), kx::ss(kKitchen)}));
    // Null marks a plain removal. The report path sends an array here even when no reason was
    // ticked, so the two can be told apart in the request.
    EXPECT_TRUE(body["Tags"].is_null());
    EXPECT_FALSE(objects().exist(kGarden));
    EXPECT_FALSE(objects().exist(kKitchen));
    // An object outside the selection is still on the server, so the removal took no more than it
    // was asked to.
    EXPECT_EQ(onServer(kBobShop)["Name"], "Bob's shop");
    EXPECT_EQ(kx::testserver::util::findObject(server->state(), kGarden), nullptr);
}

// The report path through the real dialog on a shown window.
class ReportPathTest : public ObjectActionsTest {
protected:
    void SetUp() override
    {
        ObjectActionsTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(420, 720);
        auto *layout = new QVBoxLayout(window.get());
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        // Makes the navigator of this window the one the registry hands out, so code that is given
        // no context can still reach it.
        kx::Registry::instance().setNavigator(navigator);
        window->show();
    }
    void TearDown() override
    {
        // The window is destroyed while the registry still knows the navigator, then the pointer
        // is cleared, so nothing later can reach the deleted navigator through it.
        window.reset();
        kx::Registry::instance().setNavigator(nullptr);
        ObjectActionsTest::TearDown();
    }

    // Starts the removal, ticks `reasons`, then picks block or remove (or
    // closes the dialog when `pick` is empty); answers the dialog's title.
    QString removeThroughDialog(QList<ObjectModelPtr> selection, const QList<int> &reasons, const QString &pick,
                                QWidget *context = nullptr)
    {
        // A dialog closed earlier in the same test may still have its widget waiting for deletion.
        // Remembering the ones already there lets the search below accept a new one only.
        const auto before = window->findChildren<kx::BlockOptionsWidget *>();
        // Started but not awaited yet, since the action cannot finish until the dialog is
        // answered. The task is kept and awaited after the clicks.
        auto running = host.swipeAction(context, ActionType::Delete, selection, selection.value(0));
        kx::BlockOptionsWidget *options = nullptr;
        waitFor([&] {
            for (auto *o : window->findChildren<kx::BlockOptionsWidget *>())
                if (!before.contains(o)) options = o;
            return options != nullptr;
        });
        // No title equals this text, so a caller comparing titles fails with a readable message
        // instead of a null pointer crash.
        if (!options) return QStringLiteral("<no dialog>");
        // Read before any click, because answering closes the dialog and may delete the label.
        const QString title = options->parentWidget()->findChild<QLabel *>(QStringLiteral("kxDialogTitle"))->text();
        for (int r : reasons) options->reasonBox(r)->click();
        // `pick` has to be "block", "remove" or empty. Any other word presses nothing and leaves
        // the dialog unanswered while the line below waits for the action.
        if (pick == QLatin1String("block")) options->blockChip()->click();
        if (pick == QLatin1String("remove")) options->removeChip()->click();
        if (pick.isEmpty()) options->parentWidget()->findChild<QToolButton *>(QStringLiteral("kxDialogClose"))->click();
        await(std::move(running));
        return title;
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

TEST_F(ReportPathTest, AnotherPersonOrAnothersBucketAsksForReasonsAndSendsThemAsTags)
{
    // A moment bucket of Bob's beside my own: the moment wording.
    kx::Json bucket = onServer(kBobShop);
    bucket["ObjectTypeID"] = "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2";
    bucket["Security"] = "public";
    onServer(kBobShop) = bucket;
    // Built from the JSON and passed to the action directly, so the selection has the changed type
    // and security whatever the cache still holds for Bob's shop.
    const ObjectModelPtr bobsBucket = kx::ObjectModel::fromJson(bucket);
    const ObjectModelPtr bob = objects().get(kBob);
    ASSERT_TRUE(bob);

    struct Case {
        QList<ObjectModelPtr> selection;
        QList<int> reasons;
        QString pick;
        QString title;
        // An empty list differs from none: the request is sent, with an empty array as its tags.
        std::optional<QStringList> tags; // none: nothing sent
    };
    // The first two rows mix the user's own garden with something of Bob's, and the whole
    // selection then goes through the dialog. A person in it gives the contact wording, otherwise
    // it is the moment wording. In the blocking row the ticked reasons come first and "Block" is
    // added last.
    const Case cases[] = {
        {{garden, bobsBucket}, {}, QString(), "delete_moment_confirm_text", std::nullopt},
        {{garden, bob},
         {1, 0},
         QStringLiteral("block"),
         "delete_contact_confirm_text",
         QStringList{"Spam", "Offensive Content", "Block"}},
        {{bobsBucket}, {}, QStringLiteral("remove"), "delete_moment_confirm_text", QStringList{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " " + c.pick.toStdString());
        server->clearRequests();
        host.hooks.clear();
        EXPECT_EQ(removeThroughDialog(c.selection, c.reasons, c.pick), c.title);
        if (!c.tags) {
            EXPECT_EQ(requestCount(kDelete), 0);
            EXPECT_TRUE(host.hooks.isEmpty());
            continue;
        }
        ASSERT_EQ(requestCount(kDelete), 1);
        // Starts as an explicit array so that a row without tags compares as [] and not as null.
        kx::Json tags = kx::Json::array();
        for (const QString &t : *c.tags) tags.push_back(kx::ss(t));
        EXPECT_EQ(lastBody(kDelete)["Tags"], tags);
        // First and last are checked because other hooks may come in between; the loading state
        // has to enclose them all.
        EXPECT_EQ(host.hooks.first(), QStringLiteral("loading"));
        EXPECT_EQ(host.hooks.last(), QStringLiteral("stop"));
    }
    // Blocking leaves its mark in two places: the server lists Bob among those blocked by the
    // user, and his object is gone from the cache.
    EXPECT_TRUE(kx::testserver::endpointState(*server).blocked[kMe].count(kBob));
    EXPECT_FALSE(objects().exist(kBob));

    // Refused: two toasts, nothing changed here.
    kx::testserver::endpointState(*server).refuse[QString::fromLatin1(kDelete)] = QStringLiteral("No");
    shown.clear();
    host.hooks.clear();
    removeThroughDialog({bobsBucket}, {}, QStringLiteral("remove"));
    // With a window the toasts show on it, one after the other.
    kx::Overlay *overlay = kx::Overlay::of(window.get());
    ASSERT_TRUE(overlay && overlay->currentToast());
    EXPECT_EQ(overlay->currentToast()->text(), QStringLiteral("No"));
    // Moves the time on by the length of one toast, so the first one ends and the one queued
    // behind it is shown.
    advance(kx::Overlay::kToastMs);
    ASSERT_TRUE(overlay->currentToast());
    EXPECT_EQ(overlay->currentToast()->text(), QStringLiteral("Block error:No"));
    // There is no "Delete:" entry, so the list was not told to drop anything before the server
    // agreed. "stop" still comes after the failure, or the loading state would stay on.
    EXPECT_EQ(host.hooks, QStringList({"loading", "stop"}));
}

// With the English texts loaded the report dialog asks in words, with the
// number of selected items.
TEST_F(ReportPathTest, TheReportDialogAsksInEnglish)
{
    // Waits for the texts to load, since the dialog looks them up as soon as it is built.
    kx::KxLocalization::setCurrent(QCoro::waitFor(kx::KxLocalizationDelegate::load(QStringLiteral("en"))));
    kx::Json bucket = onServer(kBobShop);
    bucket["ObjectTypeID"] = "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2";
    const ObjectModelPtr bobsBucket = kx::ObjectModel::fromJson(bucket);
    const ObjectModelPtr bob = objects().get(kBob);
    ASSERT_TRUE(bob);
    // Gives the dialog a real page as its context, where the test above passes none.
    auto *home = new QWidget;
    kx::spawn(navigator->push(home, kx::RouteSettings{QStringLiteral("/home"), {}}));
    QCoreApplication::processEvents();
    struct Case {
        QList<ObjectModelPtr> selection;
        QString text;
    };
    // The number counts the whole selection, the user's own garden included, which is why the
    // first text says 2 with just one contact in it.
    const Case cases[] = {
        {{garden, bob}, "Remove 2 selected item(s), contacts included? Tell us why, and whether to block."},
        {{bobsBucket},
         "Remove 1 selected item(s), moments of other people included? Tell us why, and whether to block."},
    };
    // The empty pick closes the dialog without an answer, so the same objects stay usable and
    // nothing may be sent, as the next line checks.
    for (const Case &c : cases) EXPECT_EQ(removeThroughDialog(c.selection, {}, QString(), home), c.text);
    EXPECT_EQ(requestCount(kDelete), 0);
    // The texts are shared by the whole process. Other tests compare raw keys such as
    // "delete_moment_confirm_text" and would fail if English stayed loaded.
    kx::KxLocalization::setCurrent(nullptr);
}

// Delete closes the long-press menu it was picked from, whether the server
// takes the removal or refuses it, and whether the report dialog was
// answered or closed.
TEST_F(ReportPathTest, DeleteClosesTheLongPressMenu)
{
    kx::Json bucket = onServer(kBobShop);
    bucket["ObjectTypeID"] = "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2";
    onServer(kBobShop) = bucket;
    const ObjectModelPtr bobsBucket = kx::ObjectModel::fromJson(bucket);
    auto *home = new QWidget;
    kx::spawn(navigator->push(home, kx::RouteSettings{QStringLiteral("/home"), {}}));
    QCoreApplication::processEvents();
    const auto menuOpen = [&] {
        const kx::RoutePtr top = navigator->currentRoute();
        return top && top->name() == QLatin1String("longPressedDialog");
    };

    struct Case {
        const char *what;
        QList<ObjectModelPtr> selection;
        // Null and "" mean different things: null expects no dialog at all, while "" opens it and
        // presses its close button.
        const char *pick; // the report dialog's answer; none on the direct path
        bool refused;
        int requests;
    };
    // Order matters for Bob's bucket: it is used three times, and only the last row really removes
    // it. The direct rows use kitchen for the refusal and garden for the removal.
    const Case cases[] = {
        {"own, refused", {kitchen}, nullptr, true, 1},         {"own, removed", {garden}, nullptr, false, 1},
        {"report, closed", {bobsBucket}, "", false, 0},        {"report, refused", {bobsBucket}, "remove", true, 1},
        {"report, removed", {bobsBucket}, "remove", false, 1},
    };
    auto &refusals = kx::testserver::endpointState(*server).refuse;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kx::DialogOptions options;
        options.routeName = QStringLiteral("longPressedDialog");
        // The menu is opened again for every row, because the row before should have closed it. It
        // is spawned, as it stays open while the action runs.
        kx::spawn(kx::showDialog(home, new QLabel(QStringLiteral("menu")), options));
        QCoreApplication::processEvents();
        ASSERT_TRUE(menuOpen());
        // Starts each row from a server that accepts, so that a refusal set for one row does not
        // reach the next.
        refusals.clear();
        if (c.refused) refusals[QString::fromLatin1(kDelete)] = QStringLiteral("No");
        server->clearRequests();
        // Tests the pointer and not the text, so "" still takes the dialog path.
        if (c.pick)
            removeThroughDialog(c.selection, {}, QString::fromLatin1(c.pick));
        else
            run(ActionType::Delete, c.selection);
        // Lets the closing of the menu finish before the routes are looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(requestCount(kDelete), c.requests);
        EXPECT_FALSE(menuOpen());
        // Closing one route too many would take the home page as well, so it has to be the current
        // page still.
        EXPECT_EQ(navigator->currentPage(), home);
    }
    refusals.clear();
}

} // namespace
