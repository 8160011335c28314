// The app root against the stand-in server: the first load, the welcome
// route, the lifecycle, the resume rule, the sign-out and the update dialog.
#include "app_fixture.h"

#include "endpoint_handlers.h"

#include "blocs/application/application_bloc.h"
#include "config/app_theme.h"
#include "helpers/storage_helper.h"
#include "models/user_setting.h"
#include "models/conversation_model.h"
#include "providers/ws/change_bus.h"
#include "services/conversation_service.h"
#include "providers/api/endpoint_guid.h"
#include "test_util.h"
#include "views/screens/sign_up_screen.h"
#include "views/screens/updater_screen.h"
#include "views/screens/welcome_screen.h"
#include "spawn.h"
#include "registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kxtest;
using namespace kx;
using namespace std::chrono_literals;

namespace {

// The wizard of "/signup" is the page shown.
bool signUpShown()
{
    // The cast gives null for any other page, so a wrong route reads as false instead of crashing.
    // The navigator itself must already exist.
    auto *page = qobject_cast<SignUpScreen *>(Registry::instance().navigator()->currentPage());
    return page && page->isVisible();
}

// Adds to the fixture the probes these tests share: requests the server recorded, log lines, and a
// way to make the server send an event.
class AppRoot : public AppFixture {
protected:
    // A server event on the WebSocket: the channel's clock of the last
    // incoming message starts now.
    void serverSpeaks()
    {
        server->wsSendToAll(
            QStringLiteral(R"({"Type":"Server","TypeID":"00000000-0000-0000-0000-000000000000","Body":""})"));
        // A receive time of 0 means nothing has arrived yet, so this wait proves something for the
        // first event only; a later one has to be compared with the earlier time. A failing ASSERT
        // here leaves just this helper, not the test.
        ASSERT_TRUE(waitFor([] { return registry().channel().lastReceiveTime() != 0; }));
    }

    QList<TestServer::Record> configRequests() const
    {
        return server->requestsTo(QString::fromLatin1(EndpointGuid::General::loadServerConfig));
    }

    // Log lines of the checks that follow a sign-in.
    static int afterSignInChecks()
    {
        // The log is the only trace of these checks here, so the count depends on the wording of
        // that message. Records can add up within a test; compare two counts rather than trusting
        // one.
        int n = 0;
        for (const auto &r : Utils::records())
            if (r.message.contains(QLatin1String("_mapDetectFcmAndCallkitIncomingToState"))) ++n;
        return n;
    }

    QList<TestServer::Record> signOutRequests() const
    {
        return server->requestsTo(QString::fromLatin1(EndpointGuid::User::signOut));
    }
};

} // namespace

TEST_F(AppRoot, StartsOnTheSignUpRouteWithNothingStored)
{
    // Put in place before the start, because the app asks for its configuration just once here.
    testserver::endpointState(*server).config["AppNote"] = "from the stand-in server";
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_TRUE(signUpShown());
    // The welcome route made way for it.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    ASSERT_TRUE(waitFor([&] { return server->wsClientCount() == 1; }));
    // The route and the loaded configuration arrive independently, so each has its own wait.
    EXPECT_TRUE(waitFor([&] { return root->bloc().state().kind == ApplicationState::Kind::ConfigLoaded; }));
    // The server's configuration was asked for with the running version and taken.
    ASSERT_EQ(configRequests().size(), 1);
    // Shows that the request carried the running version, not merely that some request was made.
    EXPECT_EQ(json::readString(configRequests().first().body, "ClientVersion"), Config::clientVersion);
    EXPECT_EQ(Config::server.value(QStringLiteral("AppNote")), QStringLiteral("from the stand-in server"));
    EXPECT_EQ(root->bloc().state().theme, QStringLiteral("Light"));
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
    window->grab().save(outputPath(QStringLiteral("app_root_signup.png")));
}

