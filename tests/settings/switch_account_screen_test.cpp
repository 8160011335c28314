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
#include "config/app_theme.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/swipe_detector.h"
#include "views/widgets/slidable/slide_me.h"

#include <QToolButton>

using namespace kxtest;
using namespace kx;

namespace {

// Checks account switching from two entrances, the switch screen and the overlay pulled down from
// the bar's avatar, up to the identity the server sees. The helpers open either one, turn its
// entries into readable texts and trace the tokens of later requests back to users. A switch
// replaces the page, so tests fetch the current screen again and use the old pointer just for
// comparison. The list of accounts and the switch itself go to the same endpoint, which decides
// when a fault may be added and how requests are counted.
class SwitchAccountScreenTest : public SettingsFixture {
protected:
    SwitchAccountScreen *open()
    {
        auto *screen = openPage<SwitchAccountScreen>(QStringLiteral("/switch_account"));
        // The list must be filled as well as the stream's value be false, because that value alone
        // could be read before loading has begun. A test that expects an empty list uses openPage
        // instead, as this wait could not be met.
        if (screen) waitFor([&] { return !screen->bloc().stream().value() && !screen->shown().isEmpty(); });
        return screen;
    }
    static QStringList listed(const QList<SwitchAccountPlan::Entry> &entries)
    {
        QStringList out;
        // The kind follows the name in brackets when it has a label, as in "Bob's Bakery
        // (Shared)". An organisation of mine has none and appears as plain "Garden Works".
        for (const auto &e : entries)
            out << e.account->name
                       + (SwitchAccountPlan::label(e.kind).isEmpty()
                              ? QString()
                              : QStringLiteral(" (") + SwitchAccountPlan::label(e.kind) + QLatin1Char(')'));
        return out;
    }
    // Usable while the switch screen is the current page, as that page is asked for its frame.
    WindowFrame *frame() const { return qobject_cast<WindowFrame *>(current<SwitchAccountScreen>()->frame()); }
    // The account button of the settings' frame.
    AppBarAccount *accountButton()
    {
        // Opens the settings first, so tests that start here have "/settings" as the route the bar
        // stands on.
        SettingScreen *settings = openPage<SettingScreen>(QStringLiteral("/settings"));
        auto *frame = settings ? qobject_cast<WindowFrame *>(settings->frame()) : nullptr;
        return frame ? frame->findChild<AppBarAccount *>() : nullptr;
    }
    // A downward drag on the avatar; the overlay's column once it is there.
    SwitchAccountContainer *dragDown(AppBarAccount *account)
    {
        auto *swipe = account->findChild<SwipeDetector *>();
        if (!swipe) return nullptr;
        const QPoint start = swipe->rect().center();
        QTest::mousePress(swipe, Qt::LeftButton, {}, start);
        // Eight moves of 10 pixels, from 10 to 80, with a short delay between them, so the
        // detector sees a path and not one jump. The release is at the last point.
        for (int dy = 10; dy <= 80; dy += 10) QTest::mouseMove(swipe, start + QPoint(0, dy), 5);
        QTest::mouseRelease(swipe, Qt::LeftButton, {}, start + QPoint(0, 80), 5);
        QCoreApplication::processEvents();
        // Tells a drag that opened nothing from an overlay whose column is still to come. The
        // first gives null at once, the second is waited for.
        if (!account->switcherOpen()) return nullptr;
        SwitchAccountContainer *container = nullptr;
        waitFor([&] {
            return account->openOverlay()
                   && (container = account->openOverlay()->findChild<SwitchAccountContainer *>()) != nullptr;
        });
        return container;
    }
    // The id of the account the bar's avatar shows ("" while it loads).
    static QString shownAccount(AppBarAccount *account)
    {
        // Found by object name, since other avatars may stand under the same button.
        auto *avatar = account->findChild<ObjectAvatar *>(QStringLiteral("kxAppBarAvatar"));
        const auto object = avatar ? avatar->object() : nullptr;
        return object ? object->objectID : QString();
    }
    // The colour drawn at the top of an avatar's disc (its ring, if any).
    static QColor discTop(QWidget *disc) { return disc->grab().toImage().pixelColor(disc->width() / 2, 1); }
    // The tokens of the requests since `from`, as the server knows their users.
    QStringList usersOfRequestsSince(int from)
    {
        QStringList out;
        const auto &all = server->requests();
        // `from` is the number of requests at an earlier moment, so it is also the index of the
        // first one made after it.
        for (int i = from; i < all.size(); ++i) {
            const Json &body = all[i].body;
            // The user is looked up by the token in the request's body, so the result shows who
            // the server takes the sender for and not who the app believes it is.
            const auto *user = server->state().userByToken(
                body.is_object() && body.contains("Token") ? QString::fromStdString(body["Token"].get<std::string>())
                                                           : QString());
            out << (user ? user->id : QStringLiteral("<none>"));
        }
        // A result with a single id therefore means that all requests since `from` were made as
        // that user.
        out.removeDuplicates();
        return out;
    }
};

} // namespace

