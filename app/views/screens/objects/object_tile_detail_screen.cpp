/*
 * Shows one tile of an object's board full screen: the tile's picture at the top, the objects on
 * it listed below, and editing entries for the board's owner. The board lives in an
 * ObjectViewBloc, either handed in or created and started here. Each event from its stream runs
 * rebuild(), which takes fresh copies of the tile and the board, replaces the picture, fills the
 * rows and sets the frame's title and menu. User actions such as deleting, reordering, pasting or
 * retitling go to the bloc, not to the widgets. The plan functions at the top hold the rules that
 * need no widget.
 */
#include "views/screens/objects/object_tile_detail_screen.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "models/tile_title.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/text_editor/text_editor.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/window_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kx {

namespace TileDetailPlan {

namespace {

// Reads the banner type from the tile's raw JSON. A missing banner, one that is not an object, or
// a type that is not a string gives an empty string, so callers compare without checking first.
QString tileDetailBannerType(const Tile &tile)
{
    const auto it = tile.raw.find("Banner");
    if (it == tile.raw.end() || !it->is_object()) return {};
    const auto type = it->find("Type");
    return type != it->end() && type->is_string() ? QString::fromStdString(type->get<std::string>()) : QString();
}

} // namespace

// A colour banner takes a quarter of the window and every other kind, a missing one included, a
// third: at a window height of 900 that is 225 against 300.
double headerHeight(int windowHeight, const Tile &tile)
{
    const bool colour = tileDetailBannerType(tile) == QLatin1String(TileBannerType::color);
    return double(windowHeight) / (colour ? 4 : 3);
}

// Both kinds of web banner start lower by kWebTileOffset; layoutHeader() takes the same amount off
// the picture's height, so its bottom edge stays at the header's.
double pictureOffset(const Tile &tile)
{
    const QString type = tileDetailBannerType(tile);
    return type == QLatin1String(TileBannerType::webThumbnail) || type == QLatin1String(TileBannerType::webView)
               ? kWebTileOffset
               : 0;
}

// The check for an empty id matters: without it, having no user would match an object whose owner
// id is empty too.
bool isMine(const ObjectModel &object, const QString &myId)
{
    return object.isMyProfile() || (!myId.isEmpty() && object.objectOwnerID == myId);
}

// Accepts a null object. The route strings serve as keys: rebuild() puts them into the menu and
// navigationItemTapped() looks a tapped one up in this same list, so an entry added here needs a
// case in that switch as well.
QList<EntryRow> entries(const ObjectModel *object, const QString &myId, bool tileOnBoard)
{
    if (!object || !tileOnBoard || !isMine(*object, myId)) return {};
    return {{Entry::EditTile, QStringLiteral("Edit tile"), QStringLiteral("tile:edit")},
            {Entry::EditTitle, QStringLiteral("Edit title"), QStringLiteral("tile:title")},
            {Entry::CreateBucket, QStringLiteral("Create bucket"), QStringLiteral("tile:bucket")}};
}

QString newBucketType(const ObjectModel &object)
{
    return object.objectTypeID == ObjectTypes::Profile ? QString(ObjectTypes::ProfileItemBucket)
                                                       : QString(ObjectTypes::Bucket);
}

// The owner is worth showing only on rows that come from elsewhere. A row whose parent or owner is
// the board's object itself would just repeat whose board this is.
bool rowShowsOwner(const ObjectModel &row, const QString &boardObjectId)
{
    return row.parentID != boardObjectId && row.objectOwnerID != boardObjectId;
}

} // namespace TileDetailPlan

namespace {

constexpr double kTileDetailRowAvatar = 24;

QString tileDetailMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

} // namespace

