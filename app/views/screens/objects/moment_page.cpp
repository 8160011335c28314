/*
 * Runs one user's moment feed and the framed screen around it. User actions and signals go to the
 * page's bloc, mostly through debounce timers, and showState copies the bloc's state back into the
 * buttons, rows, map and paste target. The list object's ID links the parts: until the bloc knows
 * it, buckets can't be created, and its arrival makes showState emit feedChanged. The screen
 * answers that signal by redrawing title, avatar, subscribe icon and add button from cached
 * records. Coroutines that touch the page after an await hold it through a QPointer, since it may
 * be gone by then.
 */
#include "views/screens/objects/moment_page.h"

#include "blocs/object_list/object_list_bloc.h"
#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/map/object_map_body.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/window_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// The map button sets this view type and showState compares against it, so both must keep using
// the same constant.
const QLatin1String kMomentMapType(Routes::kMapViewType);

ObjectListTileOptions momentRowOptions()
{
    ObjectListTileOptions options;
    options.showTime = true;
    options.showAvatarOwner = true;
    options.avatarSize = 24;
    options.showDistance = true;
    options.showReactionInfo = true;
    options.showContentConversation = true;
    return options;
}

// Empty while nobody is signed in; a feed with a user ID then counts as another's.
QString momentMyId() { return Data::user() ? Data::user()->objectID : QString(); }

// The parent may be null: the screen makes its bar buttons that way and hands them to the app bar
// as actions.
QToolButton *momentBarButton(const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// "Feeds", or "<name>'s Feeds" once the user's record is cached.
QString momentFeedName(const QWidget *context, const QString &userID)
{
    const QString feeds = KxLocalization::trans(context, QStringLiteral("Feeds"));
    // An empty ID is not looked up, so the home feed keeps the plain title. For a cached user
    // displayed as "Ann" the result is "Ann's Feeds".
    const ObjectModelPtr user = userID.isEmpty() ? nullptr : Registry::instance().objects().get(userID);
    if (!user) return feeds;
    return DataHelper::getDisplayName(user->objectID, user->objectTypeID, user->name) + QStringLiteral("'s ") + feeds;
}

} // namespace

