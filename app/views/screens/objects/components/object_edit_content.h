#pragma once
// The pin wall: an object's content conversation as a list its owner orders
// by dragging (a row dropped by a neighbour takes that neighbour's UnixTime
// one earlier or later, and the change goes to the server as an update), with
// the composer under it; a post dragged sideways (or right-clicked) shows its
// actions. It runs a chat controller of its own; pastes made while it is
// shown go into the conversation under the chat screen's rules.
#include "views/screen.h"

#include <QCoroTask>
#include <memory>
#include <vector>

namespace kx {

class ChatBloc;
class ChatMessageList;
class ChatRowPanes;
class MessageComposer;
class MessageListModel;
class MessageModel;
class ObjectModel;
class PasteTarget;

namespace PinWallPlan {

// The UnixTime a row moved from `oldIndex` takes when dropped with
// `newIndex` (counted as if the row were still in place: one past the target
// when it moves down), over the shown rows' times, oldest first. None when
// the row stays where it is.
std::optional<qint64> reorderTime(const std::vector<qint64> &shownTimes, int oldIndex, int newIndex);
// Rows the wall never shows.
bool isHiddenRow(const MessageModel &message);

} // namespace PinWallPlan

class ObjectEditContent : public Screen {
    Q_OBJECT
public:
    explicit ObjectEditContent(std::shared_ptr<ObjectModel> object, QWidget *parent = nullptr);
    ~ObjectEditContent() override;

    ChatBloc &bloc() const { return *m_bloc; }
    // Null for an object without a content conversation.
    ChatMessageList *list() const { return m_list; }
    MessageListModel *messages() const { return m_model; }
    MessageComposer *composer() const { return m_composer; }
    // The posts' slide actions.
    ChatRowPanes *rowPanes() const { return m_panes; }
    PasteTarget *pasteTarget() const { return m_paste.get(); }
    // The rows shown now (notices left out), oldest first.
    std::vector<std::shared_ptr<MessageModel>> shownMessages() const;

    // Moves the shown row `oldIndex` as a drop with `newIndex` does.
    QCoro::Task<> onReorder(int oldIndex, int newIndex);

Q_SIGNALS:
    // The controller's first load ended.
    void started();
    // A moved row was stored and sent.
    void reordered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> start();
    void onEvent();
    void hideNotices();
    void scrollToEnd();
    int shownIndexOfRow(int modelRow) const;

    std::shared_ptr<ObjectModel> m_object;
    QString m_conversationId;
    ChatBloc *m_bloc;
    std::unique_ptr<PasteTarget> m_paste;
    MessageListModel *m_model = nullptr;
    ChatMessageList *m_list = nullptr;
    MessageComposer *m_composer = nullptr;
    ChatRowPanes *m_panes = nullptr;
    int m_shown = 0;
    int m_dragRow = -1;
    QPoint m_dragStart;
    bool m_dragging = false;
};

} // namespace kx
