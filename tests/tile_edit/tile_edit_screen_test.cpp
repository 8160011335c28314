// The tile editor against the stand-in server: when leaving asks, what the
// action dropdown keeps, saves that reach the server's board (a new cell, a
// text typed just before the check, an uploaded photo), what stops a save,
// and a tile gone from the board meanwhile; the demo user's own tunnel and
// channels offered by the pickers.
#include "tile_edit_fixture.h"

#include "views/widgets/form/tunnel_dropdown.h"
#include "views/widgets/pickers/object_pickers.h"
#include "views/widgets/others/kx_switch.h"

#include <QScrollArea>
#include <functional>

using namespace kxtest;
using kx::ObjectTileEditScreen;
using kx::TileBannerCards;

namespace {

// Keeps one widget of a scroll area in view while the window changes size.
class TileEditKeepInView : public QObject {
public:
    // Filters the events of the viewport, not of the scroll area, because it is the viewport's
    // size that decides what is visible. Both pointers are borrowed; the object has to live as
    // long as the resizing goes on, and Qt drops the filter when it is destroyed.
    TileEditKeepInView(QScrollArea *scroll, QWidget *shown)
        : m_scroll(scroll)
        , m_shown(shown)
    {
        scroll->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Scrolling right here would work with the old layout, since a filter runs before the
        // widget handles the event. The queued call runs later, and with `m_scroll` as its context
        // it is dropped if the scroll area is gone by then.
        if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(
                m_scroll, [s = m_scroll, w = m_shown] { s->ensureWidgetVisible(w, 0, 0); }, Qt::QueuedConnection);
        // False passes the event on, so the viewport still handles its resize.
        return false;
    }

private:
    QScrollArea *m_scroll;
    QWidget *m_shown;
};

// The tests look at three places: the working copy in `state().editing`, the number of save
// requests, and the board the server holds afterwards. Positions in the action dropdown are not
// the stored action types: position 1 stores "1", position 2 stores "5" and position 3 stores "4".
// Read `chooseAction(n)` with that in mind.
class TileEditScreenTest : public TileEditFixture {
protected:
    // Counts requests and not successes, and adds up over a test, so a second save is awaited as 2
    // or as the earlier count plus one.
    qsizetype saves() const { return requestCount(kTileSetViewGuid); }

    // The banner the server's board holds for tile `id`.
    Json bannerOnServer(qint64 id)
    {
        // Held in a variable because `t` points into it. A tile that is missing or has no banner
        // gives a null value.
        const Json view = serverBoard();
        const Json *t = tileOf(view, id);
        return t ? t->value("Banner", Json()) : Json();
    }

    kx::TunnelDropdown *loadedTunnels(QWidget *inside)
    {
        // Casts the widget itself and does not search its children, despite the parameter's name.
        // Null means that it is no tunnel dropdown; waiting for the load matters because choices
        // are made by index.
        auto *t = qobject_cast<kx::TunnelDropdown *>(inside);
        if (t) waitFor([t] { return !t->isLoading(); });
        return t;
    }
};

TEST_F(TileEditScreenTest, ANewCellOpensAsAColourBannerWithoutAction)
{
    // Id 0 with top 1 and left 3, the one free cell of the fixture's board.
    ObjectTileEditScreen *screen = openEditor(0, 1, 3);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->frameOptions().title.value_or(QString()), "Tile");
    EXPECT_EQ(screen->state().editing.type, "3");
    // -1 is Qt's index for no selection, so a new tile starts with no action chosen rather than
    // with the first one.
    EXPECT_EQ(screen->actionDropdown()->currentIndex(), -1);
    EXPECT_EQ(screen->actionDropdown()->count(), 6);
    EXPECT_EQ(screen->actionDropdown()->itemText(2), "Open Channel");
    TileBannerCards *cards = screen->cards();
    // Card 0 is the colour card, the match for kind "3" above.
    for (int i = 0; i < cards->cardCount(); ++i) EXPECT_EQ(cards->card(i)->isSelected(), i == 0) << i;
    // Reads a painted pixel instead of a property, so the default colour is proved to reach the
    // screen.
    EXPECT_EQ(cards->colourSwatch()->grab().toImage().pixelColor(50, 50), QColor(0x44, 0x3A, 0x49));
    // The dynamic id is new and lower case, and no change by itself.
    const QString dynamic = screen->state().editing.imageFileDynamicId;
    EXPECT_EQ(dynamic, dynamic.toLower());
    // 36 characters is a UUID with hyphens and without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(dynamic.size(), 36);
}

