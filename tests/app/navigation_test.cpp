// The route table, the navigation operations and the navigation history on a
// real navigator in a shown window.
#include "helpers/navigator_history.h"
#include "app_routes.h"
#include "helpers/routes.h"
#include "models/object_model.h"
#include "platform/navigator.h"
#include "views/screens/codes/nfc_kit_scan.h"
#include "views/screens/codes/qr_code_screen.h"
#include "views/screens/home_screen.h"
#include "views/screens/notification_screen.h"
#include "views/screens/objects/object_create.h"
#include "views/screens/objects/object_edit.h"
#include "views/screens/objects/object_tile_detail_screen.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/screens/profiles/profile_screen.h"
#include "views/screens/settings/setting_screen.h"
#include "views/screens/settings/switch_account_screen.h"
#include "views/screens/placeholder_screen.h"
#include "blocs/pin/pin_bloc.h"
#include "views/screens/forgot_pin_screen.h"
#include "views/screens/sign_in_barcode_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/sign_up_screen.h"
#include "views/screens/templates/templates_screen.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "spawn.h"
#include "registry.h"

#include <QCoroTask>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace kx;

namespace {

class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        NavigatorHistory::reset();
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        auto *layout = new QVBoxLayout(window.get());
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->setRouteFactory(AppRoutes::onGenerateRoute);
        navigator->addObserver(&history());
        Registry::instance().setNavigator(navigator);
        window->show();
    }
    void TearDown() override
    {
        navigator->removeObserver(&history());
        window.reset();
        QCoreApplication::processEvents();
        Registry::instance().setNavigator(nullptr);
        NavigatorHistory::reset();
    }

    static NavigatorHistory &history() { return NavigatorHistory::instance(); }

    QStringList stack() const
    {
        QStringList out;
        for (const auto &r : navigator->routes()) out << r->name();
        return out;
    }
    QStringList recorded() const
    {
        QStringList out;
        for (const auto &r : history().routes()) out << r->name();
        return out;
    }
    PlaceholderScreen *page() const { return qobject_cast<PlaceholderScreen *>(navigator->currentPage()); }

    static std::shared_ptr<ObjectModel> object(const QString &id)
    {
        auto o = std::make_shared<ObjectModel>();
        o->objectID = id;
        return o;
    }

    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(Navigation, RouteTableNamesEveryScreen)
{
    // The home pages: one home screen, opened at the route's page.
    struct HomeCase {
        const char *route;
        int page;
    } homeCases[] = {{"/home", 0}, {"/bookmark", 1}, {"/links", 2}, {"/moments", 3}, {"/search", 4}, {"/logs", 5}};
    for (const auto &c : homeCases) {
        SCOPED_TRACE(c.route);
        std::unique_ptr<QWidget> built(AppRoutes::onGenerateRoute({QString::fromLatin1(c.route), {}}));
        auto *home = qobject_cast<HomeScreen *>(built.get());
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->notifier()->currentPage(), c.page);
    }
    // The profile and a tile's page are screens of their own; the tile page
    // for the board and tile the route names.
    std::unique_ptr<QWidget> profile(AppRoutes::onGenerateRoute({QStringLiteral("/profile"), {}}));
    EXPECT_NE(qobject_cast<kx::ProfileScreen *>(profile.get()), nullptr);
    std::unique_ptr<QWidget> tile(AppRoutes::onGenerateRoute(
        {QStringLiteral("/object_tile"),
         QVariantMap{{QStringLiteral("ObjectID"), QStringLiteral("b1")}, {QStringLiteral("TileID"), 3}}}));
    auto *tileScreen = qobject_cast<kx::ObjectTileDetailScreen *>(tile.get());
    ASSERT_NE(tileScreen, nullptr);
    EXPECT_EQ(tileScreen->tileId(), 3);
    // The QR screen and the NFC reader are screens of their own.
    std::unique_ptr<QWidget> qr(AppRoutes::onGenerateRoute({QStringLiteral("/qrcode"), {}}));
    EXPECT_NE(qobject_cast<kx::QRCodeScreen *>(qr.get()), nullptr);
    std::unique_ptr<QWidget> nfc(AppRoutes::onGenerateRoute({QStringLiteral("/nfc_reader"), {}}));
    EXPECT_NE(qobject_cast<kx::NfcKitScan *>(nfc.get()), nullptr);
    // An object opens in its own screen, made for the object the route names.
    std::unique_ptr<QWidget> objectView(AppRoutes::onGenerateRoute(
        {QStringLiteral("/object_view"), QVariantMap{{QStringLiteral("ObjectID"), QStringLiteral("b1")}}}));
    auto *objectScreen = qobject_cast<ObjectViewScreen *>(objectView.get());
    ASSERT_NE(objectScreen, nullptr);
    EXPECT_EQ(objectScreen->object()->objectID, QStringLiteral("b1"));
    // So are the create and edit screens, for the object and the type the route names.
    std::unique_ptr<QWidget> create(AppRoutes::onGenerateRoute(
        {QStringLiteral("/object_create"), QVariantMap{{QStringLiteral("ObjectTypeID"), QStringLiteral("t1")},
                                                       {QStringLiteral("ParentID"), QStringLiteral("p1")}}}));
    auto *createScreen = qobject_cast<kx::ObjectCreateScreen *>(create.get());
    ASSERT_NE(createScreen, nullptr);
    EXPECT_EQ(createScreen->args().objectTypeID, QStringLiteral("t1"));
    EXPECT_EQ(createScreen->args().parentID, QStringLiteral("p1"));
    std::unique_ptr<QWidget> edit(AppRoutes::onGenerateRoute(
        {QStringLiteral("/object_edit"), QVariantMap{{QStringLiteral("ObjectID"), QStringLiteral("b1")}}}));
    auto *editScreen = qobject_cast<kx::ObjectEditScreen *>(edit.get());
    ASSERT_NE(editScreen, nullptr);
    EXPECT_EQ(editScreen->object()->objectID, QStringLiteral("b1"));
    // The activity notifications are a screen of their own.
    std::unique_ptr<QWidget> notifications(AppRoutes::onGenerateRoute({QStringLiteral("/chat_notification"), {}}));
    EXPECT_NE(qobject_cast<NotificationScreen *>(notifications.get()), nullptr);
    // So are the account settings and the account switch.
    std::unique_ptr<QWidget> settings(AppRoutes::onGenerateRoute({QStringLiteral("/settings"), {}}));
    EXPECT_NE(qobject_cast<SettingScreen *>(settings.get()), nullptr);
    std::unique_ptr<QWidget> switcher(AppRoutes::onGenerateRoute({QStringLiteral("/switch_account"), {}}));
    EXPECT_NE(qobject_cast<SwitchAccountScreen *>(switcher.get()), nullptr);
    // The PIN sign-in is a screen of its own.
    std::unique_ptr<QWidget> signIn(AppRoutes::onGenerateRoute({QStringLiteral("/signin"), {}}));
    EXPECT_NE(qobject_cast<SignInScreen *>(signIn.get()), nullptr);
    // So are the QR sign-in and the PIN recovery pages.
    std::unique_ptr<QWidget> barcode(AppRoutes::onGenerateRoute({QStringLiteral("/signup_bar"), {}}));
    EXPECT_NE(qobject_cast<SignInBarcodeScreen *>(barcode.get()), nullptr);
    std::unique_ptr<QWidget> forgot(AppRoutes::onGenerateRoute(
        {QStringLiteral("/forgot_pin"), QVariantMap{{QStringLiteral("CodeId"), QStringLiteral("c-1")}}}));
    ASSERT_NE(qobject_cast<ForgotPinScreen *>(forgot.get()), nullptr);
    EXPECT_EQ(qobject_cast<ForgotPinScreen *>(forgot.get())->bloc().codeId(), QStringLiteral("c-1"));
    std::unique_ptr<QWidget> change(AppRoutes::onGenerateRoute({QStringLiteral("/forgot_change_pin"), {}}));
    EXPECT_NE(qobject_cast<ChangePinScreen *>(change.get()), nullptr);
    // So is the sign-up wizard.
    std::unique_ptr<QWidget> signUp(AppRoutes::onGenerateRoute({QStringLiteral("/signup"), {}}));
    EXPECT_NE(qobject_cast<SignUpScreen *>(signUp.get()), nullptr);
    for (const char *unknown : {"", "/home/", "HOME", "/Chat"})
        EXPECT_EQ(AppRoutes::onGenerateRoute({QString::fromLatin1(unknown), {}}), nullptr) << unknown;
    EXPECT_THROW(navigator->pushNamed("/home/"), KxException);
}

