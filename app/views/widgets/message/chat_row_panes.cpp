/*
 * Turns a sideways drag or a menu request on a painted message row into a SlideMe laid over that
 * row, then runs the tapped action on the chat controller. The row's actions are looked up afresh
 * from the model or the delegate's plan, and a picture of the row is grabbed as the pane's
 * content. A tap starts a coroutine that holds the message itself rather than a row number.
 * m_slide and m_slideRow describe the single open pane, and whatever moves or changes the rows
 * ends in close(), which drops both. takeDrag() needs press, moves and release in that order,
 * since each step reads what the earlier one stored.
 */
#include "views/widgets/message/chat_row_panes.h"

#include "blocs/chat/chat_bloc.h"
#include "blocs/object/share_destination_data.h"
#include "models/object_model.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kx {
namespace {

// Past this many pixels sideways a press becomes a drag (as on slide rows).
constexpr int kDragStart = 8;

bool sending(const MessageModel &message) { return message.status == MessageStatus::Sending; }

// Passes when no list is given. With a list, a null message or one whose identity has no row any
// more fails the whole check.
bool stillListed(const MessageListModel *rows, const std::vector<MessageModelPtr> &messages)
{
    if (!rows) return true;
    return std::all_of(messages.begin(), messages.end(),
                       [&](const MessageModelPtr &m) { return m && rows->rowOf(messageIdentity(*m)) >= 0; });
}

} // namespace

namespace ChatRowActionPlan {

// The end list stays empty for another user's post, so open() refuses the end pane there while the
// start pane still offers Share and Copy.
ChatRowActions content(const MessageModel &message)
{
    ChatRowActions out;
    const bool own = message.isOwner();
    if (own && message.enableEdit()) out.start.push_back(ActionType::Edit);
    out.start.push_back(ActionType::Share);
    out.start.push_back(ActionType::Copy);
    if (own) out.end.push_back(ActionType::Delete);
    out.dimmed = sending(message);
    return out;
}

// Keeps the order of `actions`, but the result can be shorter, because an action whose icon lookup
// throws is dropped.
std::vector<SlideAction> slideActions(const std::vector<ActionType> &actions, bool dimmed)
{
    const ActionTypeHelper helper;
    std::vector<SlideAction> out;
    for (ActionType action : actions) {
        SlideAction a;
        try {
            a.icon = helper.getIconData(action);
        } catch (const std::exception &) {
            continue; // nothing to draw it with
        }
        a.closeOnTap = action != ActionType::Delete;
        // Alpha 77 of 255 is about 30 percent white. Dimming only changes the colour; which taps
        // are ignored is decided in runChatRowAction().
        a.color = dimmed ? QColor(255, 255, 255, 77) : QColor(Qt::white);
        a.actionType = action;
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace ChatRowActionPlan

QCoro::Task<> shareMessages(ChatBloc *bloc, QWidget *context, std::vector<MessageModelPtr> messages,
                            MessageListModel *rows)
{
    // The chooser is awaited below, and the controller, the widget or the list may be destroyed
    // meanwhile. These guards turn null in that case, while the raw parameters would dangle.
    QPointer<ChatBloc> self(bloc);
    QPointer<QWidget> shown(context);
    QPointer<MessageListModel> listed(rows);
    if (!bloc || messages.empty()) co_return;
    // The conversation's own object is where the messages already are: not offered.
    QList<ObjectModelPtr> excluded;
    if (const ObjectModelPtr own = bloc->object()) excluded << own;
    const std::shared_ptr<ShareDestinationData> chosen = co_await Registry::instance().sheets().chooseDestinations(
        context, shareChooserOptions(ShareOpener::ShareWith, {}, excluded));
    // Either the controller went away during the wait or the chooser gave no result.
    if (!self || !chosen) co_return;
    if (chosen->haveSelected()) {
        std::vector<std::shared_ptr<ObjectModel>> destinations;
        for (const auto &o : chosen->selectedObjects()) destinations.push_back(o);
        self->forwardMessages(messages, destinations);
        co_return;
    }
    // `rows` is only compared with null here, to tell "no list was given" from "the list has
    // died". The second case needs its own test, because stillListed() accepts a null list.
    if (!chosen->saveAsTemplate || !shown || (rows && (!listed || !stillListed(listed, messages)))) co_return;
    co_await self->saveAsTemplate(shown);
}

QCoro::Task<> runChatRowAction(ChatBloc *bloc, QWidget *context, MessageModelPtr message, ActionType action,
                               MessageListModel *rows)
{
    if (!bloc || !message) co_return;
    // Read once, before anything is awaited, so the decision rests on the status at the moment of
    // the tap. Edit and Resend do not consult it.
    const bool busy = sending(*message);
    switch (action) {
    case ActionType::Edit: co_await bloc->editMessage(context, message); break;
    case ActionType::Quote:
        if (!busy) bloc->openReplyMessage(message);
        break;
    case ActionType::Share:
        if (!busy) {
            std::vector<MessageModelPtr> one(1, message);
            co_await shareMessages(bloc, context, std::move(one), rows);
        }
        break;
    case ActionType::Copy:
        if (!busy) co_await bloc->copyMessages(message, context);
        break;
    case ActionType::Pin:
        if (!busy) bloc->pinMessage(*message);
        break;
    case ActionType::Resend: co_await bloc->resendMessageError(message); break;
    case ActionType::Delete:
        // A message on its way is left alone until it has failed.
        if (!busy || message->isErrorMessage()) co_await bloc->deleteMessage(context, message);
        break;
    default: break;
    }
}

ChatRowPanes::ChatRowPanes(ChatMessageList *list, ChatBloc *bloc, Rows rows)
    : QObject(list)
    , m_list(list)
    , m_bloc(bloc)
    , m_rows(rows)
{
    // The picture in the pane is of the row as it was: anything that moves
    // or changes the rows closes it.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatRowPanes::close);
    // The slide's geometry is set once, from the row's rectangle, so after a resize of the
    // viewport it would no longer cover the row.
    m_list->viewport()->installEventFilter(this);
    QAbstractItemModel *model = m_list->model();
    connect(model, &QAbstractItemModel::modelReset, this, &ChatRowPanes::close);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ChatRowPanes::close);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ChatRowPanes::close);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ChatRowPanes::close);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // Only a change that touches the open row counts: with the pane on row 5, a change of rows
        // 3 to 7 closes it and one of rows 6 to 9 does not.
        if (m_slideRow.isValid() && m_slideRow.row() >= from.row() && m_slideRow.row() <= to.row()) close();
    });
}