// Each case opens a tile, may act on it, and goes back. Where a question is due, it is first
// declined and then accepted, which shows that declining keeps both the editor and the change, as
// the second attempt asks again.
TEST_F(TileEditScreenTest, LeavingAsksOnlyAfterAChange)
{
    struct Case {
        const char *name;
        qint64 tile;
        std::function<void(TileEditScreenTest &, ObjectTileEditScreen *)> act;
        bool asks;
    };
    // The first two cases guard against questions caused by opening alone: defaults filled in for
    // a missing banner or a missing dynamic id must not count as changes.
    const Case cases[] = {
        {"a tile without banner, untouched", 2, {}, false},
        {"a banner without dynamic id, untouched", 1, {}, false},
        {"a photo picked for a photo banner", 6,
         [](TileEditScreenTest &t, ObjectTileEditScreen *s) {
             // Queued before the tap, because the tap opens the file dialog that takes it. Tile 6
             // is already of kind "0", so the kind does not change, and the picked file is held in
             // `pickedPhoto`, apart from the banner fields.
             t.answerPhoto(QStringLiteral("shed.png"));
             tap(s->cards()->photoBox());
             t.until([s] { return s->state().pickedPhoto.has_value(); });
         },
         false},
        {"a colour chosen", 2,
         [](TileEditScreenTest &t, ObjectTileEditScreen *s) {
             tap(s->cards()->colourSwatch());
             ASSERT_TRUE(t.answerColour(QColor(0xC6, 0x28, 0x28)));
         },
         true},
        // Typed a moment ago: the delay has not run out, yet it counts.
        {"a target typed just now", 1,
         [](TileEditScreenTest &, ObjectTileEditScreen *s) { type(s->targetField(), QStringLiteral("beds")); }, true},
    };
    for (const Case &c : cases) {
        // Names the case in every failure message of this round.
        SCOPED_TRACE(c.name);
        ObjectTileEditScreen *screen = openEditor(c.tile);
        ASSERT_NE(screen, nullptr);
        // Untouched cases carry an empty function, and calling one would throw.
        if (c.act) c.act(*this, screen);
        // No `settle()` before this, so the target typed in the last case is still waiting on its
        // delay when the question is decided.
        ASSERT_EQ(back(), c.asks);
        if (c.asks) {
            EXPECT_TRUE(answerTopDialog(window.get(), false));
            QCoreApplication::processEvents();
            ASSERT_TRUE(editorShown()) << "a declined discard stays";
            ASSERT_TRUE(back());
            EXPECT_TRUE(answerTopDialog(window.get(), true));
        }
        // Reached with and without a question: in both ways the editor has to be closed before the
        // next tile is opened.
        EXPECT_TRUE(waitFor([this] { return !editorShown(); }));
    }
    // Neither a declined nor an accepted discard may send anything, so the server's board must
    // still read exactly as it did at the start.
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(kx::json::dump(serverBoard()), kx::json::dump(board));
}

