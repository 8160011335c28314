// The status line of an object: which counters and icons show for whom (a
// table), then the widget: a counter opens the reactions screen, the icons
// open the actions sheet only when actions are given.
#include "../views/ui_fixture.h"
#include "rows_fixture.h"

#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/widgets/object/object_attributes_status.h"

#include <QSignalSpy>
#include <functional>

namespace kxtest {
namespace {

using kx::ActionType;
using kx::ObjectModel;
using kx::StatusCounter;
using kx::StatusIcon;
using Icon = StatusIcon::Kind;
using Counter = StatusCounter::Kind;
namespace T = kx::ObjectTypes;

// Checks the status line first as rules and then as a widget. The rules call ObjectStatus with an
// object and compare the counters and icons it returns, with kStatusMe signed in as the one who
// looks and kStatusBob as the other owner. The widget test clicks at positions taken from the
// current layout and watches three outcomes: a pushed route, an opened sheet and an emitted
// signal. Both parts start from makeStatusObject(), whose object shows no icons until a test
// changes it.
const QString kStatusMe = QStringLiteral("a9100000-0000-4000-8000-000000000001");
const QString kStatusBob = QStringLiteral("a9100000-0000-4000-8000-000000000002");
const QString kTileView = QStringLiteral("04931bb7-b5dd-4afb-9261-aeebfceacb99");

std::shared_ptr<ObjectModel> makeStatusObject(QLatin1String type, const QString &owner)
{
    // Every object gets the same id, which the channel case relies on to find its conversation.
    // Visible, public and with feedback on, it gives no icon even to its owner, so whatever icon
    // appears comes from the change a case makes.
    auto o = ObjectModel::empty(QStringLiteral("a9100000-0000-4000-8000-0000000000aa"));
    o->objectTypeID = type;
    o->objectOwnerID = owner;
    o->visible = 1;
    o->security = QStringLiteral("public");
    o->enableFeedback = 1;
    return o;
}

std::vector<Icon> iconKinds(const ObjectModel &o)
{
    std::vector<Icon> out;
    for (const StatusIcon &i : kx::ObjectStatus::iconsFor(o)) out.push_back(i.kind);
    return out;
}

// Takes its conversations from the lookup map, so a case can give the viewer a role in a channel
// without any store.
class StatusRowRules : public SignedInRows {
protected:
    StatusRowRules()
        : SignedInRows(kStatusMe)
    {}
};

TEST_F(StatusRowRules, Counters)
{
    auto o = makeStatusObject(T::Bucket, kStatusBob);
    o->likeCount = 5;
    auto counters = kx::ObjectStatus::countersFor(*o);
    // The counts left unset give no counter, so a single count makes a single entry.
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].kind, Counter::Likes);
    EXPECT_EQ(counters[0].count, 5);
    EXPECT_EQ(counters[0].action, ActionType::Like);

    o->viewCount = 12;
    o->dislikeCount = 1;
    o->commentCount = 2;
    std::vector<Counter> kinds;
    for (const auto &c : kx::ObjectStatus::countersFor(*o)) kinds.push_back(c.kind);
    // The order is fixed and does not follow the order in which the counts were set.
    EXPECT_EQ(kinds, (std::vector<Counter>{Counter::Views, Counter::Likes, Counter::Dislikes, Counter::Comments}));

    // A two-digit count keeps 8 after its icon, a one-digit one 4.
    const auto layout = kx::ObjectStatus::layout(kx::ObjectStatus::countersFor(*o), {}, QRectF(0, 0, 300, 24), 16);
    // Views is 12, two digits, so it takes 3 + 16 + 8 = 27; Likes is 5, one digit, and takes 23.
    EXPECT_EQ(layout.counters[0].width(), 3 + 16 + 8);
    EXPECT_EQ(layout.counters[1].width(), 3 + 16 + 4);

