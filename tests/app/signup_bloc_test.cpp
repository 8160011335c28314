// The sign-up state holder against the stand-in server: the states a new and
// a returning user pass through, what is stored on the way, and the answers
// of each step to failures.
#include "signup_fixture.h"

#include "models/file_pick_info.h"
#include "registry.h"
#include "services/object_service.h"

#include <QFile>

using namespace kxtest;
using namespace kx;

namespace {

using K = SignupState::Kind;

// "Result EnterPhone", "Loading", "Loading Verifying", "Completed".
QString describe(const SignupState &s)
{
    // Turns a state into short text so that whole runs can be compared as string lists. The
    // "SignupStep." prefix, 11 characters long, is cut off: "SignupStep.EnterPhone" becomes
    // "Result EnterPhone".
    switch (s.kind) {
    case K::Initial: return QStringLiteral("Initial");
    // Both forms begin with "Loading", and the waits in this file test for that prefix. Changing
    // the word here would make them take a loading state for an answer.
    case K::Loading: return s.message ? QStringLiteral("Loading ") + *s.message : QStringLiteral("Loading");
    case K::Result: return QStringLiteral("Result ") + toString(s.step).mid(int(qstrlen("SignupStep.")));
    case K::Completed: return QStringLiteral("Completed");
    }
    return {};
}

// Fixture with one sign-up holder and the list of every state it emitted, as text. Tests add
// events through run, or directly when a dialog has to be answered first, and compare the list or
// its tail.
class SignupBlocTest : public SignupFixture {
protected:
    void SetUp() override
    {
        SignupFixture::SetUp();
        // A fatal failure in the base set-up only leaves that function, so this stops here before
        // a holder is built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        bloc = std::make_unique<SignupBloc>();
        bloc->listen([this](const SignupState &s) { states << describe(s); });
    }
    void TearDown() override
    {
        // The holder goes first, while what the base fixture set up for it still exists.
        bloc.reset();
        SignupFixture::TearDown();
    }

    // Adds `event` and waits for the first state after it that is not loading.
    template <typename E>
    bool run(E event)
    {
        // The count is taken before the add, because a state can be emitted inside add itself.
        // Without it, the "Result" left by the step before would end the wait at once. With 3
        // entries before, a "Loading" as the fourth keeps waiting and a "Result" as the fifth ends
        // it. An event that emits nothing makes this return false after the timeout.
        const qsizetype before = states.size();
        bloc->add(std::move(event));
        return waitFor([&] { return states.size() > before && !states.last().startsWith(QLatin1String("Loading")); });
    }
    // The states emitted since the mark.
    QStringList since(qsizetype mark) const { return states.mid(mark); }

    // Language, agreement and phone, up to the code step.
    void toCodeStep(const QString &countryCode = QStringLiteral("+41"),
                    const QString &phone = QStringLiteral("791234567"))
    {
        // The first two events are answered without the server and need no wait. Only the phone
        // number goes out, so only that one is run.
        bloc->add(NextStepEvent{{}, SignupStep::Agreement, QStringLiteral("en")});
        bloc->add(NextStepEvent{{}, SignupStep::EnterPhone, std::nullopt});
        ASSERT_TRUE(run(SubmitSignUpEvent{{}, countryCode, phone}));
        ASSERT_EQ(states.last(), QStringLiteral("Result VerifyActivationCode"));
    }
    // And through a good code to the name step (a new number).
    void toNameStep()
    {
        // A fatal assertion in a helper leaves the helper alone, not the test. Tests therefore
        // wrap the call to toNameStep in ASSERT_NO_FATAL_FAILURE to stop as well.
        toCodeStep();
        ASSERT_TRUE(run(VerifyCodeEvent{{}, QString::fromLatin1(kCode)}));
        ASSERT_EQ(states.last(), QStringLiteral("Result SettingName"));
    }

    // The new account's own object as the server keeps it.
    const Json &serverUserObject() { return server->state().user(Data::authInfo()->uid)->object; }