MomentPage::MomentPage(QString userID, QWidget *parent)
    : ObjectListPage(SCREEN::MOMENT_LIST, momentRowOptions(), false, parent)
    , m_userID(std::move(userID))
    , m_filterDebounce(new DebounceTimer(kDebounceMs, this))
    , m_refreshDebounce(new DebounceTimer(kDebounceMs, this))
    , m_moreDebounce(new DebounceTimer(kDebounceMs, this))
    , m_reloadDebounce(new DebounceTimer(kDebounceMs, this))
    , m_filter(new FilterField(true, SizeConfig::gapSmall, this))
    , m_mapButton(momentBarButton("kxMomentMapButton", this))
    , m_listButton(momentBarButton("kxMomentListButton", this))
    , m_refresh(momentBarButton("kxMomentRefresh", this))
{
    setObjectName(QStringLiteral("kxMomentPage"));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    top->addWidget(m_filter, 1);
    top->addWidget(m_mapButton);
    top->addWidget(m_listButton);
    top->addWidget(m_refresh);
    m_refresh->setToolTip(KxLocalization::trans(this, QStringLiteral("Refresh")));
    // Index 0 puts the filter row above whatever the base page has already laid out.
    pageLayout()->insertLayout(0, top);
    // This may give no map. The pointer then stays null and showState keeps both view buttons
    // hidden.
    m_map = Registry::instance().sheets().makeObjectMap(this);
    if (m_map) {
        m_map->hide();
        pageLayout()->addWidget(m_map, 1);
    }
    list()->setFeatureFlag([](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o, SCREEN::MOMENT_LIST); });

    // The text is captured by value because the inner lambda runs after the signal's reference may
    // have ended. Tag changes below go to the bloc at once, without a timer.
    connect(m_filter, &FilterField::filterChanged, this,
            [this](const QString &text) { m_filterDebounce->run([this, text] { bloc()->onFilterText(text); }); });
    connect(m_filter, &FilterField::tagFilterChanged, this,
            [this](const QStringList &tags) { bloc()->onFilterTags(tags); });
    // The two view buttons only change the bloc's view type; which widgets are visible is decided
    // in showState alone.
    connect(m_mapButton, &QToolButton::clicked, this, [this] { bloc()->changeViewType(kMomentMapType); });
    connect(m_listButton, &QToolButton::clicked, this, [this] { bloc()->changeViewType(kListViewTypeID); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    // Another's record may come later: the title then names them.
    connect(&Registry::instance().bus(), &ChangeBus::objectChanged, this, [this](const ObjectModelPtr &o) {
        // Records of other objects pass through here too, so the ID is compared before the title
        // is told to redraw.
        if (o && !m_userID.isEmpty() && o->objectID == m_userID) Q_EMIT feedChanged();
    });
    {
        const QColor colour = AppTheme::current().iconColor;
        m_mapButton->setIcon(IconFont::icon(IconsOutlined::map, colour, SizeConfig::icon));
        m_listButton->setIcon(IconFont::icon(IconsOutlined::list, colour, SizeConfig::icon));
        m_refresh->setIcon(IconFont::icon(Icons::refresh, colour, SizeConfig::icon));
    }
    // Within a constructor this virtual call runs this class's own version, so the widgets it
    // touches must all exist by now. Nobody can be connected to feedChanged yet, which is why the
    // screen draws its title once by itself.
    showState();
    // Every opening asks the server for the first page; the cache shows meanwhile.
    std::optional<QString> user;
    // The home feed is passed on as no value rather than as an empty string.
    if (!m_userID.isEmpty()) user = m_userID;
    spawn(this, bloc()->initState(true, user));
}

MomentPage::~MomentPage()
{
    // As children, the timers exist until the base destructors delete them, later than this
    // class's own members. Their callbacks use the page, so they are shut down first.
    for (DebounceTimer *t : {m_filterDebounce, m_refreshDebounce, m_moreDebounce, m_reloadDebounce}) t->dispose();
}

// The user ID travels as the route's argument. A context without a navigator makes this do
// nothing.
void MomentPage::navigateTo(QWidget *context, const QString &userID)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) return;
    spawn(navigator, navigator->pushNamed(QString::fromLatin1(kRouteName), userID));
}

bool MomentPage::isOwnFeed() const { return m_userID.isEmpty() || m_userID == momentMyId(); }

QString MomentPage::destObjectID() const { return bloc()->objectListID().value_or(QString()); }

// Reads the cached list object, not the server. An unknown list, an uncached one or a missing
// value all count as not subscribed; only 1 means subscribed.
bool MomentPage::isSubscribed() const
{
    const QString dest = destObjectID();
    const ObjectModelPtr list = dest.isEmpty() ? nullptr : Registry::instance().objects().get(dest);
    return list && list->subscribe.value_or(0) == 1;
}

void MomentPage::showEvent(QShowEvent *event)
{
    // Being shown is one of two chances to find the route; showState tries again on each run in
    // case the page was not on one yet.
    ObjectListPage::showEvent(event);
    takePastes();
}

void MomentPage::takePastes()
{
    // Makes the target at most once, so repeated calls neither replace it nor connect pastedDone
    // twice.
    if (m_paste) return;
    // Pastes are taken from the route this page is shown on, once it is on one.
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    QString routeName;
    // The page's route is the one whose widget contains it. The loop doesn't stop at a match, so a
    // later match would win. With none, m_paste stays null and a later call tries again.
    for (const RoutePtr &route : navigator->routes())
        if (route->widget() && route->widget()->isAncestorOf(this)) routeName = route->name();
    if (routeName.isEmpty()) return;
    m_paste = new ObjectPasteTarget(routeName, this);
    // The destination may still be empty here; showState sets it again whenever it runs.
    m_paste->setDestination(destObjectID());
    connect(m_paste, &ObjectPasteTarget::pastedDone, this, &MomentPage::onPastedDone);
}