    o->enableFeedback = 0;
    EXPECT_TRUE(kx::ObjectStatus::countersFor(*o).empty());
    // Turned back on before the type changes, so the next empty result can only come from the
    // restricted type.
    o->enableFeedback = 1;
    o->objectTypeID = T::Restricted;
    EXPECT_TRUE(kx::ObjectStatus::countersFor(*o).empty());
}

TEST_F(StatusRowRules, IconsForWhoLooks)
{
    struct Case {
        const char *name;
        QLatin1String type;
        QString owner;
        std::function<void(ObjectModel &)> state;
        std::vector<Icon> expected;
    };
    const Case cases[] = {
        {"nothing set", T::Bucket, kStatusBob, [](ObjectModel &) {}, {}},
        {"every plain status",
         T::Bucket,
         kStatusBob,
         [](ObjectModel &o) {
             o.viewTypeID = kTileView;
             // One half of a pair is enough: longitude without latitude gives Place, and endTime
             // further down gives TimeSpan without a startTime.
             o.longitude = 12.5;
             o.categoryID = QStringLiteral("c");
             o.endTime = 9;
             o.tag = QStringLiteral("t");
             o.muted = 1;
             o.bookmarkOrder = 2;
             o.sortOrder = 1;
         },
         {Icon::TileView, Icon::Place, Icon::Category, Icon::TimeSpan, Icon::Tag, Icon::Muted, Icon::Bookmarked,
          Icon::Pinned}},
        {"feedback off seen by a viewer", T::Bucket, kStatusBob, [](ObjectModel &o) { o.enableFeedback = 0; }, {}},
        {"feedback off seen by its owner",
         T::Bucket,
         kStatusMe,
         [](ObjectModel &o) { o.enableFeedback = 0; },
         {Icon::FeedbackOff}},
        {"hidden and private, seen by a plain viewer",
         T::Bucket,
         kStatusBob,
         [](ObjectModel &o) {
             o.visible = 0;
             o.security = QStringLiteral("private");
         },
         {}},
        {"hidden and private, seen by its owner",
         T::Bucket,
         kStatusMe,
         [](ObjectModel &o) {
             o.visible = 0;
             o.security = QStringLiteral("private");
         },
         {Icon::Hidden, Icon::Private}},
        {"hidden and private, seen by an editor",
         T::Bucket,
         kStatusBob,
         [](ObjectModel &o) {
             o.visible = 0;
             o.security = QStringLiteral("private");
             // The owner is still Bob, so it is the role on the object alone that reveals both
             // icons.
             o.accessRole = QStringLiteral("Editor");
         },
         {Icon::Hidden, Icon::Private}},
        {"a public object never shows the lock", T::Bucket, kStatusMe, [](ObjectModel &) {}, {}},
        {"a hidden channel seen by its admin",
         T::Channel,
         kStatusBob,
         [](ObjectModel &o) { o.visible = 0; },
         {Icon::Hidden}},
        {"restricted kind: no hidden or lock, other icons stay",
         T::Restricted,
         kStatusMe,
         [](ObjectModel &o) {
             // The signed-in user owns this object and would see both icons on a Bucket; the
             // restricted type holds them back but leaves Muted.
             o.visible = 0;
             o.security = QStringLiteral("private");
             o.muted = 1;
         },
         {Icon::Muted}},
    };
    // Keyed by the id all test objects share, so the lookup would find it for the Bucket cases as
    // well. The plain viewer is an admin here and still sees no icons on a Bucket, which shows
    // that the role in a conversation counts for the channel only.
    auto channel = std::make_shared<kx::ConversationModel>(makeStatusObject(T::Channel, kStatusBob)->objectID);
    channel->type = QStringLiteral("channel");
    kx::Joiner admin;
    admin.joinerID = kStatusMe;
    admin.role = QStringLiteral("Admin");
    channel->joiners << admin;
    lookup.byId.insert(channel->id, channel);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so the changes of one case cannot reach the next.
        auto o = makeStatusObject(c.type, c.owner);
        c.state(*o);
        EXPECT_EQ(iconKinds(*o), c.expected);
    }
    auto star = makeStatusObject(T::Bucket, kStatusBob);
    star->bookmarkOrder = 1;
    // The bookmark is the only icon on this object, so front() is that icon; at a base size of 16
    // it is drawn at 20.
    EXPECT_EQ(kx::ObjectStatus::iconsFor(*star, 16).front().size, 20);
}