TEST_F(Navigation, TemplatesTakeAnIntegerArgumentOnly)
{
    auto settings = std::make_shared<UserSetting>();
    settings->accountFunctions.messageTemplate = settings->accountFunctions.form =
        settings->accountFunctions.objectTemplate = true;
    Data::setUserSettings(settings);
    const auto shownTab = [this] {
        auto *screen = qobject_cast<TemplatesScreen *>(navigator->currentPage());
        return screen ? screen->plan().index : -1;
    };
    kx::spawn(navigator->pushNamed("/templates", 2));
    EXPECT_EQ(shownTab(), 2);
    kx::spawn(navigator->pushNamed("/templates", QStringLiteral("2")));
    EXPECT_EQ(shownTab(), 0);
    Data::setUserSettings(nullptr);
}

TEST_F(Navigation, HistoryFollowsPushesReplacementsPopsAndRemovals)
{
    EXPECT_TRUE(history().isLastScreen());
    EXPECT_FALSE(history().homeReached());
    kx::spawn(navigator->pushNamed("/home"));
    EXPECT_TRUE(history().isRootHome());
    EXPECT_TRUE(history().homeReached());
    EXPECT_TRUE(history().isLastScreen());

    kx::spawn(Routes::openChatMessage(navigator->currentPage(), "c1", "m1"));
    EXPECT_TRUE(history().isChatScreen());
    EXPECT_TRUE(history().anyRoute());
    EXPECT_EQ(history().previousRouteName(), QStringLiteral("/home"));
    EXPECT_FALSE(history().isLastScreen());

    // Back from the chat: every answer is about the home page again.
    navigator->pop();
    EXPECT_EQ(recorded(), stack());
    EXPECT_FALSE(history().isChatScreen());
    EXPECT_FALSE(history().anyRoute());
    EXPECT_TRUE(history().isRootHome());
    EXPECT_TRUE(history().isLastScreen());
    EXPECT_EQ(history().previousRouteName(), QString());

    kx::spawn(navigator->pushNamed("/settings"));
    kx::spawn(navigator->pushReplacementNamed("/profile"));
    EXPECT_EQ(history().currentRouteName(), QStringLiteral("/profile"));
    EXPECT_EQ(recorded(), (QStringList{"/home", "/profile"}));

    // A route removed under the top one leaves the record too.
    kx::spawn(navigator->pushNamedAndRemoveUntil("/signup", {}));
    EXPECT_EQ(recorded(), QStringList{"/signup"});
    EXPECT_EQ(history().currentRouteName(), QStringLiteral("/signup"));
    EXPECT_TRUE(history().isLastScreen());
    EXPECT_TRUE(history().homeReached()); // never cleared
}

