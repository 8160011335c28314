// The account mode dialog, opened from the side menu's "Appearance", against
// the stand-in server: no change sends nothing, a change rebuilds from
// "/home", a refusal leaves the dialog usable.
#include "settings_fixture.h"

#include "views/screens/settings/setting_account_mode_form.h"
#include "views/screens/settings/setting_screen.h"
#include "views/widgets/drawer/app_drawer.h"
#include "views/widgets/drawer/navigation_item.h"

#include <QRadioButton>
#include <QToolButton>

using namespace kxtest;
using namespace kx;

namespace {

// Checks the form on its own and as a dialog over the settings page. The first test builds it
// directly for each mode in its table; the others get it from openFromDrawer(), press its buttons
// and watch the dialog, the number of save requests and the route stack. A fault added before the
// done button is pressed decides whether the save is held back or refused.
class AccountModeFormTest : public SettingsFixture {
protected:
    // A click on the radio's mark.
    static void pick(QRadioButton *radio)
    {
        // A radio button reacts on its mark and label, not on its whole area, so the centre of a
        // stretched one could miss.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }
    // Opens the dialog by the side menu's entry.
    SettingAccountModeForm *openFromDrawer()
    {
        // The settings page is opened first so that the stack has a known page under the dialog.
        // Null comes back if the page, the entry or the form is not found.
        auto *settings = openPage<SettingScreen>(QStringLiteral("/settings"));
        if (!settings) return nullptr;
        auto *appearance = window->findChild<QWidget *>(QStringLiteral("appearance"));
        QWidget *entry = nullptr;
        // The menu item is recognised by its route; a widget with that object name is the
        // fallback.
        for (auto *view : window->findChildren<NavigationItemView *>())
            if (view->item().route == QLatin1String("appearance")) entry = view;
        if (!entry) entry = appearance;
        if (!entry) return nullptr;
        click(entry);
        SettingAccountModeForm *form = nullptr;
        waitFor([&] { return (form = window->findChild<SettingAccountModeForm *>()) != nullptr; });
        return form;
    }
};

} // namespace

TEST_F(AccountModeFormTest, TheRadiosShowTheModeInUse)
{
    struct Case {
        AccountMode mode;
        bool simple, advanced;
    } cases[] = {{AccountMode::SIMPLE, true, false},
                 {AccountMode::ADVANCED, false, true},
                 {AccountMode::ANONYMOUS, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(jsonText(c.mode).toStdString());
        // Set before the form is built, because the form takes its initial choice from these
        // settings.
        Data::userSettings()->accountMode = c.mode;
        SettingAccountModeForm form;
        EXPECT_EQ(form.simple()->isChecked(), c.simple);
        EXPECT_EQ(form.advanced()->isChecked(), c.advanced);
        pick(form.advanced());
        EXPECT_EQ(form.selected(), AccountMode::ADVANCED);
        EXPECT_FALSE(form.simple()->isChecked());
    }
}

TEST_F(AccountModeFormTest, DoneWithoutAChangeClosesAndSendsNothing)
{
    SettingAccountModeForm *form = openFromDrawer();
    ASSERT_NE(form, nullptr);
    QStringList under = stack();
    // takeLast() also removes the dialog's own route, leaving the pages below it for the
    // comparison at the end.
    ASSERT_EQ(under.takeLast(), QStringLiteral("account_mode"));
    // The entry leaves the screen in view where it is, under the dialog.
    EXPECT_EQ(under, (QStringList{"/home", "/settings"}));
    QTest::mouseClick(form->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(requests(EndpointGuid::General::saveUserSettingsRequest), 0);
    EXPECT_EQ(stack(), under);
}

TEST_F(AccountModeFormTest, AChangeIsSavedAndEveryScreenIsBuiltAgainFromHome)
{
    SettingAccountModeForm *form = openFromDrawer();
    ASSERT_NE(form, nullptr);
    // Holding the reply keeps the form busy for as long as the test needs. The fault must be in
    // place before the button is pressed.
    server->addFault(TestServer::Fault::of(TestServer::Fault::Kind::Hold)
                         .on(QString::fromLatin1(EndpointGuid::General::saveUserSettingsRequest)));
    pick(form->advanced());
    QTest::mouseClick(form->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    // Busy: neither button does anything.
    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    // A second save started here would show up in the request count below, which must stay at one.
    QTest::mouseClick(form->doneButton(), Qt::LeftButton);
    EXPECT_NE(dialog(), nullptr);
    EXPECT_TRUE(form->isBusy());
    server->releaseHeld();
    // The stack shrinks from "/home", "/settings" and the dialog to "/home" alone.
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && stack() == QStringList{"/home"}; }));
    EXPECT_EQ(requests(EndpointGuid::General::saveUserSettingsRequest), 1);
    EXPECT_EQ(serverSettings()["AccountMode"], "advanced");
    EXPECT_EQ(application().getUserSettings().accountMode, AccountMode::ADVANCED);
}

TEST_F(AccountModeFormTest, ARefusalLeavesTheDialogOpenAndUsable)
{
    SettingAccountModeForm *form = openFromDrawer();
    ASSERT_NE(form, nullptr);
    QStringList under = stack();
    under.removeLast();
    server->addFault(failOn(EndpointGuid::General::saveUserSettingsRequest));
    pick(form->advanced());
    QTest::mouseClick(form->doneButton(), Qt::LeftButton);
    // The toast carries the text of the server's refusal.
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Settings store is down"); }));
    ASSERT_TRUE(waitFor([&] { return !form->isBusy(); }));
    // The server's mode is loaded back.
    ASSERT_TRUE(waitFor([&] { return requests(EndpointGuid::General::getUserSettingsRequest) >= 1; }));
    EXPECT_NE(dialog(), nullptr);
    // The close button, dead while a save is running, must work again after the refusal.
    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(stack(), under);
}