ObjectTileDetailScreen::ObjectTileDetailScreen(QString objectID, qint64 tileId, ObjectViewBloc *bloc, QWidget *parent)
    : FramedScreen(parent)
    , m_objectID(std::move(objectID))
    , m_tileId(tileId)
    , m_bloc(bloc)
{
    setObjectName(QStringLiteral("kxTileDetail"));
    // A bloc handed in is shared with whoever gave it and is neither started nor disposed here.
    // Only the one created here gets initState() below and dispose() in the destructor.
    if (!m_bloc) {
        m_ownBloc = std::make_unique<ObjectViewBloc>();
        m_bloc = m_ownBloc.get();
    }
    // With a shared bloc the board may be there already, so the tile is kept as it was on opening.
    // With a bloc of its own the screen has no tile yet, and rebuild() fills this in the first
    // time it finds one.
    if (TileView *board = m_bloc->tileView())
        if (const Tile *tile = board->tile(m_tileId)) m_openedTile = std::make_unique<Tile>(*tile);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("kxTileDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_refresh = new RefreshLoading(scroll, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setScrollArea(scroll);
    m_refresh->setRefreshable(true);
    outer->addWidget(m_refresh, 1);
    // The reload runs on its own and finishRefresh() does not wait for it. From there the loading
    // indicator follows the Loading events of the bloc's stream.
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        if (m_bloc) spawn(this, m_bloc->reload(true));
        m_refresh->finishRefresh();
    });

    m_content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the tile large on a grey ground, the back and menu buttons over its top.
    m_header = new QWidget(m_content);
    m_header->setObjectName(QStringLiteral("kxTileDetailHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    // The picture and the bar lie over each other: they follow the header's size by hand.
    m_header->installEventFilter(this);
    // The bar is a plain child of the header without a layout, so layoutHeader() has to place it
    // and raise it above the picture.
    m_bar = new QWidget(m_header);
    m_bar->setObjectName(QStringLiteral("kxTileDetailBar"));
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    QWidget *back = AppTheme::iconNavigateBeforeCircle(m_bar);
    back->setObjectName(QStringLiteral("kxTileDetailBack"));
    if (auto *button = qobject_cast<QToolButton *>(back))
        connect(button, &QToolButton::clicked, this, [this] {
            if (Navigator *n = Navigator::of(this); n && n->canPop()) n->pop();
        });
    barLayout->addWidget(back);
    barLayout->addStretch(1);
    QWidget *menu = AppTheme::iconMoreVerCircle(m_bar);
    menu->setObjectName(QStringLiteral("kxTileDetailMenu"));
    // The entries live in the frame's pull-out; a wide window shows them in its side menu instead.
    if (auto *button = qobject_cast<QToolButton *>(menu))
        connect(button, &QToolButton::clicked, this, [this] {
            if (WindowFrame *f = frame()) f->openEndDrawer();
        });
    barLayout->addWidget(menu);
    layout->addWidget(m_header);

    m_gone = new QLabel(KxLocalization::trans(this, QStringLiteral("This tile no longer exists")), m_content);
    m_gone->setObjectName(QStringLiteral("kxTileDetailGone"));
    m_gone->setTextFormat(Qt::PlainText);
    m_gone->setAlignment(Qt::AlignCenter);
    m_gone->setWordWrap(true);
    m_gone->hide();
    layout->addWidget(m_gone);

    auto *band = new QWidget(m_content);
    band->setObjectName(QStringLiteral("kxSeparatorBand"));
    band->setFixedHeight(SizeConfig::gapSmall);
    layout->addWidget(band);

    m_rows = new NamedObjectRows(this);
    ObjectListTileOptions rowOptions;
    rowOptions.showTime = true;
    rowOptions.showReactionInfo = true;
    rowOptions.showContentConversation = true;
    rowOptions.avatarSize = kTileDetailRowAvatar;
    m_list = new ListViewObject(m_rows, rowOptions, m_content);
    m_list->setObjectName(QStringLiteral("kxTileDetailList"));
    m_list->setMinimumHeight(int(TileDetailPlan::kToolbarHeight) * 4);
    m_list->setFeatureFlag([](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o); });
    // Evaluated per row with the board looked up anew. Until the board's object has loaded, the id
    // the screen was opened with stands in for it.
    m_list->setAvatarOwner([this](const ObjectModelPtr &row) {
        const ObjectModelPtr board = boardObject();
        return row && TileDetailPlan::rowShowsOwner(*row, board ? board->objectID : m_objectID);
    });
    QPointer<ObjectTileDetailScreen> self(this);
    // The handler is a coroutine that can outlive the screen. The bloc and the tile id are
    // therefore copied into locals before the first co_await, and after it only those locals are
    // used, never self.
    m_list->setActionHandler(
        [self](ActionType type, QList<ObjectModelPtr> selected, ObjectModelPtr row) -> QCoro::Task<> {
            if (!self || !self->m_bloc) co_return;
            QPointer<ObjectViewBloc> bloc = self->m_bloc;
            const qint64 tileId = self->m_tileId;
            const bool done = co_await bloc->swipeAction(self, type, selected, row);
            // A removal called off or refused leaves the tile as it is.
            if (type != ActionType::Delete || !done || !bloc) co_return;
            // Null entries in the selection are skipped. The ids are then taken off this tile in a
            // second call to the bloc, which only a completed delete reaches.
            QStringList ids;
            for (const auto &o : selected)
                if (o) ids << o->objectID;
            co_await bloc->deleteObjectsToTile(ids, tileId);
        });
    layout->addWidget(m_list, 1);
    scroll->setWidget(m_content);

    // One subscription drives the whole screen. The indicator runs while the latest event is
    // Loading, and any other event stops it.
    watch(m_bloc->stream(), [this](const ObjectActionEvent &event) {
        m_refresh->setLoading(event == ObjectActionEvent::Loading);
        rebuild();
    });
    if (m_ownBloc) spawn(this, m_bloc->initState(m_objectID, QLatin1String(ObjectViewBloc::kTileViewType)));
}