TEST_F(Navigation, NavigateToPushesReplacesOrDoesNothing)
{
    kx::spawn(navigator->pushNamed("/home"));
    QWidget *home = navigator->currentPage();

    // One recorded route: the settings go on top.
    Routes::navigateTo(home, "/settings");
    EXPECT_EQ(stack(), (QStringList{"/home", "/settings"}));
    // Two or more: in place of the current page.
    Routes::navigateTo(navigator->currentPage(), "/profile");
    EXPECT_EQ(stack(), (QStringList{"/home", "/profile"}));
    // The page already shown: nothing.
    QWidget *profile = navigator->currentPage();
    Routes::navigateTo(profile, "/profile");
    EXPECT_EQ(navigator->currentPage(), profile);

    // A home page from any depth: back to the first page, replaced.
    kx::spawn(navigator->pushNamed("/qrcode"));
    Routes::navigateTo(navigator->currentPage(), "/bookmark");
    EXPECT_EQ(stack(), QStringList{"/bookmark"});
    auto *bookmarks = qobject_cast<HomeScreen *>(navigator->currentPage());
    ASSERT_NE(bookmarks, nullptr);
    EXPECT_EQ(bookmarks->notifier()->currentPage(), 1);
    // Even the home page itself is made again.
    Routes::navigateTo(navigator->currentPage(), "/home");
    QWidget *first = navigator->currentPage();
    Routes::navigateTo(first, "/home");
    EXPECT_NE(navigator->currentPage(), first);
    EXPECT_EQ(stack(), QStringList{"/home"});

    Routes::navigateTo(nullptr, "/settings");
    EXPECT_EQ(stack(), QStringList{"/home"});
}

TEST_F(Navigation, AfterBackStepsNavigateToPushesAgain)
{
    // Once a second page was closed, the stack holds one route and the
    // next page goes on top of it (not in its place).
    kx::spawn(navigator->pushNamed("/home"));
    Routes::navigateTo(navigator->currentPage(), "/settings");
    navigator->pop();
    Routes::navigateTo(navigator->currentPage(), "/profile");
    EXPECT_EQ(stack(), (QStringList{"/home", "/profile"}));
}

TEST_F(Navigation, OpenObjectByViewType)
{
    kx::spawn(navigator->pushNamed("/home"));
    QWidget *home = navigator->currentPage();

    QCoro::waitFor(Routes::openObject(home, object("079C8F6F-D402-49F2-8113-F07DDE9B8CA6"), Routes::kMapViewType));
    EXPECT_EQ(stack(), QStringList{"/links"});
    QCoro::waitFor(Routes::openObject(navigator->currentPage(), object("some-list"), Routes::kListViewType));
    EXPECT_EQ(stack(), QStringList{"/links"});

    // An object view opened from a single page is pushed and completes when closed.
    auto opened = Routes::openObject(navigator->currentPage(), object("o1"), Routes::kTileViewType);
    EXPECT_EQ(stack(), (QStringList{"/links", "/object_view"}));
    auto *objectPage = qobject_cast<ObjectViewScreen *>(navigator->currentPage());
    ASSERT_NE(objectPage, nullptr);
    EXPECT_EQ(objectPage->object()->objectID, QStringLiteral("o1"));
    EXPECT_FALSE(opened.isReady());
    navigator->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isReady(); }, 2000));

    // With two pages and no home page on top, a chat replaces the current page.
    kx::spawn(navigator->pushNamed("/settings"));
    QCoro::waitFor(Routes::openObject(navigator->currentPage(), object("c9"), Routes::kChatViewType));
    EXPECT_EQ(stack(), (QStringList{"/links", "/chat"}));

    QCoro::waitFor(Routes::openObject(navigator->currentPage(), object("x"), QStringLiteral("unknown-view")));
    EXPECT_EQ(stack(), (QStringList{"/links", "/chat"}));
}
