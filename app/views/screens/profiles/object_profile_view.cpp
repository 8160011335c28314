/*
 * Lays out an object's profile page: a tile board as header with the person block over it, then
 * the conversation and the list of placed objects. The constructor builds the widgets once;
 * refresh copies the holder's state into them and ends in layoutHeader, which sizes the header and
 * passes on to fitList and placeBar. Two scroll bars work together, the page's and the list's, and
 * placeBar reads both to position header and bar. Whether the window has a side menu decides
 * between a pinned header, which a wheel pull can stretch, and a floating one. The ProfilePlan
 * functions hold the arithmetic and touch no widgets.
 */
#include "views/screens/profiles/object_profile_view.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/framed_screen.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/tile_view/tile_view_widget.h"
#include "views/widgets/web_view/webview_screen.h"
#include "views/window_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kx {

namespace ProfilePlan {

// Returns a copy, so the view works on its own board object and picks up a new one from the holder
// at the next refresh.
TileView boardOf(const TileView *held, const ObjectModel &object)
{
    if (held) return *held;
    TileView empty = TileView::createWithViewID(object.objectID);
    empty.width = TileView::kDefaultColumns;
    empty.height = 2;
    return empty;
}

// Cells are square: the width is shared among the columns and multiplied by the rows. At 400 wide,
// a board of 4 columns and 2 rows is 400 / 4 * 2 = 200 high. A board without columns gets height 0
// instead of a division by zero.
double boardHeight(double width, const TileView &board)
{
    return board.width > 0 ? width / board.width * board.height : 0;
}

// With a board 200 high, no description and no web address this gives 200 + 31.25 + 56 + 20 =
// 307.25; with both lines it is 347.25. The two flags must match what refresh shows in the person
// block, or the block gets too much or too little room.
double headerHeight(double width, const TileView &board, bool hasDescription, bool hasDomain)
{
    return boardHeight(width, board) + kHeaderExtra + kToolbarHeight + (hasDescription ? kLineExtra : 0)
           + (hasDomain ? kLineExtra : 0) + kLineExtra;
}

// A board 200 high puts the person block at 152. For a board lower than the overlap the result is
// negative, and the block then starts above the header's edge.
double infoTop(double width, const TileView &board) { return boardHeight(width, board) - kInfoOverlap; }

// The order of the tests is the order of the entries in the menu. The badge adds up likes,
// dislikes, views and comments, so 3, 1, 20 and 4 show as 28; the other entries keep badge 0.
QList<MenuEntry> menuEntries(const AccountFunctions &functions, const ObjectModel &object)
{
    QList<MenuEntry> out;
    if (functions.objectShare) out << MenuEntry{ActionType::Share};
    if (functions.objectEnableFeedback)
        out << MenuEntry{ActionType::Reactions,
                         int(object.likeCount + object.dislikeCount + object.viewCount + object.commentCount)};
    if (functions.objectLocation) out << MenuEntry{ActionType::Location};
    if (functions.objectCategory) out << MenuEntry{ActionType::Category};
    if (functions.objectTimespan) out << MenuEntry{ActionType::AvailableTime};
    out << MenuEntry{ActionType::Add, 0, true};
    return out;
}

// An empty myId, as with no user signed in, does not match an owner that has an id, so the buttons
// are offered then too.
OwnerButtons ownerButtons(const ObjectViewInfo *view, const QString &myId, bool ownerIsContact)
{
    if (!view || !view->ownerObject || view->ownerObject->objectID == myId) return {};
    return {view->ownerObject, !ownerIsContact};
}

bool rowShowsOwner(const ObjectModel &row, const QString &profileId)
{
    return row.parentID != profileId && row.objectOwnerID != profileId;
}

// Two amounts are worked out and the larger wins: the shown part moved by delta, and what the page
// position leaves visible by itself. With height 300 and the page at 1000, a header showing 0 that
// gets delta -50 shows 50. With the page at 20 at least 280 shows, whatever the delta.
double floatingShown(double shown, double height, double scrolled, double delta)
{
    const double moved = std::clamp(shown - delta, 0.0, height);
    return std::max(moved, std::clamp(height - scrolled, 0.0, height));
}

// One wheel notch of 120 adds 120 * 0.25 = 30. Over a board 200 high the pull runs 30, 60, 90 and
// then stops at 100. The inner max keeps the upper bound from falling below the lower one, which
// std::clamp does not allow.
double stretchedPull(double pull, double added, double boardHeight)
{
    return std::clamp(pull + added, 0.0, std::max(0.0, boardHeight / 2));
}

// The width grows by the same factor as the height, and half of the surplus goes to each side. For
// 400 by 200 and a pull of 50 the factor is 1.25, so the board becomes 500 by 250 starting at x =
// -50; the header widget clips what sticks out.
QRectF stretchedBoard(double width, double boardHeight, double pull)
{
    if (boardHeight <= 0 || pull <= 0) return {0, 0, width, boardHeight};
    const double scale = (boardHeight + pull) / boardHeight;
    return {(width - width * scale) / 2, 0, width * scale, boardHeight + pull};
}

} // namespace ProfilePlan

