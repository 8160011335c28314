/*
 * Checks who may switch an object's feedback, how pages of reactions merge into rows, and how the
 * reactions screen follows the server. The first two tests call the layout and merge rules
 * directly, without a window; the others open the screen through the navigator or put up a reactor
 * list of its own. Such a list asks for pages by Skip, merges each answer into one row per user
 * and goes on until an empty page, and the tests read the skips back from the server's record. The
 * screen is opened by id alone, so a test that needs the object known from the start fetches it
 * with serverGet first.
 */
#include "object_panels_fixture.h"

#include "handler_util.h"
#include "views/server_event_screens.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/refresh_loading.h"

#include <QListView>
#include <QStackedWidget>
#include <QToolButton>

namespace kxtest {
namespace {

using Plan = kx::ObjectReactionsPlan::Layout;

kx::ObjectReaction reactionOf(const QString &user, qint64 time)
{
    kx::ObjectReaction r;
    // The id joins user and time, so two reactions of one user stay distinct: "b30" and "b10".
    r.reactionID = user + QString::number(time);
    r.reactionUserID = user;
    r.reactionTime = time;
    return r;
}

// A button that does not exist counts as not shown, so callers need no null check of their own.
bool reactionShown(const QWidget *button) { return button && button->isVisible(); }

QStringList usersOf(const std::vector<kx::ObjectReaction> &items)
{
    QStringList out;
    for (const auto &r : items) out << r.reactionUserID;
    return out;
}

TEST(ObjectReactionsTest, WhoManagesFeedbackAndWhatTheyThenSee)
{
    const QString me = QStringLiteral("me");
    // A conversation knows its own member by the signed-in user.
    kx::Data::setUser(kx::ObjectModel::empty(me));
    // The lambda captures nothing and repeats the id, which must stay equal to `me`; otherwise the
    // owner's role would belong to a stranger and the channel case would fail.
    auto conversation = [](const QString &role) {
        auto c = std::make_shared<kx::ConversationModel>();
        c->joiners.append(kx::Joiner{});
        c->joiners.last().joinerID = QStringLiteral("me");
        c->joiners.last().role = role;
        return c;
    };
    struct Case {
        const char *name;
        QString owner;
        QString id;
        QLatin1String type;
        std::shared_ptr<kx::ConversationModel> conversation;
        bool manages;
    };
    const Case cases[] = {
        {"my bucket", me, QStringLiteral("b"), kx::ObjectTypes::Bucket, nullptr, true},
        {"someone's bucket", QStringLiteral("bob"), QStringLiteral("b"), kx::ObjectTypes::Bucket, nullptr, false},
        {"my own user object", QString(), me, kx::ObjectTypes::User, nullptr, true},
        {"another user", QString(), QStringLiteral("bob"), kx::ObjectTypes::User, nullptr, false},
        {"a channel I own", QStringLiteral("bob"), QStringLiteral("c"), kx::ObjectTypes::Channel, conversation("Owner"),
         true},
        {"a channel I read", QStringLiteral("bob"), QStringLiteral("c"), kx::ObjectTypes::Channel,
         conversation("Viewer"), false},
        {"a group I own is no channel", QStringLiteral("bob"), QStringLiteral("g"), kx::ObjectTypes::Group,
         conversation("Owner"), false},
    };
    for (const Case &c : cases) {
        kx::ObjectModel o(c.id, c.owner, QString(c.type), QString(), QString());
        // Objects that are no conversation pass a null pointer here, which the rule has to accept.
        EXPECT_EQ(kx::ObjectReactionsPlan::managesFeedback(o, me, c.conversation.get()), c.manages) << c.name;
    }
    // The signed-in user is global state and would otherwise leak into the tests that follow.
    kx::Data::reset();

    struct Shown {
        bool manages;
        qint64 enable;
        bool row, tabs, buttons;
    };
    // All four combinations of the two inputs. The switch value matters to a manager alone: turned
    // off, it takes away the tabs and buttons.
    const Shown shown[] = {
        {true, 0, true, false, false}, // only the switch
        {true, 1, true, true, true},   // the switch above the tabs
        {false, 0, false, true, true}, // others react whatever the switch says
        {false, 1, false, true, true},
    };
    for (const Shown &s : shown) {
        const Plan l = kx::ObjectReactionsPlan::layout(s.manages, s.enable);
        EXPECT_EQ(l.feedbackRow, s.row) << s.manages << s.enable;
        EXPECT_EQ(l.tabs, s.tabs) << s.manages << s.enable;
        EXPECT_EQ(l.reactionButtons, s.buttons) << s.manages << s.enable;
    }
}

TEST(ObjectReactionsTest, PagesMergeIntoOneRowPerUserEarliestFirst)
{
    std::vector<kx::ObjectReaction> items;
    // b appears at 30 and again at 10. The one met first stays, so b is held at 30 and a at 20
    // sorts before it; keeping the 10 would have given b, a.
    kx::ObjectReactionsPlan::repairItemList(items, {reactionOf("b", 30), reactionOf("a", 20), reactionOf("b", 10)});
    EXPECT_EQ(usersOf(items), (QStringList{"a", "b"})) << "b's first reaction of the page holds";
    // a is already held at 20, so its reaction at 1 is dropped and the order is c 5, a 20, b 30.
    // Taking the 1 would have put a in front of c.
    kx::ObjectReactionsPlan::repairItemList(items, {reactionOf("c", 5), reactionOf("a", 1)});
    EXPECT_EQ(usersOf(items), (QStringList{"c", "a", "b"}));
}

// Adds seeded likes and list helpers to the fixture. The ids, names and times of the likers follow
// from their number, and the tests count on that.
class ObjectReactionsScreen : public ObjectPanelsFixture {
protected:
    // `count` likes of `users` distinct users (the first liked again last).
    void seedLikes(const QString &objectId, int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            // The last like goes back to user 0, so `count` likes come from count - 1 people: 3
            // likes are from users 0, 1 and 0, and 45 likes make 44 rows.
            const int user = i == count - 1 ? 0 : i;
            // Pads the number to twelve digits to keep the form of a UUID; user 1 ends in
            // 000000000001.
            const QString id = QStringLiteral("a0000000-0000-4000-8000-%1").arg(user, 12, 10, QLatin1Char('0'));
            serverUser(id, QStringLiteral("Liker %1").arg(user));
            // Numbered by like and not by user, so the repeated like is a reaction of its own. The
            // times rise by one with it, from 1000.
            list.push_back(Json{{"ReactionID", kx::ss(QStringLiteral("r%1").arg(i))},
                                {"ObjectID", kx::ss(objectId)},
                                {"ReactionUserID", kx::ss(id)},
                                {"ReactionTypeID", kx::ss(QString(kx::ReactionTypes::Like))},
                                {"ReactionTime", qint64(1000 + i)}});
        }
        // Replaces whatever reactions the object had on the server.
        endpoints().reactions[objectId] = list;
    }