// Setting m_closed first keeps routeShown() from creating another paste target during teardown. A
// shared bloc is left running for its owner.
ObjectTileDetailScreen::~ObjectTileDetailScreen()
{
    m_closed = true;
    delete m_paste;
    if (m_ownBloc) m_ownBloc->dispose();
}

// Points to the screen's own copy, which the next rebuild() replaces, so callers must not keep it
// across bloc events. It is null while the tile is not on the board.
const Tile *ObjectTileDetailScreen::currentTile() const { return m_tile.get(); }

ObjectPasteTarget *ObjectTileDetailScreen::pasteTarget() const { return m_paste; }

ObjectViewBloc *ObjectTileDetailScreen::bloc() const { return m_bloc; }

// Null until the bloc has its view info; callers use that to tell a board still loading from a
// loaded one.
ObjectModelPtr ObjectTileDetailScreen::boardObject() const
{
    if (!m_bloc) return nullptr;
    const auto &view = m_bloc->viewInfo();
    return view ? view->object : nullptr;
}

// The paste target needs the route's name, so it is created here and not in the constructor. It is
// created once: later calls find it in place, and a closed screen gets none.
void ObjectTileDetailScreen::routeShown(const RoutePtr &route)
{
    if (m_paste || m_closed || !route) return;
    // Pastes offered on this page go into the board's object, onto this tile.
    m_paste = new ObjectPasteTarget(route->name(), this);
    const ObjectModelPtr object = boardObject();
    // If the board has not loaded yet, the id from the constructor is used, and rebuild() sets the
    // destination again once the object is known.
    m_paste->setDestination(object ? object->objectID : m_objectID, m_tileId);
    connect(m_paste, &ObjectPasteTarget::pastedDone, this, [this] {
        if (m_bloc) spawn(this, m_bloc->reload(true));
    });
}

// Only the last close ends pasting; an earlier one leaves the target in place.
void ObjectTileDetailScreen::routeClosed(const RoutePtr &route, bool last)
{
    Q_UNUSED(route);
    if (!last) return;
    m_closed = true;
    delete m_paste;
}

