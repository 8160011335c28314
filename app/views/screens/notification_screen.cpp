/*
 * Drives a read-only message list from the events of a chat bloc. Each event ends in rebuild(),
 * which creates the model, proxy, delegate and list once a conversation is known, then refreshes
 * them and picks between spinner, empty text and rows. Mouse input on the list's viewport goes
 * through eventFilter(), which sorts presses into taps, long presses and sideways drags. Rows with
 * an open delete pane are held twice, in m_open for painting and in m_selection for deleting, and
 * the two must change together. Deletions run as coroutines that ask the server first and touch
 * local data only on success.
 */
#include "views/screens/notification_screen.h"
#include "views/widgets/list_view/row_list_view.h"

#include "blocs/chat/chat_bloc.h"
#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/notification_row.h"
#include "views/widgets/others/loading_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// A left press held this long without moving past the slop opens the multi-select.
constexpr int kLongPressMs = 600;
// Manhattan distance: a move of 5 right and 4 down makes 9, which is over 8 and ends both the tap
// and the long press.
constexpr int kPressSlop = 8;
// Horizontal travel alone counts here, so a drag between the slop and this distance is neither a
// tap nor a swipe.
constexpr int kSwipeDistance = 40;
// The constructor puts this route on the menu item and navigationItemTapped() compares against it,
// so both must use the same constant.
const QLatin1String kClearAll("clear_all");

// The string is compared with keys made by messageIdentity(), so the role and that function have
// to agree.
QString identityOf(const QModelIndex &index) { return index.data(MessageListModel::IdentityRole).toString(); }

// Messages without a messageID are left out, so the result can be shorter than the input.
QStringList messageIds(const std::vector<MessageModelPtr> &messages)
{
    QStringList ids;
    for (const auto &m : messages)
        if (!m->messageID.isEmpty()) ids << m->messageID;
    return ids;
}

} // namespace

// m_source is set before setSourceModel() runs, as the filter below reads messages through it.
// Sorting is dynamic, so rows added later are filtered and placed without another sort() call.
NotificationRows::NotificationRows(MessageListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    sort(0, Qt::DescendingOrder);
}

// Takes a row as the view counts it, after filtering and reversing. With source rows 0, 1, 2 all
// accepted, view row 0 maps to source row 2. A row out of range gives an invalid index and so
// null.
MessageModelPtr NotificationRows::message(int row) const
{
    const QModelIndex at = mapToSource(index(row, 0));
    return at.isValid() ? m_source->message(at.row()) : nullptr;
}

// A source row with no message is hidden as well, so the view's row count can be lower than the
// model's.
bool NotificationRows::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const MessageModelPtr m = m_source->message(sourceRow);
    return m && m->bodyTypeID != ContentKinds::TypeNoticeConversationCreated;
}

// The source holds the rows oldest first.
bool NotificationRows::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Compares positions rather than times; together with the descending sort this simply reverses
    // the source order.
    return left.row() < right.row();
}

NotificationDelegate::NotificationDelegate(NotificationRows *rows, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_rows(rows)
    , m_texts(new NotificationTexts(this))
{}

// QRect::right() is the last column inside the rectangle, hence the + 1: a row spanning 0 to 399
// gets a pane from 320 to 399. The height is one less so the divider stays uncovered. Painting and
// the hit test in eventFilter() share this, so the visible pane is the one that reacts.
QRect NotificationDelegate::paneRect(const QRect &row)
{
    return QRect(row.right() - kPaneWidth + 1, row.top(), kPaneWidth, row.height() - 1);
}

// The row is split from the outside in: the bottom pixel goes to the divider, then an open row
// gives its last kPaneWidth columns to the pane, and the card takes what is left.
void NotificationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const MessageModelPtr m = m_rows->message(index);
    if (!m) return;
    const QString identity = messageIdentity(*m);
    const bool open = m_open && m_open->contains(identity);
    const ThemeData &theme = AppTheme::current();
    // The view uses one painter for its rows, so whatever is changed here has to be put back
    // before returning.
    painter->save();
    QRect card = option.rect.adjusted(0, 0, 0, -1);
    // An open row makes room for its delete action at its end.
    if (open) card.setRight(card.right() - kPaneWidth);
    NotificationRow::paint(*painter, card, m_texts->shownText(*m, identity), NotificationRow::timeText(m->unixTime),
                           m_texts->actor(*m), option.font);
    if (open) {
        const QRect pane = paneRect(option.rect);
        painter->fillRect(pane, QColor(0xF0, 0x34, 0x3E));
        const QRect glyph(pane.center().x() - SizeConfig::icon / 2, pane.center().y() - SizeConfig::icon / 2,
                          SizeConfig::icon, SizeConfig::icon);
        IconFont::icon(Icons::delete_, Qt::white, SizeConfig::icon).paint(painter, glyph);
    }
    // A light divider between rows.
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                      theme.dark ? QColor(0x42, 0x42, 0x42) : QColor(0xE0, 0xE0, 0xE0));
    painter->restore();
}