TEST_F(SwitchAccountScreenTest, AccountsAreListedOwningFirstWithoutTheOneInUse)
{
    // The second argument is the owner: empty for me, my id for the organisation and Bob's id for
    // the shared account.
    auto me = std::make_shared<ObjectModel>(kMe, QString(), QString(ObjectTypes::User), QString(), QString());
    me->name = QStringLiteral("Ann");
    auto org = std::make_shared<ObjectModel>(kSettingsOrg, kMe, QString(ObjectTypes::User), QString(), QString());
    org->name = QStringLiteral("Garden Works");
    auto shared =
        std::make_shared<ObjectModel>(kSettingsShared, kBob, QString(ObjectTypes::User), QString(), QString());
    shared->name = QStringLiteral("Bob's Bakery");
    // Whichever account is in use is left out and the others keep their order. "Main" goes with my
    // id and not with the account in use, so Ann is still "(Main)" when seen from the
    // organisation.
    struct Case {
        const char *name;
        QString current;
        QStringList shown;
    } cases[] = {{"as myself", kMe, {"Garden Works", "Bob's Bakery (Shared)"}},
                 {"as my organisation", kSettingsOrg, {"Ann (Main)", "Bob's Bakery (Shared)"}},
                 {"as the shared account", kSettingsShared, {"Ann (Main)", "Garden Works"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is checked on its own first, so a failure here points at the sorting and one
        // further down at the loading or the screen.
        EXPECT_EQ(listed(SwitchAccountPlan::accounts({me, org}, {shared}, kMe, c.current)), c.shown);
    }

    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(listed(screen->shown()), (QStringList{"Garden Works", "Bob's Bakery (Shared)"}));
    EXPECT_EQ(screen->rowOf(kMe), nullptr);
    // The shared account sits in a row that slides open for its removal, while my own organisation
    // has a row without that pane.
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
    // Declining the question must leave me signed in.
    ASSERT_TRUE(answerDialog(false));
    EXPECT_EQ(Data::user()->objectID, kMe);

    click(screen->rowOf(kSettingsOrg));
    ASSERT_TRUE(answerDialog(true));
    // The user may change before the new page is up, so the condition asks for both.
    ASSERT_TRUE(waitFor([&] {
        auto *fresh = current<SwitchAccountScreen>();
        return fresh && fresh != screen && Data::user()->objectID == kSettingsOrg;
    }));
    // The switch clears what was below, so "/home" is gone and the new page stands alone.
    EXPECT_EQ(stack(), QStringList{"/switch_account"});
    // The window's bar follows the account now signed in.
    AppBarAccount *bar = frame()->findChild<AppBarAccount *>();
    ASSERT_NE(bar, nullptr);
    // The bar loads the account's object after the switch, and its avatar has none until then, so
    // this needs a wait.
    EXPECT_TRUE(waitFor([&] { return shownAccount(bar) == kSettingsOrg; })) << shownAccount(bar).toStdString();
    // The earlier pointer belongs to the replaced page.
    screen = current<SwitchAccountScreen>();
    ASSERT_TRUE(waitFor([&] { return !screen->shown().isEmpty() && !screen->bloc().stream().value(); }));
    EXPECT_EQ(listed(screen->shown()), (QStringList{"Ann (Main)", "Bob's Bakery (Shared)"}));
    // Only the main account creates organisations from the side menu.
    EXPECT_TRUE(screen->frameOptions().navigationItems.isEmpty());
    // The button on the page stays for an organisation, although its entry in the side menu is
    // gone.
    EXPECT_TRUE(screen->addButton() != nullptr);
    // The token the app now holds must belong to the organisation on the server, not just the user
    // object in memory.
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kSettingsOrg);
    // Marks the place in the request log, so the requests made before and during the switch do not
    // mix with those made after it.
    const int from = int(server->requests().size());
    await(application().loadUserSettingFromServer());
    EXPECT_EQ(usersOfRequestsSince(from), QStringList{kSettingsOrg});

    // Back: the settings, whatever was below.
    screen->backPressed();
    ASSERT_TRUE(waitFor([&] { return current<SettingScreen>() != nullptr; }));
    // No settings page was left below after the switch, so going back puts one on top of the
    // switch screen.
    EXPECT_EQ(stack(), (QStringList{"/switch_account", "/settings"}));
    // Seven rows are those of an organisation, so the settings follow the switched account too.
    EXPECT_EQ(current<SettingScreen>()->rows().size(), 7);

    // And back to myself.
    screen = openPage<SwitchAccountScreen>(QStringLiteral("/switch_account"));
    ASSERT_TRUE(waitFor([&] { return screen->rowOf(kMe) != nullptr; }));
    click(screen->rowOf(kMe));
    ASSERT_TRUE(answerDialog(true));
    // Comparing with `screen` makes sure that the page was built again for me and that the old one
    // is not still showing.
    ASSERT_TRUE(waitFor([&] { return Data::user()->objectID == kMe && current<SwitchAccountScreen>() != screen; }));
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kMe);
    // A second mark, because the log still holds the requests made as the organisation.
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
    // The pane at the row's end is opened first, then its cell 0 is tapped, which asks the
    // question before removing.
    pane->open(SlidePane::End);
    pane->tapCell(SlidePane::End, 0);
    ASSERT_TRUE(answerDialog(true));
    // The refused request counts too. Waiting for the screen to be idle makes sure the row is
    // looked at after the refusal was dealt with.
    ASSERT_TRUE(waitFor([&] { return requests(EndpointGuid::Object::deleteRequest) == 1 && !screen->isBusy(); }));
    EXPECT_NE(screen->rowOf(kSettingsShared), nullptr);

    // An entry in `refuse` stays until it is cleared, unlike a fault that is used up by one
    // request.
    endpoints().refuse.clear();
    endpoints().sharedAccounts[kMe].clear(); // what the removal does on the server
    // Looked up again, as the list may have built its rows anew since the refused try.
    pane = qobject_cast<SlideMe *>(screen->rowOf(kSettingsShared));
    pane->open(SlidePane::End);
    pane->tapCell(SlidePane::End, 0);
    ASSERT_TRUE(answerDialog(true));
    // The row goes once the list no longer names the account. The share was cleared before the tap
    // so that a list asked for afterwards lacks it.
    ASSERT_TRUE(waitFor([&] { return screen->rowOf(kSettingsShared) == nullptr; }));
    EXPECT_EQ(listed(screen->shown()), QStringList{"Garden Works"});
}

