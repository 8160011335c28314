// The account settings screen against the stand-in server: its rows by
// account kind, the language, switch and e-mail flows with their answers and
// refusals, saves kept in order, the server's change announcement, login
// phone removal and the removal of an organisation account.
#include "settings_fixture.h"

#include "blocs/account/switch_account_bloc.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/clock.h"
#include "views/screens/settings/setting_screen.h"
#include "views/screens/share/manage_access_list_screen.h"
#include "views/screens/settings/switch_account_screen.h"
#include "views/widgets/others/kx_switch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kxtest;
using namespace kx;
using Row = SettingRowsPlan::Row;

namespace {

// Drives SettingScreen in the fixture's window and compares the places that hold a setting: the
// row on screen, the UserSetting in memory and the JSON the server keeps. The helpers open the
// page by its route, read its rows, click a switch and tell when SettingsSaveQueue has nothing
// left to send. That queue is one shared instance which the fixture resets before and after a
// test. Faults must be set before the click that is to meet them, and request counts add up within
// a test, so later expectations build on earlier steps.
class SettingScreenTest : public SettingsFixture {
protected:
    SettingScreen *open() { return openPage<SettingScreen>(QStringLiteral("/settings")); }

    static QStringList titles(SettingScreen *screen)
    {
        QStringList out;
        // Taken from the row's kind and not from its label, so the label's own text needs a
        // separate check, as for the Switch Account row below.
        for (SettingRow *row : screen->rows()) out << SettingRowsPlan::titleKey(row->row());
        return out;
    }
    // Without a position mouseClick hits the middle of the widget, so the screen's own handler for
    // the switch runs.
    static void flip(SettingRow *row) { QTest::mouseClick(row->toggle(), Qt::LeftButton); }
    // A reference into the shared settings object and not a copy. Ask for it afresh after a save
    // instead of keeping it, because Data::setUserSettings can put another object in its place.
    UserSetting &memory() { return *Data::userSettings(); }

    // The settings save waiting on the server.
    static TestServer::Fault held()
    {
        // The fault is tied to the settings save, so requests to other endpoints are answered
        // while this one waits for releaseHeld().
        return TestServer::Fault::of(TestServer::Fault::Kind::Hold)
            .on(QString::fromLatin1(EndpointGuid::General::saveUserSettingsRequest));
    }
    // Says that the queue is empty, not that the screen has dealt with the answer. Tests that look
    // at the screen next therefore also wait for isBusy() to end or let events run.
    bool settled() { return SettingsSaveQueue::instance().pending() == 0; }
};

} // namespace

