// The PIN screens as a person uses them, against the stand-in server: the
// forgotten PIN from the lock screen to home, and the PIN change of the
// settings in its three steps.
#include "app_fixture.h"

#include "endpoint_handlers.h"

#include "blocs/pin/pin_bloc.h"
#include "helpers/routes.h"
#include "platform/overlay.h"
#include "providers/api/endpoint_guid.h"
#include "screenshots.h"
#include "spawn.h"
#include "test_util.h"
#include "views/screens/forgot_pin_screen.h"
#include "views/screens/profile_change_pin_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/widgets/code_field/otp_code_model.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "registry.h"

#include <QLabel>
#include <QPushButton>

using namespace kxtest;
using namespace kx;

namespace {

// Six digits, because the PIN fields submit on the sixth: five digits send no request in the step
// test. Every "nothing changed" check compares against this value.
constexpr const char *kPin = "123456";
// Four digits for the same reason: the recovery field sends its request on the fourth. It must
// differ from the "0000" that the tests enter as the wrong code.
constexpr const char *kCode = "4711";

// Drives the PIN pages by key and mouse through the real app root. Each test calls start() first,
// waits for a page with page<T>(), types into it, then checks the toast, the route stack and the
// state the server holds. One user, Ann, is described twice, on the server in SetUp() and in the
// restored sign-in by ann(), and the two must agree.
class PinScreens : public AppFixture {
protected:
    // The base SetUp() has to run first, since the lines after it already use its server and user
    // id.
    void SetUp() override
    {
        AppFixture::SetUp();
        auto *ann = server->state().user(userId);
        ann->pin = QString::fromLatin1(kPin);
        ann->countryCode = QStringLiteral("+84");
        ann->phone = QStringLiteral("901234567");
        // Fixes the code the server expects, so a test can type the right one without reading a
        // message.
        testserver::endpointState(*server).codeValue = QString::fromLatin1(kCode);
    }

    testserver::EndpointState &es() { return testserver::endpointState(*server); }

    // Builds on the fixture's signed-in identity and adds the name and the same phone number that
    // SetUp() gives the server's user.
    AuthInfo ann() const
    {
        AuthInfo a = signedIn();
        a.name = QStringLiteral("Ann");
        a.countryCode = QStringLiteral("+84");
        a.phone = QStringLiteral("901234567");
        return a;
    }

    // The root started with Ann's identity; `locked`: the PIN screen first.
    bool start(bool locked)
    {
        // The identity and the lock flag are set before startRoot(), because the root picks its
        // first route from them. The result is false if that route does not show up in time, so
        // callers assert it.
        app.restore = ann();
        app.locked = locked;
        startRoot();
        const QString first = locked ? QStringLiteral("/signin") : QStringLiteral("/home");
        return waitFor([&] { return topRoute() == first; });
    }

    template <typename T>
    T *page() const
    {
        // Null whenever the top page is of another type, which lets the same call serve as a wait
        // condition. Use the result directly only after such a wait.
        return qobject_cast<T *>(Registry::instance().navigator()->currentPage());
    }

    static void type(OTPTextField *field, const QString &digits)
    {
        // Digit i goes straight to box i, always counting from box 0. A half-filled field
        // therefore can't be continued with this helper.
        for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(field->boxWidget(i), digits.mid(i, 1));
    }

    QString toastText() const
    {
        Overlay *o = Overlay::of(window.get());
        // An empty string stands for no overlay as well as no toast, so waiting for a non-empty
        // text is enough to see one appear.
        return o && o->currentToast() ? o->currentToast()->text() : QString();
    }
    // Moves time on by twice a toast's duration, so the one on show has run out. Without it a
    // later check could read the previous message.
    void nextToast() { advance(std::chrono::milliseconds(Overlay::kToastMs * 2)); }

    QStringList routeNames() const
    {
        // Names run from the bottom of the stack to the top, so the page on show comes last.
        QStringList out;
        for (const auto &r : Registry::instance().navigator()->routes()) out << r->name();
        return out;
    }