    // Held by pointer so that a test can replace it in the middle and start again from the initial
    // state.
    std::unique_ptr<SignupBloc> bloc;
    // Grows through the whole test, even when the holder is replaced. Compare from a mark or look
    // at the last entry when earlier steps have already added states.
    QStringList states;
};

// Walks one new account through the entire sign-up and then checks the states, the order of the
// requests, the user held here, the server's record and the stored identity against each other.
TEST_F(SignupBlocTest, NewUserPassesEveryStepInOrderAndIsSignedIn)
{
    // Both permissions are granted beforehand, so no explanation dialog is needed and the location
    // and contacts events can pass a null window.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Granted;
    permissions->statuses[DevicePermission::Contacts] = PermissionStatus::Granted;
    contacts.entries = Json::array({Json{{"Phones", Json::array({"+84 90 111 2222"})}, {"Emails", Json::array()}}});

    // No wait is needed: the language is read on the very next line, so this event has to be
    // handled within add.
    bloc->add(NextStepEvent{{}, SignupStep::Agreement, QStringLiteral("vi")});
    EXPECT_EQ(bloc->data()->language, QStringLiteral("vi"));
    // Choosing a language accepts nothing.
    EXPECT_FALSE(Registry::instance().applicationService().getUserAgreement());
    bloc->add(NextStepEvent{{}, SignupStep::EnterPhone, std::nullopt});
    EXPECT_TRUE(Registry::instance().applicationService().getUserAgreement());

    ASSERT_TRUE(run(SubmitSignUpEvent{{}, QStringLiteral("+41"), QStringLiteral("791234567")}));
    EXPECT_FALSE(bloc->data()->codeId.isEmpty());
    // The first request names this installation.
    const auto codeRequests = server->requestsTo(QString::fromLatin1(EndpointGuid::User::sendPhoneActivationCode));
    ASSERT_EQ(codeRequests.size(), 1);
    EXPECT_EQ(json::readString(codeRequests[0].body, "Referer"), Data::refererDeviceId());
    EXPECT_FALSE(Data::refererDeviceId().isEmpty());

    ASSERT_TRUE(run(VerifyCodeEvent{{}, QString::fromLatin1(kCode)}));
    EXPECT_TRUE(Data::authInfo()->isAuthToken());
    EXPECT_EQ(Data::authInfo()->countryCode, QStringLiteral("+41"));
    ASSERT_TRUE(run(SubmitSettingNameEvent{{}, QStringLiteral("Zoe Test ")}));
    // Sent as typed; the reloaded user carries it.
    EXPECT_EQ(json::readString(serverUserObject(), "Name"), QStringLiteral("Zoe Test "));
    EXPECT_EQ(Data::user()->name, QStringLiteral("Zoe Test "));

    // An empty icon with just the code point set; the user must then hold exactly the text form of
    // this icon.
    IconDataKavo icon = IconDataKavo::empty();
    icon.codePoint = 0xE87C;
    ASSERT_TRUE(run(UploadUserAvatarEvent{{}, std::nullopt, icon}));
    EXPECT_EQ(Data::user()->avatarIcon, std::optional<QString>(icon.toString()));
    ASSERT_TRUE(run(SetLocationEvent{{}, nullptr, 46.2, 6.15, QStringLiteral("Quai 1, Geneva")}));
    EXPECT_DOUBLE_EQ(json::readDouble(serverUserObject(), "Latitude"), 46.2);
    ASSERT_TRUE(run(MergePhoneContactsEvent{{}, nullptr}));
    ASSERT_TRUE(
        run(SubmitSettingInterestEvent{{}, {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}}));

    // Sixteen entries: two steps answered locally with one Result each, then seven steps that go
    // to the server with a loading state and an answer each. The full list is compared, so a
    // doubled or extra state at any point fails.
    EXPECT_EQ(states, (QStringList{"Result Agreement", "Result EnterPhone", "Loading", "Result VerifyActivationCode",
                                   "Loading Verifying", "Result SettingName", "Loading", "Result UploadAvatar",
                                   "Loading", "Result SetLocation", "Loading", "Result MergePhoneContacts", "Loading",
                                   "Result SelectInterests", "Loading", "Completed"}));
    EXPECT_EQ(endpoints().interests[Data::authInfo()->uid], (QStringList{"c1", "c2", "c3"}));
    // The merge switched the account's automatic merge on, here and on the server.
    ASSERT_TRUE(waitFor([&] { return Data::userSettings()->autoMergeContacts; }));
    EXPECT_TRUE(Registry::instance().applicationService().getUserSettings().autoMergeContacts);
    // The device record has no fixed place among the other requests. It is waited for on its own
    // and then taken out before the order of the rest is compared.
    ASSERT_TRUE(waitFor([&] { return signupRequests().contains(QStringLiteral("device")); }));
    QStringList ordered = signupRequests();
    ordered.removeAll(QStringLiteral("device"));
    EXPECT_EQ(ordered,
              (QStringList{"code", "verify", "name", "avatar", "location", "contacts", "settings", "interests"}));
    // On Linux the device record is an empty map.
    const auto device = server->requestsTo(QString::fromLatin1(EndpointGuid::General::saveDeviceInfo));
    ASSERT_EQ(device.size(), 1);
    // The default is a null value, which is not equal to an empty object, so a request without the
    // key fails here too.
    EXPECT_EQ(device[0].body.value("DeviceInfo", Json()), Json::object());
    // The stored identity survives a restart.
    const AuthInfo stored = await(Registry::instance().applicationService().getAuthInfo());
    // Compares what was read back from the store with the identity in memory, so both the user id
    // and the token must have been written.
    EXPECT_EQ(stored.uid, Data::authInfo()->uid);
    EXPECT_EQ(stored.token, Data::authInfo()->token);
    // The welcome message went with the new token.
    EXPECT_TRUE(waitFor([&] { return !welcomeStates().isEmpty(); }));
}

// A number the server already knows skips the name and all later steps: the code check alone leads
// to Completed.
TEST_F(SignupBlocTest, ReturningNumberCompletesAtTheCodeCheck)
{
    knownUser(QStringLiteral("+84"), QStringLiteral("901234567"), QStringLiteral("Ret Urn"));
    toCodeStep(QStringLiteral("+84"), QStringLiteral("901234567"));
    // Marked after the code step, so the comparison below covers the code check alone.
    const qsizetype mark = states.size();
    ASSERT_TRUE(run(VerifyCodeEvent{{}, QString::fromLatin1(kCode)}));
    EXPECT_EQ(since(mark), (QStringList{"Loading Verifying", "Completed"}));
    EXPECT_EQ(Data::authInfo()->uid, QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000b2"));
    EXPECT_EQ(Data::authInfo()->name, QStringLiteral("Ret Urn"));
}

// The two optional keys decide the step. A registered PIN, or an explicit "not new", completes the
// sign-up; otherwise the name is asked for. An answer that says nothing counts as a new user, so
// absent and false must not be treated alike for IsNewUser.
TEST_F(SignupBlocTest, CodeCheckAnswersDecideTheNextStep)
{
    // The verify answer as the server shapes it; absent keys left out.
    struct Case {
        const char *name;
        std::optional<bool> isNewUser, pinRegistered;
        const char *last;
    } cases[] = {
        {"new, no PIN", true, false, "Result SettingName"},
        {"nothing said", std::nullopt, std::nullopt, "Result SettingName"},
        {"new with a PIN", std::nullopt, true, "Completed"},
        {"known", false, std::nullopt, "Completed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler carries its own copy of the case, so it does not depend on the loop variable
        // after this pass.
        server->setHandler(QString::fromLatin1(EndpointGuid::User::verifyPhoneActivationCode),
                           TestServer::Access::Anyone, [this, c](TestServer::Call &) {
                               Json data{{"UserID", ss(userId)}, {"AuthToken", ss(token)}, {"Name", "Ann"}};
                               // Written only when the case has a value. Writing false for an
                               // absent one would turn "nothing said" into "known" and change the
                               // expected step.
                               if (c.isNewUser) data["IsNewUser"] = *c.isNewUser;
                               if (c.pinRegistered) data["IsPINRegistered"] = *c.pinRegistered;
                               return TestServer::ok(data);
                           });
        // Starts each case from a new holder. The old one goes with its listener, while the list
        // of states keeps growing, so only its last entry is checked.
        bloc = std::make_unique<SignupBloc>();
        bloc->listen([this](const SignupState &s) { states << describe(s); });
        toCodeStep();
        // Any code will do here, as the handler above answers without looking at it.
        ASSERT_TRUE(run(VerifyCodeEvent{{}, QStringLiteral("9999")}));
        EXPECT_EQ(states.last(), QLatin1String(c.last));
    }
}

// A refused code is not a state of its own: the holder shows the same step again, and the reason
// travels in a toast. The code stays valid, so a second try with the right one goes through.
TEST_F(SignupBlocTest, WrongCodeStaysOnTheCodeStepWithTheServersMessage)
{
    toCodeStep();
    const qsizetype mark = states.size();
    ASSERT_TRUE(run(VerifyCodeEvent{{}, QStringLiteral("0000")}));
    EXPECT_EQ(since(mark), (QStringList{"Loading Verifying", "Result VerifyActivationCode"}));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("error: Invalid activation code"));
    EXPECT_FALSE(Data::authInfo()->isAuthToken());
    // The right code still works afterwards.
    ASSERT_TRUE(run(VerifyCodeEvent{{}, QString::fromLatin1(kCode)}));
    EXPECT_EQ(states.last(), QStringLiteral("Result SettingName"));
}

// The refusals arrive with HTTP status 200, so the failure has to be read from the "Success" field
// and not from the transport. When the server's message is empty, the holder's own text "Invalid
// Phone Number" takes its place.
TEST_F(SignupBlocTest, FailedPhoneRequestStaysOnThePhoneStep)
{
    struct Case {
        const char *name;
        TestServer::Fault fault;
        const char *toast;
    } cases[] = {
        {"server message",
         TestServer::Fault::httpStatus(200, R"({"Success":false,"ResponseStatus":{"Message":"Number barred"}})"),
         "error: Number barred"},
        {"no message", TestServer::Fault::httpStatus(200, R"({"Success":false,"ResponseStatus":{"Message":""}})"),
         "error: Invalid Phone Number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so the fault is copied before it is tied to the one endpoint.
        TestServer::Fault f = c.fault;
        server->addFault(f.on(QString::fromLatin1(EndpointGuid::User::sendPhoneActivationCode)));
        ASSERT_TRUE(run(SubmitSignUpEvent{{}, QStringLiteral("+41"), QStringLiteral("791234567")}));
        EXPECT_EQ(states.last(), QStringLiteral("Result EnterPhone"));
        EXPECT_EQ(shownToasts.last(), QLatin1String(c.toast));
    }
}

// Here the phone request itself brings the sign-in, so there is no code step: the states are just
// Loading and Completed.
TEST_F(SignupBlocTest, KnownPhoneSignedInAtOnceCompletesWithTheTokenTwice)
{
    endpoints().signInAtOnce = true;
    knownUser(QStringLiteral("+84"), QStringLiteral("901234567"), QStringLiteral("Ret Urn"));
    // Filed under the id that the known user has, so the settings found after the sign-in can only
    // come from the server.
    endpoints().userSettings[QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000b2")] =
        Json{{"AutoMergeContacts", true}};
    ASSERT_TRUE(run(SubmitSignUpEvent{{}, QStringLiteral("+84"), QStringLiteral("901234567")}));
    EXPECT_EQ(states, (QStringList{"Loading", "Completed"}));
    const AuthInfo stored = await(Registry::instance().applicationService().getAuthInfo());
    // Checked first because two empty tokens would be equal as well and the next line would prove
    // nothing.
    EXPECT_FALSE(stored.token.isEmpty());
    EXPECT_EQ(stored.token, stored.tokenSignIn);
    EXPECT_EQ(Data::user()->name, QStringLiteral("Ret Urn"));
    EXPECT_EQ(Data::authInfo()->phone, QStringLiteral("901234567"));
    // The account's settings came with the answer.
    EXPECT_TRUE(Data::userSettings()->autoMergeContacts);
}

// A resend keeps the code step on screen and answers with a toast only. Asking for a call sets
// both PlaceCall and SkipSMS, asking for a message sets neither.
TEST_F(SignupBlocTest, ResendSaysWhereTheCodeWent)
{
    toCodeStep();
    struct Case {
        const char *name;
        ResendCodeEvent event;
        bool placeCall, skipSms;
        const char *toast;
    } cases[] = {
        {"Call me",
         {{}, false, true, false},
         true,
         true,
         "success: We've sent an Call with activation code to your phone +41 791234567"},
        {"Resend code",
         {{}, false, false, true},
         false,
         false,
         "success: We've sent an SMS with activation code to your phone +41 791234567"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each request must bring a new code id, and the holder has to take it over; otherwise the
        // newly sent code would be checked under the old id.
        const QString before = bloc->data()->codeId;
        const qsizetype toastsBefore = shownToasts.size();
        bloc->add(c.event);
        // Waits for the toast instead of using run, which looks for a new state and would time out
        // here.
        ASSERT_TRUE(waitFor([&] { return shownToasts.size() > toastsBefore; }));
        EXPECT_EQ(shownToasts.last(), QLatin1String(c.toast));
        // The first request and the earlier case went to the same endpoint, so only the last one
        // belongs to this event.
        const Json body =
            server->requestsTo(QString::fromLatin1(EndpointGuid::User::sendPhoneActivationCode)).last().body;
        EXPECT_EQ(json::readBool(body, "PlaceCall"), c.placeCall);
        EXPECT_EQ(json::readBool(body, "SkipSMS"), c.skipSms);
        EXPECT_NE(bloc->data()->codeId, before);
    }
    // No state of its own.
    EXPECT_EQ(states.last(), QStringLiteral("Result VerifyActivationCode"));
}

// The answer follows from the step named in the event, not from the state the holder is in: each
// row starts from SetLocation and still gets its own answer. There is a way back from the
// agreement, phone, code and picture steps; from the others in the table the event is ignored.
TEST_F(SignupBlocTest, PreviousStepTable)
{
    struct Case {
        SignupStep shown;
        const char *emitted; // nullptr: nothing
    } cases[] = {
        {SignupStep::Agreement, "Result ChooseLanguage"},
        {SignupStep::EnterPhone, "Result Agreement"},
        {SignupStep::VerifyActivationCode, "Result EnterPhone"},
        {SignupStep::UploadAvatar, "Result SettingName"},
        {SignupStep::SettingName, nullptr},
        {SignupStep::ChooseLanguage, nullptr},
        {SignupStep::SelectInterests, nullptr},
        {SignupStep::SetLocation, nullptr},
        {SignupStep::MergePhoneContacts, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.shown).toStdString());
        // From a step that none of the answers is, so each answer shows.
        bloc->add(NextStepEvent{{}, SignupStep::SetLocation, std::nullopt});
        // Taken after the step above was set, so that state is not counted as an answer.
        const qsizetype mark = states.size();
        bloc->add(PreviousStepEvent{{}, c.shown});
        // For the rows that expect nothing, this gives a late state the chance to show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(since(mark), c.emitted ? QStringList{QString::fromLatin1(c.emitted)} : QStringList{});
    }
}

// Covers the four outcomes of the picture step: nothing chosen, a refused request, a good upload
// and an upload without an id. The events are added straight from the name step, which the holder
// accepts without the name being submitted.
TEST_F(SignupBlocTest, PictureStepAnswers)
{
    ASSERT_NO_FATAL_FAILURE(toNameStep());
    const auto setAvatar = QString::fromLatin1(EndpointGuid::Object::setAvatar);

    // Nothing chosen: on to the location, nothing sent.
    ASSERT_TRUE(run(UploadUserAvatarEvent{{}, std::nullopt, std::nullopt}));
    EXPECT_EQ(states.last(), QStringLiteral("Result SetLocation"));
    EXPECT_TRUE(server->requestsTo(setAvatar).isEmpty());

    // A refused request keeps the picture step.
    server->addFault(
        TestServer::Fault::httpStatus(200, R"({"Success":false,"ResponseStatus":{"Message":""}})").on(setAvatar));
    // An empty icon still counts as a choice, unlike nullopt, so a request goes out and meets the
    // fault.
    ASSERT_TRUE(run(UploadUserAvatarEvent{{}, std::nullopt, IconDataKavo::empty()}));
    EXPECT_EQ(states.last(), QStringLiteral("Result UploadAvatar"));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("error: Upload profile picture fail"));

    // A picked image is uploaded and becomes the avatar.
    const QString png = temp.filePath(QStringLiteral("me.png"));
    // The upload needs a real file on disk; a tiny image is enough.
    QImage(8, 8, QImage::Format_RGB32).save(png);
    ASSERT_TRUE(run(UploadUserAvatarEvent{{}, FilePickInfo::createFromFile(png), std::nullopt}));
    EXPECT_EQ(states.last(), QStringLiteral("Result SetLocation"));
    ASSERT_TRUE(bloc->data()->fileId.has_value());
    // The id must be the same in three places: the holder's data, the request that sets the
    // avatar, and the user.
    EXPECT_EQ(json::readString(server->requestsTo(setAvatar).last().body, "FileID"), *bloc->data()->fileId);
    EXPECT_EQ(Data::user()->avatarID, bloc->data()->fileId);

    // An upload that yields no id keeps the earlier one.
    const QString earlier = *bloc->data()->fileId;
    // With the file gone, the upload has nothing to send and yields no id.
    QFile::remove(png);
    ASSERT_TRUE(run(UploadUserAvatarEvent{{}, FilePickInfo::createFromFile(png), std::nullopt}));
    EXPECT_EQ(bloc->data()->fileId, std::optional<QString>(earlier));
}

// The same event is tried with the permission denied and then granted. Refusing the dialog must
// leave the step as it is and send nothing; after the grant the coordinates reach the user.
TEST_F(SignupBlocTest, RefusedLocationKeepsTheStepAndGrantedSetsIt)
{
    ASSERT_NO_FATAL_FAILURE(toNameStep());
    // The explanation dialog needs a screen to show over.
    startRoot();
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Denied;
    // Added directly instead of through run: the dialog has to be answered before a final state
    // can come, and run would block until its timeout.
    bloc->add(SetLocationEvent{{}, window.get(), 1.5, 2.5, QString()});
    ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) != nullptr; }));
    QTest::mouseClick(topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxPermissionClose")),
                      Qt::LeftButton);
    // Relies on Loading being out by the time the dialog shows. Before that, the last entry would
    // still be the result of the name step and the wait would end too early.
    ASSERT_TRUE(waitFor([&] { return !states.last().startsWith(QLatin1String("Loading")); }));
    EXPECT_EQ(states.last(), QStringLiteral("Result SetLocation"));
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(EndpointGuid::Object::setLocationRequest)).isEmpty());

    permissions->statuses[DevicePermission::Location] = PermissionStatus::Granted;
    ASSERT_TRUE(run(SetLocationEvent{{}, window.get(), 1.5, 2.5, QString()}));
    EXPECT_EQ(states.last(), QStringLiteral("Result MergePhoneContacts"));
    EXPECT_DOUBLE_EQ(Data::user()->latitude, 1.5);
}

