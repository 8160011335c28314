// The forgotten-PIN holder against the stand-in server: the code by SMS,
// call or e-mail, its verification, and the new PIN, which the server takes
// without the current one only shortly after a verified code; and the
// server's limit on wrong PINs.
#include "../helpers/helper_fixture.h"

#include "blocs/pin/pin_bloc.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "providers/api/api_result.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/user_api.h"
#include "test_util.h"
#include "views/screens/forgot_pin_screen.h"

using namespace kxtest;
using namespace kx;

namespace {

// Drives the PIN bloc and the two forgotten-PIN screens against the fixture's server, checking the
// states the bloc streams, the toast on show and what the server holds afterwards. The fixture
// gives the signed-in user the same phone on the server and in the client's auth data, and fixes
// the code the server hands out. A code id travels from a send into a bloc, and verifying the code
// under that id is what lets the server take a PIN without the current one. Time is moved by hand,
// for toasts and for the server's window.
constexpr const char *kCode = "4711";
constexpr const char *kPin = "123456";

class PinRecovery : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        auto *me = server->state().user(kMe);
        me->countryCode = QStringLiteral("+84");
        me->phone = QStringLiteral("901234567");
        me->pin = QString::fromLatin1(kPin);
        // The resend call takes no phone argument, yet its confirmation is expected to name this
        // number, so client and server have to agree on it.
        Data::authInfo()->countryCode = me->countryCode;
        Data::authInfo()->phone = me->phone;
        endpoints().codeValue = QString::fromLatin1(kCode);
    }

    // Every state of the holder, the seed first.
    struct Recorder {
        explicit Recorder(PinBloc &bloc)
        {
            // Subscribing delivers the current state at once, which is why the lists below start
            // with Initialize although the recorder comes after the bloc. The callback holds this
            // recorder's address, so it must not move while the bloc can still emit.
            bloc.stream().subscribe([this](PinEvent e) { events.push_back(e); });
        }
        std::vector<PinEvent> events;
    };

    // A code sent to my phone, as the PIN screen asks for it.
    QString sendCode()
    {
        // The id returned names the code on the server. A bloc needs it, through setCodeId() or
        // the route's CodeId argument, before it can verify.
        const APIResult sent =
            await(UserAPI::instance().sendPhoneActivationCode(QStringLiteral("+84"), QStringLiteral("901234567")));
        return json::readString(sent.data, "CodeId");
    }

    // Lets the toast on show go, so the next one shows at once.
    void nextToast() { advance(Overlay::kToastMs * 2); }
};

} // namespace