    // The count covers the whole test so far. Compare it with an earlier count, or with 0 where no
    // such request can have been made yet.
    int requestCount(const char *guid) const { return int(server->requestsTo(QString::fromLatin1(guid)).size()); }
};

} // namespace

TEST_F(PinScreens, AForgottenPinIsReplacedThroughACodeAndHomeOpens)
{
    ASSERT_TRUE(start(true));
    screenshotSizesAndThemes(window.get(), QStringLiteral("pin-sign-in"));
    QTest::mouseClick(page<SignInScreen>()->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<ForgotPinScreen>() != nullptr; }));
    ForgotPinScreen *forgot = page<ForgotPinScreen>();
    // No recovery address: no way to ask for the code by e-mail.
    EXPECT_EQ(forgot->emailButton(), nullptr);
    EXPECT_EQ(forgot->findChild<QLabel *>(QStringLiteral("kxForgotPinSent"))->text(),
              QStringLiteral("We've sent an SMS with access code to your phone +84 901234567"));
    nextToast();
    screenshotSizesAndThemes(window.get(), QStringLiteral("forgot-pin-code"));

    // Three digits send nothing; a wrong code empties the field for another try.
    const int verifies = requestCount(EndpointGuid::User::verifyPhoneActivationCode);
    type(forgot->codeField(), QStringLiteral("000"));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(EndpointGuid::User::verifyPhoneActivationCode), verifies);
    // The fourth digit is typed into its own box, since type() would start again at box 0. It
    // completes "0000" and triggers the request.
    QTest::keyClicks(forgot->codeField()->boxWidget(3), QStringLiteral("0"));
    ASSERT_TRUE(waitFor([&] { return forgot->bloc().stream().value() == PinEvent::ReEnterOTP; }));
    EXPECT_EQ(toastText(), QStringLiteral("Invalid activation code"));
    // The wait above watches the bloc's event and not the field, so pending events run before the
    // boxes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(forgot->codeField()->model()->code(), QString());
    nextToast();

    type(forgot->codeField(), QString::fromLatin1(kCode));
    ASSERT_TRUE(waitFor([&] { return page<ChangePinScreen>() != nullptr; }));
    // The recovery pages are stacked on the lock screen, not put in its place, until the new PIN
    // is accepted.
    EXPECT_EQ(routeNames(), (QStringList{"/signin", "/forgot_pin", "/forgot_change_pin"}));
    screenshotSizesAndThemes(window.get(), QStringLiteral("forgot-pin-new-pin"));
    type(page<ChangePinScreen>()->pinField(), QStringLiteral("246810"));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    EXPECT_EQ(server->state().user(userId)->pin, QStringLiteral("246810"));
}

TEST_F(PinScreens, TheRecoveryPageOffersTheRecoveryAddressWhenThereIsOne)
{
    // Set before the root starts, so the address is already there when the recovery page is built
    // and decides whether to show the button.
    es().recoveryEmails[userId] = QStringLiteral("ann@example.com");
    ASSERT_TRUE(start(true));
    QTest::mouseClick(page<SignInScreen>()->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page<ForgotPinScreen>() != nullptr; }));
    QPushButton *email = page<ForgotPinScreen>()->emailButton();
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), QStringLiteral("Resend to email ann@example.com"));
    nextToast();
    QTest::mouseClick(email, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return toastText() == QLatin1String("We've sent an SMS with activation code to your email ann@example.com");
    }));
    const QString codeId = page<ForgotPinScreen>()->bloc().codeId();
    // Asserted before the lookup below, because indexing with a missing key would insert an empty
    // entry. Reading the id after the toast makes it the one that belongs to the e-mailed code.
    ASSERT_TRUE(es().phoneCodes.contains(codeId));
    EXPECT_EQ(json::readString(es().phoneCodes[codeId], "Via"), QStringLiteral("email"));
    screenshotThemes(page<ForgotPinScreen>(), QStringLiteral("forgot-pin-with-email"));
}

