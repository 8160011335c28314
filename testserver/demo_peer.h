#pragma once
// Contacts who answer, for trying the client by hand: when a user sends a
// chat message into a one-to-one chat or group, one other member who is not
// signed in anywhere (holds no token: a demo contact) shows as typing,
// reacts to it and answers. With no delay everything happens at once, in order, while the
// message is handled, so tests see a fixed sequence; with a delay the
// answer follows after it, as a person's would. A call to such a contact
// rings and is answered the same way.
#include "server_state.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kx::testserver {

class TestServer;
class WsServer;

class DemoPeer : public QObject {
    Q_OBJECT
public:
    DemoPeer(TestServer &server, WsServer &ws, QObject *parent = nullptr);

    void setReplyDelayMs(int ms) { m_delayMs = ms; }
    // How long a called contact's phone rings before they answer.
    void setRingMs(int ms) { m_ringMs = ms; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    int answers() const { return m_answers; }

    // What a contact answers to `body` (empty for a message that is not text).
    static QString answerTo(const QString &body, int turn);

    // What a user without a socket does, as the server would pass it on:
    // a chat message into their conversation, stored and sent to the other
    // members (the stored frame, or null when they may not post there) ...
    Json postAs(const QString &userId, const QString &conversationId, Json message);
    // ... their typing notice ("typing", or "" when they stopped) ...
    void typingAs(const QString &userId, const QString &conversationId, bool typing);
    // ... and their reaction to a stored message.
    void reactAs(const QString &userId, const QString &conversationId, const QString &messageId,
                 const QString &reaction);
    static constexpr const char *kReaction = "\xF0\x9F\x91\x8D"; // thumbs up, UTF-8
    // ... and their call signal (`typeId`: ringing, accept ...) to the others.
    void callSignalAs(const QString &userId, const QString &conversationId, const char *typeId);
    static constexpr const char *kCallRinging = "56986f4d-0623-4dd9-aa4a-3a99fa698a56";
    static constexpr const char *kCallAccept = "4593d24c-3934-40f9-9980-a9f722c78f33";

Q_SIGNALS:
    // A demo contact took a call.
    void callAnswered(const QString &userId, const QString &conversationId);

private:
    void onAccepted(const QString &uuid);
    void onCallInvited(const QString &conversationId, const QString &callerId);
    // The form's other member thanks whoever filled it in.
    void onFormAnswered(const QString &conversationId, const QString &messageId, const QString &submitterId);
    // The first member of the conversation but `except` who is signed in nowhere.
    QString demoContactIn(const QString &conversationId, const QString &except) const;
    void answer(const QString &peerId, const QString &conversationId, const QString &messageId, const QString &body);
    // The members of a conversation but `except`.
    QStringList othersIn(const QString &conversationId, const QString &except) const;
    void sendToOthers(const QString &conversationId, const QString &except, const Json &frame);

    TestServer &m_server;
    WsServer &m_ws;
    bool m_enabled = true;
    int m_delayMs = 0;
    int m_ringMs = 0;
    int m_answers = 0;
};

} // namespace kx::testserver
