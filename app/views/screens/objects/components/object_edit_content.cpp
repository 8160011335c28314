/*
 * Shows one conversation as a list with a composer under it and turns a drag of a row into a new
 * unixTime for its message. The controller m_bloc reports through its stream and messageStored,
 * which update m_model; changes of the model's rows in turn make hideNotices() run. A drop moves
 * no row itself: eventFilter() finds the positions, and onReorder() computes the time and has the
 * controller update the message. Rows are counted in two ways, as model rows with the hidden
 * notices and as shown rows without them, and reordering uses the second.
 */
#include "views/screens/objects/components/object_edit_content.h"

#include "blocs/chat/chat_bloc.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "spawn.h"
#include "views/screens/chat/chat_composer_seam.h"
#include "views/screens/chat/chat_paste_target.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/chat_row_panes.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_list_model.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

namespace PinWallPlan {

std::optional<qint64> reorderTime(const std::vector<qint64> &shownTimes, int oldIndex, int newIndex)
{
    const int n = int(shownTimes.size());
    // newIndex may equal n, which means below the last row; oldIndex may not. An empty list gives
    // no time for any pair.
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n) return std::nullopt;
    const bool down = newIndex > oldIndex;
    // Finds the neighbour whose time is borrowed. With times 100, 200, 300, moving row 0 with
    // newIndex 3 gives at 2 and time 301; moving row 2 with newIndex 0 gives at 0 and time 99. Row
    // 0 with newIndex 1 gives at 0, its own place, so nothing changes.
    const int at = down ? newIndex - 1 : newIndex;
    if (at == oldIndex) return std::nullopt;
    return shownTimes[size_t(at)] + (down ? 1 : -1);
}

bool isHiddenRow(const MessageModel &message)
{
    return message.bodyTypeID == ContentKinds::TypeNoticeConversationCreated;
}

} // namespace PinWallPlan

// The initializers rely on the order of declaration: m_conversationId reads m_object, and m_paste
// is given m_bloc. A null object gives an empty id, and the wall then loads nothing.
ObjectEditContent::ObjectEditContent(std::shared_ptr<ObjectModel> object, QWidget *parent)
    : Screen(parent)
    , m_object(std::move(object))
    , m_conversationId(m_object ? m_object->contentConversationID.value_or(QString()) : QString())
    , m_bloc(own(std::make_unique<ChatBloc>()))
    , m_paste(std::make_unique<ChatPasteTarget>(m_bloc, this))
{
    setObjectName(QStringLiteral("kxPinWall"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PasteController::instance().addListener(m_paste.get());
    m_model = new MessageListModel(m_conversationId, this);
    m_list = new ChatMessageList(m_model, this);
    m_list->setObjectName(QStringLiteral("kxPinWallList"));
    // The context is read, changed in one flag and set again, so its other values are kept.
    ChatRowContext context = m_list->rowDelegate()->context();
    context.showDayDifference = false;
    m_list->rowDelegate()->setContext(context);
    m_list->viewport()->installEventFilter(this);
    m_panes = new ChatRowPanes(m_list, m_bloc, ChatRowPanes::Rows::Content);
    column->addWidget(m_list, 1);
    m_composer = createChatComposer(*m_bloc, this);
    m_composer->setObjectName(QStringLiteral("kxPinWallComposer"));
    column->addWidget(m_composer);
    connect(m_composer, &MessageComposer::sent, this, [this] { scrollToEnd(); });
    connect(m_bloc, &ChatBloc::messageStored, this, [this](const std::shared_ptr<MessageModel> &message) {
        if (m_model->conversationId() == m_bloc->conversationID()) m_model->upsert(message);
    });
    // The hidden state lives in the list view, not in the model, so it is set again whenever rows
    // are inserted, moved or reset.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { hideNotices(); });
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { hideNotices(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { hideNotices(); });
    // The test for Loading keeps a second loadMore() from starting while one is under way, since
    // the value can reach the end repeatedly.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // At the very end, the controller reads further while it has more.
        if (value == m_list->verticalScrollBar()->maximum() && m_bloc->hasMore() && !m_conversationId.isEmpty()
            && m_bloc->lastEvent() != ChatEvent::Loading)
            spawn(m_bloc, m_bloc->loadMore());
    });
    watch(m_bloc->chatStream(), [this](const ChatEvent &) { onEvent(); });
    spawn(this, start());
}

ObjectEditContent::~ObjectEditContent()
{
    // The paste controller was given a raw pointer, so it must let go before m_paste is destroyed
    // with the members.
    PasteController::instance().removeListener(m_paste.get());
    m_bloc->dispose();
}

QCoro::Task<> ObjectEditContent::start()
{
    QPointer<ObjectEditContent> self(this);
    if (m_conversationId.isEmpty()) {
        Q_EMIT started(); // nothing to load: an empty wall
        co_return;
    }
    ChatBloc *bloc = m_bloc;
    co_await bloc->initialize(std::nullopt, m_conversationId, true);
    // The wall may have been closed during the load; members must not be touched then.
    if (!self) co_return;
    // Called by hand so that the model is opened or refreshed before started() goes out, whenever
    // the stream's own events arrive.
    onEvent();
    scrollToEnd();
    Q_EMIT started();
}

void ObjectEditContent::onEvent()
{
    if (m_conversationId.isEmpty()) return;
    if (m_bloc->conversationID().compare(m_conversationId, Qt::CaseInsensitive) != 0) return;
    const int stored = int(m_bloc->messageList().size());
    // Scrolls only when the stored count rises: going from 20 to 21 moves to the end, while an
    // edited or reordered message leaves the count and the position alone.
    const bool grew = stored > m_shown;
    m_shown = stored;
    if (m_model->rowCount() == 0)
        spawn(this, m_model->open());
    else
        m_model->refresh();
    // Row 0 is the oldest loaded message, so its time tells the controller where the loaded part
    // begins.
    if (m_model->rowCount() > 0) m_bloc->setBeforeTime(m_model->message(0)->unixTime);
    if (grew) scrollToEnd();
}

void ObjectEditContent::hideNotices()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const MessageModelPtr m = m_model->message(row);
        // Sets false as well as true, so a row that took over a notice's place becomes visible
        // again.
        m_list->setRowHidden(row, m && PinWallPlan::isHiddenRow(*m));
    }
}