void MomentPage::showState()
{
    const QString dest = destObjectID();
    takePastes();
    if (m_paste) m_paste->setDestination(dest);
    const QString viewType = bloc()->viewTypeID();
    // Without a map widget this is false whatever the view type, so the list's own signs are left
    // alone.
    const bool map = m_map && viewType == kMomentMapType;
    // With a map, the map type shows only the list button and the list type only the map button,
    // while a third type would show both. Without a map neither is shown.
    m_mapButton->setVisible(m_map && viewType != kMomentMapType);
    m_listButton->setVisible(m_map && viewType != QString(kListViewTypeID));
    showRows(bloc()->shownObjects(), KxLocalization::trans(this, QStringLiteral("No data")));
    if (m_map) {
        // The objects first: a map shown again places itself on what it holds.
        if (map) m_map->setObjects(bloc()->shownObjects(), bloc()->isLoadingPage());
        m_map->setVisible(map);
        if (map) {
            // Has to follow showRows, so that whatever it did with the loading sign and the empty
            // text does not stay over the map.
            listLoading()->hide();
            emptyLabel()->hide();
        }
    }
    // Only a changed ID is announced. The first one, going from "" to a real ID, is what enables
    // the add button; later states with the same ID emit nothing. The new ID is stored before the
    // signal, so a showState run from a slot would not emit again.
    if (dest != m_shownDest) {
        m_shownDest = dest;
        Q_EMIT feedChanged();
    }
}

void MomentPage::refresh()
{
    // The button and F5 share this timer, so two requests within its 2 ms lead to one reload.
    m_refreshDebounce->run([this] { spawn(this, bloc()->reload(true)); });
}

void MomentPage::requestMore()
{
    m_moreDebounce->run([this] { spawn(this, bloc()->loadPagingMore()); });
}

// Serves two callers, a finished paste and createBucket, which therefore share one debounced
// reload.
void MomentPage::onPastedDone()
{
    m_reloadDebounce->run([this] { spawn(this, bloc()->reload(true)); });
}

void MomentPage::keyPressEvent(QKeyEvent *event)
{
    // F5 is tested by itself because the standard refresh sequence differs by platform. Accepting
    // the event stops it from going on to the parent widget.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        refresh();
        event->accept();
        return;
    }
    ObjectListPage::keyPressEvent(event);
}

// Reached from the add button and from the navigation item. Only the button gets disabled, so the
// check is needed here as well.
void MomentPage::onCreateBucket()
{
    // Without the list's id the bucket would have no parent.
    if (!canCreateBucket()) return;
    spawn(this, createBucket(destObjectID()));
}

// The ID is taken by value, since a reference could dangle once the coroutine is suspended.
QCoro::Task<> MomentPage::createBucket(QString parentID)
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) co_return;
    QPointer<MomentPage> self(this);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("ObjectTypeID"), QString(ObjectTypes::MomentBucket));
    arguments.insert(QStringLiteral("ParentID"), parentID);
    co_await navigator->pushNamed(QString::fromLatin1(kCreateRouteName), arguments);
    // The route's result is not looked at: the feed is reloaded whether or not a bucket was made.
    if (self) self->onPastedDone();
}

QCoro::Task<> MomentPage::toggleSubscribe()
{
    QPointer<MomentPage> self(this);
    const QString name = momentFeedName(this, m_userID);
    // Read before the await, because the cached value may change meanwhile and the message must
    // describe what was asked. When subscribed (1), the request sends 0 and success reports a
    // removal; otherwise it sends 1 and reports an addition.
    const bool was = isSubscribed();
    const bool done = co_await bloc()->doSubscribe(destObjectID(), was ? 0 : 1);
    if (!self) co_return;
    if (done)
        AlertHelper::showSuccess(name + QLatin1Char(' ')
                                 + KxLocalization::trans(this, was ? QStringLiteral("are removed from your collection")
                                                                   : QStringLiteral("are added to your collection")));
    else
        AlertHelper::showWarning(QStringLiteral("error"));
    // Emitted after failure too, so the icon is drawn again from the cached value rather than from
    // what was requested.
    Q_EMIT feedChanged();
}

// --- UserMomentsScreen ---

