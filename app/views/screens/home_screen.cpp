/*
 * Turns a page index and a little remembered page state into the main screen's visible page,
 * title, margins, menu items and app bar buttons. A bottom bar tap goes to the notifier, whose
 * changed signal runs rebuild; that asks HomePagePlan::of for a fresh plan, swaps the page widget
 * if the index differs, then updates the frame. The links and search pages report back through the
 * same notifier, so their signals refresh the bar button by the same path. Bar buttons and menu
 * items end in navigationItemTapped, addAction or a direct call on the current page.
 */
#include "views/screens/home_screen.h"
#include "startup_mark.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/application_service.h"
#include "spawn.h"
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"
#include "views/screens/conversation/create_conversation_screens.h"
#include "views/screens/log_page.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/search/search_page.h"
#include "views/widgets/drawer/app_drawer.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kx {

// --- PageViewNotifier ---

void PageViewNotifier::setCurrentPage(int index)
{
    // Stored as given, without a range check; HomePagePlan::of maps an index it has no page for to
    // 0.
    m_currentPage = index;
    if (index == kFeedsPage && Data::newMoments() > 0) {
        // The seen time moves before the bus event goes out, so listeners that read the count
        // again do so after the update.
        Registry::instance().applicationService().setSinceTimeMoment();
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyNewMoments);
    }
    // Emitted even when the index is unchanged. Rebuild then keeps the page widget and renews only
    // the bar buttons.
    Q_EMIT changed();
}

void PageViewNotifier::setSaveSearchOption(const std::optional<SearchOption> &option)
{
    m_saveSearchOption = option;
    Q_EMIT changed();
}

// True while a contact tab is shown, despite the name: the value is the current state, not whether
// it has just changed.
void PageViewNotifier::setLinkTabChanged(bool contactsTab)
{
    m_linkTab = contactsTab;
    Q_EMIT changed();
}

// --- HomePagePlan ---

int HomePagePlan::pageCount() { return Utils::loggingEnabled() ? 6 : 5; }

// Works out the plan from its arguments, the user settings and the logging switch, without
// touching a widget. A null notifier is accepted: links then gets its add menu, and search counts
// as having no option to save.
HomePagePlan HomePagePlan::of(int page, const PageViewNotifier *notifier)
{
    // With logging off pageCount() is 5, so index 5 falls back to 0, as -1 does; with logging on 5
    // is the log page.
    HomePagePlan plan;
    // The log page exists only while logging is on; elsewhere the messages.
    plan.page = page >= 0 && page < pageCount() ? page : 0;
    const auto &settings = Data::userSettings();
    // Without loaded settings the default-constructed functions decide on the channel item and the
    // search buttons.
    const AccountFunctions functions = settings ? settings->accountFunctions : AccountFunctions{};
    auto item = [](const IconData &icon, const char *label, const char *route, bool plus) {
        NavigationItem i;
        i.icon = icon;
        i.label = QString::fromLatin1(label);
        i.route = QString::fromLatin1(route);
        i.plusMark = plus;
        return i;
    };
    switch (plan.page) {
    case 1:
        plan.title = QStringLiteral("Favorites");
        plan.screen = SCREEN::BOOKMARK_LIST;
        break;
    case 2:
        plan.title = QStringLiteral("Links");
        plan.screen = SCREEN::CONTACT_LIST;
        plan.pageMargin = false;
        plan.items = {item(IconsOutlined::add, "Add contact", "add_contact", false),
                      item(MdiIcons::account_group_outline, "Create group", "add_group", true)};
        // On the other tabs the action stays none, so the bar has no button, while the two items
        // remain in the plan for the frame's navigation.
        if (!notifier || notifier->linkTabChanged()) plan.action = Action::addMenu;
        break;
    case 3:
        plan.title = QStringLiteral("Feeds");
        plan.screen = SCREEN::MOMENT_LIST;
        plan.pageMargin = false;
        plan.items = {item(MdiIcons::pail_plus_outline, "Create bucket", "post_add", false)};
        plan.action = Action::add;
        break;
    case 4:
        plan.title = QStringLiteral("Search");
        plan.screen = SCREEN::SEARCH;
        plan.pageMargin = false;
        if (functions.savedSearch)
            plan.action = notifier && !notifier->isSearchOptionEmpty() ? Action::saveSearch : Action::savedSearches;
        break;
    case 5:
        plan.title = QStringLiteral("Logs");
        plan.screen = SCREEN::LOGS;
        break;
    default:
        plan.title = QStringLiteral("Messages");
        plan.screen = SCREEN::CHAT_LIST;
        plan.items = {item(IconsOutlined::chat, "Create chat", "create_chat", true),
                      item(IconsOutlined::group, "Create group", "create_group", true)};
        if (functions.channel) plan.items << item(IconsOutlined::campaign, "Create channel", "create_channel", true);
        plan.action = Action::add;
        break;
    }
    return plan;
}