// Uses a bare ApplicationBloc without a root window, so no window event can send a lifecycle
// message on its own. That leaves the explicit paused event as the one source of a welcome.
TEST_F(AppRoot, FirstLoadConnectsWithoutTheWelcomeMessage)
{
    signIn();
    ApplicationBloc bloc;
    bloc.add(ApplicationInitialEvent{});
    ASSERT_TRUE(waitFor([&] { return registry().channel().isConnected() && server->wsClientCount() == 1; }));
    ASSERT_TRUE(waitFor([&] { return bloc.state().kind == ApplicationState::Kind::ConfigLoaded; }));
    // The first welcome the server sees is the one a lifecycle change sends.
    ApplicationChangeLifecycleEvent paused;
    paused.state = AppLifecycleState::paused;
    bloc.add(paused);
    ASSERT_TRUE(waitFor([&] { return !welcomeStates().isEmpty(); }));
    // Comparing the whole list also proves that the connection sent no earlier welcome: a stray
    // one would show up in front of "paused".
    EXPECT_EQ(welcomeStates(), QStringList{"paused"});
}

// Being offline must cost the configuration request and the socket, but not the update check,
// which works from the update information already held in Config.
TEST_F(AppRoot, OfflineAtStartSkipsTheServerButStillChecksForUpdates)
{
    KxConnectivity watcher(&network);
    // The offline state is recorded before the bloc exists, so its first event already sees it.
    watcher.checkStatus(ConnectivityResult::none);
    // Version 1.0.0 meets the minimum of 1.0.0 but is behind the latest, 1.1.0, so the update is
    // offered and not forced.
    app.package = PackageInfo{"kavendrix", "p", "1.0.0", "1"};
    Config::appUpdateInfo = R"({"WindowsMinimumVersion":"1.0.0","WindowsLatestVersion":"1.1.0"})";
    ApplicationBloc bloc;
    bloc.add(ApplicationInitialEvent{});
    // Waits for any state after Start, so that a wrong one fails in the comparison below instead
    // of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return bloc.state().kind != ApplicationState::Kind::Start; }));
    EXPECT_EQ(bloc.state(), ApplicationState::requireUpdate(false, true));
    EXPECT_TRUE(configRequests().isEmpty());
    EXPECT_FALSE(registry().channel().hasSocket());
}

TEST_F(AppRoot, AConfigurationTheAppCannotTakeDoesNotStopTheStart)
{
    // A single string, "en, vi", takes the place of the server's own value; the start has to reach
    // ConfigLoaded and connect all the same.
    testserver::endpointState(*server).config["SupportedLocales"] = "en, vi";
    ApplicationBloc bloc;
    bloc.add(ApplicationInitialEvent{});
    ASSERT_TRUE(waitFor([&] { return bloc.state().kind == ApplicationState::Kind::ConfigLoaded; }));
    EXPECT_EQ(configRequests().size(), 1);
    EXPECT_TRUE(waitFor([&] { return server->wsClientCount() == 1; }));
    // The failure must be dealt with on the way and not surface as an uncaught error in the root
    // zone.
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
}

// Hiding and minimising the window are both reported as paused, and their reversal as resumed.
// Each step waits for its frame before the next begins, which makes the final order exact.
TEST_F(AppRoot, WindowLifeReachesTheServerAsPausedAndResumed)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup") && server->wsClientCount() == 1; }));
    // Signed in only after the connection stands, so the count of welcomes starts from zero with
    // the first hide.
    signIn();

    window->hide();
    ASSERT_TRUE(waitFor([&] { return welcomeStates().size() == 1; }));
    EXPECT_FALSE(Data::appInForeground());
    window->show();
    ASSERT_TRUE(waitFor([&] { return welcomeStates().size() == 2; }));
    EXPECT_TRUE(Data::appInForeground());

    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(waitFor([&] { return welcomeStates().size() == 3; }));
    window->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitFor([&] { return welcomeStates().size() == 4; }));
    EXPECT_EQ(welcomeStates(), (QStringList{"paused", "resumed", "paused", "resumed"}));

    // Inactive and hidden only clear the foreground flag.
    root->didChangeAppLifecycleState(AppLifecycleState::inactive);
    root->didChangeAppLifecycleState(AppLifecycleState::hidden);
    // The absence of a frame cannot be waited for, so a stray one is given 50 ms to turn up.
    QTest::qWait(50);
    EXPECT_EQ(welcomeStates().size(), 4);
    EXPECT_FALSE(Data::appInForeground());
}

