/*
 * Shows one object as a full page and picks the page body from a view type: the one asked for, or
 * else the object's own. The screen owns an ObjectViewBloc, which loads the view. Each event on
 * its stream runs rebuild, which updates the current body in place or makes a new one, then works
 * out the title, bar buttons and navigation entries. The functions in ObjectViewPlan make those
 * choices from plain data, so they hold no screen state. Taps on navigation entries and status
 * buttons meet in handleActionPressed. Closing disposes the holder and gives back the conversation
 * watch that start took.
 */
#include "views/screens/objects/object_view_screen.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/screens/profiles/object_profile_view.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_attributes_status.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/window_frame.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace ObjectViewPlan {

// An empty asked type counts as not asked. With asked "" and no viewTypeID on the object, the
// result is Routes::kDefaultViewType, so the caller does not get an empty string from a missing
// type.
QString viewTypeOf(const std::optional<QString> &asked, const ObjectModel &object)
{
    if (asked && !asked->isEmpty()) return *asked;
    const QString own = object.viewTypeID.value_or(QString());
    return own.isEmpty() ? QString::fromLatin1(Routes::kDefaultViewType) : own;
}

// Exact, case-sensitive comparison against the route constants. An unknown type is not an error:
// it falls through to Body::Default, the conversation body.
Body bodyOf(const QString &viewTypeID)
{
    static const std::pair<const char *, Body> kObjectViewBodies[] = {
        {Routes::kListViewType, Body::List},         {Routes::kMapViewType, Body::Map},
        {Routes::kCalendarViewType, Body::Calendar}, {Routes::kTileViewType, Body::Tile},
        {Routes::kProfileViewType, Body::Profile},   {Routes::kDetailViewType, Body::Detail},
    };
    for (const auto &[type, body] : kObjectViewBodies)
        if (viewTypeID == QLatin1String(type)) return body;
    return Body::Default;
}

// Map, Calendar, Tile and Profile get no app bar. barActions asks this too and then makes no
// buttons, so a new body kind has to be decided here for both.
bool hasAppBar(Body body) { return body == Body::Default || body == Body::Detail || body == Body::List; }

// Outside Detail the title is the object's own name and avatar. In Detail some types borrow the
// avatar or name of a related object from the view. The view may be null before the holder has
// loaded, so each of those cases has to work without it.
Title titleOf(Body body, const ObjectModel &object, const ObjectViewInfo *view)
{
    Title t;
    t.text = DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name);
    const auto self = std::make_shared<ObjectModel>(object);
    if (body != Body::Detail) {
        t.avatar = self;
        t.ownerOverlay = true;
        return t;
    }
    const ObjectModelPtr owner = view ? view->ownerObject : nullptr;
    auto ownerName = [](const ObjectModelPtr &o) {
        return DataHelper::getDisplayName(o->objectID, o->objectTypeID, o->name);
    };
    if (object.objectTypeID == ObjectTypes::ProfileItemBucket) {
        if (view && view->parentObject) {
            t.avatar = view->parentObject;
            t.ownerOverlay = true;
        }
        // The owner's name only fills in for an empty display name here, whereas events and moment
        // buckets below replace the object's own name whenever the owner is known.
        if (t.text.isEmpty())
            t.text = (owner ? ownerName(owner) : QStringLiteral("You")) + QStringLiteral(" 's profile item");
    } else if (object.objectTypeID == ObjectTypes::MomentBucket || object.objectTypeID == ObjectTypes::Event) {
        // Without an owner the object keeps its own display name and has no avatar. With an owner
        // shown as "Shop", an event is titled "Shop 's Event" and a moment bucket "Shop 's Feed",
        // even if the object is named.
        if (owner) {
            t.avatar = owner;
            t.ownerOverlay = true;
            t.text = ownerName(owner)
                     + (object.objectTypeID == ObjectTypes::Event ? QStringLiteral(" 's Event")
                                                                  : QStringLiteral(" 's Feed"));
        }
    } else if (object.objectTypeID == ObjectTypes::UserGroup) {
        // The avatar comes from the loaded view and not from the object passed in, so a group has
        // none until the view holds its object.
        if (view && view->object) t.avatar = view->object;
    }
    return t;
}

