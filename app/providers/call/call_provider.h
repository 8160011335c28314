#pragma once
// Call state of the process: answers every call invitation (busy, accept
// into the open room, or the incoming-call dialog), closes that dialog when
// the call is taken elsewhere or stopped by its inviter, and opens and tracks
// the outgoing-call screen and the room screen. Screens are asked for
// through CallScreens; nothing here builds a widget.
#include "models/conversation_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace kx {

class MessageModel;
class CallProvider;

// Call signal kinds ("TypeID", lower-case UUIDs).
namespace CallKind {
inline const QString TypeCallInvite = QStringLiteral("6525c531-937a-4533-8408-3f67118c2d13");
inline const QString TypeCallRinging = QStringLiteral("56986f4d-0623-4dd9-aa4a-3a99fa698a56");
inline const QString TypeCallAccept = QStringLiteral("4593d24c-3934-40f9-9980-a9f722c78f33");
inline const QString TypeCallDecline = QStringLiteral("6b1455bf-3efd-4fb9-94a9-08d0cec50457");
inline const QString TypeCallStop = QStringLiteral("5c988703-ce01-4903-a767-cb1d28b435af");
inline const QString TypeCallBusy = QStringLiteral("b9df3c66-8ff4-4239-b336-b3d4db592dd8");
inline const QString TypeNoticeMissedCall = QStringLiteral("95c51b44-7dc6-4938-ac1f-a790fc9f8e48");
} // namespace CallKind

// The caller of a call signal: top-level "CallerID", else "Data"."CallerID".
QString callerIdOf(const MessageModel &message);

// One shown invitation: what the incoming-call dialog offers. The dialog
// draws it, forwards the buttons and closes itself on ended().
class IncomingCall : public QObject {
    Q_OBJECT
public:
    // No answer within this long reports a missed call.
    static constexpr int kAnswerLimitMs = 120000;

    const ConversationModelPtr conversation;
    const QString inviterId;

    bool isOpen() const { return m_open; }
    // Starts the answer limit; the dialog calls it once it is on screen.
    void startAnswerLimit();
    void accept();
    void decline();
    // Closing the dialog any other way (Escape, its close button) declines:
    // the caller should not ring on for two minutes.
    void dismiss();

Q_SIGNALS:
    void ended();

private:
    friend class CallProvider;
    IncomingCall(ConversationModelPtr conversation, QString inviterId, CallProvider *provider);
    void finish(); // closes without sending anything
    void onAnswerLimit();

    QPointer<CallProvider> m_provider;
    bool m_open = true;
    bool m_limitStarted = false;
};

// What the provider asks of the screens (the root navigator).
class CallScreens {
public:
    virtual ~CallScreens();
    // True when a dialog can be shown over the current screen.
    virtual bool canShowDialog() = 0;
    // Pushes the outgoing-call screen ("calling").
    virtual void showCalling(const QString &conversationId, const QString &joinerId) = 0;
    // Shows the incoming-call dialog of `call` over everything.
    virtual void showIncoming(IncomingCall *call) = 0;
    // Pushes (or, with `replace`, replaces the current route with) the room
    // screen; completes once it has closed.
    virtual QCoro::Task<> showRoom(ConversationModelPtr conversation, bool replace) = 0;
};

class CallProvider : public QObject {
    Q_OBJECT
public:
    static CallProvider &instance();
    static void reset();

    void setScreens(CallScreens *screens) { m_screens = screens; }

    // Starts an outgoing call; nothing when both ids are empty.
    void makeCallRequest(const QString &conversationId, const QString &joinerId);
    // The outgoing-call screen's outcomes.
    void callingAccepted(ConversationModelPtr conversation);
    void callingClosed();

    // Opens the room of the conversation; completes when it has closed.
    QCoro::Task<> joinRoom(ConversationModelPtr conversation, bool pushReplacement = false, bool sendAccept = true,
                           std::optional<QString> senderID = std::nullopt);
    // The room screen's outcomes.
    void roomDisconnected();
    void roomConnectFailed(const QString &error);

    // One incoming client message; messages are not awaited one by one.
    QCoro::Task<> listenerMessageClient(MessageModel message);

    bool meeting() const { return m_meeting; }
    bool incoming() const { return m_incoming; }
    bool calling() const { return m_calling; }
    std::optional<QString> roomConversationId() const { return m_roomConversationId; }
    // The invitation shown now, or nullptr.
    IncomingCall *incomingCall() const { return m_call; }

private:
    friend class IncomingCall;
    CallProvider() = default;
    QCoro::Task<> onInvite(MessageModel message);
    QCoro::Task<> onDecline(MessageModel message);
    QCoro::Task<> showVideoIncomingCall(ConversationModelPtr conversation, MessageModel invitation);
    // Closes the shown dialog when it is the invitation of `callerId` in
    // that conversation; any other signal leaves it (and `_incoming`) alone.
    void closeIncomingCall(const QString &conversationId, const QString &callerId);
    void incomingFinished(IncomingCall *call);
    void send(const QString &conversationId, const QString &kind, const QString &body,
              const std::optional<QString> &callerId);

    CallScreens *m_screens = nullptr;
    bool m_meeting = false;
    bool m_incoming = false;
    bool m_calling = false;
    // An invitation is between its checks and its dialog (awaiting the caller).
    bool m_incomingPending = false;
    std::optional<QString> m_roomConversationId = QString();
    QPointer<IncomingCall> m_call;
};

} // namespace kx