// The silence is judged when the 10 s delay ends, not at the resume, so both spans count. With
// 1190 s before and 10 s after it is 1200 s and the socket stays; with 1191 s and 10 s it is 1201
// s and the socket is reset.
TEST_F(AppRoot, ResumeResetsASocketSilentForMoreThan1200Seconds)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return registry().channel().isConnected(); }));
    WsChannel &channel = registry().channel();

    // Nothing received yet: left alone.
    root->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // Lets the resume handler reach its delay first. The fake clock would otherwise move before
    // the delay was started, and the 10 s would not run out.
    QCoreApplication::processEvents();
    advance(10s);
    EXPECT_EQ(channel.reconnectCounter(), 0);

    // Checked 10 s after the resume: 1200 s of silence then is left alone.
    serverSpeaks();
    // 1190 s now and the 10 s of the delay come to exactly the limit, which must not trigger a
    // reset.
    advance(1190s);
    root->didChangeAppLifecycleState(AppLifecycleState::resumed);
    QCoreApplication::processEvents();
    advance(10s);
    EXPECT_EQ(channel.reconnectCounter(), 0);

    // 1201 s is reset, and only when the 10 s have passed.
    const qint64 before = channel.lastReceiveTime();
    // A new event restarts the measurement, since the 1200 s spent above would otherwise be added
    // to the next round. serverSpeaks would not do here: its wait is already satisfied by the
    // earlier event.
    server->wsSendToAll(
        QStringLiteral(R"({"Type":"Server","TypeID":"00000000-0000-0000-0000-000000000000","Body":""})"));
    ASSERT_TRUE(waitFor([&] { return channel.lastReceiveTime() != before; }));
    advance(1191s);
    root->didChangeAppLifecycleState(AppLifecycleState::resumed);
    QCoreApplication::processEvents();
    // 1191 s and 9 s are 1200 s, and the delay has one second left, so nothing may have happened
    // yet.
    advance(9s);
    EXPECT_EQ(channel.reconnectCounter(), 0);
    advance(1s);
    // At least one attempt is what matters; further attempts by the reconnect are allowed.
    EXPECT_GE(channel.reconnectCounter(), 1);
    bool warned = false;
    for (const auto &r : Utils::records())
        warned |= r.message.contains(QStringLiteral("didChangeAppLifecycleState with timeRange: 1201"));
    EXPECT_TRUE(warned);
}

// Offline, a resume asks the connectivity service again and stops there; the delayed socket check
// would have shown up as one more pending delay on the fake clock.
TEST_F(AppRoot, ResumeWhileOfflineChecksConnectivityAndStartsNoTimer)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    network.set(ConnectivityResult::none);
    ASSERT_FALSE(KxConnectivity::isOnline());
    // Both counts are taken as a baseline because the start has already used the service and the
    // clock.
    const int checks = network.checks();
    const int pending = Clock::pendingDelays();
    root->didChangeAppLifecycleState(AppLifecycleState::resumed);
    QCoreApplication::processEvents();
    EXPECT_EQ(network.checks(), checks + 1);
    EXPECT_EQ(Clock::pendingDelays(), pending);
}

TEST_F(AppRoot, DetachedPutsTheSignInTokenBackAndClosesTheSocket)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return registry().channel().isConnected(); }));
    signIn();
    // signIn sets token and tokenSignIn alike. Changing token alone imitates a switched account,
    // and detaching must bring the value of tokenSignIn back.
    Data::authInfo()->token = QStringLiteral("switched-account-token");
    // Must be empty beforehand, or the wait for a device id below would prove nothing.
    ASSERT_TRUE(Data::refererDeviceId().isEmpty());
    const bool foreground = Data::appInForeground();
    root->didChangeAppLifecycleState(AppLifecycleState::detached);
    ASSERT_TRUE(waitFor([&] { return !registry().channel().hasSocket(); }));
    EXPECT_EQ(Data::authInfo()->token, token);
    // The notification token was registered again: it takes the device id first.
    EXPECT_TRUE(waitFor([] { return !Data::refererDeviceId().isEmpty(); }));
    EXPECT_EQ(app.count("close location"), 1);
    // After a deliberate close the counter is -1, not 0 as on a channel that has simply never had
    // to reconnect.
    EXPECT_EQ(registry().channel().reconnectCounter(), -1);
    // Unlike inactive and hidden, detached leaves the foreground flag as it was.
    EXPECT_EQ(Data::appInForeground(), foreground);
}

