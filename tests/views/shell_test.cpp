// The app shell: the frame and its side menu, the app bars, the drawer's
// entries, the home screen's pages and its page notifier, and the view
// report as the stand-in server receives it.
#include "config/app_theme.h"
#include "models/qr_code_data.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "restyles.h"
#include "screenshots.h"
#include "services/object_service.h"
#include "shell_fixture.h"
#include "views/window_frame.h"
#include "views/screens/home_screen.h"
#include "blocs/object_list/object_list_bloc.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/object_list_page.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/drawer/app_drawer.h"
#include "views/widgets/drawer/logo_icon.h"
#include "views/widgets/others/category_item.h"
#include "platform/icon_font.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <map>

using namespace kx;

namespace {

class Shell : public kxtest::ShellFixture {
protected:
    // The shown widgets whose minimum width is above 200, as "class name width".
    static QString widestMinimum(QWidget *root)
    {
        QStringList out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (w->isVisible() && std::max(w->minimumWidth(), w->minimumSizeHint().width()) > 200)
                out << QStringLiteral("%1 %2 %3")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(std::max(w->minimumWidth(), w->minimumSizeHint().width()));
        return out.join(QStringLiteral("; "));
    }

    HomeScreen *home(const char *route = "/home") { return open<HomeScreen>(route); }

    // The side-menu entries of the current screen (under the app-wide ones), by id.
    static QStringList screenItems(const WindowFrame *frame)
    {
        QStringList out;
        for (auto *item : frame->drawer()->screenEntries()->views())
            if (item->isVisibleTo(frame->drawer())) out << item->item().route;
        return out;
    }

    // Whether the frame's bar shows an action of that name.
    static bool actionShown(const WindowFrame *frame, const char *name)
    {
        for (auto *button : frame->appBar()->findChildren<QToolButton *>(QString::fromLatin1(name)))
            if (button->isVisibleTo(frame->appBar())) return true;
        return false;
    }
};

// A framed page of a test's own, with a screen identifier, an object and a
// floating button as asked.
class OwnPage : public FramedScreen {
public:
    explicit OwnPage(FrameOptions options) { setFrameOptions(std::move(options)); }
};

TEST_F(Shell, SideMenuWidthFollowsTheWindowWidth)
{
    HomeScreen *screen = home();
    ASSERT_NE(screen, nullptr);
    struct Case {
        int windowWidth;
        bool sideMenu;
        int min, max;
    } cases[] = {
        {500, false, 250, 260}, // narrow: the pull-out form
        {600, true, 250, 260},  // still beside the screen
        {800, true, 250, 260},  // W/4+16 = 216: the narrow maximum
        {936, true, 250, 260},  // W/4+16 = 250: still the narrow maximum
        {940, true, 250, 251},  // the quarter rule takes over
        {1200, true, 250, 316}, //
        {1920, true, 250, 496}, //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windowWidth);
        window->resize(c.windowWidth, 900);
        QCoreApplication::processEvents();
        // The frame sets no minimum beyond it; else name what holds it wide.
        ASSERT_EQ(window->width(), c.windowWidth) << widestMinimum(window.get()).toStdString();
        WindowFrame *frame = screen->frame();
        EXPECT_EQ(frame->sideMenuLayout(), c.sideMenu);
        EXPECT_EQ(frame->sideMenu()->isVisible(), c.sideMenu);
        const int width = frame->sideMenu()->width();
        EXPECT_GE(width, c.min);
        EXPECT_LE(width, c.max);
        if (c.sideMenu) {
            // Menu, a 1-point divider, then the screen.
            auto *divider = frame->findChild<QWidget *>(QStringLiteral("kxSideMenuDivider"));
            EXPECT_EQ(divider->width(), 1);
            EXPECT_EQ(divider->x(), width);
            EXPECT_EQ(frame->appBar()->mapTo(frame, QPoint(0, 0)).x(), width + 1);
        }
    }
    // The pull-out form opens from the menu button; a tap beside it closes it.
    window->resize(500, 900);
    QCoreApplication::processEvents();
    QTest::mouseClick(screen->frame()->appBar()->menuButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->frame()->sideMenu()->isVisible());
    ASSERT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("drawer-pulled-out")));
    QTest::mouseClick(screen->frame()->scrim(), Qt::LeftButton, {}, QPoint(480, 450));
    EXPECT_FALSE(screen->frame()->sideMenu()->isVisible());
    // Wide again: the side menu stands beside the screen.
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->frame()->sideMenu()->isVisible());
    EXPECT_FALSE(screen->frame()->scrim()->isVisible());
}

