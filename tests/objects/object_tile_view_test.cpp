// The tile board body: header arithmetic, the tile tap rule, the person
// buttons, which rows carry their owner's avatar, and the body on a real
// holder against the stand-in server (a tapped tile asks for the tile screen;
// the root list keeps the board's order; the header follows the holder).
#include "home_pages_fixture.h"

#include "../common/screenshots.h"
#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "helpers/data_helper.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/objects/object_tile_detail_screen.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/widgets/avatar/full_avatar_sheet.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/tile_view/tile_view_widget.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace kxtest;
namespace Plan = kx::TileBodyPlan;
using Tap = kx::TileBodyPlan::TileTap;

namespace {

// A board with only its grid size set. The header arithmetic reads columns and rows, so no tiles
// are needed here.
kx::TileView tileBoard(int columns, int rows)
{
    kx::TileView board = kx::TileView::createWithViewID(QStringLiteral("v"));
    board.width = columns;
    board.height = rows;
    return board;
}

TEST(ObjectTileViewTest, HeaderFollowsWindowWidthAndRows)
{
    struct Case {
        int width;
        int columns;
        int rows;
        bool description;
        double height;
        double infoTop;
    };
    const Case cases[] = {
        {800, 4, 3, false, 687.25, 552},  {800, 4, 3, true, 707.25, 552}, {800, 4, 2, false, 487.25, 352},
        {1280, 4, 2, false, 727.25, 592}, {600, 3, 1, true, 307.25, 152},
    };
    for (const Case &c : cases) {
        const kx::TileView board = tileBoard(c.columns, c.rows);
        EXPECT_DOUBLE_EQ(Plan::headerHeight(c.width, board, c.description), c.height) << c.width << "x" << c.rows;
        EXPECT_DOUBLE_EQ(Plan::infoTop(c.width, board), c.infoTop) << c.width << "x" << c.rows;
    }
}

// ActionType picks the case and the rest of the banner can still turn it down: a URL action needs
// a non-empty TargetUrl, a response action needs Actions. The two broken channel cases differ on
// purpose. An empty Actions list falls back to opening the tile, while a list holding no map does
// nothing. A missing or unknown ActionType also opens the tile, but a number where text is
// expected makes the whole banner count as unreadable.
TEST(ObjectTileViewTest, TapRuleTakesTheFirstCaseThatApplies)
{
    const Json channel = {{"ObjectID", "b3200000-0000-4000-8000-000000000001"}, {"Name", "News"}};
    struct Case {
        const char *name;
        Json banner; // null: no banner map at all
        Tap expected;
    };
    const Case cases[] = {
        {"url", {{"ActionType", "1"}, {"TargetUrl", "https://example.org"}}, Tap::OpenUrl},
        {"tunnel", {{"ActionType", "4"}, {"TargetUrl", "https://t.example.org"}}, Tap::OpenUrl},
        {"url without address", {{"ActionType", "1"}, {"TargetUrl", ""}}, Tap::Nothing},
        {"channel", {{"ActionType", "5"}, {"Actions", Json::array({channel})}}, Tap::OpenChannel},
        {"channel without entries", {{"ActionType", "5"}, {"Actions", Json::array()}}, Tap::OpenTile},
        {"channel without a map", {{"ActionType", "5"}, {"Actions", Json::array({1, "x"})}}, Tap::Nothing},
        {"open tile", {{"ActionType", "0"}}, Tap::OpenTile},
        {"no action type", Json::object(), Tap::OpenTile},
        {"unknown action type", {{"ActionType", "9"}}, Tap::OpenTile},
        {"response", {{"ActionType", "3"}, {"Actions", Json::array({Json::object()})}}, Tap::ResponseAction},
        {"response without actions", {{"ActionType", "3"}}, Tap::Nothing},
        {"do nothing", {{"ActionType", "2"}}, Tap::Nothing},
        {"unreadable banner", {{"ActionType", 5}}, Tap::Nothing},
        {"no banner", nullptr, Tap::Nothing},
    };
    for (const Case &c : cases) {
        kx::Tile tile(0, 0, 1, 1, 3);
        // A null case leaves the Banner key unwritten rather than storing a JSON null under it, so
        // the last row tests a tile whose banner was never set.
        if (!c.banner.is_null()) tile.raw["Banner"] = c.banner;
        const auto d = Plan::decideTileTap(tile);
        EXPECT_EQ(d.action, c.expected) << c.name;
        if (d.action == Tap::OpenUrl) {
            EXPECT_FALSE(d.url.isEmpty()) << c.name;
        }
        // EXPECT_EQ above does not stop the test on a mismatch, so the channel is dereferenced
        // only when the decision really is to open one.
        if (d.action == Tap::OpenChannel) {
            EXPECT_EQ(d.channel->name, QStringLiteral("News")) << c.name;
        }
    }
    // The channel's display options come from the banner's text.
    kx::Tile withOptions(0, 0, 1, 1, 4);
    // OpenObjectOption is JSON held as text inside the banner, so it has to be parsed a second
    // time. It names ShowName alone; showOnlyLastMessage must then keep its default of true, which
    // shows that a partial option text overrides only what it mentions.
    withOptions.raw["Banner"] = {
        {"ActionType", "5"}, {"Actions", Json::array({channel})}, {"OpenObjectOption", R"({"ShowName":false})"}};
    const auto d = Plan::decideTileTap(withOptions);
    ASSERT_TRUE(d.options);
    EXPECT_FALSE(d.options->showName);
    EXPECT_TRUE(d.options->showOnlyLastMessage);
}

// The buttons depend on three things: the object's type, whether its ID is the signed-in user's,
// and whether it is already a contact. Being a contact takes away the add button alone; call and
// chat stay.
TEST(ObjectTileViewTest, PersonButtonsOnlyForOtherPeople)
{
    auto person = kx::ObjectModel::empty(kBob);
    person->objectTypeID = kx::ObjectTypes::User;
    // Left without the User type, so it gets no buttons although its ID differs from kMe just as
    // Bob's does.
    auto bucket = kx::ObjectModel::empty(kGarden);
    struct Case {
        kx::ObjectModelPtr object;
        bool contact;
        Plan::PersonButtons expected;
    };
    auto me = kx::ObjectModel::empty(kMe);
    me->objectTypeID = kx::ObjectTypes::User;
    const Case cases[] = {
        {person, false, {true, true, true}},
        {person, true, {true, true, false}},
        {me, false, {}},
        {bucket, false, {}},
    };
    for (const Case &c : cases) {
        const auto b = Plan::personButtons(*c.object, kMe, c.contact);
        EXPECT_EQ(b.call, c.expected.call);
        EXPECT_EQ(b.chat, c.expected.chat);
        EXPECT_EQ(b.addContact, c.expected.addContact);
    }
}

// Both lists leave the avatar out for a row whose parent is the board's object. The tile's list
// also leaves it out when the board's object is the row's owner. The second case separates the two
// rules: parent "bob" and owner "board" gives true on the root list and false on a tile. An empty
// parent matches no board, so such a row is judged by its owner alone.
TEST(ObjectTileViewTest, RowsCarryTheirOwnerUnlessTheBoardsObjectHoldsThem)
{
    struct Case {
        const char *name;
        const char *parent;
        const char *owner;
        bool onRootList; // the body's root list: only a child goes without
        bool onTile;     // a tile's list: a child or something the board's object owns
    };
    const Case cases[] = {
        {"made inside the object", "board", "bob", false, false},
        {"owned by the object, made elsewhere", "bob", "board", true, false},
        {"someone else's, linked in", "bob", "bob", true, true},
        {"without a parent", "", "bob", true, true},
    };
    for (const Case &c : cases) {
        auto row = kx::ObjectModel::empty(QStringLiteral("row"));
        row->parentID = QString::fromLatin1(c.parent);
        row->objectOwnerID = QString::fromLatin1(c.owner);
        EXPECT_EQ(Plan::rowShowsOwner(*row, QStringLiteral("board")), c.onRootList) << c.name;
        EXPECT_EQ(kx::TileDetailPlan::rowShowsOwner(*row, QStringLiteral("board")), c.onTile) << c.name;
    }
}

class ObjectTileViewBodyTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        // A copy of the kitchen's record, so changing its ID, parent and name leaves the kitchen
        // itself as it was.
        Json sub = onServer(kKitchen);
        sub["ObjectID"] = "b3100000-0000-4000-8000-000000000011";
        sub["ParentID"] = kGarden.toStdString();
        sub["Name"] = "Compost";
        server->state().objects["b3100000-0000-4000-8000-000000000011"] = sub;
        // Four columns by three rows, the same grid as the first header case, so an 800-pixel body
        // gets the 687.25 header worked out there. Tile 1 has the open-tile action and tile 2 the
        // do-nothing action, which the tap test relies on.
        Json board = {
            {"ViewID", kGarden.toStdString()},
            {"Width", 4},
            {"Height", 3},
            {"Tiles",
             Json::array({Json{{"Id", 1},
                               {"Top", 0},
                               {"Left", 0},
                               {"Width", 2},
                               {"Height", 2},
                               {"Banner", Json{{"Type", "3"}, {"BackgroundColor", "4281236786"}, {"ActionType", "0"}}}},
                          Json{{"Id", 2},
                               {"Top", 0},
                               {"Left", 2},
                               {"Width", 2},
                               {"Height", 1},
                               {"Banner", Json{{"Type", "3"}, {"ActionType", "2"}}}}})}};
        // Stored under both the object's ID and the view type, the same pair that initState is
        // called with.
        kx::testserver::endpointState(*server).views[kGarden][kx::ObjectViewBloc::kTileViewType] = board;
    }
};

