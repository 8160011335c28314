#pragma once
// The controller of one open conversation. It holds no list of messages:
// opening and paging write the server's pages into the message cache, the
// channel stores what comes in, and the screen reads the conversation back
// through messageList() on every event of chatStream().
#include "platform/behavior_subject.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class ConversationModel;
class MessageModel;
class ObjectModel;
enum class ActionType;

enum class ChatEvent {
    None,
    Loading,
    Changed,
    Typing,
    MessagePinned,
    MessageUnPinned,
    ReplyMessage,
    PreviewPhoto,
    PreviewFile,
    ClipboardObjectCopy,
    ClipboardFormsCopy,
    ClipboardMessageCopy,
    MaxScrollExtent,
};

// "ChatEvent." followed by the name.
QString chatEventText(ChatEvent event);

class ChatBloc : public QObject {
public:
    // Older pages hold this many messages.
    static constexpr int kPageSize = 50;

    ChatBloc();
    ~ChatBloc() override;
    ChatBloc(const ChatBloc &) = delete;
    ChatBloc &operator=(const ChatBloc &) = delete;

    BehaviorSubject<ChatEvent> &chatStream() { return m_subject; }
    std::optional<ChatEvent> lastEvent() const { return m_lastEvent; }
    // Emits one event; dropped once the controller is closed.
    void sinkBehavior(ChatEvent event);

    const std::shared_ptr<ConversationModel> &conversation() const { return m_conversation; }
    const std::shared_ptr<ObjectModel> &object() const { return m_object; }
    // The open conversation's id, else the stored one (empty before opening).
    QString conversationID() const;
    QString receiverID() const { return m_receiverID; }
    bool isLoadAllMessage() const { return m_isLoadAllMessage; }
    bool hasMore() const { return m_hasMore; }
    qint64 beforeTime() const { return m_beforeTime; }
    // The screens set it to the UnixTime of the oldest row they built.
    void setBeforeTime(qint64 unixTime) { m_beforeTime = unixTime; }
    QString typingText() const { return m_typingText; }
    bool isListening() const { return bool(m_listener); }

    // The cached messages of the conversation, newest first.
    std::vector<std::shared_ptr<MessageModel>> messageList() const;

    // Finds the conversation (by id, or the one-to-one chat with the
    // receiver, created when needed) and requests its first page; completes
    // before that page arrives.
    QCoro::Task<> initialize(std::optional<QString> receiverID, std::optional<QString> conversationID,
                             bool isLoadAllMessage = false, std::optional<QString> startMessageID = std::nullopt);
    // Reloads the newest page.
    QCoro::Task<> loadMessageList(std::optional<QString> startMessageID = std::nullopt);
    // The next older page; gives hasMore() after it.
    QCoro::Task<bool> loadMore();
    void dispose();

    // Hooks of the object actions on the conversation's object.
    void showLoading() { sinkBehavior(ChatEvent::Loading); }
    void stopLoading() { sinkBehavior(ChatEvent::Changed); }
    void objectChanged(ActionType action, const std::vector<std::shared_ptr<ObjectModel>> &objects);

private:
    QCoro::Task<> receiveMessage(std::shared_ptr<MessageModel> message);
    QCoro::Task<> showTyping(QString senderID);
    void listen();

    BehaviorSubject<ChatEvent> m_subject{ChatEvent::None};
    std::optional<ChatEvent> m_lastEvent;
    std::shared_ptr<ConversationModel> m_conversation;
    std::shared_ptr<ObjectModel> m_object;
    QString m_conversationID;
    QString m_receiverID;
    bool m_isLoadAllMessage = false;
    bool m_hasMore = true;
    qint64 m_beforeTime = 0;
    QString m_typingText;
    QMetaObject::Connection m_listener;
};

} // namespace kx