TEST_F(PinRecovery, TheCodeGoesByTheWayAsked)
{
    // The e-mail row depends on this entry: once it is erased further down, the same request is
    // refused.
    endpoints().recoveryEmails[kMe] = QStringLiteral("me@example.com");
    const QString phoneText = QStringLiteral("We've sent an SMS with access code to your phone +84 901234567");
    struct Case {
        const char *name;
        // nullopt and an empty string are different values that must end the same way, with the
        // code sent to the phone.
        std::optional<QString> email;
        bool placeCall, skipSMS;
        const char *via;
        QString toast;
    } cases[] = {
        {"Resend Code", std::nullopt, false, false, "sms", phoneText},
        {"Call me: the same confirmation", std::nullopt, true, true, "call", phoneText},
        {"an empty address is no address", QString(), false, false, "sms", phoneText},
        {"Resend to email", QStringLiteral("me@example.com"), false, false, "email",
         QStringLiteral("We've sent an SMS with activation code to your email me@example.com")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new bloc for each row, so the code id read below can only come from this row's send.
        PinBloc bloc;
        Recorder rec(bloc);
        await(bloc.submitForgotResendCode(c.email, c.placeCall, c.skipSMS));
        EXPECT_EQ(rec.events, (std::vector{PinEvent::Initialize, PinEvent::Loading, PinEvent::Done}));
        ASSERT_TRUE(endpoints().phoneCodes.contains(bloc.codeId()));
        EXPECT_EQ(json::readString(endpoints().phoneCodes[bloc.codeId()], "Via"), QString::fromLatin1(c.via));
        // The request just made is the last one recorded. A flag missing from the body reads as
        // false, so the checks accept it left out as well as sent as false.
        const Json body =
            server->requestsTo(QString::fromLatin1(EndpointGuid::User::sendPhoneActivationCode)).last().body;
        EXPECT_EQ(body.value("PlaceCall", false), c.placeCall);
        EXPECT_EQ(body.value("SkipSMS", false), c.skipSMS);
        EXPECT_EQ(toastText(), c.toast);
        nextToast();
    }

    // No recovery address: the server's refusal is shown and the code id kept.
    endpoints().recoveryEmails.erase(kMe);
    PinBloc bloc;
    bloc.setCodeId(QStringLiteral("earlier"));
    Recorder rec(bloc);
    await(bloc.submitForgotResendCode(QStringLiteral("me@example.com"), false, false));
    // Done ends a refused send as well as a successful one. The toast and the untouched code id
    // are what tell them apart.
    EXPECT_EQ(rec.events.back(), PinEvent::Done);
    EXPECT_EQ(bloc.codeId(), QStringLiteral("earlier"));
    EXPECT_EQ(toastText(), QStringLiteral("No recovery e-mail address"));
}

TEST_F(PinRecovery, AVerifiedCodeOpensTheNewPinPageAndTheNewPinGoesHome)
{
    // Spawned, not awaited, because the test has to go on while the page is open. sendCode()
    // finishes while the arguments are built, so the server already knows the id when the page
    // opens.
    spawn(navigator->pushNamed(QStringLiteral("/forgot_pin"), QVariantMap{{QStringLiteral("CodeId"), sendCode()}}));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ForgotPinScreen *>(here()) != nullptr; }));
    auto *forgot = qobject_cast<ForgotPinScreen *>(here());
    // The page's own bloc must have taken its code id from the route argument, since the test
    // never sets it here.
    PinBloc &bloc = forgot->bloc();
    Recorder rec(bloc);

    // A wrong code: the server's refusal, and the user may type again.
    await(bloc.submitForgotVerifyAccessCode(forgot, QStringLiteral("0000")));
    EXPECT_EQ(rec.events.back(), PinEvent::ReEnterOTP);
    EXPECT_EQ(toastText(), QStringLiteral("Invalid activation code"));
    // Lets any queued navigation run first; otherwise an unchanged stack would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), (QStringList{"/home", "/forgot_pin"}));
    nextToast();

    // The same code id is used again, so a wrong try must not use up the code.
    await(bloc.submitForgotVerifyAccessCode(forgot, QString::fromLatin1(kCode)));
    EXPECT_EQ(rec.events.back(), PinEvent::Done);
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home", "/forgot_pin", "/forgot_change_pin"}; }));
    // The signed-in identity stays as it was.
    EXPECT_EQ(Data::authInfo()->token, token);

    auto *change = qobject_cast<ChangePinScreen *>(here());
    ASSERT_NE(change, nullptr);
    await(change->bloc().submitForgotChangePin(change, QStringLiteral("246810")));
    EXPECT_EQ(server->state().user(kMe)->pin, QStringLiteral("246810"));
    // The change page gives way to a second /home, while the pages below it stay on the stack.
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home", "/forgot_pin", "/home"}; }));
}