TEST_F(PinScreens, AFailedNewPinStaysOnItsPage)
{
    ASSERT_TRUE(start(false));
    // No code was verified: the server will not take a PIN without the current one.
    spawn(Registry::instance().navigator()->pushNamed(QStringLiteral("/forgot_change_pin")));
    ASSERT_TRUE(waitFor([&] { return page<ChangePinScreen>() != nullptr; }));
    ChangePinScreen *change = page<ChangePinScreen>();
    type(change->pinField(), QStringLiteral("246810"));
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Verify a code sent to your phone first"); }));
    // Done arrives after a refusal too, so it marks the end of the request and not its success.
    // The checks below tell the two apart.
    ASSERT_TRUE(waitFor([&] { return change->bloc().stream().value() == PinEvent::Done; }));
    QCoreApplication::processEvents();
    // Compares the instance and not just the type: the page was neither closed nor made anew.
    EXPECT_EQ(page<ChangePinScreen>(), change);
    EXPECT_EQ(change->pinField()->model()->code(), QString());
    EXPECT_EQ(server->state().user(userId)->pin, QString::fromLatin1(kPin));
}

TEST_F(PinScreens, ThePinChangeGoesThroughItsThreeSteps)
{
    ASSERT_TRUE(start(false));
    // The depth with only the home page open, against which each step of the flow is measured.
    const int below = Registry::instance().navigator()->depth();
    auto open = [&] {
        spawn(Registry::instance().navigator()->pushNamed(QString::fromLatin1(ProfileChangePinScreen::kRouteName)));
        return waitFor([&] { return page<ProfileChangePinScreen>() != nullptr; });
    };
    // The step on show after each input, and where the flow stands.
    auto step = [&] { return page<ProfileChangePinScreen>(); };
    // Returns the page that took the PIN. A step that moves on is replaced by a new page, so
    // callers compare this pointer with step() to see the change.
    auto submit = [&](const QString &pin) {
        ProfileChangePinScreen *before = step();
        type(before->pinField(), pin);
        return before;
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(step()->data(), PinData{});
    EXPECT_EQ(step()->findChild<QLabel *>(QStringLiteral("kxChangePinStep"))->text(),
              QStringLiteral("Enter your current PIN"));
    screenshotSizesAndThemes(window.get(), QStringLiteral("change-pin-current"));

    // Five digits send nothing.
    type(step()->pinField(), QStringLiteral("12345"));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestCount(EndpointGuid::User::verifyPIN), 0);
    // The five digits are still in their boxes, and the next entry starts at box 0, so the field
    // is emptied first.
    step()->pinField()->cleanOTPView();

    // 0, refused: the server's refusal, the same step, the boxes empty.
    ProfileChangePinScreen *first = submit(QStringLiteral("000000"));
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Invalid Pin Number"); }));
    ASSERT_TRUE(waitFor([&] { return !first->isLoading(); }));
    EXPECT_EQ(step(), first);
    EXPECT_EQ(first->pinField()->model()->code(), QString());
    nextToast();

    // One input and the state expected after it: the step number, then the current PIN and the new
    // PIN gathered so far. In the third row "222222" does not match, so the flow returns to step
    // 1, still carrying "123456" and "111111".
    struct Row {
        const char *name;
        QString pin;
        PinData after;
        QString toast;
    } rows[] = {
        {"0, accepted -> 1", QString::fromLatin1(kPin), {1, QString::fromLatin1(kPin), {}, {}}, {}},
        {"1, any six digits -> 2", QStringLiteral("111111"), {2, QString::fromLatin1(kPin), "111111", {}}, {}},
        {"2, different -> 1, never sent",
         QStringLiteral("222222"),
         {1, QString::fromLatin1(kPin), "111111", {}},
         QStringLiteral("The PINs do not match. Enter the new PIN again.")},
        {"1 again -> 2", QStringLiteral("111111"), {2, QString::fromLatin1(kPin), "111111", {}}, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ProfileChangePinScreen *before = submit(r.pin);
        // The null check covers a moment when another page is on top, which would otherwise pass
        // as a changed step and be dereferenced below.
        ASSERT_TRUE(waitFor([&] { return step() && step() != before; }));
        EXPECT_EQ(step()->data(), r.after);
        // Each step replaces the last: back leaves the whole flow.
        EXPECT_EQ(Registry::instance().navigator()->depth(), below + 1);
        if (!r.toast.isEmpty()) {
            EXPECT_EQ(toastText(), r.toast);
        }
        nextToast();
    }
    // Even the mismatch made no save request, so the two entries are compared in the app before
    // anything is sent.
    EXPECT_EQ(requestCount(EndpointGuid::User::createOrChangePIN), 0);
    screenshotSizesAndThemes(window.get(), QStringLiteral("change-pin-confirm"));

    // 2, the same, saved: the lock screen alone, to unlock with the new PIN.
    submit(QStringLiteral("111111"));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signin"); }));
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_EQ(server->state().user(userId)->pin, QStringLiteral("111111"));
}

TEST_F(PinScreens, APinChangeTheServerRefusesStartsOverAndTheAttemptLimitIsShown)
{
    ASSERT_TRUE(start(false));
    spawn(Registry::instance().navigator()->pushNamed(QString::fromLatin1(ProfileChangePinScreen::kRouteName)));
    ASSERT_TRUE(waitFor([&] { return page<ProfileChangePinScreen>() != nullptr; }));
    auto step = [&] { return page<ProfileChangePinScreen>(); };

    // Back from a later step leaves the whole flow, not just the step.
    {
        ProfileChangePinScreen *first = step();
        type(first->pinField(), QString::fromLatin1(kPin));
        ASSERT_TRUE(waitFor([&] { return step() && step() != first; }));
        ASSERT_EQ(step()->data().currentState, int(PinData::EnterNew));
        // The flow is at its second step here, yet one pop reaches home, because that step took
        // the place of the first.
        Registry::instance().navigator()->pop();
        ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
        spawn(Registry::instance().navigator()->pushNamed(QString::fromLatin1(ProfileChangePinScreen::kRouteName)));
        ASSERT_TRUE(waitFor([&] { return step() != nullptr; }));
    }

    // A save the server refuses: its reason, then the flow from the current PIN.
    for (const QString &pin : {QString::fromLatin1(kPin), QStringLiteral("111111")}) {
        // "123456" leads to the new PIN and "111111" to its confirmation, so the next entry is the
        // one that saves.
        ProfileChangePinScreen *before = step();
        type(before->pinField(), pin);
        ASSERT_TRUE(waitFor([&] { return step() != before; }));
    }
    // Replaces the endpoint's answer for the rest of this test. Checking the current PIN is
    // another endpoint and keeps working.
    server->setHandler(QString::fromLatin1(EndpointGuid::User::createOrChangePIN), TestServer::Access::User,
                       [](TestServer::Call &) { return TestServer::failure("PIN store is busy", "400"); });
    ProfileChangePinScreen *confirm = step();
    type(confirm->pinField(), QStringLiteral("111111"));
    ASSERT_TRUE(waitFor([&] { return step() != confirm; }));
    // Unlike a mismatch, which keeps the current PIN, a refused save forgets everything and asks
    // for it again.
    EXPECT_EQ(step()->data(), PinData{});
    EXPECT_EQ(toastText(), QStringLiteral("PIN store is busy"));
    // The loop below waits for any toast at all, so this one must be gone or the first round would
    // pass on it.
    nextToast();

    // Wrong current PINs until the server's limit: its text is what shows.
    for (int i = 0; i < testserver::EndpointState::kPinAttempts; ++i) {
        ProfileChangePinScreen *s = step();
        type(s->pinField(), QStringLiteral("000000"));
        ASSERT_TRUE(waitFor([&] { return !toastText().isEmpty() && !s->isLoading(); }));
        // The last round leaves its toast standing, as the check after the loop reads it.
        if (i + 1 < testserver::EndpointState::kPinAttempts) nextToast();
    }
    EXPECT_EQ(toastText(),
              QStringLiteral("Too many wrong PIN attempts. Reset your PIN with a code sent to your phone."));
    EXPECT_EQ(step()->data(), PinData{});
}
