// The profile against the stand-in server: the own profile on "/profile"
// (menu by the account's switches, the profile object learnt, pastes onto
// it), someone else's profile through the object page (person buttons, a
// plain list), the header's arithmetic and pinning, and the web address
// through the launcher's gate; the floating header coming back, the pinned
// one stretched by a pull past the top, and the rows' owner marks.
#include "home_pages_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "models/user_setting.h"
#include "platform/launcher.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/screens/profiles/object_profile_view.h"
#include "views/screens/profiles/profile_screen.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/slidable/slide_me.h"
#include "views/widgets/tile_view/tile_view_widget.h"
#include "views/window_frame.h"

#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>

using namespace kxtest;
namespace ProfileTestPlan = kx::ProfilePlan;

namespace {

const char *const kProfileViewFull = "4D1136B8-1C9C-410D-AF2E-3E154D318E11";
const QString kProfileTypeId = QString::fromLatin1(kx::ObjectViewBloc::kProfileViewType);

kx::TileView profileBoard(int columns, int rows)
{
    kx::TileView board = kx::TileView::createWithViewID(QStringLiteral("v"));
    board.width = columns;
    board.height = rows;
    return board;
}

TEST(ProfilePlanTest, MenuFollowsTheAccountSwitches)
{
    auto object = kx::ObjectModel::empty(QStringLiteral("p"));
    object->likeCount = 3;
    object->dislikeCount = 1;
    object->viewCount = 10;
    object->commentCount = 2;
    using A = kx::ActionType;
    struct Case {
        const char *name;
        std::function<void(kx::AccountFunctions &)> set;
        QList<A> actions;
    };
    const auto allOff = [](kx::AccountFunctions &f) {
        f.objectShare = f.objectEnableFeedback = f.objectLocation = f.objectCategory = f.objectTimespan = false;
    };
    const Case cases[] = {
        {"all off", allOff, {A::Add}},
        {"all on",
         [](kx::AccountFunctions &f) {
             f.objectShare = f.objectEnableFeedback = f.objectLocation = f.objectCategory = f.objectTimespan = true;
         },
         {A::Share, A::Reactions, A::Location, A::Category, A::AvailableTime, A::Add}},
        {"defaults", [](kx::AccountFunctions &) {}, {A::Reactions, A::Category, A::AvailableTime, A::Add}},
        {"only location",
         [&](kx::AccountFunctions &f) {
             allOff(f);
             f.objectLocation = true;
         },
         {A::Location, A::Add}},
    };
    for (const Case &c : cases) {
        kx::AccountFunctions f;
        c.set(f);
        const QList<ProfileTestPlan::MenuEntry> entries = ProfileTestPlan::menuEntries(f, *object);
        QList<A> actions;
        for (const auto &e : entries) {
            actions << e.action;
            // Only the reactions carry a badge: 3 + 1 + 10 + 2.
            EXPECT_EQ(e.badge, e.action == A::Reactions ? 16 : 0) << c.name;
            EXPECT_EQ(e.createBucket, e.action == A::Add) << c.name;
        }
        EXPECT_EQ(actions, c.actions) << c.name;
    }
}

TEST(ProfilePlanTest, HeaderIsTheBoardPlusItsLines)
{
    struct Case {
        double width;
        int columns;
        int rows;
        bool description;
        bool domain;
        double height;
        double infoTop;
    };
    // 800 wide, 4 x 2: h = 400.
    const Case cases[] = {
        {800, 4, 2, false, false, 507.25, 352},   {800, 4, 2, true, false, 527.25, 352},
        {800, 4, 2, true, true, 547.25, 352},     {800, 4, 2, false, true, 527.25, 352},
        {1280, 4, 3, false, false, 1067.25, 912}, {600, 3, 1, false, false, 307.25, 152},
    };
    for (const Case &c : cases) {
        const kx::TileView board = profileBoard(c.columns, c.rows);
        EXPECT_DOUBLE_EQ(ProfileTestPlan::headerHeight(c.width, board, c.description, c.domain), c.height) << c.width;
        EXPECT_DOUBLE_EQ(ProfileTestPlan::infoTop(c.width, board), c.infoTop) << c.width;
    }
    // Without a board of its own the profile shows an empty 4 x 2 one named after it.
    auto object = kx::ObjectModel::empty(QStringLiteral("p1"));
    const kx::TileView empty = ProfileTestPlan::boardOf(nullptr, *object);
    EXPECT_EQ(empty.width, 4);
    EXPECT_EQ(empty.height, 2);
    EXPECT_EQ(empty.viewId, QStringLiteral("p1"));
    EXPECT_TRUE(empty.getTiles().empty());
}

TEST(ProfilePlanTest, FloatingHeaderLeavesDownAndComesBackUp)
{
    struct Case {
        const char *name;
        double shown, height, scrolled, delta, expected;
    };
    const Case cases[] = {
        {"at the top", 500, 500, 0, 0, 500},
        {"down from the top", 500, 500, 100, 100, 400},
        {"far down", 0, 500, 1000, 50, 0},
        {"a little up far down", 0, 500, 1000, -120, 120},
        {"up more than its height", 300, 500, 800, -400, 500},
        {"down again while partly back", 120, 500, 1000, 30, 90},
        // Near the top its natural place shows more than the float would.
        {"back near the top", 0, 500, 200, -10, 300},
        {"scrolled past the top", 0, 500, -20, 0, 500},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ProfileTestPlan::floatingShown(c.shown, c.height, c.scrolled, c.delta), c.expected) << c.name;
}

TEST(ProfilePlanTest, PullPastTheTopZoomsTheBoard)
{
    struct PullCase {
        double pull, added, board, expected;
    };
    const PullCase pulls[] = {
        {0, 30, 400, 30}, {190, 30, 400, 200}, {10, -30, 400, 0}, {0, 30, 0, 0}, {50, 0, 400, 50},
    };
    for (const PullCase &c : pulls)
        EXPECT_DOUBLE_EQ(ProfileTestPlan::stretchedPull(c.pull, c.added, c.board), c.expected) << c.pull << c.added;
    struct BoardCase {
        double width, board, pull;
        QRectF rect;
    };
    // The board keeps its shape and stays centred: width x (board + pull) / board.
    const BoardCase boards[] = {
        {800, 400, 0, {0, 0, 800, 400}},
        {800, 400, 100, {-100, 0, 1000, 500}},
        {600, 150, 75, {-150, 0, 900, 225}},
        {600, 0, 75, {0, 0, 600, 0}},
    };
    for (const BoardCase &c : boards)
        EXPECT_EQ(ProfileTestPlan::stretchedBoard(c.width, c.board, c.pull), c.rect) << c.width << c.pull;
}

TEST(ProfilePlanTest, RowsShowTheirOwnerUnlessTheyAreTheProfiles)
{
    struct Case {
        const char *name;
        const char *parent;
        const char *owner;
        bool mark;
    };
    const Case cases[] = {
        {"made under the profile", "profile", "bob", false},
        {"made by the profile", "bob", "profile", false},
        {"someone else's, placed here", "bob", "bob", true},
        {"without a parent", "", "bob", true},
    };
    for (const Case &c : cases) {
        auto row = kx::ObjectModel::empty(QStringLiteral("row"));
        row->parentID = QString::fromLatin1(c.parent);
        row->objectOwnerID = QString::fromLatin1(c.owner);
        EXPECT_EQ(ProfileTestPlan::rowShowsOwner(*row, QStringLiteral("profile")), c.mark) << c.name;
    }
}

TEST(ProfilePlanTest, WebAddressGoesThroughTheGate)
{
    auto launcher = std::make_shared<kx::FakeLauncher>();
    struct Case {
        const char *domain;
        const char *launched; // nullptr: nothing
    };
    const Case cases[] = {
        {"mira@example.org", "mailto:mira@example.org"},
        {"mira.example.org", "https://mira.example.org"},
        {"  mira.example.org/ ", "https://mira.example.org"},
        {"http://mira.example.org/shop", "http://mira.example.org/shop"},
        {"HTTPS://Mira.example.org", "https://mira.example.org"},
        {"ftp://mira.example.org", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mira@example.org?subject=x", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        launcher->launched.clear();
        const bool opened = launcher->openDomain(QString::fromUtf8(c.domain));
        EXPECT_EQ(opened, c.launched != nullptr) << c.domain;
        if (c.launched) {
            ASSERT_EQ(launcher->launched.size(), 1) << c.domain;
            EXPECT_EQ(launcher->launched.first().toString(), QString::fromUtf8(c.launched)) << c.domain;
        } else {
            EXPECT_TRUE(launcher->launched.isEmpty()) << c.domain;
        }
    }
}

class ProfileScreenTest : public HomePagesFixture {
protected:
    void SetUp() override
    {
        HomePagesFixture::SetUp();
        kx::Data::user()->objectTypeID = QString(kx::ObjectTypes::User);
        launcher = std::make_shared<kx::FakeLauncher>();
        registry().setLauncher(launcher.get());
    }

    void TearDown() override
    {
        kx::PasteController::reset();
        kx::Data::clipboardData().clear();
        kx::Data::setUserSettings(nullptr);
        HomePagesFixture::TearDown();
        registry().setLauncher(nullptr);
        kx::ConversationWatch::reset();
    }

    kx::ProfileScreen *openProfile()
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
        kx::spawn(navigator->pushNamed(QStringLiteral("/profile")));
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<kx::ProfileScreen *>(navigator->currentPage());
        if (!screen) return nullptr;
        if (!waitFor([&] { return screen->object()->objectTypeID == QString(kx::ObjectTypes::Profile); }))
            return nullptr;
        return screen;
    }

    static QStringList entryRoutes(const kx::FramedScreen *screen)
    {
        QStringList out;
        for (const auto &item : screen->frameOptions().navigationItems) out << item.route;
        return out;
    }

    // Profile items of mine under the profile, on the server.
    void addProfileItems(const QString &profileId, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("e2000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            Json o = kx::testserver::util::newObject(id, QString(kx::ObjectTypes::ProfileItemBucket), kMe,
                                                     QStringLiteral("Seed packet %1").arg(i + 1));
            o["ParentID"] = kx::ss(profileId);
            server->state().objects[kx::ss(id)] = o;
        }
    }