// Keeps the order of allActionTypes, which sets the order of both the status bar buttons and the
// navigation entries.
QList<ActionType> actionTypes(const ObjectModel &object)
{
    QList<ActionType> out;
    for (ActionType type : allActionTypes())
        if (ItemFeatureFlag::enableActionType(type, object)) out << type;
    return out;
}

// Looks at the object's own viewTypeID, not at the type the page was asked for: a list object
// opened as a tile board does not get the entry. The check for an empty myId matters when nobody
// is signed in, because an empty id would otherwise equal an empty owner id.
bool offersCreateBucket(const ObjectModel &object, const QString &myId)
{
    return object.viewTypeID.value_or(QString()) == QLatin1String(Routes::kTileViewType) && !myId.isEmpty()
           && object.objectOwnerID == myId;
}

// A bucket made on my own user object is a profile item; under any other object, or with no user
// signed in, it is a ForeignBucket.
QString newBucketType(const ObjectModel &object, const QString &myId)
{
    return !myId.isEmpty() && object.objectID == myId ? QString(ObjectTypes::ProfileItemBucket)
                                                      : QString(ObjectTypes::ForeignBucket);
}

// Tells handleActionPressed what to update after a deletion. A list name means the object is taken
// out of that stored list and the list's screen is notified; an empty name means an object view is
// told to reload instead.
DeleteFollowUp deleteFollowUp(const ObjectModel &object)
{
    if (object.objectTypeID == ObjectTypes::MomentBucket) return {QStringLiteral("MOMENT_LIST"), SCREEN::MOMENT_LIST};
    if (object.objectTypeID == ObjectTypes::BucketTemplate)
        return {QStringLiteral("BUCKET_TEMPLATE_LIST"), SCREEN::BUCKET_TEMPLATE_LIST};
    if (object.objectTypeID == ObjectTypes::ChatTemplate)
        return {QStringLiteral("TEMPLATE_LIST"), SCREEN::TEMPLATE_LIST};
    return {QString(), SCREEN::UN_KNOWN, true};
}

} // namespace ObjectViewPlan