// Follows one tile through several actions. Switching swaps the action's editor while the working
// copy lives on, so values entered under one action can still be there under the next.
TEST_F(TileEditScreenTest, SwitchingActionsKeepsTheirFields)
{
    ObjectTileEditScreen *screen = openEditor(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->targetField()->isVisible());
    // "Open Tunnel": the tunnel's address and object become the target.
    screen->chooseAction(3);
    // Fetched after `chooseAction`, which puts the dropdown in place as the action's editor.
    kx::TunnelDropdown *tunnels = loadedTunnels(screen->actionEditor());
    ASSERT_NE(tunnels, nullptr);
    EXPECT_FALSE(screen->targetField()->isVisible());
    // Emitted by hand because a change of index from code would not raise this signal.
    Q_EMIT tunnels->combo()->activated(0);
    EXPECT_EQ(screen->state().editing.actionType, "4");
    EXPECT_EQ(screen->state().editing.targetUrl, "https://allotment.kavendrix.example/");
    // The id comes from the resource object of the first web resource in the fixture.
    EXPECT_EQ(screen->state().editing.tunnelId, "d1000000-0000-4000-8000-000000000101");
    // Back to "Open Url": the field shows its own text, the target is the tunnel's until edited.
    screen->chooseAction(1);
    EXPECT_TRUE(screen->targetField()->isVisible());
    EXPECT_EQ(screen->targetField()->text(), "https://garden.example/");
    // The field and the stored target differ on purpose at this point. Showing the field again is
    // no edit, so the tunnel's address stays in the working copy.
    EXPECT_EQ(screen->state().editing.targetUrl, "https://allotment.kavendrix.example/");
    back();
    // Throws the changes away, so the second half starts from the unchanged board.
    answerTopDialog(window.get(), true);
    ASSERT_TRUE(waitFor([this] { return !editorShown(); }));

    // From "Response Action" to "Open Channel" the actions stay, read as objects.
    screen = openEditor(7);
    ASSERT_NE(screen, nullptr);
    // Taken as text before the switch, so any rewriting of the list would show in the comparison
    // below.
    const std::string actions = screen->state().editing.actions.dump();
    screen->chooseAction(2);
    auto *channel = qobject_cast<kx::TileOpenObjectAction *>(screen->actionEditor());
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->channel(), nullptr);
    // Tile 7 stores one action with this object id under another action type; the channel editor
    // reads the same entry as its channel.
    EXPECT_EQ(channel->channel()->objectID, "c9000000-0000-4000-8000-000000000001");
    EXPECT_EQ(screen->state().editing.actions.dump(), actions);
    EXPECT_EQ(channel->switches().size(), 4);
    // A switch reports the channel with the options; removing it empties both.
    channel->setSwitch(3, true);
    // Three of the options were on already, so turning on switch 3 alone gives four true values;
    // it is the one stored as "VisitorCanOpen". The text is compared whole, so the order of the
    // keys counts as well.
    EXPECT_EQ(screen->state().editing.openObjectOption,
              R"({"ShowAvatar":true,"ShowName":true,"ShowOnlyLastMessage":true,"VisitorCanOpen":true})");
    EXPECT_EQ(screen->state().editing.actions.size(), 1u);
    channel->removeChannel();
    // Null and not an empty list, so that no action object is left behind.
    EXPECT_TRUE(screen->state().editing.actions.is_null());
    EXPECT_EQ(screen->state().editing.openObjectOption, "");
    // With the channel removed, the button for choosing one is offered again.
    EXPECT_NE(channel->chooseButton(), nullptr);
}

// The channel comes from the picker with the switches set there, and the
// save sends it as the tile's one action object.
TEST_F(TileEditScreenTest, TheChannelPickerSetsTheChannelATileOpens)
{
    // Two chats are listed, of which one is a channel, so the picker has something to leave out.
    setList("CHAT_LIST", {kGarden, kNews});
    ObjectTileEditScreen *screen = openEditor(2);
    ASSERT_NE(screen, nullptr);
    screen->chooseAction(2);
    auto *channel = qobject_cast<kx::TileOpenObjectAction *>(screen->actionEditor());
    ASSERT_NE(channel, nullptr);
    // The button exists because tile 2 has no channel yet.
    ASSERT_NE(channel->chooseButton(), nullptr);
    EXPECT_EQ(channel->chooseButton()->text(), "Choose Channel");
    tap(channel->chooseButton());
    auto *picker = dialogContent<kx::ObjectPickers>();
    ASSERT_NE(picker, nullptr);
    // The list is loaded after the dialog opens; reading it earlier could find it empty.
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    // Channels only.
    ASSERT_EQ(idsOf(picker->shown()), QStringList{kNews});
    picker->tap(picker->shown().first());
    // Checked before the click, since `at(3)` needs four switches to be there.
    ASSERT_EQ(picker->switches().size(), 4);
    picker->switches().at(3)->click();
    picker->confirm();
    // Waits until the picker's answer has been taken over, as the channel is read right after.
    ASSERT_TRUE(dialogsClosed());
    ASSERT_NE(channel->channel(), nullptr);
    EXPECT_EQ(channel->channel()->objectID, kNews);
    EXPECT_EQ(screen->state().editing.openObjectOption,
              R"({"ShowAvatar":true,"ShowName":true,"ShowOnlyLastMessage":true,"VisitorCanOpen":true})");
    check(screen);
    // Waits for the request itself, because the end of `check` does not prove that one was sent.
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    const Json banner = bannerOnServer(2);
    // The dropdown position was 2, while the stored type is "5".
    EXPECT_EQ(banner.value("ActionType", ""), "5");
    ASSERT_EQ(banner.value("Actions", Json()).size(), 1u);
    EXPECT_EQ(banner["Actions"][0].value("ObjectID", ""), kNews.toStdString());
}

