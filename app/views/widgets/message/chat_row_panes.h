#pragma once
// The slide actions of the painted message rows. A row of a ChatMessageList
// dragged sideways shows its start pane (dragged towards the trailing side)
// or its end pane in a SlideMe laid over that one row, holding a picture of
// the row; a right click can list the same actions as a menu. One pane is
// open at a time; it closes as the list scrolls or its rows change. The
// actions run through the chat controller.
#include "config/action_type.h"
#include "models/message_model.h"
#include "views/widgets/slidable/slide_me.h"

#include <QCoroTask>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <vector>

class QEvent;
class QModelIndex;

namespace kx {

class ChatBloc;
class ChatMessageList;
class MessageListModel;

struct ChatRowActions {
    std::vector<ActionType> start;
    std::vector<ActionType> end;
    bool dimmed = false; // still being sent: the actions look disabled
    bool operator==(const ChatRowActions &) const = default;
};

namespace ChatRowActionPlan {
// A post of the pin wall: Edit (own and editable), Share, Copy; Delete (own).
ChatRowActions content(const MessageModel &message);
// The panes' cells: white, dimmed while sending; Delete leaves its pane open
// while it asks.
std::vector<SlideAction> slideActions(const std::vector<ActionType> &actions, bool dimmed);
} // namespace ChatRowActionPlan

// "Share with" over the conversation's object: the chosen destinations get
// the messages; with none, a ticked "save as template" makes a template of
// the conversation, while `rows` (when given) still holds every message.
QCoro::Task<> shareMessages(ChatBloc *bloc, QWidget *context, std::vector<MessageModelPtr> messages,
                            MessageListModel *rows = nullptr);

// What tapping a row action does; Reply, Share, Copy and Pin do nothing while
// the message is being sent, and Delete asks first.
QCoro::Task<> runChatRowAction(ChatBloc *bloc, QWidget *context, MessageModelPtr message, ActionType action,
                               MessageListModel *rows = nullptr);

class ChatRowPanes : public QObject {
    Q_OBJECT
public:
    enum class Rows {
        Chat,    // the actions of the rows' plans
        Content, // the pin wall's posts
    };
    ChatRowPanes(ChatMessageList *list, ChatBloc *bloc, Rows rows);
    ~ChatRowPanes() override;

    ChatRowActions actionsAt(const QModelIndex &index) const;
    // Opens a pane over the row; false when the row has no actions there.
    bool open(const QModelIndex &index, SlidePane pane);
    void close();
    // The pane's row while one shows.
    SlideMe *shown() const { return m_slide; }
    QString shownIdentity() const;
    // The row's actions as a menu at `globalPos`; false when it has none.
    bool showMenu(const QModelIndex &index, const QPoint &globalPos);
    // The left button's press, moves and release on the list's viewport,
    // handed on by the host's event filter: true when they became a sideways
    // drag that opened a pane (the host then leaves them alone).
    bool takeDrag(QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SlideMe *makeSlide(const QModelIndex &index);

    ChatMessageList *m_list;
    QPointer<ChatBloc> m_bloc;
    Rows m_rows;
    QPointer<SlideMe> m_slide;
    QPersistentModelIndex m_slideRow;
    QPersistentModelIndex m_pressRow;
    QPoint m_pressAt;
    bool m_dragging = false;
};

} // namespace kx
