// Account switching against the stand-in server: the accounts listed on the
// switch screen and in the account button's overlay, the switch there and
// back with the switched token on every later request, the removal of a
// shared account, and the way back to the settings.
#include "settings_fixture.h"

#include "blocs/account/switch_account_bloc.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "views/screens/settings/add_business_screen.h"
#include "views/screens/settings/setting_screen.h"
#include "views/screens/settings/switch_account_screen.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/others/swipe_detector.h"
#include "views/widgets/slidable/slide_me.h"

#include <QToolButton>

using namespace kxtest;
using namespace kx;

namespace {

class SwitchAccountScreenTest : public SettingsFixture {
protected:
    SwitchAccountScreen *open()
    {
        auto *screen = openPage<SwitchAccountScreen>(QStringLiteral("/switch_account"));
        if (screen) waitFor([&] { return !screen->bloc().stream().value() && !screen->shown().isEmpty(); });
        return screen;
    }
    static QStringList listed(const QList<SwitchAccountPlan::Entry> &entries)
    {
        QStringList out;
        for (const auto &e : entries)
            out << e.account->name
                       + (SwitchAccountPlan::label(e.kind).isEmpty()
                              ? QString()
                              : QStringLiteral(" (") + SwitchAccountPlan::label(e.kind) + QLatin1Char(')'));
        return out;
    }
    WindowFrame *frame() const { return qobject_cast<WindowFrame *>(current<SwitchAccountScreen>()->frame()); }
    // The tokens of the requests since `from`, as the server knows their users.
    QStringList usersOfRequestsSince(int from)
    {
        QStringList out;
        const auto &all = server->requests();
        for (int i = from; i < all.size(); ++i) {
            const Json &body = all[i].body;
            const auto *user = server->state().userByToken(
                body.is_object() && body.contains("Token") ? QString::fromStdString(body["Token"].get<std::string>())
                                                           : QString());
            out << (user ? user->id : QStringLiteral("<none>"));
        }
        out.removeDuplicates();
        return out;
    }
};

} // namespace

TEST_F(SwitchAccountScreenTest, AccountsAreListedOwningFirstWithoutTheOneInUse)
{
    auto me = std::make_shared<ObjectModel>(kMe, QString(), QString(ObjectTypes::User), QString(), QString());
    me->name = QStringLiteral("Ann");
    auto org = std::make_shared<ObjectModel>(kSettingsOrg, kMe, QString(ObjectTypes::User), QString(), QString());
    org->name = QStringLiteral("Garden Works");
    auto shared =
        std::make_shared<ObjectModel>(kSettingsShared, kBob, QString(ObjectTypes::User), QString(), QString());
    shared->name = QStringLiteral("Bob's Bakery");
    struct Case {
        const char *name;
        QString current;
        QStringList shown;
    } cases[] = {{"as myself", kMe, {"Garden Works", "Bob's Bakery (Shared)"}},
                 {"as my organisation", kSettingsOrg, {"Ann (Main)", "Bob's Bakery (Shared)"}},
                 {"as the shared account", kSettingsShared, {"Ann (Main)", "Garden Works"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(SwitchAccountPlan::accounts({me, org}, {shared}, kMe, c.current)), c.shown);
    }

    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(listed(screen->shown()), (QStringList{"Garden Works", "Bob's Bakery (Shared)"}));
    EXPECT_EQ(screen->rowOf(kMe), nullptr);
    EXPECT_NE(qobject_cast<SlideMe *>(screen->rowOf(kSettingsShared)), nullptr);
    EXPECT_EQ(qobject_cast<SlideMe *>(screen->rowOf(kSettingsOrg)), nullptr);
    // The main account offers the creation in the side menu too.
    ASSERT_EQ(screen->frameOptions().navigationItems.size(), 1);
    EXPECT_EQ(screen->frameOptions().navigationItems[0].route, QStringLiteral("create_account"));
    screenshotSizesAndThemes(window.get(), QStringLiteral("switch-account"));
}

TEST_F(SwitchAccountScreenTest, SwitchingToTheOrganisationAndBackCarriesTheSwitchedToken)
{
    ASSERT_TRUE(connectAndWait());
    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    click(screen->rowOf(kSettingsOrg));
    ASSERT_TRUE(answerDialog(false));
    EXPECT_EQ(Data::user()->objectID, kMe);

    click(screen->rowOf(kSettingsOrg));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] {
        auto *fresh = current<SwitchAccountScreen>();
        return fresh && fresh != screen && Data::user()->objectID == kSettingsOrg;
    }));
    EXPECT_EQ(stack(), QStringList{"/switch_account"});
    screen = current<SwitchAccountScreen>();
    ASSERT_TRUE(waitFor([&] { return !screen->shown().isEmpty() && !screen->bloc().stream().value(); }));
    EXPECT_EQ(listed(screen->shown()), (QStringList{"Ann (Main)", "Bob's Bakery (Shared)"}));
    // Only the main account creates organisations from the side menu.
    EXPECT_TRUE(screen->frameOptions().navigationItems.isEmpty());
    EXPECT_TRUE(screen->addButton() != nullptr);
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kSettingsOrg);
    const int from = int(server->requests().size());
    await(application().loadUserSettingFromServer());
    EXPECT_EQ(usersOfRequestsSince(from), QStringList{kSettingsOrg});

    // Back: the settings, whatever was below.
    screen->backPressed();
    ASSERT_TRUE(waitFor([&] { return current<SettingScreen>() != nullptr; }));
    EXPECT_EQ(stack(), (QStringList{"/switch_account", "/settings"}));
    EXPECT_EQ(current<SettingScreen>()->rows().size(), 7);

    // And back to myself.
    screen = openPage<SwitchAccountScreen>(QStringLiteral("/switch_account"));
    ASSERT_TRUE(waitFor([&] { return screen->rowOf(kMe) != nullptr; }));
    click(screen->rowOf(kMe));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return Data::user()->objectID == kMe && current<SwitchAccountScreen>() != screen; }));
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kMe);
    const int later = int(server->requests().size());
    await(application().loadUserSettingFromServer());
    EXPECT_EQ(usersOfRequestsSince(later), QStringList{kMe});
}

