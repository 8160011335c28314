/*
 * Builds the frame of a page: app bar, body and optional bottom bar in a column, beside a menu
 * that either stands in the row or is pulled out over the content. The handlers for taps, keys,
 * resizing and theme changes set the state and then call placeLayout, which turns the window size
 * and m_drawer into visibility and geometry. It also sets m_sideMenuLayout, which switches the
 * drawer and back handling off while the menu stands. The constructor makes the containers first,
 * as filling the menu, setting the body and the first layout rely on them.
 */
#include "views/scaffold_base.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/navigator.h"
#include "platform/icon_font.h"
#include "providers/ws/ws_channel.h"
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/drawer/app_drawer.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

QToolButton *actionButton(const char *name, const IconData &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    // The theme's unselected bottom-bar item colour.
    const QColor colour = AppTheme::current().dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 153);
    // The colour is fixed into the icon here, so a change of theme needs new buttons; applyTheme
    // gets them by calling frameActions again.
    button->setIcon(IconFont::icon(icon, colour, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    return button;
}

} // namespace

ScaffoldBase::ScaffoldBase(QWidget *body, ScaffoldOptions options, QWidget *parent)
    : Screen(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("kxScaffold"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sideMenu = new QWidget(this);
    m_sideMenu->setObjectName(QStringLiteral("kxSideMenu"));
    m_sideMenu->setAttribute(Qt::WA_StyledBackground);
    auto *menuLayout = new QVBoxLayout(m_sideMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("kxSideMenuDivider"));
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setFixedWidth(1);

    // The scrim is a child of the frame but is not put in the row, so placeLayout can stretch it
    // over everything. Its releases arrive in eventFilter.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("kxDrawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->installEventFilter(this);
    m_scrim->hide();

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_options.showAppBar) {
        const RoutePtr route = Routes::routeOf(Navigator::of(this), this);
        // When no route is found for this page, the bar takes the name of the history's current
        // route instead.
        m_appBar = new KxAppBar(m_options.title.value_or(QString()), frameActions() + m_options.appBarActions,
                                route ? route->name() : NavigatorHistory::instance().currentRouteName(), m_content);
        connect(m_appBar, &KxAppBar::menuPressed, this, [this] {
            // Only the pull-out form opens; the side menu always stands.
            if (m_sideMenuLayout) return;
            // A drawer open at either side is closed by the button; only from the closed state
            // does it open at the start side.
            m_drawer = m_drawer == Drawer::none ? Drawer::start : Drawer::none;
            placeLayout();
        });
        column->addWidget(m_appBar);
    }
    m_bodyBox = new QWidget(m_content);
    m_bodyBox->setObjectName(QStringLiteral("kxScaffoldBody"));
    auto *bodyLayout = new QVBoxLayout(m_bodyBox);
    bodyLayout->setSpacing(0);
    column->addWidget(m_bodyBox, 1);

    // Narrow windows: the bottom bar under the body, when the account wants it.
    const auto &settings = Data::userSettings();
    // Missing settings count as wanting the bar. The option showBottomBar has to be set in either
    // case.
    if (m_options.showBottomBar && (!settings || settings->accountFunctions.bottomMenu)) {
        // Built where it stays: moved in, it would be styled again.
        m_bottomBar = m_options.bottomBar
                          ? m_options.bottomBar
                          : new AppBottomNavigationBar(m_options.pageIndex, m_options.bottomBarTap, m_content);
        if (m_bottomBar->parentWidget() != m_content) m_bottomBar->setParent(m_content);
        column->addWidget(m_bottomBar);
    } else if (m_options.bottomBar) {
        // A bar that was handed in but is not shown is deleted, so the caller must not use its
        // pointer after making the frame.
        m_options.bottomBar->deleteLater();
    }
    // The button belongs to the content but to no layout; placeNarrowExtras sizes and places it by
    // hand each time the layout is placed.
    if (m_options.floatingButton) m_options.floatingButton->setParent(m_content);

    row->addWidget(m_sideMenu);
    row->addWidget(m_divider);
    row->addWidget(m_content, 1);

    rebuildSideMenu();
    setBody(body, m_options.margin);
    placeLayout();
    reportActiveScreen();
}

// Holds the standard width between the minimum and a quarter of the window plus 16, which is 316
// for a window of 1200. std::clamp needs its upper bound to be no less than the lower one, so a
// quarter at or below the minimum is replaced by kSideMenuNarrowMax, which must not be less than
// kSideMenuMin.
int ScaffoldBase::sideMenuWidth(int windowWidth)
{
    const int quarter = windowWidth / 4 + 16;
    const int max = quarter <= kSideMenuMin ? kSideMenuNarrowMax : quarter;
    return std::clamp(kSideMenuStandard, kSideMenuMin, max);
}