    std::shared_ptr<kx::FakeLauncher> launcher;
};

TEST_F(ProfileScreenTest, OwnProfileLoadsItsObjectMenuAndBoard)
{
    window->resize(800, 600);
    kx::ProfileScreen *screen = openProfile();
    ASSERT_TRUE(screen);
    const kx::ObjectModelPtr profile = screen->object();
    // The server's profile object of mine, under me; the app learns its id.
    EXPECT_EQ(profile->parentID, kMe);
    EXPECT_EQ(profile->objectOwnerID, kMe);
    EXPECT_EQ(kx::Data::user()->profileObjectID.value_or(QString()), profile->objectID);
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Me"));
    // The default switches: reactions, category, time span, and the bucket.
    EXPECT_EQ(entryRoutes(screen), (QStringList{"action:Reactions", "action:Category", "action:AvailableTime",
                                                QString::fromLatin1(kx::ProfileScreen::kCreateBucketRoute)}));

    kx::ObjectProfileView *body = screen->body();
    ASSERT_TRUE(body);
    // No board stored: an empty 4 x 2 one; no description, no address: h + 107.25.
    EXPECT_EQ(body->board()->tileView()->width, 4);
    EXPECT_EQ(body->board()->tileView()->height, 2);
    const int width = body->scrollArea()->viewport()->width();
    EXPECT_EQ(body->header()->height(), int(std::ceil(width / 4.0 * 2 + 107.25)));
    // My own profile: nobody to call, and the list can be dragged.
    EXPECT_EQ(body->personBlock()->findChild<QToolButton *>(QStringLiteral("kxProfileCall")), nullptr);
    // The side menu stands beside a wide window: the bar floats, without a menu button.
    EXPECT_FALSE(body->pinned());
    EXPECT_FALSE(body->headerBar()->findChild<QWidget *>(QStringLiteral("kxProfileMenu"))->isVisible());

    // Switches off: only "Create bucket" is left.
    auto settings = std::make_shared<kx::UserSetting>();
    settings->accountFunctions.objectEnableFeedback = false;
    settings->accountFunctions.objectCategory = false;
    settings->accountFunctions.objectTimespan = false;
    kx::Data::setUserSettings(settings);
    kx::spawn(screen, screen->bloc()->reload(false));
    ASSERT_TRUE(waitFor([&] { return screen->frameOptions().navigationItems.size() == 1; }));
    EXPECT_EQ(screen->frameOptions().navigationItems.first().label, QStringLiteral("Create bucket"));
    // The reload refreshed the same body.
    EXPECT_EQ(screen->body(), body);

    // A narrow window pulls the side menu out: the bar stays pinned with its menu button.
    window->resize(500, 700);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitFor([&] { return screen->frame() && !screen->frame()->sideMenuLayout(); })) << window->width();
    ASSERT_TRUE(waitFor([&] { return body->pinned(); }));
    EXPECT_TRUE(body->headerBar()->findChild<QWidget *>(QStringLiteral("kxProfileMenu"))->isVisible());
}

