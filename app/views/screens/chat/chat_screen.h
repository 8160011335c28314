#pragma once
// The screen of the conversations ("/chat"): the bar, the messages newest at
// the bottom (older pages as it is scrolled up), the pinned bar, the reply
// bar, the typing line and, by kind and role, the composer. It owns a ChatBloc
// and follows its events; the conversation's object actions are its
// side-menu entries. The navigator keeps one for the window: every "/chat"
// route shows it, and the route that becomes current hands it its
// conversation. Each conversation keeps its draft, answered message and
// place in the list while the screen lives. While a route shows it, it names
// its conversation in Data::currentConversation(), and each route on a
// conversation the user has not joined holds a watch on it.
#include "helpers/routes.h"
#include "views/framed_screen.h"
#include "views/screens/chat/chat_screen_plan.h"

#include <QHash>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QModelIndex;
class QToolButton;
class QVBoxLayout;

namespace kx {

class ChatAnswerTarget;
class ChatAppBar;
class ChatBloc;
class ChatMessageList;
class ChatReactions;
class ChatRowPanes;
class LoadingView;
class MessageListModel;
class PasteTarget;
enum class ActionType;
enum class ChatEvent;

class ChatScreen : public FramedScreen {
    Q_OBJECT
public:
    // Shows nothing until a route (or open()) hands it a conversation.
    explicit ChatScreen(QWidget *parent = nullptr);
    // Opens `args` at once.
    explicit ChatScreen(ChatScreenArgs args, QWidget *parent = nullptr);
    ~ChatScreen() override;

    // Shows another conversation; the one shown keeps its draft, answered
    // message and place for when it comes back.
    void open(const ChatScreenArgs &args);
    // What it was last handed.
    const ChatScreenArgs &shownArgs() const { return m_args; }

    void routeShown(const RoutePtr &route) override;
    // The last route gone, it leaves its conversation (kept, hidden).
    void routeClosed(const RoutePtr &route, bool last) override;
    // The conversation's object actions.
    void navigationItemTapped(const QString &route) override;

    ChatBloc &bloc() const { return *m_bloc; }
    ChatAppBar *appBar() const { return m_appBar; }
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
    // The slide actions of the row in use.
    ChatRowPanes *rowPanes() const { return m_panes; }

protected:
    void applyTheme() override;
    void retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Files dropped anywhere on the chat become the composer's attachments.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What a conversation was left with.
    struct Kept {
        QString anchor; // the row at the top of the view; empty: at the newest
        int offset = 0; // that row's top in the view
        std::shared_ptr<MessageModel> reply;
    };

    QCoro::Task<> start(ChatScreenArgs args, quint64 opening);
    void park();
    void keepShown();
    void restoreScroll();
    void closeOverlays();
    void watchShown();
    void releaseWatch(const Route *route);
    void rebuild();
    // The conversation and the account's switches, as the rows read them.
    void applyRowContext();
    void ensureList(const QString &conversationId);
    void showPinned(const std::shared_ptr<ConversationModel> &conversation);
    void showReply();
    void showNavigationItems();
    void placeScrollDown();
    void placeSpinner();
    void onScrolled();
    void back();
    void runAction(ActionType action);
    QCoro::Task<> runObjectAction(ActionType action);
    QCoro::Task<> subscribe(int on);
    QCoro::Task<> addMembers();
    void call();
    void takeCurrentConversation(const QString &id);
    // The row opens the multi-select when pressed long (or right-clicked).
    bool hasLongPress(const QModelIndex &index) const;

    ChatBloc *m_bloc;
    std::unique_ptr<ChatAnswerTarget> m_answers;
    // One paste target per route showing the screen, registered when the
    // route is first shown and removed when it closes: a parked screen takes
    // no pastes, and the newest chat route stays the last target.
    std::vector<std::pair<const Route *, std::unique_ptr<PasteTarget>>> m_pastes;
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
    ChatRowPanes *m_panes = nullptr;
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
    std::optional<QString> m_receiverID;
    ChatScreenArgs m_args;
    // The list took the one message stored: the next rebuild reads no rows again.
    bool m_rowsCurrent = false;
    bool m_parked = true;                                     // no conversation handed, or no route left
    quint64 m_opening = 0;                                    // counts the conversations handed
    const Route *m_route = nullptr;                           // the route shown; null outside a navigator
    std::vector<std::pair<const Route *, QString>> m_watches; // per route, the conversation watched
    QHash<QString, Kept> m_kept;                              // by conversation id
    std::optional<Kept> m_restore;                            // the place to go back to once its row is in
};

} // namespace kx