// Derives everything visible from the bloc's present state, so it can run after any event and in
// any order of events. It keeps no differences from the previous run except the tile first seen,
// which sizes the header.
void ObjectTileDetailScreen::rebuild()
{
    if (!m_bloc) return;
    const ObjectModelPtr object = boardObject();
    TileView *held = m_bloc->tileView();
    const Tile *onBoard = held ? held->tile(m_tileId) : nullptr;
    // Tile and board are copied so that the screen does not hold pointers into the bloc's board,
    // which may change between events.
    m_tile = onBoard ? std::make_unique<Tile>(*onBoard) : nullptr;
    if (m_tile && !m_openedTile) m_openedTile = std::make_unique<Tile>(*m_tile);
    m_board = held ? std::make_shared<TileView>(*held) : nullptr;

    // A tile removed elsewhere (another device, say) leaves only its notice.
    const bool loaded = object != nullptr;
    // A missing tile counts as gone only once the object has loaded. Before that the whole content
    // is hidden, so the notice does not flash up during loading.
    const bool gone = loaded && !m_tile;
    m_content->setVisible(loaded);
    m_header->setVisible(loaded && !gone);
    m_gone->setVisible(gone);
    if (m_paste && object) m_paste->setDestination(object->objectID, m_tileId);

    // The old picture goes before the new one is made, and the pointer is cleared because
    // layoutHeader() tests it. A new child lies on top of its siblings, hence the raise of the
    // bar, which keeps its buttons clickable.
    delete m_picture;
    m_picture = nullptr;
    if (loaded && m_tile && m_board) {
        m_picture = new ObjectTile(object->objectID, *m_board, *m_tile, true, {}, m_header);
        m_picture->setObjectName(QStringLiteral("kxTileDetailPicture"));
        m_picture->show();
        m_bar->raise();
    }
    layoutHeader();

    if (loaded && m_tile) {
        m_rows->setObjects(m_bloc->getTileObjectList(m_tile.get()));
    } else {
        m_rows->setObjects({});
    }
    const QString me = tileDetailMyId();
    const bool mine = object && TileDetailPlan::isMine(*object, me);
    QPointer<ObjectTileDetailScreen> self(this);
    // Decided anew on every rebuild: rows can be dragged only while the tile exists and the board
    // belongs to the user. Losing either takes the handler away again.
    if (mine && m_tile)
        m_list->setReorderHandler([self](int oldIndex, int newIndex) {
            if (!self || !self->m_bloc) return;
            QList<ObjectModelPtr> list;
            for (int i = 0; i < self->m_rows->rowCount(); ++i) list << self->m_rows->objectAt(i);
            // The list reports the target counted with the row still in place.
            const int target = newIndex > oldIndex ? newIndex - 1 : newIndex;
            spawn(self, self->m_bloc->handleReorderItems(list, oldIndex, target, self->m_tileId));
        });
    else
        m_list->setReorderHandler(nullptr);

    FrameOptions options;
    options.title = m_board && m_tile ? tileTitleOf(*m_board, m_tileId).text : QString();
    options.showAppBar = false;
    options.margin = QMargins();
    options.object = object;
    options.screen = SCREEN::OBJECT_VIEW;
    options.pageIndex = -999;
    ActionTypeHelper helper;
    for (const TileDetailPlan::EntryRow &row : TileDetailPlan::entries(object.get(), me, m_tile != nullptr)) {
        NavigationItem item;
        item.label = row.label;
        item.route = row.route;
        if (row.entry == TileDetailPlan::Entry::EditTile) item.icon = helper.getIconData(ActionType::Edit);
        if (row.entry == TileDetailPlan::Entry::EditTitle) item.icon = helper.getIconData(ActionType::EditName);
        if (row.entry == TileDetailPlan::Entry::CreateBucket) item.icon = MdiIcons::pail_plus_outline;
        options.navigationItems << item;
    }
    // The stream can fire often, so the frame is touched only when the title, the entries or the
    // object differ. The showAppBar test also lets the options through while the frame still has
    // its bar, even if the rest is equal.
    if (frameOptions().title != options.title || frameOptions().navigationItems != options.navigationItems
        || frameOptions().object != options.object || frameOptions().showAppBar)
        setFrameOptions(std::move(options));
}