TEST_F(ProfileScreenTest, PasteIntoMyProfileReachesTheServerAndReloads)
{
    kx::ProfileScreen *screen = openProfile();
    ASSERT_TRUE(screen);
    const QString profileId = screen->object()->objectID;
    EXPECT_EQ(screen->body()->rows()->rowCount(), 0);
    const qsizetype loads = requestCount(kProfileViewFull);
    kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
    clip.type = QStringLiteral("Object");
    clip.value = await(objects().getLazyObject(kKitchen));
    kx::DialogCopyPaste *panel = kx::DialogCopyPaste::show(screen);
    ASSERT_NE(panel, nullptr);
    panel->paste();
    ASSERT_TRUE(waitFor([&] { return requestCount(kCopyGuid) == 1; }));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationObjectID"], kx::ss(profileId));
    EXPECT_EQ(lastBody(kCopyGuid)["DestinationTileId"], -1);
    ASSERT_TRUE(waitFor([&] {
        advance(5);
        return requestCount(kProfileViewFull) > loads && screen->body()->rows()->rowCount() == 1;
    }));
    EXPECT_EQ(screen->body()->rows()->objectAt(0)->name, QStringLiteral("Kitchen"));
    kxtest::screenshotSizesAndThemes(window.get(), "profile-own");
}

