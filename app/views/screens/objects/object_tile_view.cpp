/*
 * Shows an object's tile board as a scrolling page: a header with the board and the object's
 * details, then the conversation if there is one, then the root list. The plan functions at the
 * top work out sizes and decisions from plain values, and the view applies them. refresh() is the
 * way in for new data: it copies the holder's board, updates people and texts, fills the rows and
 * ends in layoutHeader(), which places the overlapping parts by hand. Scrolling and resizing lead
 * to updateCollapse(), which restyles the bar. Tile taps go through runBoardTileTap(), which
 * carries out the action or leaves opening the tile to the caller.
 */
#include "views/screens/objects/object_tile_view.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/framed_screen.h"
#include "views/screens/objects/object_channel_view.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/tile_view/tile_view_widget.h"
#include "views/widgets/web_view/webview_screen.h"
#include "views/window_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kx {

namespace TileBodyPlan {

// Cells are square and fill the window's width: 1200 pixels over 4 columns give 300. A board
// without columns gives 0 instead of dividing by zero.
double cellSide(int windowWidth, const TileView &board)
{
    return board.width > 0 ? double(windowWidth) / board.width : 0;
}

// The board's rows at cell size plus fixed room for the information and the toolbar. A board 4
// wide and 3 high in a 1200 pixel window takes 900 before the extras.
double headerHeight(int windowWidth, const TileView &board, bool hasDescription)
{
    return cellSide(windowWidth, board) * board.height + kHeaderExtra + kToolbarHeight
           + (hasDescription ? kDescriptionExtra : 0);
}

// The information starts kInfoOverlap above the board's lower edge. For a board without height the
// result is negative.
double infoTop(int windowWidth, const TileView &board)
{
    return cellSide(windowWidth, board) * board.height - kInfoOverlap;
}

// The share of the way until just the toolbar's height of the header is left, held between 0 and
// 1. With a range of 400, scrolling by 100 gives 0.25 and by 500 gives 1. A header no taller than
// the toolbar has no range, so it flips from 0 to 1 at the first scrolled pixel.
double collapseOf(double scrolled, double headerHeight)
{
    const double range = headerHeight - kToolbarHeight;
    if (range <= 0) return scrolled > 0 ? 1 : 0;
    return std::clamp(scrolled / range, 0.0, 1.0);
}

// Reads the tile's raw banner and turns its action code into a decision, without doing anything
// itself. Each early return of an untouched d means the default decision; a code that matches
// nothing known opens the tile.
TileTapDecision decideTileTap(const Tile &tile)
{
    TileTapDecision d;
    const auto it = tile.raw.find("Banner");
    if (it == tile.raw.end() || !it->is_object()) return d;
    TileBanner banner;
    try {
        banner = TileBanner::fromJson(*it);
    } catch (...) {
        return d; // a banner we cannot read is not acted on
    }
    const QString &type = banner.actionType;
    // An address typed in and a tunnel's address are both kept in targetUrl and open alike. With
    // an empty target neither returns here, and both end below with the default decision.
    if ((type == QLatin1String(TileActionCode::openUrl) || type == QLatin1String(TileActionCode::openTunnel))
        && !banner.targetUrl.isEmpty()) {
        d.action = TileTap::OpenUrl;
        d.url = banner.targetUrl;
        return d;
    }
    if (type == QLatin1String(TileActionCode::openObject) && banner.actions.is_array() && !banner.actions.empty()) {
        // The loop does not stop at a hit, so the last readable entry becomes the channel. Entries
        // that are not objects or fail to parse are passed over.
        for (const Json &entry : banner.actions) {
            if (!entry.is_object()) continue;
            try {
                d.channel = ObjectModel::fromJson(entry);
            } catch (...) {
                continue;
            }
        }
        // A list without one readable channel ends here and does not go on to open the tile.
        if (!d.channel) return d;
        d.action = TileTap::OpenChannel;
        if (!banner.openObjectOption.isEmpty()) d.options = ObjectViewOption::fromJsonString(banner.openObjectOption);
        return d;
    }
    // These codes must not fall back to opening the tile. openObject is absent, so a tile set to
    // open a channel but holding no list, or an empty one, opens as a tile.
    static const char *const kTileTapKnown[] = {TileActionCode::openUrl, TileActionCode::none,
                                                TileActionCode::responseAction, TileActionCode::openTunnel};
    bool known = false;
    for (const char *code : kTileTapKnown) known = known || type == QLatin1String(code);
    if (!known) {
        d.action = TileTap::OpenTile;
        return d;
    }
    // Without stored actions there is nothing to respond with, and the default decision stands.
    if (type == QLatin1String(TileActionCode::responseAction) && !banner.actions.is_null())
        d.action = TileTap::ResponseAction;
    return d;
}

// Offers nothing for objects that are not users and nothing for oneself. Another user gets call
// and chat at any time, and adding as a contact only until that has happened.
PersonButtons personButtons(const ObjectModel &object, const QString &myId, bool isContact)
{
    if (object.objectTypeID != ObjectTypes::User || object.objectID == myId) return {};
    return {true, true, !isContact};
}

// The owner is left out when it is me, when the object owns itself, or when the holder has not
// learned the owner yet.
bool showsOwner(const ObjectModel &object, const QString &myId, bool ownerKnown)
{
    return object.objectOwnerID != myId && object.objectOwnerID != object.objectID && ownerKnown;
}

// A row whose parent is the board's own object needs no owner's avatar; a row that comes from
// elsewhere does.
bool rowShowsOwner(const ObjectModel &row, const QString &objectId) { return row.parentID != objectId; }

} // namespace TileBodyPlan

