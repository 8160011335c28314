#pragma once
// The one WebSocket to the cloud server: opens it while the device is online,
// writes outgoing maps as JSON text, queues what could not be written and
// drains that queue at every connect, reconnects 360 ms after a reset, and
// hands incoming frames to the caches, the server-event dispatch and the
// change bus, each asked of the registry.
#include "platform/json.h"
#include "providers/server_link.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kx {

class MessageModel;
class ObjectModel;
enum class MessageEvent;
class WsChannel;
class WsConnection;

// What the frame handling and the drain ask of the caches above the channel
// (Registry::channelCaches()). Start-up wires in the message, conversation
// and object caches; until then the defaults do nothing.
class ChannelCaches {
public:
    virtual ~ChannelCaches();
    // Queues every stored message that still waits for the server
    // (WsChannel::addMissedMessage). Run at the start of every drain.
    virtual QCoro::Task<> loadMissedMessages(WsChannel &channel);
    // Chat: store the message (its MessageID copy replaces the UUID copy) and
    // make it its conversation's last message.
    virtual QCoro::Task<> storeMessage(MessageModel &message);
    virtual QCoro::Task<> addLastMessage(MessageModel &message);
    // The cached object of that id, nullptr when none.
    virtual QCoro::Task<std::shared_ptr<ObjectModel>> cachedObject(QString id);
    virtual QCoro::Task<bool> existObjectInChatList(QString id);
    // Client: call signalling (not awaited) and read receipts.
    virtual QCoro::Task<> callSignal(MessageModel message);
    virtual QCoro::Task<> updateLastMessageSeen(MessageModel &message);
};

// Receives every incoming server event. Never fails (errors stay inside).
class ServerEventDispatcher {
public:
    virtual ~ServerEventDispatcher();
    virtual QCoro::Task<> handleServerMessageReceived(MessageModel message);
};

// The REST operations the drain and the re-upload use.
class WsRestOps {
public:
    virtual ~WsRestOps();
    // Posts the maps in one request; true on success.
    virtual QCoro::Task<bool> sendMessages(QString token, Json maps);
    // Uploads one file; the returned file entry, or null on failure.
    virtual QCoro::Task<Json> uploadFile(QString localPath, QString conversationId, QString receiverId);
    virtual void deleteFiles(QString token, Json fileIds);
};

class WsChannel : public ServerLink {
public:
    // Delay between a reset and its reconnect.
    static constexpr int kReconnectDelayMs = 360;

    WsChannel();
    ~WsChannel() override;
    WsChannel(const WsChannel &) = delete;
    WsChannel &operator=(const WsChannel &) = delete;

    // --- socket ---
    void connect(bool sendWelcomeMessage = false);
    void reset() override;
    void close() override;
    // The end of the session: closes like close() and takes no frame from
    // then on, nor connects again; completes once every frame already taken
    // is handled (a chat's store writes made), so the stores may close next.
    QCoro::Task<> stopTakingFrames();
    // Writes the map (UUID added when missing, Status set) or queues it.
    // True only when a socket took it.
    bool send(Json &map);
    bool send(Json &&map)
    {
        Json m = std::move(map);
        return send(m);
    }
    void addMissedMessage(const Json &map);
    void deleteMissedMessage(const MessageModel &message);
    void deleteMissedMessage(const QString &uuid);
    qint64 latestMessageReceivedFromNow() const;

    // --- builders ---
    struct SendMsgOptions {
        Json dataOther = Json::object();
        std::optional<QString> replyTo;
        QString type = QStringLiteral("Chat");
    };
    // The sent map read back as a message (its status tells sent, failed or queued).
    std::shared_ptr<MessageModel> sendMsg(const std::optional<QString> &conversationId,
                                          const std::optional<QString> &receiverId, const QString &body,
                                          const SendMsgOptions &options);
    std::shared_ptr<MessageModel> sendMsg(const std::optional<QString> &conversationId,
                                          const std::optional<QString> &receiverId, const QString &body);
    bool sendEvent(const QString &conversationId, const std::optional<QString> &receiverId, MessageEvent event,
                   const QString &body, const Json &dataOther = Json::object());
    void sendFilesList(const QString &uuid, const std::optional<QString> &conversationId,
                       const std::optional<QString> &receiverId, const QString &typeId, Json &files,
                       const Json &dataOther = Json::object());
    void sendVideoCallEvent(const std::optional<QString> &conversationId, const QStringList &receiverIds,
                            const QString &typeId, const QString &body,
                            const std::optional<QString> &callerID = std::nullopt);
    void sendLogs(const QString &text) override;
    void sendLanguage(const QString &key, const QString &lang);
    void sendReportView(const std::optional<QString> &objectId, const QString &screenId);
    void sendWelcomeMsg(const QString &appLifecycleState = QStringLiteral("resumed"));