// Even when the person agrees in the dialog, there is no address book to read, so the flow goes on
// to the interests. No contacts may be read or sent, and the automatic merge must stay off.
TEST_F(SignupBlocTest, ContactsOnThisDesktopMoveOnWithoutAMerge)
{
    ASSERT_NO_FATAL_FAILURE(toNameStep());
    // The desktop's own answer: no address book to read.
    Registry::instance().setPermissions(nullptr);
    startRoot();
    bloc->add(MergePhoneContactsEvent{{}, window.get()});
    ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) != nullptr; }));
    QTest::mouseClick(topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxPermissionOk")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !states.last().startsWith(QLatin1String("Loading")); }));
    EXPECT_EQ(states.last(), QStringLiteral("Result SelectInterests"));
    EXPECT_EQ(contacts.reads, 0);
    EXPECT_FALSE(signupRequests().contains(QStringLiteral("contacts")));
    // In a real merge the settings request may follow after the step's result, so pending events
    // get a turn before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(signupRequests().contains(QStringLiteral("settings")));
    EXPECT_FALSE(Data::userSettings()->autoMergeContacts);
}

// The merge switches the setting on, the server refuses to save it, and the old value has to
// return both in memory and in the store. The sign-up itself is not held up by this.
TEST_F(SignupBlocTest, FailedMergeSettingIsPutBackAndStillStored)
{
    ASSERT_NO_FATAL_FAILURE(toNameStep());
    permissions->statuses[DevicePermission::Contacts] = PermissionStatus::Granted;
    server->addFault(
        TestServer::Fault::httpStatus(500).on(QString::fromLatin1(EndpointGuid::General::saveUserSettingsRequest)));
    // The setting has to start as false; otherwise a false at the end would not show that the old
    // value was put back.
    ASSERT_FALSE(Data::userSettings()->autoMergeContacts);
    // Stored again by the merge only.
    Registry::instance().applicationService().remove(ApplicationService::settingsKey());
    ASSERT_TRUE(run(MergePhoneContactsEvent{{}, nullptr}));
    EXPECT_EQ(states.last(), QStringLiteral("Result SelectInterests"));
    // Two waits in order: first the request has to reach the server, then the key removed above
    // has to be there again, which shows that the refusal was handled and the setting written.
    ASSERT_TRUE(waitFor([&] {
        return !server->requestsTo(QString::fromLatin1(EndpointGuid::General::saveUserSettingsRequest)).isEmpty();
    }));
    // The answer came back refused: the old value is what is stored.
    ASSERT_TRUE(waitFor(
        [&] { return Registry::instance().applicationService().get(ApplicationService::settingsKey()).is_object(); }));
    EXPECT_FALSE(Data::userSettings()->autoMergeContacts);
    EXPECT_FALSE(Registry::instance().applicationService().getUserSettings().autoMergeContacts);
}

