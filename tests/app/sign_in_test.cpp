// Signing in against the stand-in server: the PIN, the recovery code, the
// device's biometrics, the server's QR sign-in message, and the PIN screen
// as a person uses it.
#include "app_fixture.h"

#include "endpoint_handlers.h"

#include "blocs/auth/auth_bloc.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/biometrics.h"
#include "platform/overlay.h"
#include "providers/api/api_result.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/general_api.h"
#include "test_util.h"
#include "blocs/pin/pin_bloc.h"
#include "views/screens/forgot_pin_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/welcome_screen.h"
#include "registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kxtest;
using namespace kx;

namespace {

// Six digits, as many as the PIN screen needs before it sends a request.
constexpr const char *kSignInPin = "123456";

// Fixture that gives Ann a PIN, a phone number and a profile on the server. The tests drive either
// an AuthBloc directly, with a Recorder collecting its states, or the real PIN screen opened by
// lockedStart.
class SignIn : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Points at the server's own record, so what is written here is what later answers carry:
        // the PIN test expects this description back, and the PIN screen shows this phone number.
        auto *ann = server->state().user(userId);
        ann->pin = QString::fromLatin1(kSignInPin);
        ann->countryCode = QStringLiteral("+84");
        ann->phone = QStringLiteral("901234567");
        ann->kavendrixId = QStringLiteral("ann.lee");
        ann->object["Description"] = "Tea and maps";
    }
    void TearDown() override
    {
        // Tests pass their fake device as a raw pointer and keep the ownership. Clearing it here
        // keeps a test that stopped early from leaving a dead pointer for the next one.
        Registry::instance().setBiometrics(nullptr);
        AppFixture::TearDown();
    }

    // Every state the holder emits, in order.
    struct Recorder {
        explicit Recorder(AuthBloc &bloc)
        {
            // The listener holds this recorder's address, so a recorder must not be copied or
            // moved once built. Attach it before adding an event, or the first Loading may be
            // missed.
            bloc.listen([this](const AuthState &s) { states.push_back(s); });
        }
        std::vector<AuthState::Kind> kinds() const
        {
            std::vector<AuthState::Kind> out;
            for (const auto &s : states) out.push_back(s.kind);
            return out;
        }
        // False while nothing has come and while the latest state is Loading: after Loading it
        // still waits, after Loading and Failure it is done.
        bool settled() const { return !states.empty() && states.back().kind != AuthState::Kind::Loading; }
        std::vector<AuthState> states;
    };

    QList<TestServer::Record> requestsTo(const char *guid) const
    {
        return server->requestsTo(QString::fromLatin1(guid));
    }

    QString toastText() const
    {
        // An empty string stands for both no overlay and no toast, so this can be polled before
        // either exists.
        Overlay *o = Overlay::of(window.get());
        return o && o->currentToast() ? o->currentToast()->text() : QString();
    }

    static void typePin(PinCodeField *field, const QString &digits)
    {
        // Digit i goes to box i whatever has the focus, so typing starts at the first box and the
        // text must not be longer than the row of boxes. "00000" fills boxes 0 to 4 and leaves box
        // 5 empty.
        for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(field->box(i), digits.mid(i, 1));
    }

    // Starts the root with Ann's identity restored and the lock on: the
    // welcome route gives way to the PIN screen.
    SignInScreen *lockedStart()
    {
        // The identity and the lock are set before startRoot, so that the start finds them. The
        // result is null when the PIN route does not come up in time and also when the page on top
        // is of another type, so callers assert on it before using it.
        AuthInfo ann = signedIn();
        ann.name = QStringLiteral("Ann");
        ann.countryCode = QStringLiteral("+84");
        ann.phone = QStringLiteral("901234567");
        app.restore = ann;
        app.locked = true;
        startRoot();
        if (!waitFor([&] { return topRoute() == QLatin1String("/signin"); })) return nullptr;
        return qobject_cast<SignInScreen *>(Registry::instance().navigator()->currentPage());
    }

    int detectLogLines() const
    {
        // Counts log records by a name in their text, which ties this helper to the wording of
        // that log line: if the line is renamed, the count drops to 0.
        int n = 0;
        for (const auto &r : Utils::records())
            if (r.message.contains(QLatin1String("_mapDetectFcmAndCallkitIncomingToState"))) ++n;
        return n;
    }
};

} // namespace

