// A second login phone against the stand-in server: the phone step, the
// code step with resend and call, a wrong code, and a number of another
// account moved here after the question.
#include "settings_fixture.h"

#include "views/screens/settings/setting_phone_screen.h"
#include "views/screens/settings/setting_screen.h"
#include "views/widgets/code_field/otp_code_model.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/phone_field/phone_field.h"
#include "views/widgets/phone_field/phone_field_model.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kxtest;
using namespace kx;
using Row = SettingRowsPlan::Row;

namespace {

// Walks the form for a second login phone from the number to the code, and compares its texts with
// the requests and the server's records. open() reaches it through the settings row, which is kept
// in settings because the finished number must appear there. Registration sends the number, and
// also serves resend and call; verification takes the code, and again the user's consent to move a
// number. A finished or declined run closes the form, while a wrong code or a refused transfer
// leaves it on the code step.
class SettingPhoneScreenTest : public SettingsFixture {
protected:
    // From the settings' empty second row.
    SettingPhoneScreen *open()
    {
        settings = openPage<SettingScreen>(QStringLiteral("/settings"));
        if (!settings) return nullptr;
        click(settings->rowOf(Row::LoginPhone2));
        SettingPhoneScreen *phone = nullptr;
        // Finding the form is not enough: its phone field must also report its preselection as
        // done before a test types into it.
        waitFor([&] {
            phone = window->findChild<SettingPhoneScreen *>();
            return phone && phone->phoneField()->model()->preselected();
        });
        return phone;
    }
    static void type(OTPTextField *field, const QString &digits)
    {
        // Every digit goes to its own box, so the digits must not outnumber the boxes. Filling the
        // last box submits the code; no button is pressed afterwards.
        for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(field->boxWidget(i), digits.mid(i, 1));
    }
    Json lastRegistration() const
    {
        const auto sent =
            server->requestsTo(QString::fromLatin1(EndpointGuid::User::accountRegisterSecondaryPhoneRequest));
        return sent.isEmpty() ? Json() : sent.last().body;
    }
    SettingScreen *settings = nullptr;
};

} // namespace

TEST_F(SettingPhoneScreenTest, ANumberIsAddedThroughTheCode)
{
    SettingPhoneScreen *phone = open();
    ASSERT_NE(phone, nullptr);
    // No number: nothing is sent.
    phone->phoneField()->numberField()->clear();
    QTest::mouseClick(phone->nextButton(), Qt::LeftButton);
    EXPECT_EQ(phone->errorText()->text(), QStringLiteral("Phone number is required"));
    EXPECT_EQ(requests(EndpointGuid::User::accountRegisterSecondaryPhoneRequest), 0);
    QTest::keyClicks(phone->phoneField()->numberField(), QStringLiteral("912345678"));
    // Typing a number clears the error without another press of the button.
    EXPECT_EQ(phone->errorText()->text(), QString());
    QTest::mouseClick(phone->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return phone->isCodeStep() && !phone->isBusy(); }))
        << phone->errorText()->text().toStdString() << " dial " << phone->phoneField()->dialCode().toStdString();
    // The dial code and the number are shown with a space between them here, but joined as
    // "+84912345678" in the settings row and in the server's list.
    EXPECT_EQ(phone->sentLine()->text(),
              QStringLiteral("We've sent an SMS with activation code to your phone +84 912345678"));
    screenshotSizesAndThemes(window.get(), QStringLiteral("settings-phone-code"));

    // Resend and call carry their flags; the code id follows the last code sent.
    struct Case {
        QPushButton *button;
        // Expected value of both flags: a resend has PlaceCall and SkipSMS false, a call has both
        // true.
        bool call;
    } cases[] = {{phone->resendButton(), false}, {phone->callButton(), true}};
    for (const Case &c : cases) {
        const QString before = phone->codeId();
        QTest::mouseClick(c.button, Qt::LeftButton);
        // A changed id proves that a new code was registered. Waiting for the end of the busy
        // state as well keeps the next click from being ignored.
        ASSERT_TRUE(waitFor([&] { return phone->codeId() != before && !phone->isBusy(); }));
        EXPECT_EQ(lastRegistration()["PlaceCall"], c.call);
        EXPECT_EQ(lastRegistration()["SkipSMS"], c.call);
    }

    // A wrong code empties the boxes.
    type(phone->codeField(), QStringLiteral("0000"));
    ASSERT_TRUE(waitFor([&] { return !phone->errorText()->text().isEmpty() && !phone->isBusy(); }));
    EXPECT_EQ(phone->errorText()->text(), QStringLiteral("Verify activation code failed. Invalid activation code"));
    // Empty boxes let the next code be typed from the first box on.
    EXPECT_EQ(phone->codeField()->model()->code(), QString());

    type(phone->codeField(), QStringLiteral("4711"));
    ASSERT_TRUE(waitFor([&] { return window->findChild<SettingPhoneScreen *>() == nullptr; }));
    ASSERT_TRUE(
        waitFor([&] { return settings->rowOf(Row::LoginPhone2)->value()->text() == QLatin1String("+84912345678"); }));
    EXPECT_EQ(endpoints().loginPhones[kMe], QStringList{"+84912345678"});
}