TEST_F(ObjectTileViewBodyTest, BoardRowsAndTapsOnARealHolder)
{
    // Declared before the window, so the window and the body inside it are destroyed first, while
    // the bloc the body was given still exists.
    kx::ObjectViewBloc bloc;
    await(bloc.initState(kGarden, QString::fromLatin1(kx::ObjectViewBloc::kTileViewType)));
    QWidget window;
    window.resize(800, 600);
    auto *body = new kx::ObjectTileView(bloc.viewInfo()->object, &bloc, &window);
    // No layout manages the body, so it is sized by hand. Its width decides the row height and
    // with it the header height checked below.
    body->resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(body->board()->tileView()->getTiles().size(), 2u);
    EXPECT_EQ(body->header()->height(), 688); // 687.25, whole pixels
    // Stops the test when the list is empty, because objectAt(0) on the next line needs a row.
    ASSERT_EQ(body->rootRows()->rowCount(), 1);
    EXPECT_EQ(body->rootRows()->objectAt(0)->name, QStringLiteral("Compost"));

    QSignalSpy opened(body, &kx::ObjectTileView::openTileRequested);
    // The two taps that must stay silent come first, so a count of zero covers both before the
    // third tap adds the only signal.
    body->tileTapped(2); // "do nothing"
    body->tileTapped(7); // not on the board
    EXPECT_EQ(opened.count(), 0);
    body->tileTapped(1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toLongLong(), 1);
    kxtest::screenshotSizesAndThemes(&window, "object-view-tile");
}

