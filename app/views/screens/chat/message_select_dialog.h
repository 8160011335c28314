#pragma once
// The chat's multi-select: "<n> selected" and "Select All" over the messages
// again, with check boxes, and a bar of what can be done with the ticked ones
// (messageBarActions). It opens over the whole window on the pressed message,
// ticked; its back arrow and its buttons close it; Share and Delete ask first
// and leave it open unless the answer is yes. While a chosen action runs it
// is covered and busy. In delete-only mode the bar offers Delete alone and
// the chosen messages go to the action handler of whoever opened it.
#include "models/message_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kx {

class ChatBloc;
class ChatMessageList;
class LoadingCover;
class MessageListModel;
class MessageSelection;
enum class ActionType;

class MessageSelectDialog : public QWidget {
    Q_OBJECT
public:
    using ActionHandler = std::function<QCoro::Task<>(std::vector<MessageModelPtr> messages, ActionType action)>;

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
    // Delete-only mode: runs the chosen action, awaited while the dialog is
    // busy; the dialog closes after it.
    void setActionHandler(ActionHandler handler) { m_handler = std::move(handler); }
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override { return {480, 100000}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showBar();
    QCoro::Task<> runAction(ActionType action);

    void close();
    void setBusy();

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
    ActionHandler m_handler;
    LoadingCover *m_cover;
    bool m_busy = false;
};

} // namespace kx