TEST_F(SettingScreenTest, RowsFollowTheKindOfAccountInUse)
{
    // The lists are compared with their order, so a row that moves fails the test as much as one
    // that is missing.
    const QStringList all{"Switch Account",
                          "Account access",
                          "Language",
                          "Merge phone's contacts",
                          "Live location tracking",
                          "Notify with message content",
                          "Touch ID & Pin Lock Screen",
                          "Change PIN",
                          "Recovery Email",
                          "Login Phone 1",
                          "Login Phone 2",
                          "Delete Account",
                          "Exit"};
    // Seven of the thirteen: message notification, lock, PIN, recovery address and both login
    // phones are left out. The last test counts on the same 7 and 13.
    const QStringList other{"Switch Account",         "Account access", "Language", "Merge phone's contacts",
                            "Live location tracking", "Delete Account", "Exit"};
    struct Case {
        const char *name;
        QString user;
        QStringList rows;
    } cases[] = {{"own account", kMe, all}, {"organisation", kSettingsOrg, other}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No switch is made on the server here. The user in memory is replaced before the page
        // opens, and that is enough to decide the rows.
        auto user = ObjectModel::empty(c.user);
        user->objectTypeID = ObjectTypes::User;
        Data::setUser(user);
        SettingScreen *screen = open();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(titles(screen), c.rows);
        EXPECT_EQ(screen->rowOf(Row::SwitchAccount)->title()->text(), QStringLiteral("Switch Account"));
        // openPage takes a current page of the wanted type at once. Were this screen still on top,
        // the next case could be handed the old rows.
        navigator->pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(SettingScreenTest, LanguageNamesAndRecoveryAddresses)
{
    // Covers a known code, an unknown one that comes back unchanged and an empty one that stays
    // empty.
    struct LanguageCase {
        QString code, shown;
    } languages[] = {{"zu", "Zulu"}, {"en", "English"}, {"xx", "xx"}, {"", ""}};
    for (const auto &c : languages) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(SettingRowsPlan::languageName(c.code), c.shown);
    }
    struct EmailCase {
        QString typed;
        std::optional<QString> kept;
    } emails[] = {{"  ann@example.com  ", QStringLiteral("ann@example.com")},
                  {"ann@mail.example.org", QStringLiteral("ann@mail.example.org")},
                  {"", std::nullopt},
                  {"   ", std::nullopt},
                  {"ann@", std::nullopt},
                  {"ann@example", std::nullopt},
                  {"ann smith@example.com", std::nullopt},
                  {"@example.com", std::nullopt}};
    for (const auto &c : emails) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(SettingRowsPlan::checkedEmail(c.typed), c.kept);
    }

    // The rows show them: an unknown code as itself, no value line for none.
    memory().language = QStringLiteral("xx");
    memory().tempEmail = QStringLiteral("ann@example.com");
    // The application is handed the same values that were written through memory(), so both agree
    // before the page is built.
    application().setUserSettings(memory());
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rowOf(Row::Language)->value()->text(), QStringLiteral("xx"));
    EXPECT_EQ(screen->rowOf(Row::RecoveryEmail)->value()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(screen->rowOf(Row::RecoveryEmail)->badge()->property("kxBadge").toString(), QStringLiteral("entered"));
    // The first login phone defaults to the number signed in with.
    EXPECT_EQ(screen->rowOf(Row::LoginPhone1)->value()->text(), QStringLiteral("+84901234567"));
    // The number above is the fixture's country code +84 joined to 901234567. A row with a number
    // offers the delete icon, and one without a number shows no value line.
    EXPECT_TRUE(screen->rowOf(Row::LoginPhone1)->trailingIcon()->property("kxDelete").toBool());
    EXPECT_FALSE(screen->rowOf(Row::LoginPhone2)->value()->isVisible());
    // Writing through the pointer tells nobody, so the signal is sent by hand. The expectation
    // follows without a wait, which means the rows must be refreshed while the signal is being
    // delivered.
    Data::userSettings()->language = QString();
    Q_EMIT Data::instance().settingsChanged(Data::userSettings());
    EXPECT_FALSE(screen->rowOf(Row::Language)->value()->isVisibleTo(screen));
}