// The result is the scrolled distance divided by the header height less 56, held between 0 and 1:
// 315.625 / 631.25 is 0.5, 2000 stops at 1 and -10 at 0. A header of exactly 56 has nothing to
// fold, which would mean dividing by zero; there it is 0 at the top and 1 as soon as anything is
// scrolled.
TEST(ObjectTileViewTest, HeaderCollapsesToItsToolbar)
{
    struct Case {
        double scrolled;
        double header;
        double collapse;
    };
    // 687.25 high: 631.25 pixels of scroll fold it down to its 56-pixel toolbar.
    const Case cases[] = {{0, 687.25, 0},    {315.625, 687.25, 0.5}, {631.25, 687.25, 1},
                          {2000, 687.25, 1}, {-10, 687.25, 0},       {0, 56, 0},
                          {1, 56, 1}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Plan::collapseOf(c.scrolled, c.header), c.collapse) << c.scrolled << " of " << c.header;
}

TEST_F(ObjectTileViewBodyTest, TheToolbarStaysPinnedWhileTheBoardScrollsAway)
{
    kx::ObjectViewBloc bloc;
    await(bloc.initState(kGarden, QString::fromLatin1(kx::ObjectViewBloc::kTileViewType)));
    // A low window: the page scrolls further than the header is high.
    QWidget window;
    window.resize(800, 250);
    auto *body = new kx::ObjectTileView(bloc.viewInfo()->object, &bloc, &window);
    body->resize(800, 250);
    window.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = body->scrollArea()->verticalScrollBar();
    // 632 is 688 less the 56-pixel toolbar. The page must scroll further than that, or the bar's
    // maximum could never reach a collapse of 1 below.
    ASSERT_GT(bar->maximum(), 632); // the 688-pixel header and the rows below it
    EXPECT_DOUBLE_EQ(body->collapse(), 0);
    // An unset Qt property also reads as false, so this check gains its meaning from the one after
    // scrolling, where the property must be true.
    EXPECT_FALSE(body->headerBar()->property("kxCollapsed").toBool());

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(body->collapse(), 1);
    EXPECT_TRUE(body->headerBar()->property("kxCollapsed").toBool());
    // Still at the body's top, over what scrolled under it, back button and menu in reach.
    EXPECT_EQ(body->headerBar()->geometry().top(), 0);
    EXPECT_TRUE(body->headerBar()->isVisible());
    EXPECT_TRUE(body->headerBar()->findChild<QWidget *>(QStringLiteral("kxTileHeaderMenu"))->isVisible());

    // A quarter of the way must land inside the fold. With a maximum of 800, for example, it is
    // 200 of about 632 pixels, a collapse near 0.32. The collapsed property stays false here
    // because it marks only the fully folded header.
    bar->setValue(bar->maximum() / 4);
    QCoreApplication::processEvents();
    EXPECT_GT(body->collapse(), 0);
    EXPECT_LT(body->collapse(), 1);
    EXPECT_FALSE(body->headerBar()->property("kxCollapsed").toBool());
}

