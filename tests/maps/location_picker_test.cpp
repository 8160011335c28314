// The location picker opened as callers open it: a dialog over the window
// (also through the seam the screens ask), the result of its check button,
// the switch, search and distance.
#include "maps_fixture.h"

#include "platform/dialogs.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/widgets/map/location_map_picker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWheelEvent>
#include <functional>

using namespace kx;
using namespace mapstest;

namespace {

// Opens the picker as a dialog over the test window, acts on it as a user would and awaits the
// place it returns. Every test goes through opened(), which keeps the running task in `answer`,
// waits for the dialog and hands back the picker inside it; result() then collects the outcome
// after the check button is clicked. The device position comes from setDevice(), so a test decides
// whether the picker has a point to begin with. Only one picker is open at a time, because
// `answer` and topDialog() each refer to a single one.
const LatLng kMarienplatz{48.1374, 11.5755};
const QString kMarienplatzAddress = QStringLiteral("Marienplatz, Altstadt, München, Bayern, 80331, Deutschland");

class LocationPickerTest : public MapsFixture {
protected:
    // Opens the picker; `answer` completes with its result.
    map::LocationPicker *open(const LocationPickerOptions &options)
    {
        return opened(LocationMapPicker::open(navigator->currentPage(), options));
    }
    // Gives null when no dialog appears or the picker does not become ready, so callers assert on
    // the pointer before using it.
    map::LocationPicker *opened(QCoro::Task<std::optional<PickedLocation>> task)
    {
        // The task must outlive this call, since it completes only when the dialog is answered.
        // Opening another picker replaces it.
        answer = std::make_unique<QCoro::Task<std::optional<PickedLocation>>>(std::move(task));
        if (!waitFor([&] { return topDialog(window.get()) != nullptr; })) return nullptr;
        auto *picker = topDialog(window.get())->findChild<map::LocationPicker *>();
        if (!picker || !waitFor([&] { return picker->isReady(); })) return nullptr;
        QCoreApplication::processEvents();
        return picker;
    }
    // Collects the answer once per opened picker, because awaiting moves the task out. If none
    // arrives in time, it returns the marker (-1, -1, "no answer") and not an empty optional, so a
    // hanging dialog cannot pass for a picker that gave nothing.
    std::optional<PickedLocation> result()
    {
        if (!waitFor([&] { return answer->isReady(); })) return PickedLocation{-1, -1, QStringLiteral("no answer")};
        return kxtest::await(std::move(*answer));
    }
    std::unique_ptr<QCoro::Task<std::optional<PickedLocation>>> answer;
};

TEST_F(LocationPickerTest, CheckGivesThePointWithItsAddressAndCloses)
{
    setDevice(kMarienplatz);
    LocationPickerOptions options;
    options.showSearch = true;
    map::LocationPicker *picker = open(options);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->chosenPoint(), kMarienplatz); // the device position, pre-placed
    EXPECT_EQ(picker->map()->camera().center, kMarienplatz);
    // A point known at opening is shown close up, at zoom 16.
    EXPECT_DOUBLE_EQ(picker->map()->camera().zoom, 16);
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    const auto picked = result();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->latitude, kMarienplatz.latitude);
    EXPECT_EQ(picked->longitude, kMarienplatz.longitude);
    EXPECT_EQ(picked->address, kMarienplatzAddress);
    // The task can complete before the dialog has left the window, so its going is waited for.
    EXPECT_TRUE(waitFor([&] { return topDialog(window.get()) == nullptr; }));
}