namespace {

constexpr double kProfileAvatarSize = 48;
constexpr double kProfileRowAvatar = 24;

// Empty without a user, so callers that compare ids have to consider an empty one.
QString profileMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

} // namespace

// Builds the widgets and their connections once; what depends on the object is filled in by
// refresh. The handlers read m_object when they run, so they follow a later refresh without being
// connected again.
ObjectProfileView::ObjectProfileView(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent)
    : QWidget(parent)
    , m_object(std::move(object))
    , m_bloc(bloc)
{
    setObjectName(QStringLiteral("kxObjectProfileBody"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("kxProfileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar keeps its room whether it is needed or not. The header's height follows from the
    // viewport's width, so a bar that came and went with the content's height could change that
    // width and set off another layout.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scroll);
    auto *content = new QWidget(m_scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header floats over the page (placed by hand); this keeps its room at the top.
    m_headerSpace = new QWidget(content);
    // This empty widget is in the layout while m_header is not. layoutHeader must give both the
    // same height, or the header covers the conversation or leaves a gap.
    m_headerSpace->setObjectName(QStringLiteral("kxProfileHeaderSpace"));
    layout->addWidget(m_headerSpace);
    // The header's parts lie over each other: the board, and the person block over its lower part.
    m_header = new QWidget(content);
    m_header->setObjectName(QStringLiteral("kxProfileHeader"));
    // Floating back over the list it hides the rows under it.
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_board = new TileViewWidget(m_header);
    m_board->setEditing(false);
    connect(m_board, &TileViewWidget::tileTapped, this, [this](qint64 id, int, int) { tileTapped(id); });

    m_info = new QWidget(m_header);
    m_info->setObjectName(QStringLiteral("kxProfileInfo"));
    auto *infoLayout = new QVBoxLayout(m_info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);

    // Left: the owner's feeds, and the public id below.
    auto *left = new QWidget(m_info);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *feeds = new QToolButton(left);
    feeds->setObjectName(QStringLiteral("kxProfileFeeds"));
    feeds->setAutoRaise(true);
    feeds->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The icon is drawn in the theme's colour at the time, so it has to be drawn again when the
    // theme changes. The button is the connection's context, which ends the connection with it.
    const auto paintFeeds = [feeds] {
        feeds->setIcon(IconFont::icon(AppTheme::getNavigationIcon(QStringLiteral("/moments")),
                                      AppTheme::current().iconColor, SizeConfig::iconSmall));
    };
    paintFeeds();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, feeds, paintFeeds);
    feeds->setText(KxLocalization::trans(this, QStringLiteral("Feeds")));
    connect(feeds, &QToolButton::clicked, this, [this] { MomentPage::navigateTo(this, m_object->objectOwnerID); });
    leftLayout->addWidget(feeds, 0, Qt::AlignHCenter);
    m_id = new QLabel(left);
    m_id->setObjectName(QStringLiteral("kxProfileId"));
    // Rich text for the bold id, which is why refresh escapes the id before putting it in.
    m_id->setTextFormat(Qt::RichText);
    m_id->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(m_id);
    row->addWidget(left, 1);

    m_avatar = new ObjectAvatar(m_object, kProfileAvatarSize, false, m_info);
    m_avatar->setObjectName(QStringLiteral("kxProfileAvatar"));
    m_avatar->setCustomTap(true);
    connect(m_avatar, &ObjectAvatar::tapped, this,
            [this] { DataHelper::navigateToViewFullObjectAvatar(this, m_object); });
    row->addWidget(m_avatar, 1, Qt::AlignCenter);

    m_persons = new QWidget(m_info);
    m_persons->setObjectName(QStringLiteral("kxProfilePersons"));
    auto *persons = new QHBoxLayout(m_persons);
    persons->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_persons, 1, Qt::AlignCenter);
    infoLayout->addLayout(row);

    m_name = new QLabel(m_info);
    m_name->setObjectName(QStringLiteral("kxProfileName"));
    // Plain text, so markup characters in a name appear as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(m_name);
    m_domain = new QToolButton(m_info);
    m_domain->setObjectName(QStringLiteral("kxProfileDomain"));
    m_domain->setAutoRaise(true);
    m_domain->setCursor(Qt::PointingHandCursor);
    connect(m_domain, &QToolButton::clicked, this, &ObjectProfileView::openDomain);
    infoLayout->addWidget(m_domain, 0, Qt::AlignHCenter);
    // Takes up the height left over in the block, so the lines stay together at the top.
    infoLayout->addStretch(1);

    m_conversation = addBoardConversation(m_object, content, layout);

    m_rows = new NamedObjectRows(this);
    ObjectListTileOptions tile;
    tile.showTime = true;
    tile.showReactionInfo = true;
    tile.showContentConversation = true;
    tile.avatarSize = kProfileRowAvatar;
    m_list = new ListViewObject(m_rows, tile, content);
    m_list->setObjectName(QStringLiteral("kxProfileList"));
    // A first floor of 4 * 56 = 224, the same one fitList keeps to.
    m_list->setMinimumHeight(int(ProfilePlan::kToolbarHeight) * 4);
    // Calls and chats are the person block's, not the rows'.
    m_list->setFeatureFlag([](const ObjectModel &o) {
        ItemFeatureFlag flag = ItemFeatureFlag::fromObject(o);
        flag.canChat = false;
        flag.canVideoCall = false;
        return flag;
    });
    m_list->setAvatarOwner(
        [this](const ObjectModelPtr &row) { return row && ProfilePlan::rowShowsOwner(*row, m_object->objectID); });
    QPointer<ObjectProfileView> self(this);
    m_list->setActionHandler(
        [self](ActionType type, QList<ObjectModelPtr> selected, ObjectModelPtr rowObject) -> QCoro::Task<> {
            // The view may be gone by the time the action ends. After the first co_await the code
            // uses just parameters and locals, which live in the coroutine's own frame; the
            // captured self lives in the handler's closure and should not be read from there on.
            if (!self || !self->m_bloc) co_return;
            QPointer<ObjectViewBloc> bloc = self->m_bloc;
            const bool done = co_await bloc->swipeAction(self, type, selected, rowObject);
            // A removal called off or refused leaves the board as it is.
            if (type != ActionType::Delete || !done || !bloc) co_return;
            // The ids are gathered from the selection as it was handed in; null entries are
            // skipped.
            QStringList ids;
            for (const auto &o : selected)
                if (o) ids << o->objectID;
            co_await bloc->deleteObjectsToTile(ids, ObjectViewBloc::kRootList);
        });
    layout->addWidget(m_list, 1);
    m_scroll->setWidget(content);

    // The bar lies over the scroll area: pinned, or moving away with the header.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("kxProfileBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    QWidget *back = AppTheme::iconNavigateBeforeCircle(m_bar);
    back->setObjectName(QStringLiteral("kxProfileBack"));
    // Null if the widget is not a tool button; then it gets no click handler and layoutHeader
    // leaves its visibility alone.
    m_back = qobject_cast<QToolButton *>(back);
    if (m_back)
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (Navigator *n = Navigator::of(this); n && n->canPop()) n->pop();
        });
    barLayout->addWidget(back);
    barLayout->addStretch(1);
    m_menu = AppTheme::iconMoreVerCircle(m_bar);
    m_menu->setObjectName(QStringLiteral("kxProfileMenu"));
    if (auto *button = qobject_cast<QToolButton *>(m_menu))
        connect(button, &QToolButton::clicked, this, [this] {
            // The screen is looked up at the click, not at construction, because the view may not
            // have its final parents yet when it is built.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *screen = qobject_cast<FramedScreen *>(w)) {
                    if (WindowFrame *f = screen->frame()) f->openEndDrawer();
                    return;
                }
        });
    barLayout->addWidget(m_menu);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ObjectProfileView::placeBar);
    // Going up in the list brings the floating header back too.
    QScrollBar *inner = m_list->view()->verticalScrollBar();
    connect(inner, &QScrollBar::valueChanged, this, &ObjectProfileView::placeBar);
    // Added, removed or resized rows change the range of the inner bar, and with it the height the
    // list should have.
    connect(inner, &QScrollBar::rangeChanged, this, &ObjectProfileView::fitList);
    m_relax = new DebounceTimer(ProfilePlan::kRelaxMs, this);
    // The header's parts lie over each other: they follow the viewport's size by hand.
    m_scroll->viewport()->installEventFilter(this);
    // Has to come last: it fills the widgets made above and ends in a layout that uses the scroll
    // area, bar, menu and list.
    refresh(m_object);
}