TEST_F(Shell, NfcButtonIsLeftOutOnTheNfcReaderOnly)
{
    struct Case {
        const char *route;
        bool nfc;
    } cases[] = {{"/home", true}, {"/settings", true}, {"/nfc_reader", false}, {"/profile", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        auto *page = open<FramedScreen>(c.route);
        ASSERT_NE(page, nullptr);
        WindowFrame *frame = page->frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(actionShown(frame, "kxNfcButton"), c.nfc);
        EXPECT_TRUE(actionShown(frame, "kxQrButton"));
    }
    // The QR button goes to the scanner.
    HomeScreen *screen = home();
    QTest::mouseClick(screen->frame()->appBar()->findChild<QToolButton *>(QStringLiteral("kxQrButton")),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(NavigatorHistory::instance().currentRouteName(), QStringLiteral("/qrcode"));
}

TEST_F(Shell, AppBarShowsTheCapitalisedTitleAndTheAccountAvatarCentred)
{
    HomeScreen *screen = home("/bookmark");
    KxAppBar *bar = screen->frame()->appBar();
    EXPECT_EQ(bar->height(), KxAppBar::kHeight);
    EXPECT_EQ(bar->title(), QStringLiteral("Favorites"));
    bar->setTitle(QStringLiteral("my list"));
    EXPECT_EQ(bar->title(), QStringLiteral("My list"));
    AppBarAccount *account = bar->account();
    EXPECT_EQ(account->avatarSize(), 23); // 56 / 2 - 5
    const int centre = account->geometry().center().x();
    EXPECT_LE(std::abs(centre - bar->width() / 2), 1);
}

// The style sheet gives the title its font after the bar laid it out: the
// title gets room for it in that font, uncut.
TEST_F(Shell, AppBarTitleTakesTheRoomOfItsStyledFont)
{
    QWidget host;
    host.resize(1280, KxAppBar::kHeight);
    auto *bar = new KxAppBar(QStringLiteral("Messages"), {}, QStringLiteral("/home"), &host);
    bar->setGeometry(0, 0, 1280, KxAppBar::kHeight);
    host.show();
    QCoreApplication::processEvents();
    auto *label = bar->findChild<QLabel *>(QStringLiteral("kxAppBarTitle"));
    ASSERT_NE(label, nullptr);
    QFont larger = label->font();
    larger.setPixelSize(label->fontMetrics().height() * 2);
    label->setFont(larger);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("Messages"));
    EXPECT_GE(label->width(), QFontMetrics(larger).horizontalAdvance(QStringLiteral("Messages")));
}

TEST_F(Shell, AccountAvatarOpensTheProfileAndTheSwitcher)
{
    HomeScreen *screen = home();
    AppBarAccount *account = screen->frame()->appBar()->account();
    QSignalSpy shown(account, &AppBarAccount::switcherShown);
    account->showSwitcher();
    EXPECT_TRUE(account->switcherOpen());
    EXPECT_EQ(shown.count(), 1);
    // The pill stands at the avatar, on the layer over the whole window.
    QWidget *layer = account->openOverlay();
    EXPECT_EQ(layer->geometry(), window->rect());
    ASSERT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("account-switcher")));
    // A tap on the layer closes it.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, window->height() - 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(account->openOverlay(), nullptr);

    // While an account switch runs, a loading layer replaces the switcher.
    account->showSwitcher();
    account->showOverlayLoading();
    EXPECT_FALSE(account->switcherOpen());
    ASSERT_NE(account->openOverlay(), nullptr);
    EXPECT_EQ(account->openOverlay()->objectName(), QStringLiteral("kxAccountLoading"));
    account->hideOverlay();
    EXPECT_EQ(account->openOverlay(), nullptr);

    account->navigateToProfile();
    QCoreApplication::processEvents();
    EXPECT_EQ(NavigatorHistory::instance().currentRouteName(), QStringLiteral("/profile"));
}