UserMomentsScreen::UserMomentsScreen(const QString &userID, QWidget *parent)
    : FramedScreen(parent)
    , m_page(new MomentPage(userID))
    , m_avatarSlot(new QWidget)
    , m_title(new QLabel)
    , m_menu(momentBarButton("kxMomentMenu", nullptr))
{
    setObjectName(QStringLiteral("kxUserMomentsScreen"));
    const bool own = m_page->isOwnFeed();
    FrameOptions options;
    options.showAppBar = false; // its own bar, over its body
    options.margin = QMargins();
    options.title = KxLocalization::trans(this, QStringLiteral("Feeds"));
    options.screen = SCREEN::MOMENT_LIST;
    options.pageIndex = 3;
    if (own) {
        NavigationItem create;
        create.icon = MdiIcons::pail_plus_outline;
        create.label = QStringLiteral("Create bucket");
        // An identifier that navigationItemTapped compares with, not a route that is pushed; the
        // two strings must stay equal.
        create.route = QStringLiteral("post_add");
        options.navigationItems = {create};
    }
    setFrameOptions(std::move(options));

    auto *titleView = new QWidget;
    auto *titleRow = new QHBoxLayout(titleView);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(SizeConfig::gapSmall);
    auto *slot = new QHBoxLayout(m_avatarSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_avatarSlot);
    m_title->setObjectName(QStringLiteral("kxMomentTitle"));
    // Names come from user records, and plain text keeps markup in them from being rendered.
    m_title->setTextFormat(Qt::PlainText);
    // The label's own width hint is ignored, so a long name cannot widen the bar; the stretch
    // gives it the room left over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    QList<QWidget *> actions;
    // The exact opposite of own, so one of m_subscribe and m_add is made and the other stays null.
    // Later uses check for that.
    if (!userID.isEmpty() && userID != momentMyId()) {
        m_subscribe = momentBarButton("kxMomentSubscribe", nullptr);
        connect(m_subscribe, &QToolButton::clicked, this, [this] { spawn(this, m_page->toggleSubscribe()); });
        actions << m_subscribe;
    }
    if (own) {
        m_add = momentBarButton("kxMomentAdd", nullptr);
        connect(m_add, &QToolButton::clicked, m_page, &MomentPage::onCreateBucket);
        actions << m_add;
    }
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (WindowFrame *f = frame()) f->openEndDrawer();
    });
    actions << m_menu;
    auto *bar = new KxAppBarSub(titleView, nullptr, false, actions);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    // While the page had no parent, takePastes could match no route, as it looks for an ancestor.
    // From here on it can.
    m_page->setParent(this);
    column->addWidget(m_page, 1);
    // Signals from the page's constructor came before this connection; applyTheme below makes up
    // for them by calling showTitle.
    connect(m_page, &MomentPage::feedChanged, this, &UserMomentsScreen::showTitle);
    applyTheme();
}

void UserMomentsScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String("post_add")) m_page->onCreateBucket();
}

void UserMomentsScreen::applyTheme()
{
    const QColor colour = AppTheme::current().iconColor;
    m_menu->setIcon(IconFont::icon(Icons::menu, colour, SizeConfig::icon));
    if (m_add) m_add->setIcon(IconFont::icon(IconsOutlined::add, colour, SizeConfig::icon));
    // The subscribe icon is coloured in showTitle, so a theme change must end there.
    showTitle();
}

void UserMomentsScreen::showTitle()
{
    const QString userID = m_page->userID();
    const ObjectModelPtr user = userID.isEmpty() ? nullptr : Registry::instance().objects().get(userID);
    m_title->setText(momentFeedName(this, userID));
    // The avatar is made once, when the user's record is first found. Later changes to the record
    // renew the title text but keep this widget.
    if (user && !m_avatar) {
        m_avatar = new ObjectAvatar(user, SizeConfig::iconSmall / 2.0, false, m_avatarSlot);
        m_avatarSlot->layout()->addWidget(m_avatar);
    }
    // A hidden slot takes no room, so no gap precedes the title before the avatar exists.
    m_avatarSlot->setVisible(m_avatar != nullptr);
    if (m_subscribe) {
        // The icon shows what a click will do, not the present state: a subscribed feed shows
        // Unsubscribe. The property below holds the state itself.
        const ActionType shown = m_page->isSubscribed() ? ActionType::Unsubscribe : ActionType::Subscribe;
        m_subscribe->setIcon(
            IconFont::icon(ActionTypeHelper().getIconData(shown), AppTheme::current().iconColor, SizeConfig::icon));
        m_subscribe->setProperty("kxSubscribed", m_page->isSubscribed());
    }
    if (m_add) m_add->setEnabled(m_page->canCreateBucket());
}

} // namespace kx