TEST_F(SettingScreenTest, TheLanguageDialogSavesAndKeepsTheOverlayOnlyForAChange)
{
    // Set before the dialog opens. The order matters below, where choice 0 is English and choice 1
    // is Vietnamese.
    Config::supportedLocales = {QStringLiteral("en"), QStringLiteral("vi")};
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    screenshotSizesAndThemes(window.get(), QStringLiteral("settings-main"));
    click(screen->rowOf(Row::Language));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QList<QPushButton *> choices = dialog()->findChildren<QPushButton *>(QStringLiteral("kxLanguageChoice"));
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("English"));
    EXPECT_TRUE(choices[0]->property("kxCurrent").toBool());
    EXPECT_EQ(choices[1]->text(), QStringLiteral("Vietnamese"));
    screenshotSizesAndThemes(window.get(), QStringLiteral("settings-language"));

    // The language in force again: saved, and the overlay ends with the answer.
    click(choices[0]);
    ASSERT_TRUE(waitFor([&] { return requests(EndpointGuid::General::saveUserSettingsRequest) == 1 && settled(); }));
    // No advance() comes before this wait, unlike after a real change of language, so the overlay
    // must end without the settle time having been run out.
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));

    // Another one keeps it three seconds while the app changes language.
    click(screen->rowOf(Row::Language));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    // Looked up again because `choices` belongs to the first dialog, which has closed.
    click(dialog()->findChildren<QPushButton *>(QStringLiteral("kxLanguageChoice"))[1]);
    ASSERT_TRUE(waitFor([&] { return settled() && requests(EndpointGuid::General::saveUserSettingsRequest) == 2; }));
    // An empty queue can come a turn earlier than the screen's reaction to the answer, so events
    // run once before the overlay is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(serverSettings()["Language"], "vi");
    EXPECT_EQ(application().getUserSettings().language, QStringLiteral("vi"));
    // The clock is moved by the screen's own constant, so the test follows if that length changes.
    advance(int(SettingScreen::kLanguageSettle.count()));
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->rowOf(Row::Language)->value()->text(), QStringLiteral("Vietnamese"));

    // A refused save says nothing and puts the old language back in memory.
    clearToasts();
    // failOn refuses one request by default, so just the next save is hit. It still counts as a
    // request, which makes the total 3 below.
    server->addFault(failOn(EndpointGuid::General::saveUserSettingsRequest));
    click(screen->rowOf(Row::Language));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    click(dialog()->findChildren<QPushButton *>(QStringLiteral("kxLanguageChoice"))[0]);
    ASSERT_TRUE(waitFor([&] { return settled() && requests(EndpointGuid::General::saveUserSettingsRequest) == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(memory().language, QStringLiteral("vi"));
    EXPECT_EQ(screen->rowOf(Row::Language)->value()->text(), QStringLiteral("Vietnamese"));
    EXPECT_EQ(toastText(), QString());
    // The choice differed from the language in force, so the settle time is run out here as well
    // before the overlay is expected to be gone.
    advance(int(SettingScreen::kLanguageSettle.count()));
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
}

TEST_F(SettingScreenTest, SwitchesSaveAndARefusalPutsTheOldValueBack)
{
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char *name;
        Row row;
        // A function and not a value, so it reads the settings anew at every call, before and
        // after a flip.
        std::function<bool()> inMemory; // the switch's value as kept in memory
        const char *key;                // in the server's copy
        // Both values are those after the first flip. Merge goes from false to true. Notify counts
        // as on while newMessageSignal is not 1, so its first flip turns it off and stores 1.
        Json saved;                     // the server's value after switching on
    } cases[] = {
        {"merge", Row::MergeContacts, [this] { return memory().autoMergeContacts; }, "AutoMergeContacts", true},
        {"notify off", Row::Notify, [this] { return memory().newMessageSignal != 1; }, "NewMessageSignal", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingRow *row = screen->rowOf(c.row);
        const bool before = c.inMemory();
        EXPECT_EQ(row->toggle()->isChecked(), before);
        flip(row);
        // Both conditions are needed: the queue may be empty while the screen is still working on
        // the answer.
        ASSERT_TRUE(waitFor([&] { return settled() && !screen->isBusy(); }));
        EXPECT_EQ(c.inMemory(), !before);
        EXPECT_EQ(serverSettings()[c.key], c.saved);
        EXPECT_EQ(row->toggle()->isChecked(), !before);

        clearToasts();
        // Added after the first flip has been saved, so it is the second flip that gets refused.
        server->addFault(failOn(EndpointGuid::General::saveUserSettingsRequest));
        flip(row);
        ASSERT_TRUE(waitFor([&] { return settled() && !screen->isBusy(); }));
        // The value of the first flip has to survive. For merge that is false, then true and
        // saved, then false and refused, then true again.
        EXPECT_EQ(c.inMemory(), !before);
        EXPECT_EQ(row->toggle()->isChecked(), !before);
        EXPECT_EQ(lastToast(), QStringLiteral("Settings store is down"));
    }
}

TEST_F(SettingScreenTest, AnOlderAnswerNeverUndoesALaterChange)
{
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    // Must be in place before the flip, or the first save would be answered at once and nothing
    // would overlap.
    server->addFault(held());
    flip(screen->rowOf(Row::Notify)); // off: NewMessageSignal 1
    // The second flip waits until the server really has the first save, so that the two overlap.
    ASSERT_TRUE(waitFor([&] { return server->heldCount() == 1; }));
    flip(screen->rowOf(Row::Lock));
    // Gives a second request the chance to leave, so that a count of 1 means it was kept back and
    // not merely late.
    QCoreApplication::processEvents();
    // One at a time: the second waits for the first answer.
    EXPECT_EQ(requests(EndpointGuid::General::saveUserSettingsRequest), 1);
    // The flip changes memory and the switch at once, although the server has heard nothing of the
    // lock yet.
    EXPECT_EQ(memory().enableTouchPinLock, 1);
    EXPECT_TRUE(screen->lockSwitch());
    // The answer now let go belongs to a save made before the lock was switched. Taking it over
    // whole would turn the lock off again.
    server->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return settled() && requests(EndpointGuid::General::saveUserSettingsRequest) == 2; }));
    QCoreApplication::processEvents();
    // Both keys are checked because the second save must carry the lock without losing the first
    // change.
    EXPECT_EQ(serverSettings()["NewMessageSignal"], 1);
    EXPECT_EQ(serverSettings()["EnableTouchPinLock"], 1);
    EXPECT_EQ(memory().newMessageSignal, 1);
    EXPECT_FALSE(screen->rowOf(Row::Notify)->toggle()->isChecked());
    EXPECT_TRUE(screen->rowOf(Row::Lock)->toggle()->isChecked());
    EXPECT_TRUE(application().getTouchIDPinLockScreen());
}