TEST_F(SettingPhoneScreenTest, ANumberOfAnotherAccountIsMovedAfterTheQuestion)
{
    auto *bob = server->state().user(kBob);
    // The server keeps the dial code and the number apart; together they are the "+84933333333"
    // expected at the end.
    bob->countryCode = QStringLiteral("+84");
    bob->phone = QStringLiteral("933333333");
    SettingPhoneScreen *phone = open();
    ASSERT_NE(phone, nullptr);
    QTest::keyClicks(phone->phoneField()->numberField(), QStringLiteral("933333333"));
    QTest::mouseClick(phone->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return phone->isCodeStep() && !phone->isBusy(); }));

    // Declined: closed, nothing moved.
    type(phone->codeField(), QStringLiteral("4711"));
    // The code itself was right; the question comes up because the number belongs to another
    // account.
    ASSERT_TRUE(answerDialog(false));
    ASSERT_TRUE(waitFor([&] { return window->findChild<SettingPhoneScreen *>() == nullptr; }));
    EXPECT_EQ(server->state().user(kBob)->phone, QStringLiteral("933333333"));

    // Again, refused once, then moved.
    click(settings->rowOf(Row::LoginPhone2));
    // The declined form is gone, so the pointer has to be fetched anew before it is used.
    ASSERT_TRUE(waitFor([&] {
        phone = window->findChild<SettingPhoneScreen *>();
        return phone && phone->phoneField()->model()->preselected();
    }));
    QTest::keyClicks(phone->phoneField()->numberField(), QStringLiteral("933333333"));
    QTest::mouseClick(phone->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return phone->isCodeStep() && !phone->isBusy(); }));
    type(phone->codeField(), QStringLiteral("4711"));
    // Waits for a dialog that does not contain the phone form, which is the question lying over
    // it.
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr && dialog()->findChild<SettingPhoneScreen *>() == nullptr; }));
    // Added only now because the code check and the transfer use the same request. Any earlier,
    // the fault would hit the check and the question would never appear.
    server->addFault(TestServer::Fault::tokenRejected(Json("500"), QByteArray("Number is locked"))
                         .on(QString::fromLatin1(EndpointGuid::User::accountVerifySecondaryPhoneCodeRequest)));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return !phone->errorText()->text().isEmpty() && !phone->isBusy(); }));
    EXPECT_EQ(phone->errorText()->text(), QStringLiteral("Transfer failed. Number is locked"));
    EXPECT_TRUE(phone->isCodeStep());

    // The refused transfer left the form on the code step, so the code is entered again and the
    // question answered once more.
    type(phone->codeField(), QStringLiteral("4711"));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return window->findChild<SettingPhoneScreen *>() == nullptr; }));
    // A move, not a copy: the other account loses the number that the signed-in user gains.
    EXPECT_EQ(server->state().user(kBob)->phone, QString());
    EXPECT_EQ(endpoints().loginPhones[kMe], QStringList{"+84933333333"});
    ASSERT_TRUE(
        waitFor([&] { return settings->rowOf(Row::LoginPhone2)->value()->text() == QLatin1String("+84933333333"); }));
}
