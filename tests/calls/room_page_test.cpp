// The call room as a real widget (offscreen) over a scripted media room, with
// its token from the stand-in server: joining, tiles, controls, dialogs and
// the ways the room ends.
#include "call_fixture.h"

#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/display_wake_lock.h"
#include "platform/media/fake_media_room.h"
#include "platform/media/media_rooms.h"
#include "registry.h"
#include "screenshots.h"
#include "services/conversation_service.h"
#include "views/screens/call/controls_widget.h"
#include "views/screens/call/participant_widget.h"
#include "views/screens/call/room_page.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <functional>

namespace kxtest {
namespace {

// The room places its controls again one turn after their size changes (as
// they are polished or the theme changes): pictures wait for that turn.
bool roomScreenshots(QWidget *page, const QString &name)
{
    const kx::ThemeData &before = kx::AppTheme::current();
    bool written = true;
    for (const char *theme : {"Light", "Dark"}) {
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
        // The first pass delivers the theme change, and the second runs the placing of the
        // controls that the first one queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The screenshot stands on the left of the && so that the second theme is still pictured
        // when the first one could not be written.
        written = kxtest::screenshot(page, name) && written;
    }
    kx::AppTheme::apply(before);
    // Lets the page settle in the restored theme before the caller goes on to measure or click.
    QCoreApplication::processEvents();
    return written;
}

using namespace kx::media;

// Hands out scripted rooms, or none ("the module is missing").
class FakeRooms : public MediaRooms {
public:
    // Empty means that rooms can be made. Any other text makes make() fail with it as the error.
    QString missing;
    // Copied into each room as it is made, so it has to be set before the page opens. Without a
    // value the join succeeds.
    std::optional<QString> connectError;
    // Watches the room without owning it. It turns null when the page destroys its room, which
    // lets a test check that the room went with its screen.
    QPointer<FakeMediaRoom> last;
    std::unique_ptr<MediaRoom> make(const RoomOptions &, QString *error) override
    {
        if (!missing.isEmpty()) {
            *error = missing;
            return nullptr;
        }
        auto room = std::make_unique<FakeMediaRoom>();
        room->connectError = connectError;
        // The local participant carries my own id, as the signed-in user would; the name gives the
        // "Me" tile its title.
        room->local.identity = kMe;
        room->local.name = QStringLiteral("Me");
        // Each entry is an id, a label and a kind. Two cameras are listed so that switching
        // between them can be tested.
        room->deviceList = {{"mic1", "Desk microphone", "audioinput"},
                            {"out1", "Speakers", "audiooutput"},
                            {"cam1", "Front camera", "videoinput"},
                            {"cam2", "USB camera", "videoinput"}};
        // Noted before ownership passes to the caller, since the returned pointer is the only
        // owner.
        last = room.get();
        return room;
    }
};

// A test picture: colour bars with a frame number, as a test source sends.
QImage testFrame(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // The extra pixel closes the gaps left by integer division. At a width of 640 a bar is 91
    // wide, bar 2 starts at 182 and bar 3 at 274, so column 273 would stay unpainted, and a new
    // QImage holds undefined pixels.
    for (int i = 0; i < 7; ++i) p.fillRect(QRect(i * w / 7, 0, w / 7 + 1, h), bars[i]);
    return img;
}

// A published track with its media, subscribed.
TrackPublication subscribed(const QString &sid, TrackKind kind, TrackSource source)
{
    TrackPublication t;
    t.sid = sid;
    t.kind = kind;
    t.source = source;
    t.hasTrack = true;
    t.subscription = SubscriptionState::Subscribed;
    return t;
}

// The microphone is always track 0 and the camera, if there is one, track 1; tests index into the
// list on that basis. Track ids are built from the name, so Bob's camera is "TR_cam_Bob", the key
// under which his frames are stored. Tests that add several people pass later joining times for
// the later ones.
Participant remote(const QString &id, const QString &name, bool camera, qint64 joined = 1)
{
    Participant p;
    p.sid = QStringLiteral("PA_") + id.left(8);
    p.identity = id;
    p.name = name;
    p.joinedAtMs = joined;
    p.quality = ConnectionQuality::Excellent;
    p.tracks << subscribed(QStringLiteral("TR_mic_") + name, TrackKind::Audio, TrackSource::Microphone);
    if (camera) p.tracks << subscribed(QStringLiteral("TR_cam_") + name, TrackKind::Video, TrackSource::Camera);
    return p;
}

class RoomPageTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        kx::KxLocalization::setCurrent(QCoro::waitFor(kx::KxLocalizationDelegate::load("en")));
        // The fakes are installed before any page exists, because the page asks for its room and
        // its wake lock through these instances.
        MediaRooms::setInstance(rooms);
        kx::DisplayWakeLock::setInstance(wake);
    }
    void TearDown() override
    {
        // The page goes first: it gives back its room and its wake lock as it is destroyed, and
        // that must still reach the fakes and not whatever reset() puts in their place.
        page.reset();
        MediaRooms::reset();
        kx::DisplayWakeLock::reset();
        kx::KxLocalization::setCurrent(nullptr);
        CallFixture::TearDown();
    }