// Each case expects exactly Loading and then one final state. The order of the cases matters: the
// last one replaces the server's verify handler and nothing here puts the old one back, so a case
// added after it would be refused as well.
TEST_F(SignIn, PinIsVerifiedByTheServer)
{
    struct Case {
        const char *name;
        QString pin;
        std::function<void()> prepare;
        AuthState::Kind kind;
        QString message;
    } cases[] = {
        {"right PIN", QString::fromLatin1(kSignInPin), {}, AuthState::Kind::Authenticated, {}},
        {"wrong PIN, no server message",
         QStringLiteral("000000"),
         {},
         AuthState::Kind::Failure,
         QStringLiteral("Invalid Pin Number")},
        {"wrong PIN with the server's message", QStringLiteral("000000"),
         [this] {
             server->setHandler(QString::fromLatin1(EndpointGuid::User::verifyPIN), TestServer::Access::User,
                                [](TestServer::Call &) { return TestServer::failure("Too many attempts", "400"); });
         },
         AuthState::Kind::Failure, QStringLiteral("Too many attempts")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        // Leaves a user with nothing but the id. A name found afterwards must have come from the
        // server, and the failing cases can check that the name is still empty.
        Data::setUser(ObjectModel::empty(userId));
        if (c.prepare) c.prepare();
        // A new holder and recorder for each case, so the comparison of kinds sees no states of
        // the case before.
        AuthBloc bloc;
        Recorder rec(bloc);
        bloc.add(UserSignInWithPin{{}, c.pin});
        ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
        EXPECT_EQ(rec.kinds(), (std::vector{AuthState::Kind::Loading, c.kind}));
        EXPECT_EQ(rec.states.back().message, c.message);
        if (c.kind == AuthState::Kind::Authenticated) {
            // The own user is rebuilt from the server's user data.
            const auto &user = *Data::user();
            EXPECT_EQ(user.objectID, userId);
            EXPECT_EQ(user.name, QStringLiteral("Ann"));
            EXPECT_EQ(user.kavendrixId, QStringLiteral("ann.lee"));
            EXPECT_EQ(user.description, QStringLiteral("Tea and maps"));
            EXPECT_EQ(user.viewID, QStringLiteral("74d0f48b-0cfe-423d-865e-b99bd1d09133"));
        } else {
            EXPECT_TRUE(Data::user()->name.isEmpty());
        }
    }
}

// Runs the request with and without a phone number and then compares code ids with the server. The
// refused case must leave no code behind, which is why one code is expected after two requests.
TEST_F(SignIn, ForgottenPinSendsACodeToTheSignedInPhone)
{
    struct Case {
        const char *name;
        QString phone;
        AuthState::Kind kind;
        QString message;
    } cases[] = {
        {"known phone", QStringLiteral("901234567"), AuthState::Kind::ActivationCodeSent, {}},
        {"no phone", QString(), AuthState::Kind::Failure, QStringLiteral("Phone number is required")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        Data::authInfo()->countryCode = QStringLiteral("+84");
        Data::authInfo()->phone = c.phone;
        AuthBloc bloc;
        Recorder rec(bloc);
        bloc.add(UserForgotPin{});
        ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
        EXPECT_EQ(rec.kinds(), (std::vector{AuthState::Kind::Loading, c.kind}));
        EXPECT_EQ(rec.states.back().message, c.message);
    }
    // The code id is the one the server sent the code under.
    const auto &codes = testserver::endpointState(*server).phoneCodes;
    // The known phone added one code and the missing phone none. The map is held by reference, so
    // it shows 2 after the next request without being fetched again.
    ASSERT_EQ(codes.size(), 1u);
    AuthBloc bloc;
    Recorder rec(bloc);
    // The last case left the phone empty; without this line the request would end in "Phone number
    // is required".
    Data::authInfo()->phone = QStringLiteral("901234567");
    bloc.add(UserForgotPin{});
    ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
    ASSERT_EQ(codes.size(), 2u);
    // The server's map is keyed by code id, so a count of 1 proves that the state carries an id
    // the server really issued.
    EXPECT_TRUE(codes.count(rec.states.back().codeId));
    EXPECT_EQ(json::readString(rec.states.back().data, "CodeId"), rec.states.back().codeId);
}

// Either flag, canCheck or supported, is enough for a prompt; with both false the state is
// NotAuthenticated at once, without Loading. A cancelled or failing prompt also ends in
// NotAuthenticated and carries no message, so the PIN can follow. Only an error while asking what
// the device offers becomes a Failure, and then no prompt was shown.
TEST_F(SignIn, BiometricsPromptWhereOfferedAndThePinFollowsOtherwise)
{
    struct Case {
        const char *name;
        bool canCheck, supported, passes;
        std::optional<QString> availabilityError, promptError;
        std::vector<AuthState::Kind> kinds;
        int prompts;
        QString message;
    } cases[] = {
        {"no biometrics, no local authentication",
         false,
         false,
         false,
         {},
         {},
         {AuthState::Kind::NotAuthenticated},
         0,
         {}},
        {"passed", true, false, true, {}, {}, {AuthState::Kind::Loading, AuthState::Kind::Authenticated}, 1, {}},
        {"device authentication only, cancelled",
         false,
         true,
         false,
         {},
         {},
         {AuthState::Kind::Loading, AuthState::Kind::NotAuthenticated},
         1,
         {}},
        {"prompt fails",
         true,
         false,
         true,
         {},
         QStringLiteral("sensor busy"),
         {AuthState::Kind::Loading, AuthState::Kind::NotAuthenticated},
         1,
         {}},
        {"asking fails",
         true,
         false,
         true,
         QStringLiteral("no service"),
         {},
         {AuthState::Kind::Failure},
         0,
         QStringLiteral("An unknown error occurred: no service")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<FakeBiometrics>();
        device->canCheck = c.canCheck;
        device->supported = c.supported;
        device->passes = c.passes;
        device->availabilityError = c.availabilityError;
        device->promptError = c.promptError;
        // The registry gets a bare pointer while this pass owns the device. The device is declared
        // before the holder, so it outlives the holder that may prompt through it.
        Registry::instance().setBiometrics(device.get());
        AuthBloc bloc;
        Recorder rec(bloc);
        bloc.add(AuthInitial{});
        ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
        // Gives a late extra state a chance to arrive, which the exact comparison below would then
        // catch.
        QCoreApplication::processEvents();
        EXPECT_EQ(rec.kinds(), c.kinds);
        EXPECT_EQ(rec.states.back().message, c.message);
        ASSERT_EQ(device->prompts.size(), c.prompts);
        // Without translations the prompt's reason is its key.
        if (c.prompts) {
            EXPECT_EQ(device->prompts.first(), QStringLiteral("fingerprint_AndroidRequiredTitle"));
        }
    }
    // This desktop offers none: the PIN path follows at once.
    Registry::instance().setBiometrics(nullptr);
    AuthBloc bloc;
    Recorder rec(bloc);
    bloc.add(AuthInitial{});
    ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
    EXPECT_EQ(rec.kinds(), (std::vector{AuthState::Kind::NotAuthenticated}));
}

// Plays the desktop and the phone in one process. The desktop asks over the channel for a sign-in
// token, the phone approves that token as Ann, and the server pushes a message with an identity,
// which the test hands to the holder itself. Both roles share Data::authInfo(), so the test has to
// switch it between Ann and nobody at the right moments.
TEST_F(SignIn, QrSignInTakesTheIdentityTheServerPushes)
{
    // The desktop: nobody signed in, the channel open without a token.
    WsChannel &channel = registry().channel();
    channel.connect(false);
    ASSERT_TRUE(waitFor([&] { return channel.isConnected() && wsServer->connectionCount() == 1; }));

    AuthBloc bloc;
    Recorder rec(bloc);
    QString signInToken;
    std::shared_ptr<MessageModel> done;
    QObject listening;
    // In place before the request goes out, or the answer with the token could be missed. The type
    // is compared without regard to case. The second message is only kept here; the holder gets it
    // later, once the phone's identity is gone.
    registry().bus().listen(&ChangeBus::messageReceived, &listening, [&](const MessageModel &m) {
        const QString kind = json::readString(m.raw, "TypeID");
        if (kind.compare(QLatin1String(WsServer::kQrLoginToken), Qt::CaseInsensitive) == 0) {
            signInToken = json::readString(m.raw, "SignInToken");
        } else if (kind.compare(QLatin1String(WsServer::kQrLoginDone), Qt::CaseInsensitive) == 0) {
            // Copies the message, because the reference need not outlive this call.
            done = std::make_shared<MessageModel>(m);
        }
    });
    Json request = Json::object();
    request["Type"] = "client";
    request["TypeID"] = WsServer::kQrLoginRequest;
    channel.send(request);
    ASSERT_TRUE(waitFor([&] { return !signInToken.isEmpty(); }));

    // Ann's phone approves the code it scanned.
    signIn();
    // This goes out under Ann's identity, set by signIn just above. The push may already arrive
    // while this waits, which is why the listener only stores it.
    const APIResult approved = await(GeneralAPI::instance().accountApproveSignInRequest(signInToken));
    // Back to nobody before the holder acts, so the identity checked further down can only be the
    // one from the pushed message and not what the phone left behind.
    Data::authInfo()->empty();
    ASSERT_TRUE(approved.success) << approved.message.toStdString();
    // The push can come before the approval's answer: the desktop acts on it
    // only as nobody.
    ASSERT_TRUE(waitFor([&] { return done != nullptr; }));
    bloc.add(UserSignWithBarcode{{}, done});

    ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
    EXPECT_EQ(rec.states.back(), AuthState::authenticated(false));
    EXPECT_EQ(app.stored, (QStringList{QString(), QString()}));
    EXPECT_EQ(app.count("load after sign-in"), 1);
    EXPECT_EQ(app.locks, std::vector<bool>{false});
    // A fresh identity of Ann's, which the server knows, says hello.
    EXPECT_EQ(Data::authInfo()->uid, userId);
    EXPECT_NE(Data::authInfo()->token, token);
    ASSERT_NE(server->state().userByToken(Data::authInfo()->token), nullptr);
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, userId);
    EXPECT_TRUE(waitFor([&] { return welcomeStates().contains(QStringLiteral("resumed")); }));

    // The code was good for one approval; a made-up one is refused.
    signIn();
    // A token that was already used and one that was never issued get the same refusal with the
    // same text, so the answer does not tell them apart.
    for (const QString &again : {signInToken, QStringLiteral("guessed")}) {
        const APIResult refused = await(GeneralAPI::instance().accountApproveSignInRequest(again));
        EXPECT_FALSE(refused.success) << again.toStdString();
        EXPECT_EQ(refused.message, QStringLiteral("Unknown sign-in token"));
    }
}

// The three messages fail at different depths. A refused envelope passes on the server's own text,
// a successful one with a user id but no token gives "Unknown error", and a plain string in place
// of the envelope is reported as not being a JSON object.
TEST_F(SignIn, ASignInMessageWithoutAUsableIdentityFails)
{
    struct Case {
        const char *name;
        Json message;
        QString failure;
    } cases[] = {
        {"refused", Json{{"AuthInfo", TestServer::failure("Sign-in expired", "400")}},
         QStringLiteral("Sign-in expired")},
        {"no token", Json{{"AuthInfo", TestServer::ok(Json{{"UserID", userId.toStdString()}})}},
         QStringLiteral("Unknown error")},
        {"no envelope", Json{{"AuthInfo", "yes"}}, QStringLiteral("The answer is not a JSON object")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AuthBloc bloc;
        Recorder rec(bloc);
        // The cases are const, so a copy is completed with the type fields that mark it as the
        // server's sign-in message.
        Json raw = c.message;
        raw["Type"] = "Server";
        raw["TypeID"] = WsServer::kQrLoginDone;
        bloc.add(UserSignWithBarcode{{}, MessageModel::fromJson(raw)});
        ASSERT_TRUE(waitFor([&] { return rec.settled(); }));
        EXPECT_EQ(rec.states.back(), AuthState::failure(c.failure));
    }
    // Checked once after the loop: a count of 0 covers all three cases, so no half-read identity
    // was stored on the way.
    EXPECT_EQ(app.count("store"), 0);
    EXPECT_FALSE(Data::authInfo()->isAuthToken());
}

// Types a wrong PIN and then the right one into the same screen, which also proves that the screen
// is usable again after a refusal.
TEST_F(SignIn, PinScreenShowsAWrongPinAndOpensHomeOnTheRightOne)
{
    SignInScreen *screen = lockedStart();
    ASSERT_NE(screen, nullptr);
    // A depth of 1 means that the PIN screen replaced the welcome route instead of lying on top of
    // it.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_EQ(screen->findChild<QLabel *>("kxSignInName")->text(), QStringLiteral("Ann"));
    EXPECT_EQ(screen->findChild<QLabel *>("kxSignInPhone")->text(), QStringLiteral("+84  901234567"));
    PinCodeField *field = screen->pinField();
    // No biometrics here: the first box takes the PIN.
    ASSERT_TRUE(waitFor([&] { return window->focusWidget() == field->box(0); }));
    for (int i = 0; i < PinCodeField::kLength; ++i) EXPECT_EQ(field->box(i)->echoMode(), QLineEdit::Password);

    // Five digits send nothing; the sixth sends the PIN once.
    typePin(field, QStringLiteral("00000"));
    // Lets pending events run, so a request set off by the first five digits would have its turn
    // before the check that there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsTo(EndpointGuid::User::verifyPIN).isEmpty());
    // Fills the last box alone and so completes "000000", which differs from Ann's PIN.
    QTest::keyClicks(field->box(5), QStringLiteral("0"));
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Invalid Pin Number"); }));
    EXPECT_EQ(requestsTo(EndpointGuid::User::verifyPIN).size(), 1);
    // The refusal empties the boxes and puts the focus back on the first one. The second typing
    // below needs this, as it starts again at box 0.
    EXPECT_TRUE(field->pin().isEmpty());
    EXPECT_EQ(window->focusWidget(), field->box(0));
    EXPECT_EQ(topRoute(), QStringLiteral("/signin"));
    window->grab().save(outputPath(QStringLiteral("sign_in_wrong_pin.png")));

    typePin(field, QString::fromLatin1(kSignInPin));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    // Home took the place of the PIN screen, so there is no locked page below to go back to.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_EQ(Data::user()->name, QStringLiteral("Ann"));
    // The after-sign-in checks ran once, for the PIN screen's unlock only.
    EXPECT_EQ(detectLogLines(), 1);
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
}

// Follows the forgotten-PIN button from the request to the recovery page. The page must hold the
// id of the code just sent, since the code a person enters is checked against it.
TEST_F(SignIn, ForgotPinSendsTheCodeAndOpensTheRecoveryPage)
{
    SignInScreen *screen = lockedStart();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/forgot_pin"); }));
    EXPECT_EQ(toastText(), QStringLiteral("We've sent an SMS with activation code to your phone +84 901234567"));
    const auto &codes = testserver::endpointState(*server).phoneCodes;
    // With exactly one code on the server, the first map entry must be the one this click asked
    // for.
    ASSERT_EQ(codes.size(), 1u);
    auto *page = qobject_cast<ForgotPinScreen *>(Registry::instance().navigator()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bloc().codeId(), codes.begin()->first);
    // The PIN screen waits below it.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 2);
}

// Opens the same dialog twice: closing it must change nothing, confirming it must sign out here
// and on the server. Closing comes first because after confirming there is no PIN screen left to
// test.
TEST_F(SignIn, ExitAsksAndThenSignsOut)
{
    SignInScreen *screen = lockedStart();
    ASSERT_NE(screen, nullptr);
    for (const char *answer : {"kxDialogClose", "kxDialogConfirm"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(screen->exitButton(), Qt::LeftButton);
        QToolButton *button = nullptr;
        // The condition assigns the button while it polls, so once the wait succeeds the pointer
        // is already set for the click.
        ASSERT_TRUE(waitFor([&] { return (button = window->findChild<QToolButton *>(answer)) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (QLatin1String(answer) == QLatin1String("kxDialogClose")) {
            // Waits until the first dialog is really gone. Otherwise the search in the next round
            // could find the button of the old dialog.
            ASSERT_TRUE(waitFor([&] { return window->findChild<QWidget *>("kxConfirmDialog") == nullptr; }));
            EXPECT_EQ(topRoute(), QStringLiteral("/signin"));
            EXPECT_EQ(app.count("clear"), 0);
            EXPECT_TRUE(Data::authInfo()->isAuthToken());
        }
    }
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    // The sign-up page is alone on the stack, so one cannot go back from it to the PIN screen of
    // the account just left.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_EQ(app.count("clear"), 1);
    EXPECT_FALSE(Data::authInfo()->isAuthToken());
    // The server forgot the token too.
    ASSERT_TRUE(waitFor([&] { return server->state().userByToken(token) == nullptr; }));
}