void ObjectEditContent::scrollToEnd()
{
    // After the rows of this turn are laid out.
    QTimer::singleShot(0, this, [this] {
        if (m_list) m_list->scrollToBottom();
    });
}

std::vector<std::shared_ptr<MessageModel>> ObjectEditContent::shownMessages() const
{
    std::vector<std::shared_ptr<MessageModel>> out;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        MessageModelPtr m = m_model->message(row);
        if (m && !PinWallPlan::isHiddenRow(*m)) out.push_back(std::move(m));
    }
    return out;
}

// Must skip the same rows as shownMessages(), because its result indexes that list. With a notice
// in row 0 and posts in rows 1 to 3, row 3 gives 2.
int ObjectEditContent::shownIndexOfRow(int modelRow) const
{
    int shown = 0;
    for (int row = 0; row < modelRow && row < m_model->rowCount(); ++row) {
        const MessageModelPtr m = m_model->message(row);
        if (m && !PinWallPlan::isHiddenRow(*m)) ++shown;
    }
    return shown;
}

QCoro::Task<> ObjectEditContent::onReorder(int oldIndex, int newIndex)
{
    QPointer<ObjectEditContent> self(this);
    const std::vector<std::shared_ptr<MessageModel>> shown = shownMessages();
    std::vector<qint64> times;
    times.reserve(shown.size());
    for (const auto &m : shown) times.push_back(m->unixTime);
    const std::optional<qint64> time = PinWallPlan::reorderTime(times, oldIndex, newIndex);
    if (!time) co_return;
    // Indexing is within range here, as reorderTime() gives no time for an oldIndex outside the
    // list.
    const std::shared_ptr<MessageModel> moved = shown[size_t(oldIndex)];
    moved->updateUnixTime(*time);
    co_await m_bloc->updateMessage(moved);
    if (!self) co_return;
    Q_EMIT reordered();
}

// Drags of two kinds share the viewport. m_panes sees each event first until a row is being moved;
// from then on m_dragging keeps the drag here until the release.
bool ObjectEditContent::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()) {
        // A sideways drag shows the post's actions; any other drag moves it.
        if (!m_dragging && m_panes->takeDrag(event)) {
            m_dragRow = -1;
            return true;
        }
        switch (event->type()) {
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            const QModelIndex index = m_list->indexAt(menu->pos());
            if (!index.isValid()) break;
            m_panes->showMenu(index, menu->globalPos());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(e->position().toPoint());
            // Stays -1 for other buttons and for empty space, which keeps a later move from
            // starting a drag.
            m_dragRow = e->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
            m_dragStart = e->position().toPoint();
            m_dragging = false;
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (m_dragRow >= 0
                && (e->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
                // Reached only past the platform's drag distance, so a slightly shaky click stays
                // a click. With a distance of 10, a move of 6 across and 5 down adds up to 11 and
                // starts the drag.
                m_dragging = true;
                m_list->viewport()->setCursor(Qt::ClosedHandCursor);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_dragging) {
                m_dragRow = -1;
                break;
            }
            auto *e = static_cast<QMouseEvent *>(event);
            const QModelIndex target = m_list->indexAt(e->position().toPoint());
            const int from = m_dragRow;
            m_dragRow = -1;
            m_dragging = false;
            m_list->viewport()->unsetCursor();
            if (target.isValid() && target.row() != from) {
                // Model rows become shown indexes before the drop is judged. With three posts, the
                // first dropped on the third has oldIndex 0 and over 2, so newIndex is 3; the
                // third dropped on the first gets newIndex 0.
                const int oldIndex = shownIndexOfRow(from);
                const int over = shownIndexOfRow(target.row());
                // Dropped on a lower row: it goes below that row.
                spawn(this, onReorder(oldIndex, over > oldIndex ? over + 1 : over));
            }
            return true;
        }
        default: break;
        }
    }
    return Screen::eventFilter(watched, event);
}

} // namespace kx
