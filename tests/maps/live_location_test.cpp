// Sharing the live position: the message, what the switch does, and that a
// server's request only asks the user.
#include "maps_fixture.h"

#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/dialogs.h"
#include "platform/preferences.h"
#include "providers/live_location.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/store_adapters.h"
#include "test_util.h"
#include "views/server_event_screens.h"
#include "views/widgets/map/live_location_indicator.h"
#include "views/widgets/map/live_location_switch.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>

using namespace kx;
using namespace mapstest;
using kxtest::await;

namespace {

// Drives live position sharing through fake position and permission sources. A test fills in the
// signed-in user, feeds positions through position->deliver() and reads the outgoing messages back
// from the channel's missed messages. Three views of the state are compared: isSharing() is what
// runs now, stored() is the switch the application service keeps, and the widgets are what the
// user sees. They can differ on purpose, as when the switch is on but the permission is refused.
// LiveLocation, BoxStore, Preferences and the Registry are shared by the whole process, so the
// fixture resets what it touched after each test.
const QString kLiveLocationMe = QStringLiteral("6a1f0e2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");

// Timestamp and accuracy are fixed, so two positions differ only in their coordinates and
// DistanceBefore can be worked out by hand.
GeoPosition at(double lat, double lon)
{
    GeoPosition p;
    p.point = {lat, lon};
    p.timestamp = 1765432100000LL;
    p.accuracy = 12.5;
    return p;
}

class LiveLocationTest : public MapsFixture {
protected:
    // The order matters: the store is opened and its adapters are registered, and the token and
    // user are set, before the application service is initialised. LiveLocation is reset last, so
    // its next instance meets this state and not that of an earlier test.
    void SetUp() override
    {
        MapsFixture::SetUp();
        Preferences::setFolder(dir.filePath(QStringLiteral("prefs")));
        BoxStore::reset();
        BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
        registerStoreAdapters(BoxStore::instance());
        Data::authInfo() = std::make_shared<AuthInfo>();
        Data::authInfo()->token = QStringLiteral("secret-token");
        Data::authInfo()->uid = kLiveLocationMe;
        Data::setUser(ObjectModel::empty(kLiveLocationMe));
        await(Registry::instance().applicationService().init());
        LiveLocation::reset();
    }
    // Goes down in the opposite direction: the sharing stops first, then the application service
    // is replaced, and only then does the store under it close. close() is awaited so that it has
    // finished before reset() drops the instance.
    void TearDown() override
    {
        LiveLocation::reset();
        Registry::instance().renew<ApplicationService>();
        await(BoxStore::instance().close());
        BoxStore::reset();
        Preferences::reset();
        Preferences::setFolder({});
        MapsFixture::TearDown();
    }
    static LiveLocation &live() { return LiveLocation::instance(); }
    // Copies the matching messages on every call, so the result is a snapshot and must be fetched
    // again after each deliver(). A message without a TypeID reads as empty text and is passed
    // over.
    static std::vector<Json> sent()
    {
        std::vector<Json> out;
        for (const Json &m : registry().channel().missedMessages())
            if (m.value("TypeID", "") == LiveLocation::kTypeLiveLocation.toStdString()) out.push_back(m);
        return out;
    }
    // The user's wish as it is kept, which can be true while isSharing() is false.
    static bool stored() { return Registry::instance().applicationService().getLiveLocationTracking(); }
};

TEST(LiveLocationMessage, KeysInOrderAndTheDistanceFromTheLastPoint)
{
    // Without a last point the distance is measured from (0, 0). One degree of longitude on the
    // equator is 6378137 m * pi / 180, about 111319.49 m.
    Json m = LiveLocation::message(at(0, 1), QStringLiteral("tok"), std::nullopt);
    std::vector<std::string> keys;
    for (const auto &[k, v] : m.items()) keys.push_back(k);
    // Compares the order of iteration, so the keys must come out as they were put in; sorted by
    // name, Accuracy would be first.
    EXPECT_EQ(keys, (std::vector<std::string>{"AuthToken", "Type", "TypeID", "Latitude", "Longitude", "Altitude",
                                              "Timestamp", "Accuracy", "Heading", "HeadingAccuracy", "Speed",
                                              "SpeedAccuracy", "IsMocked", "DistanceBefore"}));
    EXPECT_EQ(m["Type"], "Client");
    // The stamp has to stay a whole number in milliseconds and must not become a floating-point
    // value.
    EXPECT_TRUE(m["Timestamp"].is_number_integer());
    EXPECT_NEAR(m["DistanceBefore"].get<double>(), 111319.49, 0.01);
    // The same point as last and current position gives exactly zero.
    m = LiveLocation::message(at(0, 1), QStringLiteral("tok"), map::LatLng{0, 1});
    EXPECT_EQ(m["DistanceBefore"].get<double>(), 0.0);
}

TEST_F(LiveLocationTest, PositionsGoOutWhileSharingAndSignedIn)
{
    // Listens before the first switch, so the count at the end covers the whole test.
    QSignalSpy changes(&live(), &LiveLocation::sharingChanged);
    await(live().switchLiveLocationTracking(true));
    EXPECT_TRUE(live().isSharing());
    EXPECT_TRUE(stored());
    position->deliver(at(0, 1));
    position->deliver(at(0, 2));
    ASSERT_EQ(sent().size(), 2u);
    // Each step is one degree along the equator: (0, 0) to (0, 1), then (0, 1) to (0, 2). The
    // second value shows that a sent position becomes the next starting point.
    EXPECT_NEAR(sent()[0]["DistanceBefore"].get<double>(), 111319.49, 0.01);
    EXPECT_NEAR(sent()[1]["DistanceBefore"].get<double>(), 111319.49, 0.01);
    EXPECT_EQ(sent()[1]["AuthToken"], "secret-token");

    // Signed out: dropped, and the last point stays.
    Data::authInfo()->token.clear();
    position->deliver(at(0, 5));
    EXPECT_EQ(sent().size(), 2u);
    Data::authInfo()->token = QStringLiteral("secret-token");
    // Measured from (0, 2), the last position that was sent, which is one degree again. Had the
    // dropped (0, 5) been remembered, the result would be two degrees, about 222639 m.
    position->deliver(at(0, 3));
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_NEAR(sent()[2]["DistanceBefore"].get<double>(), 111319.49, 0.01);

    await(live().switchLiveLocationTracking(false));
    EXPECT_FALSE(live().isSharing());
    EXPECT_FALSE(stored());
    position->deliver(at(0, 4));
    EXPECT_EQ(sent().size(), 3u);
    // One change for on and one for off. Neither the positions nor the time without a token count
    // as a change.
    ASSERT_EQ(changes.size(), 2);
}

TEST_F(LiveLocationTest, TheEffectiveStateIsToldWhenSharingCannotRun)
{
    QSignalSpy changes(&live(), &LiveLocation::sharingChanged);
    // Refused permission: the switch is stored, but nothing is shared and
    // the reason is known.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Denied;
    await(live().switchLiveLocationTracking(true));
    EXPECT_TRUE(stored());
    EXPECT_FALSE(live().isSharing());
    EXPECT_FALSE(live().stopReason().isEmpty());
    position->deliver(at(1, 1));
    EXPECT_TRUE(sent().empty());

    // A stream error stops the sharing and says so.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Granted;
    // The switch is already stored as on, yet switching it on again tries anew, now with the
    // permission.
    await(live().switchLiveLocationTracking(true));
    ASSERT_TRUE(live().isSharing());
    // Emitted straight from the fake source, as a failing position stream would do.
    Q_EMIT position->updateFailed(QStringLiteral("timeout"));
    EXPECT_FALSE(live().isSharing());
    EXPECT_EQ(live().stopReason(), QStringLiteral("timeout"));
    // One change for the start and one for the error. The refused attempt went from off to off and
    // told nobody.
    EXPECT_EQ(changes.size(), 2);

    // close(): off and stored off; the next sign-in reads the stored switch again.
    await(live().switchLiveLocationTracking(true));
    live().close();
    EXPECT_FALSE(live().isSharing());
    EXPECT_FALSE(stored());
    // The stored switch is off after close(), so initialize() starts nothing.
    await(live().initialize());
    EXPECT_FALSE(live().isSharing());
    // Must come before the switch is set below, because close() itself stores off and would undo
    // it.
    live().close();
    Registry::instance().applicationService().setLiveLocationTracking(true);
    await(live().initialize());
    EXPECT_TRUE(live().isSharing());
}

TEST_F(LiveLocationTest, TheSettingsSwitchShowsWhetherThePositionIsSharedNow)
{
    // The restart further down waits on this clock, so the test can jump ahead instead of
    // sleeping.
    useFakeClock(1765432100000LL);
    window->resize(800, 600);
    auto *row = new LiveLocationSwitch(navigator->currentPage());
    row->setGeometry(16, 80, 420, 80);
    row->show();
    QCoreApplication::processEvents();
    // Asks whether the note would show within the row, whatever the state of the windows around
    // it.
    auto noteShown = [&] { return row->note()->isVisibleTo(row); };
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_FALSE(noteShown());

    // Refused permission: asked for, stored, but the switch reads off and says why.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Denied;
    row->toggle()->click();
    // The click starts a task that asks for the permission, so the note appears only once events
    // have run.
    ASSERT_TRUE(waitFor(noteShown));
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_TRUE(stored());
    EXPECT_TRUE(row->note()->text().contains(QStringLiteral("no location permission")))
        << row->note()->text().toStdString();

    // Granted: on and shared; the window shows the indicator.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Granted;
    row->toggle()->click();
    ASSERT_TRUE(waitFor([&] { return live().isSharing(); }));
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_FALSE(noteShown());
    LiveLocationIndicator::attach(window.get());
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("maps-live-location"));

