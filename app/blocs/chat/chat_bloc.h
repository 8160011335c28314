#pragma once
// The controller of the open conversation. It holds no list of messages:
// opening and paging write the server's pages into the message cache, the
// channel stores what comes in, and the screen reads the conversation back
// through messageList(); a single message stored is handed over as it is
// (messageStored). A kept chat screen initializes it again for the next
// conversation: what was still under way for the last one then changes
// nothing of the new one.
#include "models/conversation_model.h"
#include "models/file_pick_info.h"
#include "platform/behavior_subject.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QLatin1String>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace kx {

class ConversationModel;
class MessageModel;
class ObjectModel;
enum class ActionType;

// Message kinds the controller sends besides those the record tests.
namespace MessageKinds {
inline constexpr QLatin1String TypeObjects{"b8665b91-aec8-4dd9-8f43-7310de456f1b"};
inline constexpr QLatin1String TypeConversations{"372b7c1d-6a14-4c4d-a571-d3babfa9d3a1"};
inline constexpr QLatin1String TypeAppointmentMaker{"00382061-a698-421e-911f-da41f43c1341"};
inline constexpr QLatin1String TypeMessageTemplates{"0ad94b8c-f283-4ed6-a055-ae48bd35ac67"};
} // namespace MessageKinds

// What the composer hands over.
enum class ChatInputType {
    Text,
    Photos,
    Files,
    Ffmpeg,
    Contact,
    Location,
    Conversation,
    Appointment,
    AppointmentMaker,
    Form,
    WebView,
    Channel,
    Calendar,
    MessageTemplate,
    ActionMessage,
    Bucket,
};

// The payload of a ChatInputType: picked files, objects, a map or list, a
// text (a path, a question), a quick-action entry, or one object.
using ChatInputData = std::variant<std::monostate, std::vector<FilePickInfo>, std::vector<std::shared_ptr<ObjectModel>>,
                                   Json, QString, ActionMessage, std::shared_ptr<ObjectModel>>;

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
    Q_OBJECT
public:
    // Older pages hold this many messages.
    static constexpr int kPageSize = 50;
    // A load of the newest page that got no answer is tried again after this
    // wait, doubled with each failure in a row up to the longest.
    static constexpr int kReloadDelayMs = 1000;
    static constexpr int kReloadMaxDelayMs = 60000;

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
    // before that page arrives. Whatever the last conversation left (its
    // answered message, typing line, paging) goes.
    QCoro::Task<> initialize(std::optional<QString> receiverID, std::optional<QString> conversationID,
                             bool isLoadAllMessage = false, std::optional<QString> startMessageID = std::nullopt);
    // Stops following the conversation (no screen shows it): nothing that
    // comes in for it is taken or marked seen here, and it is no longer
    // named open. initialize() follows one again.
    void leave();
    // Reloads the newest page. Without an answer it is tried again later
    // (kReloadDelayMs), while online, until one comes, a newer load starts,
    // the conversation is left or the bloc is disposed: what came while the app was away is not left out
    // for good.
    QCoro::Task<> loadMessageList(std::optional<QString> startMessageID = std::nullopt);
    // The next older page; gives hasMore() after it.
    QCoro::Task<bool> loadMore();
    void dispose();

    // --- sending ---
    // A chat message with extra entries; stored as Sending only when it did
    // not go out at once.
    std::shared_ptr<MessageModel> sendMessageOther(const QString &body, const Json &dataOther = Json::object(),
                                                   const std::optional<QString> &type = std::nullopt);
    QCoro::Task<> addMessageSending(std::shared_ptr<MessageModel> message,
                                    std::optional<std::vector<FilePickInfo>> files = std::nullopt);
    // The typed text, as it is: pasting is its own action (sendObjectCopied,
    // sendMessageCopied), never decided by what the text contains.
    QCoro::Task<> sendChatInputMessageText(QString text);
    QCoro::Task<> sendChatInputMessage(ChatInputType type, ChatInputData data, QString text = {});
    // Uploads every local pick (picks already on the server go as they are)
    // and sends the file message; it stays Sending until the echo.
    QCoro::Task<> uploadMultipleFiles(std::vector<FilePickInfo> files, std::shared_ptr<MessageModel> message);
    QCoro::Task<> resendMessageError(std::shared_ptr<MessageModel> message);
    void sendObjectCopied(const ObjectModel &object);
    void sendMessageCopied(const MessageModel &message);
    QCoro::Task<> updateMessage(std::shared_ptr<MessageModel> message);
    bool isEnableSendMessage() const;
    // The typing notice: "typing" when typing starts, empty when it stops.
    bool sendTyping(bool typing);

    // --- the message being answered ---
    const std::shared_ptr<MessageModel> &replyMessage() const { return m_replyMessage; }
    void openReplyMessage(std::shared_ptr<MessageModel> message);
    void closeReplyMessage();
    QCoro::Task<> sendMessageReply(std::shared_ptr<MessageModel> message, QString text);
    // The answered message as it is embedded in a reply: its content, never
    // local paths, tokens or send state.
    static Json replyMap(MessageModel &message);

    // --- the composer's pending input, per conversation ---
    struct Inputting {
        ChatInputType type = ChatInputType::Text;
        ChatInputData data;
        QString text;
    };
    void setInputting(ChatInputType type, ChatInputData data, const QString &text,
                      std::optional<ChatEvent> event = std::nullopt);
    void clearInputting();
    void closePreview();
    std::optional<ChatInputData> inputtingData() const;
    std::optional<ChatInputType> inputtingType() const;
    QString inputtingText() const;
    static bool isTyping();
    // Tests: the store empty again.
    static void resetInputStore();

    // --- actions on messages already in the conversation ---
    // Client events go out through the channel (queued while offline); what
    // they change comes back as server events, except for deletion.
    //
    // Contacts and locations are picked again; other kinds open the edit
    // screen. The edited map goes out whole, with its MessageID.
    QCoro::Task<> editMessage(QWidget *context, std::shared_ptr<MessageModel> message);
    void reactMessage(const MessageModel &message, const QString &reaction);
    void pinMessage(const MessageModel &message, bool pin = true);
    // After the user confirmed: sent (or dropped from the queue when never
    // sent), removed from the cache, unpinned when it was the pinned one.
    QCoro::Task<> deleteMessage(QWidget *context, std::shared_ptr<MessageModel> message);
    struct DeleteListResult {
        int deleted = 0;
        int skipped = 0; // others' messages the user may not delete
    };
    // Own messages, and others' in a channel the user owns or administers;
    // the rest is skipped and reported with one warning.
    QCoro::Task<DeleteListResult> deleteMessageList(std::vector<std::shared_ptr<MessageModel>> messages);
    // Success is told when the server answers; while offline the forward is
    // only queued, and the user is told so.
    void forwardMessages(const std::vector<std::shared_ptr<MessageModel>> &messages,
                         const std::vector<std::shared_ptr<ObjectModel>> &destinations);
    QCoro::Task<> copyMessages(std::shared_ptr<MessageModel> message, QWidget *context);
    // A chat template made of this conversation, opened in place of the chat.
    QCoro::Task<> saveAsTemplate(QWidget *context);

    // Hooks of the object actions on the conversation's object.
    void showLoading() { sinkBehavior(ChatEvent::Loading); }
    void stopLoading() { sinkBehavior(ChatEvent::Changed); }
    void objectChanged(ActionType action, const std::vector<std::shared_ptr<ObjectModel>> &objects);