// The slide is a child of the viewport, not of this object, so it has to be deleted here. If the
// viewport went first, the QPointer is already null and the delete does nothing.
ChatRowPanes::~ChatRowPanes() { delete m_slide; }

bool ChatRowPanes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_list->viewport()) close();
    return QObject::eventFilter(watched, event);
}

// An invalid index or another kind of model gives empty lists. Chat rows take their actions from
// the delegate's plan for the row's present width, so the pane follows the same plan the row is
// drawn from.
ChatRowActions ChatRowPanes::actionsAt(const QModelIndex &index) const
{
    auto *model = qobject_cast<MessageListModel *>(m_list->model());
    const MessageModelPtr message = model && index.isValid() ? model->message(index.row()) : nullptr;
    if (!message) return {};
    if (m_rows == Rows::Content) return ChatRowActionPlan::content(*message);
    const ChatMessagePlan plan = m_list->rowDelegate()->planAt(index, m_list->visualRect(index).width());
    if (!plan.slidable) return {};
    ChatRowActions out{plan.startActions, plan.endActions, plan.actionsDimmed};
    // Sharing goes over the conversation's object.
    if (!m_bloc || !m_bloc->object()) std::erase(out.start, ActionType::Share);
    return out;
}

SlideMe *ChatRowPanes::makeSlide(const QModelIndex &index)
{
    const ChatRowActions actions = actionsAt(index);
    if (actions.start.empty() && actions.end.empty()) return nullptr;
    // Comes after the check for actions, so a row without any leaves an open pane alone, and
    // before the grab, which would otherwise paint the old slide into the new picture.
    close();
    const QRect rect = m_list->visualRect(index);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("kxChatRowPicture"));
    picture->setPixmap(m_list->viewport()->grab(rect));
    auto *slide = new SlideMe(picture, m_list->viewport());
    slide->setObjectName(QStringLiteral("kxChatRowPanes"));
    slide->setStartActions(ChatRowActionPlan::slideActions(actions.start, actions.dimmed));
    slide->setEndActions(ChatRowActionPlan::slideActions(actions.end, actions.dimmed));
    slide->setGeometry(rect);
    m_slide = slide;
    m_slideRow = index;
    auto *model = qobject_cast<MessageListModel *>(m_list->model());
    // The cast and the message hold here, because actionsAt() found actions through the same model
    // and index. The message is captured below, so a tap acts on it even if its row has moved
    // since.
    const MessageModelPtr message = model->message(index.row());
    connect(slide, &SlideMe::actionPaneChanged, this, [this, slide](SlidePane pane) {
        // The comparison keeps a late signal from a replaced slide from closing its successor.
        if (pane == SlidePane::None && slide == m_slide) close();
    });
    connect(slide, &SlideMe::actionTriggered, this, [this, message, model](const SlideAction &action) {
        if (!action.actionType || !m_bloc) return;
        spawn(m_bloc, runChatRowAction(m_bloc, m_list, message, *action.actionType, model));
    });
    return slide;
}