namespace {

using ObjectViewPlan::Body;

constexpr double kObjectViewAvatarSize = 48;
constexpr IconData kObjectViewPersonAdd{0xe7fe, IconFamily::Material};
constexpr double kObjectViewOwnerSize = 16;

// Empty when there is no user. Callers that compare it for equality must rule out the empty string
// first.
QString objectViewMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

QLabel *objectViewLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The texts come from object data. By default QLabel guesses the format, and a name containing
    // tags would be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Avatar, name and tag line over the content conversation.
// Members of a group its owner may edit can be deleted from the list.
bool objectViewGroupEditable(const ObjectModel &object)
{
    return object.objectTypeID == ObjectTypes::UserGroup && object.isAccessRoleEditable();
}

// Builds a static page from the object as it is now. Nothing in it is refreshed later, so rebuild
// makes a new one when the holder delivers another object instance.
QWidget *objectViewDetailBody(const ObjectModelPtr &object, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("kxObjectDetail"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(SizeConfig::gapSmall);
    auto *avatar = new ObjectAvatar(object, kObjectViewAvatarSize, false, content);
    avatar->setCustomTap(true);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel *name = objectViewLabel(DataHelper::getDisplayName(object->objectID, object->objectTypeID, object->name),
                                   "kxObjectDetailName", content);
    layout->addWidget(name);
    if (!object->description.isEmpty()) {
        auto *description =
            new HashTaggableText(object->description, Qt::AlignHCenter, SizeConfig::fontCaption, 1, content);
        description->setObjectName(QStringLiteral("kxObjectDetailDescription"));
        layout->addWidget(description);
    }
    if (!object->contentConversationID.value_or(QString()).isEmpty())
        layout->addWidget(new ContentConversationView(object, true, std::nullopt, true, content), 1);
    layout->addStretch();
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// A null object is replaced by an empty one, so m_opened and m_object can be read without null
// checks. m_opened stays as the fallback for as long as the holder has no object, and m_askedType
// keeps overriding the object's own view type for the life of the screen.
ObjectViewScreen::ObjectViewScreen(ObjectModelPtr object, std::optional<QString> viewTypeID, QWidget *parent)
    : FramedScreen(parent)
    , m_opened(object ? std::move(object) : ObjectModel::empty(QString()))
    , m_object(m_opened)
    , m_askedType(std::move(viewTypeID))
    , m_bloc(std::make_unique<ObjectViewBloc>())
    , m_debounce(new DebounceTimer(2, this))
{
    setObjectName(QStringLiteral("kxObjectView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bodyHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(m_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_refresh = new RefreshLoading(m_bodyHost, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setRefreshable(true);
    m_refresh->setMinimumHeight(200);
    layout->addWidget(m_refresh, 1);
    // The pull indicator ends at once, before the reload has run. From then on progress is shown
    // by setLoading, driven by the holder's Loading event.
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        reloadSoon();
        m_refresh->finishRefresh();
    });
    // Started first: the holder takes the stored view at once, so the first build below shows it
    // while the server is asked.
    spawn(this, start());
    // Every event rebuilds, whatever its kind; only the loading state depends on which event it
    // is. Any other event therefore also clears the indicator.
    watch(m_bloc->stream(), [this](const ObjectActionEvent &event) {
        m_refresh->setLoading(event == ObjectActionEvent::Loading);
        rebuild();
    });
}

ObjectViewScreen::~ObjectViewScreen() { close(); }

// Runs from routeClosed and again from the destructor. Clearing m_watchedID makes sure the watch
// is released once for the one acquire, and m_closed stops start and takePastes from setting
// things up again after the page has closed.
void ObjectViewScreen::close()
{
    m_bloc->dispose();
    m_closed = true;
    // A closed screen takes no more pastes.
    delete m_paste;
    if (!m_watchedID.isEmpty()) ConversationWatch::instance().release(m_watchedID);
    m_watchedID.clear();
}

// A watched id means start has got past its wait. Before that start calls takePastes itself;
// afterwards this is a second chance for a page whose route was not found then.
void ObjectViewScreen::routeShown(const RoutePtr &route)
{
    Q_UNUSED(route);
    if (!m_watchedID.isEmpty()) takePastes();
}

void ObjectViewScreen::routeClosed(const RoutePtr &route, bool last)
{
    Q_UNUSED(route);
    if (last) close();
}

QCoro::Task<> ObjectViewScreen::start()
{
    QPointer<ObjectViewScreen> self(this);
    const QString type = ObjectViewPlan::viewTypeOf(m_askedType, *m_opened);
    co_await m_bloc->initState(m_opened->objectID, type);
    // The screen may have been destroyed or closed during the wait. Going on would acquire a watch
    // that close, already run, could no longer release.
    if (!self || m_closed) co_return;
    const auto &view = m_bloc->viewInfo();
    // The loaded object's id wins over the opened one. It is stored in m_watchedID because the
    // release must name the same id that was acquired, even if m_object changes later.
    const QString id = view && view->object ? view->object->objectID : m_opened->objectID;
    takePastes();
    // Shared with every other screen on the id: the server stops only when the last one closes.
    if (!id.isEmpty()) {
        ConversationWatch::instance().acquire(id);
        m_watchedID = id;
    }
    Q_EMIT started();
}

ObjectPasteTarget *ObjectViewScreen::pasteTarget() const { return m_paste; }

// Does nothing when a paste target exists or the page is closed, so it may be called repeatedly.
// The route is the one whose widget is this screen or contains it; if several match, the last in
// the navigator's list is used. With no match no target is made and a later call can try again.
void ObjectViewScreen::takePastes()
{
    if (m_paste || m_closed) return;
    // Pastes come from the route this screen is shown on.
    Navigator *navigator = Registry::instance().navigatorOf(this);
    QString routeName;
    for (const RoutePtr &route : navigator ? navigator->routes() : QList<RoutePtr>())
        if (route->widget() && (route->widget() == this || route->widget()->isAncestorOf(this)))
            routeName = route->name();
    if (routeName.isEmpty()) return;
    m_paste = new ObjectPasteTarget(routeName, this);
    m_paste->setDestination(m_object->objectID, ObjectViewBloc::kRootList);
    connect(m_paste, &ObjectPasteTarget::pastedDone, this, &ObjectViewScreen::reloadSoon);
}

// Pull-to-refresh and finished pastes share this one debounce timer.
void ObjectViewScreen::reloadSoon()
{
    m_debounce->run([this] { spawn(this, m_bloc->reload(true)); });
}

// Brings the whole page in line with the holder. The order matters: m_object and m_body are set
// first because makeBody, barActions and navigationItems read them.
void ObjectViewScreen::rebuild()
{
    const auto &view = m_bloc->viewInfo();
    m_object = view && view->object ? view->object : m_opened;
    // Worked out again on each run, because the loaded object can have another view type than the
    // opened one. Without an asked type the body may then change after loading.
    const Body body = ObjectViewPlan::bodyOf(ObjectViewPlan::viewTypeOf(m_askedType, *m_object));
    // The bodies read the holder themselves; they are made again only when what they show changes kind.
    const bool listShape = body == Body::List && (m_listRows != nullptr) == m_bloc->subObjects().isEmpty();
    // A reload brings a fresh copy of the same object: the list, map and board take it in place, so the
    // stored page shown first keeps its scroll position.
    const bool freshCopy =
        m_bodyObject && m_bodyObject != m_object && m_bodyObject->objectID == m_object->objectID
        && (body == Body::Map || body == Body::Tile
            || (body == Body::List && objectViewGroupEditable(*m_bodyObject) == objectViewGroupEditable(*m_object)));
    // Example: a reload gives a tile object with the same id in a new instance. freshCopy is true,
    // so the board is kept and refreshed below. For Detail, Default or Profile the same reload
    // makes a new body, as freshCopy covers only Map, Tile and List.
    const bool remake = !m_bodyWidget || body != m_body || (m_bodyObject != m_object && !freshCopy) || listShape;
    m_body = body;
    m_bodyObject = m_object;
    if (remake) {
        // The rows are a child of the old list and go with it. The pointer is dropped first, and
        // makeBody sets it again only for a list with members.
        m_listRows = nullptr;
        QWidget *next = makeBody(body);
        // Deferred deletion, so a rebuild started from within one of the old body's own handlers
        // does not destroy it while that handler is still running.
        if (m_bodyWidget) m_bodyWidget->deleteLater();
        m_bodyWidget = next;
        m_bodyHost->layout()->addWidget(next);
    } else if (m_listRows) {
        m_listRows->setObjects(m_bloc->subObjects());
    } else if (auto *tiles = qobject_cast<ObjectTileView *>(m_bodyWidget.data())) {
        tiles->refresh(m_object);
    } else if (auto *profile = qobject_cast<ObjectProfileView *>(m_bodyWidget.data())) {
        profile->refresh(m_object);
    } else if (auto *mapView = qobject_cast<ObjectMapView *>(m_bodyWidget.data())) {
        mapView->setObjects(m_bloc->subObjects(), false);
    }

    // The object may have changed since the target was made, so pastes are pointed at the current
    // id.
    if (m_paste) m_paste->setDestination(m_object->objectID, ObjectViewBloc::kRootList);
    const ObjectViewPlan::Title title = ObjectViewPlan::titleOf(body, *m_object, view.get());
    FrameOptions options;
    options.title = title.text;
    options.titleAvatar = title.avatar;
    options.titleAvatarOwner = title.ownerOverlay;
    options.showAppBar = ObjectViewPlan::hasAppBar(body);
    options.margin = QMargins();
    options.navigationItems = navigationItems();
    options.object = view ? view->object : nullptr;
    options.screen = SCREEN::OBJECT_VIEW;
    options.showBottomBar = true;
    options.pageIndex = -999;
    for (QWidget *w : barActions()) options.appBarActions << w;
    // barActions makes new widgets on each run, so comparing pointers would always report a
    // change. The object names stand for the buttons instead, which means a new button needs a
    // name of its own.
    auto names = [](const QList<QPointer<QWidget>> &actions) {
        QStringList out;
        for (const auto &w : actions) out << (w ? w->objectName() : QString());
        return out;
    };
    if (!m_built || frameOptions().title != options.title || frameOptions().showAppBar != options.showAppBar
        || frameOptions().titleAvatar != options.titleAvatar
        || frameOptions().titleAvatarOwner != options.titleAvatarOwner
        || frameOptions().navigationItems != options.navigationItems
        || names(frameOptions().appBarActions) != names(options.appBarActions))
        setFrameOptions(std::move(options));
    else
        for (QWidget *w : options.appBarActions) w->deleteLater();
    m_built = true;
}

// Makes the widget for m_object with m_bodyHost as parent; rebuild adds it to the layout. Bodies
// that return early skip the default body, which is built after the switch.
QWidget *ObjectViewScreen::makeBody(Body body)
{
    QWidget *parent = m_bodyHost;
    switch (body) {
    case Body::List: {
        const QList<ObjectModelPtr> members = m_bloc->subObjects();
        if (members.isEmpty())
            return objectViewLabel(KxLocalization::trans(this, QStringLiteral("No data")), "kxObjectListEmpty", parent);
        auto *rows = new NamedObjectRows(parent);
        rows->setObjects(members);
        m_listRows = rows;
        ObjectListTileOptions tile;
        tile.showTime = true;
        tile.showReactionInfo = true;
        tile.customTap = true; // a member is not opened from here
        auto *list = new ListViewObject(rows, tile, parent);
        // The list takes over the rows, so deleting the body frees both and the rows last as long
        // as the list that reads them.
        rows->setParent(list);
        list->setObjectName(QStringLiteral("kxObjectListBody"));
        const ObjectModelPtr shown = m_object;
        // Members made under the shown object or by it carry no owner mark.
        list->setAvatarOwner([id = shown->objectID](const ObjectModelPtr &member) {
            return member && ProfilePlan::rowShowsOwner(*member, id);
        });
        // The flag and action handlers below capture this value once. That is why rebuild keeps a
        // list for a fresh copy only while the group's editability is unchanged.
        const bool editableGroup = objectViewGroupEditable(*shown);
        list->setFeatureFlag([editableGroup](const ObjectModel &member) {
            ItemFeatureFlag flag = ItemFeatureFlag::fromObject(member);
            if (editableGroup) flag.canDelete = true;
            return flag;
        });
        QPointer<ObjectViewScreen> self(this);
        // In an editable group Delete takes the selected members out of the group. Everything
        // else, including Delete in other lists, goes to the holder's swipeAction. The handler can
        // be called after the screen is gone, hence the guarded pointer.
        list->setActionHandler([self, shown, editableGroup](ActionType action, QList<ObjectModelPtr> selected,
                                                            ObjectModelPtr row) -> QCoro::Task<> {
            if (!self) co_return;
            if (action == ActionType::Delete && editableGroup)
                co_await self->m_bloc->removeMemberFromUserGroup(shown->objectID, selected);
            else
                co_await self->m_bloc->swipeAction(self, action, selected, row);
        });
        return list;
    }
    case Body::Map: {
        auto *mapView = new ObjectMapView(parent);
        mapView->setObjects(m_bloc->subObjects(), false);
        return mapView;
    }
    case Body::Calendar: return objectViewLabel(QStringLiteral("ObjectCalendarView"), "kxObjectCalendar", parent);
    case Body::Tile: {
        // The board gets the holder without owning it. On destruction m_bloc goes before the child
        // widgets, and the board's QPointer to it is null by then.
        auto *tiles = new ObjectTileView(m_object, m_bloc.get(), parent);
        connect(tiles, &ObjectTileView::openTileRequested, this, &ObjectViewScreen::openTile);
        return tiles;
    }
    case Body::Profile: {
        auto *profile = new ObjectProfileView(m_object, m_bloc.get(), parent);
        connect(profile, &ObjectProfileView::openTileRequested, this, &ObjectViewScreen::openTile);
        return profile;
    }
    case Body::Detail: return objectViewDetailBody(m_object, parent);
    case Body::Default: break;
    }
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("kxObjectDefaultBody"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a conversation the body is an empty box, and the status bar is left out as well.
    if (m_object->contentConversationID.value_or(QString()).isEmpty()) return box;
    layout->addWidget(new ContentConversationView(m_object, true, std::nullopt, true, box), 1);
    auto *bar = new QWidget(box);
    bar->setObjectName(QStringLiteral("kxObjectStatusBar"));
    auto *barLayout = new QHBoxLayout(bar);
    auto *status = new ObjectAttributesStatus(m_object, ObjectStatus::kDefaultIconSize, bar);
    status->setActionTypes(ObjectViewPlan::actionTypes(*m_object));
    connect(status, &ObjectAttributesStatus::actionPressed, this,
            [this](ActionType type) { spawn(this, handleActionPressed(type)); });
    barLayout->addWidget(status);
    layout->addWidget(bar);
    return box;
}

// The holder travels in the route arguments as a bare pointer; m_bloc remains its owner.
void ObjectViewScreen::openTile(qint64 tileId)
{
    // The tile page works on this page's holder: its edits show here at once.
    pushNamed(QString::fromLatin1(kTileRoute),
              QVariantMap{{QStringLiteral("ObjectID"), m_object->objectID},
                          {QStringLiteral("TileID"), tileId},
                          {QStringLiteral("ObjectViewBloc"), QVariant::fromValue<QObject *>(m_bloc.get())}});
}

// The widgets are made without a parent on each call, so the caller must hand them to the frame or
// delete them.
QList<QWidget *> ObjectViewScreen::barActions()
{
    QList<QWidget *> out;
    if (!ObjectViewPlan::hasAppBar(m_body)) return out;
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
    const auto &view = m_bloc->viewInfo();
    const QString me = objectViewMyId();
    // The owner's avatar appears only on the default body, for an object that is not mine, and
    // once the holder knows the owner.
    if (m_body == Body::Default && m_object->objectOwnerID != me && view && view->ownerObject) {
        auto *owner = new ObjectAvatar(view->ownerObject, kObjectViewOwnerSize, true);
        owner->setObjectName(QStringLiteral("kxObjectViewOwner"));
        owner->setCustomTap(true);
        out << owner;
    }
    if (m_object->objectTypeID == ObjectTypes::UserGroup && m_object->isAccessRoleEditable()) {
        QToolButton *add = button("kxObjectViewAddMember", kObjectViewPersonAdd);
        connect(add, &QToolButton::clicked, this, [this] { spawn(this, addMembers()); });
        out << add;
    }
    if (!DataHelper::isObjectList(*m_object)) {
        QToolButton *menu = button("kxObjectViewMenu", Icons::more_vert);
        connect(menu, &QToolButton::clicked, this, [this] {
            // The frame is looked up at the moment of the click, and without one the click does
            // nothing.
            if (WindowFrame *f = frame()) f->openEndDrawer();
        });
        out << menu;
    }
    return out;
}

NavigationItems ObjectViewScreen::navigationItems() const
{
    NavigationItems items;
    ActionTypeHelper helper;
    for (ActionType type : ObjectViewPlan::actionTypes(*m_object)) {
        NavigationItem item;
        try {
            item.icon = helper.getIconData(type);
        } catch (...) {
            continue; // an action without an icon row has no entry
        }
        item.label = helper.getIconLabel(type);
        // navigationItemTapped builds the same "action:" string to find the type again, so prefix
        // and name must be formed alike in both places.
        item.route = QStringLiteral("action:") + actionTypeName(type);
        if (type == ActionType::Reactions)
            item.badgeCount =
                int(m_object->likeCount + m_object->dislikeCount + m_object->viewCount + m_object->commentCount);
        if (type == ActionType::TagLabel) item.tagId = m_object->tag;
        items << item;
    }
    if (ObjectViewPlan::offersCreateBucket(*m_object, objectViewMyId())) {
        NavigationItem create;
        create.icon = MdiIcons::pail_plus_outline;
        create.label = QStringLiteral("Create bucket");
        create.route = QString::fromLatin1(kCreateBucketRoute);
        items << create;
    }
    return items;
}

// The create entry has its own route but runs as ActionType::Add. A route that matches no action
// is ignored.
void ObjectViewScreen::navigationItemTapped(const QString &route)
{
    if (route == QLatin1String(kCreateBucketRoute)) {
        spawn(this, handleActionPressed(ActionType::Add));
        return;
    }
    for (ActionType type : allActionTypes())
        if (QStringLiteral("action:") + actionTypeName(type) == route) {
            spawn(this, handleActionPressed(type));
            return;
        }
}

// Add and Edit only open another route, and other types except Delete go straight to the holder.
// Delete goes through confirmation, the request, a check of the result, the follow-up and closing
// the page.
QCoro::Task<> ObjectViewScreen::handleActionPressed(ActionType type)
{
    QPointer<ObjectViewScreen> self(this);
    // Held by value because a rebuild during one of the waits can replace m_object; the steps
    // after a wait must still concern the object that was pressed.
    const ObjectModelPtr object = m_object;
    const QList<ObjectModelPtr> targets(1, object);
    const QString me = objectViewMyId();
    if (type == ActionType::Add) {
        QVariantMap args;
        args[QStringLiteral("ParentID")] = object->objectID;
        args[QStringLiteral("ObjectTypeID")] = ObjectViewPlan::newBucketType(*object, me);
        args[QStringLiteral("TileID")] = -1;
        args[QStringLiteral("ObjectViewBloc")] = QVariant::fromValue<QObject *>(m_bloc.get());
        pushNamed(QString::fromLatin1(kCreateBucketRoute), args);
        co_return;
    }
    if (type == ActionType::Edit) {
        const auto &view = m_bloc->viewInfo();
        QVariantMap args;
        args[QStringLiteral("ObjectID")] = object->objectID;
        // Either source is enough: the object's own feature flag or the loaded view's editable
        // state.
        args[QStringLiteral("Editable")] =
            ItemFeatureFlag::enableActionType(ActionType::Edit, *object) || (view && view->isEditable());
        pushNamed(QString::fromLatin1(kEditRoute), args);
        co_return;
    }
    if (type != ActionType::Delete) {
        co_await m_bloc->swipeAction(this, type, targets, object);
        co_return;
    }
    // Only the owner is asked here. A dialog that returns no answer counts as a refusal.
    if (object->objectOwnerID == me) {
        const std::optional<bool> ok = co_await AlertHelper::showDialogConfirm(
            this, QStringLiteral("Delete"), QStringLiteral("Are you sure you want to delete this item?"));
        if (!self || !ok.value_or(false)) co_return;
    }
    // A QCoro task starts running when it is created, so the request is already under way when
    // loading is shown; the wait for its result comes after.
    auto task = m_bloc->swipeAction(this, type, targets, object);
    m_bloc->showLoading();
    co_await std::move(task);
    if (!self) co_return;
    // Only a deletion the server took changes the lists and closes the page.
    if (Registry::instance().objects().exist(object->objectID)) {
        m_bloc->stopLoading();
        co_return;
    }
    const ObjectViewPlan::DeleteFollowUp next = ObjectViewPlan::deleteFollowUp(*object);
    if (!next.listName.isEmpty()) {
        co_await Registry::instance().objects().removeObjectInObjectList(targets, next.listName);
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyListChanged, parseScreenId(next.screen));
    } else {
        const auto &view = m_bloc->viewInfo();
        // The parent object is sent along when the view knows it; otherwise the notification
        // carries an empty value.
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyReloadObjectView,
                                                 view && view->parentObject ? ChangeValue(view->parentObject)
                                                                            : ChangeValue());
    }
    // Updating the stored list is another wait and the notifications reach other code, so the
    // screen is checked again before it is used to find the navigator.
    if (!self) co_return;
    if (Navigator *navigator = Navigator::of(this)) navigator->pop();
}

QCoro::Task<> ObjectViewScreen::addMembers()
{
    QPointer<ObjectViewScreen> self(this);
    // Kept across the dialog so that the contacts go to the group for which it was opened, even if
    // a rebuild replaces m_object meanwhile.
    const ObjectModelPtr group = m_object;
    const auto picked = co_await AttachmentEditors::instance().chooseContacts(this, QStringLiteral("Add members"));
    // An empty choice ends here without a request. Null entries among the picked contacts are
    // skipped below.
    if (!self || picked.empty()) co_return;
    QStringList ids;
    for (const auto &o : picked)
        if (o) ids << o->objectID;
    co_await m_bloc->addMemberToUserGroup(group->objectID, ids);
}

} // namespace kx
