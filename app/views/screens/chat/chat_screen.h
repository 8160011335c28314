#pragma once
// The screen of one conversation ("/chat"): the bar, the messages newest at
// the bottom (older pages as it is scrolled up), the pinned bar, the reply
// bar, the typing line and, by kind and role, the composer. It owns the
// conversation's ChatBloc and follows its events; the conversation's object
// actions are its side-menu entries. While it is open it names its
// conversation in Data::currentConversation() and holds a watch on a
// conversation the user has not joined.
#include "helpers/routes.h"
#include "views/screen.h"
#include "views/screens/chat/chat_screen_plan.h"

#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kx {

class ChatAnswerTarget;
class ChatAppBar;
class ChatBloc;
class ChatMessageList;
class ChatReactions;
class LoadingView;
class MessageListModel;
class PasteTarget;
class ScaffoldBase;
enum class ActionType;
enum class ChatEvent;

class ChatScreen : public Screen {
    Q_OBJECT
public:
    explicit ChatScreen(ChatScreenArgs args, QWidget *parent = nullptr);
    ~ChatScreen() override;

    ChatBloc &bloc() const { return *m_bloc; }
    ChatAppBar *appBar() const { return m_appBar; }
    ScaffoldBase *frame() const { return m_frame; }
    ChatMessageList *messageList() const { return m_list; }
    ChatReactions *reactions() const { return m_reactions; }
    MessageListModel *messages() const { return m_model; }
    QWidget *composer() const { return m_composer; }
    QWidget *pinnedBar() const { return m_pinnedBar; }
    QWidget *replyBar() const { return m_replyBar; }
    QLabel *typingLine() const { return m_typingText; }
    LoadingView *spinner() const { return m_spinner; }
    QToolButton *scrollDownButton() const { return m_scrollDown; }
    QToolButton *unpinButton() const { return m_unpin; }
    const ChatBodyPlan &plan() const { return m_plan; }
    // The open multi-select dialog, if any.
    QWidget *selectionDialog() const { return m_selectDialog; }

    // Long press or right click on the row of `identity`.
    void openSelection(const QString &identity);

protected:
    void applyTheme() override;
    void retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Files dropped anywhere on the chat become the composer's attachments.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> start(ChatScreenArgs args);
    void rebuild();
    void ensureList(const QString &conversationId);
    void showPinned(const std::shared_ptr<ConversationModel> &conversation);
    void showReply();
    void showNavigationItems();
    void placeScrollDown();
    void onScrolled();
    void back();
    void runAction(ActionType action);
    QCoro::Task<> runObjectAction(ActionType action);
    QCoro::Task<> subscribe(int on);
    QCoro::Task<> addMembers();
    void call();
    void takeCurrentConversation(const QString &id);

    ChatBloc *m_bloc;
    std::unique_ptr<ChatAnswerTarget> m_answers;
    std::unique_ptr<PasteTarget> m_paste;
    ScaffoldBase *m_frame = nullptr;
    ChatAppBar *m_appBar;
    QWidget *m_body;
    QVBoxLayout *m_area;
    LoadingView *m_spinner;
    QWidget *m_pinnedBar;
    QVBoxLayout *m_pinnedContent;
    QToolButton *m_unpin;
    QString m_pinnedShown; // identity and raw text of the shown pinned message
    MessageListModel *m_model = nullptr;
    ChatMessageList *m_list = nullptr;
    ChatReactions *m_reactions = nullptr;
    QToolButton *m_scrollDown;
    QWidget *m_replyBar;
    QVBoxLayout *m_replyContent;
    QString m_replyShown;
    QWidget *m_typingRow;
    QLabel *m_typingText;
    QWidget *m_composer = nullptr;
    QPointer<QWidget> m_selectDialog;
    ChatBodyPlan m_plan;
    QStringList m_menuShown; // action names of the side-menu entries shown
    QString m_currentSet;    // the id this screen put into Data::currentConversation()
    QString m_watched;       // the id whose watch this screen holds
    std::optional<QString> m_receiverID;
};

} // namespace kx
