/*
 * Shows the signed-in user's profile inside the app frame. The screen owns the ObjectViewBloc; its
 * events lead to rebuild, which picks the object to show, makes or refreshes the ObjectProfileView
 * and sets the frame's title and side menu. Pull to refresh and finished pastes both go through
 * reloadSoon, whose result comes back as events. Menu taps arrive as route names and are matched
 * to actions again, which either push a page or go to the holder. After close the holder is
 * disposed and no new paste target is made.
 */
#include "views/screens/profiles/profile_screen.h"

#include "blocs/object/object_view_bloc.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/profiles/object_profile_view.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/others/refresh_loading.h"

#include <QVBoxLayout>

namespace kx {

namespace {

// Without settings the default switches apply.
AccountFunctions profileAccountFunctions()
{
    const auto &settings = Data::userSettings();
    return settings ? settings->accountFunctions : AccountFunctions();
}

// The route carries the action's name, so a tapped entry can be found again by building the same
// text and comparing.
QString profileActionRoute(ActionType type) { return QStringLiteral("action:") + actionTypeName(type); }

} // namespace

// m_object is set from the start, with an empty object when there is no user, so the methods below
// can use it without a null check. The stream is watched before start runs, so events from the
// loading are not missed.
ProfileScreen::ProfileScreen(QWidget *parent)
    : FramedScreen(parent)
    , m_bloc(std::make_unique<ObjectViewBloc>())
    , m_refreshTimer(new DebounceTimer(2, this))
    , m_object(Data::user() ? Data::user() : ObjectModel::empty(QString()))
{
    setObjectName(QStringLiteral("kxProfileScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_refresh = new RefreshLoading(m_host, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setRefreshable(true);
    layout->addWidget(m_refresh, 1);
    // The pull's own indicator ends at once; the loading display follows the holder's events
    // instead.
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        reloadSoon();
        m_refresh->finishRefresh();
    });
    watch(m_bloc->stream(), [this](const ObjectActionEvent &event) {
        m_refresh->setLoading(event == ObjectActionEvent::Loading);
        rebuild();
    });
    spawn(this, start());
    // A stored view is shown at once, while the server's is on its way.
    if (m_bloc->viewInfo()) rebuild();
}

// Covers a screen destroyed without its last route closing. After routeClosed this is a second
// call, so the steps in close must bear being repeated.
ProfileScreen::~ProfileScreen() { close(); }

ObjectPasteTarget *ProfileScreen::pasteTarget() const { return m_paste; }

void ProfileScreen::close()
{
    m_closed = true;
    m_bloc->dispose();
    delete m_paste;
}

// Both the screen's destruction and an earlier close are checked after the wait, and in either
// case started is not emitted.
QCoro::Task<> ProfileScreen::start()
{
    QPointer<ProfileScreen> self(this);
    co_await m_bloc->initState(m_object->objectID, QLatin1String(ObjectViewBloc::kProfileViewType));
    if (!self || m_closed) co_return;
    Q_EMIT started();
}

// The first route shown gives the paste target its name; later calls return early while it exists.
void ProfileScreen::routeShown(const RoutePtr &route)
{
    if (m_paste || m_closed || !route) return;
    // Pastes made on this page go onto the profile's board root.
    m_paste = new ObjectPasteTarget(route->name(), this);
    m_paste->setDestination(m_object->objectID, ObjectViewBloc::kRootList);
    connect(m_paste, &ObjectPasteTarget::pastedDone, this, &ProfileScreen::reloadSoon);
}

// Closing one of several routes leaves the screen working; the last one shuts it down.
void ProfileScreen::routeClosed(const RoutePtr &route, bool last)
{
    Q_UNUSED(route);
    if (last) close();
}

// Requests within the timer's 2 ms end in one reload.
void ProfileScreen::reloadSoon()
{
    m_refreshTimer->run([this] { spawn(this, m_bloc->reload(true)); });
}

void ProfileScreen::rebuild()
{
    const auto &view = m_bloc->viewInfo();
    // Falls back from the loaded view's object to the user and then to the object shown before, so
    // the result is not null.
    const ObjectModelPtr shown = view && view->object ? view->object : (Data::user() ? Data::user() : m_object);
    // How the app learns the id of the user's profile object.
    if (const auto &user = Data::user()) user->profileObjectID = shown->objectID;
    // The body is made again only for another object; a reload refreshes it in place.
    const bool remake = !m_body || shown->objectID != m_object->objectID;
    // Assigned after remake is decided, because that comparison needs the previous object.
    m_object = shown;
    if (remake) {
        auto *next = new ObjectProfileView(m_object, m_bloc.get(), m_host);
        // The tile page receives this screen's holder, so both work on the same state. The object
        // id is read at the tap.
        connect(next, &ObjectProfileView::openTileRequested, this, [this](qint64 tileId) {
            pushNamed(QString::fromLatin1(kTileRoute),
                      QVariantMap{{QStringLiteral("ObjectID"), m_object->objectID},
                                  {QStringLiteral("TileID"), tileId},
                                  {QStringLiteral("ObjectViewBloc"), QVariant::fromValue<QObject *>(m_bloc.get())}});
        });
        // Deleted later because the rebuild may have been set off from within one of the old
        // body's own handlers.
        if (m_body) m_body->deleteLater();
        m_body = next;
        m_host->layout()->addWidget(next);
    } else {
        m_body->refresh(m_object);
    }
    // The target may have been made with the user's id before the view named the profile object,
    // so it has to follow the change.
    if (m_paste) m_paste->setDestination(m_object->objectID, ObjectViewBloc::kRootList);

    FrameOptions options;
    options.title = DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name);
    options.showAppBar = false;
    options.margin = QMargins();
    options.object = m_object;
    options.screen = SCREEN::OBJECT_VIEW;
    options.pageIndex = -999;
    ActionTypeHelper helper;
    for (const ProfilePlan::MenuEntry &entry : ProfilePlan::menuEntries(profileAccountFunctions(), *m_object)) {
        NavigationItem item;
        if (entry.createBucket) {
            item.icon = MdiIcons::pail_plus_outline;
            item.label = QStringLiteral("Create bucket");
            item.route = QString::fromLatin1(kCreateBucketRoute);
        } else {
            try {
                item.icon = helper.getIconData(entry.action);
            } catch (...) {
                continue; // an action without an icon row has no entry
            }
            item.label = helper.getIconLabel(entry.action);
            item.route = profileActionRoute(entry.action);
            item.badgeCount = entry.badge;
        }
        options.navigationItems << item;
    }
    // Rebuild runs on each event, so the frame is set again only when something differs. An option
    // that can vary and is not compared here would not reach the frame by itself; the others set
    // above are constants.
    if (frameOptions().title != options.title || frameOptions().navigationItems != options.navigationItems
        || frameOptions().object != options.object || frameOptions().showAppBar)
        setFrameOptions(std::move(options));
}

