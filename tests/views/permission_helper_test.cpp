/*
 * Runs the permission flow end to end against a fake service, clicking through the explanation
 * dialog as a user would. A test sets a status on the fake, starts a request, answers the dialog
 * while the returned task is pending, and then waits for the task's bool. The registry works with
 * a raw pointer to the service, so whichever service is registered has to stay alive while
 * requests use it. The last tests check the key names and the desktop service without the fixture.
 */
#include "helpers/permission_helper.h"
#include "registry.h"
#include "ui_fixture.h"

#include <QPushButton>

using namespace kx;

namespace {

class PermissionTest : public UiTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first. The fake is then registered by raw pointer, and the
        // shared pointer in the fixture is what keeps it alive.
        UiTest::SetUp();
        fake = std::make_shared<FakePermissionService>();
        Registry::instance().setPermissions(fake.get());
    }
    void TearDown() override
    {
        // The helper's state is static. A location check installed by a test captures that test's
        // locals by reference, so it must not survive into the next test.
        PermissionHelper::reset();
        UiTest::TearDown();
    }
    std::shared_ptr<FakePermissionService> fake;
};

} // namespace

TEST_F(PermissionTest, PathsThroughTheExplanationDialog)
{
    // NoDialog means that the request has to settle without asking the user at all; the other two
    // name the button that is clicked.
    enum Answer { NoDialog, Ok, Close };
    struct Case {
        PermissionStatus status;
        Answer answer;
        // Status the fake reports once it has been asked. With nullopt the fake is left with its
        // own answer.
        std::optional<PermissionStatus> afterRequest;
        bool expected;
        size_t requests;
        int settingsOpened;
    };
    // Close gives false with no request and no trip to the settings. Ok on Denied sends one
    // request, and its outcome is the result. Ok on PermanentlyDenied opens the settings once and
    // still gives false: that row prepares Granted as the answer, but with 0 requests nobody ever
    // gets it.
    const Case cases[] = {
        {PermissionStatus::Granted, NoDialog, std::nullopt, true, 0, 0},
        {PermissionStatus::Denied, Close, std::nullopt, false, 0, 0},
        {PermissionStatus::Denied, Ok, PermissionStatus::Granted, true, 1, 0},
        {PermissionStatus::Denied, Ok, PermissionStatus::Denied, false, 1, 0},
        {PermissionStatus::Restricted, Ok, std::nullopt, false, 1, 0},
        {PermissionStatus::PermanentlyDenied, Ok, PermissionStatus::Granted, false, 0, 1},
        {PermissionStatus::PermanentlyDenied, Close, std::nullopt, false, 0, 0},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i++);
        // A new fake for each row starts the request list and the settings counter from nothing.
        // Replacing it releases the previous fake, so the registry is pointed at the new one
        // before anything is requested.
        fake = std::make_shared<FakePermissionService>();
        Registry::instance().setPermissions(fake.get());
        fake->statuses[DevicePermission::Camera] = c.status;
        if (c.afterRequest) fake->afterRequest[DevicePermission::Camera] = *c.afterRequest;

        // The task is kept and not awaited here, because the dialog needs a click from this same
        // thread; waiting now would never end. The helper is a temporary that is gone after this
        // statement, so the pending task must not depend on it.
        auto result = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Camera);
        if (c.answer == NoDialog) {
            EXPECT_EQ(dialog(), nullptr);
        } else {
            ASSERT_NE(dialog(), nullptr);
            // Not dismissible from outside.
            QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(2, 2));
            QTest::keyClick(dialog(), Qt::Key_Escape);
            // Neither the click near the corner nor Escape may settle the request, since the
            // button click below still needs the dialog.
            ASSERT_NE(dialog(), nullptr);
            click(inDialog(c.answer == Ok ? "kxPermissionOk" : "kxPermissionClose"));
        }
        // waitFor runs the event loop until the coroutine has finished. The counters are read only
        // after that, when the request or the settings call has already happened.
        EXPECT_EQ(QCoro::waitFor(std::move(result)), c.expected);
        EXPECT_EQ(fake->requested.size(), c.requests);
        EXPECT_EQ(fake->settingsOpened, c.settingsOpened);
        // Lets events left over from closing the dialog run, so that the check below and the next
        // row don't find the old one.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(PermissionTest, DialogShowsTranslatedTextsOrTheKeys)
{
    fake->statuses[DevicePermission::Microphone] = PermissionStatus::Denied;
    auto result = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Microphone);
    ASSERT_NE(dialog(), nullptr);
    // No localisation loaded: the keys themselves, buttons in upper case.
    EXPECT_EQ(inDialog<QLabel>("kxPermissionTitle")->text(), "permission_microphone_title");
    EXPECT_EQ(inDialog<QLabel>("kxPermissionDescription")->text(), "permission_microphone_desc");
    EXPECT_EQ(inDialog<QPushButton>("kxPermissionOk")->text(), "OK");
    EXPECT_EQ(inDialog<QPushButton>("kxPermissionClose")->text(), "CLOSE");
    EXPECT_NE(inDialog("kxLogo"), nullptr);
    click(inDialog("kxPermissionClose"));
    EXPECT_FALSE(QCoro::waitFor(std::move(result)));
    // The first dialog has to be gone before the second opens, or the lookup by object name could
    // hit the old title label.
    QCoreApplication::processEvents();

    // The localisation is made current before the second dialog is built, so its title is the
    // translated text and not the key.
    KxLocalization::setCurrent(QCoro::waitFor(KxLocalizationDelegate::load("en")));
    auto again = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::SystemAlertWindow);
    EXPECT_EQ(inDialog<QLabel>("kxPermissionTitle")->text(), "Show over other apps");
    click(inDialog("kxPermissionClose"));
    // The result doesn't matter here, but the task is run to its end so that no coroutine is left
    // pending on the page.
    QCoro::waitFor(std::move(again));
}