    // Opens the room of `conversation` and waits until it has joined (or failed).
    std::shared_ptr<kx::FakeDisplayWakeLock> wake = std::make_shared<kx::FakeDisplayWakeLock>();

    // Opening again replaces the page and both spies, so each case in a loop counts its signals
    // from zero.
    void open(const QString &conversation)
    {
        auto c = await(kx::Registry::instance().conversations().getLazyConversation(conversation));
        if (!c) { // not mine: the room knows only its id
            c = std::make_shared<kx::ConversationModel>();
            c->id = conversation;
        }
        page = std::make_unique<kx::RoomPage>(c);
        // Both spies are attached before the page is shown and before the wait runs, so that an
        // early failure is counted.
        failed = std::make_unique<QSignalSpy>(page.get(), &kx::RoomPage::connectFailed);
        closing = std::make_unique<QSignalSpy>(page.get(), &kx::RoomPage::closeRequested);
        page->resize(800, 600);
        page->show();
        // Ends on success, on failure or when the wait gives up, and the result is not checked
        // here. Callers have to look at joining() or at the failed spy themselves.
        waitFor([&] { return !page->joining() || failed->size() > 0; });
    }

    // Null when no room was made, and again once the page has gone.
    FakeMediaRoom *room() const { return rooms->last; }
    // Gives the tiles in the order shown as title:content, for instance "Bob:video Me:camera-off",
    // so one comparison covers order, titles and contents.
    QString tileNames() const
    {
        QStringList out;
        for (auto *t : page->tiles()) out << t->info().title + QLatin1Char(':') + t->content();
        return out.join(QLatin1Char(' '));
    }
    kx::DialogLayer *dialog() const { return kx::topDialog(page.get()); }
    // Empty when there is no dialog or when it has no alert text, so it can be called at any time.
    QString dialogText() const
    {
        auto *d = dialog();
        auto *l = d ? d->content()->findChild<QLabel *>("kxRoomAlertText") : nullptr;
        return l ? l->text() : QString();
    }
    // A failed ASSERT leaves only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void pressDialogButton(const QString &text)
    {
        auto *d = dialog();
        ASSERT_TRUE(d);
        // Returns straight after the click: the press may close the dialog, and the remaining
        // buttons in the list would then no longer be there to look at.
        for (auto *b : d->content()->findChildren<QPushButton *>())
            if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
        FAIL() << "no button " << text.toStdString();
    }

    std::shared_ptr<FakeRooms> rooms = std::make_shared<FakeRooms>();
    std::unique_ptr<kx::RoomPage> page;
    std::unique_ptr<QSignalSpy> failed, closing;
};

TEST_F(RoomPageTest, ATwoPersonRoomJoinsWithTheMicrophoneShowsBothTilesAndEndsWhenTheOtherLeaves)
{
    ASSERT_NO_FATAL_FAILURE(open(kP2p));
    ASSERT_FALSE(page->joining());
    EXPECT_EQ(failed->size(), 0);
    // The server's token for this room; microphone on, camera off.
    EXPECT_FALSE(room()->connectedToken.isEmpty());
    EXPECT_TRUE(room()->connectedOptions.microphone);
    EXPECT_FALSE(room()->connectedOptions.camera);
    EXPECT_EQ(tileNames(), "Me:camera-off");
    EXPECT_TRUE(page->controls()->isVisible());

    Participant bob = remote(kBob, QStringLiteral("Bob"), true);
    // The frame is stored before Bob is added, so that his tile finds a picture as soon as it
    // exists.
    room()->frames.insert(QStringLiteral("TR_cam_Bob"), testFrame(640, 360));
    room()->addRemote(bob);
    // With one other person the room is in the focus layout: the other comes first and is the
    // focused tile, and mine follows.
    EXPECT_EQ(page->layoutShown(), kx::RoomLayout::Focus);
    EXPECT_EQ(tileNames(), "Bob:video Me:camera-off");
    EXPECT_TRUE(page->tiles()[0]->focused());
    Q_EMIT room()->frameArrived(QStringLiteral("TR_cam_Bob"));
    QCoreApplication::processEvents();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        page->resize(size);
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            roomScreenshots(page.get(), QStringLiteral("call-room-%1x%2").arg(size.width()).arg(size.height())));
    }
    EXPECT_TRUE(screenshotThemes(page->controls(), QStringLiteral("call-room-controls")));

    // In a one-to-one conversation the call is over when the other leaves, so the page asks to be
    // closed without a click from me.
    room()->removeRemote(bob.sid);
    ASSERT_TRUE(waitFor([&] { return closing->size() == 1; }));
}