bool ChatRowPanes::open(const QModelIndex &index, SlidePane pane)
{
    const ChatRowActions actions = actionsAt(index);
    // The wanted side is tested before makeSlide(), so a drag towards a side without actions
    // neither grabs a picture nor closes the pane that is open.
    if ((pane == SlidePane::Start ? actions.start : actions.end).empty()) return false;
    SlideMe *slide = makeSlide(index);
    if (!slide) return false;
    slide->show();
    slide->open(pane);
    return true;
}

void ChatRowPanes::close()
{
    m_slideRow = QPersistentModelIndex();
    if (!m_slide) return;
    // Maybe inside the slide's own tap: it goes once that has returned.
    SlideMe *slide = m_slide;
    // Cleared before hide(), so a signal raised on the way no longer matches m_slide and cannot
    // enter the closing a second time.
    m_slide = nullptr;
    slide->hide();
    slide->deleteLater();
}

QString ChatRowPanes::shownIdentity() const
{
    return m_slide && m_slideRow.isValid() ? m_slideRow.data(MessageListModel::IdentityRole).toString() : QString();
}

bool ChatRowPanes::showMenu(const QModelIndex &index, const QPoint &globalPos)
{
    // Guarded because the slide may be deleted by the time showMenu() returns. If it is still the
    // current one and no pane came open, it is closed so that the picture does not stay on the
    // row.
    QPointer<SlideMe> slide = makeSlide(index);
    if (!slide) return false;
    slide->showMenu(globalPos);
    if (slide && slide->openPane() == SlidePane::None && slide == m_slide) close();
    return true;
}

// A press stores the row and the point, a move past the threshold opens the pane, and the release
// ends the drag. Anything answered with false stays with the host.
bool ChatRowPanes::takeDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_dragging = false;
        m_pressRow = QPersistentModelIndex();
        // The open pane's own (passed on by it): the pane answers it.
        if (m_slide && m_slide->geometry().contains(e->position().toPoint())) return true;
        if (e->button() != Qt::LeftButton) break;
        // A press beside the open pane closes it.
        close();
        m_pressAt = e->position().toPoint();
        // A press on empty space gives an invalid index, and the moves that follow are then
        // ignored.
        m_pressRow = m_list->indexAt(m_pressAt);
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragging) return true;
        if (!m_pressRow.isValid() || !(e->buttons() & Qt::LeftButton)) break;
        const QPoint d = e->position().toPoint() - m_pressAt;
        // The move must be more than 8 pixels sideways and more sideways than up or down. An
        // offset of (12, 5) opens a pane; (8, 0) and (12, 15) do not, but the press row is kept,
        // so a later move can still qualify.
        if (std::abs(d.x()) <= kDragStart || std::abs(d.x()) <= std::abs(d.y())) break;
        const QModelIndex row = m_pressRow;
        // Cleared before open(), so when the row has nothing on that side, the rest of this press
        // does not try again.
        m_pressRow = QPersistentModelIndex();
        // Towards the trailing side shows the start pane, as on slide rows.
        if (!open(row, d.x() > 0 ? SlidePane::Start : SlidePane::End)) break;
        m_dragging = true;
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressRow = QPersistentModelIndex();
        // Reads and resets the flag in one step. The release that ends a drag is reported as
        // taken, so the host does not treat it as a click.
        if (std::exchange(m_dragging, false)) return true;
        break;
    default: break;
    }
    return false;
}

} // namespace kx
