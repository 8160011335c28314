#pragma once
// What the outgoing-call screen does, apart from drawing: the call request,
// the callees' answers on the WebSocket, the two-minute limit and hang-up.
#include "models/conversation_model.h"

#include <QObject>
#include <QString>

namespace kx {

class MessageModel;
class ObjectModel;

class OutgoingCall : public QObject {
    Q_OBJECT
public:
    // How the call ended without an answer.
    enum class End { HungUp, NoAnswer, Declined, Busy, RequestFailed };
    Q_ENUM(End)

    // Nobody answered within this long: the call stops.
    static constexpr int kWaitLimitMs = 120000;

    OutgoingCall(QString conversationId, QString joinerId, QObject *parent = nullptr);

    // Loads what is shown, then sends the call request. Once.
    void start();
    // Starts the wait limit; the screen calls it once it is on screen.
    void startWaitLimit();
    // Stops the call for the callees and ends.
    void hangUp();

    const QString &joinerId() const { return m_joinerId; }
    // The called conversation once known (from the cache, or the request's answer).
    ConversationModelPtr conversation() const { return m_conversation; }
    // The conversation's id once known.
    QString conversationId() const;
    // The name and the avatar's object to show.
    QString callerName() const;
    std::shared_ptr<ObjectModel> avatarObject() const;
    bool isOver() const { return m_over; }
    // The callee's display name; empty while not loaded.
    QString joinerName() const;

Q_SIGNALS:
    void changed();
    // A callee answered: the room replaces the screen.
    void accepted(kx::ConversationModelPtr conversation);
    // The screen closes; `failure` is the server's text of a failed request.
    void finished(kx::OutgoingCall::End end, const QString &failure);

private:
    QCoro::Task<> load();
    QCoro::Task<> loadConversation(QString id);
    void onMessage(const MessageModel &message);
    void sendStop(bool withCaller);
    void end(End how, const QString &failure = {});

    QString m_conversationId;
    QString m_joinerId;
    ConversationModelPtr m_conversation;
    std::shared_ptr<ObjectModel> m_conversationObject;
    std::shared_ptr<ObjectModel> m_joinerObject;
    bool m_started = false;
    bool m_limitStarted = false;
    bool m_over = false;
};

} // namespace kx
