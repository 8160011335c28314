// The sign-up wizard as a person uses it: the app started against the
// stand-in server, each step's form driven with clicks and keys, the server's
// record of what it was asked, and the edges of each form.
#include "signup_fixture.h"

#include "blocs/application/application_bloc.h"
#include "platform/file_dialogs.h"
#include "platform/location_picker.h"
#include "providers/location_provider.h"
#include "screenshots.h"
#include "views/screens/sign_up_screen.h"
#include "views/screens/signup/signup_account_forms.h"
#include "views/screens/signup/signup_form_rules.h"
#include "views/screens/signup/signup_profile_forms.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/code_field/otp_code_model.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/others/expandable_categories.h"
#include "views/widgets/phone_field/country_list.h"
#include "views/widgets/phone_field/phone_field.h"
#include "views/widgets/phone_field/phone_field_model.h"
#include "registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using namespace kxtest;
using namespace kx;

namespace {

// Ids of entries in the category tree that the interest step shows. The tests tick them in this
// order, and the server's stored list is compared in the same order.
const QString kBread = QStringLiteral("a1c40000-0000-4000-8000-000000000111");
const QString kCakes = QStringLiteral("a1c40000-0000-4000-8000-000000000112");
const QString kCafes = QStringLiteral("a1c40000-0000-4000-8000-000000000012");

// Drives the wizard through its widgets, while file dialogs, the place picker and the location
// lookup are replaced for the length of each test. The helpers that return a pointer or a bool
// report failure by null or false, because a fatal assertion needs a void function; the test
// itself has to assert on the result.
class SignupScreenTest : public SignupFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use its server. A fatal failure in
        // there ends only that function, so it has to be asked for before going on.
        SignupFixture::SetUp();
        if (HasFatalFailure()) return;
        loadDemoFiles(*server, TestServer::demoDataDir());
        LocationProvider::setIpServiceUrl(QUrl(QStringLiteral("https://%1/json").arg(server->hostAndPort())));
        // The fixture keeps its own pointer to each fake it installs, so a test can script answers
        // after the app has started.
        dialogs = std::make_shared<FakeFileDialogs>();
        FileDialogs::setInstance(dialogs);
        picker = std::make_shared<FakeLocationPicker>();
        LocationPicker::setInstance(picker);
    }
    void TearDown() override
    {
        // These replacements reach beyond one test, so they are undone here, in the reverse order
        // of their installation and before the base fixture takes down what it set up.
        LocationPicker::reset();
        FileDialogs::reset();
        LocationProvider::reset();
        SignupFixture::TearDown();
    }

    // The app from its first route to the wizard.
    SignUpScreen *startApp()
    {
        startRoot();
        // Null when the wizard doesn't appear in time.
        if (!waitFor([&] { return screen() != nullptr; })) return nullptr;
        return screen();
    }
    SignUpScreen *screen() const
    {
        // Fit for polling at any moment: the result is null while there is no navigator and also
        // when the current page is something other than the wizard, such as home.
        auto *nav = Registry::instance().navigator();
        return nav ? qobject_cast<SignUpScreen *>(nav->currentPage()) : nullptr;
    }
    // Waits until the wizard shows a form of this type and is no longer loading, so that input
    // doesn't land in the middle of a request. Null means that another form, or no wizard at all,
    // was showing when the wait ended.
    template <typename Form>
    Form *waitForm()
    {
        Form *f = nullptr;
        waitFor([&] {
            // Read afresh on each poll, because the wizard swaps its form when the step changes
            // and an earlier pointer would be out of date.
            f = screen() ? qobject_cast<Form *>(screen()->form()) : nullptr;
            return f && !busy();
        });
        return f;
    }
    bool busy() const { return screen() && screen()->bloc().state().kind == SignupState::Kind::Loading; }
    template <typename W = QWidget>
    static W *child(QWidget *in, const char *name)
    {
        // Looks up by object name at any depth. A null parent gives null, so calls can be nested
        // without a check between them.
        return in ? in->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    static void typeCode(OTPTextField *field, const QString &digits)
    {
        // Each digit goes to the box of its own index, so the helper doesn't depend on the focus
        // moving along. It starts at box 0, and a fourth digit makes the form submit.
        for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(field->boxWidget(i), digits.mid(i, 1));
    }
    // Ticks a category's box in the tree with a real click.
    static void tick(ExpandableCategories *view, const QString &id)
    {
        QTreeWidgetItem *item = view->itemOf(id);
        ASSERT_NE(item, nullptr);
        // A row inside a closed branch has no rectangle to click, so every ancestor is opened
        // first.
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        QCoreApplication::processEvents();
        view->tree()->scrollToItem(item);
        // The scrolling has to be settled before the rectangle is read, or the click could land on
        // the row's former place.
        QCoreApplication::processEvents();
        const QRect r = view->tree()->visualItemRect(item);
        // The box is in column 1, so the horizontal position comes from the header and only the
        // vertical one from the row. If that column starts at 200, the click goes to 210, just
        // inside its left edge.
        const int x = view->tree()->header()->sectionViewportPosition(1);
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, QPoint(x + 10, r.center().y()));
    }
    // Answers the explanation dialog shown on the main window. True means only that the button was
    // found and clicked; what the permission service then answers is a separate matter.
    bool answerPermission(bool ok)
    {
        if (!waitFor([&] { return topDialog(window.get()) != nullptr; })) return false;
        auto *button = child<QPushButton>(topDialog(window.get()), ok ? "kxPermissionOk" : "kxPermissionClose");
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    // A failed screenshot is recorded without ending the test, so the steps after it still run.
    void shoot(const char *name) { EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QString::fromLatin1(name))); }

    // Language, agreement, phone and code, as a person does them.
    void throughCode(const QString &number)
    {
        // A failed assertion in here returns only from this helper. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        auto *language = waitForm<ChooseLanguageForm>();
        ASSERT_NE(language, nullptr);
        QTest::keyClick(language, Qt::Key_Return);
        auto *agreement = waitForm<AgreementForm>();
        ASSERT_NE(agreement, nullptr);
        QTest::mouseClick(child<QPushButton>(agreement, "kxAgreementAgree"), Qt::LeftButton);
        auto *phone = waitForm<EnterPhoneForm>();
        ASSERT_NE(phone, nullptr);
        // The country arrives from a lookup after the form is shown. Without a dial code the form
        // refuses to go on, so Return must not be pressed before it is there.
        ASSERT_TRUE(waitFor([&] { return phone->dialCode() == QLatin1String("+41"); })); // the user's country
        QTest::keyClicks(phone->phoneField()->numberField(), number);
        QTest::keyClick(phone->phoneField()->numberField(), Qt::Key_Return);
        auto *code = waitForm<ActivationCodeForm>();
        ASSERT_NE(code, nullptr);
        // No button follows: the fourth digit sends the code by itself, and this is the one the
        // server accepts.
        typeCode(code->codeField(), QString::fromLatin1(kCode));
    }

    std::shared_ptr<FakeFileDialogs> dialogs;
    std::shared_ptr<FakeLocationPicker> picker;
};