TEST_F(SettingScreenTest, TheRecoveryAddressIsStoredTrimmedAndRegistered)
{
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    // Returns right after the Return key without waiting for an answer, so the callers wait for
    // the result they expect.
    auto submit = [&](const QString &typed) {
        click(screen->rowOf(Row::RecoveryEmail));
        EXPECT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        auto *field = dialog()->findChild<QLineEdit *>(QStringLiteral("kxRecoveryEmailField"));
        // The field may already hold the stored address. Selecting it makes the typed text replace
        // it and not join it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
    };
    submit(QStringLiteral("not an address"));
    EXPECT_EQ(texts(dialog(), QStringLiteral("kxFieldError")), QStringList{"Please enter valid Recovery Email"});
    click(dialog()->findChild<QWidget *>(QStringLiteral("kxDialogClose")));
    // The refused text left the dialog open. It must be gone before the next submit, whose wait
    // for a dialog would otherwise be met by this one.
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(requests(EndpointGuid::General::saveUserSettingsRequest), 0);

    clearToasts();
    submit(QStringLiteral("  ann@example.com "));
    ASSERT_TRUE(
        waitFor([&] { return toastText() == QLatin1String("Your recovery email is successfully registered"); }));
    // Two stores are involved: the registration fills recoveryEmails, while the settings save
    // fills TempEmail.
    EXPECT_EQ(endpoints().recoveryEmails[kMe], QStringLiteral("ann@example.com"));
    EXPECT_EQ(serverSettings()["TempEmail"], "ann@example.com");
    EXPECT_EQ(screen->rowOf(Row::RecoveryEmail)->value()->text(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(screen->rowOf(Row::RecoveryEmail)->badge()->isVisible());

    // A refused registration is reported, not announced as done.
    clearToasts();
    auto refused = TestServer::Fault::tokenRejected(Json("500"), QByteArray("Address refused"));
    server->addFault(refused.on(QString::fromLatin1(EndpointGuid::General::accountRegisterRecoveryEmailRequest)));
    submit(QStringLiteral("ann@work.example.com"));
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Address refused"); }));
    EXPECT_EQ(endpoints().recoveryEmails[kMe], QStringLiteral("ann@example.com"));

    // A refused save puts the old address back.
    clearToasts();
    server->addFault(failOn(EndpointGuid::General::saveUserSettingsRequest));
    submit(QStringLiteral("other@example.com"));
    ASSERT_TRUE(waitFor([&] { return settled() && requests(EndpointGuid::General::saveUserSettingsRequest) == 3; }));
    EXPECT_EQ(lastToast(), QStringLiteral("Settings store is down"));
    // The address put back is the one last saved, not the one last registered.
    EXPECT_EQ(memory().tempEmail, QStringLiteral("ann@work.example.com"));
    EXPECT_EQ(screen->rowOf(Row::RecoveryEmail)->value()->text(), QStringLiteral("ann@work.example.com"));
}

TEST_F(SettingScreenTest, AChangeFromAnotherDeviceUpdatesTheRows)
{
    ASSERT_TRUE(connectAndWait());
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    channel().sendWelcomeMsg();
    // The push below is addressed by user and token, so the test waits until the server has this
    // connection's welcome message.
    ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));
    // Written straight into the server's store, which tells no device. The announcement comes from
    // settingsSaved below.
    endpoints().userSettings[kMe] = Json{{"Language", "zu"}, {"AutoMergeContacts", true}, {"NewMessageSignal", 1}};
    endpoints().loginPhones[kMe] = {QStringLiteral("+15550199")};
    // Saved from a device of mine with another token: this one hears of it.
    endpoints().settingsSaved(kMe, QStringLiteral("another-device"));
    // The language row serves as the sign that the new settings have arrived. The other rows are
    // then read without a wait of their own.
    ASSERT_TRUE(waitFor([&] { return screen->rowOf(Row::Language)->value()->text() == QLatin1String("Zulu"); }));
    EXPECT_TRUE(screen->rowOf(Row::MergeContacts)->toggle()->isChecked());
    EXPECT_FALSE(screen->rowOf(Row::Notify)->toggle()->isChecked());
    EXPECT_EQ(screen->rowOf(Row::LoginPhone2)->value()->text(), QStringLiteral("+15550199"));
    // The device that saved (its token) hears nothing.
    EXPECT_EQ(wsServer->pushToUserExcept(kMe, token, QStringLiteral("{}")), 0);
}