// Interests can never keep a person from finishing: both an empty choice and a refused request end
// in Completed. The refusal only adds a toast.
TEST_F(SignupBlocTest, InterestAnswers)
{
    ASSERT_NO_FATAL_FAILURE(toNameStep());
    const auto interests = QString::fromLatin1(EndpointGuid::General::accountSetInterestRequest);

    // None chosen: done, nothing sent.
    const qsizetype mark = states.size();
    ASSERT_TRUE(run(SubmitSettingInterestEvent{{}, {}}));
    // No Loading before it, since nothing is sent for an empty choice.
    EXPECT_EQ(since(mark), QStringList{"Completed"});
    EXPECT_TRUE(server->requestsTo(interests).isEmpty());

    // A refused request still completes, with the fallback text.
    bloc = std::make_unique<SignupBloc>();
    // The new holder needs its own listener, as the one from the set-up belonged to the holder
    // just replaced.
    bloc->listen([this](const SignupState &s) { states << describe(s); });
    server->addFault(
        TestServer::Fault::httpStatus(200, R"({"Success":false,"ResponseStatus":{"Message":""}})").on(interests));
    ASSERT_TRUE(run(SubmitSettingInterestEvent{{}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}));
    EXPECT_EQ(states.last(), QStringLiteral("Completed"));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("error: System error"));
}