const QString kTileBodyCarol = QStringLiteral("a1000000-0000-4000-8000-000000000003");
const QString kTileBodyViewType = QString::fromLatin1(kx::ObjectViewBloc::kTileViewType);

TEST_F(ObjectTileViewBodyTest, TheOwnersAvatarShowsOnceTheHolderKnowsTheOwner)
{
    // Bob's shop opened for the first time: the body is made before the holder has loaded it.
    kx::ObjectViewBloc bloc;
    QWidget window;
    window.resize(800, 600);
    auto *body = new kx::ObjectTileView(kx::ObjectModel::fromJson(onServer(kBobShop)), &bloc, &window);
    body->resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    // Either form is accepted before loading: no avatar widget yet, or one that is hidden.
    EXPECT_TRUE(body->ownerAvatar() == nullptr || !body->ownerAvatar()->isVisible());

    await(bloc.initState(kBobShop, kTileBodyViewType));
    ASSERT_TRUE(bloc.viewInfo() && bloc.viewInfo()->ownerObject);
    // Hands the body the object the bloc has now loaded, and with it the moment to look up the
    // owner, which was unknown when the body was built.
    body->refresh(bloc.viewInfo()->object);
    ASSERT_TRUE(body->ownerAvatar());
    EXPECT_TRUE(body->ownerAvatar()->isVisible());
    ASSERT_TRUE(body->ownerAvatar()->object());
    EXPECT_EQ(body->ownerAvatar()->object()->objectID, kBob);
    // Being a child of the header bar keeps the avatar with the pinned toolbar instead of letting
    // it scroll away with the board.
    EXPECT_EQ(body->ownerAvatar()->parentWidget(), body->headerBar());

    // My own garden never shows one.
    kx::ObjectViewBloc mine;
    await(mine.initState(kGarden, kTileBodyViewType));
    auto *garden = new kx::ObjectTileView(mine.viewInfo()->object, &mine, &window);
    EXPECT_TRUE(garden->ownerAvatar() == nullptr || !garden->ownerAvatar()->isVisible());
}

