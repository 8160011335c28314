// The window's frame: made once and kept while routes are pushed, popped and
// replaced by clicks in its side menu; each route's own entries, object and
// bar shown while it is current; the narrow layout's bottom bar and pull-out
// menu; the full-window routes outside it.
#include "screenshots.h"
#include "shell_fixture.h"
#include "views/screens/conversation/create_conversation_screens.h"
#include "views/screens/home_screen.h"
#include "views/screens/notification_screen.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/drawer/app_drawer.h"
#include "views/widgets/qr_code/qr_code_image.h"
#include "views/window_frame.h"

#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace kx;

namespace {

// Widgets of a class made and shown (in the widget named `within`, when
// given), counted: each is polished once in its life.
class Polishes : public QObject {
public:
    explicit Polishes(const char *className, const char *within = nullptr)
        : m_class(className)
        , m_within(within)
    {
        qApp->installEventFilter(this);
    }
    ~Polishes() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->inherits(m_class) && inside(watched)) ++count;
        return false;
    }

private:
    bool inside(QObject *o) const
    {
        if (!m_within) return true;
        for (; o; o = o->parent())
            if (o->objectName() == QLatin1String(m_within)) return true;
        return false;
    }
    const char *m_class;
    const char *m_within;
};

// A framed page of a test's own.
class FramedOwnPage : public FramedScreen {
public:
    explicit FramedOwnPage(FrameOptions options) { setFrameOptions(std::move(options)); }
    QStringList tapped;
    void navigationItemTapped(const QString &route) override { tapped << route; }
};

class Frame : public kxtest::ShellFixture {
protected:
    WindowFrame *frame() const { return window->findChild<WindowFrame *>(); }
    QString current() const { return NavigatorHistory::instance().currentRouteName(); }

    // The side menu's entries shown for the current screen, by id.
    QStringList screenItems() const
    {
        QStringList out;
        for (auto *view : frame()->drawer()->screenEntries()->views())
            if (view->isVisibleTo(frame()->sideMenu())) out << view->item().route;
        return out;
    }

    // Clicks the shown side-menu entry of `route`; false when there is none.
    bool clickEntry(const QString &route)
    {
        for (auto *view : frame()->sideMenu()->findChildren<NavigationItemView *>())
            if (view->item().route == route && view->isVisible()) {
                QTest::mouseClick(view, Qt::LeftButton);
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    }

    static NavigationItem entry(const char *route)
    {
        NavigationItem item;
        item.icon = Icons::delete_;
        item.label = QString::fromLatin1(route);
        item.route = QString::fromLatin1(route);
        return item;
    }
};

TEST_F(Frame, TheSideMenuIsMadeOnceOverPushesPopsAndReplacements)
{
    Polishes frames("kx::WindowFrame"), drawers("kx::AppDrawer"), entries("kx::NavigationItemView", "kxSideMenu");
    ASSERT_NE(open<HomeScreen>("/home"), nullptr);
    AppDrawer *drawer = frame()->drawer();
    const QStringList home{"create_chat", "create_group"};
    EXPECT_EQ(screenItems(), home);

    // By clicks: pushed, in place of the top route, popped; the home pages
    // in place of everything.
    struct Step {
        const char *click; // an entry of the side menu; "" pops
        const char *route;
        QStringList items;
    } steps[] = {
        {"/chat_notification", "/chat_notification", {"clear_all"}},
        {"/qrcode", "/qrcode", {}},
        {"", "/home", home},
        {"/moments", "/moments", {"post_add"}},
        {"/links", "/links", {"add_contact", "add_group"}},
        {"/chat_notification", "/chat_notification", {"clear_all"}},
        {"", "/links", {"add_contact", "add_group"}},
        {"/home", "/home", home},
    };
    int entriesAfterFirstRound = 0;
    for (int round = 0; round < 2; ++round) {
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << round << " " << step.click << " -> " << step.route);
            if (*step.click)
                ASSERT_TRUE(clickEntry(QString::fromLatin1(step.click)));
            else
                ASSERT_TRUE(navigator->pop());
            QCoreApplication::processEvents();
            EXPECT_EQ(current(), QString::fromLatin1(step.route));
            EXPECT_EQ(screenItems(), step.items);
            EXPECT_EQ(frame()->drawer(), drawer);
            EXPECT_EQ(window->findChildren<WindowFrame *>().size(), 1);
        }
        if (round == 0) entriesAfterFirstRound = entries.count;
    }
    EXPECT_EQ(frames.count, 1);
    EXPECT_EQ(drawers.count, 1);
    // The second round shows every entry again in rows already made.
    EXPECT_EQ(entries.count, entriesAfterFirstRound);
}