// The seam the screens ask opens the views' picker once the app is wired,
// with its search box, at the point it is given; nothing before.
TEST_F(LocationPickerTest, TheDesktopSeamOpensThePickerOnceWired)
{
    setDevice(kMarienplatz);
    // Drops whatever picker was set before, so the first call meets an unwired seam.
    LocationPicker::reset();
    const PickedLocation start{48.2, 11.6, {}};
    // Before wiring, the task completes with no place and no dialog is opened.
    EXPECT_FALSE(kxtest::await(LocationPicker::instance().pickLocation(navigator->currentPage(), start)));
    EXPECT_EQ(topDialog(window.get()), nullptr);

    wireApp();
    map::LocationPicker *picker = opened(LocationPicker::instance().pickLocation(navigator->currentPage(), start));
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->searchBox(), nullptr);
    EXPECT_TRUE(picker->searchBox()->isVisibleTo(picker));
    // The given point differs from the device position, so this shows that the given one wins.
    EXPECT_EQ(picker->chosenPoint(), (LatLng{48.2, 11.6}));
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    const auto picked = result();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->latitude, 48.2);
    EXPECT_EQ(picked->longitude, 11.6);
}

TEST_F(LocationPickerTest, SwitchedOffStaysOffUntilTheUserSwitchesItOn)
{
    setDevice(kMarienplatz);
    struct Case {
        const char *name;
        bool initiallyOff;
        bool switchOn;                  // the user turns the switch on
        bool switchOff;                 // the user turns the switch off
        bool tap;                       // the user taps the map
        std::optional<LatLng> expected; // (0, 0, "") when none
    };
    // Off confirms as (0, 0) with an empty address, on confirms the point. A tap both chooses a
    // point and turns the switch on; its expected point depends on the map's view and is worked
    // out in the loop.
    const Case cases[] = {
        {"kept off on a plain confirm", true, false, false, false, std::nullopt},
        {"switched on by the user", true, true, false, false, kMarienplatz},
        {"switched off by the user", false, false, true, false, std::nullopt},
        {"a tap switches it on", true, false, false, true, std::nullopt /* the tapped point */},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationPickerOptions options;
        options.showSearch = true;
        options.showSwitch = true;
        options.initiallyOff = c.initiallyOff;
        // A point is given in every case, so an empty answer comes from the switch and not from a
        // missing position.
        options.longitude = 11.5755;
        options.latitude = 48.1374;
        map::LocationPicker *picker = open(options);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->isSwitchedOff(), c.initiallyOff);
        EXPECT_EQ(picker->locationSwitch()->isChecked(), !c.initiallyOff);
        // Off also takes the map's controls away: there is no navigation and the wheel does not
        // zoom.
        EXPECT_EQ(picker->navigation() != nullptr, !c.initiallyOff);
        EXPECT_EQ(picker->map()->wheelZoom(), !c.initiallyOff);
        // The switch toggles, so turning it on and turning it off are the same single click from
        // different starting states. No case sets both flags.
        if (c.switchOn) picker->locationSwitch()->click();
        if (c.switchOff) picker->locationSwitch()->click();
        std::optional<LatLng> expected = c.expected;
        if (c.tap) {
            // Read before the tap, while the camera is still the one the tap will meet.
            expected = picker->map()->pointAt(QPointF(300, 300));
            QTest::mouseClick(picker->map(), Qt::LeftButton, {}, QPoint(300, 300));
            EXPECT_TRUE(picker->locationSwitch()->isChecked());
        }
        QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
        const auto picked = result();
        // Confirming while switched off still gives a value; it is the coordinates inside that are
        // zero.
        ASSERT_TRUE(picked.has_value());
        if (!expected) {
            EXPECT_EQ(picked->latitude, 0.0);
            EXPECT_EQ(picked->longitude, 0.0);
            EXPECT_EQ(picked->address, QString());
        } else {
            EXPECT_NEAR(picked->latitude, expected->latitude, 1e-9);
            EXPECT_NEAR(picked->longitude, expected->longitude, 1e-9);
        }
        // The next round looks for the top dialog, so the old one has to be gone or it would be
        // found instead.
        ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) == nullptr; }));
    }
}