// Shows that the kind of conversation decides, and not just who is left. In kTrio the room stays
// even when Bob, the only other person, leaves; in kP2p the same steps close it.
TEST_F(RoomPageTest, TheRoomEndsOrStaysAsItsPartsGo)
{
    struct Case {
        const char *name;
        QString conversation;
        std::function<void(FakeMediaRoom &, kx::RoomPage &)> act;
        bool closes;
    };
    const Participant bob = remote(kBob, QStringLiteral("Bob"), false);
    const Participant carol =
        remote(QStringLiteral("a1000000-0000-4000-8000-000000000003"), QStringLiteral("Carol"), false, 2);
    const std::vector<Case> cases = {
        {"the signal socket drops", kP2p,
         [](FakeMediaRoom &r, kx::RoomPage &) { r.dropConnection(QStringLiteral("signal connection closed")); }, true},
        {"hang-up alone: no question", kTrio,
         [](FakeMediaRoom &, kx::RoomPage &p) { QTest::mouseClick(p.controls()->control("kxHangUp"), Qt::LeftButton); },
         true},
        {"one of two others leaves a group call", kTrio,
         [&](FakeMediaRoom &r, kx::RoomPage &) {
             r.addRemote(bob);
             r.addRemote(carol);
             r.removeRemote(bob.sid);
         },
         false},
        {"the last other leaves a group of three", kTrio,
         [&](FakeMediaRoom &r, kx::RoomPage &) {
             r.addRemote(bob);
             r.removeRemote(bob.sid);
         },
         false},
        {"the other leaves a one-to-one call", kP2p,
         [&](FakeMediaRoom &r, kx::RoomPage &) {
             r.addRemote(bob);
             r.removeRemote(bob.sid);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c.conversation));
        ASSERT_FALSE(page->joining());
        c.act(*room(), *page);
        // The request to close may come a turn later. The same turns are run for the cases that
        // stay, so that an unwanted request would have had its chance to show up.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(closing->size(), c.closes ? 1 : 0);
        // A room that stays open must not show a message about the person who left.
        if (!c.closes) {
            EXPECT_EQ(page->statusText(), QString());
        }
        page.reset();
        EXPECT_FALSE(room()) << "the room goes with its screen";
    }
}