// Walks the whole wizard once, with a mix of clicks and Return, and then compares what the app
// holds with what the server received. The place is skipped and no contacts can be read, so
// neither may show up among the requests.
TEST_F(SignupScreenTest, NewUserSignsUpFromTheLanguageStepToHome)
{
    // The desktop's own permissions: no address book.
    Registry::instance().setPermissions(nullptr);
    ASSERT_NE(startApp(), nullptr);
    auto *language = waitForm<ChooseLanguageForm>();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->selected(), QStringLiteral("en"));
    EXPECT_EQ(child<QRadioButton>(language, "kxLanguage_vi")->text(), QStringLiteral("Tiếng Việt"));
    EXPECT_FALSE(screen()->backButton()->isVisible());
    shoot("signup-1-language");
    QTest::mouseClick(child<QPushButton>(language, "kxLanguageNext"), Qt::LeftButton);

    auto *agreement = waitForm<AgreementForm>();
    ASSERT_NE(agreement, nullptr);
    // Showing the agreement must not count as accepting it. The flag is still off here and on once
    // the phone step is reached.
    EXPECT_FALSE(Registry::instance().applicationService().getUserAgreement());
    shoot("signup-2-agreement");
    QTest::keyClick(agreement, Qt::Key_Return);

    auto *phone = waitForm<EnterPhoneForm>();
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(Registry::instance().applicationService().getUserAgreement());
    ASSERT_TRUE(waitFor([&] { return phone->dialCode() == QLatin1String("+41"); }));
    QTest::keyClicks(phone->phoneField()->numberField(), QStringLiteral("791234567"));
    shoot("signup-3-phone");
    QTest::mouseClick(phone->nextLink(), Qt::LeftButton);

    auto *code = waitForm<ActivationCodeForm>();
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(screen()->backButton()->isVisible());
    EXPECT_EQ(child<QLabel>(code, "kxCodePhone")->text(), QStringLiteral("+41 791234567"));
    // Two digits leave the code unsent, so the half-filled step can be photographed. The remaining
    // two are typed into boxes 2 and 3 below, and the last one submits.
    typeCode(code->codeField(), QStringLiteral("12"));
    shoot("signup-4-code");
    QTest::keyClicks(code->codeField()->boxWidget(2), QStringLiteral("3"));
    QTest::keyClicks(code->codeField()->boxWidget(3), QStringLiteral("4"));

    auto *name = waitForm<SettingNameForm>();
    ASSERT_NE(name, nullptr);
    // Once the code is accepted there is no way back to the phone step, unlike on the code step
    // just before.
    EXPECT_FALSE(screen()->backButton()->isVisible());
    // The new account's public id, handed out by the server.
    EXPECT_FALSE(Data::user()->kavendrixId.isEmpty());
    EXPECT_EQ(child<QLabel>(name, "kxNameKavendrixId")->text(), Data::user()->kavendrixId);
    // The field has to take the focus on its own, so that a person can type at once.
    ASSERT_TRUE(waitFor([&] { return name->nameField()->hasFocus(); }));
    QTest::keyClicks(name->nameField(), QStringLiteral("Zoe Example"));
    shoot("signup-5-name");
    QTest::mouseClick(name->nextButton(), Qt::LeftButton);

    auto *avatar = waitForm<UploadAvatarForm>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(child<QLabel>(avatar, "kxAvatarKavendrixId")->text(), Data::user()->kavendrixId);
    const QString png = temp.filePath(QStringLiteral("zoe.png"));
    // A real picture is written to disk, since the scripted dialog answer describes an existing
    // file and its content is uploaded later.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0x66));
    ASSERT_TRUE(image.save(png));
    dialogs->answers = {{FileDialogs::describe(png)}};
    avatar->picker()->openOptions();
    avatar->picker()->optionMenu()->actions().first()->trigger();
    // The pick starts with the stored files; "From Device" opens the system's dialog.
    QPushButton *fromDevice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        fromDevice = window->findChild<QPushButton *>(QStringLiteral("kxRecentFilesFromDevice"));
        return fromDevice && fromDevice->isVisible();
    }));
    QTest::mouseClick(fromDevice, Qt::LeftButton);
    // The pick completes after the click. Continuing earlier would do nothing, because the step
    // goes on only with something picked.
    ASSERT_TRUE(waitFor([&] { return avatar->picker()->state().picked().has_value(); }));
    shoot("signup-6-avatar");
    QTest::mouseClick(avatar->continueLink(), Qt::LeftButton);

    auto *location = waitForm<SetLocationForm>();
    ASSERT_NE(location, nullptr);
    shoot("signup-7-location");
    QTest::mouseClick(location->skipLink(), Qt::LeftButton);

    auto *contacts = waitForm<MergePhoneContactsForm>();
    ASSERT_NE(contacts, nullptr);
    shoot("signup-8-contacts");
    QTest::mouseClick(contacts->circle(), Qt::LeftButton);
    // The explanation, then the desktop's answer: no contacts to read.
    ASSERT_TRUE(answerPermission(true));

    auto *interests = waitForm<SettingInterestForm>();
    ASSERT_NE(interests, nullptr);
    // The tree is filled from the server after the form appears, so the ids can't be ticked until
    // its items exist.
    ASSERT_TRUE(waitFor([&] { return interests->categories()->itemOf(kCafes) != nullptr; }));
    // Three is the smallest number that brings up the continue link, which is checked right after.
    // The order of the ticks is also the order expected on the server.
    for (const QString &id : {kBread, kCakes, kCafes}) tick(interests->categories(), id);
    ASSERT_TRUE(interests->continueLink()->isVisible());
    shoot("signup-9-interests");
    QTest::mouseClick(interests->continueLink(), Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    // Home is the only page left on the stack, so going back can't lead into the finished wizard.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_EQ(Data::user()->name, QStringLiteral("Zoe Example"));
    EXPECT_TRUE(Data::authInfo()->isAuthToken());
    EXPECT_EQ(endpoints().interests[Data::authInfo()->uid], (QStringList{kBread, kCakes, kCafes}));
    // The picture went up and became the avatar.
    ASSERT_FALSE(endpoints().fileRequests.isEmpty());
    // The file id sent with the last avatar request must be the one the app now holds for its
    // user, which ties the upload to the profile.
    EXPECT_EQ(json::readString(server->requestsTo(QString::fromLatin1(EndpointGuid::Object::setAvatar)).last().body,
                               "FileID"),
              Data::user()->avatarID.value_or(QString()));
    QStringList ordered = signupRequests();
    // Device reports are taken out, so the comparison holds wherever and however often they come.
    // The rest must match exactly: an extra, missing or swapped request fails.
    ordered.removeAll(QStringLiteral("device"));
    EXPECT_EQ(ordered, (QStringList{"code", "verify", "name", "avatar", "interests"}));
    EXPECT_EQ(Registry::instance().applicationService().getAppLanguage(),
              std::optional<QString>(Data::userSettings()->language));

    // After a sign-out the wizard starts at the phone step.
    ApplicationSignOutEvent signOut;
    signOut.context = Registry::instance().navigator()->currentPage();
    root->bloc().add(signOut);
    // Home is the current page until the sign-out is handled, so a non-null result means the
    // wizard has come back.
    ASSERT_TRUE(waitFor([&] { return screen() != nullptr; }));
    EXPECT_NE(waitForm<EnterPhoneForm>(), nullptr);
}