    // --- incoming ---
    // Handles one text frame; completes when its chat handling is done.
    QCoro::Task<> onMessageReceived(QString frame);

    // --- state, read by tests and the lifecycle rules ---
    bool hasSocket() const { return m_connection != nullptr; }
    bool isConnected() const;
    qint64 reconnectCounter() const { return m_reconnectCounter; }
    qint64 lastReceiveTime() const { return m_lastReceiveTime; }
    const std::deque<Json> &missedMessages() const { return m_queue; }
    int pendingWrites() const; // buffered until the socket opens
    // Chat maps handed to the socket whose echo has not come back yet.
    int unconfirmedCount() const { return int(m_unconfirmed.size()); }

    // Connection attempts in a row that ended before the socket opened; the
    // reconnect after a reset waits longer with each (see reconnectDelayMs).
    int failedAttempts() const { return m_failedAttempts; }
    // The wait before the reconnect after `failures` failed attempts in a
    // row: kReconnectDelayMs for none or one, then doubling, with up to a
    // quarter taken off at random so clients do not return in step, and
    // never above the back-off cap.
    static int reconnectDelayMs(int failures);

    // Unconfirmed chat maps kept at most; the oldest go first beyond it.
    static constexpr size_t kMaxUnconfirmed = 5000;
    // Log lines queued at most while offline (every failed request writes
    // one); the oldest go first beyond it.
    static constexpr size_t kMaxQueuedLogs = 100;

private:
    friend class WsConnection;
    QCoro::Task<> resendMissedMessage(quint64 generation, bool sendWelcomeMessage);
    QCoro::Task<> uploadMessageFiles(Json map);
    QCoro::Task<> postLiveLocationBacklog(std::vector<Json> backlog);
    QCoro::Task<> reconnectLater();
    QCoro::Task<> handleFrame(QString frame, bool fromCurrentSocket);
    QCoro::Task<> onMessageReceivedTypeChat(MessageModel &message);
    QCoro::Task<> onMessageReceivedTypeClient(MessageModel message);
    void requeue(std::vector<Json> maps); // a socket's unsent writes, back at the head
    // Drops the oldest queued log lines until `kept` are left.
    void dropOldLogsBeyond(size_t kept);
    // What the current socket took and may not have delivered, back to the queue.
    void takeBackWrites(WsConnection *connection);
    void confirm(const QString &uuid); // the server's echo of an own chat map arrived
    void addCurrentToken(Json &map) const;

    // Socket events, from the connection that raised them.
    void onSocketOpened(WsConnection *from);
    void onSocketError(WsConnection *from, const QString &error);
    void onSocketDone(WsConnection *from, int closeCode, const QString &closeReason);
    void onSocketFrame(WsConnection *from, const QString &frame);
    void onSocketBinaryFrame(WsConnection *from, qint64 size);
    // Lets go of the current socket (closing it first when `code` is given).
    void retireConnection(std::optional<std::pair<int, QString>> closeWith);
    void release(WsConnection *connection);
    void frameHandled();

    // Resumes once no frame is in hand.
    struct FramesHandled {
        WsChannel *channel;
        bool await_ready() const noexcept { return channel->m_framesInHand == 0; }
        void await_suspend(std::coroutine_handle<> h) { channel->m_handledWaiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    WsConnection *m_connection = nullptr;  // owned
    std::vector<WsConnection *> m_retired; // owned; closed, their end not seen yet
    std::deque<Json> m_queue;
    QSet<QString> m_queuedIds; // lower-case UUIDs of the queued maps that have one
    std::deque<Json> m_unconfirmed;
    qint64 m_lastReceiveTime = 0;
    qint64 m_reconnectCounter = 0;
    int m_failedAttempts = 0;
    quint64 m_generation = 0;
    quint64 m_closeEpoch = 0; // close() cancels pending reconnects
    bool m_stopped = false;   // stopTakingFrames(): for good
    int m_framesInHand = 0;   // taken and not yet handled
    std::vector<std::coroutine_handle<>> m_handledWaiters;
    // Ends the detached continuations (reconnect timers, drains) of a channel
    // that is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The context of the reconnect waits: going first, it ends them.
    QObject m_waits;
};

} // namespace kx