// The entries are worked out anew at the tap, so one whose switch has been turned off meanwhile
// does nothing, as does an unknown route.
void ProfileScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String(kCreateBucketRoute)) {
        spawn(this, handleActionPressed(ActionType::Add));
        return;
    }
    for (const ProfilePlan::MenuEntry &entry : ProfilePlan::menuEntries(profileAccountFunctions(), *m_object))
        if (!entry.createBucket && profileActionRoute(entry.action) == route) {
            spawn(this, handleActionPressed(entry.action));
            return;
        }
}

// True means a page was pushed and the action is dealt with; on false the caller hands it to the
// holder.
bool ProfileScreen::pushForAction(ActionType type)
{
    const ObjectModelPtr object = m_object;
    if (type == ActionType::Add) {
        QVariantMap args;
        args[QStringLiteral("ParentID")] = object->objectID;
        args[QStringLiteral("ObjectTypeID")] = QString(ObjectTypes::ProfileItemBucket);
        args[QStringLiteral("TileID")] = ObjectViewBloc::kRootList;
        args[QStringLiteral("ObjectViewBloc")] = QVariant::fromValue<QObject *>(m_bloc.get());
        pushNamed(QString::fromLatin1(kCreateBucketRoute), args);
        return true;
    }
    if (type == ActionType::EditGeneralInfo || type == ActionType::EditContent) {
        pushNamed(QString::fromLatin1(kEditRoute), QVariantMap{{QStringLiteral("ObjectID"), object->objectID}});
        return true;
    }
    return false;
}

// The object is kept in a local because a rebuild during the wait can replace m_object. It is
// passed both as the sole target and as the row acted on.
QCoro::Task<> ProfileScreen::handleActionPressed(ActionType type)
{
    if (pushForAction(type)) co_return;
    const ObjectModelPtr object = m_object;
    const QList<ObjectModelPtr> targets(1, object);
    co_await m_bloc->swipeAction(this, type, targets, object);
}

} // namespace kx