Q_SIGNALS:
    // One message of the open conversation is stored as it now is (come in,
    // sent, confirmed by the server, changed); ChatEvent::Changed follows.
    void messageStored(const std::shared_ptr<kx::MessageModel> &message);

private:
    // The stored record of `message` announced, then Changed.
    void announceStored(const std::shared_ptr<MessageModel> &message);
    QCoro::Task<> receiveMessage(std::shared_ptr<MessageModel> message);
    QCoro::Task<> showTyping(QString senderID);
    QCoro::Task<> loadAgainLater(quint64 load, std::optional<QString> startMessageID);
    void listen();
    QString inputtingStoreKey() const;
    void sendFileMessage(MessageModel &message, Json files);
    void sendDeleteOrDrop(const MessageModel &message);
    void onForwardAnswer(const MessageModel &answer);
    // Still the conversation that `opening` (an earlier m_opening) began with.
    bool stillOn(quint64 opening) const { return opening == m_opening; }

    BehaviorSubject<ChatEvent> m_subject{ChatEvent::None};
    std::optional<ChatEvent> m_lastEvent;
    std::shared_ptr<ConversationModel> m_conversation;
    std::shared_ptr<ObjectModel> m_object;
    QString m_conversationID;
    QString m_receiverID;
    bool m_isLoadAllMessage = false;
    bool m_hasMore = true;
    qint64 m_beforeTime = 0;
    quint64 m_loads = 0;   // loads of the newest page started
    int m_failedLoads = 0; // in a row
    int m_loadsOnTheirWay = 0;
    // MessageIDs and UUIDs of the conversation's messages that came while a
    // newest page was on its way: not in that page, and kept when it replaces
    // the stored ones.
    QSet<QString> m_cameMeanwhile;
    QString m_typingText;
    std::shared_ptr<MessageModel> m_replyMessage;
    QMetaObject::Connection m_listener;
    QMetaObject::Connection m_forwardListener;
    QSet<QString> m_pendingForwards; // UUIDs of forwards the server has not answered
    quint64 m_opening = 0;           // counts initialize() and leave()
};

} // namespace kx