// The demo: the demo user's own tunnel is among the tunnels offered, and her
// channels fill the channel picker; a tile of her profile's board saved with
// one of them reaches the server's board.
TEST_F(TileEditScreenTest, TheDemoUsersTunnelAndChannelsAreOffered)
{
    // These ids have to match the demo data loaded below; a change there must be made here too.
    const QString demoUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
    const QString demoProfile = QStringLiteral("8b2e0c52-4a6b-4c8d-9e0f-5a6b7c8d0001");
    const QString homeTunnel = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d507");
    const QString seedSwap = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d531");
    const QString neighbourhood = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d502");
    const QString demo = kx::testserver::TestServer::demoDataDir();
    // Loaded into the server that is already running, on top of what SetUp put there.
    server->state().loadDir(demo);
    kx::testserver::loadDemoFiles(*server, demo);
    // Signed in as the demo user from here on, on her profile's board.
    kx::Data::authInfo()->token = server->state().issueToken(demoUser);
    kx::Data::authInfo()->uid = demoUser;
    auto me = kx::ObjectModel::empty(demoUser);
    me->objectTypeID = QString(kx::ObjectTypes::User);
    kx::Data::setUser(me);
    // Drops the state holder of the garden board and loads one for the profile. This has to happen
    // before `openEditor`, which hands on whatever `bloc` holds at that moment.
    bloc = std::make_unique<kx::ObjectViewBloc>();
    await(bloc->initState(demoProfile, tileType()));
    ASSERT_NE(bloc->tileView(), nullptr);
    // Tile 1 must exist in the demo board, otherwise the editor would be opened for an id the
    // board does not have.
    ASSERT_NE(bloc->tileView()->tile(1), nullptr);

    ObjectTileEditScreen *screen = openEditor(1);
    ASSERT_NE(screen, nullptr);
    screen->chooseAction(3);
    kx::TunnelDropdown *tunnels = loadedTunnels(screen->actionEditor());
    ASSERT_NE(tunnels, nullptr);
    // Searched by object id, as the place of the entry among the other tunnels is not fixed by
    // this test; -1 stays when it is not found, and the assertion below stops there.
    int home = -1;
    for (int i = 0; i < tunnels->entries().size(); ++i)
        if (tunnels->entries().at(i).objectID.value_or(QString()) == homeTunnel) home = i;
    ASSERT_GE(home, 0);
    EXPECT_EQ(tunnels->entries().at(home).title, "Home tunnel");
    // The others the server offers stay beside it.
    EXPECT_GT(tunnels->entries().size(), 1);
    Q_EMIT tunnels->combo()->activated(home);
    EXPECT_EQ(screen->state().editing.tunnelId, homeTunnel);
    // The target is the tunnel's address, set by the choice and not typed.
    EXPECT_EQ(screen->state().editing.targetUrl, "https://shed-camera.kavendrix.example/");

    // Turns the same tile from the tunnel to a channel, so the save below must carry the channel's
    // action.
    screen->chooseAction(2);
    auto *channel = qobject_cast<kx::TileOpenObjectAction *>(screen->actionEditor());
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->chooseButton(), nullptr);
    tap(channel->chooseButton());
    auto *picker = dialogContent<kx::ObjectPickers>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([picker] { return !picker->isLoading(); }));
    // Her chats that are channels, and nothing else.
    const QStringList shown = idsOf(picker->shown());
    EXPECT_TRUE(shown.contains(seedSwap)) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains(neighbourhood)) << shown.join(' ').toStdString();
    // `contains` shows that the expected channels are there; this loop shows that nothing of
    // another type slipped in.
    for (const auto &o : picker->shown())
        EXPECT_EQ(o->objectTypeID, QString(kx::ObjectTypes::Channel)) << o->name.toStdString();
    kx::ObjectModelPtr chosen;
    for (const auto &o : picker->shown())
        if (o->objectID == seedSwap) chosen = o;
    // Without a match the pointer would be null, and the picker would be tapped with nothing.
    ASSERT_TRUE(chosen);
    picker->tap(chosen);
    picker->confirm();
    ASSERT_TRUE(dialogsClosed());
    ASSERT_NE(channel->channel(), nullptr);
    check(screen);
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    // Read under the profile's id, because `serverBoard()` looks at the garden board.
    const Json saved = endpoints().views[demoProfile][tileType().toStdString()];
    // Points into `saved`, which therefore has to stay in scope.
    const Json *tile = tileOf(saved, 1);
    ASSERT_NE(tile, nullptr);
    const Json banner = tile->value("Banner", Json());
    EXPECT_EQ(banner.value("ActionType", ""), "5");
    ASSERT_EQ(banner.value("Actions", Json()).size(), 1u);
    EXPECT_EQ(banner["Actions"][0].value("ObjectID", ""), seedSwap.toStdString());
}