TEST_F(ProfileScreenTest, SomeoneElsesProfileOffersThePersonButtonsAndAPlainList)
{
    // Carol's profile with a description, a web address and a board of one tile.
    kx::spawn(kx::Routes::open(navigator, kx::Routes::objectViewRoute(kCarol, kProfileTypeId)));
    QCoreApplication::processEvents();
    auto *screen = qobject_cast<kx::ObjectViewScreen *>(navigator->currentPage());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->watchedID().isEmpty(); }));
    const kx::ObjectModelPtr profile = screen->object();
    ASSERT_EQ(profile->objectTypeID, QString(kx::ObjectTypes::Profile));
    Json &onCarol = onServer(profile->objectID);
    onCarol["Description"] = "Shopkeeper";
    onCarol["Domain"] = "carol@example.org";
    kx::testserver::endpointState(*server).views[profile->objectID][kx::ss(kx::ObjectViewBloc::kTileViewType)] = {
        {"ViewID", kx::ss(profile->objectID)},
        {"Width", 4},
        {"Height", 2},
        {"Tiles",
         Json::array({Json{{"Id", 1},
                           {"Top", 0},
                           {"Left", 0},
                           {"Width", 2},
                           {"Height", 1},
                           {"Banner", Json{{"Type", "3"}, {"BackgroundColor", "4281236786"}, {"ActionType", "0"}}},
                           {"Title", Json{{"Text", "Shop hours"}}}}})}};
    kx::spawn(screen, screen->bloc()->reload(true));
    kx::ObjectProfileView *body = nullptr;
    ASSERT_TRUE(waitFor([&] {
        body = qobject_cast<kx::ObjectProfileView *>(screen->bodyWidget());
        return body && body->object()->description == QStringLiteral("Shopkeeper")
               && body->board()->tileView()->getTiles().size() == 1;
    }));
    // Carol is not a contact: call, chat and add contact.
    for (const char *name : {"kxProfileCall", "kxProfileChat", "kxProfileAddContact"})
        EXPECT_NE(body->personBlock()->findChild<QToolButton *>(QString::fromLatin1(name)), nullptr) << name;
    // With a description and an address: h + 31.25 + 56 + 20 + 20 + 20.
    const int width = body->scrollArea()->viewport()->width();
    EXPECT_EQ(body->header()->height(), int(std::ceil(width / 4.0 * 2 + 147.25)));
    kxtest::screenshotSizesAndThemes(window.get(), "profile-other");

    // The address is an e-mail address: a new e-mail to it.
    auto *domain = body->findChild<QToolButton *>(QStringLiteral("kxProfileDomain"));
    ASSERT_TRUE(domain && domain->isVisible());
    EXPECT_EQ(domain->text(), QStringLiteral("carol@example.org"));
    QTest::mouseClick(domain, Qt::LeftButton);
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.first().toString(), QStringLiteral("mailto:carol@example.org"));

    // A tap on the board's tile opens the tile page on this page's holder.
    body->tileTapped(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(top()->name(), QStringLiteral("/object_tile"));
}