    static bool settled(kx::ObjectReactors *list)
    {
        // A null list never counts as settled, so the wait runs out and the caller's assertion
        // fails instead of a crash.
        return waitFor([&] { return list && !list->state()->isLoading(); });
    }
    static QStringList rowNames(const kx::ObjectListModel *model)
    {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) out << model->objectAt(i)->name;
        return out;
    }
};

TEST_F(ObjectReactionsScreen, PagesOfTwentyUntilAnEmptyPageAndARefusalStopsUntilRefreshed)
{
    const QString shed = QStringLiteral("5e000000-0000-4000-8000-000000000001");
    serverObject(shed, kTeo, 1);
    seedLikes(shed, 45);
    // The current page becomes the parent and so owns the list; the test does not delete it.
    auto *list = new kx::ObjectReactors(shed, QString(kx::ReactionTypes::Like), navigator->currentPage());
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->resize(400, 300);
    list->show();
    ASSERT_TRUE(settled(list));
    // The view asks for pages as it is scrolled to its end, one at a time.
    for (int i = 0; i < 10 && list->model()->canFetchMore({}); ++i) {
        list->model()->fetchMore({});
        EXPECT_FALSE(list->model()->canFetchMore({})) << "a second request while one runs";
        ASSERT_TRUE(settled(list));
    }
    // The 45 likes come as pages of 20, 20 and 5, and the request at 60 finds nothing and ends the
    // list. Skip grows by the page size, not by the rows received, or the last request would have
    // asked from 45.
    EXPECT_EQ(skipsAsked(), (QList<qint64>{0, 20, 40, 60}));
    EXPECT_TRUE(list->state()->isEnded());
    // The first liker liked twice: one row, at the time of the first like.
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 44; }));
    // The repeat at 1044 must neither add a row nor move the first liker to the end.
    EXPECT_EQ(rowNames(list->model()).first(), QStringLiteral("Liker 0"));
    EXPECT_EQ(rowNames(list->model()).count(QStringLiteral("Liker 0")), 1);
    EXPECT_EQ(list->model()->reactionTime(list->model()->objectAt(0)->objectID), 1000);

    // A refused page: the indicator stops and scrolling asks no more.
    server->clearRequests();
    endpoints().refuse[QString::fromLatin1(kx::EndpointGuid::Object::getListReactionRequest)] =
        QStringLiteral("Reactions are resting");
    // Stands in for the user's pull on the list by sending the signal itself.
    emit list->refresher()->refreshRequested();
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(lastToast(), QStringLiteral("Reactions are resting"));
    EXPECT_FALSE(list->refresher()->isLoading());
    // After a refusal the model must stop offering more, or a view resting at its end would send
    // the refused request again and again.
    EXPECT_FALSE(list->model()->canFetchMore({}));
    // A refresh starts from an empty list, so when its first page is refused no old rows remain.
    EXPECT_EQ(list->model()->rowCount(), 0);

    // F5 starts again at the first page.
    endpoints().refuse.clear();
    server->clearRequests();
    // The key is handled where the focus is, so the view needs it before F5 is sent.
    list->list()->view()->setFocus();
    QTest::keyClick(list->list()->view(), Qt::Key_F5);
    // The request is awaited first. Right after the key the list may not be loading yet, and
    // settled() would return too early.
    ASSERT_TRUE(waitFor([&] { return !skipsAsked().isEmpty(); }));
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(skipsAsked().first(), 0);
    // At least the first page; the view may have fetched more by itself in the meantime.
    EXPECT_GE(list->model()->rowCount(), 20);
}