// --- HomeScreen ---

HomeScreen::HomeScreen(int initialIndex, QWidget *parent)
    : FramedScreen(parent)
    , m_notifier(new PageViewNotifier(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("kxHomeScreen"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Set before the connection is made, so this first changed signal does not reach rebuild; the
    // explicit call below builds the screen once.
    m_notifier->setCurrentPage(initialIndex);
    connect(m_notifier, &PageViewNotifier::changed, this, &HomeScreen::rebuild);
    rebuild();
    startupMark("home built");
}

// Brings the widgets in line with the notifier. It runs for page switches and also for search
// option and link tab changes, so the costly part, making a page, is kept behind the comparison
// with m_shownPage.
void HomeScreen::rebuild()
{
    m_plan = HomePagePlan::of(m_notifier->currentPage(), m_notifier);
    const QString title = KxLocalization::trans(this, m_plan.title);
    const QMargins margin = m_plan.pageMargin ? QMargins(16, 0, 16, 0) : QMargins();
    if (m_plan.page != m_shownPage) {
        // A page switch in place: the route reports no second view.
        if (m_page) {
            // Hidden before it loses its parent, since a parentless widget is a window of its own.
            // deleteLater keeps it alive until control is back in the event loop, so a handler of
            // the old page that is still running can finish.
            m_layout->removeWidget(m_page);
            m_page->hide();
            m_page->setParent(nullptr);
            m_page->deleteLater();
        }
        // Made where it stays: moved in once built, all of it would be
        // styled again (and its lists laid out again).
        m_page = makePage(m_plan.page, this);
        m_layout->addWidget(m_page, 1);
    }
    // m_shownPage is -1 only on the first run, which hands the frame its whole set of options.
    // Later runs change single parts of it.
    if (m_shownPage < 0) {
        FrameOptions options;
        options.title = title;
        options.margin = margin;
        options.navigationItems = m_plan.items;
        options.screen = m_plan.screen;
        for (QWidget *action : appBarActions()) options.appBarActions << action;
        options.showBottomBar = true;
        options.pageIndex = m_plan.page;
        setFrameOptions(std::move(options));
    } else {
        if (m_plan.page != m_shownPage) {
            setTitle(title);
            setNavigationItems(m_plan.items);
            setBodyMargin(margin);
            setBottomBarPage(m_plan.page);
        }
        // Outside the page check, because the action can change on the same page: on search, for
        // example, from savedSearches to saveSearch once a non-empty option is reported. It must
        // follow the page swap, as appBarActions reads m_page.
        setAppBarActions(appBarActions());
    }
    // Written last, since the comparisons above need the previously shown page.
    m_shownPage = m_plan.page;
}

bool HomeScreen::bottomBarTapped(int index)
{
    m_notifier->setCurrentPage(index);
    return true;
}

// The icons are drawn in a fixed colour when a button is made, so a new theme needs new buttons.
void HomeScreen::applyTheme() { setAppBarActions(appBarActions()); }

// Makes the page and connects the signals the bar depends on. The make functions return plain
// QWidget pointers, so each cast guards the connection: a widget of another class is still shown,
// just without the link to the bar.
QWidget *HomeScreen::makePage(int index, QWidget *parent)
{
    switch (index) {
    case 1: return makeBookmarksPage(parent);
    case 2: {
        QWidget *page = makeLinksPage(parent);
        // The add menu shows while a contact tab is shown.
        if (auto *links = qobject_cast<LinksPage *>(page))
            connect(links, &LinksPage::tabChanged, m_notifier,
                    [this](int, bool contactsTab) { m_notifier->setLinkTabChanged(contactsTab); });
        return page;
    }
    case 3: {
        QWidget *page = makeMomentPage(parent);
        // "Create bucket" waits for the feed's list.
        if (auto *feed = qobject_cast<MomentPage *>(page))
            connect(feed, &MomentPage::feedChanged, this, [this, feed] {
                // A feed that has been replaced lives on until its deferred deletion; its signals
                // must not rebuild the bar of the page now shown.
                if (m_page == feed) setAppBarActions(appBarActions());
            });
        return page;
    }
    case 4: {
        QWidget *page = makeSearchPage(parent);
        // The bar's button follows the option the page last reported.
        if (auto *search = qobject_cast<SearchPage *>(page))
            connect(search, &SearchPage::optionChanged, m_notifier,
                    [this](const SearchOption &option) { m_notifier->setSaveSearchOption(option); });
        return page;
    }
    case 5: return new LogPage(parent);
    default: return makeChatListPage(parent);
    }
}

// Makes new buttons for the plan's action on each call, at most one per list. They have no parent
// here, so every returned list has to be handed on to the frame.
QList<QWidget *> HomeScreen::appBarActions()
{
    const QColor colour = AppTheme::current().iconColor;
    auto button = [&](const char *name, const IconData &icon) {
        auto *b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setIcon(IconFont::icon(icon, colour, SizeConfig::icon));
        b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        b->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
        return b;
    };
    switch (m_plan.action) {
    case HomePagePlan::Action::add: {
        QToolButton *add = button("kxHomeAdd", IconsOutlined::add);
        if (auto *feed = qobject_cast<MomentPage *>(m_page.data())) add->setEnabled(feed->canCreateBucket());
        connect(add, &QToolButton::clicked, this, &HomeScreen::addAction);
        return {add};
    }
    case HomePagePlan::Action::addMenu: {
        QToolButton *add = button("kxHomeAddMenu", IconsOutlined::add);
        // A click opens the menu by itself, so this button has no clicked handler.
        add->setPopupMode(QToolButton::InstantPopup);
        // setMenu does not take ownership; the button as parent makes the menu go when the button
        // goes.
        auto *menu = new QMenu(add);
        // Copied by value, so the horizontal alignment stays in the menu and m_plan.items keeps
        // its own.
        for (NavigationItem entry : m_plan.items) {
            entry.align = NavigationItemAlign::horizontal;
            auto *action = new QWidgetAction(menu);
            auto *view = new NavigationItemView(entry);
            view->setPopsFirst(false);
            view->setMinimumHeight(SizeConfig::iconLarge);
            action->setDefaultWidget(view);
            connect(view, &NavigationItemView::tapped, this, [this, menu](const QString &route) {
                // A click on a widget inside a QWidgetAction does not close the menu, so it is
                // closed here before the route is handled.
                menu->close();
                navigationItemTapped(route);
            });
            menu->addAction(action);
        }
        add->setMenu(menu);
        return {add};
    }
    case HomePagePlan::Action::saveSearch: {
        QToolButton *save = button("kxHomeSaveSearch", IconsOutlined::save);
        connect(save, &QToolButton::clicked, this, [this] {
            // The page is looked up at click time through the QPointer, so nothing happens if it
            // is gone or is no longer a search page.
            if (auto *search = qobject_cast<SearchPage *>(m_page.data())) search->onSaveSearch();
        });
        return {save};
    }
    case HomePagePlan::Action::savedSearches: {
        QToolButton *saved = button("kxHomeSavedSearches", IconsOutlined::saved_search);
        connect(saved, &QToolButton::clicked, this, [this] {
            if (auto *search = qobject_cast<SearchPage *>(m_page.data())) search->onShowSaveSearch();
        });
        return {saved};
    }
    case HomePagePlan::Action::none: break;
    }
    return {};
}

// Takes over the page: it goes to the navigator, or is deleted when there is none, as a page made
// without a parent would otherwise leak.
void HomeScreen::pushPage(QWidget *page, const QString &routeName)
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) {
        delete page;
        return;
    }
    spawn(navigator, navigator->push(page, RouteSettings{routeName, {}}));
}

