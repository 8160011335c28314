// The organisation form against the stand-in server: live validation, a
// name of blanks sent as typed, and a refusal that keeps what was typed.
#include "settings_fixture.h"

#include "views/screens/settings/add_business_screen.h"

#include <QPlainTextEdit>
#include <QToolButton>

using namespace kxtest;
using namespace kx;

namespace {

// Types into the organisation form, presses its check button and compares the error line, the
// toast and the body of the creation request. open() starts the dialog as a task that sets closed
// once showDialog() returns, so a form still open after a refusal can be told from one that has
// finished. lastCreation() gives the newest request body, or an empty value if none was sent.
class AddBusinessScreenTest : public SettingsFixture {
protected:
    AddBusinessScreen *open()
    {
        closed = false;
        // The window and the flag are passed as parameters because those are copied into the
        // coroutine. Captures would live in the lambda object, which is gone at the end of this
        // statement while the coroutine may still be suspended.
        spawn(window.get(), [](QWidget *w, bool *done) -> QCoro::Task<> {
            co_await AddBusinessScreen::showDialog(w);
            *done = true;
        }(window.get(), &closed));
        AddBusinessScreen *form = nullptr;
        waitFor([&] { return (form = window->findChild<AddBusinessScreen *>()) != nullptr; });
        return form;
    }
    Json lastCreation() const
    {
        const auto sent = server->requestsTo(QString::fromLatin1(EndpointGuid::General::createBusinessRequest));
        return sent.isEmpty() ? Json() : sent.last().body;
    }
    bool closed = false;
};

} // namespace

TEST_F(AddBusinessScreenTest, TheNameIsRequiredAndBlanksPass)
{
    AddBusinessScreen *form = open();
    ASSERT_NE(form, nullptr);
    screenshotSizesAndThemes(window.get(), QStringLiteral("create-account"));
    // The check with nothing typed sends nothing.
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    EXPECT_EQ(form->nameError()->text(), QStringLiteral("Organization name can not be empty"));
    EXPECT_EQ(requests(EndpointGuid::General::createBusinessRequest), 0);
    // Any change validates the whole form.
    QTest::keyClicks(form->tagLineField(), QStringLiteral("x"));
    // The tag line was edited, yet the error of the untouched name is still shown.
    EXPECT_TRUE(form->nameError()->isVisible());
    // Three blanks count as a name: the form tests for empty text without trimming.
    QTest::keyClicks(form->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(form->nameError()->isVisible());
    // Empties the "x" typed above, so the request must carry an empty tag line.
    form->tagLineField()->clear();
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    // Sent as typed (the server decides about blanks).
    ASSERT_TRUE(waitFor([&] { return requests(EndpointGuid::General::createBusinessRequest) == 1; }));
    EXPECT_EQ(lastCreation()["Name"], "   ");
    EXPECT_EQ(lastCreation()["TagLine"], "");
}

TEST_F(AddBusinessScreenTest, ARefusalKeepsTheFormWithWhatWasTyped)
{
    AddBusinessScreen *form = open();
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->nameField(), QStringLiteral("Seed Library"));
    QTest::keyClicks(form->tagLineField(), QStringLiteral("Swap seeds"));
    server->addFault(TestServer::Fault::tokenRejected(Json("500"), QByteArray("Name taken"))
                         .on(QString::fromLatin1(EndpointGuid::General::createBusinessRequest)));
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Name taken"); }));
    ASSERT_TRUE(waitFor([&] { return !form->isBusy(); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(form->nameField()->toPlainText(), QStringLiteral("Seed Library"));
    EXPECT_EQ(form->tagLineField()->toPlainText(), QStringLiteral("Swap seeds"));

    // Nothing is typed again: the fault was used up by the first try, and the kept text must be
    // enough to succeed.
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(lastCreation()["TagLine"], "Swap seeds");
    bool made = false;
    // Looks for an account that belongs to the signed-in user and bears the typed name, since the
    // new account's id is not known here.
    for (const auto &[owned, owner] : endpoints().accountOwner)
        made = made || (owner == kMe && server->state().user(owned)->name == QLatin1String("Seed Library"));
    EXPECT_TRUE(made);
}