TEST_F(ObjectReactionsScreen, TheLikesCounterOpensLikesAndSendsOneLike)
{
    kx::HomeScreen *home = openHome();
    ASSERT_NE(home, nullptr);
    // The action alone makes the screen send the like as it opens; no button is pressed in this
    // test.
    kx::ObjectReactions *screen = openReactions(kAllotment, QStringLiteral("Like"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tabs()->currentIndex(), int(kx::ObjectReactionsPlan::LikesTab));
    ASSERT_TRUE(waitFor([&] { return screen->reactors(kx::ObjectReactionsPlan::LikesTab) != nullptr; }));
    kx::ObjectReactors *likes = screen->reactors(kx::ObjectReactionsPlan::LikesTab);
    // The values streamed behind the assertion are printed when it fails and tell whether the
    // count, the loading or the request was missing.
    ASSERT_TRUE(waitFor([&] { return screen->object()->likeCount == 6 && !likes->state()->isLoading(); }))
        << screen->object()->likeCount << " " << likes->state()->isLoading() << " "
        << bodiesTo(kx::EndpointGuid::Object::setLikeDislikeRequest).size();
    // One request, although the screen reloads its lists afterwards: the opening action must not
    // run again.
    EXPECT_EQ(bodiesTo(kx::EndpointGuid::Object::setLikeDislikeRequest).size(), 1);
    // The tab counts reactions, so Teo's second like is included, while the list below has one row
    // per person.
    EXPECT_EQ(screen->tabs()->tabText(kx::ObjectReactionsPlan::LikesTab), QStringLiteral("Likes (6)"));
    // Teo liked twice, Mira once now: five rows, Mira's the latest.
    ASSERT_TRUE(waitFor([&] { return likes->model()->rowCount() == 5; }));
    // Rows run from the earliest reaction to the latest, so the like just sent is at index 4, the
    // last of five.
    EXPECT_EQ(likes->model()->objectAt(4)->objectID, kMira);
    // A short list is at its end at once: it asks for the next page, which is empty.
    ASSERT_TRUE(waitFor([&] { return likes->state()->isEnded() && !likes->state()->isLoading(); }));

    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("object-reactions-likes")));

    // The header's own back arrow goes back to where the screen was opened.
    ASSERT_TRUE(screen->backButton()->isVisible());
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // The same page object as before must be current again, not a new home page.
    ASSERT_TRUE(waitFor([&] { return navigator->currentPage() == home; }));
}