    // A quiet position stream fails: off with the reason, and after a while
    // sharing that is still asked for starts again by itself.
    Q_EMIT position->updateFailed(QStringLiteral("position error 3"));
    EXPECT_FALSE(live().isSharing());
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_TRUE(noteShown());
    // The indicator may leave the window later than the state changes, hence the wait.
    EXPECT_TRUE(waitFor([&] { return window->findChild<LiveLocationIndicator *>() == nullptr; }));
    kxtest::screenshotThemes(row, QStringLiteral("maps-live-location-stopped"));
    // The stored switch is still on after the failure, and that is what lets the sharing return
    // once this time has passed.
    Clock::advance(LiveLocation::kRestartAfter);
    ASSERT_TRUE(waitFor([&] { return live().isSharing(); }));
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_FALSE(noteShown());
    position->deliver(at(1, 1));
    EXPECT_EQ(sent().size(), 1u);

    // Off by the switch: no restart after a later failure.
    row->toggle()->click();
    ASSERT_TRUE(waitFor([&] { return !live().isSharing(); }));
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(noteShown());
    // The same jump that restarted the sharing above must now do nothing, since the user switched
    // it off.
    Clock::advance(LiveLocation::kRestartAfter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(live().isSharing());
}

TEST_F(LiveLocationTest, AServerRequestOnlyAsksAndTheIndicatorShowsSharing)
{
    ServerEventScreens screens;
    // Refusing comes first, so the second round starts with nothing shared, and agreeing last
    // leaves the sharing on for the checks after the loop.
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        screens.switchLiveLocationTracking(true);
        ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) != nullptr; }));
        // While the question is open nothing may be shared, even if a position arrives.
        EXPECT_FALSE(live().isSharing());
        position->deliver(at(1, 1));
        EXPECT_TRUE(sent().empty());
        auto *button =
            topDialog(window.get())
                ->findChild<QWidget *>(agree ? QStringLiteral("kxDialogConfirm") : QStringLiteral("kxDialogClose"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) == nullptr; }));
        // The dialog is gone, but the code that waits for its answer may still need a turn of the
        // event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(live().isSharing(), agree);
        EXPECT_EQ(window->findChild<LiveLocationIndicator *>() != nullptr, agree);
    }
    auto *indicator = window->findChild<LiveLocationIndicator *>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());
    // Already sharing: no second question.
    screens.switchLiveLocationTracking(true);
    // Gives a wrongly opened dialog the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(topDialog(window.get()), nullptr);
    // The indicator's button stops it, and the indicator goes.
    QTest::mouseClick(indicator->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return window->findChild<LiveLocationIndicator *>() == nullptr; }));
    EXPECT_FALSE(live().isSharing());
    EXPECT_FALSE(stored());
}

} // namespace