TEST_F(SignupScreenTest, ReturningNumberGoesHomeAfterTheCode)
{
    // The number has to be known to the server before the code is verified; that makes this a
    // sign-in to the existing account.
    knownUser(QStringLiteral("+41"), QStringLiteral("781112233"), QStringLiteral("Ret Urn"));
    ASSERT_NE(startApp(), nullptr);
    ASSERT_NO_FATAL_FAILURE(throughCode(QStringLiteral("781112233")));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    EXPECT_EQ(Data::authInfo()->uid, QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000b2"));
    QStringList ordered = signupRequests();
    ordered.removeAll(QStringLiteral("device"));
    // Nothing follows the verification: a known user is asked for no name, picture, place,
    // contacts or interests.
    EXPECT_EQ(ordered, (QStringList{"code", "verify"}));
}

TEST_F(SignupScreenTest, CodeStepGoesBackWithTheNumberAndKeepsItsStepOnAWrongCode)
{
    ASSERT_NE(startApp(), nullptr);
    auto *language = waitForm<ChooseLanguageForm>();
    ASSERT_NE(language, nullptr);
    // Escape has no way back before the code step.
    QTest::keyClick(language, Qt::Key_Escape);
    // The same form object still takes Return after Escape, so the language step was left in
    // place.
    QTest::keyClick(language, Qt::Key_Return);
    ASSERT_NE(waitForm<AgreementForm>(), nullptr);
    QTest::keyClick(screen()->form(), Qt::Key_Escape);
    // Gives a reaction to Escape the chance to happen before the form is checked; otherwise the
    // next line could pass too early.
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<AgreementForm *>(screen()->form()), nullptr);
    QTest::keyClick(screen()->form(), Qt::Key_Return);
    auto *phone = waitForm<EnterPhoneForm>();
    ASSERT_TRUE(waitFor([&] { return phone->dialCode() == QLatin1String("+41"); }));
    QTest::keyClicks(phone->phoneField()->numberField(), QStringLiteral("791234567"));
    QTest::keyClick(phone->phoneField()->numberField(), Qt::Key_Return);

    auto *code = waitForm<ActivationCodeForm>();
    ASSERT_NE(code, nullptr);
    typeCode(code->codeField(), QStringLiteral("0000"));
    // Both conditions are needed. Not being busy could also be true before the request has begun,
    // while the emptied boxes show that the refusal has been handled.
    ASSERT_TRUE(waitFor([&] { return !busy() && code->codeField()->model()->code().isEmpty(); }));
    // The same form, emptied for another try.
    EXPECT_EQ(screen()->form(), code);

    // Escape on the code step: the phone step, the number still there.
    QTest::keyClick(code->codeField()->boxWidget(0), Qt::Key_Escape);
    auto *again = waitForm<EnterPhoneForm>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->phoneField()->number(), QStringLiteral("791234567"));
    // The number is there at once, but the dial code is waited for, since Return below needs both.
    EXPECT_TRUE(waitFor([&] { return again->phoneField()->dialCode() == QLatin1String("+41"); }));
    QTest::keyClick(again->phoneField()->numberField(), Qt::Key_Return);
    auto *codeAgain = waitForm<ActivationCodeForm>();
    ASSERT_NE(codeAgain, nullptr);
    // The back arrow does the same.
    QTest::mouseClick(screen()->backButton(), Qt::LeftButton);
    EXPECT_NE(waitForm<EnterPhoneForm>(), nullptr);
}