// A write still waiting for its commit when the window goes is kept, and
// what it tells its listeners no longer reaches the window's pages.
TEST_F(AppRoot, AWriteFlushedAsTheWindowGoesReachesNoPage)
{
    app.restore = signedIn();
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    // The scripted restore fills only the identity, so the user object is set by hand.
    Data::setUser(ObjectModel::empty(userId));
    // The store has to be registered before the conversation box can be opened from it.
    QCoro::waitFor(HiveService::registerHive());
    QCoro::waitFor(registry().conversations().init());
    ASSERT_TRUE(registry().conversations().isOpen());
    int heard = 0;
    // A child of the current page, so it goes when the page goes and its subscription shares the
    // fate of a real page's.
    auto *probe = new QWidget(Registry::instance().navigator()->currentPage());
    registry().bus().listen(&ChangeBus::conversationChanged, probe, [&](const auto &) { ++heard; });
    auto conversation = std::make_shared<ConversationModel>();
    conversation->id = QStringLiteral("c-at-exit");
    bool saved = false;
    // The conversation and the flag are passed as parameters, not captured: parameters live in the
    // coroutine's frame, while captures would vanish with the temporary lambda once the coroutine
    // is suspended.
    spawn([](ConversationModelPtr c, bool *saved) -> QCoro::Task<> {
        co_await Registry::instance().conversations().save(std::move(c), true);
        *saved = true;
    }(conversation, &saved));
    // Confirms that the write is still pending, without which the flush below would not be tested.
    ASSERT_FALSE(saved);
    // Nothing runs the event loop between this and the checks, so tearing down the window must
    // itself complete the write.
    window.reset();
    EXPECT_TRUE(saved);
    EXPECT_EQ(heard, 0);
}

TEST_F(AppRoot, SignOutClearsTheUserAndEndsOnSignUp)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    signIn();
    // Builds a stack of two routes, home and settings, so that the depth of 1 afterwards shows
    // that the sign-out cleared both.
    kx::spawn(Registry::instance().navigator()->pushReplacementNamed("/home"));
    kx::spawn(Registry::instance().navigator()->pushNamed("/settings"));
    // The sign-out passes this language on, which is where the step "language vi" in the list
    // below comes from.
    Data::userSettings()->language = QStringLiteral("vi");
    // Stored so that the later read can show that the sign-out removed it.
    QCoro::waitFor(StorageHelper::set(QStringLiteral("device-1")));

    ApplicationSignOutEvent signOut;
    signOut.context = Registry::instance().navigator()->currentPage();
    root->bloc().add(signOut);
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    // The home screen started the location service; the sign-out closes it first.
    EXPECT_EQ(app.steps, (QStringList{"initialize location", "close location", "language vi", "agreement",
                                      "clear with token " + token}));
    // The steps above recorded the clearing with the old token, so the identity is emptied after
    // the stored data, not before.
    EXPECT_TRUE(Data::authInfo()->token.isEmpty());
    EXPECT_TRUE(Data::authInfo()->uid.isEmpty());
    EXPECT_EQ(registry().channel().reconnectCounter(), -1);
    EXPECT_TRUE(QCoro::waitFor(StorageHelper::get(StorageHelper::kUniqueDeviceId)).isEmpty());
    EXPECT_TRUE(NavigatorHistory::instance().homeReached());
    // The server's sign-out went with the token that was current.
    ASSERT_TRUE(waitFor([&] { return signOutRequests().size() == 1; }));
    // Data has lost the token by now, so the request must have taken it before the clearing.
    EXPECT_EQ(json::readString(signOutRequests().first().body, "Token"), token);
}

// A request made before any navigator exists is kept pending and carried out once the root is up.
// It must then run a single time.
TEST_F(AppRoot, ARejectedTokenSignsOutOnceTheNavigatorExists)
{
    // Rejected before any screen existed: remembered.
    TokenRejectedSignOut::request();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TokenRejectedSignOut::pending());
    startRoot();
    // count matches by prefix, so "clear" finds the step whatever token follows it.
    ASSERT_TRUE(waitFor([&] { return app.count("clear") == 1; }));
    EXPECT_FALSE(TokenRejectedSignOut::pending());
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    // A main-account sign-out does not call the server's sign-out.
    QTest::qWait(100);
    EXPECT_TRUE(signOutRequests().isEmpty());
    // Counted again after the wait, to catch a second sign-out that comes late.
    EXPECT_EQ(app.count("clear"), 1);
}

