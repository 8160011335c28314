// The object actions that open the real share chooser and the map pages over
// a window with the app's routes: a share to a contact as a person does it,
// and the location page by rights.
#include "share_fixture.h"

#include "../common/screenshots.h"
#include "blocs/object/object_swipe_action_bloc.h"
#include "config/config.h"
#include "platform/permissions.h"
#include "providers/location_provider.h"
#include "spawn.h"
#include "views/widgets/map/location_map_picker.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/map/map_widget.h"

#include <QCheckBox>

namespace kxtest {
namespace {

// Runs an object action as a coroutine in the background, so that the test body can find the page
// it opens, work it and close it. SetUp points the map, location and permission services at fakes,
// and TearDown puts them back. Both tests take the same path: start() launches the action, a wait
// finds the page, the test answers or closes it, and the running flag turns false when the action
// has returned. That last wait must come before a test ends, because the coroutine holds pointers
// to the fixture's members.
class ActionScreensTest : public ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested here before server is used.
        if (HasFatalFailure()) return;
        // The map's tiles from the stand-in server, the device at a known place.
        const QString base = QStringLiteral("https://%1/").arg(server->hostAndPort());
        // The tile address is a static shared by the whole process, so its old value is kept for
        // TearDown.
        tileUrl = kx::Config::osmTemplateUrl;
        // The braces are placeholders for the map to fill in; arg() has already replaced %1 in
        // base and leaves them alone.
        kx::Config::osmTemplateUrl = base + QStringLiteral("tiles/{z}/{x}/{y}.png");
        kx::LocationProvider::setIpServiceUrl(QUrl(base + QStringLiteral("json")));
        kx::LocationProvider::setGeocoder(std::make_shared<kx::WebGeocoder>(QUrl(base + QStringLiteral("geo/"))));
        position = std::make_shared<kx::FakePositionSource>();
        kx::GeoPosition here;
        here.point = kx::map::LatLng{1.52, 2.49};
        position->position = here;
        kx::LocationProvider::setPositionSource(position);
        permissions.statuses[kx::DevicePermission::Location] = kx::PermissionStatus::Granted;
        // The registry is given a raw pointer to a member of this fixture, which is why TearDown
        // takes it back before the fixture goes.
        registry().setPermissions(&permissions);
    }
    void TearDown() override
    {
        registry().setPermissions(nullptr);
        kx::LocationProvider::reset();
        kx::Config::osmTemplateUrl = tileUrl;
        ShareFixture::TearDown();
    }

    // Runs the action from the current page without waiting for it.
    void start(kx::ActionType action, kx::ObjectModelPtr object)
    {
        // Set before the spawn: a coroutine can run to its end inside the call, and setting the
        // flag afterwards would then hide that it had finished.
        running = true;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement, before the coroutine resumes.
        kx::spawn(window.get(),
                  [](kx::ObjectSwipeActionBloc *h, QWidget *at, kx::ActionType a, kx::ObjectModelPtr o,
                     bool *flag) -> QCoro::Task<> {
                      const QList<kx::ObjectModelPtr> selection{o};
                      co_await h->swipeAction(at, a, selection, o);
                      *flag = false;
                  }(&host, here(), action, std::move(object), &running));
    }

    // Waits until the open dialog layer holds a widget of type W and returns it, or null if the
    // wait runs out, so callers test the result before they use it.
    template <typename W>
    W *openPage()
    {
        W *found = nullptr;
        waitFor([&] {
            kx::DialogLayer *layer = dialog();
            return layer && (found = layer->findChild<W *>()) != nullptr;
        });
        return found;
    }

    // The coroutine works on this object by address, so it has to outlive each action started.
    kx::ObjectActionBloc host;
    bool running = false;
    QString tileUrl;
    std::shared_ptr<kx::FakePositionSource> position;
    kx::FakePermissionService permissions;
};

TEST_F(ActionScreensTest, ShareToAContactOpensTheObjectWithSharedSuccess)
{
    const auto garden = objects().get(kShareGarden);
    ASSERT_TRUE(garden);
    start(kx::ActionType::Share, garden);
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    EXPECT_FALSE(chooserRow(chooser, QStringLiteral("Garden"))); // the shared object is no destination
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("action-share-chooser")));
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Bob")));
    confirmChooser(chooser);
    // The flag tells that the action has returned; the object page is waited for separately, as it
    // need not be on top at that moment.
    ASSERT_TRUE(waitFor([&] { return !running; }));
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String("/object_view"); }));
    // The page shows the object that was shared, not the contact it was shared with.
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectID")).toString(), kShareGarden);
    EXPECT_EQ(toastText(), QStringLiteral("Shared success"));
}

TEST_F(ActionScreensTest, LocationShowsThePickerToTheOwnerAndTheMapToAVisitor)
{
    const auto garden = objects().get(kShareGarden);
    ASSERT_TRUE(garden);
    start(kx::ActionType::Location, garden);
    kx::LocationMapPicker *picker = openPage<kx::LocationMapPicker>();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->picker()->locationSwitch(), nullptr);
    EXPECT_FALSE(picker->picker()->isSwitchedOff()); // the object has a place
    // Tiles load and fade in over time, so the picture waits until none is pending and the fade is
    // over; otherwise the screenshots would differ between runs.
    EXPECT_TRUE(waitFor([&] {
        return picker->picker()->isReady() && !picker->picker()->isLoading()
               && picker->picker()->map()->pendingTiles() == 0 && !picker->picker()->map()->isFading();
    }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("action-location-picker")));
    // The action is still running while its page is open, and closing the page lets it end. The
    // second action reuses the same flag, so the first has to be over by then.
    kx::closeDialog(picker);
    ASSERT_TRUE(waitFor([&] { return !running; }));

    const QString bobShop = QStringLiteral("b3000000-0000-4000-8000-000000000003"); // Bob's, public
    // The shop is fetched first, so that the plain get() below finds it.
    await(objects().getLazyObject(bobShop));
    const auto shop = objects().get(bobShop);
    ASSERT_TRUE(shop);
    start(kx::ActionType::Location, shop);
    kx::LocationView *view = openPage<kx::LocationView>();
    ASSERT_NE(view, nullptr);
    // A visitor must not be given the editing page, so the picker's absence is checked as well as
    // the view's presence.
    EXPECT_EQ(dialog()->findChild<kx::LocationMapPicker *>(), nullptr);
    EXPECT_TRUE(waitFor([&] {
        // The device position is part of the picture too, so it is awaited along with the tiles.
        return view->devicePosition().has_value() && !view->isLoading() && view->map()->pendingTiles() == 0
               && !view->map()->isFading();
    }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("action-location-readonly")));
    kx::closeDialog(view);
    ASSERT_TRUE(waitFor([&] { return !running; }));
}

} // namespace
} // namespace kxtest