TEST_F(ObjectReactionsScreen, TheFeedbackSwitchFollowsTheServer)
{
    const QString shed = QStringLiteral("5e000000-0000-4000-8000-000000000002");
    serverObject(shed, kMira, 0);
    // Brings the object and its owner into the cache. The next checks follow the opening without a
    // wait and need the owner to decide who manages feedback.
    await(registry().objects().serverGet(shed));
    kx::ObjectReactions *screen = openReactions(shed);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->managesFeedback());
    // Feedback off: only the switch.
    EXPECT_TRUE(screen->feedbackRow()->isVisible());
    EXPECT_FALSE(screen->feedbackSwitch()->isChecked());
    EXPECT_FALSE(screen->tabs()->isVisible());
    EXPECT_FALSE(reactionShown(screen->likeButton()));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("object-reactions-feedback-off")));

    // On: tabs and buttons at once, and the server is told.
    QTest::mouseClick(screen->feedbackSwitch(), Qt::LeftButton);
    // Read directly after the click, so the screen has to change before the server has answered.
    EXPECT_TRUE(screen->tabs()->isVisible());
    EXPECT_TRUE(reactionShown(screen->likeButton()));
    ASSERT_TRUE(waitFor([&] { return bodiesTo(kx::EndpointGuid::Object::setEnableFeedbackRequest).size() == 1; }));
    // The request being recorded is not enough; the server's stored value must have changed, as
    // the refusal below has to leave it at 1.
    ASSERT_TRUE(waitFor(
        [&] { return kx::testserver::util::integer(server->state().objects[kx::ss(shed)], "EnableFeedback") == 1; }));

    // A refused switch goes back to what the server keeps.
    endpoints().refuse[QString::fromLatin1(kx::EndpointGuid::Object::setEnableFeedbackRequest)] =
        QStringLiteral("Feedback is locked");
    QTest::mouseClick(screen->feedbackSwitch(), Qt::LeftButton);
    // The click turns feedback off on the screen first, and the refusal then turns it on again.
    // This check must stay ahead of any wait, which would let the answer in.
    EXPECT_FALSE(screen->tabs()->isVisible());
    ASSERT_TRUE(waitFor([&] { return screen->feedbackSwitch()->isChecked(); }));
    EXPECT_TRUE(screen->tabs()->isVisible());
    // The object itself is put back too, not just the switch that displays it.
    EXPECT_EQ(screen->object()->enableFeedback, 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Feedback is locked"));
}

TEST_F(ObjectReactionsScreen, OthersReactWhateverTheSwitchSaysAndNeverSeeIt)
{
    const QString shed = QStringLiteral("5e000000-0000-4000-8000-000000000003");
    // Feedback is off and the owner is someone else, the combination in which the stored value
    // must have no effect on what is shown.
    serverObject(shed, kTeo, 0);
    await(registry().objects().serverGet(shed));
    kx::ObjectReactions *screen = openReactions(shed);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->managesFeedback());
    EXPECT_FALSE(screen->feedbackRow()->isVisible());
    EXPECT_TRUE(screen->tabs()->isVisible());
    EXPECT_TRUE(reactionShown(screen->likeButton()));
    EXPECT_TRUE(reactionShown(screen->dislikeButton()));
}

TEST_F(ObjectReactionsScreen, ALikeOfAnObjectNotCachedStillEndsTheIndicatorAndReloadsTheLists)
{
    const QString shed = QStringLiteral("5e000000-0000-4000-8000-000000000004");
    serverObject(shed, kTeo, 1);
    seedLikes(shed, 3);
    // Guards the premise: with the object already cached the test would pass without touching the
    // case it is for.
    ASSERT_EQ(registry().objects().get(shed), nullptr);
    // Opened on its Likes tab by id alone; the like goes out before the
    // object is known here.
    kx::ObjectReactions *screen = openReactions(shed, QStringLiteral("Like"), 2);
    ASSERT_NE(screen, nullptr);
    kx::ObjectReactors *likes = screen->reactors(kx::ObjectReactionsPlan::LikesTab);
    ASSERT_NE(likes, nullptr);
    ASSERT_TRUE(waitFor([&] { return bodiesTo(kx::EndpointGuid::Object::setLikeDislikeRequest).size() == 1; }));
    // One request is the first load and the next is the reload after the like. Without waiting for
    // the second, the list could look finished between the two.
    ASSERT_TRUE(waitFor([&] { return skipsAsked().size() >= 2; }));
    ASSERT_TRUE(waitFor([&] { return !likes->state()->isLoading(); }));
    EXPECT_FALSE(likes->refresher()->isLoading());
    // The reload shows the new like.
    ASSERT_TRUE(waitFor([&] { return likes->model()->rowOf(kMira) >= 0; }));
    // And the whole object once fetched.
    ASSERT_TRUE(waitFor([&] { return screen->object()->name == QLatin1String("Shed"); }));
}