// Version 2.5.17 lies between the minimum 2.5.0 and the latest 2.6.0, so the dialog can be refused
// and the app goes on to its normal first route.
TEST_F(AppRoot, OptionalUpdateCanBeDeclined)
{
    app.package = PackageInfo{"kavendrix", "p", "2.5.17", "4"};
    Config::appUpdateInfo = R"({"WindowsMinimumVersion":"2.5.0","WindowsLatestVersion":"2.6.0",
        "WindowsStoreUrl":"https://store.kavendrix.test/app"})";
    startRoot();
    ASSERT_TRUE(waitFor([&] { return root->updater() != nullptr; }));
    UpdaterScreen *updater = root->updater();
    ASSERT_TRUE(updater->isDialogVisible());
    EXPECT_TRUE(updater->dialog()->isVisible());
    // The app stays alive behind the dialog but hidden, so it cannot be used until the choice is
    // made.
    EXPECT_FALSE(root->navigator()->isVisible());
    EXPECT_EQ(updater->findChild<QLabel *>("kxUpdaterTitle")->text(), QStringLiteral("Update Available"));
    EXPECT_EQ(updater->findChild<QLabel *>("kxUpdaterText")->text(),
              QStringLiteral("kavendrix recommends that you update to the latest version."));
    // The close button belongs to the forced form; here "No thanks" takes its place.
    EXPECT_EQ(updater->findChild<QPushButton *>("kxUpdaterClose"), nullptr);
    window->grab().save(outputPath(QStringLiteral("app_root_update_optional.png")));

    QTest::mouseClick(updater->findChild<QPushButton *>("kxUpdaterUpdate"), Qt::LeftButton);
    // The recorder sees just the addresses that passed the launcher's gate, so this covers the
    // gate as well as the button.
    EXPECT_EQ(opened, QStringList{"https://store.kavendrix.test/app"});

    QTest::mouseClick(updater->findChild<QPushButton *>("kxUpdaterNoThanks"), Qt::LeftButton);
    EXPECT_FALSE(updater->isDialogVisible());
    EXPECT_TRUE(root->navigator()->isVisible());
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_TRUE(signUpShown());
    // Declining is remembered by the dialog and not by the bloc, whose state still says that an
    // update is available.
    EXPECT_EQ(root->bloc().state(), ApplicationState::requireUpdate(false, true));
}

