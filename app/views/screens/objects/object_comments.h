#pragma once
// An object's comment thread: the messages of its reaction conversation,
// oldest at the top, with the composer under them. It runs a chat
// controller of its own on that conversation, holds a watch of it while
// open, and reports its number of comments whenever that differs from the
// object's CommentCount.
#include "views/screen.h"

#include <QCoroTask>
#include <memory>

class QLabel;

namespace kx {

class ChatBloc;
class ChatMessageList;
class LoadingView;
class MessageComposer;
class MessageListModel;
class ObjectModel;

class ObjectComments : public Screen {
    Q_OBJECT
public:
    explicit ObjectComments(std::shared_ptr<ObjectModel> object, QWidget *parent = nullptr);
    ~ObjectComments() override;

    ChatBloc &bloc() const { return *m_bloc; }
    // Null for an object without a reaction conversation.
    ChatMessageList *list() const { return m_list; }
    MessageListModel *messages() const { return m_model; }
    MessageComposer *composer() const { return m_composer; }
    LoadingView *spinner() const { return m_spinner; }
    // The comments shown now.
    int count() const { return m_shown; }

Q_SIGNALS:
    void countChanged(int count);

private:
    QCoro::Task<> start();
    void onEvent();
    void scrollToBottom();

    std::shared_ptr<ObjectModel> m_object;
    QString m_conversationId;
    ChatBloc *m_bloc;
    LoadingView *m_spinner;
    MessageListModel *m_model = nullptr;
    ChatMessageList *m_list = nullptr;
    MessageComposer *m_composer = nullptr;
    bool m_watching = false;
    int m_shown = 0;
};

} // namespace kx