TEST_F(Shell, SubAppBarShowsItsTitleAndGoesBack)
{
    struct Case {
        QVariant title;
        const char *shown;
    } cases[] = {{QVariant(42), "42"}, {QVariant(), ""}, {QVariant(QStringLiteral("Settings")), "Settings"}};
    for (const Case &c : cases) {
        KxAppBarSub bar(c.title);
        EXPECT_EQ(bar.titleText(), QString::fromLatin1(c.shown));
    }
    // On the first route the arrow does nothing; above it, it goes back.
    auto *first = open("/settings");
    auto *bar = new KxAppBarSub(QStringLiteral("Account"), nullptr, false, {}, nullptr, first);
    QTest::mouseClick(static_cast<QToolButton *>(bar->leading()), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
    auto *second = open("/profile");
    auto *back = new KxAppBarSub(QStringLiteral("Profile"), nullptr, false, {}, nullptr, second);
    QTest::mouseClick(static_cast<QToolButton *>(back->leading()), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->depth(), 1);
    // A screen's own back action replaces the pop.
    auto *third = open("/profile");
    auto *custom = new KxAppBarSub(QStringLiteral("Profile"), nullptr, true, {}, nullptr, third);
    QSignalSpy before(custom, &KxAppBarSub::navigateBefore);
    QTest::mouseClick(static_cast<QToolButton *>(custom->leading()), Qt::LeftButton);
    EXPECT_EQ(before.count(), 1);
    EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(Shell, ViewReportOncePerRouteWithTheObjectId)
{
    connectChannel();
    // No screen identifier: no report.
    spawn(navigator->push(new OwnPage(FrameOptions{}), RouteSettings{QStringLiteral("/silent"), {}}));
    FrameOptions withObject;
    withObject.screen = SCREEN::OBJECT_VIEW;
    withObject.object = ObjectModel::empty(QStringLiteral("5f0c0a52-0000-4000-8000-0000000000aa"));
    spawn(navigator->push(new OwnPage(withObject), RouteSettings{QStringLiteral("/object_view"), {}}));
    HomeScreen *screen = home("/moments");
    ASSERT_TRUE(waitFor([&] { return reports().size() == 2; }));
    EXPECT_EQ(reports()[0].first, QStringLiteral("OBJECT_VIEW"));
    EXPECT_EQ(reports()[0].second, Json::array({"5f0c0a52-0000-4000-8000-0000000000aa"}));
    EXPECT_EQ(reports()[1].first, QStringLiteral("MOMENT_LIST"));
    EXPECT_EQ(reports()[1].second, Json::array());
    // A page switch in place, or a route shown again, reports nothing new;
    // a new home route (the side menu's entries) does.
    screen->notifier()->setCurrentPage(1);
    open("/settings");
    navigator->pop();
    navigator->pop();
    QCoreApplication::processEvents();
    Routes::navigateTo(navigator->currentPage(), QStringLiteral("/search"));
    ASSERT_TRUE(waitFor([&] { return reports().size() == 3; }));
    EXPECT_EQ(reports()[2].first, QStringLiteral("SEARCH"));
}

TEST_F(Shell, DrawerEntriesFollowTheAccountSwitches)
{
    struct Case {
        bool messageTemplate, objectTemplate;
        QList<QStringList> rows;
    } cases[] = {
        {false, false, {{"Feeds", "Search", "Notifications"}, {"QrCode", "Messages", "Links"}, {"Favorites"}}},
        {true,
         false,
         {{"Feeds", "Search", "Notifications"}, {"QrCode", "Messages", "Links"}, {"Favorites", "Templates"}}},
        {false,
         true,
         {{"Feeds", "Search", "Notifications"}, {"QrCode", "Messages", "Links"}, {"Favorites", "Templates"}}},
        {false, false, {{"Feeds", "Search", "Notifications"}, {"QrCode", "Messages", "Links"}, {"Favorites"}}},
    };
    // One drawer, kept as the frame keeps it: the switches change its rows in place.
    AppDrawer drawer({}, QString(), nullptr);
    drawer.resize(300, 800);
    drawer.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.messageTemplate << c.objectTemplate);
        auto s = std::make_shared<UserSetting>();
        s->accountFunctions.messageTemplate = c.messageTemplate;
        s->accountFunctions.objectTemplate = c.objectTemplate;
        Data::setUserSettings(s);
        QCoreApplication::processEvents();
        // Rows by their top edge, entries left to right.
        std::map<int, std::map<int, QString>> byRow;
        for (auto *item : drawer.findChildren<NavigationItemView *>())
            if (item->isVisibleTo(&drawer) && item->item().route.startsWith(QLatin1Char('/'))) {
                const QPoint at = item->mapTo(&drawer, QPoint(0, 0));
                byRow[at.y()][at.x()] = item->labelText();
            }
        QList<QStringList> rows;
        for (const auto &[y, entries] : byRow) {
            QStringList row;
            for (const auto &[x, label] : entries) row << label;
            rows << row;
        }
        QList<QStringList> expected;
        for (const QStringList &row : c.rows) expected << row;
        EXPECT_EQ(rows, expected);
        // Never the NFC reader on the desktop.
        EXPECT_FALSE(AppDrawer::appRoutes().contains(QStringLiteral("/nfc_reader")));
    }
}