TEST_F(LocationPickerTest, GivenPointsTapsAndReadOnly)
{
    // Without a device position, the only points are those the options or the user give.
    setDevice(std::nullopt);
    // (0, 5) is a point: only (0, 0) is none.
    LocationPickerOptions given;
    given.longitude = 5;
    given.latitude = 0;
    map::LocationPicker *picker = open(given);
    ASSERT_NE(picker, nullptr);
    // A latitude of 0 alone does not make the point count as missing; both coordinates have to be
    // zero.
    EXPECT_EQ(picker->chosenPoint(), (LatLng{0, 5}));
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    auto picked = result();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->longitude, 5.0);
    EXPECT_EQ(picked->address, QString()); // nothing there to name

    // No point and no device: the check gives nothing and the dialog stays.
    picker = open(LocationPickerOptions{});
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->chosenPoint().has_value());
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    // Lets the click take full effect, so that an answer given by mistake would be seen.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer->isReady());
    EXPECT_NE(topDialog(window.get()), nullptr);
    // A tap chooses the point.
    const LatLng tapped = picker->map()->pointAt(QPointF(200, 250));
    QTest::mouseClick(picker->map(), Qt::LeftButton, {}, QPoint(200, 250));
    EXPECT_EQ(picker->chosenPoint(), tapped);
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    picked = result();
    ASSERT_TRUE(picked.has_value());
    // The same dialog that refused the first check now answers, because a point has been chosen.
    EXPECT_NEAR(picked->latitude, tapped.latitude, 1e-9);

    // Read-only: taps change nothing; the check gives the device position.
    setDevice(kMarienplatz);
    LocationPickerOptions readOnly;
    readOnly.readOnly = true;
    picker = open(readOnly);
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->map(), Qt::LeftButton, {}, QPoint(100, 100));
    // The tap at (100, 100) leaves the device position chosen.
    EXPECT_EQ(picker->chosenPoint(), kMarienplatz);
    QTest::mouseClick(picker->checkButton(), Qt::LeftButton);
    picked = result();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->address, kMarienplatzAddress);
}