// Laying out the text is the costly part, so the result is kept per identity and reused while the
// width is the same. After a resize the width no longer matches and the entry is replaced. A
// changed text needs invalidate() first, or the old height is returned.
QSize NotificationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const MessageModelPtr m = m_rows->message(index);
    if (!m) return {};
    const QString identity = messageIdentity(*m);
    // The rectangle may have no width yet when the view first asks; 400 stands in until then, and
    // the entry cached for it is recomputed once a different width arrives.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const auto cached = m_heights.constFind(identity);
    if (cached != m_heights.cend() && cached->first == width) return {width, cached->second};
    const NotificationRow::Geometry g = NotificationRow::layout(QRect(0, 0, width, 0), m_texts->shownText(*m, identity),
                                                                NotificationRow::timeText(m->unixTime), option.font);
    const int height = g.height + 1; // the divider
    m_heights.insert(identity, {width, height});
    return {width, height};
}

// The order matters at the end: the widgets must exist before retranslate() and applyTheme() use
// them, and the bloc's stream is watched before start() begins loading, so events sent during
// loading reach rebuild().
NotificationScreen::NotificationScreen(QWidget *parent)
    : FramedScreen(parent)
    , m_bloc(own(std::make_unique<ChatBloc>()))
    , m_body(new QWidget)
    , m_spinner(new LoadingView(30, 5, 0))
    , m_empty(new QLabel)
{
    setObjectName(QStringLiteral("kxNotificationScreen"));
    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Notifications"));
    options.margin = QMargins();
    NavigationItem clear;
    clear.icon = Icons::delete_;
    clear.label = QStringLiteral("Clear all");
    clear.route = kClearAll;
    options.navigationItems << clear;
    setFrameOptions(std::move(options));
    // The body is filled where it stays: moved in once built, all of it
    // would be styled again.
    m_body->setParent(this);

    m_body->setObjectName(QStringLiteral("kxNotificationBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The spinner sits in a box of its own so that rebuild() can hide the margins along with it.
    auto *spinnerBox = new QWidget(m_body);
    spinnerBox->setObjectName(QStringLiteral("kxNotificationSpinner"));
    auto *spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall,
                                   SizeConfig::gapSmall);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(m_spinner);
    spinnerRow->addStretch(1);
    column->addWidget(spinnerBox);
    m_empty->setParent(m_body);
    m_empty->setObjectName(QStringLiteral("kxNotificationEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    column->addWidget(m_empty, 1);

    auto *refresh = new QToolButton(m_body);
    // Kept as a member because applyTheme() sets the icon, both at the end of this constructor and
    // when the theme changes.
    m_refresh = refresh;
    refresh->setObjectName(QStringLiteral("kxNotificationRefresh"));
    refresh->setAutoRaise(true);
    refresh->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    refresh->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

    // Pulling down, on a desktop: the button at the top, and F5.
    auto *refreshRow = new QHBoxLayout;
    refreshRow->setContentsMargins(0, 0, SizeConfig::gapSmall, 0);
    refreshRow->addStretch(1);
    refreshRow->addWidget(refresh);
    // Goes above the spinner, making the column refresh row, spinner, empty text; ensureList()
    // counts on this when it inserts the list at position 1.
    column->insertLayout(0, refreshRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    retranslate();
    applyTheme();
    watch(m_bloc->chatStream(), [this](const ChatEvent &) { rebuild(); });
    spawn(this, start());
}

NotificationScreen::~NotificationScreen()
{
    // The dialog was opened with a reference to the bloc, so it is closed before the bloc is
    // disposed.
    if (m_selectDialog) closeDialog(m_selectDialog);
    m_bloc->dispose();
}

void NotificationScreen::retranslate()
{
    m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data")));
    setTitle(KxLocalization::trans(this, QStringLiteral("Notifications")));
}

void NotificationScreen::applyTheme()
{
    // The icon is drawn in the theme's colour, so it follows the theme.
    m_refresh->setIcon(IconFont::icon(Icons::refresh, AppTheme::current().iconColor, SizeConfig::icon));
}

void NotificationScreen::navigationItemTapped(const QString &route)
{
    if (route == kClearAll) clearAll();
}

// The rebuild at the end shows the state reached by initialize() even if no event follows it.
QCoro::Task<> NotificationScreen::start()
{
    QPointer<NotificationScreen> self(this);
    ChatBloc *bloc = m_bloc;
    const QString receiver = Config::notificationReceiverId.toLower();
    const std::optional<QString> conversation = Data::notificationConversationId();
    co_await bloc->initialize(receiver, conversation);
    // The screen may have been destroyed while the coroutine was suspended; after each co_await
    // the guard is checked before a member is touched. The other coroutines here do the same.
    if (!self) co_return;
    rebuild();
}

// Runs its body once: later calls return at the first line because m_list is set. Until a
// conversation id is known, m_model, m_rows, m_delegate and m_list are all null, which is why
// other methods test them.
void NotificationScreen::ensureList(const QString &conversationId)
{
    if (m_list || conversationId.isEmpty()) return;
    m_model = new MessageListModel(conversationId, this);
    m_rows = new NotificationRows(m_model, this);
    m_list = new RowListView(m_body);
    m_list->setObjectName(QStringLiteral("kxNotificationList"));
    m_delegate = new NotificationDelegate(m_rows, m_list);
    // The delegate gets a pointer to the set, not a copy, so a pane opened or closed later shows
    // at the next repaint.
    m_delegate->setOpen(&m_open);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    // Position 1 is just below the refresh row. The stretch of 1 gives the list the spare height
    // while the empty text is hidden.
    static_cast<QVBoxLayout *>(m_body->layout())->insertWidget(1, m_list, 1);
    // Mouse and context menu events of a scroll area arrive at its viewport, not at the list
    // widget itself.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    // The range changes when rows are added or the window is resized, which can put the view at
    // its end without the value changing.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrolled(); });
    connect(m_delegate->texts(), &NotificationTexts::rowChanged, this, [this](const QString &identity) {
        // The cached height has to go before sizeHintChanged is emitted, since the view answers
        // that signal by calling sizeHint() again.
        m_delegate->invalidate(identity);
        const int row = m_model->rowOf(identity);
        if (row < 0) return;
        // A new text may change the row's height.
        const QModelIndex at = m_rows->mapFromSource(m_model->index(row));
        // The index is invalid when the filter hides the row; then there is no height to announce.
        if (at.isValid()) Q_EMIT m_delegate->sizeHintChanged(at);
        m_list->viewport()->update();
    });
    // Paging may leave the list short of the window: keep asking.
    connect(m_model, &MessageListModel::pageLoaded, this,
            [this] { QTimer::singleShot(0, this, [this] { onScrolled(); }); });
}

// Safe to call repeatedly, as it derives everything from the bloc's current state. The spinner
// shows before the first event and during Loading; the empty text needs a finished load and no
// visible rows.
void NotificationScreen::rebuild()
{
    const std::optional<ChatEvent> event = m_bloc->lastEvent();
    const auto conversation = m_bloc->conversation();
    m_spinner->parentWidget()->setVisible(!event || *event == ChatEvent::Loading);
    if (conversation) ensureList(conversation->id);
    if (m_model) {
        m_model->refresh();
        // Panes of rows that went away close with them.
        std::erase_if(m_selection, [this](const MessageModelPtr &m) {
            // A negative row means the model no longer holds the message. Its identity leaves
            // m_open in the same step, so both containers keep naming the same rows.
            if (m_model->rowOf(messageIdentity(*m)) >= 0) return false;
            m_open.remove(messageIdentity(*m));
            return true;
        });
        m_list->viewport()->update();
    }
    const bool loaded = event && *event != ChatEvent::Loading;
    // Counts rows after filtering, so a conversation that holds nothing but its creation notice is
    // shown as empty.
    const bool none = !m_rows || m_rows->rowCount() == 0;
    m_empty->setVisible(loaded && none);
    if (m_list) m_list->setVisible(!none);
    // Comes after the visibility is set, because onScrolled() does nothing for a hidden list.
    onScrolled();
}

// Asks for older messages whenever the bar is at its end. A list shorter than the window has value
// 0 and maximum 0, which counts as the end too, so pages keep being asked for without any
// scrolling.
void NotificationScreen::onScrolled()
{
    if (!m_list || !m_model || !m_list->isVisible()) return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    // The oldest held row is at the end of the list.
    if (bar->value() == bar->maximum()) m_model->loadOlderPage();
}

void NotificationScreen::reload()
{
    // The newest page again; the rows follow the controller's events.
    spawn(this, m_bloc->loadMessageList());
}

void NotificationScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        reload();
        return;
    }
    Screen::keyPressEvent(event);
}

// Opening an open pane or closing a closed one changes nothing, so a message enters m_selection
// only once. An identity the model does not know is ignored.
void NotificationScreen::setPaneOpen(const QString &identity, bool open)
{
    if (!m_model) return;
    const MessageModelPtr m = m_model->message(m_model->rowOf(identity));
    if (!m) return;
    if (open && !m_open.contains(identity)) {
        m_open.insert(identity);
        // QSet::remove() reports whether something was removed, so the vector is searched only
        // when the pane was really open.
        m_selection.push_back(m);
    } else if (!open && m_open.remove(identity)) {
        std::erase_if(m_selection, [&](const MessageModelPtr &s) { return messageIdentity(*s) == identity; });
    }
    m_list->viewport()->update();
}

void NotificationScreen::deleteSelection() { spawn(this, confirmDelete()); }

// Acts on every row whose pane is open, not just the one whose delete action was clicked; the
// count in the question tells the user so.
QCoro::Task<> NotificationScreen::confirmDelete()
{
    QPointer<NotificationScreen> self(this);
    if (m_selection.empty()) co_return;
    const QString title = KxLocalization::trans(this, QStringLiteral("Delete"));
    const QString text = QStringLiteral("Apply to %1 selected items ?").arg(m_selection.size());
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, text);
    // A dialog closed without an answer gives no value and is treated as a no.
    if (!self || !yes.value_or(false)) co_return;
    // Works on a copy, since rebuild() may erase entries from m_selection while the request is
    // awaited.
    std::vector<MessageModelPtr> chosen = m_selection;
    co_await remove(std::move(chosen));
}

// The rows go only once the server has deleted them: a refusal keeps them
// (and their open panes) and says why.
QCoro::Task<> NotificationScreen::remove(std::vector<MessageModelPtr> messages)
{
    QPointer<NotificationScreen> self(this);
    const std::optional<QStringList> ids = messageIds(messages);
    APIResult result = co_await GeneralAPI::instance().notificationDeleteRequest(false, ids);
    if (!self) co_return;
    if (!result.success) {
        AlertHelper::showError(result.getError());
        co_return;
    }
    co_await Registry::instance().messages().deleteList(MessageList(messages.begin(), messages.end()));
    if (!self) co_return;
    // Both containers are emptied together, and before rebuild(), so the rows are painted again
    // without panes.
    m_selection.clear();
    m_open.clear();
    rebuild();
}

// One dialog at a time: m_selectDialog is a QPointer and turns null when the dialog is destroyed,
// which lets the next one open.
void NotificationScreen::openSelection(const QString &identity)
{
    if (m_selectDialog || !m_model) return;
    const MessageModelPtr message = m_model->message(m_model->rowOf(identity));
    if (!message) return;
    spawn(this, MessageSelectDialog::open(*m_bloc, m_model, message, this, &m_selectDialog, true));
    // This relies on open() having stored the dialog through the pointer it was given by the time
    // spawn() returns; if it has not, no handler is set.
    if (auto *dialog = qobject_cast<MessageSelectDialog *>(m_selectDialog.data()))
        dialog->setActionHandler([self = QPointer<NotificationScreen>(this)](std::vector<MessageModelPtr> messages,
                                                                             ActionType action) -> QCoro::Task<> {
            if (self) co_await self->deleteChosen(std::move(messages), action);
        });
}

// The multi-select has asked already.
QCoro::Task<> NotificationScreen::deleteChosen(std::vector<MessageModelPtr> messages, ActionType action)
{
    if (messages.empty() || action != ActionType::Delete) co_return;
    co_await remove(std::move(messages));
}

void NotificationScreen::clearAll() { spawn(this, confirmClearAll()); }

// The server is cleared first, then the stored messages, then the unread count is saved as 0. A
// refused request stops before any local change.
QCoro::Task<> NotificationScreen::confirmClearAll()
{
    QPointer<NotificationScreen> self(this);
    // The shared pointer keeps the conversation alive across the awaits, even if the bloc moves on
    // to another one.
    const std::shared_ptr<ConversationModel> conversation = m_bloc->conversation();
    if (!conversation) co_return;
    const QString title = KxLocalization::trans(this, QStringLiteral("Clear all"));
    const QString text =
        KxLocalization::trans(this, QStringLiteral("Are you sure that you want to clear all notification?"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, text);
    if (!self || !yes.value_or(false)) co_return;
    // Passing true without ids asks for all notifications, where remove() passes false and a list.
    APIResult result = co_await GeneralAPI::instance().notificationDeleteRequest(true);
    if (!self) co_return;
    if (!result.success) {
        AlertHelper::showError(result.getError());
        co_return;
    }
    co_await Registry::instance().messages().clearByConversation(conversation->id);
    if (!self) co_return;
    conversation->unreadCount = 0;
    co_await Registry::instance().conversations().save(conversation);
    if (!self) co_return;
    m_selection.clear();
    m_open.clear();
    rebuild();
}

// A tap does nothing when the notification names no target or the registry does not have that
// object.
void NotificationScreen::openTarget(const MessageModelPtr &message)
{
    const QString target = NotificationRow::targetId(*message);
    const ObjectModelPtr object = target.isEmpty() ? nullptr : Registry::instance().objects().get(target);
    if (object) spawn(this, DataHelper::navigateToViewObjectModel(this, object, false));
}

// A left press on a row starts a timer and is then resolved in one of three ways: the timer fires
// (long press), the pointer travels 40 sideways (swipe), or the button is released early on the
// same row (tap). m_press stands for a tap or long press still being possible, m_pressedRow for a
// gesture still being open. Events handled here return true and do not reach the list.
bool NotificationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_list || watched != m_list->viewport()) return Screen::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const QModelIndex index = m_list->indexAt(static_cast<QContextMenuEvent *>(event)->pos());
        if (!index.isValid()) break;
        openSelection(identityOf(index));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) break;
        m_pressedAt = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(m_pressedAt);
        m_pressedRow = index.isValid() ? identityOf(index) : QString();
        // A timer that has fired is not deleted by its own handler, so one may be left from an
        // earlier press. Deleting it also sets the QPointer to null.
        delete m_press;
        if (m_pressedRow.isEmpty()) break;
        m_press = new QTimer(this);
        m_press->setSingleShot(true);
        // The identity is captured by value because the handler clears m_pressedRow before using
        // it. Clearing it keeps later moves of the same press from swiping the row, and the
        // release finds the timer inactive, so it is no tap.
        connect(m_press, &QTimer::timeout, this, [this, identity = m_pressedRow] {
            m_pressedRow.clear();
            openSelection(identity);
        });
        m_press->start(kLongPressMs);
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Without the timer the release can no longer count as a tap, but m_pressedRow stays, so
        // the drag may still become a swipe.
        if (m_press && (at - m_pressedAt).manhattanLength() > kPressSlop) delete m_press;
        // Mouse tracking is on, so moves without a pressed button arrive as well and go to the
        // default handling.
        if (m_pressedRow.isEmpty()) break;
        // A drag sideways opens (to the left) or closes the row's pane.
        const int dx = at.x() - m_pressedAt.x();
        // From a press at x 200, reaching 160 gives dx -40 and opens the pane; reaching 240 closes
        // it.
        if (std::abs(dx) >= kSwipeDistance) {
            setPaneOpen(m_pressedRow, dx < 0);
            // Ends the gesture, so one drag switches the pane at most once.
            m_pressedRow.clear();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Has to be read before the timer is deleted on the next line.
        const bool tap = m_press && m_press->isActive() && mouse->button() == Qt::LeftButton;
        delete m_press;
        const QString pressed = m_pressedRow;
        m_pressedRow.clear();
        if (!tap || pressed.isEmpty()) return true;
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        // The release must land on the row that was pressed; the list may have scrolled or changed
        // in between.
        if (!index.isValid() || identityOf(index) != pressed) return true;
        if (m_open.contains(pressed)) {
            // The open pane: its delete action; elsewhere on the row, close it.
            if (NotificationDelegate::paneRect(m_list->visualRect(index)).contains(at))
                deleteSelection();
            else
                setPaneOpen(pressed, false);
            return true;
        }
        if (const MessageModelPtr m = m_rows->message(index)) openTarget(m);
        return true;
    }
    default: break;
    }
    return Screen::eventFilter(watched, event);
}

} // namespace kx