// Does nothing for a page without a screen name. The object id is optional and goes out as an
// empty optional when the page shows no object.
void ScaffoldBase::reportActiveScreen()
{
    if (!m_options.screen) return;
    std::optional<QString> objectId;
    if (m_options.object) objectId = m_options.object->objectID;
    // Queued by the channel while offline; no answer is awaited.
    Data::webSocket()->sendReportView(objectId, parseScreenId(*m_options.screen));
}

// Makes new buttons on each call and keeps no pointer to them. Callers put them in front of the
// page's own actions.
QList<QWidget *> ScaffoldBase::frameActions()
{
    QList<QWidget *> actions;
    // Shown unless the NFC reader is the current route (see showEvent).
    QToolButton *nfc = actionButton("kxNfcButton", IconsOutlined::nfc, this);
    nfc->setVisible(NavigatorHistory::instance().currentRouteName() != QLatin1String("/nfc_reader"));
    connect(nfc, &QToolButton::clicked, this, [this] { Routes::navigateTo(this, QStringLiteral("/nfc_reader")); });
    actions << nfc;
    QToolButton *qr = actionButton("kxQrButton", IconsOutlined::qr_code_scanner, this);
    connect(qr, &QToolButton::clicked, this, [this] { Routes::navigateTo(this, QStringLiteral("/qrcode")); });
    actions << qr;
    return actions;
}

// Puts a new body in the box and discards the old one, which the caller must not use again.
// deleteLater lets a handler inside the old body make this call without being destroyed while it
// runs. Passing the current body again only renews the margins, and null leaves the box empty.
void ScaffoldBase::setBody(QWidget *body, const std::optional<QMargins> &margin)
{
    auto *layout = static_cast<QVBoxLayout *>(m_bodyBox->layout());
    if (m_body && m_body != body) {
        layout->removeWidget(m_body);
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    layout->setContentsMargins(margin.value_or(defaultMargin()));
    if (body) {
        layout->addWidget(body, 1);
        body->show();
    }
}

// The bar is not stored in m_appBar, so setTitle, setAppBarActions and applyTheme do not reach it.
void ScaffoldBase::setReadyBar(QWidget *bar)
{
    // Above the body, where a bar made with the frame stands.
    static_cast<QVBoxLayout *>(m_content->layout())->insertWidget(0, bar);
}

void ScaffoldBase::setTitle(const QString &title)
{
    m_options.title = title;
    if (m_appBar) m_appBar->setTitle(title);
}

void ScaffoldBase::setNavigationItems(const NavigationItems &items, const std::optional<QString> &drawerTitle)
{
    m_options.navigationItems = items;
    m_options.drawerTitle = drawerTitle;
    rebuildSideMenu();
}

void ScaffoldBase::setAppBarActions(const QList<QWidget *> &actions)
{
    m_options.appBarActions = actions;
    if (m_appBar) m_appBar->setActions(frameActions() + actions);
}

// Replaces the drawer with a new one made from m_options, so callers store their changes there
// first. The heading is the drawer title, else the page title, else empty.
void ScaffoldBase::rebuildSideMenu()
{
    QLayout *layout = m_sideMenu->layout();
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget goes by deleteLater because the call may come from a tap inside it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const QString heading = m_options.drawerTitle.value_or(m_options.title.value_or(QString()));
    auto *drawer = new AppDrawer(m_options.navigationItems, heading, m_options.object, m_sideMenu);
    connect(drawer, &AppDrawer::screenItemTapped, this, &ScaffoldBase::navigationItemTapped);
    layout->addWidget(drawer);
}

bool ScaffoldBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonRelease) {
        m_drawer = Drawer::none;
        placeLayout();
        return true;
    }
    return Screen::eventFilter(watched, event);
}

void ScaffoldBase::openEndDrawer()
{
    // With the standing menu there is no drawer to open; placeLayout would set the state back to
    // none.
    if (m_sideMenuLayout || !isVisible()) return;
    m_drawer = Drawer::end;
    placeLayout();
}

// Depends on its arguments alone, and canPop is asked first. With canPop true, one route
// "/settings" gives pushHome, one route "/home" gives pop, and three routes give pop whatever the
// current one is.
ScaffoldBase::BackAction ScaffoldBase::backAction(bool canPop, qsizetype historySize, const QString &currentRoute)
{
    if (!canPop) return BackAction::nothing;
    // A lone route other than home goes to home rather than out of the app.
    if (historySize <= 1 && currentRoute != QLatin1String("/home")) return BackAction::pushHome;
    return BackAction::pop;
}

void ScaffoldBase::handleBack()
{
    if (m_sideMenuLayout) return;
    Navigator *navigator = Navigator::of(this);
    const NavigatorHistory &history = NavigatorHistory::instance();
    // A missing navigator counts as unable to pop and ends in nothing, so the pop case can use the
    // pointer without a check.
    switch (backAction(navigator && navigator->canPop(), history.routes().size(), history.currentRouteName())) {
    case BackAction::nothing: return;
    case BackAction::pushHome: pushNamed(QStringLiteral("/home")); return;
    case BackAction::pop: navigator->pop(); return;
    }
}

