/*
 * Builds the frame around a navigator's pages: app bar, side menu or pull-out drawer, page stack,
 * bottom bar and floating button. showRoute() takes the route to show, follows its screen's option
 * changes and passes them to apply(), which updates the parts named in a bit mask and leaves the
 * body to applyBody(). placeLayout() settles what stands where from the window's size and the
 * drawer state; resizes, options and drawer changes all end in it. Back input is caught by an
 * application-wide event filter and goes to handleBack(), which tries the drawer, then the screen,
 * then the navigator.
 */
#include "views/window_frame.h"
#include "views/widgets/shown_with_parent.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "providers/ws/ws_channel.h"
#include "views/screens/settings/setting_account_mode_form.h"
#include "views/screens/settings/switch_account_screen.h"
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/drawer/app_drawer.h"
#include "registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

const QLatin1String kNfcRoute("/nfc_reader");

// The theme's unselected bottom-bar item colour.
QColor actionColour() { return AppTheme::current().dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 153); }

QToolButton *actionButton(const char *name, const IconData &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    // The colour is drawn into the icon, so applyTheme() has to make the icon again.
    button->setIcon(IconFont::icon(icon, actionColour(), SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    return button;
}

} // namespace

WindowFrame::WindowFrame(QWidget *parent)
    : Screen(parent)
{
    setObjectName(QStringLiteral("kxWindowFrame"));
    // Its parts cover it whole: nothing of its own to paint under them.
    setProperty("kxScreen", false);
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sideMenu = new QWidget(this);
    m_sideMenu->setObjectName(QStringLiteral("kxSideMenu"));
    m_sideMenu->setAttribute(Qt::WA_StyledBackground);
    auto *menuLayout = new QVBoxLayout(m_sideMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    m_drawer = new AppDrawer({}, QString(), nullptr, m_sideMenu);
    menuLayout->addWidget(m_drawer);
    connect(m_drawer, &AppDrawer::appearanceRequested, this, [this] {
        // Over the page shown: the frame itself is no page of the stack.
        SettingAccountModeForm::show(m_screen ? static_cast<QWidget *>(m_screen.data())
                                              : Registry::instance().context());
    });
    connect(m_drawer, &AppDrawer::screenItemTapped, this, [this](const QString &route) {
        closeDrawer();
        if (m_screen) m_screen->navigationItemTapped(route);
    });
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("kxSideMenuDivider"));
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setFixedWidth(1);

    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("kxDrawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->installEventFilter(this);
    m_scrim->hide();

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new KxAppBar(QString(), {}, QString(), m_content);
    connect(m_appBar, &KxAppBar::menuPressed, this, [this] {
        // Only the pull-out form opens; the side menu always stands.
        if (m_sideMenuLayout) return;
        // A toggle: with the drawer open at either side the button closes it, otherwise it opens
        // at the start.
        m_drawerSide = m_drawerSide == Drawer::none ? Drawer::start : Drawer::none;
        placeLayout();
    });
    connect(m_appBar, &KxAppBar::backPressed, this, &WindowFrame::handleBack);
    // The account button's switcher shows the accounts to switch to.
    connect(m_appBar->account(), &AppBarAccount::switcherShown, this, [this](QWidget *slot) {
        if (slot && slot->layout())
            slot->layout()->addWidget(
                new SwitchAccountContainer(m_appBar->account()->routeName(), m_appBar->account()));
    });
    column->addWidget(m_appBar);
    m_nfc = actionButton("kxNfcButton", IconsOutlined::nfc, nullptr);
    connect(m_nfc, &QToolButton::clicked, this, [this] { Routes::navigateTo(this, kNfcRoute); });
    m_qr = actionButton("kxQrButton", IconsOutlined::qr_code_scanner, nullptr);
    connect(m_qr, &QToolButton::clicked, this, [this] { Routes::navigateTo(this, QStringLiteral("/qrcode")); });
    m_appBar->setActions({m_nfc, m_qr});
    m_pages = new QStackedWidget(m_content);
    m_pages->setObjectName(QStringLiteral("kxFramePages"));
    column->addWidget(m_pages, 1);

    row->addWidget(m_sideMenu);
    row->addWidget(m_divider);
    row->addWidget(m_content, 1);
    // The account's bottom-menu switch.
    connect(&Data::instance(), &Data::settingsChanged, this, [this] { applyBody(); });
    // Escape, the back key and the mouse's back button leave any page the
    // frame shows, wherever the focus or the pointer is in the window.
    qApp->installEventFilter(this);
    placeLayout();
}

void WindowFrame::install(Navigator *navigator)
{
    navigator->setFrameFactory([](QWidget *parent) -> PageFrame * { return new WindowFrame(parent); });
}

int WindowFrame::sideMenuWidth(int windowWidth)
{
    // A window of 1200 gives 1200 / 4 + 16 = 316; if that is above the minimum it is the upper
    // limit, and a larger standard width is cut to 316. Otherwise the narrow maximum takes its
    // place, because std::clamp needs a lower bound that is not above the upper one.
    const int quarter = windowWidth / 4 + 16;
    const int max = quarter <= kSideMenuMin ? kSideMenuNarrowMax : quarter;
    return std::clamp(kSideMenuStandard, kSideMenuMin, max);
}

QWidget *WindowFrame::pageParent() { return m_pages; }

void WindowFrame::adopt(QWidget *page)
{
    if (m_pages->indexOf(page) < 0) m_pages->addWidget(page);
}

void WindowFrame::showRoute(const RoutePtr &route)
{
    QWidget *page = route->widget();
    // Null for a page that is no FramedScreen; such a page gets the default options and no screen
    // callbacks.
    auto *screen = qobject_cast<FramedScreen *>(page);
    // The former screen may live on below this one; its later option changes must not reach the
    // bars.
    disconnect(m_optionsWatch);
    m_route = route;
    m_screen = screen;
    if (screen) m_optionsWatch = connect(screen, &FramedScreen::frameOptionsChanged, this, &WindowFrame::apply);
    m_drawer->setCurrentRoute(route->name());
    m_appBar->account()->setRouteName(route->name());
    // Once the navigation that showed it is complete (routes below may still go).
    QTimer::singleShot(0, this, [this] {
        // Looked up when the timer fires, so after several quick changes of page the arrow follows
        // the last route; a route that is gone hides it.
        const RoutePtr current = m_route.lock();
        Navigator *navigator = Navigator::of(this);
        const bool canPop = navigator && navigator->canPop();
        const qsizetype history = NavigatorHistory::instance().routes().size();
        m_appBar->setBackShown(current && backAction(canPop, history, current->name()) != BackAction::nothing);
    });
    closeDrawer();
    // The frame's bars first, then the page: it is shown at the size it
    // keeps and lays out its content once.
    apply(FramedScreen::AllParts);
    if (page) {
        // Activating the layouts by hand gives m_pages its final size now instead of at a later
        // pass of the event loop.
        if (QLayout *row = layout()) row->activate();
        if (QLayout *column = m_content->layout()) column->activate();
        m_pages->setCurrentWidget(page);
    }
    reportView(route);
}

// Brings the chosen parts in line with the current screen's options, or with defaults when there
// is no screen. A change of badges alone does not set the drawer's items again.
void WindowFrame::apply(int parts)
{
    static const FrameOptions none;
    const FrameOptions &o = m_screen ? m_screen->frameOptions() : none;
    const QString title = o.title.value_or(QString());
    if (parts & FramedScreen::TitlePart) m_appBar->setTitle(title);
    if (parts & FramedScreen::TitlePart) m_appBar->setTitleAvatar(o.titleAvatar, o.titleAvatarOwner);
    // The drawer's title falls back to the page title, so a change of title has to reach it too.
    // setScreenItems() is given the same items as setBadges(), which is why the badge branch is an
    // else.
    if (parts & (FramedScreen::TitlePart | FramedScreen::MenuPart))
        m_drawer->setScreenItems(o.navigationItems, o.drawerTitle.value_or(title), o.object);
    else if (parts & FramedScreen::BadgePart)
        m_drawer->screenEntries()->setBadges(o.navigationItems);
    if (parts & FramedScreen::ActionsPart) {
        QList<QWidget *> actions{m_nfc, m_qr};
        for (const QPointer<QWidget> &action : o.appBarActions)
            if (action) actions << action;
        m_appBar->setActions(actions);
        // Left out on the reader itself.
        const RoutePtr route = m_route.lock();
        setShownWithParent(m_nfc, !route || route->name() != kNfcRoute);
        m_appBar->layoutTitle();
    }
    if (parts & FramedScreen::BodyPart) applyBody();
}

void WindowFrame::applyBody()
{
    static const FrameOptions none;
    const FrameOptions &o = m_screen ? m_screen->frameOptions() : none;
    setShownWithParent(m_appBar, o.showAppBar);
    m_pages->setContentsMargins(o.margin.value_or(defaultMargin()));
    const auto &settings = Data::userSettings();
    // Without loaded settings the bottom menu counts as switched on. This is only the wish;
    // placeNarrowExtras() shows the bar if the layout is narrow as well.
    m_bottomBarWanted = o.showBottomBar && (!settings || settings->accountFunctions.bottomMenu);
    // Made when first wanted and then kept, so other uses of m_bottomBar have to allow for null.
    // The tap handler reads m_screen when tapped, and so reaches the screen shown then, not the
    // one the bar was made for.
    if (m_bottomBarWanted && !m_bottomBar) {
        // A tap goes to the screen first (a page switched in place), else to the entry's route.
        m_bottomBar = new AppBottomNavigationBar(
            o.pageIndex,
            [this](int index, const QString &route) {
                if (m_screen && m_screen->bottomBarTapped(index)) return;
                Routes::navigateTo(this, route);
            },
            m_content);
        static_cast<QVBoxLayout *>(m_content->layout())->addWidget(m_bottomBar);
    } else if (m_bottomBarWanted && m_bottomBar->givenIndex() != o.pageIndex) {
        m_bottomBar->setCurrentIndex(o.pageIndex);
    }
    // The former button is hidden but not deleted, so its screen can offer the same one again.
    // Showing and placing the new one is left to placeLayout() below.
    if (m_floating != o.floatingButton) {
        if (m_floating) m_floating->hide();
        m_floating = o.floatingButton;
        if (m_floating && m_floating->parentWidget() != m_content) m_floating->setParent(m_content);
    }
    placeLayout();
}

void WindowFrame::reportView(const RoutePtr &route)
{
    if (!m_screen || !m_screen->frameOptions().screen) return;
    // A route reports once in its life: coming back to it sends nothing, while a new route with
    // the same name reports again. Weak pointers keep routes from living on here, and expired ones
    // are cleared first so the list does not keep growing.
    std::erase_if(m_reported, [](const std::weak_ptr<Route> &r) { return r.expired(); });
    for (const auto &reported : m_reported)
        if (reported.lock() == route) return;
    m_reported.push_back(route);
    const FrameOptions &o = m_screen->frameOptions();
    std::optional<QString> objectId;
    if (o.object) objectId = o.object->objectID;
    // Queued by the channel while offline; no answer is awaited.
    Data::webSocket()->sendReportView(objectId, parseScreenId(*o.screen));
}

// Installed on the application, this sees events of widgets all over it, not just the frame's own;
// returning true keeps an event from its receiver.
bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonRelease) {
        closeDrawer();
        return true;
    }
    if (isBackInput(watched, event)) {
        // The frame's pages, and pages over it that offer a way back, go back;
        // full-window steps without one (sign-up, PIN) keep their keys.
        if (isVisible()) {
            handleBack();
            return true;
        }
        if (QAbstractButton *arrow = pageBackArrow()) {
            arrow->click();
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void WindowFrame::closeDrawer()
{
    if (m_drawerSide == Drawer::none) return;
    m_drawerSide = Drawer::none;
    placeLayout();
}

void WindowFrame::openEndDrawer()
{
    if (m_sideMenuLayout || !isVisible()) return;
    m_drawerSide = Drawer::end;
    placeLayout();
}

// Chooses between leaving the page, going home and staying. Without a way to pop, /home gives
// nothing and /chat gives pushHome. With one, /chat and a history of 1 still give pushHome, a
// history of 3 gives pop, and /home gives pop at any history size.
WindowFrame::BackAction WindowFrame::backAction(bool canPop, qsizetype historySize, const QString &currentRoute)
{
    // A lone route other than home goes to home rather than out of the app.
    if (!canPop) return currentRoute == QLatin1String("/home") ? BackAction::nothing : BackAction::pushHome;
    if (historySize <= 1 && currentRoute != QLatin1String("/home")) return BackAction::pushHome;
    return BackAction::pop;
}

void WindowFrame::handleBack()
{
    // An open drawer takes the back step for itself; next the screen may use it, and only then
    // does the page change.
    if (m_drawerSide != Drawer::none) {
        closeDrawer();
        return;
    }
    if (m_screen && m_screen->backPressed()) return;
    Navigator *navigator = Registry::instance().navigatorOf(this);
    const bool canPop = navigator && navigator->canPop();
    const NavigatorHistory &history = NavigatorHistory::instance();
    switch (backAction(canPop, history.routes().size(), history.currentRouteName())) {
    case BackAction::nothing: return;
    case BackAction::pushHome:
        if (canPop)
            pushNamed(QStringLiteral("/home"));
        else
            Routes::navigateTo(this, QStringLiteral("/home"));
        return;
    // navigator is not null here: backAction() returns pop only when canPop is true, which needs a
    // navigator.
    case BackAction::pop: navigator->pop(); return;
    }
}

bool WindowFrame::isBackInput(const QObject *receiver, const QEvent *event) const
{
    // The application filter also gets events of objects that are no widgets, such as the native
    // window; the cast below relies on this test.
    if (!receiver || !receiver->isWidgetType()) return false;
    const auto *widget = static_cast<const QWidget *>(receiver);
    if (widget->window() != window()) return false;
    if (event->type() == QEvent::MouseButtonPress)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::BackButton;
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // The back key means nothing else here (scroll areas would take Alt+Left
    // as a step left); Escape goes back only when nothing in the window took it.
    const bool altLeft = key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier;
    // Some keyboard schemes (Windows') bind Back to Backspace, which edits text.
    const bool platformBack = key->matches(QKeySequence::Back) && key->key() != Qt::Key_Backspace;
    if (altLeft || key->key() == Qt::Key_Back || platformBack) return true;
    // A key that a widget ignores is passed from parent to parent; when Escape arrives at the
    // window itself, no focused child has used it.
    return key->key() == Qt::Key_Escape && widget == window();
}

QAbstractButton *WindowFrame::pageBackArrow() const
{
    // A page over the frame that has a bar of its own with a back arrow.
    Navigator *navigator = Navigator::of(this);
    QWidget *page = navigator ? navigator->currentPage() : nullptr;
    if (!page || isAncestorOf(page)) return nullptr;
    for (auto *arrow : page->findChildren<QAbstractButton *>(QStringLiteral("kxAppBarSubBack")))
        if (arrow->isVisible() && arrow->isEnabled()) return arrow;
    return nullptr;
}

void WindowFrame::mousePressEvent(QMouseEvent *event)
{
    // A press that no control took: the keyboard focus leaves its field.
    if (!m_sideMenuLayout) {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    }
    Screen::mousePressEvent(event);
}

void WindowFrame::applyTheme()
{
    m_drawer->applyTheme();
    m_appBar->applyTheme();
    m_nfc->setIcon(IconFont::icon(IconsOutlined::nfc, actionColour(), SizeConfig::icon));
    m_qr->setIcon(IconFont::icon(IconsOutlined::qr_code_scanner, actionColour(), SizeConfig::icon));
    if (m_bottomBar) m_bottomBar->rebuild();
    placeLayout();
}

void WindowFrame::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    placeLayout();
}

void WindowFrame::placeLayout()
{
    const int windowWidth = window() ? window()->width() : width();
    const bool wasStanding = m_sideMenuLayout;
    m_sideMenuLayout = SizeConfig::isLandscapeLayout(this) && windowWidth >= kPhoneLayoutBelow;
    if (m_sideMenuLayout != wasStanding) Q_EMIT sideMenuLayoutChanged(m_sideMenuLayout);
    m_sideMenu->setFixedWidth(sideMenuWidth(windowWidth));
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Called before the branch, since the wide form returns early and still has to hide the bottom
    // bar and the floating button. It reads m_sideMenuLayout, so that must be set first.
    placeNarrowExtras();
    if (m_sideMenuLayout) {
        // Forgotten here, so a window made narrow again starts with the drawer closed.
        m_drawerSide = Drawer::none;
        m_scrim->hide();
        if (row->indexOf(m_sideMenu) < 0) {
            row->insertWidget(0, m_sideMenu);
            row->insertWidget(1, m_divider);
        }
        setShownWithParent(m_sideMenu, true);
        setShownWithParent(m_divider, true);
        return;
    }
    // The pull-out form: over the content at the left while open.
    row->removeWidget(m_sideMenu);
    row->removeWidget(m_divider);
    m_divider->hide();
    const bool open = m_drawerSide != Drawer::none;
    setShownWithParent(m_sideMenu, open);
    setShownWithParent(m_scrim, open);
    if (open) {
        // The drawer over a dimmed screen; a tap beside it closes it.
        m_scrim->setGeometry(rect());
        // The scrim is raised first and the menu after it; the other way round the scrim would
        // cover the menu.
        m_scrim->raise();
        // At the end side a frame 400 wide with a menu of 300 puts it at x = 100; at the start
        // side x is 0.
        const int x = m_drawerSide == Drawer::end ? width() - m_sideMenu->width() : 0;
        m_sideMenu->setGeometry(x, 0, m_sideMenu->width(), height());
        m_sideMenu->raise();
    }
}

void WindowFrame::placeNarrowExtras()
{
    const bool narrow = !m_sideMenuLayout;
    if (m_bottomBar) setShownWithParent(m_bottomBar, narrow && m_bottomBarWanted);
    if (QWidget *button = m_floating) {
        setShownWithParent(button, narrow);
        if (narrow) {
            // The position depends on the final size. In a content of 400 by 700, a button of 56
            // by 56 over a bar 60 high goes to x = 400 - 56 = 344 and y = 700 - 60 - 56 = 584,
            // each less the gap. The bar counts only while shown, so its visibility is settled
            // before this.
            button->adjustSize();
            const int bottom =
                m_content->height() - (m_bottomBar && m_bottomBar->isVisibleTo(m_content) ? m_bottomBar->height() : 0);
            button->move(m_content->width() - button->width() - SizeConfig::gapLarge,
                         bottom - button->height() - SizeConfig::gapLarge);
            button->raise();
        }
    }
}

} // namespace kx