TEST_F(SwitchAccountScreenTest, TheOverlayListsTheAccountsAfterADownwardDrag)
{
    AppBarAccount *account = accountButton();
    ASSERT_NE(account, nullptr);
    SwitchAccountContainer *container = dragDown(account);
    ASSERT_NE(container, nullptr);
    // Three accounts less the one in use.
    ASSERT_TRUE(waitFor([&] { return container->shown().size() == 2; }));
    EXPECT_EQ(container->avatarOf(kMe), nullptr);
    ASSERT_NE(container->avatarOf(kSettingsOrg), nullptr);
    ASSERT_NE(container->avatarOf(kSettingsShared), nullptr);
    // My organisation carries the ring of the primary colour, Bob's shared one none.
    EXPECT_TRUE(container->isRinged(kSettingsOrg));
    EXPECT_FALSE(container->isRinged(kSettingsShared));
    // The pixel read is in the middle of the second line from the top, where a ring would be
    // drawn. This checks the picture itself and not just what isRinged reports.
    EXPECT_EQ(discTop(container->avatarOf(kSettingsOrg)), AppTheme::primary);
    EXPECT_NE(discTop(container->avatarOf(kSettingsShared)), AppTheme::primary);
    screenshotSizesAndThemes(window.get(), QStringLiteral("account-overlay"));

    // One tap switches, without a question, and the route the bar stood on
    // is built again as the only one; the loading layer is gone.
    click(container->avatarOf(kSettingsShared));
    // `account` can still be asked after the switch because the window's frame, and the bar in it,
    // are kept while the pages change.
    ASSERT_TRUE(waitFor([&] { return Data::user()->objectID == kSettingsShared && !account->openOverlay(); }));
    EXPECT_EQ(stack(), QStringList{"/settings"});
    EXPECT_EQ(server->state().userByToken(Data::authInfo()->token)->id, kSettingsShared);
}