TEST_F(Frame, AScreensOwnEntriesAndObjectComeAndGoWithItsRoute)
{
    HomeScreen *home = open<HomeScreen>("/home");
    ASSERT_NE(home, nullptr);
    FrameOptions options;
    options.title = QStringLiteral("Garden");
    options.navigationItems = {entry("water"), entry("weed"), entry("harvest"), entry("rest")};
    options.object = ObjectModel::empty(QStringLiteral("5f0c0a52-0000-4000-8000-0000000000ab"));
    options.object->objectTypeID = ObjectTypes::Group;
    auto *page = new FramedOwnPage(options);
    spawn(navigator->push(page, RouteSettings{QStringLiteral("/garden"), {}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(screenItems(), QStringList({"water", "weed", "harvest", "rest"}));
    EXPECT_EQ(frame()->appBar()->title(), QStringLiteral("Garden"));
    auto *code = frame()->drawer()->findChild<QrCodeImage *>();
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isVisibleTo(frame()->sideMenu()));
    EXPECT_EQ(code->options().id, options.object->objectID);
    // Its entries report to it.
    ASSERT_TRUE(clickEntry(QStringLiteral("weed")));
    EXPECT_EQ(page->tapped, QStringList{"weed"});
    EXPECT_EQ(current(), QStringLiteral("/garden"));
    ASSERT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("frame-own-entries")));

    navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(screenItems(), QStringList({"create_chat", "create_group"}));
    EXPECT_EQ(frame()->appBar()->title(), QStringLiteral("Messages"));
    EXPECT_FALSE(code->isVisibleTo(frame()->sideMenu()));
    // Home's entries report to home: "Create chat" opens its page under its
    // own name; only the app bar's add button opens it as the chat route.
    struct Case {
        const char *how;
        const char *route;
        bool chatScreen;
    };
    const Case cases[] = {{"side menu", "create_chat", false}, {"add button", "/chat", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        if (c.chatScreen) {
            auto *add = frame()->appBar()->findChild<QToolButton *>(QStringLiteral("kxHomeAdd"));
            ASSERT_NE(add, nullptr);
            QTest::mouseClick(add, Qt::LeftButton);
        } else {
            ASSERT_TRUE(clickEntry(QStringLiteral("create_chat")));
        }
        QCoreApplication::processEvents();
        EXPECT_NE(qobject_cast<CreateChat *>(navigator->currentPage()), nullptr);
        EXPECT_EQ(current(), QString::fromLatin1(c.route));
        EXPECT_EQ(NavigatorHistory::instance().isChatScreen(), c.chatScreen);
        navigator->pop();
        QCoreApplication::processEvents();
        ASSERT_EQ(navigator->currentPage(), home);
    }
}

TEST_F(Frame, ANarrowWindowKeepsItsBottomBarAndPullOutMenu)
{
    HomeScreen *home = open<HomeScreen>("/home");
    ASSERT_NE(home, nullptr);
    window->resize(500, 800);
    QCoreApplication::processEvents();
    WindowFrame *f = frame();
    ASSERT_FALSE(f->sideMenuLayout());
    ASSERT_NE(f->bottomBar(), nullptr);
    EXPECT_TRUE(f->bottomBar()->isVisible());
    EXPECT_FALSE(f->sideMenu()->isVisible());

    // The bar switches home's page in place.
    QTest::mouseClick(f->bottomBar()->entries()[2], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->currentPage(), home);
    EXPECT_EQ(home->plan().page, 2);

    // The menu button pulls the menu out; an entry in it navigates and closes it.
    QTest::mouseClick(f->appBar()->menuButton(), Qt::LeftButton);
    EXPECT_TRUE(f->sideMenu()->isVisible());
    EXPECT_TRUE(f->drawerOpen());
    ASSERT_TRUE(clickEntry(QStringLiteral("/chat_notification")));
    EXPECT_EQ(current(), QStringLiteral("/chat_notification"));
    EXPECT_FALSE(f->drawerOpen());
    EXPECT_FALSE(f->sideMenu()->isVisible());
    EXPECT_FALSE(f->bottomBar()->isVisible()); // not a home page
    ASSERT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("frame-narrow-notifications")));

    // The back key goes back to home, its bar and its page.
    QTest::keyClick(f, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->currentPage(), home);
    EXPECT_TRUE(f->bottomBar()->isVisible());
    EXPECT_EQ(f->bottomBar()->currentEntry(), 2);
}

TEST_F(Frame, FullWindowRoutesStayOutsideTheFrame)
{
    ASSERT_NE(open<HomeScreen>("/home"), nullptr);
    WindowFrame *f = frame();
    auto *stack = navigator->findChild<QStackedWidget *>();
    ASSERT_EQ(stack->parentWidget(), navigator);
    for (const char *route : {"/signin", "/", "/signup", "/signup_bar", "/forgot_change_pin"}) {
        SCOPED_TRACE(route);
        QWidget *page = open(route);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parentWidget(), stack);
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(page->size(), stack->size());
        navigator->pop();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->isVisible());
    }
    EXPECT_NE(qobject_cast<SignInScreen *>(open("/signin")), nullptr);
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("pin-without-frame")));
}

} // namespace