TEST_F(PinRecovery, ANewPinWithoutTheCurrentOneNeedsAFreshlyVerifiedCode)
{
    struct Case {
        const char *name;
        bool verify;
        qint64 waitMs; // after the verification
        bool saved;
    } cases[] = {
        {"no code verified", false, 0, false},
        {"verified just now", true, 0, true},
        {"verified, then the window passed", true, testserver::EndpointState::kPinResetWindowMs + 1000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second row saves 246810, so the PIN is put back for the third row to find 123456
        // unchanged.
        server->state().user(kMe)->pin = QString::fromLatin1(kPin);
        spawn(navigator->pushNamed(QStringLiteral("/forgot_change_pin")));
        ASSERT_TRUE(waitFor([&] { return qobject_cast<ChangePinScreen *>(here()) != nullptr; }));
        auto *change = qobject_cast<ChangePinScreen *>(here());
        if (c.verify) {
            // The code is verified by a bloc other than the page's. The page's bloc never sees the
            // code, so it is the server's record of the verification that permits the new PIN.
            PinBloc verifier;
            verifier.setCodeId(sendCode());
            await(verifier.submitForgotVerifyAccessCode(nullptr, QString::fromLatin1(kCode)));
        }
        // Shifted after the verification, so waitMs counts from it. The third row lands one second
        // past the window.
        endpoints().clockShiftMs += c.waitMs;
        Recorder rec(change->bloc());
        await(change->bloc().submitForgotChangePin(change, QStringLiteral("246810")));
        EXPECT_EQ(server->state().user(kMe)->pin, c.saved ? QStringLiteral("246810") : QString::fromLatin1(kPin));
        if (c.saved) {
            ASSERT_TRUE(waitFor([&] { return top()->name() == QLatin1String("/home"); }));
        } else {
            // The refusal is shown and the page stays for another try.
            EXPECT_EQ(rec.events.back(), PinEvent::Done);
            EXPECT_EQ(toastText(), QStringLiteral("Verify a code sent to your phone first"));
            QCoreApplication::processEvents();
            EXPECT_EQ(top()->name(), QStringLiteral("/forgot_change_pin"));
            // The refused page has to go: the next row waits for a change page on top and would
            // otherwise pick up this old one.
            navigator->pop();
        }
        nextToast();
    }
    // A verified code is good for one new PIN.
    PinBloc verifier;
    // The last row's shift stays in force, so its verification is out of the window and only the
    // one made here can count. The first change uses it up and the second is refused.
    verifier.setCodeId(sendCode());
    await(verifier.submitForgotVerifyAccessCode(nullptr, QString::fromLatin1(kCode)));
    EXPECT_TRUE(await(UserAPI::instance().createOrChangePIN(QStringLiteral("135790"))).success);
    EXPECT_FALSE(await(UserAPI::instance().createOrChangePIN(QStringLiteral("975310"))).success);
    EXPECT_EQ(server->state().user(kMe)->pin, QStringLiteral("135790"));
}

TEST_F(PinRecovery, WrongPinsInARowLockThePinUntilACodeIsVerified)
{
    UserAPI &api = UserAPI::instance();
    // Stops one short of the limit: were kPinAttempts 5, this would make 4 wrong tries. Those fail
    // with an empty message, and the try after the loop, which reaches the limit, already gets the
    // lock text.
    for (int i = 1; i < testserver::EndpointState::kPinAttempts; ++i) {
        const APIResult wrong = await(api.verifyPIN(QStringLiteral("000000")));
        EXPECT_FALSE(wrong.success);
        EXPECT_TRUE(wrong.message.isEmpty()) << i;
    }
    const QString locked =
        QStringLiteral("Too many wrong PIN attempts. Reset your PIN with a code sent to your phone.");
    EXPECT_EQ(await(api.verifyPIN(QStringLiteral("000000"))).message, locked);
    // Locked for the right PIN too, and for a change with the current PIN.
    EXPECT_EQ(await(api.verifyPIN(QString::fromLatin1(kPin))).message, locked);
    EXPECT_EQ(await(api.createOrChangePIN(QStringLiteral("246810"), QString::fromLatin1(kPin))).message, locked);

    PinBloc bloc;
    bloc.setCodeId(sendCode());
    await(bloc.submitForgotVerifyAccessCode(nullptr, QString::fromLatin1(kCode)));
    // The old PIN works again because verifying a code lifts the lock without changing the PIN,
    // and the change tried while locked was refused.
    EXPECT_TRUE(await(api.verifyPIN(QString::fromLatin1(kPin))).success);
}

TEST_F(PinRecovery, ADisposedHolderTellsNobody)
{
    auto bloc = std::make_unique<PinBloc>();
    Recorder rec(*bloc);
    // The task starts at once and emits Loading before it first suspends, so the bloc is destroyed
    // with its request still under way.
    auto running = bloc->submitForgotResendCode(std::nullopt, false, false);
    bloc.reset();
    // Run to its end, so that the code after the request does execute without its bloc. Done must
    // then be missing from the list.
    await(std::move(running));
    EXPECT_EQ(rec.events, (std::vector{PinEvent::Initialize, PinEvent::Loading}));
    EXPECT_EQ(pinEventText(PinEvent::ReEnterOTP), QStringLiteral("PinEvent.ReEnterOTP"));
}
