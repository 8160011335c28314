#pragma once
// The WebSocket side of the stand-in server, on the server's wsUrl:
//   - who a socket is comes from the token inside each frame (the handshake
//     carries none); a frame whose token the server does not know is refused;
//   - a chat message is stored once per UUID, echoed to its sender with the
//     server's "MessageID", "SenderID" and "UnixTime", and relayed to the other
//     members of its conversation (or to its receiver); a UUID seen before is
//     echoed again and not stored or relayed twice;
//   - a chat message naming a MessageID of its sender replaces that stored
//     message (same MessageID, UUID and time, "UpdatedAt" now) and goes to
//     every member, the sender included;
//   - client events act as the token's user, whatever id the frame names:
//     pin and unpin (in a channel its owners and admins only), delete (own
//     messages, others' only for a conversation's owners and admins), react
//     (stored under the token's user, the change sent back as the message)
//     and forward (copies into each destination the user may post to,
//     answered to the sender's socket with what went where);
//   - call signals ("videocall" client events) of a member of their
//     conversation (or naming receivers) are relayed with the token's user as
//     "SenderID", a new "MessageID" and the time, to the other members (or the
//     receivers) and to the sender's other sockets; a call request sends the
//     invitation the same way, with the caller as sender;
//   - a desktop asks, without a token, for a one-time QR sign-in token; when
//     a signed-in user approves that token (REST) before it expires, the
//     desktop that asked gets the sign-in message, naming the token, with a
//     fresh identity of that user, once; a new request from the same socket
//     replaces its earlier token;
//   - tests push any frame, refuse connections, close sockets with a code or
//     cut their TCP connection.
// A ping that must go unanswered needs WsRelay (the socket answers pings itself).
#include "server_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>

class QWebSocket;

namespace kx::testserver {

class TestServer;

class WsServer : public QObject {
    Q_OBJECT
public:
    // Takes over the server's WebSocket hooks.
    explicit WsServer(TestServer &server);
    ~WsServer() override;

    // One chat message as the server accepted it.
    struct Accepted {
        QString uuid;
        QString messageId;
        QString senderId;
        Json message; // as stored and echoed
    };

    // --- faults ---
    void setRefuseConnections(bool refuse) { m_refuse = refuse; }
    void closeAll(int code, const QString &reason);
    void cutAll();                      // TCP connections dropped, no close frame
    int cutUser(const QString &userId); // that user's connections only; how many
    // --- pushes ---
    int pushToAll(const QString &text); // number of sockets written to
    int pushToUser(const QString &userId, const QString &text);
    // To the user's sockets whose frames carry another token than `token`.
    int pushToUserExcept(const QString &userId, const QString &token, const QString &text);

    // --- what happened ---
    int connectionCount() const; // open sockets
    int connectionsAccepted() const { return m_connectionsAccepted; }
    int connectionsRefused() const { return m_connectionsRefused; }
    const QList<Accepted> &accepted() const { return m_accepted; }
    const Accepted *acceptedByUuid(const QString &uuid) const;
    int duplicateChats() const { return m_duplicates; }
    int refusedFrames() const { return m_refusedFrames; } // unknown token
    int badFrames() const { return m_badFrames; }         // not a JSON object
    int refusedByRole() const { return m_refusedByRole; } // e.g. a channel member who may only read
    // Frames naming another user than their token's (sender, reacting user).
    int forgedIds() const { return m_forgedIds; }
    // Chat frames naming a stored MessageID of their sender: the new content, as relayed.
    const QList<Json> &edits() const { return m_edits; }
    // Edits are still stored and recorded, but their echo reaches nobody.
    void setWithholdEditEchoes(bool withhold) { m_withholdEditEchoes = withhold; }
    const QList<Json> &welcomes() const { return m_welcomes; }
    const QList<Json> &clientFrames() const { return m_clientFrames; } // non-chat frames, welcomes included
    QString userOf(QWebSocket *socket) const { return m_userOf.value(socket); }
    // Form answers stored in the conversation of the form they answer (as
    // relayed: no PIN), and the answers refused (not a member, no such form,
    // a wrong or missing PIN).
    const QList<Json> &formAnswers() const { return m_formAnswers; }
    int refusedFormAnswers() const { return m_refusedFormAnswers; }
    // QR sign-in tokens handed out and still waiting for an approval.
    QStringList pendingSignIns() const { return m_signIns.keys(); }
    void clear();