void ScaffoldBase::keyPressEvent(QKeyEvent *event)
{
    if (!m_sideMenuLayout && (event->key() == Qt::Key_Back || event->matches(QKeySequence::Back))) {
        // An open drawer takes the first back press and the page only the next one. The event is
        // accepted even if handleBack finds nothing to do, so it does not travel on to the parent.
        if (m_drawer != Drawer::none) {
            m_drawer = Drawer::none;
            placeLayout();
        } else {
            handleBack();
        }
        event->accept();
        return;
    }
    Screen::keyPressEvent(event);
}

void ScaffoldBase::mousePressEvent(QMouseEvent *event)
{
    // A press that no control took: the keyboard focus leaves its field.
    if (!m_sideMenuLayout) {
        // Only a focus inside this frame is cleared; a field elsewhere in the application keeps
        // it.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    }
    Screen::mousePressEvent(event);
}

void ScaffoldBase::applyTheme()
{
    rebuildSideMenu();
    if (m_appBar) {
        m_appBar->applyTheme();
        m_appBar->setActions(frameActions() + m_options.appBarActions);
    }
    if (m_bottomBar) m_bottomBar->rebuild();
    // Comes last because the floating button is placed by the height of the bottom bar, which has
    // just been rebuilt.
    placeLayout();
}

void ScaffoldBase::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // The route is current only once the page stands on the navigator.
    if (auto *nfc = findChild<QToolButton *>(QStringLiteral("kxNfcButton")))
        nfc->setVisible(NavigatorHistory::instance().currentRouteName() != QLatin1String("/nfc_reader"));
    if (m_appBar) m_appBar->layoutTitle();
}

void ScaffoldBase::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    placeLayout();
}

void ScaffoldBase::placeLayout()
{
    const int windowWidth = window() ? window()->width() : width();
    // The menu stands only if both hold: a landscape layout and a window at least
    // kPhoneLayoutBelow wide. The width is that of the top-level window, not of this frame.
    m_sideMenuLayout = SizeConfig::isLandscapeLayout(this) && windowWidth >= kPhoneLayoutBelow;
    m_sideMenu->setFixedWidth(sideMenuWidth(windowWidth));
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Reads m_sideMenuLayout, so it has to follow the line that sets it.
    placeNarrowExtras();
    if (m_sideMenuLayout) {
        // Forgets a drawer left open in the narrow form, so it is closed when the window shrinks
        // again.
        m_drawer = Drawer::none;
        m_scrim->hide();
        // The index is negative once the narrow form has taken the menu out. Resizes that stay
        // wide find it in place and leave the row alone.
        if (row->indexOf(m_sideMenu) < 0) {
            row->insertWidget(0, m_sideMenu);
            row->insertWidget(1, m_divider);
        }
        m_sideMenu->show();
        m_divider->show();
        return;
    }
    // The pull-out form: over the content at the left while open.
    row->removeWidget(m_sideMenu);
    // Out of the row, the menu and divider take no width from the content, and the menu keeps the
    // geometry set by hand below. Removing them again on a later call changes nothing.
    row->removeWidget(m_divider);
    m_divider->hide();
    const bool open = m_drawer != Drawer::none;
    m_sideMenu->setVisible(open);
    m_scrim->setVisible(open);
    if (open) {
        // The drawer over a dimmed screen; a tap beside it closes it.
        m_scrim->setGeometry(rect());
        // The scrim is raised before the menu so that the menu ends above it. A menu of 280 at the
        // end side of a frame 400 wide starts at x = 120.
        m_scrim->raise();
        const int x = m_drawer == Drawer::end ? width() - m_sideMenu->width() : 0;
        m_sideMenu->setGeometry(x, 0, m_sideMenu->width(), height());
        m_sideMenu->raise();
    }
}

void ScaffoldBase::placeNarrowExtras()
{
    const bool narrow = !m_sideMenuLayout;
    if (m_bottomBar) m_bottomBar->setVisible(narrow);
    if (QWidget *button = m_options.floatingButton) {
        button->setVisible(narrow);
        if (narrow) {
            // The size has to be settled first, because the position is reckoned back from the
            // right and bottom edges. With a bottom bar, the button sits above it by the same gap.
            button->adjustSize();
            const int bottom = m_content->height() - (m_bottomBar ? m_bottomBar->height() : 0);
            button->move(m_content->width() - button->width() - SizeConfig::gapLarge,
                         bottom - button->height() - SizeConfig::gapLarge);
            button->raise();
        }
    }
}

} // namespace kx