// The route strings must match those set in HomePagePlan::of; an unknown one is ignored. They are
// not always the name that is pushed: "create_group" opens its page as "new_group". "add_group"
// and "post_add" push nothing here but call the current page, and do nothing if another page is
// shown.
void HomeScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String("create_chat"))
        pushPage(new CreateChat, QStringLiteral("create_chat"));
    else if (route == QLatin1String("create_group"))
        pushPage(new CreateGroup, QStringLiteral("new_group"));
    else if (route == QLatin1String("create_channel"))
        pushPage(new CreateChannel(true), QStringLiteral("new_channel"));
    else if (route == QLatin1String("add_contact")) {
        if (Navigator *navigator = Registry::instance().navigatorOf(this))
            spawn(navigator, navigator->pushNamed(QStringLiteral("/search")));
    } else if (route == QLatin1String("add_group")) {
        if (auto *links = qobject_cast<LinksPage *>(m_page.data())) spawn(links, links->createGroup());
    } else if (route == QLatin1String("post_add")) {
        if (auto *feed = qobject_cast<MomentPage *>(m_page.data())) feed->onCreateBucket();
    }
}

void HomeScreen::addAction()
{
    // On the feeds page the page's own add; elsewhere a new chat.
    if (m_plan.page == PageViewNotifier::kFeedsPage) {
        if (auto *feed = qobject_cast<MomentPage *>(m_page.data())) feed->onCreateBucket();
        return;
    }
    // The same page as the "create_chat" item opens, but pushed under the route name "/chat".
    pushPage(new CreateChat, QStringLiteral("/chat"));
}

} // namespace kx