// A start at the phone step needs both the accepted agreement and a stored language; with only one
// of them the sign-up begins from its initial state. A language that is stored but empty counts as
// present and becomes "en".
TEST_F(SignupBlocTest, StartStepAfterSignOut)
{
    struct Case {
        const char *name;
        bool agreement;
        std::optional<QString> language;
        std::optional<QString> start;
    } cases[] = {
        {"first run", false, std::nullopt, std::nullopt},
        {"agreement only", true, std::nullopt, std::nullopt},
        {"language only", false, QStringLiteral("vi"), std::nullopt},
        {"both", true, QStringLiteral("vi"), QStringLiteral("vi")},
        {"both, language empty", true, QString(), QStringLiteral("en")},
    };
    ApplicationService &store = Registry::instance().applicationService();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared for each case, or values stored by the case before would decide
        // this one.
        store.remove(ApplicationService::kUserAgreementKey);
        store.remove(ApplicationService::kAppLanguageKey);
        if (c.agreement) store.setUserAgreement();
        if (c.language) store.setAppLanguage(*c.language);
        EXPECT_EQ(SignupBloc::storedStart(), c.start);
        // Hands the stored start to the constructor. A language opens the phone step directly, and
        // nullopt gives the initial state.
        SignupBloc started(SignupBloc::storedStart());
        if (c.start) {
            EXPECT_EQ(started.state(), SignupState::result(SignupStep::EnterPhone, started.data()));
            EXPECT_EQ(started.data()->language, *c.start);
        } else {
            EXPECT_EQ(started.state(), SignupState::initial());
        }
    }
}

// Needs no fixture, as the description is asked for by system name on the class itself. This also
// lets the Windows branch be checked on whatever system runs the test.
TEST(SignupDevice, DescriptionIsPlainJsonAndEmptyOffWindows)
{
    for (const char *os : {"linux", "macos", "android", "ios", "fuchsia"})
        EXPECT_EQ(SignupBloc::deviceDescription(QString::fromLatin1(os)), Json::object()) << os;
    const Json windows = SignupBloc::deviceDescription(QStringLiteral("windows"));
    ASSERT_TRUE(windows.is_object());
    EXPECT_FALSE(windows.empty());
    // Only strings and whole numbers may appear. Nested objects, lists, fractions, booleans and
    // nulls fail, which keeps the description flat and plain.
    for (const auto &[key, value] : windows.items()) {
        EXPECT_TRUE(value.is_string() || value.is_number_integer()) << key;
        // Nothing that names a person or carries a product key.
        for (const char *personal : {"userName", "registeredOwner", "digitalProductId", "computerName"})
            EXPECT_NE(key, personal);
    }
    // It always encodes.
    EXPECT_FALSE(json::dump(windows).isEmpty());
}

} // namespace