TEST_F(Shell, DrawerHeaderSettingsRowAndQrCode)
{
    struct Case {
        AccountMode mode;
        bool appearance;
    } cases[] = {{AccountMode::SIMPLE, true}, {AccountMode::ADVANCED, true}, {AccountMode::ANONYMOUS, false}};
    for (const Case &c : cases) {
        settings(false, false, false, c.mode);
        AppDrawer drawer({}, QString(), nullptr);
        QStringList entries;
        for (auto *item :
             drawer.findChild<QWidget *>(QStringLiteral("kxDrawerSettings"))->findChildren<NavigationItemView *>())
            if (!item->isHidden()) entries << item->item().route;
        EXPECT_EQ(entries.contains(QStringLiteral("appearance")), c.appearance);
        EXPECT_TRUE(entries.contains(QStringLiteral("account")) && entries.contains(QStringLiteral("profile")));
        EXPECT_EQ(drawer.findChild<QLabel *>(QStringLiteral("kxDrawerName"))->text(), QStringLiteral("Ann Example"));
        EXPECT_EQ(drawer.findChild<QLabel *>(QStringLiteral("kxDrawerId"))->text(), QStringLiteral("ID: ann.example"));
        EXPECT_EQ(drawer.findChild<QLabel *>(QStringLiteral("kxDrawerVersion"))->text(),
                  QStringLiteral("V") + Config::clientVersion);
        // Without an object: no QR code.
        EXPECT_EQ(drawer.findChild<QrCodeImage *>(), nullptr);
    }
    // A profile's code is its owner's; the owner's type from the cache, else a user.
    auto profile = ObjectModel::empty(QStringLiteral("7a000000-0000-4000-8000-000000000001"));
    profile->objectTypeID = ObjectTypes::Profile;
    profile->objectOwnerID = QStringLiteral("7a000000-0000-4000-8000-0000000000ff");
    EXPECT_EQ(AppDrawer::qrTarget(*profile), std::make_pair(profile->objectOwnerID, QString(ObjectTypes::User)));
    auto group = ObjectModel::empty(QStringLiteral("7b000000-0000-4000-8000-000000000002"));
    group->objectTypeID = ObjectTypes::Group;
    EXPECT_EQ(AppDrawer::qrTarget(*group), std::make_pair(group->objectID, QString(ObjectTypes::Group)));
    AppDrawer withCode({}, QStringLiteral("Group"), profile);
    auto *code = withCode.findChild<QrCodeImage *>();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->options().id, profile->objectOwnerID);
    EXPECT_EQ(code->options().size, 200);
}