// With 2.5.17 below the minimum 2.5.18 the user can update or quit. Four store addresses run
// through the same dialog, and only the https one may reach the launcher; the http, file and
// custom-scheme ones end as an error in the root zone.
TEST_F(AppRoot, ForcedUpdateOffersOnlyCloseAndASecureUpdateAddress)
{
    app.package = PackageInfo{"kavendrix", "p", "2.5.17", "4"};
    struct Case {
        const char *store;
        bool opens;
    } cases[] = {
        {"http://store.kavendrix.test/app", false},
        {"file:///usr/bin/xterm", false},
        {"kavendrix-update:run", false},
        {"https://store.kavendrix.test/app", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.store);
        // The fixture is shared by the loop, so what an earlier case recorded is dropped first.
        opened.clear();
        zoneReports.clear();
        Config::appUpdateInfo = json::dump(Json{{"WindowsMinimumVersion", "2.5.18"}, {"WindowsStoreUrl", c.store}});
        startRoot();
        ASSERT_TRUE(waitFor([&] { return root->updater() != nullptr; }));
        UpdaterScreen *updater = root->updater();
        EXPECT_TRUE(updater->force());
        EXPECT_EQ(updater->findChild<QPushButton *>("kxUpdaterNoThanks"), nullptr);
        EXPECT_EQ(updater->findChild<QLabel *>("kxUpdaterText")->text(),
                  QStringLiteral("kavendrix requires that you update to the latest version. You cannot use this app "
                                 "until it is updated."));
        QTest::mouseClick(updater->findChild<QPushButton *>("kxUpdaterUpdate"), Qt::LeftButton);
        if (c.opens) {
            EXPECT_EQ(opened, QStringList{QString::fromUtf8(c.store)});
            EXPECT_TRUE(zoneReports.isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            // The refused address is thrown as an error nobody catches, so its text appears with
            // the root zone's prefix.
            EXPECT_EQ(zoneReports,
                      QStringList{QStringLiteral("runZonedGuarded: Caught error in my root zone.Could not launch ")
                                  + QString::fromUtf8(c.store)});
        }
        // Pressing Update does not dismiss a forced dialog, whether or not the address was opened.
        EXPECT_TRUE(updater->isDialogVisible());

        // A change of language while it shows keeps the app out of reach.
        Registry::instance().shell().setLocale(root, QStringLiteral("vi"));
        // The language state replaces the update state in the bloc, so the root cannot rely on the
        // current state alone to keep the dialog up.
        ASSERT_EQ(root->bloc().state(), ApplicationState::changeLanguage(QStringLiteral("vi")));
        QCoreApplication::processEvents();
        // The same object is expected, not a rebuilt one, since the pointer is used again for the
        // close button below.
        EXPECT_EQ(root->updater(), updater);
        EXPECT_TRUE(updater->isDialogVisible());
        EXPECT_FALSE(root->navigator()->isVisible());

        QTest::mouseClick(updater->findChild<QPushButton *>("kxUpdaterClose"), Qt::LeftButton);
        // The button asks to quit through the root's quitRequested signal, which the fixture
        // merely counts.
        EXPECT_EQ(exits, 1);
        exits = 0;
        // Puts the global state back, so that the next case starts as the first did. The events
        // are processed in between to let deferred work of the old window finish before Data is
        // reset.
        window.reset();
        QCoreApplication::processEvents();
        Data::reset();
        NavigatorHistory::reset();
    }
}

// A request for the language already in force must not produce a state, or listeners would be told
// of a change that never took place.
TEST_F(AppRoot, LanguageChangesOnlyWhenTheCodeDiffers)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return root->bloc().state().kind == ApplicationState::Kind::ConfigLoaded; }));
    QWidget *context = Registry::instance().navigator()->currentPage();

    Registry::instance().shell().setLocale(context, QStringLiteral("en"));
    // The kind is still ConfigLoaded, so "en" was recognised as the current language.
    EXPECT_EQ(root->bloc().state().kind, ApplicationState::Kind::ConfigLoaded);

    // A deprecated subtag in force counts as its preferred value.
    KxLocalization::setCurrent(std::make_shared<KxLocalization>(QStringLiteral("iw")));
    Registry::instance().shell().setLocale(context, QStringLiteral("he"));
    EXPECT_EQ(root->bloc().state().kind, ApplicationState::Kind::ConfigLoaded);

    Registry::instance().shell().setLocale(context, QStringLiteral("vi"));
    // The positive case comes last because it replaces the ConfigLoaded state that the checks
    // above rely on.
    EXPECT_EQ(root->bloc().state(), ApplicationState::changeLanguage(QStringLiteral("vi")));
}

// The same stored identity leads to two places: to home without the lock, and to the sign-in page
// with it. In both cases the welcome route is replaced, and the data is loaded once.
TEST_F(AppRoot, ARestoredIdentityGoesHomeOrToThePinSignIn)
{
    struct Case {
        bool locked;
        const char *route;
    } cases[] = {{false, "/home"}, {true, "/signin"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        // Taken for each case, because the log keeps the lines of the case before.
        const int checksBefore = afterSignInChecks();
        app.steps.clear();
        // Built anew in each round, as signedIn starts from the identity in Data, which the end of
        // the loop resets.
        app.restore = signedIn();
        app.locked = c.locked;
        startRoot();
        ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String(c.route); }));
        EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
        EXPECT_EQ(app.count("load after sign-in"), 1);
        // The restored user's channel says hello.
        EXPECT_TRUE(waitFor([&] { return welcomeStates().contains(QStringLiteral("resumed")); }));
        // The after-sign-in checks run once on the way home, not before the lock.
        EXPECT_EQ(afterSignInChecks() - checksBefore, c.locked ? 0 : 1);
        window.reset();
        QCoreApplication::processEvents();
        // Without this the first case's identity would still be in memory, and the second would
        // not depend on the restore.
        Data::reset();
        NavigatorHistory::reset();
    }
}

TEST_F(AppRoot, SplashShowsTheRestoredUser)
{
    signIn();
    // A name with markup in it: the label must show the tags as typed and not turn them into bold
    // text.
    Data::authInfo()->name = QStringLiteral("Ann <b>Lee</b>");
    Data::authInfo()->countryCode = QStringLiteral("+84");
    Data::authInfo()->phone = QStringLiteral("901234567");
    SplashScreen splash;
    splash.resize(420, 640);
    splash.show();
    EXPECT_EQ(splash.findChild<QLabel *>("kxSplashHello")->text(), QStringLiteral("Hello"));
    auto *name = splash.findChild<QLabel *>("kxSplashName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Ann <b>Lee</b>"));
    // The text alone would compare equal in a rich-text label too, so the format is checked
    // separately.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // Country code and number are joined by two spaces.
    EXPECT_EQ(splash.findChild<QLabel *>("kxSplashPhone")->text(), QStringLiteral("+84  901234567"));
    EXPECT_EQ(splash.findChild<QLabel *>("kxSplashLoading")->text(), QStringLiteral("Loading data ..."));
    splash.grab().save(outputPath(QStringLiteral("app_splash.png")));
}