// Beside the side menu the header floats: it leaves as the page goes down and
// comes back over the list as soon as the list goes up; pinned it keeps its place.
TEST_F(ProfileScreenTest, TheFloatingHeaderComesBackWhenTheListGoesUp)
{
    window->resize(800, 600);
    kx::ProfileScreen *screen = openProfile();
    ASSERT_TRUE(screen);
    addProfileItems(screen->object()->objectID, 40);
    kx::spawn(screen, screen->bloc()->reload(false));
    ASSERT_TRUE(waitFor([&] { return screen->body()->rows()->rowCount() == 40; }));
    kx::ObjectProfileView *body = screen->body();
    ASSERT_FALSE(body->pinned());
    QWidget *viewport = body->scrollArea()->viewport();
    QScrollBar *outer = body->scrollArea()->verticalScrollBar();
    QScrollBar *inner = body->list()->view()->verticalScrollBar();
    const auto headerBottom = [&] {
        return body->header()->mapTo(viewport, QPoint(0, 0)).y() + body->header()->height();
    };
    // A long list is as tall as the window: the page scrolls the header away, then the list scrolls.
    ASSERT_TRUE(waitFor([&] { return outer->maximum() >= body->header()->height() && inner->maximum() > 300; }));
    outer->setValue(outer->maximum());
    inner->setValue(inner->maximum());
    EXPECT_LE(headerBottom(), 0);

    struct Step {
        const char *name;
        int by;     // the list moves (negative: up)
        int bottom; // where the header's lower edge stands in the window; -1: the whole header
    };
    const Step steps[] = {
        {"up 100", -100, 100},
        {"down 40", 40, 60},
        {"up 200", -200, 260},
        {"up past its height", -2000, -1},
    };
    for (const Step &step : steps) {
        inner->setValue(inner->value() + step.by);
        const int bottom = step.bottom < 0 ? body->header()->height() : step.bottom;
        EXPECT_EQ(headerBottom(), bottom) << step.name;
        // The bar with the back button rides on the header's top.
        EXPECT_EQ(body->headerBar()->y(), bottom - body->header()->height()) << step.name;
    }
    // The page going up keeps it in the window.
    outer->setValue(outer->maximum() - 50);
    EXPECT_EQ(headerBottom(), body->header()->height());

    // Without the side menu the header keeps its place on the page under the pinned bar.
    window->resize(500, 700);
    ASSERT_TRUE(waitFor([&] { return body->pinned(); }));
    outer->setValue(outer->maximum());
    inner->setValue(inner->maximum());
    inner->setValue(inner->value() - 100);
    EXPECT_EQ(body->header()->y(), 0);
    EXPECT_EQ(headerBottom(), body->header()->height() - outer->value());
    EXPECT_EQ(body->headerBar()->y(), 0);
}

