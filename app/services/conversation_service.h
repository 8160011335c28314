#pragma once
// The signed-in user's conversations in the local store ("conversations_" +
// user id): members with their roles and seen times, last message, unread
// count, pinned message and quick-action entries. Loads them from the server
// and applies what incoming messages and server events change. The only
// writer of that box; announces its changes with TypeConversationChanged.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class ConversationModel;
class MessageModel;
template <typename T>
class Box;
using ConversationModelPtr = std::shared_ptr<ConversationModel>;

// What the conversation cache asks the navigation (Registry::chatScreen()):
// whether the chat screen is the current route, and which conversation it
// shows. The default knows no chat screen and reads the open conversation
// from Data::currentConversation().
class ChatScreenState {
public:
    virtual ~ChatScreenState();
    virtual bool isChatScreen() const;
    virtual QString currentConversation() const;
};

class ConversationService {
public:
    // The process's one is Registry::conversations(). Its members' objects
    // load through Registry::objectCache(); the chat screen is
    // Registry::chatScreen().
    ConversationService() = default;
    ConversationService(const ConversationService &) = delete;
    ConversationService &operator=(const ConversationService &) = delete;

    // Opens the box of the signed-in user; throws KxException when nobody is signed in.
    QCoro::Task<> init();
    bool isOpen() const;
    QCoro::Task<> clear();

    // Stores it under its id (nothing for none or an empty id) and, with
    // `notifyChanged`, announces it (also while the box is not open).
    QCoro::Task<> save(ConversationModelPtr conversation, bool notifyChanged = true);
    QCoro::Task<> remove(const ConversationModel &conversation);
    QCoro::Task<> removeById(QString id);
    ConversationModelPtr getById(const QString &id);
    void notifyConversationChanged(const ConversationModelPtr &conversation);
    qint64 getUnreadMessageCount(const QString &id);
    // The stored one-to-one conversation of the signed-in user with `userId`.
    ConversationModelPtr getChatP2P(const QString &userId);
    std::vector<ConversationModelPtr> listConversation();

    // Stored, else from the server.
    QCoro::Task<ConversationModelPtr> getLazyConversation(QString id);
    // One conversation (by id, or the one-to-one conversation with `userID`)
    // and, one after the other, its members' objects.
    QCoro::Task<ConversationModelPtr> serverGetConversation(std::optional<QString> conversationId,
                                                            std::optional<QString> userID = std::nullopt);
    QCoro::Task<> serverLoadConversation(QString id);
    // For views that show a conversation the store lacks: asks the server
    // once per id while this store is open, so an id the server does not
    // give is not asked for again each time a view is rebuilt.
    QCoro::Task<ConversationModelPtr> serverGetConversationOnce(QString id);
    QCoro::Task<ConversationModelPtr> serverGetNotificationConversation();
    // Reloads the quick-action entries; gives the conversation back in every case.
    QCoro::Task<ConversationModelPtr> getLazyConversationActionMessage(ConversationModelPtr conversation);

    // An incoming chat message becomes the last message; it counts as unread
    // unless it is my own, its chat is open on screen, or I saw newer ones.
    QCoro::Task<> addLastMessage(const MessageModel &message);
    // A read receipt: the sender's seen time moves to the message's time.
    QCoro::Task<> updateLastMessageSeen(const MessageModel &message);
    QCoro::Task<ConversationModelPtr> updateMessageConversationChanged(const MessageModel &message);
    QCoro::Task<> updatePinOrUnPinMessage(const MessageModel &message, bool pin);
    // After a message left the message store: a deleted last message is
    // replaced by the newest one still stored.
    QCoro::Task<> deleteLastMessage(QString messageId, QString conversationId);

private:
    static ConversationModelPtr readDocument(const Json &data);
    std::shared_ptr<Box<ConversationModel>> m_box;
    QSet<QString> m_askedOnce;
};

} // namespace kx