// The next control keeps its place and shows disabled, with the rule it
// misses, until the number has nine digits and a dial code.
TEST_F(SignupScreenTest, PhoneNextControlNeedsNineDigitsAndADialCode)
{
    struct Case {
        const char *name;
        QString dial;
        const char *typed;
        int height;
        // The form has two next controls and shows one of them: the link at height 500, the button
        // at 320. Both must agree on being enabled, even the hidden one.
        bool link, button, enabled;
        const char *rule;
    } cases[] = {
        {"8 digits", QStringLiteral("+41"), "79123456", 500, true, false, false, "Enter at least 9 digits"},
        {"8 digits, low form", QStringLiteral("+41"), "79123456", 320, false, true, false, "Enter at least 9 digits"},
        {"9 digits", QStringLiteral("+41"), "791234567", 500, true, false, true, ""},
        {"9 digits, low form", QStringLiteral("+41"), "791234567", 320, false, true, true, ""},
        {"letters dropped", QStringLiteral("+41"), "79-12a34 567", 500, true, false, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A dial code given to the constructor leaves the digits as the only thing that decides.
        // In the last row "79-12a34 567" becomes 791234567, which has nine.
        EnterPhoneForm form(c.dial, QString());
        form.resize(400, c.height);
        form.show();
        QTest::keyClicks(form.phoneField()->numberField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(form.nextLink()->isVisible(), c.link);
        EXPECT_EQ(form.nextButton()->isVisible(), c.button);
        EXPECT_EQ(form.nextLink()->isEnabled(), c.enabled);
        EXPECT_EQ(form.nextButton()->isEnabled(), c.enabled);
        EXPECT_EQ(form.ruleLabel()->isVisible(), !c.enabled);
        EXPECT_EQ(form.ruleLabel()->text(), QString::fromLatin1(c.rule));
    }
    // The ninth digit enables it at once; a click before sends nothing.
    EnterPhoneForm form(QStringLiteral("+84"), QStringLiteral("90123456"));
    form.resize(400, 500);
    form.show();
    QSignalSpy next(&form, &EnterPhoneForm::next);
    QTest::keyClick(form.phoneField()->numberField(), Qt::Key_Return);
    QTest::mouseClick(form.nextLink(), Qt::LeftButton);
    // With eight digits, neither Return nor a click may get through.
    EXPECT_EQ(next.count(), 0);
    EXPECT_TRUE(screenshotThemes(&form, QStringLiteral("signup-phone-incomplete")));
    // Turns 90123456 into 901234567, the ninth digit.
    QTest::keyClicks(form.phoneField()->numberField(), QStringLiteral("7"));
    EXPECT_TRUE(form.nextLink()->isEnabled());
    EXPECT_FALSE(form.ruleLabel()->isVisible());
    QTest::keyClick(form.phoneField()->numberField(), Qt::Key_Return);
    ASSERT_EQ(next.count(), 1);
    EXPECT_EQ(next[0][0].toString(), QStringLiteral("+84"));
    EXPECT_EQ(next[0][1].toString(), QStringLiteral("901234567"));

    // No country found for the user: disabled, asking for one, until one is picked.
    endpoints().ipStatus = 500;
    LocationProvider::setIpServiceUrl(LocationProvider::ipServiceUrl()); // forget the last answer
    EnterPhoneForm unknown{QString(), QString()};
    unknown.resize(400, 500);
    unknown.show();
    // While the lookup runs, the missing dial code isn't final yet, so the rule is checked only
    // after it has ended.
    ASSERT_TRUE(waitFor([&] { return !unknown.phoneField()->model()->lookingUp(); }));
    // Nine digits satisfy the length rule, which leaves the country as the one thing missing and
    // changes the message.
    QTest::keyClicks(unknown.phoneField()->numberField(), QStringLiteral("791234567"));
    EXPECT_FALSE(unknown.nextLink()->isEnabled());
    EXPECT_EQ(unknown.ruleLabel()->text(), QStringLiteral("Choose your country"));
    unknown.phoneField()->model()->pickCountry(*CountryList::byCode(QStringLiteral("CH")));
    EXPECT_TRUE(unknown.nextLink()->isEnabled());
}

// The form alone is tested here. It hands over any four digits, and whether they are right is
// decided elsewhere, so 9876 goes out just like 1234.
TEST_F(SignupScreenTest, CodeIsSentOnceWhenTheFourthDigitArrivesTypedOrPasted)
{
    ActivationCodeForm form(QStringLiteral("+41"), QStringLiteral("791234567"));
    form.resize(480, 500);
    form.show();
    QSignalSpy verify(&form, &ActivationCodeForm::verify);
    typeCode(form.codeField(), QStringLiteral("123"));
    EXPECT_EQ(verify.count(), 0);
    QTest::keyClicks(form.codeField()->boxWidget(3), QStringLiteral("4"));
    ASSERT_EQ(verify.count(), 1);
    EXPECT_EQ(verify[0][0].toString(), QStringLiteral("1234"));

    // Emptied first, so that the paste fills all four boxes anew. The spy keeps counting from
    // before, so a total of 2 means exactly one signal for the paste.
    form.clearCode();
    QGuiApplication::clipboard()->setText(QStringLiteral("9876"));
    form.codeField()->boxWidget(0)->setFocus();
    QTest::keySequence(form.codeField()->boxWidget(0), QKeySequence::Paste);
    ASSERT_EQ(verify.count(), 2);
    EXPECT_EQ(verify[1][0].toString(), QStringLiteral("9876"));

    // Resend and call: as often as pressed.
    QSignalSpy resend(&form, &ActivationCodeForm::resend);
    QSignalSpy call(&form, &ActivationCodeForm::call);
    // Three rounds in quick succession must give three signals each; the form itself imposes no
    // pause between them.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(form.resendButton(), Qt::LeftButton);
        QTest::mouseClick(form.callButton(), Qt::LeftButton);
    }
    EXPECT_EQ(resend.count(), 3);
    EXPECT_EQ(call.count(), 3);
}

// Three outcomes are told apart: nothing typed shows the error, blanks alone are held back without
// one, and a name goes out with its surrounding spaces untouched.
TEST_F(SignupScreenTest, NameIsCheckedForEmptyAndNeverSentBlank)
{
    struct Case {
        const char *name;
        QString typed;
        bool error;
        std::optional<QString> sent;
    } cases[] = {
        {"empty", QString(), true, std::nullopt},
        {"blanks", QStringLiteral("   "), false, std::nullopt},
        {"a name, as typed", QStringLiteral(" Zoe "), false, QStringLiteral(" Zoe ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingNameForm form;
        form.show();
        QSignalSpy next(&form, &SettingNameForm::next);
        QTest::keyClicks(form.nameField(), c.typed);
        QTest::mouseClick(form.nextButton(), Qt::LeftButton);
        EXPECT_EQ(form.errorLabel()->isVisible(), c.error);
        if (c.error) {
            EXPECT_EQ(form.errorLabel()->text(), QStringLiteral("Please enter your name"));
        }
        // Fatal, because the argument of the first signal is read below and must exist.
        ASSERT_EQ(next.count(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(next[0][0].toString(), *c.sent);
        }
    }
}

TEST_F(SignupScreenTest, InterestsGoOnFromTheThirdAndWithoutATree)
{
    signIn(); // the tree is read for the signed-in user
    {
        SettingInterestForm form;
        form.resize(480, 600);
        form.show();
        QSignalSpy continued(&form, &SettingInterestForm::continued);
        ASSERT_TRUE(waitFor([&] { return form.categories()->itemOf(kCafes) != nullptr; }));
        tick(form.categories(), kBread);
        tick(form.categories(), kCakes);
        EXPECT_EQ(form.selected().size(), 2);
        EXPECT_FALSE(form.continueLink()->isVisible());
        // Taken while the link is hidden, to be compared once the third tick has shown it.
        const QRect place = form.continueLink()->geometry();
        QTest::keyClick(&form, Qt::Key_Return);
        // Return is held to the same minimum as the link: two ticks aren't enough.
        EXPECT_EQ(continued.count(), 0);
        tick(form.categories(), kCafes);
        EXPECT_TRUE(form.continueLink()->isVisible());
        // It kept its place while hidden.
        EXPECT_EQ(form.continueLink()->geometry(), place);
        EXPECT_EQ(child<QLabel>(&form, "kxInterestsCount")->text(), QStringLiteral("3"));
    }
    // A tree that cannot be loaded goes on at once with nothing chosen.
    Data::searchCategories().clear();
    endpoints().categoriesFailure = QStringLiteral("Categories unavailable");
    SettingInterestForm failing;
    // The spy is attached before the form is shown, so the signal is caught however soon it comes.
    QSignalSpy continued(&failing, &SettingInterestForm::continued);
    failing.show();
    ASSERT_TRUE(waitFor([&] { return continued.count() == 1; }));
    EXPECT_TRUE(continued[0][0].toStringList().isEmpty());
}

// Both steps are checked for going on with nothing picked, for the latest pick replacing earlier
// ones, and for the path where the location permission is refused.
TEST_F(SignupScreenTest, PictureAndPlaceGoOnOnlyWithSomethingPicked)
{
    UploadAvatarForm avatar;
    avatar.show();
    std::vector<std::pair<bool, bool>> sent; // (a file, an icon)
    QObject::connect(&avatar, &UploadAvatarForm::continued,
                     [&](const std::optional<FilePickInfo> &file, const std::optional<IconDataKavo> &icon) {
                         sent.emplace_back(file.has_value(), icon.has_value());
                     });
    QTest::mouseClick(avatar.continueLink(), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    // The last pick wins: an icon after an image sends the icon alone.
    Q_EMIT avatar.picker()->imagePicked(FilePickInfo::createFromFile(temp.filePath(QStringLiteral("a.png"))));
    IconDataKavo icon = IconDataKavo::empty();
    Q_EMIT avatar.picker()->iconPicked(icon);
    QTest::mouseClick(avatar.continueLink(), Qt::LeftButton);
    // A single entry also proves that the first click, made with nothing picked, sent nothing.
    EXPECT_EQ(sent, (std::vector<std::pair<bool, bool>>{{false, true}}));

    // Already granted, so a tap on the circle opens the picker without a dialog to answer first.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Granted;
    SetLocationForm location;
    location.show();
    QSignalSpy placed(&location, &SetLocationForm::continued);
    QTest::mouseClick(location.continueLink(), Qt::LeftButton);
    EXPECT_EQ(placed.count(), 0);
    // A point without an address still counts.
    picker->answer = PickedLocation{46.2, 6.15, QString()};
    QTest::mouseClick(location.circle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return location.hasPoint(); }));
    EXPECT_FALSE(location.addressLabel()->isVisible());
    // The circle shows the point's map, and a tap on it picks again.
    const QPointer<LocationMapView> first = location.preview();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), location.circle());
    // The map's property has the two numbers the other way round from the pick: 46.2 and 6.15
    // become "6.15,46.2".
    EXPECT_EQ(first->property("kxPlace").toString(), QStringLiteral("6.15,46.2"));
    EXPECT_FALSE(first->mask().contains(QPoint(1, 1))); // clipped to the circle
    // childAt passes over widgets that are transparent to the mouse. Finding none at the centre
    // means the map lets clicks through to the circle beneath it.
    EXPECT_EQ(location.circle()->childAt(location.circle()->rect().center()), nullptr);
    picker->answer = PickedLocation{47.5, 7.25, QStringLiteral("Gate 2")};
    QTest::mouseClick(location.circle(), Qt::LeftButton, {}, location.circle()->rect().center());
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    ASSERT_NE(location.preview(), nullptr);
    EXPECT_EQ(location.preview()->property("kxPlace").toString(), QStringLiteral("7.25,47.5"));
    EXPECT_TRUE(location.addressLabel()->isVisible());
    picker->answer = PickedLocation{46.2, 6.15, QString()};
    QTest::mouseClick(location.circle(), Qt::LeftButton, {}, location.circle()->rect().center());
    // This pick has no address again, so the change is followed by the map's property. It must be
    // complete before continuing, or the previous point would be sent.
    ASSERT_TRUE(waitFor([&] { return location.preview()->property("kxPlace") == QStringLiteral("6.15,46.2"); }));
    QTest::mouseClick(location.continueLink(), Qt::LeftButton);
    // Three picks were made but continuing sends one signal, with the last point and its empty
    // address.
    ASSERT_EQ(placed.count(), 1);
    EXPECT_DOUBLE_EQ(placed[0][0].toDouble(), 46.2);
    EXPECT_EQ(placed[0][2].toString(), QString());

    // A refused permission skips the step; the picker is not opened.
    permissions->statuses[DevicePermission::Location] = PermissionStatus::Denied;
    // The permission dialog is looked for on the main window, so this part needs the app running,
    // unlike the bare forms above.
    startRoot();
    // Parented to the window, which deletes it; the dialog can then appear where answerPermission
    // looks.
    auto *refused = new SetLocationForm(window.get());
    refused->show();
    QSignalSpy skipped(refused, &SetLocationForm::skipped);
    // The picker was already opened by the taps above, so the count is compared with this value
    // and not with zero.
    const int openedBefore = picker->opened;
    QTest::mouseClick(refused->circle(), Qt::LeftButton);
    ASSERT_TRUE(answerPermission(false));
    ASSERT_TRUE(waitFor([&] { return skipped.count() == 1; }));
    EXPECT_EQ(picker->opened, openedBefore);
}

// The kind of link is chosen by name and its address comes from the server's configuration. Only
// https addresses may reach the system; with no address configured, the built-in page is used.
TEST_F(SignupScreenTest, AgreementLinksOpenSecureServerPagesOnly)
{
    struct Case {
        const char *name;
        const char *which;
        QMap<QString, QString> server;
        const char *opened; // nullptr: nothing
    } cases[] = {
        {"privacy from the server",
         "privacy",
         {{"PrivacyPolicyUrl", "https://example.org/p"}, {"TermsOfServiceUrl", "https://example.org/t"}},
         "https://example.org/p"},
        {"terms from the server", "terms", {{"TermsOfServiceUrl", "https://example.org/t"}}, "https://example.org/t"},
        {"missing: the build's page", "terms", {}, "https://kavendrix.com/privacy"},
        {"plain http", "privacy", {{"PrivacyPolicyUrl", "http://example.org/p"}}, nullptr},
        {"a local file", "privacy", {{"PrivacyPolicyUrl", "file:///etc/passwd"}}, nullptr},
        {"a script", "terms", {{"TermsOfServiceUrl", "javascript:alert(1)"}}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list would otherwise carry over from the previous row. The configuration is likewise
        // replaced whole, so each row sees only its own addresses.
        opened.clear();
        Config::server = c.server;
        AgreementForm form;
        form.openLink(QString::fromLatin1(c.which));
        // A null expectation means that the list must stay empty, so a refused address isn't
        // swapped for the built-in page either.
        EXPECT_EQ(opened, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList{});
    }
    // The links are clickable text of the paragraph, not addresses of their own.
    AgreementForm form;
    // The href values are the same short names that openLink takes, so the text of the paragraph
    // holds no real address.
    const QString text = child<QLabel>(&form, "kxAgreementText")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("href=\"privacy\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("href=\"terms\"")));
}

// A plain test without the fixture, as the lookup needs neither server nor window. The plus sign
// is required: "+41" gives CH but "41" gives nothing. "+1", shared by several countries, has to
// settle on US, and an unknown code such as "+999" gives an empty text.
TEST(SignupRules, DialCodesFindTheirCountry)
{
    struct Case {
        const char *dial, *country;
    } cases[] = {{"+41", "CH"}, {"+84", "VN"}, {"+1", "US"}, {"+44", "GB"}, {"", ""}, {"41", ""}, {"+999", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(signup::countryOfDialCode(QString::fromLatin1(c.dial)), QString::fromLatin1(c.country)) << c.dial;
}

} // namespace
