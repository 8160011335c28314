// A new user changes a sent text and sends an appointment, by clicks from
// the chat with a contact.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/user_setting.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace kxtest;

// The edit comes first and the appointment second, in one conversation. The appointment switch is
// set after sign-up, when the account has its settings, and before the sheet is opened. It
// outlasts the right click too, because rightClickMessage changes a copy of the current settings.
TEST_F(NewUserWalkTest, ASentTextIsEditedAndAnAppointmentGoesOutFromTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // The account's switch for appointments, as the person's organisation would set it.
    kx::Data::userSettings()->accountFunctions.appointment = true;
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("See you at ten")));
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("See you at ten")); }));
    ASSERT_TRUE(waitFor([&] { return messageRow(QStringLiteral("See you at ten")).isValid(); }));

    // Edit: the text starts as sent; the change reaches the server and the row.
    ASSERT_NO_FATAL_FAILURE(rightClickMessage(QStringLiteral("See you at ten")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSelectEdit")));
    auto *text = waitNamed<QPlainTextEdit>(QStringLiteral("kxEditMessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("See you at ten"));
    click(text);
    // The cursor goes to the end of the text first, so the three backspaces take away "ten" and
    // leave "See you at " for the new word.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClicks(text, QStringLiteral("eleven"));
    shoot(QStringLiteral("20-edit-message"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxEditMessageSave")));
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("See you at eleven")); }));
    ASSERT_TRUE(waitFor([&] { return messageRow(QStringLiteral("See you at eleven")).isValid(); }));
    // Looked at only after the new text has arrived, this shows that the message was changed in
    // place and not sent a second time beside the old one.
    EXPECT_FALSE(serverBodiesWith(kTeoId).contains(QStringLiteral("See you at ten")));

    // An appointment from the sheet.
    const size_t before = serverMessagesWith(kTeoId).size();
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
    ASSERT_TRUE(waitFor([&] { return withText(QStringLiteral("Appointment"), dialog()) != nullptr; }));
    click(withText(QStringLiteral("Appointment"), dialog()));
    auto *title = waitNamed<QLineEdit>(QStringLiteral("kxAppointmentTitle"));
    ASSERT_NE(title, nullptr);
    click(title);
    QTest::keyClicks(title, QStringLiteral("Seed swap"));
    shoot(QStringLiteral("21-appointment"));
    // Return in the title field submits the form, so the other fields go out as the form filled
    // them.
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serverMessagesWith(kTeoId).size() == before + 1; }));
    const Json sent = serverMessagesWith(kTeoId).back();
    EXPECT_EQ(kx::json::readString(sent["Appointment"], "Title"), QStringLiteral("Seed swap"));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
}