// Called after a rebuild, when the screen is resized and when the header is resized. Setting the
// height here can resize the header and call this again through the event filter; that second pass
// works out the same height, so it ends there.
void ObjectTileDetailScreen::layoutHeader()
{
    if (!m_header) return;
    // The height follows the tile as first seen, so the header does not jump when the banner is
    // changed while the screen is open. A picture tile turned into a colour tile keeps its third
    // of the window; only the picture's offset follows the current tile.
    const Tile *sizing = m_openedTile ? m_openedTile.get() : m_tile.get();
    const int windowHeight = window() ? window()->height() : height();
    const double height = sizing ? TileDetailPlan::headerHeight(windowHeight, *sizing) : 0;
    m_header->setFixedHeight(int(std::round(height)));
    // Before the first layout pass the header may have no width, and the screen's own width is
    // used until it does.
    const int width = m_header->width() > 0 ? m_header->width() : this->width();
    m_bar->setGeometry(0, 0, width, int(TileDetailPlan::kToolbarHeight));
    if (m_picture && m_tile) {
        const int offset = int(std::round(TileDetailPlan::pictureOffset(*m_tile)));
        // The height is held at zero or above, since an offset larger than a very low header would
        // make it negative.
        m_picture->setGeometry(0, offset, width, std::max(0, m_header->height() - offset));
    }
    m_bar->raise();
}

void ObjectTileDetailScreen::resizeEvent(QResizeEvent *event)
{
    FramedScreen::resizeEvent(event);
    layoutHeader();
}

// The header gets its width from the layout, which can come after the screen's own resize event,
// so its own resize is watched too. The event is passed on, not consumed.
bool ObjectTileDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::Resize) layoutHeader();
    return FramedScreen::eventFilter(watched, event);
}

void ObjectTileDetailScreen::navigationItemTapped(const QString &route)
{
    const ObjectModelPtr object = boardObject();
    if (!object || !m_tile) return;
    // The entries are worked out again at the moment of the tap, so a route that is unknown or no
    // longer allowed for this user matches nothing and does nothing. The tile was checked just
    // above, hence the plain true.
    for (const TileDetailPlan::EntryRow &row : TileDetailPlan::entries(object.get(), tileDetailMyId(), true)) {
        if (row.route != route) continue;
        QVariantMap args;
        // The pushed screen receives this very bloc, so that it works on the same board as this
        // one.
        args[QStringLiteral("ObjectViewBloc")] = QVariant::fromValue<QObject *>(m_bloc.data());
        switch (row.entry) {
        case TileDetailPlan::Entry::EditTile:
            args[QStringLiteral("ObjectID")] = object->objectID;
            args[QStringLiteral("TileID")] = m_tileId;
            pushNamed(QString::fromLatin1(kTileEditRoute), args);
            return;
        case TileDetailPlan::Entry::EditTitle: spawn(this, editTitle()); return;
        case TileDetailPlan::Entry::CreateBucket:
            args[QStringLiteral("ParentID")] = object->objectID;
            args[QStringLiteral("ObjectTypeID")] = TileDetailPlan::newBucketType(*object);
            args[QStringLiteral("TileID")] = m_tileId;
            pushNamed(QString::fromLatin1(kCreateBucketRoute), args);
            return;
        }
    }
}

// Shows the current title in a full-window editor and saves the answer through the bloc. The new
// title comes back to the screen with the bloc's next event, not from here.
QCoro::Task<> ObjectTileDetailScreen::editTitle()
{
    QPointer<ObjectTileDetailScreen> self(this);
    if (!m_bloc || !m_bloc->tileView() || !m_bloc->tileView()->tile(m_tileId)) co_return;
    TileTitle title;
    try {
        title = tileTitleOf(*m_bloc->tileView(), m_tileId);
    } catch (const std::exception &) {
        title = TileTitle(); // an unreadable title starts afresh
    }
    auto *editor = new TextEditor(title.toEditor());
    editor->setObjectName(QStringLiteral("kxTileDetailTitleEditor"));
    // The dialog's answer is the editor's value. Closing it any other way gives an answer that
    // does not convert to that type, and the title is left untouched.
    connect(editor, &TextEditor::done, editor,
            [editor](const TextEditorValue &v) { closeDialog(editor, QVariant::fromValue(v)); });
    const QVariant answer = co_await showDialog(this, editor, DialogOptions::fullWindow(QStringLiteral("text_editor")));
    // The screen or the bloc may have gone while the editor was open. The test of self has to come
    // first, because m_bloc is a member of the screen.
    if (!self || !answer.canConvert<TextEditorValue>() || !m_bloc) co_return;
    co_await m_bloc->updateTileTitle(m_tileId, TileTitle::fromEditor(answer.value<TextEditorValue>()));
}

} // namespace kx