TEST_F(SettingScreenTest, AccountAccessOpensTheAccessListOfTheAccountUnderThatName)
{
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    click(screen->rowOf(Row::AccountAccess));
    ManageAccessListScreen *access = nullptr;
    // The cast gives null until the access list is the current page, so the assignment doubles as
    // the condition.
    ASSERT_TRUE(waitFor([&] { return (access = qobject_cast<ManageAccessListScreen *>(navigator->currentPage())); }));
    EXPECT_EQ(access->frameOptions().title, QStringLiteral("Account access"));
    ASSERT_TRUE(access->frameOptions().object);
    EXPECT_EQ(access->frameOptions().object->objectID, Data::user()->objectID);
}

TEST_F(SettingScreenTest, ALoginPhoneIsRemovedAfterAQuestion)
{
    endpoints().loginPhones[kMe] = {QStringLiteral("+15550199")};
    // Loads the phone into the app before the page opens, so the row has a number to remove from
    // the start.
    await(application().loadUserSettingFromServer());
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    SettingRow *second = screen->rowOf(Row::LoginPhone2);
    EXPECT_EQ(second->value()->text(), QStringLiteral("+15550199"));

    click(second);
    // Declining the question must send nothing, hence the count of 0 next.
    ASSERT_TRUE(answerDialog(false));
    EXPECT_EQ(requests(EndpointGuid::User::accountRemovePhoneRequest), 0);

    clearToasts();
    // The toast is put together from a fixed start and the server's text: "Delete fail. " and
    // "Phone is locked".
    server->addFault(TestServer::Fault::tokenRejected(Json("500"), QByteArray("Phone is locked"))
                         .on(QString::fromLatin1(EndpointGuid::User::accountRemovePhoneRequest)));
    click(second);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(
        waitFor([&] { return requests(EndpointGuid::User::accountRemovePhoneRequest) == 1 && !screen->isBusy(); }));
    EXPECT_EQ(lastToast(), QStringLiteral("Delete fail. Phone is locked"));

    clearToasts();
    // The fault was used up by the refused try, so the same click now goes through.
    click(second);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return second->value()->text().isEmpty() && !screen->isBusy(); }));
    EXPECT_EQ(lastToast(), QStringLiteral("Delete success"));
    EXPECT_TRUE(endpoints().loginPhones[kMe].isEmpty());
    // With no number left the icon must stop offering a removal.
    EXPECT_FALSE(second->trailingIcon()->property("kxDelete").toBool());
}

TEST_F(SettingScreenTest, DeletingAnOrganisationReturnsToTheOwnAccountWithAllRows)
{
    ASSERT_TRUE(connectAndWait());
    // In use: the organisation, reached by a switch.
    SwitchAccountBloc bloc;
    // A real switch, unlike the replaced user in the first test, so the session belongs to the
    // organisation when it is deleted.
    await(bloc.switchAccount(kSettingsOrg));
    ASSERT_EQ(Data::user()->objectID, kSettingsOrg);
    SettingScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rows().size(), 7);
    screenshotSizesAndThemes(window.get(), QStringLiteral("settings-organisation"));

    click(screen->rowOf(Row::DeleteAccount));
    ASSERT_TRUE(answerDialog(true));
    // `screen` is compared by address and not used otherwise, since its page is replaced. The user
    // is tested for null as well, because the condition may run in the middle of the change.
    ASSERT_TRUE(waitFor([&] {
        auto *fresh = current<SettingScreen>();
        return fresh && fresh != screen && Data::user() && Data::user()->objectID == kMe;
    }));
    EXPECT_EQ(current<SettingScreen>()->rows().size(), 13);
    EXPECT_EQ(server->state().user(kSettingsOrg), nullptr);
    // The name alone would not show a full return: the token the app now holds must also be mine
    // on the server.
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kMe);
    EXPECT_EQ(stack(), (QStringList{"/home", "/settings"}));
}
