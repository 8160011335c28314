#pragma once
// The signed-in user's chat messages in the local store ("messages_" + user
// id), and their loads from the server. The only writer of that box.
//
// A record is keyed by its MessageID, else by its UUID (an outgoing message
// the server has not confirmed yet). No record ever keeps the "AuthToken" of
// an outgoing map: the stored copy goes without it, the caller's map keeps it.
//
// Reads from the store come first; every server answer is stored before it
// is handed back. While the box is not open, writes do nothing and reads are
// empty, except remove and updateStatus, which throw KxException.
#include "providers/ws/ws_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kx {

class MessageModel;
enum class MessageStatus;
template <typename T>
class Box;
using MessageModelPtr = std::shared_ptr<MessageModel>;
using MessageList = std::vector<MessageModelPtr>;

class MessageService {
public:
    // An outgoing chat message still "Sending" this long after it was stored
    // becomes "Error".
    static constexpr int kSendTimeoutMs = 20000;
    // The key that marks the unconfirmed index as complete (never a message key).
    static constexpr const char *kIndexComplete = "~complete";
    // Page size of the chat screens.
    static constexpr int kPageSize = 50;

    // The process's one is Registry::messages(). Once it is gone (a test
    // renews it), its watchdogs end quietly.
    MessageService();
    ~MessageService();
    MessageService(const MessageService &) = delete;
    MessageService &operator=(const MessageService &) = delete;

    // Opens the box of the signed-in user (Data::user()); throws KxException
    // when nobody is signed in.
    QCoro::Task<> init();
    bool isOpen() const;
    // Empties the box (the store's clear when opening the per-user boxes failed).
    QCoro::Task<> clear();

    // The record's key: its MessageID, else its UUID.
    static QString keyOf(const MessageModel &message);

    QCoro::Task<> add(MessageModelPtr message);
    // With a MessageID the copy under the UUID goes and the record is stored
    // under the MessageID; without one it is stored under the UUID.
    QCoro::Task<> update(MessageModelPtr message);
    QCoro::Task<> addAll(MessageList messages);
    QCoro::Task<> remove(const MessageModel &message);
    QCoro::Task<> deleteList(MessageList messages);
    // The stored records under the message's UUID and under its MessageID.
    QCoro::Task<> updateStatus(const MessageModel &message, MessageStatus status);
    // The send watchdog: 20 s after the call, a chat message whose record is
    // still "Sending" without a MessageID becomes "Error" and `callback`
    // runs. A later echo of the server still makes it "Sent" (update()), and
    // the next drain sends it again (loadMissedMessage()).
    void updateSentMessageStatus(MessageModelPtr message, std::function<void()> callback);
    // Queues every stored message still waiting for the server on `channel`
    // (the process's channel when none), oldest first, with the current token.
    void loadMissedMessage(WsChannel *channel = nullptr);
    // Stores each message map (non-maps skipped) under its MessageID.
    QCoro::Task<> saveConversationMessage(Json maps);

    // A conversation's whole history from the server, replacing its stored
    // server messages; empty (store untouched) when the request failed.
    QCoro::Task<MessageList> serverGetMessages(QString conversationId);
    // The last 10 messages of the one-to-one conversation with a receiver;
    // none when the request failed (an empty list: the server has none).
    QCoro::Task<std::optional<MessageList>> serverGetMessagesWithReceiverID(QString receiverId);
    // Deletes the stored messages of the conversation that have a MessageID,
    // but those whose MessageID or UUID (lower case) is in `keep`.
    QCoro::Task<> clearByConversation(QString conversationId, QSet<QString> keep = {});

    // The stored messages of a conversation by time, newest first (oldest
    // first with `sortAsc`); at most `limit` of them (< 0: all).
    MessageList getListMessage(const QString &conversationId, bool sortAsc = false, int limit = -1);
    // The stored messages of a conversation from `fromTime` on (UnixTime at
    // or after it), newest first: what a list holding rows back to that
    // time shows, read without the older history.
    MessageList getListMessageSince(const QString &conversationId, qint64 fromTime);
    // The cached messages with a time in [fromTime, beforeTime), newest first.
    MessageList getListMessageBetween(const QString &conversationId, qint64 fromTime, qint64 beforeTime);
    // The `count` oldest cached messages from `fromTime` on, oldest first: the
    // page below the rows a list holds (cache only).
    MessageList getPageFrom(const QString &conversationId, qint64 fromTime, int count = kPageSize);
    // One page of a chat, newest first: up to `count` messages older than
    // `beforeTime` (0: the newest). Read from the store; only when it holds
    // fewer than `count` are the missing older ones asked of the server,
    // stored, and added.
    QCoro::Task<MessageList> loadPage(QString conversationId, qint64 beforeTime = 0, int count = kPageSize);
    // Starts reading the stored part of the page loadPage(conversationId,
    // beforeTime, count) will read, on a worker thread: the page a list
    // wants when its reader scrolls on comes without waiting for the store.
    void prefetchPage(QString conversationId, qint64 beforeTime, int count = kPageSize);
    // Reads served by a prefetch so far.
    size_t prefetchedPages() const;
    // The stored record under `key`, or nullptr.
    MessageModelPtr get(const QString &key);
    // Every stored message (empty when the box is not open).
    MessageList messageList();

    // The web sources list ("WebSources" of Data::resources()), refreshed
    // from the server; the earlier list stays when the request fails.
    QCoro::Task<Json> getListWebResourceRequest();

private:
    QCoro::Task<> watch(QString uuid, qint64 unixTime, std::function<void()> callback);
    QCoro::Task<MessageList> storeDocuments(const Json &documents);
    void requireOpen(const char *operation) const;
    void seedUnconfirmed();
    QCoro::Task<> noteUnconfirmed(const QString &key);
    void forgetUnconfirmed(const QString &key);

    std::shared_ptr<Box<MessageModel>> m_box;
    // Keys of records without MessageID, known once seeded from the box.
    std::set<QString> m_unconfirmed;
    // The same keys on disk (a superset: a key is written there before its
    // record), so a start need not read every stored message to find them.
    std::shared_ptr<Box<Json>> m_unconfirmedIndex;
    bool m_seeded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The context of the send watchdogs' waits: going first, it ends them.
    QObject m_waits;
};

// Routes the channel's chat handling and drain to the message and
// conversation caches. The object-cache questions stay with the defaults
// until that cache exists.
class MessageChannelCaches : public ChannelCaches {
public:
    QCoro::Task<> loadMissedMessages(WsChannel &channel) override;
    QCoro::Task<> storeMessage(MessageModel &message) override;
    QCoro::Task<> addLastMessage(MessageModel &message) override;
    QCoro::Task<> updateLastMessageSeen(MessageModel &message) override;
};

} // namespace kx