// The three cases fail at different stages: no room can be made, the room refuses to connect, and
// no token is given for a conversation that is not mine. Each has to arrive as the same signal
// with its own text.
TEST_F(RoomPageTest, AFailedJoinIsReportedOnce)
{
    struct Case {
        const char *name;
        QString conversation;
        QString missing;
        std::optional<QString> connectError;
        QString error;
    };
    const std::vector<Case> cases = {
        {"the media module is missing",
         kP2p,
         "calls are not available: the media module is missing",
         {},
         "calls are not available: the media module is missing"},
        {"the media server refuses", kP2p, {}, QStringLiteral("join refused"), "join refused"},
        {"no token for a room I am not in",
         QStringLiteral("c3000000-0000-4000-8000-00000000ffff"),
         {},
         {},
         "the room token could not be had"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the page makes its room from them while joining.
        rooms->missing = c.missing;
        rooms->connectError = c.connectError;
        ASSERT_NO_FATAL_FAILURE(open(c.conversation));
        ASSERT_TRUE(waitFor([&] { return failed->size() > 0; }));
        // open() returns at the first report, so one more turn is run to let a second one be
        // counted if it were sent.
        QCoreApplication::processEvents();
        ASSERT_EQ(failed->size(), 1);
        EXPECT_EQ(failed->at(0).at(0).toString(), c.error);
        // A failed join is reported through connectFailed alone; the page does not also ask to be
        // closed.
        EXPECT_EQ(closing->size(), 0);
        page.reset();
    }
}

TEST_F(RoomPageTest, ControlsTurnTheCameraOnChooseDevicesAndAskBeforeLeavingOthers)
{
    ASSERT_NO_FATAL_FAILURE(open(kP2p));
    auto *controls = page->controls();
    // The microphone is on from the start, so its control offers a menu. The camera is off, so its
    // control is a plain button that turns it on.
    EXPECT_EQ(controls->control("kxMicrophone")->toolTip(), "show menu");
    EXPECT_EQ(controls->control("kxCamera")->toolTip(), "un-mute video");
    // Turning the camera on publishes it; the control then offers its menu.
    QTest::mouseClick(controls->control("kxCamera"), Qt::LeftButton);
    // The control is looked up by name at each try and checked for null, because the button may be
    // replaced as the camera's state changes. A pointer kept from before the click should not be
    // used here.
    ASSERT_TRUE(waitFor([&] { return controls->control("kxCamera") && controls->control("kxCamera")->menu(); }));
    EXPECT_EQ(controls->control("kxCamera")->toolTip(), "mute video");
    QStringList items;
    for (auto *a : controls->control("kxCamera")->menu()->actions()) items << a->text();
    // The menu starts with the entry that turns the camera off, followed by the video inputs only;
    // the microphone and the speakers of the device list are left out.
    EXPECT_EQ(items, (QStringList{"Disable Camera", "Front camera", "USB camera"}));
    EXPECT_TRUE(screenshotThemes(controls, QStringLiteral("call-room-controls-camera-on")));

    // Choosing a camera restarts it once; choosing it again does not.
    controls->selectVideoInput(QStringLiteral("cam2"));
    controls->selectVideoInput(QStringLiteral("cam2"));
    // One entry after two calls: the second choice of "cam2" found it already selected and did not
    // restart the camera.
    EXPECT_EQ(room()->selectedVideoInputs, QStringList{"cam2"});
    EXPECT_EQ(controls->selectedVideoInput(), "cam2");

    // Disabling the camera unpublishes it; the control offers to turn it on again.
    QCoreApplication::processEvents();
    controls->control("kxCamera")->menu()->actions().first()->trigger();
    ASSERT_TRUE(waitFor(
        [&] { return controls->control("kxCamera") && controls->control("kxCamera")->toolTip() == "un-mute video"; }));
    // Turning the camera off removes its track altogether, so there is no video publication left,
    // not even a muted one.
    EXPECT_EQ(room()->localParticipant()->firstOf(TrackKind::Video), nullptr);

    // Muting from the microphone's menu.
    QCoreApplication::processEvents();
    controls->control("kxMicrophone")->menu()->actions().first()->trigger();
    ASSERT_TRUE(waitFor([&] { return controls->control("kxMicrophone")->toolTip() == "un-mute audio"; }));

    // With someone else in the room, hang-up asks first.
    room()->addRemote(remote(kBob, QStringLiteral("Bob"), false));
    QTest::mouseClick(controls->control("kxHangUp"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialogText(), "Are you sure to disconnect?");
    ASSERT_NO_FATAL_FAILURE(pressDialogButton("Cancel"));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    // Cancelling only closes the question; the connection must be untouched, and the next hang-up
    // asks again.
    EXPECT_EQ(room()->connectionState(), ConnectionState::Connected);
    QTest::mouseClick(controls->control("kxHangUp"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(pressDialogButton("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return closing->size() == 1; }));
    EXPECT_EQ(room()->connectionState(), ConnectionState::Disconnected);
}

TEST_F(RoomPageTest, TilesShowAvatarOrMarkAndAFocusedScreenShareOffersOnlyItsMenu)
{
    // Bob's object is cached: his muted camera shows his avatar.
    ASSERT_TRUE(await(kx::Registry::instance().objects().getLazyObject(kBob)));
    ASSERT_NO_FATAL_FAILURE(open(kTrio));
    Participant bob = remote(kBob, QStringLiteral("Bob"), true);
    // Track 1 is the camera, as remote() adds it after the microphone. Muted, it has no picture to
    // show, so the tile falls back to the avatar.
    bob.tracks[1].muted = true;
    // Has no name, so the tile's title falls back to the id. No object is loaded for this id
    // either, so the tile shows the camera-off mark where Bob's shows an avatar.
    Participant stranger = remote(QStringLiteral("a1000000-0000-4000-8000-0000000000ff"), QString(), false, 5);
    stranger.quality = ConnectionQuality::Unknown;
    room()->addRemote(bob);
    room()->addRemote(stranger);
    // Two others in the room give the grid, where the others come before my own tile.
    EXPECT_EQ(page->layoutShown(), kx::RoomLayout::Grid);
    EXPECT_EQ(tileNames(), "Bob:avatar a1000000-0000-4000-8000-0000000000ff:camera-off Me:camera-off");

    // A screen share comes first and is focused: the monitor menu alone.
    const TrackPublication share = subscribed(QStringLiteral("TR_screen"), TrackKind::Video, TrackSource::ScreenShare);
    // Index 1 is the stranger, added second. The list is changed directly, which tells nobody, so
    // changed() has to be emitted by hand for the page to notice.
    room()->remotes[1].tracks << share;
    room()->frames.insert(share.sid, testFrame(1280, 720));
    Q_EMIT room()->changed();
    EXPECT_EQ(page->layoutShown(), kx::RoomLayout::Focus);
    auto *focused = page->tiles().first();
    EXPECT_TRUE(focused->track().screenShare);
    const auto menus = focused->subscriptionMenus();
    // A focused screen share offers a single menu; a second one, such as a menu for the sharer's
    // sound, would fail here.
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->menu()->actions().first()->text(), "Un-subscribe");
    menus[0]->menu()->actions().first()->trigger();
    // The share was appended last, so this is its publication: the menu entry has to reach the
    // room itself and not just alter the tile.
    EXPECT_EQ(room()->remotes[1].tracks.last().subscription, SubscriptionState::Unsubscribed);
}

// More tiles than fit: the grid, the others beside a focused screen share
// (landscape) and the strip over it (portrait) scroll, and every tile can be
// brought into view.
TEST_F(RoomPageTest, TilesThatDoNotFitScrollIntoView)
{
    ASSERT_NO_FATAL_FAILURE(open(kTrio));
    // The number is padded to twelve digits to complete the id, so 7 becomes 000000000007. With my
    // own tile this makes 41, more than any of the window sizes below can show.
    for (int i = 0; i < 40; ++i)
        room()->addRemote(remote(QStringLiteral("b1000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                 QStringLiteral("P%1").arg(i), false, 10 + i));
    // True only when the whole tile lies inside the viewport; one that is cut off at an edge does
    // not count as in view.
    const auto inView = [&](QScrollArea *scroll, kx::ParticipantWidget *tile) {
        const QRect r(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
        return scroll->viewport()->rect().contains(r);
    };
    struct Case {
        const char *name;
        QSize size;
        bool screenShare;
        kx::RoomLayout layout;
        Qt::Orientation scrolls;
    };
    const Case cases[] = {
        {"grid", QSize(400, 300), false, kx::RoomLayout::Grid, Qt::Vertical},
        {"focus, landscape", QSize(800, 600), true, kx::RoomLayout::Focus, Qt::Vertical},
        {"focus, portrait", QSize(600, 800), true, kx::RoomLayout::Focus, Qt::Horizontal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the share left by the case before, so that the grid case has none and the
        // focus cases have exactly one.
        room()->remotes[0].tracks.erase(std::remove_if(room()->remotes[0].tracks.begin(),
                                                       room()->remotes[0].tracks.end(),
                                                       [](const TrackPublication &t) { return t.sid == "TR_screen"; }),
                                        room()->remotes[0].tracks.end());
        if (c.screenShare) {
            room()->remotes[0].tracks << subscribed(QStringLiteral("TR_screen"), TrackKind::Video,
                                                    TrackSource::ScreenShare);
        }
        Q_EMIT room()->changed();
        page->resize(c.size);
        QCoreApplication::processEvents();
        ASSERT_EQ(page->layoutShown(), c.layout);
        QScrollArea *scroll = page->tileScroller();
        ASSERT_TRUE(scroll);
        QScrollBar *bar = c.scrolls == Qt::Vertical ? scroll->verticalScrollBar() : scroll->horizontalScrollBar();
        // A maximum above zero means that the content is larger than the viewport in the direction
        // this case scrolls.
        EXPECT_GT(bar->maximum(), 0);
        const auto tiles = page->tiles();
        // The number is the same with and without the share: sharing a screen does not add a tile
        // for the person who shares.
        ASSERT_EQ(tiles.size(), 41);
        // Scrolled tiles live in the scroller; only the focused one stays on the page.
        const int first = c.layout == kx::RoomLayout::Focus ? 1 : 0;
        for (int i = first; i < tiles.size(); ++i) EXPECT_TRUE(scroll->isAncestorOf(tiles[i])) << i;
        bar->setValue(bar->minimum());
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(scroll, tiles[first]));
        EXPECT_FALSE(inView(scroll, tiles.last()));
        // With margins of zero it scrolls just far enough for the last tile to be fully shown.
        scroll->ensureWidgetVisible(tiles.last(), 0, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(scroll, tiles.last()));
        // The first tile has to be out of view now, which proves that the strip or grid really
        // moved.
        EXPECT_FALSE(inView(scroll, tiles[first]));
        // Tiles side by side never overlap.
        EXPECT_FALSE(tiles[tiles.size() - 2]->geometry().intersects(tiles.last()->geometry()));
        EXPECT_TRUE(screenshotThemes(
            page.get(), QStringLiteral("call-room-scrolled-%1x%2").arg(c.size.width()).arg(c.size.height())));
    }
}

TEST_F(RoomPageTest, DataAndRecordingDialogsShowTextAsItCame)
{
    ASSERT_NO_FATAL_FAILURE(open(kP2p));
    struct Case {
        const char *name;
        std::function<void(FakeMediaRoom &)> act;
        QString text;
    };
    // The second case sends bytes that cannot occur in UTF-8, so the page shows a fixed message in
    // place of the data.
    const std::vector<Case> cases = {
        {"markup stays text", [](FakeMediaRoom &r) { r.receiveData("<b>hi</b> & <img src=x>", kBob); },
         "<b>hi</b> & <img src=x>"},
        {"not UTF-8", [](FakeMediaRoom &r) { r.receiveData(QByteArray("\xff\xfe\xfd", 3), kBob); }, "Failed to decode"},
        {"recording on", [](FakeMediaRoom &r) { Q_EMIT r.recordingStatusChanged(true); }, "Room recording is active."},
        {"recording off", [](FakeMediaRoom &r) { Q_EMIT r.recordingStatusChanged(false); },
         "Room recording is stoped."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*room());
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        auto *label = dialog()->content()->findChild<QLabel *>("kxRoomAlertText");
        // With its automatic format a QLabel would render the markup from the first case. Plain
        // text keeps what another person sent from being taken as formatting.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialogText(), c.text);
        ASSERT_NO_FATAL_FAILURE(pressDialogButton("OK"));
        ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
        // The page hears the answer a turn later.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
}

TEST_F(RoomPageTest, TheDisplayStaysAwakeForAsLongAsTheRoomIsShown)
{
    EXPECT_FALSE(wake->awake);
    ASSERT_NO_FATAL_FAILURE(open(kP2p));
    EXPECT_TRUE(wake->awake);
    // Losing the connection ends the call but not the page, and the lock follows the page: it is
    // released when the page is destroyed.
    room()->dropConnection(QStringLiteral("gone")); // the room ends; its screen is still up
    QCoreApplication::processEvents();
    EXPECT_TRUE(wake->awake);
    page.reset();
    EXPECT_FALSE(wake->awake);
    // One acquisition for the whole life of the page; the drop in between did not cause a second.
    EXPECT_EQ(wake->acquired, 1);
}

TEST_F(RoomPageTest, AFloodOfDataShowsOneDialogAtATime)
{
    ASSERT_NO_FATAL_FAILURE(open(kP2p));
    // All 500 packets arrive without the event loop running between them, so the page has to hold
    // back the later ones without waiting for a dialog to appear.
    for (int i = 0; i < 500; ++i) room()->receiveData(QByteArray::number(i), kBob);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->window()->findChildren<kx::DialogLayer *>().size(), 1);
    // The first packet is the one shown, and the packets behind it neither replace its text nor
    // open dialogs of their own.
    EXPECT_EQ(dialogText(), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(pressDialogButton("OK"));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    // The page learns of the answer some turns after the dialog has gone. A packet sent before
    // that could still be taken as arriving while a dialog is open.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // Once it is read, the next packet shows.
    room()->receiveData("after", kBob);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    // The dialog shows "after" and not "1": the 499 packets that came while the first was open
    // were dropped and not queued.
    EXPECT_EQ(dialogText(), QStringLiteral("after"));
    ASSERT_NO_FATAL_FAILURE(pressDialogButton("OK"));
}

} // namespace
} // namespace kxtest