TEST_F(Shell, NavigationItemLabelsBreakOnlyWhenVerticalAndLong)
{
    struct Case {
        const char *label;
        NavigationItemAlign align;
        const char *shown;
    } cases[] = {
        {"Create channel", NavigationItemAlign::vertical, "Create\nchannel"},
        {"Create channel", NavigationItemAlign::horizontal, "Create channel"},
        {"add contact", NavigationItemAlign::vertical, "Add\ncontact"},
        {"search", NavigationItemAlign::vertical, "Search"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NavigationItemView::shownLabel(QString::fromLatin1(c.label), c.align), QString::fromLatin1(c.shown))
            << c.label;
}

TEST_F(Shell, HomePagesGiveTheFrameTitlesEntriesAndActions)
{
    struct Case {
        const char *route;
        bool channel;
        const char *title;
        QStringList items;
        const char *action; // app bar action, "" for none
    } cases[] = {
        {"/home", false, "Messages", {"create_chat", "create_group"}, "kxHomeAdd"},
        {"/home", true, "Messages", {"create_chat", "create_group", "create_channel"}, "kxHomeAdd"},
        {"/bookmark", false, "Favorites", {}, ""},
        {"/links", false, "Links", {"add_contact", "add_group"}, "kxHomeAddMenu"},
        {"/moments", false, "Feeds", {"post_add"}, "kxHomeAdd"},
        {"/search", false, "Search", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.route << c.channel);
        settings(false, c.channel);
        HomeScreen *screen = home(c.route);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->frame()->appBar()->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(screenItems(screen->frame()), c.items);
        for (const char *name : {"kxHomeAdd", "kxHomeAddMenu", "kxHomeSaveSearch", "kxHomeSavedSearches"})
            EXPECT_EQ(actionShown(screen->frame(), name), qstrcmp(name, c.action) == 0) << name;
    }
}

TEST_F(Shell, HomeSwitchesPagesInPlace)
{
    HomeScreen *screen = home();
    auto *first = qobject_cast<ObjectListPage *>(screen->currentPageWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bloc()->screen(), SCREEN::CHAT_LIST);
    screen->notifier()->setCurrentPage(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->currentPage(), screen); // no navigation
    EXPECT_NE(qobject_cast<LinksPage *>(screen->currentPageWidget()), nullptr);
    EXPECT_EQ(screen->frame()->appBar()->title(), QStringLiteral("Links"));
    // A links tab that is not a contacts tab drops the add menu; the side
    // menu keeps its entries.
    screen->notifier()->setLinkTabChanged(false);
    EXPECT_FALSE(actionShown(screen->frame(), "kxHomeAddMenu"));
    EXPECT_EQ(screenItems(screen->frame()), QStringList({"add_contact", "add_group"}));
    screen->notifier()->setLinkTabChanged(true);
    // "Add contact" opens the search screen.
    for (auto *item : screen->frame()->sideMenu()->findChildren<NavigationItemView *>())
        if (item->item().route == QLatin1String("add_contact")) QTest::mouseClick(item, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(NavigatorHistory::instance().currentRouteName(), QStringLiteral("/search"));
}

TEST_F(Shell, SearchActionFollowsTheSavedSearchSwitchAndTheOption)
{
    settings(false, false, false);
    HomeScreen *off = home("/search");
    EXPECT_FALSE(actionShown(off->frame(), "kxHomeSavedSearches"));
    settings(false, false, true);
    HomeScreen *on = home("/search");
    EXPECT_TRUE(actionShown(on->frame(), "kxHomeSavedSearches"));
    on->notifier()->setSaveSearchOption(SearchOption(QStringLiteral("bikes")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(actionShown(on->frame(), "kxHomeSavedSearches"));
    EXPECT_TRUE(actionShown(on->frame(), "kxHomeSaveSearch"));
}

TEST_F(Shell, OpeningTheFeedsPageClearsNewMoments)
{
    struct Case {
        qint64 pending;
        int page;
        int raised;
        qint64 after;
    } cases[] = {{3, 3, 1, 0}, {0, 3, 0, 0}, {3, 2, 0, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.page);
        Data::newMoments() = c.pending;
        PageViewNotifier notifier;
        QSignalSpy changed(&notifier, &PageViewNotifier::changed);
        QStringList keys;
        auto connection = QObject::connect(&Registry::instance().bus(), &ChangeBus::changed,
                                           [&](const QString &key, const ChangeValue &) { keys << key; });
        notifier.setCurrentPage(c.page);
        QObject::disconnect(connection);
        EXPECT_EQ(notifier.currentPage(), c.page);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(keys.count(ObjectEventId::KeyNewMoments), c.raised);
        EXPECT_EQ(Data::newMoments(), c.after);
    }
    // Opening home at the feeds page does the same.
    Data::newMoments() = 2;
    home("/moments");
    EXPECT_EQ(Data::newMoments(), 0);
}

TEST_F(Shell, LogPageOnlyWhileLoggingIsOn)
{
    Utils::enableLogging(false);
    EXPECT_EQ(HomePagePlan::pageCount(), 5);
    EXPECT_EQ(home("/logs")->plan().page, 0); // the messages instead
    Utils::enableLogging(true);
    EXPECT_EQ(HomePagePlan::pageCount(), 6);
    HomeScreen *logs = home("/logs");
    EXPECT_EQ(logs->plan().page, 5);
    EXPECT_EQ(logs->frame()->appBar()->title(), QStringLiteral("Logs"));
}

TEST_F(Shell, BottomBarMarksTheRightEntry)
{
    struct Case {
        int given;
        const char *route;
        int count;
        int current;
    } cases[] = {
        {-999, "/links", 5, 2},   // the current route's entry
        {-999, "/profile", 5, 0}, // not a bar route: the first
        {-1, "/links", 5, 0},     // -1 names the first
        {9, "/home", 5, 4},       // beyond the list: the last
        {3, "/home", 5, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppBottomNavigationBar::currentEntry(c.given, QString::fromLatin1(c.route), c.count), c.current)
            << c.given << " " << c.route;

    for (const bool logging : {false, true}) {
        Utils::enableLogging(logging);
        const QStringList routes = AppBottomNavigationBar::routes();
        EXPECT_EQ(routes.size(), logging ? 6 : 5);
        EXPECT_EQ(routes.last(), logging ? QStringLiteral("/logs") : QStringLiteral("/search"));
    }
    Utils::enableLogging(false);

    // A negative index marks nothing bold; a given one marks its entry.
    for (const int given : {-999, 1}) {
        AppBottomNavigationBar bar(given);
        int bold = 0;
        for (auto *label : bar.findChildren<QLabel *>(QStringLiteral("kxBottomBarLabel")))
            bold += label->property("marked").toBool();
        EXPECT_EQ(bold, given >= 0 ? 1 : 0);
        EXPECT_EQ(bar.entries().size(), 5);
        // The links entry draws the logo.
        EXPECT_NE(bar.entries()[2]->findChild<LogoIcon *>(), nullptr);
    }
}

TEST_F(Shell, BackKeyInNarrowWindowsNeverLeavesTheApp)
{
    using B = WindowFrame::BackAction;
    struct Case {
        bool canPop;
        int history;
        const char *route;
        B action;
    } cases[] = {
        {false, 1, "/home", B::nothing},     {false, 1, "/moments", B::pushHome}, // a home page in place of home
        {true, 1, "/settings", B::pushHome}, {true, 1, "/home", B::pop},          {true, 3, "/settings", B::pop},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFrame::backAction(c.canPop, c.history, QString::fromLatin1(c.route)), c.action) << c.route;

    // Home over the sign-in page: Alt+Left (the back key) goes back one.
    open("/signin");
    HomeScreen *screen = home();
    window->resize(500, 800);
    QCoreApplication::processEvents();
    ASSERT_FALSE(screen->frame()->sideMenuLayout());
    QTest::keyClick(screen->frame(), Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(NavigatorHistory::instance().currentRouteName(), QStringLiteral("/signin"));
}

TEST_F(Shell, NarrowWindowsGetTheBottomBarAndTheFloatingButton)
{
    HomeScreen *screen = home();
    WindowFrame *frame = screen->frame();
    ASSERT_NE(frame->bottomBar(), nullptr);
    EXPECT_FALSE(frame->bottomBar()->isVisible()); // beside the side menu: none
    window->resize(500, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->bottomBar()->isVisible());
    EXPECT_TRUE(frame->bottomBar()->highlighted());
    EXPECT_EQ(frame->bottomBar()->currentEntry(), 0);
    ASSERT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("home-narrow")));
    // A tap switches the page in place and marks the new entry.
    QTest::mouseClick(frame->bottomBar()->entries()[3], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_EQ(screen->plan().page, 3);
    EXPECT_EQ(frame->bottomBar()->currentEntry(), 3);
    // A page without the bar: none; back on home, there again.
    open("/profile");
    EXPECT_FALSE(frame->bottomBar()->isVisible());
    navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->bottomBar()->isVisible());
    EXPECT_EQ(frame->bottomBar()->currentEntry(), 3);

    // The account's BottomMenu switch off: no bar at all.
    auto settingsOff = std::make_shared<UserSetting>(*Data::userSettings());
    settingsOff->accountFunctions.bottomMenu = false;
    Data::setUserSettings(settingsOff);
    QCoreApplication::processEvents();
    EXPECT_FALSE(home()->frame()->bottomBar()->isVisible());

    // A floating button shows in the narrow layout only, at the lower right,
    // and goes with its page.
    auto *button = new QToolButton;
    QPointer<QToolButton> kept(button);
    FrameOptions options;
    options.floatingButton = button;
    spawn(navigator->push(new OwnPage(options), RouteSettings{QStringLiteral("/floating"), {}}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isVisible());
    EXPECT_GT(button->mapTo(window.get(), QPoint(0, 0)).x(), 400);
    EXPECT_GT(button->mapTo(window.get(), QPoint(0, 0)).y(), 700);
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isVisible());
    window->resize(500, 800);
    navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept.isNull() || !kept->isVisible());
    EXPECT_EQ(frame->floatingButton(), nullptr);
}

TEST_F(Shell, ThemeChangeRecoloursTheMenuIcons)
{
    HomeScreen *screen = home();
    auto iconColour = [&] {
        for (auto *item : screen->frame()->sideMenu()->findChildren<NavigationItemView *>())
            if (item->item().route == QLatin1String("/search")) return item->findChild<IconView *>()->color();
        return QColor();
    };
    AppTheme::apply(AppTheme::getThemeData(QStringLiteral("Light")));
    QCoreApplication::processEvents();
    const QColor light = iconColour();
    AppTheme::apply(AppTheme::getThemeData(QStringLiteral("Dark")));
    QCoreApplication::processEvents();
    EXPECT_NE(iconColour(), light);
    AppTheme::apply(AppTheme::getThemeData(QStringLiteral("Light")));
    QCoreApplication::processEvents();
    EXPECT_EQ(iconColour(), light);
}

TEST_F(Shell, NavigationItemsDrawTheLogoAndTagShapes)
{
    NavigationItem links = NavigationItem::forRoute(QStringLiteral("/links"));
    NavigationItemView linksView(links);
    EXPECT_NE(linksView.findChild<LogoIcon *>(), nullptr);

    NavigationItem tagged;
    tagged.icon = IconsOutlined::chat;
    tagged.label = QStringLiteral("Tagged");
    tagged.route = QStringLiteral("tag");
    const auto &table = CategoryItem::getMapCategoryItems();
    const CategoryItem star = table[4].second.front();
    for (const QString &id : {star.categoryID, QStringLiteral("no such tag")}) {
        tagged.tagId = id;
        NavigationItemView view(tagged);
        auto *shape = view.findChild<CategoryIcon *>();
        ASSERT_NE(shape, nullptr) << id.toStdString();
        EXPECT_EQ(shape->type(), CategoryItem::createFromID(id).iconType);
    }
}

// In the narrowest side menu a word wider than its entry ("Notifications")
// is drawn smaller to show whole; the words that fit keep their size.
TEST_F(Shell, LongEntryLabelsShrinkToTheirEntryInANarrowMenu)
{
    settings(true, true);
    ASSERT_NE(home(), nullptr);
    // The entries' font size comes with the app's style.
    const kx::ThemeData &before = AppTheme::current();
    AppTheme::apply(AppTheme::getThemeData(QStringLiteral("light")));
    window->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    std::map<QString, qreal> scales;
    for (auto *item : window->findChildren<NavigationItemView *>())
        if (item->isVisible()) scales[item->labelText()] = item->labelScale();
    ASSERT_TRUE(scales.count(QStringLiteral("Notifications")));
    EXPECT_LT(scales[QStringLiteral("Notifications")], 1.0);
    EXPECT_GT(scales[QStringLiteral("Notifications")], 0.6);
    EXPECT_EQ(scales[QStringLiteral("Feeds")], 1.0);
    AppTheme::apply(before);
}

// Home and its page are made where they stay: moved there once built, each
// of their widgets would be styled again (and lists laid out again).
TEST_F(Shell, HomeIsBuiltWhereItStaysAndStyledOnce)
{
    // The app's style sheet is what restyles a widget that moves.
    kxtest::RestyleCounter restyles;
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    HomeScreen *screen = home();
    restyles.stop();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->findChildren<QWidget *>().isEmpty());
    const QStringList twice = restyles.styledTwice(screen, [](QWidget *w) {
        // A tab's button is handed to its bar, which always takes it in.
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (qobject_cast<QTabBar *>(up)) return true;
        return false;
    });
    EXPECT_TRUE(twice.isEmpty()) << twice.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(screen->parentWidget(), screen->frame()->pageParent());
}

TEST_F(Shell, ScreenshotsOfHomeWithTheSideMenu)
{
    settings(true, true);
    HomeScreen *screen = home();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("home")));
    home("/moments");
    ASSERT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("home-feeds")));
}

} // namespace