TEST_F(TileEditScreenTest, AnEmptyCellBecomesTheNextTileOnTheServersBoard)
{
    // No tile has id 0, so the save has to find a new id and use the cell passed here.
    ObjectTileEditScreen *screen = openEditor(0, 1, 3);
    ASSERT_NE(screen, nullptr);
    tap(screen->cards()->colourSwatch());
    ASSERT_TRUE(answerColour(QColor(0x12, 0x34, 0x56)));
    check(screen);
    // The editor closing and the request arriving are two events, so each is awaited for itself.
    ASSERT_TRUE(waitFor([this] { return !editorShown(); }));
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    const Json view = serverBoard();
    // The ids in use are 1, 2, 5, 6 and 7. Counting tiles would give 6, which is taken; the
    // largest id plus one gives 8.
    const Json *added = tileOf(view, 8); // one above the largest id, 7
    ASSERT_NE(added, nullptr) << kx::json::dump(view).toStdString();
    EXPECT_EQ(added->value("Top", -1), 1);
    EXPECT_EQ(added->value("Left", -1), 3);
    // Fully opaque 0x123456 is 0xFF123456, stored as "4279383126".
    EXPECT_EQ(added->value("Banner", Json()).value("BackgroundColor", ""), std::to_string(0xFF123456u));
    EXPECT_EQ(added->value("Banner", Json()).value("Type", ""), "3");
    // Five tiles at the start and one added: the existing ones must still be there.
    EXPECT_EQ(view.value("Tiles", Json::array()).size(), 6u);
}

// Each address field waits on its own delay, and the check takes every
// pending input: nothing typed a moment before it is lost.
TEST_F(TileEditScreenTest, TextTypedJustBeforeTheCheckIsSaved)
{
    ObjectTileEditScreen *screen = openEditor(2);
    ASSERT_NE(screen, nullptr);
    // Has to come before the typing, as tile 2 starts without an action and the target belongs to
    // "Open Url".
    screen->chooseAction(1);
    type(screen->targetField(), QStringLiteral("https://beds.example/"));
    type(screen->cards()->imageUrlField(), QStringLiteral("  https://img.example/bed.png "));
    // There is no `settle()` above, so both texts are still pending when the button is clicked.
    check(screen);
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    const Json banner = bannerOnServer(2);
    EXPECT_EQ(banner.value("TargetUrl", ""), "https://beds.example/");
    EXPECT_EQ(banner.value("ImageFileUrl", ""), "https://img.example/bed.png");
    // The kind follows from typing a photo address; the test chose no card itself.
    EXPECT_EQ(banner.value("Type", ""), "1");
    EXPECT_EQ(banner.value("ActionType", ""), "1");
}