TEST_F(ObjectReactionsScreen, AServerEventOpensTheScreenAtItsTab)
{
    auto object = await(registry().objects().serverGet(kAllotment));
    ASSERT_NE(object, nullptr);
    kx::ServerEventScreens screens;
    QStringList heard;
    // The opener hands over the object, the tab to start on and a callback, which collects the ids
    // of changed objects in `heard`.
    screens.openReactions(window.get(), object, 1,
                          [&](const std::shared_ptr<kx::ObjectModel> &changed) { heard << changed->objectID; });
    // Opening goes through the navigator and takes time, so the page is polled for before it is
    // used.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::ObjectReactions *>(navigator->currentPage()) != nullptr; }));
    auto *screen = qobject_cast<kx::ObjectReactions *>(navigator->currentPage());
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("reaction"));
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    ASSERT_NE(screen->reactors(1), nullptr);
    EXPECT_EQ(screen->pages()->currentWidget(), screen->reactors(1));
    ASSERT_TRUE(waitFor([&] { return screen->reactors(1)->model()->rowCount() == 6; }));
    // A like given here reaches the opener's callback.
    ASSERT_TRUE(waitFor([&] { return screen->likeButton() != nullptr && screen->likeButton()->isVisible(); }));
    QTest::mouseClick(screen->likeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }));
    // The callback may report the object more than once, so the first report is checked and not
    // the number.
    EXPECT_EQ(heard.first(), kAllotment);
}

} // namespace
// Stands outside the unnamed namespace but can still use its class, since those names are visible
// in the rest of the source file.
TEST_F(ObjectReactionsScreen, TheHeaderOpensTheObjectAndReactorsShowTheirTagLine)
{
    const QString shed = QStringLiteral("5e000000-0000-4000-8000-000000000003");
    serverObject(shed, kTeo, 1);
    // Set after serverObject, which writes the whole entry anew. With a description present, the
    // empty subtitle of the header below shows that it is left out on purpose and not just
    // missing.
    server->state().objects[kx::ss(shed)]["Description"] = "Tools and pots";
    seedLikes(shed, 3); // liker 0, liker 1, then liker 0 again
    // The id seedLikes builds for user 1; the two must change together.
    const QString beans = QStringLiteral("a0000000-0000-4000-8000-000000000001");
    (*kx::testserver::util::findObject(server->state(), beans))["Description"] = "Grows beans";
    // Opened without an action, so no like is sent and the seeded reactions stay as they are.
    kx::ObjectReactions *screen = openReactions(shed, {}, kx::ObjectReactionsPlan::LikesTab);
    ASSERT_NE(screen, nullptr);

    // The counts come back bare: no content conversation, owner or parent.
    Json counts;
    // `counts` starts as JSON null, which means not found yet. The request wanted is the one for
    // exactly this object; if there are several, the last one is kept.
    ASSERT_TRUE(waitFor([&] {
        for (const Json &b : bodiesTo(kx::EndpointGuid::Object::getObjectsRequest))
            if (b["ObjectIDs"] == Json::array({kx::ss(shed)})) counts = b;
        return !counts.is_null();
    }));
    EXPECT_EQ(counts["IncludeContentConversation"], false);
    EXPECT_EQ(counts["IncludeOwner"], false);
    EXPECT_EQ(counts["IncludeParent"], false);

    // A reacting person's row says what the person wrote about themselves.
    ASSERT_TRUE(waitFor([&] { return screen->reactors(kx::ObjectReactionsPlan::LikesTab) != nullptr; }));
    kx::ObjectReactors *likes = screen->reactors(kx::ObjectReactionsPlan::LikesTab);
    kx::ObjectListTile *row = nullptr;
    // A row gets its widget when it is laid out, so both the lookup and the cast can give null for
    // a while and are repeated.
    ASSERT_TRUE(waitFor([&] {
        kx::SlideMe *slide = likes->list()->rowWidget(beans);
        row = slide ? qobject_cast<kx::ObjectListTile *>(slide->child()) : nullptr;
        return row != nullptr;
    }));
    EXPECT_EQ(row->currentPlan().subtitle, QStringLiteral("Grows beans"));
    // The header shows the object's name alone, and a tap on it opens it.
    EXPECT_TRUE(screen->header()->currentPlan().subtitle.isEmpty());
    QTest::mouseClick(screen->header(), Qt::LeftButton, {}, screen->header()->rect().center());
    // The page can be current before its object has arrived, so each step is checked for null
    // before the id is compared.
    ASSERT_TRUE(waitFor([&] {
        auto *page = qobject_cast<kx::ObjectViewScreen *>(navigator->currentPage());
        return page && page->object() && page->object()->objectID == shed;
    }));
}

} // namespace kxtest