TEST_F(PermissionTest, LocationConsentGoesThroughTheLocationCheck)
{
    fake->statuses[DevicePermission::Location] = PermissionStatus::Denied;
    // The service would grant if it were asked. A false result together with an empty request list
    // therefore shows that the location check alone decided.
    fake->afterRequest[DevicePermission::Location] = PermissionStatus::Granted;
    int asked = 0;
    bool servicesOn = false;
    // The check reads servicesOn at the time it is called, so flipping the variable later changes
    // the answer without installing a new check. Both captured locals outlive the two tasks.
    PermissionHelper::setLocationPermissionCheck([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return servicesOn;
    });
    auto off = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Location);
    click(inDialog("kxPermissionOk"));
    EXPECT_FALSE(QCoro::waitFor(std::move(off)));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fake->requested.empty());
    QCoreApplication::processEvents();

    servicesOn = true;
    // This entry takes no page and nothing is clicked, so it goes straight to the check; the count
    // moves from 1 to 2.
    EXPECT_TRUE(QCoro::waitFor(PermissionHelper().requestAskPermission(PermissionType::Location)));
    EXPECT_EQ(asked, 2);
}

TEST_F(PermissionTest, ErrorsAnswerFalse)
{
    class Failing : public FakePermissionService {
        QCoro::Task<PermissionStatus> status(DevicePermission) override
        {
            throw KxException("platform failure");
            // Never reached, but the co_return makes this function a coroutine. The exception is
            // therefore stored in the task and comes out where the helper awaits it, not at the
            // call.
            co_return PermissionStatus::Denied;
        }
    };
    auto failing = std::make_shared<Failing>();
    Registry::instance().setPermissions(failing.get());
    // Awaited directly, with no click in between: the failure has to end the request before any
    // dialog opens, or this would wait forever.
    EXPECT_FALSE(QCoro::waitFor(PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Photo)));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(PermissionTest, TheDesktopExplainsTheLocationOnlyUntilItIsAgreed)
{
    DesktopPermissionService desktop;
    Registry::instance().setPermissions(&desktop);
    // The location may already be granted when the test starts. Then no first dialog is due, and
    // only the second request is checked.
    if (QCoro::waitFor(desktop.status(DevicePermission::Location)) != PermissionStatus::Granted) {
        auto first = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Location);
        ASSERT_NE(dialog(), nullptr);
        click(inDialog("kxPermissionOk"));
        EXPECT_TRUE(QCoro::waitFor(std::move(first)));
        // Clears the first dialog away, so the check for no dialog below speaks about the second
        // request only.
        QCoreApplication::processEvents();
    }
    // The next ask, as the sign-up's location step makes after its form's.
    auto second = PermissionHelper().requestPermission(navigator->currentPage(), PermissionType::Location);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    // The desktop service lives on this function's stack, so the registry goes back to the
    // fixture's fake before it is destroyed.
    Registry::instance().setPermissions(fake.get());
}

TEST(PermissionType, NamesAndKeys)
{
    EXPECT_EQ(toString(PermissionType::SystemAlertWindow), "PermissionType.SystemAlertWindow");
    // The key is not a mechanical conversion of the enum name: SystemAlertWindow becomes
    // alert_system_window, with the words in another order.
    EXPECT_EQ(PermissionHelper::titleKey(PermissionType::SystemAlertWindow), "permission_alert_system_window_title");
    EXPECT_EQ(PermissionHelper::descriptionKey(PermissionType::ManageExternalStorage),
              "permission_manage_external_storage_desc");
}

TEST(DesktopPermissions, ContactsUnavailableOthersGranted)
{
    DesktopPermissionService desktop;
    // Only "not Granted" is required, which leaves open the kind of refusal the desktop gives for
    // contacts.
    EXPECT_NE(QCoro::waitFor(desktop.request(DevicePermission::Contacts)), PermissionStatus::Granted);
    EXPECT_EQ(QCoro::waitFor(desktop.status(DevicePermission::Camera)), PermissionStatus::Granted);
    EXPECT_EQ(QCoro::waitFor(desktop.status(DevicePermission::Storage)), PermissionStatus::Granted);
    EXPECT_FALSE(desktop.openAppSettings());
}

TEST(DesktopPermissions, LocationAgreedOnceStaysAgreed)
{
    DesktopPermissionService desktop;
    // This machine has no position service: the place is still picked on a map.
    EXPECT_EQ(QCoro::waitFor(desktop.request(DevicePermission::Location)), PermissionStatus::Granted);
    // The status is asked on the same object after the request, so it checks that the agreement is
    // remembered and not merely returned once.
    EXPECT_EQ(QCoro::waitFor(desktop.status(DevicePermission::Location)), PermissionStatus::Granted);
}