TEST_F(SwitchAccountScreenTest, ASwitchFromTheOverlayEndsOnTheSameRouteWithoutALayer)
{
    struct Case {
        const char *name;
        bool refused;
        QString account; // signed in afterwards
    };
    // The refused case comes first because it leaves me signed in, so the second starts from the
    // same account.
    const Case cases[] = {{"refused", true, kMe}, {"switched", false, kSettingsOrg}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched in every round, which also brings the settings up as the current page again.
        AppBarAccount *account = accountButton();
        ASSERT_NE(account, nullptr);
        SwitchAccountContainer *container = dragDown(account);
        ASSERT_NE(container, nullptr);
        // The list must have arrived before the fault is added. It comes from the same endpoint as
        // the switch, so a fault added earlier would be spent on the list.
        ASSERT_TRUE(waitFor([&] { return container->avatarOf(kSettingsOrg) != nullptr; }));
        if (c.refused)
            server->addFault(
                TestServer::Fault::httpStatus(500).on(QString::fromLatin1(EndpointGuid::User::switchAccountRequest)));
        // Loading the list has already made requests to this endpoint, so the wait below looks for
        // a higher number and not for a fixed one.
        const int asked = requests(EndpointGuid::User::switchAccountRequest);
        click(container->avatarOf(kSettingsOrg));
        ASSERT_TRUE(waitFor([&] {
            return requests(EndpointGuid::User::switchAccountRequest) > asked && !account->openOverlay()
                   && current<SettingScreen>() != nullptr;
        }));
        EXPECT_EQ(Data::user()->objectID, c.account);
        // The same in both cases: a refused switch also ends with the settings as the single
        // route.
        EXPECT_EQ(stack(), QStringList{"/settings"});
        EXPECT_EQ(account->routeName(), QStringLiteral("/settings"));
        // The loading layer lies over the window and would block it if a refusal left it behind.
        EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("kxAccountLoading")), nullptr);
        // The bar shows the account signed in now.
        EXPECT_TRUE(waitFor([&] { return shownAccount(account) == c.account; })) << shownAccount(account).toStdString();
    }
}

TEST_F(SwitchAccountScreenTest, TheAddButtonCreatesAnOrganisationAndTheListIsLoadedAgain)
{
    SwitchAccountScreen *screen = open();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    AddBusinessScreen *form = nullptr;
    // The cast gives null until the form is the current page, so the wait also fills `form`.
    ASSERT_TRUE(waitFor([&] { return (form = current<AddBusinessScreen>()) != nullptr; }));
    EXPECT_EQ(top()->name(), QStringLiteral("add_account"));
    QTest::keyClicks(form->nameField(), QStringLiteral("Seed Library"));
    QTest::mouseClick(form->checkButton(), Qt::LeftButton);
    // The same pointer is expected here, unlike after a switch: the form lies on top of the list
    // and is taken off again. Three entries are Garden Works, the new organisation and Bob's
    // Bakery.
    ASSERT_TRUE(waitFor([&] { return current<SwitchAccountScreen>() == screen && screen->shown().size() == 3; }));
    EXPECT_TRUE(listed(screen->shown()).contains(QStringLiteral("Seed Library")));
    // Accounts of mine come before shared ones, so the new one is placed ahead of Bob's although
    // it was added last.
    EXPECT_EQ(listed(screen->shown()).last(), QStringLiteral("Bob's Bakery (Shared)"));
}

TEST_F(SwitchAccountScreenTest, AnUnreadableAccountListShowsItsErrorInTheOverlay)
{
    AppBarAccount *account = accountButton();
    ASSERT_NE(account, nullptr);
    // An owning account whose name is not a text: the holder's load fails.
    server->addFault(
        TestServer::Fault::httpStatus(200, QByteArrayLiteral(R"({"Success":true,"Data":{"OwningAccounts":)"
                                                             R"([{"ObjectID":"d5000000-0000-4000-8000-000000000001",)"
                                                             R"("Name":["Garden"]}]}})"))
            .on(QString::fromLatin1(EndpointGuid::User::switchAccountRequest)));
    // The answer above reports success, but its Name is an array, so the load fails on the content
    // and not on the status. The drag asks for the list and so meets that answer.
    SwitchAccountContainer *container = dragDown(account);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(waitFor([&] { return container->errorText()->isVisible(); }));
    // The message has to name the field that could not be read.
    EXPECT_TRUE(container->errorText()->text().contains(QStringLiteral("Name")))
        << container->errorText()->text().toStdString();
    // No spinner left turning and no avatar to tap.
    EXPECT_EQ(container->avatarOf(kSettingsOrg), nullptr);
    EXPECT_FALSE(container->addButton()->isVisible());
    for (auto *ring : container->findChildren<LoadingView *>()) EXPECT_FALSE(ring->isVisible());
    // The next opening asks again and lists the accounts.
    QTest::mouseClick(account->openOverlay(), Qt::LeftButton, {}, QPoint(2, account->openOverlay()->height() - 2));
    // The click above lands 2 pixels from the lower left corner, away from the column, and closes
    // the overlay. The next drag must wait for that, or it would find the old one still open.
    ASSERT_TRUE(waitFor([&] { return account->openOverlay() == nullptr; }));
    // The former column belonged to the closed overlay, so the pointer is replaced by the new one.
    container = dragDown(account);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(waitFor([&] { return container->shown().size() == 2; }));
    EXPECT_FALSE(container->errorText()->isVisible());
}