// Runs the body inside real navigation instead of a bare window. It does not inherit the body
// fixture above, so that fixture's child object and two-tile board are not set up here.
class ObjectTileViewPageTest : public HomePagesFixture {
protected:
    // The object's page in the tile view type, as the app opens it.
    kx::ObjectTileView *openBoard(const QString &id)
    {
        // Neither push is awaited. The events are processed and the page is then taken from the
        // navigator, with a settings page lying beneath it.
        kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
        kx::spawn(kx::Routes::open(navigator, kx::Routes::objectViewRoute(id, kTileBodyViewType)));
        QCoreApplication::processEvents();
        screen = qobject_cast<kx::ObjectViewScreen *>(navigator->currentPage());
        // A non-empty watchedID is the sign that the page has its object. A wrong page type, a
        // timeout or a body of another class all end in nullptr, so callers must check the result
        // before using it.
        if (!screen || !waitFor([&] { return !screen->watchedID().isEmpty(); })) return nullptr;
        QCoreApplication::processEvents();
        return qobject_cast<kx::ObjectTileView *>(screen->bodyWidget());
    }

    kx::ObjectViewScreen *screen = nullptr;
};

TEST_F(ObjectTileViewPageTest, TheAvatarOpensFullScreenOverThePage)
{
    // Set before the page is opened, so that the object it loads already has an avatar to show.
    onServer(kGarden)["AvatarID"] = "a1";
    kx::ObjectTileView *body = openBoard(kGarden);
    ASSERT_TRUE(body);
    // Counted after the page is open, so routes - 1 is the index of the page's own route, which
    // must still hold the same screen once the avatar lies above it.
    const qsizetype routes = navigator->routes().size();
    QTest::mouseClick(body->avatar(), Qt::LeftButton, {}, body->avatar()->rect().center());
    ASSERT_TRUE(waitFor([&] {
        kx::DialogLayer *layer = kx::topDialog(window.get());
        return layer && layer->findChild<kx::FullAvatarSheet *>();
    }));
    QCoreApplication::processEvents();
    // Only the full-screen avatar went on top of the page.
    EXPECT_EQ(navigator->routes().size(), routes + 1);
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("full_avatar"));
    EXPECT_EQ(navigator->routes().at(routes - 1)->widget(), screen);
}

TEST_F(ObjectTileViewPageTest, AddingThePersonAsAContactTakesItsButtonAway)
{
    // Starts with no contacts, otherwise the add button would be hidden from the beginning and
    // there would be nothing to click.
    kx::Data::setContactList({});
    kx::ObjectTileView *body = openBoard(kTileBodyCarol);
    ASSERT_TRUE(body);
    auto *add = body->findChild<QToolButton *>(QStringLiteral("kxTileAddContact"));
    ASSERT_TRUE(add);
    // The button exists before it is shown, so finding it is not enough; the test waits for
    // visibility before clicking.
    ASSERT_TRUE(waitFor([&] { return add->isVisible(); }));
    add->click();
    ASSERT_TRUE(waitFor([&] { return !add->isVisible(); }));
    // An object made from the ID alone is enough, since the contact check goes by ID.
    EXPECT_TRUE(kx::DataHelper::isContact(*kx::ObjectModel::empty(kTileBodyCarol)));
    EXPECT_TRUE(body->findChild<QToolButton *>(QStringLiteral("kxTileCall"))->isVisible());
    EXPECT_TRUE(body->findChild<QToolButton *>(QStringLiteral("kxTileChat"))->isVisible());
}

} // namespace