TEST_F(SwitchAccountScreenTest, ASharedAccountIsRemovedFromItsPane)
{
    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    auto *pane = qobject_cast<SlideMe *>(screen->rowOf(kSettingsShared));
    ASSERT_NE(pane, nullptr);
    // A refused removal leaves the row.
    endpoints().refuse[QString::fromLatin1(EndpointGuid::Object::deleteRequest)] = QStringLiteral("Not yours");
    pane->open(SlidePane::End);
    pane->tapCell(SlidePane::End, 0);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return requests(EndpointGuid::Object::deleteRequest) == 1 && !screen->isBusy(); }));
    EXPECT_NE(screen->rowOf(kSettingsShared), nullptr);

    endpoints().refuse.clear();
    endpoints().sharedAccounts[kMe].clear(); // what the removal does on the server
    pane = qobject_cast<SlideMe *>(screen->rowOf(kSettingsShared));
    pane->open(SlidePane::End);
    pane->tapCell(SlidePane::End, 0);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return screen->rowOf(kSettingsShared) == nullptr; }));
    EXPECT_EQ(listed(screen->shown()), QStringList{"Garden Works"});
}

TEST_F(SwitchAccountScreenTest, TheOverlayListsTheAccountsAfterADownwardDrag)
{
    SettingScreen *settings = openPage<SettingScreen>(QStringLiteral("/settings"));
    ASSERT_NE(settings, nullptr);
    auto *frame = qobject_cast<WindowFrame *>(settings->frame());
    ASSERT_NE(frame, nullptr);
    AppBarAccount *account = frame->findChild<AppBarAccount *>();
    ASSERT_NE(account, nullptr);
    // A downward drag on the avatar.
    auto *swipe = account->findChild<SwipeDetector *>();
    ASSERT_NE(swipe, nullptr);
    const QPoint start = swipe->rect().center();
    QTest::mousePress(swipe, Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 80; dy += 10) QTest::mouseMove(swipe, start + QPoint(0, dy), 5);
    QTest::mouseRelease(swipe, Qt::LeftButton, {}, start + QPoint(0, 80), 5);
    QCoreApplication::processEvents();
    ASSERT_TRUE(account->switcherOpen());
    SwitchAccountContainer *container = nullptr;
    ASSERT_TRUE(waitFor([&] {
        container = window->findChild<SwitchAccountContainer *>();
        return container && container->shown().size() == 2;
    }));
    EXPECT_EQ(container->avatarOf(kMe), nullptr);
    EXPECT_NE(container->avatarOf(kSettingsOrg), nullptr);
    EXPECT_NE(container->avatarOf(kSettingsShared), nullptr);
    screenshotSizesAndThemes(window.get(), QStringLiteral("account-overlay"));

    // One tap switches, without a question, and home is built again.
    click(container->avatarOf(kSettingsShared));
    ASSERT_TRUE(waitFor([&] { return Data::user()->objectID == kSettingsShared && stack() == QStringList{"/home"}; }));
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kSettingsShared);
}

TEST_F(SwitchAccountScreenTest, TheAddButtonCreatesAnOrganisationAndTheListIsLoadedAgain)
{
    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    AddBusinessScreen *form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = current<AddBusinessScreen>()) != nullptr; }));
    EXPECT_EQ(top()->name(), QStringLiteral("add_account"));
    QTest::keyClicks(form->nameField(), QStringLiteral("Seed Library"));
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return current<SwitchAccountScreen>() == screen && screen->shown().size() == 3; }));
    EXPECT_TRUE(listed(screen->shown()).contains(QStringLiteral("Seed Library")));
    EXPECT_EQ(listed(screen->shown()).last(), QStringLiteral("Bob's Bakery (Shared)"));
}
