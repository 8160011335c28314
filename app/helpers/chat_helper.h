#pragma once
// Routines around conversations that many screens share: telling the server
// a conversation was seen, loading a conversation cache-first, opening a
// chat (at most one chat screen is ever on the stack), the notification
// list and conversation details, removing a deleted message, and the unread
// counters of the badges. Holds no state.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class ConversationModel;
class MessageModel;

class ChatHelper {
public:
    // Tells the server the conversation was seen; its unread count is
    // cleared only when the event went out (a queued event clears it on a
    // later call). An empty id does nothing.
    static void sendClientMessageSeen(const QString &conversationID);

    // Cached, else from the server (stored and announced); none on failure.
    static QCoro::Task<std::shared_ptr<ConversationModel>> getLazyConversation(QString conversationID);
    // By id when one is given, else the one-to-one conversation with the user.
    static QCoro::Task<std::shared_ptr<ConversationModel>> getLazyConversationExt(QString conversationID,
                                                                                  QString userID);

    static void openChatScreenWithConversation(std::shared_ptr<ConversationModel> conversation, QWidget *context);
    // Completes when the opened screen is closed again. Without `context`
    // the global navigator's is used; without any, nothing happens.
    static QCoro::Task<> openChatScreenWithID(QString conversationID, QWidget *context = nullptr,
                                              bool pushReplacement = false,
                                              std::optional<QString> startMessageID = std::nullopt);
    // The one-to-one chat with a user. Not awaited.
    static void openChatScreen(const QString &userID, QWidget *context = nullptr, bool pushReplacement = false);
    // Completes when the list is closed again, at once when it was already open.
    static QCoro::Task<> openChatScreenNotification(QWidget *context, bool pushReplacement = false);
    // A one-to-one conversation opens the other member; any other the
    // conversation's details, on the next turn of the event loop.
    static void openConversationViewScreen(QWidget *context, std::shared_ptr<ConversationModel> conversation);

    // A deletion event: the deleted message leaves the store and its
    // conversation's last message is fixed.
    static QCoro::Task<> updateMessageDeleted(std::shared_ptr<MessageModel> message);

    // Badges: unread messages of the chat list's chats; unread notifications.
    static qint64 countUnreadChatMessage();
    static qint64 countUnreadNotification();
    // Read when the conversation has nothing unread or my seen time has
    // reached the message's time.
    static bool isReadMessage(const MessageModel &message);

private:
    // Closes an open chat (back to "/home") so that a new one does not stack on it.
    static void popChatScreenExisting(QWidget *context);
};

} // namespace kx