ObjectProfileView::~ObjectProfileView() = default;

// The nearest framed screen's frame decides. Without such a screen, or while it has no frame, the
// window's orientation stands in.
bool ObjectProfileView::sideMenuShown() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *screen = qobject_cast<FramedScreen *>(w)) {
            if (WindowFrame *f = screen->frame()) return f->sideMenuLayout();
            break;
        }
    return SizeConfig::isLandscapeLayout(this);
}

// The frame may not exist when the view is built, so the connection is made on showing. If no
// frame is found, a later show tries again. The header is laid out afterwards because pinned or
// floating may have been decided without the frame.
void ObjectProfileView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frameLayout) return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *screen = qobject_cast<FramedScreen *>(w)) {
            if (WindowFrame *f = screen->frame())
                m_frameLayout = connect(f, &WindowFrame::sideMenuLayoutChanged, this, [this] { layoutHeader(); });
            break;
        }
    layoutHeader();
}

// A null object keeps the present one and still reads the holder again. Setting the verified mark
// writes to the shared model, so other holders of the same object see it as well.
void ObjectProfileView::refresh(ObjectModelPtr object)
{
    if (object) m_object = std::move(object);
    const auto view = m_bloc ? m_bloc->viewInfo() : nullptr;
    // A person's profile shows the person's verified mark.
    if (view && view->parentObject && view->parentObject->objectTypeID == ObjectTypes::User)
        m_object->verify = view->parentObject->verify;
    // The board widget and the header arithmetic share this one object, so what is drawn and what
    // is measured have the same columns and rows.
    m_tiles = std::make_shared<TileView>(ProfilePlan::boardOf(m_bloc ? m_bloc->tileView() : nullptr, *m_object));
    m_board->setObjectId(m_object->objectID);
    m_board->setTileView(m_tiles);
    m_avatar->setObject(m_object);
    m_id->setText(QStringLiteral("ID: <b>%1</b>").arg(m_object->kavendrixId.toHtmlEscaped()));
    m_name->setText(DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name));
    // The description is made anew, since it exists only when there is text. Deleting it also
    // takes it out of the layout, which the fixed insert position below relies on.
    delete m_description;
    m_description = nullptr;
    if (!m_object->description.isEmpty()) {
        auto *description =
            new HashTaggableText(m_object->description, Qt::AlignHCenter, SizeConfig::fontCaption, 1, m_info);
        description->setObjectName(QStringLiteral("kxProfileDescription"));
        // Index 2 lies after the row with the avatar (0) and the name (1), and before the web
        // address.
        static_cast<QVBoxLayout *>(m_info->layout())->insertWidget(2, description);
        m_description = description;
    }
    const QString domain = m_object->accDomain();
    m_domain->setText(domain);
    // A hidden button takes no room in the layout, in step with the 20 that layoutHeader leaves
    // out for it.
    m_domain->setVisible(!domain.isEmpty());
    rebuildPersons();
    if (m_bloc) m_rows->setObjects(m_bloc->getTileObjectList());
    const QString me = profileMyId();
    // Without the test for an empty id, an object with no owner would count as mine when nobody is
    // signed in. The else branch matters too: it removes a handler set by an earlier refresh.
    if (m_object->objectOwnerID == me && !me.isEmpty())
        m_list->setReorderHandler([this](int oldIndex, int newIndex) {
            if (!m_bloc) return;
            QList<ObjectModelPtr> list;
            // The holder gets the whole order as the rows model has it, plus the two positions.
            // Dragging row 0 below row 2 is reported as 0 to 3 and passed on as 0 to 2; dragging
            // row 3 up to 1 stays 3 to 1.
            for (int i = 0; i < m_rows->rowCount(); ++i) list << m_rows->objectAt(i);
            // The list reports the target counted with the row still in place.
            const int target = newIndex > oldIndex ? newIndex - 1 : newIndex;
            spawn(this, m_bloc->handleReorderItems(list, oldIndex, target, ObjectViewBloc::kRootList));
        });
    else
        m_list->setReorderHandler(nullptr);
    // Description and web address may have come or gone, which changes the header's height.
    layoutHeader();
}