// Each case brings tile 2 into one invalid state, clicks the check button, and expects the editor
// to stay with a message in the right place. The last part is the counterpart: an empty target is
// let through.
TEST_F(TileEditScreenTest, ValidationStopsTheSave)
{
    using Act = std::function<void(TileEditScreenTest &, ObjectTileEditScreen *)>;
    using Shown = std::function<QString(ObjectTileEditScreen *)>;
    // These readers fetch the text when called, after the check, so each case can name the place
    // where its message must appear.
    const Shown target = [](ObjectTileEditScreen *s) { return s->targetError()->text(); };
    const Shown imageUrl = [](ObjectTileEditScreen *s) { return s->cards()->imageUrlErrorText(); };
    const Shown web = [](ObjectTileEditScreen *s) { return s->cards()->webUrlErrorText(); };
    const Shown live = [](ObjectTileEditScreen *s) { return s->cards()->liveUrlErrorText(); };
    const Shown image = [](ObjectTileEditScreen *s) { return s->cards()->imageErrorLabel()->text(); };
    const Shown icon = [](ObjectTileEditScreen *s) { return s->cards()->iconErrorLabel()->text(); };
    // Makes an act that chooses a kind by its title row and fills in nothing, which leaves the
    // field that this kind needs empty.
    const auto kind = [](int card) -> Act {
        return [card](auto &, auto *s) { tap(s->cards()->card(card)->titleRow()); };
    };
    struct Case {
        const char *name;
        Act act;
        Shown shown;
        const char *error;
    };
    // Tile 2 has no banner, so a kind chosen here has no earlier photo, icon or address to fall
    // back on.
    const Case cases[] = {
        {"a target that is no address",
         [](auto &, auto *s) {
             s->chooseAction(1);
             type(s->targetField(), QStringLiteral("beds and pond"));
         },
         target, "This is not the correct url"},
        {"an empty photo address", kind(3), imageUrl, "Image link cannot be empty"},
        {"a photo address that is none",
         [](auto &, auto *s) { type(s->cards()->imageUrlField(), QStringLiteral("pond")); }, imageUrl,
         "This is not the correct image link format"},
        {"a web address that is none",
         [](auto &, auto *s) { type(s->cards()->webUrlField(), QStringLiteral("not an address")); }, web,
         "This is not the correct url"},
        // Live web addresses are checked like web ones.
        {"a live web address that is none",
         [](auto &, auto *s) { type(s->cards()->liveUrlField(), QStringLiteral("not an address")); }, live,
         "This is not the correct url"},
        {"an empty live web address without tunnel", kind(5), live, "Url cannot be empty"},
        {"the photo kind without a photo", kind(2), image, "Image cannot be empty"},
        {"the icon kind without an icon", kind(1), icon, "Icon cannot be empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectTileEditScreen *screen = openEditor(2);
        ASSERT_NE(screen, nullptr);
        c.act(*this, screen);
        // Returns without a save under way; the pending text of a typed case is taken in before it
        // is judged, as no delay has run out.
        check(screen);
        EXPECT_TRUE(editorShown());
        // Compared through the case's own reader, so a right message under the wrong field fails.
        EXPECT_EQ(c.shown(screen), c.error);
        back();
        answerTopDialog(window.get(), true);
        ASSERT_TRUE(waitFor([this] { return !editorShown(); }));
    }
    // Counted once for all cases: not one of them may have reached the server.
    EXPECT_EQ(saves(), 0);

    // An "Open Url" action without a target is saved so.
    ObjectTileEditScreen *screen = openEditor(1);
    ASSERT_NE(screen, nullptr);
    // Tile 1 starts with a target, so this removes a stored value and does not merely leave one
    // out.
    erase(screen->targetField());
    check(screen);
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    // The default "x" tells a missing key from an empty one: the target must be stored as empty
    // text.
    EXPECT_EQ(bannerOnServer(1).value("TargetUrl", "x"), "");
    EXPECT_EQ(bannerOnServer(1).value("ActionType", ""), "1");
}

// The same steps run twice, once with an upload that works and once with one that the server
// refuses. Both must end in a save; they differ in the photo id that the banner holds afterwards.
TEST_F(TileEditScreenTest, APickedPhotoIsUploadedForTheBoard)
{
    struct Case {
        const char *name;
        qint64 tile;
        bool refused;
    };
    const Case cases[] = {{"uploaded", 2, false}, {"refused", 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("bed-%1.png").arg(c.tile);
        // The server refuses by file name, so each case has its own: "bed-2.png" goes through and
        // "bed-6.png" does not.
        if (c.refused) endpoints().refusedUploads.append(file);
        // Both cases share one server and its request count, so the wait below is for one more
        // than before.
        const qsizetype before = saves();
        ObjectTileEditScreen *screen = openEditor(c.tile);
        ASSERT_NE(screen, nullptr);
        answerPhoto(file);
        tap(screen->cards()->photoBox());
        // Picking runs through the file dialog's answer, so the photo is not there right after the
        // tap.
        ASSERT_TRUE(waitFor([screen] { return screen->state().pickedPhoto.has_value(); }));
        // Picking a photo also sets the kind: tile 2 had none and becomes "0".
        EXPECT_EQ(screen->state().editing.type, "0");
        check(screen);
        ASSERT_TRUE(waitFor([&] { return saves() == before + 1; }));
        QCoreApplication::processEvents();
        const Json banner = bannerOnServer(c.tile);
        EXPECT_EQ(banner.value("Type", ""), "0");
        if (c.refused) {
            // A failed upload keeps the photo the banner had.
            EXPECT_EQ(banner.value("ImageFileID", ""), "f-6");
            continue;
        }
        // The id is made during the upload, so the test reads it from the saved banner and looks
        // for the same id among the server's files.
        const QString id = kx::qs(banner.value("ImageFileID", std::string()));
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(endpoints().files.contains(id));
        // Uploaded for the board's object, whose images the tile shows.
        EXPECT_EQ(endpoints().files[id].parentId, kGarden);
    }
}

TEST_F(TileEditScreenTest, OnlyALiveWebBannerKeepsItsTunnel)
{
    // A live web banner turned into a colour one drops its tunnel address.
    ObjectTileEditScreen *screen = openEditor(5);
    ASSERT_NE(screen, nullptr);
    // Card 0 is the colour card, so this changes the kind and touches no tunnel field.
    tap(screen->cards()->card(0)->titleRow());
    check(screen);
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    // With "x" as default, the check asks for an address that is present and empty, not for a
    // missing key.
    EXPECT_EQ(bannerOnServer(5).value("TunnelUrl", "x"), "");
    EXPECT_EQ(bannerOnServer(5).value("Type", ""), "3");

    // A tunnel chosen on the live web card stays.
    screen = openEditor(2);
    ASSERT_NE(screen, nullptr);
    kx::TunnelDropdown *tunnels = loadedTunnels(screen->cards()->tunnels());
    ASSERT_NE(tunnels, nullptr);
    // Index 1 is the weather station, which the fixture serves without an object id, so a tunnel
    // can be chosen by its address alone.
    Q_EMIT tunnels->combo()->activated(1);
    check(screen);
    // Two, because the first half of this test has already sent one save.
    ASSERT_TRUE(waitFor([this] { return saves() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(bannerOnServer(2).value("TunnelUrl", ""), "https://weather.kavendrix.example/");
    EXPECT_EQ(bannerOnServer(2).value("Type", ""), "6");
}

TEST_F(TileEditScreenTest, ATileGoneFromTheBoardStoresNothing)
{
    ObjectTileEditScreen *screen = openEditor(2);
    ASSERT_NE(screen, nullptr);
    // A change is made first, so there is a value that could wrongly turn up on the board.
    tap(screen->cards()->colourSwatch());
    ASSERT_TRUE(answerColour(QColor(0xC6, 0x28, 0x28)));
    // Another change takes the tile off the board meanwhile.
    ASSERT_TRUE(bloc->tileView()->removeTile(2));
    check(screen);
    // The editor closes as after any save, though its tile is gone.
    EXPECT_TRUE(waitFor([this] { return !editorShown(); }));
    // The board is still sent, without the tile; the change has nowhere to go.
    ASSERT_TRUE(waitFor([this] { return saves() == 1; }));
    QCoreApplication::processEvents();
    const Json view = serverBoard();
    // Saving must not bring the tile back, under its old id or, as the count of four shows, under
    // a new one.
    EXPECT_EQ(tileOf(view, 2), nullptr);
    EXPECT_EQ(view.value("Tiles", Json::array()).size(), 4u);
    // Searches the whole board for the chosen colour in its decimal form, 4291176488, so it would
    // be found on a wrong tile too.
    EXPECT_FALSE(kx::json::dump(view).contains(QString::number(QColor(0xC6, 0x28, 0x28).rgba())));
}

TEST_F(TileEditScreenTest, Screenshots)
{
    ObjectTileEditScreen *screen = openEditor(1);
    ASSERT_NE(screen, nullptr);
    // Taken with tile 1, a plain colour banner with an address as its target.
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("tile-edit")));
    back();
    answerTopDialog(window.get(), true);
    ASSERT_TRUE(waitFor([this] { return !editorShown(); }));
    screen = openEditor(5);
    ASSERT_NE(screen, nullptr);
    // Waits for the tunnels so that the pictures show the loaded dropdown and not its loading
    // state.
    waitFor([screen] { return !screen->cards()->tunnels()->isLoading(); });
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("kxTileEditScroll"));
    ASSERT_NE(scroll, nullptr);
    // A local that has to outlive the screenshots below, because each change of window size would
    // otherwise move the live web card out of view.
    TileEditKeepInView keep(scroll, screen->cards()->card(5));
    QCoreApplication::processEvents();
    // The helper reacts to resizes alone, so the first position is set here.
    scroll->ensureWidgetVisible(screen->cards()->card(5), 0, 0);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("tile-edit-live-web")));
}

} // namespace