// The splash is made when the welcome page is first seen, not before: a
// stored sign-in usually leaves for home before the window shows.
TEST_F(AppRoot, TheSplashIsMadeWhenTheWelcomePageShows)
{
    WelcomeScreen welcome; // on no navigator: where the sign-in leads is not followed
    // Constructing the page must not build the splash; both the accessor and the child search are
    // checked.
    EXPECT_EQ(welcome.shown(), nullptr);
    EXPECT_EQ(welcome.findChild<SplashScreen *>(), nullptr);
    // Sized before it is shown, so the splash is made for a known area and can be compared with it
    // below.
    welcome.resize(420, 640);
    welcome.show();
    auto *splash = welcome.findChild<SplashScreen *>();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(welcome.shown(), splash);
    EXPECT_TRUE(splash->isVisible());
    // The splash fills the page completely, without margins.
    EXPECT_EQ(splash->geometry(), welcome.rect());
}

// The program holds the network and the position source until the first
// page after the splash is on screen: home opens from the stored identity and
// settings alone.
TEST_F(AppRoot, HomeOpensFromTheStoreAndTheNetworkFollowsTheFirstFrame)
{
    int installs = 0;
    // Closes the gate and leaves a callback that counts how often the held-back work is released.
    FirstFrame::arm([&] { ++installs; }, 600000);
    app.restore = signedIn();
    // The theme comes from the stored settings, so finding it on the home page shows that they
    // were applied without the server.
    app.restoreTheme = QStringLiteral("Dark");
    // Never shown: nothing paints, so the gate stays closed until opened here.
    startRoot(false);
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    EXPECT_EQ(AppTheme::current().name, QStringLiteral("Dark"));
    // Gives work that wrongly ignores the gate time to show itself before the checks for nothing
    // done.
    QTest::qWait(200);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(app.count("load after sign-in"), 0);
    EXPECT_EQ(app.count("initialize location"), 0);
    EXPECT_TRUE(configRequests().isEmpty());
    EXPECT_TRUE(server->wsFrames().isEmpty());

    FirstFrame::open();
    // Checked without a wait: opening the gate runs the callback before it returns, while the work
    // below follows through the event loop.
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(waitFor([&] { return app.count("load after sign-in") == 1; }));
    EXPECT_TRUE(waitFor([&] { return app.count("initialize location") == 1; }));
    EXPECT_TRUE(waitFor([&] { return welcomeStates().contains(QStringLiteral("resumed")); }));
    EXPECT_TRUE(waitFor([&] { return !configRequests().isEmpty(); }));
    // The current theme is global, so the restored Dark is taken back before another test runs.
    AppTheme::reset();
}

// Here the window is shown and nothing in the test opens the gate, so painting the page has to do
// it. Both ways out of the splash are covered, to home and to sign-up.
TEST_F(AppRoot, TheFirstPaintedPageAfterTheSplashOpensTheGate)
{
    struct Case {
        const char *route;
        bool signedIn;
    } cases[] = {{"/home", true}, {"/signup", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        // The gate is open after each case, so it is armed again for the next; no callback is
        // needed, as isOpen is what gets checked.
        FirstFrame::arm({}, 600000);
        if (c.signedIn) app.restore = signedIn();
        startRoot();
        ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String(c.route); }));
        EXPECT_TRUE(waitFor([] { return FirstFrame::isOpen(); }));
        // A configuration request proves that the held-back network work really followed, beyond
        // the gate reporting itself open.
        EXPECT_TRUE(waitFor([&] { return !configRequests().isEmpty(); }));
        window.reset();
        QCoreApplication::processEvents();
        // The second case needs an app with nothing stored, so the scripted identity has to go as
        // well as the one in Data.
        app.restore.reset();
        Data::reset();
        NavigatorHistory::reset();
    }
}