    static constexpr const char *kQrLoginRequest = "27E1F226-1C43-4FCE-90C1-66F045445FC2";
    static constexpr const char *kQrLoginToken = "e2bbe2d6-aaa4-404f-854e-0141fdfd2d9c";
    static constexpr const char *kQrLoginDone = "8528C5F1-DB1D-42D6-BB4D-D7D08198CF52";
    // Client events on messages, by TypeID (compared without regard to case).
    static constexpr const char *kPinMessage = "48378D32-58AA-418A-B9BD-2B8AC78B9BAA";
    static constexpr const char *kUnpinMessage = "4B2C4E64-0BC4-455A-9629-774CE05623C9";
    static constexpr const char *kDeleteMessage = "63F5A289-1F97-489B-B132-F0D8310B2808";
    static constexpr const char *kReactMessage = "1BAD4343-9016-406B-82A1-8FA05087BC8A";
    static constexpr const char *kForwardMessages = "2f52bcdd-518f-4bcd-a60f-5f96a0e2ed9f";
    // Most messages or destinations one forward may name, longest reaction text.
    static constexpr int kMaxForwardIds = 100;
    static constexpr const char *kCallInvite = "6525c531-937a-4533-8408-3f67118c2d13";
    // Call signals relayed, as sent (invitations included).
    const QList<Json> &callSignals() const { return m_callSignals; }
    // Most receivers one call signal may name.
    static constexpr int kMaxCallReceivers = 100;
    static constexpr int kMaxReactionLength = 32;

Q_SIGNALS:
    void chatAccepted(const QString &uuid);
    void welcomed(const QString &userId);
    // A desktop was handed a QR sign-in token (a simulated phone may approve it).
    void signInTokenIssued(const QString &signInToken);
    // A call request reached the callees of the conversation.
    void callInvited(const QString &conversationId, const QString &callerId);
    // A form answer was stored in the conversation of its form (the answer's MessageID).
    void formAnswered(const QString &conversationId, const QString &messageId, const QString &submitterId);

private:
    void onConnect(QWebSocket *socket);
    void onFrame(QWebSocket *socket, const QString &text);
    void onChat(QWebSocket *socket, User &sender, Json frame);
    void storeForServiceReceiver(const User &sender, const Json &frame);
    void onSeen(const User &user, const Json &frame);
    void onTyping(const User &user, Json frame);
    void onSignInRequest(QWebSocket *socket);
    void onNearbySearch(QWebSocket *socket, const Json &frame);
    // Pin, unpin, delete, react or forward; false when the frame is none of them.
    bool onMessageAction(QWebSocket *socket, const User &user, const Json &frame);
    void onEdit(const User &sender, Json frame);
    void onPin(const User &user, const Json &frame, bool pin);
    void onDelete(const User &user, const Json &frame);
    void onReact(const User &user, const Json &frame);
    void onForward(QWebSocket *socket, const User &user, const Json &frame);
    // The stored message of a conversation, or nullptr.
    Json *storedMessage(const QString &conversationId, const QString &messageId);
    // To every member of the conversation, the acting user included.
    void pushToMembers(const QString &conversationId, const Json &frame);
    bool deliverSignIn(const QString &signInToken, const QString &userId);
    void onCallSignal(QWebSocket *socket, const User &user, Json frame);
    // A filled-in form ("SubmitUserID" and "FormTypeID", no conversation of its own).
    static bool isFormAnswer(const Json &frame);
    void onFormAnswer(QWebSocket *socket, const User &user, Json frame);
    void deliverCallInvite(const QString &conversationId, const QString &callerId);
    // To each user's sockets, and to the sender's sockets but `except`.
    void relayCallSignal(const Json &frame, const QStringList &users, const QString &senderId, QWebSocket *except);
    QList<QString> recipientsOf(const Json &message, const QString &senderId) const;

    TestServer &m_server;
    QList<QPointer<QWebSocket>> m_sockets;
    QHash<QWebSocket *, QString> m_userOf;
    QHash<QWebSocket *, QString> m_tokenOf; // the token of the socket's latest frame
    bool m_refuse = false;
    int m_connectionsAccepted = 0;
    int m_connectionsRefused = 0;
    QList<Accepted> m_accepted;
    QHash<QString, qsizetype> m_byUuid;
    int m_duplicates = 0;
    int m_refusedFrames = 0;
    int m_badFrames = 0;
    int m_refusedByRole = 0;
    int m_forgedIds = 0;
    QList<Json> m_edits;
    bool m_withholdEditEchoes = false;
    QHash<QString, Json> m_forwards; // answers by the forward frame's UUID: a repeat copies nothing twice
    QList<Json> m_welcomes;
    QList<Json> m_clientFrames;
    QList<Json> m_callSignals;
    QList<Json> m_formAnswers;
    // Tokenless form answers on a socket whose user is not known yet.
    QHash<QWebSocket *, QList<Json>> m_formAnswersAwaitingUser;
    static constexpr qsizetype kMaxFormAnswersAwaitingUser = 20;
    int m_refusedFormAnswers = 0;
    struct PendingSignIn {
        QPointer<QWebSocket> socket; // the desktop waiting with the token
        qint64 issuedAt = 0;         // EndpointState::now()
    };
    QHash<QString, PendingSignIn> m_signIns; // by sign-in token
};

} // namespace kx::testserver
