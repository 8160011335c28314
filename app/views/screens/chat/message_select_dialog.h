#pragma once
// The chat's multi-select: "<n> selected" and "Select All" over the messages
// again, with check boxes, and a bar of what can be done with the ticked ones
// (messageBarActions). It opens as a dialog on the pressed message, ticked; a
// tap outside does not close it, its back arrow and its buttons do; Share and
// Delete ask first and leave it open unless the answer is yes. In
// delete-only mode the bar offers Delete alone and the chosen messages go to
// whoever opened it (actionRequested).
#include "models/message_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kx {

class ChatBloc;
class ChatMessageList;
class MessageListModel;
class MessageSelection;
enum class ActionType;

class MessageSelectDialog : public QWidget {
    Q_OBJECT
public:
    MessageSelectDialog(ChatBloc &bloc, MessageListModel *model, MessageModelPtr initial, QWidget *screen,
                        bool deleteOnly = false);
    // Shows it over `screen`; completes when it has closed.
    static QCoro::Task<> open(ChatBloc &bloc, MessageListModel *model, MessageModelPtr initial, QWidget *screen,
                              QPointer<QWidget> *shown = nullptr, bool deleteOnly = false);

    MessageSelection *selection() const { return m_selection; }
    ChatMessageList *list() const { return m_list; }
    // The bar's actions now, in bar order.
    const std::vector<ActionType> &actions() const { return m_actions; }
    QToolButton *actionButton(ActionType action) const;
    // Runs one of the bar's actions on the ticked messages; Share and Delete
    // ask first and do nothing more unless the answer is yes.
    void run(ActionType action);

Q_SIGNALS:
    // Delete-only mode: the ticked messages and the action, just before the
    // dialog closes.
    void actionRequested(const std::vector<MessageModelPtr> &messages, ActionType action);

private:
    void showBar();
    QCoro::Task<> runAction(ActionType action);

    void close();

    ChatBloc &m_bloc;
    QPointer<QWidget> m_screen;
    MessageListModel *m_model;
    MessageSelection *m_selection;
    ChatMessageList *m_list;
    QLabel *m_title;
    QCheckBox *m_all;
    QHBoxLayout *m_bar;
    std::vector<ActionType> m_actions;
    std::vector<std::pair<ActionType, QToolButton *>> m_buttons;
    bool m_deleteOnly;
};

} // namespace kx