namespace {

constexpr double kTileBodyAvatarSize = 48;
constexpr double kTileBodyOwnerSize = 20;
constexpr double kTileBodyRowAvatar = 24;

// Empty when nobody is signed in.
QString tileBodyMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

} // namespace

// Adds the object's conversation, if it has one, and the separator band in either case. The result
// is null without a conversation, so callers must check it; the widgets belong to content.
QWidget *addBoardConversation(const ObjectModelPtr &object, QWidget *content, QBoxLayout *layout)
{
    QWidget *conversation = nullptr;
    if (!object->contentConversationID.value_or(QString()).isEmpty()) {
        conversation = new ContentConversationView(object, true, std::nullopt, true, content);
        layout->addWidget(conversation);
    }
    auto *band = new QWidget(content);
    band->setObjectName(QStringLiteral("kxSeparatorBand"));
    band->setFixedHeight(SizeConfig::gapSmall);
    layout->addWidget(band);
    return conversation;
}

QToolButton *boardIconButton(const char *name, const IconData &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    setThemedIcon(b, icon, SizeConfig::icon);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// Builds the fixed parts once and leaves everything that depends on the data to refresh(), called
// at the end when all the widgets it touches exist. The holder is kept as a guarded pointer and
// may be null, so each use of it is checked.
ObjectTileView::ObjectTileView(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent)
    : QWidget(parent)
    , m_object(std::move(object))
    , m_bloc(bloc)
{
    setObjectName(QStringLiteral("kxObjectTileBody"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the board drawn read-only, the bar over its top and the
    // object's information over its lower part.
    m_header = new QWidget(content);
    m_header->setObjectName(QStringLiteral("kxTileHeader"));
    // The header's parts lie over each other: they follow its size by hand.
    m_header->installEventFilter(this);
    m_board = new TileViewWidget(m_header);
    m_board->setEditing(false);
    // Only the tile's id matters here; the position in the signal is dropped.
    connect(m_board, &TileViewWidget::tileTapped, this, [this](qint64 id, int, int) { tileTapped(id); });

    // The toolbar stays over the body's top while the board scrolls away under it.
    auto *bar = new QWidget(this);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("kxTileHeaderBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    QWidget *back = AppTheme::iconNavigateBeforeCircle(bar);
    if (auto *button = qobject_cast<QToolButton *>(back))
        connect(button, &QToolButton::clicked, this, [this] {
            if (Navigator *n = Navigator::of(this); n && n->canPop()) n->pop();
        });
    barLayout->addWidget(back);
    // The owner's avatar goes here (refresh): the holder may learn the owner only later.
    barLayout->addStretch(1);
    QWidget *menu = AppTheme::iconMoreVerCircle(bar);
    menu->setObjectName(QStringLiteral("kxTileHeaderMenu"));
    // The page's menu is the frame's pull-out; wide windows have none, and then it does nothing.
    if (auto *button = qobject_cast<QToolButton *>(menu))
        connect(button, &QToolButton::clicked, this, [this] {
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *screen = qobject_cast<FramedScreen *>(w)) {
                    if (WindowFrame *f = screen->frame()) f->openEndDrawer();
                    return;
                }
        });
    barLayout->addWidget(menu);
    // A first guess from the current width; layoutHeader() corrects it once the scroll area's own
    // width is known.
    bar->setGeometry(0, 0, width(), int(TileBodyPlan::kToolbarHeight));

    m_info = new QWidget(m_header);
    m_info->setObjectName(QStringLiteral("kxTileInfo"));
    auto *infoLayout = new QVBoxLayout(m_info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_avatar = new ObjectAvatar(m_object, kTileBodyAvatarSize, false, m_info);
    m_avatar->setObjectName(QStringLiteral("kxTileInfoAvatar"));
    m_avatar->setCustomTap(true);
    // m_object is read at the tap, so the picture opened belongs to the object of the latest
    // refresh.
    connect(m_avatar, &ObjectAvatar::tapped, this,
            [this] { DataHelper::navigateToViewFullObjectAvatar(this, m_object); });
    row->addWidget(m_avatar, 1, Qt::AlignHCenter);
    // The person buttons; which of them show follows the holder (refresh).
    m_persons = new QWidget(m_info);
    auto *persons = new QHBoxLayout(m_persons);
    persons->setContentsMargins(0, 0, 0, 0);
    // Shared by call and chat: the board's object is both the selection and the row the action is
    // for. Without a holder the click does nothing.
    auto action = [this](ActionType type) {
        if (m_bloc) spawn(this, m_bloc->swipeAction(this, type, {m_object}, m_object));
    };
    m_call = boardIconButton("kxTileCall", Icons::call, m_persons);
    connect(m_call, &QToolButton::clicked, this, [action] { action(ActionType::VideoCall); });
    persons->addWidget(m_call);
    m_chat = boardIconButton("kxTileChat", Icons::chat, m_persons);
    connect(m_chat, &QToolButton::clicked, this, [action] { action(ActionType::Chat); });
    persons->addWidget(m_chat);
    m_addContact = boardIconButton("kxTileAddContact", IconData{0xe7fe, IconFamily::Material}, m_persons);
    connect(m_addContact, &QToolButton::clicked, this, [this] {
        if (m_bloc) spawn(this, m_bloc->handleAddContact(m_object));
    });
    persons->addWidget(m_addContact);
    row->addWidget(m_persons, 1, Qt::AlignCenter);
    infoLayout->addLayout(row);
    m_name = new QLabel(m_info);
    m_name->setObjectName(QStringLiteral("kxTileInfoName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(m_name);
    m_description = new QLabel(m_info);
    m_description->setObjectName(QStringLiteral("kxTileInfoDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(m_description);
    layout->addWidget(m_header);

    m_conversation = addBoardConversation(m_object, content, layout);

    m_rows = new NamedObjectRows(this);
    ObjectListTileOptions tile;
    tile.showTime = true;
    tile.showReactionInfo = true;
    tile.showContentConversation = true;
    tile.avatarSize = kTileBodyRowAvatar;
    m_list = new ListViewObject(m_rows, tile, content);
    m_list->setObjectName(QStringLiteral("kxTileRootList"));
    // Keeps the list at least four toolbars high, however few rows it has.
    m_list->setMinimumHeight(int(TileBodyPlan::kToolbarHeight) * 4);
    m_list->setAvatarOwner(
        [this](const ObjectModelPtr &row) { return row && TileBodyPlan::rowShowsOwner(*row, m_object->objectID); });
    QPointer<ObjectTileView> self(this);
    // Runs the action through the holder, and after a completed removal also takes the objects off
    // the board's root list.
    m_list->setActionHandler(
        [self](ActionType type, QList<ObjectModelPtr> selected, ObjectModelPtr rowObject) -> QCoro::Task<> {
            if (!self || !self->m_bloc) co_return;
            // The view may be gone once the action has finished, while the holder lives on. With
            // its own guarded pointer the clean-up of the board below does not depend on the view.
            QPointer<ObjectViewBloc> bloc = self->m_bloc;
            const bool done = co_await bloc->swipeAction(self, type, selected, rowObject);
            // A removal called off or refused leaves the board as it is.
            if (type != ActionType::Delete || !done || !bloc) co_return;
            // The ids are gathered before the next wait, and empty entries in the selection are
            // left out.
            QStringList ids;
            for (const auto &o : selected)
                if (o) ids << o->objectID;
            co_await bloc->deleteObjectsToTile(ids, ObjectViewBloc::kRootList);
        });
    // Whether rows can be dragged is settled here once, from the object and the signed-in user at
    // construction; refresh() does not look at it again.
    const QString me = tileBodyMyId();
    if (m_object->isMyProfile() || m_object->objectOwnerID == me)
        m_list->setReorderHandler([this](int oldIndex, int newIndex) {
            if (!m_bloc) return;
            // The rows in their present order go along with the move, so the holder works on the
            // order the user saw.
            QList<ObjectModelPtr> list;
            for (int i = 0; i < m_rows->rowCount(); ++i) list << m_rows->objectAt(i);
            // The list reports the target counted with the row still in place.
            const int target = newIndex > oldIndex ? newIndex - 1 : newIndex;
            // Dragging row 1 behind row 3 is reported as 4 and becomes 3, because taking the row
            // out moves the later ones up. Dragging row 3 to place 1 is reported as 1 and stays 1.
            spawn(this, m_bloc->handleReorderItems(list, oldIndex, target, ObjectViewBloc::kRootList));
        });
    layout->addWidget(m_list, 1);
    scroll->setWidget(content);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ObjectTileView::updateCollapse);
    refresh(m_object);
}

ObjectTileView::~ObjectTileView() = default;

// Brings the page up to date with a new object or, given null, with the present one and whatever
// the holder has by now. layoutHeader() has to come last, as it measures by the new board and
// description.
void ObjectTileView::refresh(ObjectModelPtr object)
{
    if (object) m_object = std::move(object);
    TileView *held = m_bloc ? m_bloc->tileView() : nullptr;
    // The view keeps its own copy, so the board drawn and the board looked up on a tap stay the
    // same until the next refresh. Without a board in the holder an empty one takes its place,
    // which is why layoutHeader() can use m_tiles unchecked.
    m_tiles = std::make_shared<TileView>(held ? *held : TileView::createWithViewID(m_object->objectID));
    m_board->setObjectId(m_object->objectID);
    m_board->setTileView(m_tiles);
    m_avatar->setObject(m_object);
    refreshPeople();
    m_name->setText(DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name));
    m_description->setText(m_object->description);
    // The same test on the description decides the header's height, so a hidden line leaves no
    // gap.
    m_description->setVisible(!m_object->description.isEmpty());
    if (m_bloc) m_rows->setObjects(m_bloc->getTileObjectList());
    layoutHeader();
}

// Sets the owner's avatar in the bar and the three person buttons. Runs with each refresh, because
// the owner and the contact state can change after the page was built.
void ObjectTileView::refreshPeople()
{
    const QString me = tileBodyMyId();
    const auto &view = m_bloc ? m_bloc->viewInfo() : nullptr;
    const ObjectModelPtr owner = view ? view->ownerObject : nullptr;
    const bool ownerShown = TileBodyPlan::showsOwner(*m_object, me, owner != nullptr);
    // The avatar is made the first time an owner is to be shown and reused after that;
    // showsOwner() has already made sure that owner is not null.
    if (ownerShown && !m_ownerAvatar) {
        m_ownerAvatar = new ObjectAvatar(owner, kTileBodyOwnerSize, false, m_bar);
        m_ownerAvatar->setObjectName(QStringLiteral("kxTileOwnerAvatar"));
        // After the back button.
        static_cast<QHBoxLayout *>(m_bar->layout())->insertWidget(1, m_ownerAvatar);
    } else if (ownerShown) {
        m_ownerAvatar->setObject(owner);
    }
    // Hidden and not deleted, so a later refresh can bring it back with another owner.
    if (m_ownerAvatar) m_ownerAvatar->setVisible(ownerShown);

    const TileBodyPlan::PersonButtons shown =
        TileBodyPlan::personButtons(*m_object, me, DataHelper::isContact(*m_object));
    m_call->setVisible(shown.call);
    m_chat->setVisible(shown.chat);
    m_addContact->setVisible(shown.addContact);
}

// Places the board, the information and the bar by hand, since they overlap and no layout can do
// that. Needs m_tiles, so it must not run before the first refresh.
void ObjectTileView::layoutHeader()
{
    // The window's width, not the body's: the board's cells match the window.
    const int windowWidth = window() ? window()->width() : width();
    const double height = TileBodyPlan::headerHeight(windowWidth, *m_tiles, !m_object->description.isEmpty());
    // Rounded up so that no part of the last row is cut off: 1000 pixels over 3 columns make cells
    // of 333.33, and two rows need 667.
    m_header->setFixedHeight(int(std::ceil(height)));
    const double boardHeight = TileBodyPlan::cellSide(windowWidth, *m_tiles) * m_tiles->height;
    m_board->setGeometry(0, 0, m_header->width(), int(std::ceil(boardHeight)));
    const int top = int(TileBodyPlan::infoTop(windowWidth, *m_tiles));
    // From its top to the header's end, which leaves the overlap plus the fixed extras whatever
    // the board's size.
    m_info->setGeometry(0, top, m_header->width(), m_header->height() - top);
    m_info->raise();
    // The viewport's width leaves the scroll bar free. Before the first layout it can be 0, and
    // then the body's width stands in.
    const int barWidth = m_scroll->viewport()->width();
    m_bar->setGeometry(0, 0, barWidth > 0 ? barWidth : width(), int(TileBodyPlan::kToolbarHeight));
    m_bar->raise();
    // A new header height changes the scroll range, so the same scroll position can now mean
    // another state.
    updateCollapse();
}

// Works out how far the header has scrolled away and marks the bar once it is fully collapsed. The
// exact share is kept in m_collapse at each step.
void ObjectTileView::updateCollapse()
{
    const double next = TileBodyPlan::collapseOf(m_scroll->verticalScrollBar()->value(), m_header->height());
    const bool collapsed = next >= 1;
    m_collapse = next;
    // Restyling is left out unless the state flips, so ordinary scrolling costs little. A bar
    // never marked reads as false, which suits the start at the top.
    if (m_bar->property("kxCollapsed").toBool() == collapsed) return;
    m_bar->setProperty("kxCollapsed", collapsed);
    // The sheet gives a collapsed bar its own colour.
    m_bar->style()->unpolish(m_bar);
    m_bar->style()->polish(m_bar);
    m_bar->update();
}

void ObjectTileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

bool ObjectTileView::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout can change the header's width without a resize of this view.
    // layoutHeader() sets the header's height itself, but that height follows from the window and
    // the data, so the resize it causes settles instead of going round.
    if (watched == m_header && event->type() == QEvent::Resize) layoutHeader();
    return QWidget::eventFilter(watched, event);
}

// Carries out a tap on a tile and returns true only when the tile itself is to be opened, which is
// left to the caller. A missing board or an id without a tile gives false, as do the actions dealt
// with here.
bool runBoardTileTap(QWidget *context, const TileView *board, qint64 id, ObjectViewBloc *bloc, const QString &objectID)
{
    const Tile *tile = board ? board->tile(id) : nullptr;
    if (!tile) return false;
    const TileBodyPlan::TileTapDecision d = TileBodyPlan::decideTileTap(*tile);
    switch (d.action) {
    case TileBodyPlan::TileTap::OpenUrl: WebViewHelper::openWebView(context, d.url); break;
    case TileBodyPlan::TileTap::OpenChannel: ObjectChannelView::navigateToView(context, d.channel, d.options); break;
    case TileBodyPlan::TileTap::OpenTile: return true;
    case TileBodyPlan::TileTap::ResponseAction:
        // The response runs on after this function has returned, and without a holder it is left
        // out.
        if (bloc) spawn(context, bloc->triggerTileViewAction(context, objectID, *tile));
        break;
    case TileBodyPlan::TileTap::Nothing: break;
    }
    return false;
}

void ObjectTileView::tileTapped(qint64 id)
{
    // The id is looked up in the copy being shown, so it means the tile the user saw. Opening the
    // tile's page is up to whoever listens to the signal.
    if (runBoardTileTap(this, m_tiles.get(), id, m_bloc, m_object->objectID)) Q_EMIT openTileRequested(id);
}

} // namespace kx