// Records the routes the widget pushes. The user is signed in by hand because the base class is
// the one that brings the navigator, and the route factory can be set only after the base SetUp
// has created it.
class StatusRowWidget : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        kx::Data::reset();
        kx::Data::setUser(ObjectModel::empty(kStatusMe));
        navigator->setRouteFactory([this](const kx::RouteSettings &s) -> QWidget * {
            // Keeps the settings of each route for the test to inspect and returns a bare label as
            // the page, so no real screen is built.
            routes << s;
            return new QLabel(s.name);
        });
    }
    void TearDown() override
    {
        UiTest::TearDown();
        kx::Data::reset();
    }
    QList<kx::RouteSettings> routes;
};

TEST_F(StatusRowWidget, CountersOpenReactionsAndIconsOpenTheSheetOfGivenActions)
{
    auto o = makeStatusObject(T::Bucket, kStatusMe);
    o->likeCount = 5;
    o->viewCount = 2;
    o->commentCount = 1;
    o->muted = 1;
    auto *status = new kx::ObjectAttributesStatus(o, 16, navigator->currentPage());
    status->setGeometry(0, 0, 300, status->sizeHint().height());
    status->show();
    const auto layout = status->currentLayout();
    ASSERT_EQ(layout.counters.size(), 3u);

    // No dislikes are set, so the three counters are Views, Likes and Comments, and index 1 is
    // Likes.
    QTest::mouseClick(status, Qt::LeftButton, {}, layout.counters[1].center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !routes.isEmpty(); }, 2000));
    EXPECT_EQ(routes.last().name, QStringLiteral("reaction"));
    const QVariantMap likes = routes.last().arguments.toMap();
    EXPECT_EQ(likes.value(QStringLiteral("ObjectID")).toString(), o->objectID);
    EXPECT_EQ(likes.value(QStringLiteral("Action")).toString(), QStringLiteral("Like"));
    // Goes back to the page that holds the status line, so that the next click happens with that
    // page in front.
    navigator->pop();
    QCoreApplication::processEvents();

    // Views carry no action.
    QTest::mouseClick(status, Qt::LeftButton, {}, layout.counters[0].center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return routes.size() == 2; }, 2000));
    // The key has to be absent altogether; an empty value would fail.
    EXPECT_FALSE(routes.last().arguments.toMap().contains(QStringLiteral("Action")));
    navigator->pop();
    QCoreApplication::processEvents();

    // Without actions the icons do nothing.
    ASSERT_FALSE(layout.icons.isEmpty());
    QTest::mouseClick(status, Qt::LeftButton, {}, layout.icons.center().toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog(), nullptr);

    // With actions they open the sheet; Reactions carries the sum of the counts.
    status->setActionTypes({ActionType::Edit, ActionType::Reactions});
    QSignalSpy pressed(status, &kx::ObjectAttributesStatus::actionPressed);
    QTest::mouseClick(status, Qt::LeftButton, {}, layout.icons.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 2000));
    EXPECT_EQ(inDialog("sheetTitle"), nullptr);
    // Entries follow the order given to setActionTypes(), so index 1 is Reactions.
    QWidget *reactions = inDialog("sheetEntry1");
    ASSERT_NE(reactions, nullptr);
    click(reactions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 1; }, 2000));
    EXPECT_EQ(pressed.at(0).at(0).value<ActionType>(), ActionType::Reactions);
    // There is no wait here: by the time the signal has been seen the sheet must already be
    // closed.
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace kxtest