TEST_F(LocationPickerTest, SearchWaitsForThePauseAndMovesOnlyTheCamera)
{
    // The search waits on this clock, so the test controls the pause to the millisecond.
    useFakeClock(1765432100000LL);
    setDevice(kMarienplatz);
    LocationPickerOptions options;
    options.showSearch = true;
    map::LocationPicker *picker = open(options);
    ASSERT_NE(picker, nullptr);
    // Each text arrives 599 ms after the one before and starts the wait over. The three rounds add
    // up to 1797 ms, well past the 600 ms pause, and still nothing is asked.
    for (const char *text : {"Bro", "Broad", "Broadway"}) {
        picker->searchBox()->setText(QString::fromLatin1(text));
        Clock::advance(std::chrono::milliseconds(599));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(es().geocodeRequests.filter(QStringLiteral("/geo/search")).isEmpty());
    // The 600th millisecond since "Broadway" was typed sets off the search.
    Clock::advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return picker->map()->camera().center != kMarienplatz; }));
    const QStringList searches = es().geocodeRequests.filter(QStringLiteral("/geo/search"));
    // One request for the final text; "Bro" and "Broad" were never sent.
    ASSERT_EQ(searches.size(), 1);
    EXPECT_TRUE(searches.first().endsWith(QLatin1String("q=Broadway")));
    EXPECT_NEAR(picker->map()->camera().center.latitude, 40.7127, 1e-6);
    // The camera went to the place found, but the point to be returned stays where it was.
    EXPECT_EQ(picker->chosenPoint(), kMarienplatz);

    // A place that is not found leaves the camera.
    const map::Camera before = picker->map()->camera();
    picker->searchBox()->setText(QStringLiteral("Atlantis"));
    Clock::advance(std::chrono::milliseconds(600));
    // The camera is expected to stay, so there is no movement to wait for; the second request is
    // the sign that the search ran.
    ASSERT_TRUE(waitFor([&] { return es().geocodeRequests.filter(QStringLiteral("/geo/search")).size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->map()->camera().center, before.center);
}

TEST_F(LocationPickerTest, DistanceSliderAndCircle)
{
    setDevice(kMarienplatz);
    LocationPickerOptions options;
    options.showSearch = true;
    options.showDistance = true;
    options.initialDistance = 5;
    options.title = QStringLiteral("Search by location");
    map::LocationPicker *picker = open(options);
    ASSERT_NE(picker, nullptr);
    QSignalSpy chosen(picker, &map::LocationPicker::distanceChosen);
    EXPECT_EQ(picker->distanceText()->text(), QStringLiteral("Distance: 5.0 (km)"));
    // The circle fills the map: its east and west edges inside, near the sides.
    const QPointF east = picker->map()->screenPoint(map::destination(kMarienplatz, 90, 5000));
    // The circle's centre is at half the width, so an edge beyond 0.6 means its radius covers more
    // than a tenth of the map. The upper bound leaves one pixel for rounding.
    EXPECT_GT(east.x(), picker->map()->width() * 0.6);
    EXPECT_LT(east.x(), picker->map()->width() + 1);
    // The tiles must have arrived before the screenshots, or the pictures would differ from run to
    // run.
    ASSERT_TRUE(tilesSettled(picker->map()));
    kxtest::screenshotThemes(topDialog(window.get()), QStringLiteral("maps-picker-circle"));

    struct Case {
        int value;
        const char *text;
    };
    for (const Case c : {Case{12, "Distance: 12.0 (km)"}, Case{0, "Distance: 0.0 (km)"}}) {
        // Pressing, moving and letting go imitates a drag, which reports its value on release.
        picker->distanceSlider()->setSliderDown(true);
        picker->distanceSlider()->setValue(c.value);
        picker->distanceSlider()->setSliderDown(false);
        EXPECT_EQ(picker->distance(), c.value);
        EXPECT_EQ(picker->distanceText()->text(), QLatin1String(c.text));
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(chosen.last().first().toDouble(), double(c.value));
    }
    // One report for each of the two drags, and none for the initial distance.
    EXPECT_EQ(chosen.size(), 2);
}

// Keys, the wheel and a click on the track set the distance at once and each
// reports it once; a drag follows along in the row and reports once, when let go.
TEST_F(LocationPickerTest, EveryWayOfSettingTheDistanceReportsIt)
{
    setDevice(kMarienplatz);
    LocationPickerOptions options;
    options.showDistance = true;
    options.initialDistance = 10;
    map::LocationPicker *picker = open(options);
    ASSERT_NE(picker, nullptr);
    QSlider *slider = picker->distanceSlider();
    QSignalSpy chosen(picker, &map::LocationPicker::distanceChosen);
    struct Case {
        const char *name;
        std::function<void()> act;
        int value;
    };
    // The cases build on each other, so their order matters: 10, then 11 (one step), 1 (a page of
    // 10 down), 100 (the end), 97 (the wheel), 87 (a page of 10 down by the track) and 20 (the
    // drag).
    const Case cases[] = {
        {"right arrow", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 11},
        {"page down", [&] { QTest::keyClick(slider, Qt::Key_PageDown); }, 1},
        {"end", [&] { QTest::keyClick(slider, Qt::Key_End); }, 100},
        {"wheel",
         [&] {
             const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
             // An angle of -120 is one notch towards the user. It moves the slider by three single
             // steps, from 100 to 97.
             QWheelEvent wheel(at, slider->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(slider, &wheel);
         },
         97},
        {"click on the track", [&] { QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(4, slider->height() / 2)); },
         87},
        {"drag",
         [&] {
             slider->setSliderDown(true);
             // The text follows every value while the handle is held, as in "Distance: 60.0 (km)",
             // although nothing has been reported yet.
             for (int v : {60, 40, 20}) {
                 slider->setValue(v);
                 EXPECT_EQ(picker->distanceText()->text(), QStringLiteral("Distance: %1.0 (km)").arg(v));
             }
             EXPECT_EQ(chosen.size(), 0);
             slider->setSliderDown(false);
         },
         20},
    };
    for (const Case &c : cases) {
        // Starts the count afresh, so the single report checked below belongs to this case.
        chosen.clear();
        c.act();
        EXPECT_EQ(slider->value(), c.value) << c.name;
        EXPECT_EQ(picker->distance(), c.value) << c.name;
        ASSERT_EQ(chosen.size(), 1) << c.name;
        EXPECT_EQ(chosen.first().first().toDouble(), double(c.value)) << c.name;
    }
}

} // namespace