// Clears the buttons and makes them again for the present owner, so a repeated refresh does not
// add a second set. With no owner to show, the block stays empty.
void ObjectProfileView::rebuildPersons()
{
    for (QWidget *w : m_persons->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    const auto view = m_bloc ? m_bloc->viewInfo() : nullptr;
    const ObjectModelPtr owner = view ? view->ownerObject : nullptr;
    const ProfilePlan::OwnerButtons shown =
        ProfilePlan::ownerButtons(view.get(), profileMyId(), owner && DataHelper::isContact(*owner));
    if (!shown.owner) return;
    auto *layout = m_persons->layout();
    const ObjectModelPtr person = shown.owner;
    // Captures the person by value: a button acts on the person it was made for, even if the
    // holder's view changes meanwhile.
    auto run = [this, person](ActionType type) {
        if (m_bloc) spawn(this, m_bloc->swipeAction(this, type, {person}, person));
    };
    QToolButton *call = boardIconButton("kxProfileCall", Icons::call, m_persons);
    connect(call, &QToolButton::clicked, this, [run] { run(ActionType::VideoCall); });
    layout->addWidget(call);
    QToolButton *chat = boardIconButton("kxProfileChat", Icons::chat, m_persons);
    connect(chat, &QToolButton::clicked, this, [run] { run(ActionType::Chat); });
    layout->addWidget(chat);
    if (shown.addContact) {
        QToolButton *add = boardIconButton("kxProfileAddContact", IconData{0xe7fe, IconFamily::Material}, m_persons);
        connect(add, &QToolButton::clicked, this, [this, person] {
            if (m_bloc) spawn(this, m_bloc->handleAddContact(person));
        });
        layout->addWidget(add);
    }
}

// Sets the sizes in order: pinned or floating first, since the pull, the list's height and the
// bar's place depend on it, then the header, then the list and the bar.
void ObjectProfileView::layoutHeader()
{
    // Resize events can arrive before the first refresh has set a board.
    if (!m_tiles) return;
    const int viewport = m_scroll->viewport()->width();
    const double width = viewport > 0 ? viewport : this->width();
    const bool description = !m_object->description.isEmpty();
    const bool domain = !m_object->accDomain().isEmpty();
    m_pinned = !sideMenuShown();
    // Only the pinned header stretches.
    if (!m_pinned) m_pull = 0;
    const double board = ProfilePlan::boardHeight(width, *m_tiles);
    // Rounded up so the last line is not cut: 307.25 becomes 308. The pull adds to the height one
    // to one.
    const int height = int(std::ceil(ProfilePlan::headerHeight(width, *m_tiles, description, domain) + m_pull));
    m_headerSpace->setFixedHeight(height);
    m_header->resize(int(width), height);
    m_board->setGeometry(ProfilePlan::stretchedBoard(width, board, m_pull).toAlignedRect());
    // The block moves down with the pull and so keeps its place over the board's lower part: 152
    // becomes 182 at a pull of 30.
    const int top = int(ProfilePlan::infoTop(width, *m_tiles) + m_pull);
    m_info->setGeometry(0, top, int(width), height - top);
    m_info->raise();
    m_menu->setVisible(m_pinned);
    if (m_back) {
        Navigator *n = Navigator::of(this);
        m_back->setVisible(n && n->canPop());
    }
    fitList();
    placeBar();
}

void ObjectProfileView::fitList()
{
    // A long list is as tall as the window (below a pinned bar) and scrolls on
    // its own once the page has scrolled the header away; a short one is as
    // tall as its rows.
    const int viewport = m_scroll->viewport()->height();
    const int room = viewport - (m_pinned ? int(ProfilePlan::kToolbarHeight) : 0);
    const int least = int(ProfilePlan::kToolbarHeight) * 4;
    QListView *view = m_list->view();
    const int rows = view->model() ? view->model()->rowCount() : 0;
    int rowsHeight = 0;
    if (rows > 0) {
        // visualRect counts from the visible part, so the inner bar's value is added to get the
        // full height, then the view's frame. With the last bottom at 539, the bar at 400 and a
        // frame of 2 in all, that is 539 + 1 + 400 + 2 = 942.
        const QRect last = view->visualRect(view->model()->index(rows - 1, 0));
        rowsHeight =
            last.bottom() + 1 + view->verticalScrollBar()->value() + view->height() - view->viewport()->height();
    }
    // The floor wins over the window: rows of 80 in all still give 224, and so does a window with
    // less room than that. Rows of 942 in a room of 544 give 544.
    const int wanted = std::max(least, std::min(room, rowsHeight));
    // A new height can change the inner bar's range, which calls this method again; that round
    // ends here once the height fits.
    if (m_list->minimumHeight() != wanted) m_list->setMinimumHeight(wanted);
}

// Runs on a move of either scroll bar and after each header layout. It works from the difference
// to the last positions, so m_lastOuter and m_lastInner must be updated on each run.
void ObjectProfileView::placeBar()
{
    const int viewport = m_scroll->viewport()->width();
    const int outer = m_scroll->verticalScrollBar()->value();
    const int inner = m_list->view()->verticalScrollBar()->value();
    // Movements of page and list are added together, so going up 30 in the list alone brings back
    // 30 of the header. While pinned the full height is stored, and a later change to floating
    // starts from a fully shown header.
    const double height = m_header->height();
    // Floating, the header leaves as the page goes down and comes back as soon as it goes up.
    m_shown = m_pinned
                  ? height
                  : ProfilePlan::floatingShown(m_shown, height, outer, (outer - m_lastOuter) + (inner - m_lastInner));
    m_lastOuter = outer;
    m_lastInner = inner;
    const int top = m_pinned ? 0 : int(std::lround(m_shown - height)); // in the viewport
    // The header lives in the scrolled content, the bar in the view itself, so only the header
    // needs the scroll position added. With height 308, 50 shown and the page at 1000, top is -258
    // and the header goes to 742; its lower edge at 1050 is 50 below the visible top.
    m_header->move(0, m_pinned ? 0 : outer + top);
    m_header->raise();
    m_bar->setGeometry(0, top, viewport > 0 ? viewport : width(), int(ProfilePlan::kToolbarHeight));
    // True once no more of the header is left than the bar covers: for a height of 308 from
    // position 252 on.
    const bool covered = m_pinned && outer >= m_header->height() - ProfilePlan::kToolbarHeight;
    // A style sheet rule on a property is evaluated again only after unpolish and polish. Doing
    // this just on a change spares the work on the many scroll steps between.
    if (m_bar->property("kxCollapsed").toBool() != covered) {
        m_bar->setProperty("kxCollapsed", covered);
        m_bar->style()->unpolish(m_bar);
        m_bar->style()->polish(m_bar);
    }
    m_bar->raise();
}

void ObjectProfileView::pullPastTop(int angleDelta)
{
    QScrollBar *outer = m_scroll->verticalScrollBar();
    if (!m_pinned || !m_tiles) return;
    if (angleDelta > 0 && outer->value() == outer->minimum()) {
        const double board = ProfilePlan::boardHeight(m_scroll->viewport()->width(), *m_tiles);
        const double pull = ProfilePlan::stretchedPull(m_pull, angleDelta * ProfilePlan::kWheelPullFactor, board);
        // Started before the check for an unchanged pull, so notches at the limit still put off
        // the spring back.
        m_relax->run([this] { relaxPull(); });
        if (pull == m_pull) return;
        m_pull = pull;
        layoutHeader();
        return;
    }
    // Wheeling down drops the whole stretch at once instead of taking it back notch by notch.
    if (angleDelta < 0 && m_pull > 0) relaxPull();
}

void ObjectProfileView::relaxPull()
{
    m_relax->dispose();
    if (m_pull == 0) return;
    m_pull = 0;
    layoutHeader();
}

void ObjectProfileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

// Only observes: the event goes on to the viewport unless the base class says otherwise. The
// viewport is watched itself because the layout works from its size, not from this widget's.
bool ObjectProfileView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize) layoutHeader();
        // Wheeling on past the top stretches the pinned header; the wheel still
        // reaches the refresh that the same pull asks for.
        if (event->type() == QEvent::Wheel) pullPastTop(static_cast<QWheelEvent *>(event)->angleDelta().y());
    }
    return QWidget::eventFilter(watched, event);
}

// The shared tap rule decides; when it returns true the tile page is requested by signal, and the
// surrounding screen opens it.
void ObjectProfileView::tileTapped(qint64 id)
{
    if (runBoardTileTap(this, m_tiles.get(), id, m_bloc, m_object->objectID)) Q_EMIT openTileRequested(id);
}

void ObjectProfileView::openDomain() { Registry::instance().launcher().openDomain(m_object->accDomain()); }

} // namespace kx