// Wheeling on past the top stretches the pinned header and zooms its board;
// it springs back after a pause or on the way down.
TEST_F(ProfileScreenTest, PullingPastTheTopStretchesThePinnedHeader)
{
    window->resize(500, 700);
    kx::ProfileScreen *screen = openProfile();
    ASSERT_TRUE(screen);
    kx::ObjectProfileView *body = screen->body();
    QWidget *viewport = body->scrollArea()->viewport();
    ASSERT_TRUE(waitFor([&] { return body->pinned() && viewport->width() > 400; }));
    const int width = viewport->width();
    const double board = width / 4.0 * 2;
    const int base = int(std::ceil(board + 107.25));
    ASSERT_EQ(body->header()->height(), base);
    // On the board, as a person's wheel turns over it: the board passes it on to the page.
    const auto wheel = [&](int delta) {
        QWidget *under = viewport->childAt(width / 2, 100);
        ASSERT_NE(under, nullptr);
        const QPointF at = under->mapFrom(viewport, QPointF(width / 2.0, 100));
        QWheelEvent e(at, under->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // Only a wheel event from the window system travels up to the parents (sendEvent would
        // mark it as the app's own).
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(under, &e);
    };

    wheel(120);
    EXPECT_DOUBLE_EQ(body->pull(), 30);
    EXPECT_EQ(body->header()->height(), int(std::ceil(board + 107.25 + 30)));
    const QRect zoomed = body->board()->geometry();
    EXPECT_EQ(zoomed, ProfileTestPlan::stretchedBoard(width, board, 30).toAlignedRect());
    EXPECT_GT(zoomed.width(), width);
    EXPECT_LT(zoomed.x(), 0);
    // The person block goes down with the board's lower edge.
    EXPECT_EQ(body->personBlock()->y(), int(board - 48 + 30));
    // Pulled on: at most half the board.
    for (int i = 0; i < 20; ++i) wheel(120);
    EXPECT_DOUBLE_EQ(body->pull(), board / 2);
    // A pause after the last notch lets go.
    advance(ProfileTestPlan::kRelaxMs + 1);
    ASSERT_TRUE(waitFor([&] { return body->pull() == 0; }));
    EXPECT_EQ(body->header()->height(), base);
    EXPECT_EQ(body->board()->geometry(), QRect(0, 0, width, int(std::ceil(board))));
    // Going down lets go at once.
    wheel(120);
    EXPECT_GT(body->pull(), 0);
    wheel(-120);
    EXPECT_EQ(body->pull(), 0);
    EXPECT_EQ(body->header()->height(), base);

    // Beside the side menu the header floats and does not stretch.
    window->resize(800, 600);
    ASSERT_TRUE(waitFor([&] { return !body->pinned(); }));
    wheel(120);
    EXPECT_EQ(body->pull(), 0);
    EXPECT_EQ(body->header()->height(), int(std::ceil(viewport->width() / 4.0 * 2 + 107.25)));
}

TEST_F(ProfileScreenTest, RowsCarryTheirOwnersMarkUnlessTheyAreTheProfiles)
{
    kx::ProfileScreen *screen = openProfile();
    ASSERT_TRUE(screen);
    const QString profileId = screen->object()->objectID;
    // Bob's face is known, as for any owner shown.
    ASSERT_TRUE(await(objects().serverGet(kBob)));
    struct Case {
        const char *id;
        QString parent;
        QString owner;
        bool mark;
    };
    const Case cases[] = {
        {"e1000000-0000-4000-8000-000000000001", profileId, kBob, false},
        {"e1000000-0000-4000-8000-000000000002", kBob, kBob, true},
        {"e1000000-0000-4000-8000-000000000003", kBob, profileId, false},
    };
    const kx::ObjectViewInfoPtr view = screen->bloc()->viewInfo();
    ASSERT_TRUE(view);
    view->subObjects.clear();
    for (const Case &c : cases) {
        auto row = kx::ObjectModel::empty(QString::fromLatin1(c.id));
        row->objectTypeID = QString(kx::ObjectTypes::ProfileItemBucket);
        row->name = QStringLiteral("Seeds %1").arg(view->subObjects.size() + 1);
        row->parentID = c.parent;
        row->objectOwnerID = c.owner;
        view->subObjects << row;
    }
    kx::ObjectProfileView *body = screen->body();
    body->refresh(nullptr);
    ASSERT_TRUE(waitFor([&] { return body->rows()->rowCount() == 3 && body->list()->rowWidget(cases[2].id); }));
    for (const Case &c : cases) {
        kx::SlideMe *row = body->list()->rowWidget(QString::fromLatin1(c.id));
        ASSERT_NE(row, nullptr) << c.id;
        auto *avatar = row->findChild<kx::ObjectAvatar *>();
        ASSERT_NE(avatar, nullptr) << c.id;
        // The owner's face: half the row's, over its corner.
        const bool ownerFace = std::any_of(avatar->layers().begin(), avatar->layers().end(), [&](const auto &l) {
            return l.kind == kx::AvatarLayer::Kind::Face && qFuzzyCompare(l.rect.width(), avatar->radius());
        });
        EXPECT_EQ(ownerFace, c.mark) << c.id;
    }
}

} // namespace