TEST_F(SwitchAccountScreenTest, AnUnreadableAccountListStopsTheScreensSpinnerAndAPullAsksAgain)
{
    server->addFault(
        TestServer::Fault::httpStatus(200, QByteArrayLiteral(R"({"Success":true,"Data":{"OwningAccounts":)"
                                                             R"([{"ObjectID":"d5000000-0000-4000-8000-000000000001",)"
                                                             R"("Name":["Garden"]}]}})"))
            .on(QString::fromLatin1(EndpointGuid::User::switchAccountRequest)));
    // The fault is already set, since the page asks for its accounts when it opens. open() does
    // not fit here because it waits for a filled list.
    auto *screen = openPage<SwitchAccountScreen>(QStringLiteral("/switch_account"));
    ASSERT_NE(screen, nullptr);
    // lastToast moves the clock on through queued toasts, so the error is found even if another
    // toast came first.
    ASSERT_TRUE(waitFor([&] { return lastToast().contains(QStringLiteral("Name")); })) << lastToast().toStdString();
    for (auto *ring : screen->findChildren<LoadingView *>()) EXPECT_FALSE(ring->isVisible());
    EXPECT_TRUE(screen->shown().isEmpty());
    // Called directly in place of the pull. The fault was used up by the first load, so this one
    // gets the real list.
    screen->reload();
    ASSERT_TRUE(waitFor([&] { return screen->shown().size() == 2; }));
}

TEST_F(SwitchAccountScreenTest, TheOverlayFollowsTheAvatarWhenTheWindowIsResized)
{
    AppBarAccount *account = accountButton();
    ASSERT_NE(account, nullptr);
    SwitchAccountContainer *container = dragDown(account);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(waitFor([&] { return container->shown().size() == 2; }));
    QWidget *pill = account->switcherPill();
    ASSERT_NE(pill, nullptr);
    auto *avatar = account->findChild<ObjectAvatar *>(QStringLiteral("kxAppBarAvatar"));
    ASSERT_NE(avatar, nullptr);
    // Both places are mapped to the window, because the column and the avatar have different
    // parents. The centres may differ by 2 pixels sideways, while the top edges must match
    // exactly.
    const auto centred = [&] {
        const QPoint at = avatar->mapTo(window.get(), avatar->rect().center());
        const QRect placed(pill->mapTo(window.get(), QPoint(0, 0)), pill->size());
        return std::abs(placed.center().x() - at.x()) <= 2
               && placed.top() == avatar->mapTo(window.get(), QPoint(0, 0)).y();
    };
    // The starting position is checked first, so that a failure in the loop is down to the resize.
    EXPECT_TRUE(waitFor(centred));
    // Goes down to 800 by 600 and then up in steps to the fixture's own size, so both shrinking
    // and growing are covered.
    for (const QSize size : {QSize(800, 600), QSize(1000, 700), QSize(1280, 800)}) {
        window->resize(size);
        // The column is moved after the window has its new size, so both are waited for together
        // before the other measures are read.
        ASSERT_TRUE(waitFor([&] { return window->size() == size && centred(); })) << size.width();
        EXPECT_EQ(account->openOverlay()->size(), size);
        // As narrow as the avatars, whatever the window.
        EXPECT_LE(pill->width(), 2 * 24 + 4);
        // The column stays within the window.
        EXPECT_LE(pill->geometry().bottom(), size.height());
    }
    // A short window caps the column at its height less 100.
    window->resize(800, 240);
    // At the requested height of 240 the column may be at most 140 high.
    ASSERT_TRUE(waitFor([&] { return centred() && container->height() <= window->height() - 100; }))
        << container->height() << " in " << window->height();
    // Content can keep a window from getting as small as asked. This confirms that it really
    // became short, as the cap would hardly be tested in a tall one.
    EXPECT_LT(window->height(), 300);
}
