/*
 * Handles the WebSocket side of the test server: it takes text frames, works out which user sent
 * them and passes them on to that user's conversation partners. onFrame is the entry for each
 * frame; it ties the socket to the user of the token and picks a handler, which changes the shared
 * ServerState and sends its results through recipientsOf and pushToUser. Pushes reach only sockets
 * already tied to a user, so a client must send one frame with a valid token before it hears
 * anything addressed to that user. HTTP endpoints reach the sockets through callbacks set in the
 * constructor and cleared in the destructor.
 */
#include "ws_server.h"

#include "endpoint_handlers.h"
#include "handler_util.h"
#include "server_events.h"
#include "test_server.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

namespace kx::testserver {
namespace {

QString frameTextOf(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// A frame with no Type, or one that is not text, counts as chat.
bool isChat(const Json &frame)
{
    const QString type = frameTextOf(frame, "Type");
    return type.isEmpty() || type.compare(QStringLiteral("chat"), Qt::CaseInsensitive) == 0;
}

const QString kWelcomeKind = QStringLiteral("a2a9468d-92ab-4176-b883-233ff53ddafd");
const QLatin1String kNearbySearchKind("7b99bd80-b1ef-4e81-82e5-70ea51bec16c");
const char *const kNearbyResultKind = "0042b8b9-6982-45f0-b089-9e14c5e6a6e3";

// Returns nullopt rather than 0 for a missing number, since 0 is a valid coordinate.
std::optional<double> nearbyNumber(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

} // namespace

WsServer::WsServer(TestServer &server)
    : m_server(server)
{
    server.setWsConnectHandler([this](QWebSocket *socket) { onConnect(socket); });
    server.setWsHandler([this](QWebSocket *socket, const QString &text) { onFrame(socket, text); });
    endpointState(server).deliverSignIn = [this](const QString &signInToken, const QString &userId) {
        return deliverSignIn(signInToken, userId);
    };
    endpointState(server).deliverCallInvite = [this](const QString &conversationId, const QString &callerId) {
        deliverCallInvite(conversationId, callerId);
    };
    endpointState(server).settingsSaved = [this](const QString &userId, const QString &token) {
        ServerEvent event(QString::fromLatin1(ServerEvents::SettingsChanged));
        event.objectId = userId;
        // The client that saved the settings has them already; only the user's sockets with
        // another token are told.
        pushToUserExcept(userId, token, QString::fromStdString(event.toJson().dump()));
    };
}

WsServer::~WsServer()
{
    // The callbacks capture this, and both the server and its endpoint state may outlive the
    // object, so they are taken back here.
    endpointState(m_server).deliverSignIn = nullptr;
    endpointState(m_server).deliverCallInvite = nullptr;
    endpointState(m_server).settingsSaved = nullptr;
    m_server.setWsConnectHandler(nullptr);
    m_server.setWsHandler(nullptr);
}

void WsServer::onConnect(QWebSocket *socket)
{
    // A refused socket is aborted without a close handshake and never enters m_sockets.
    if (m_refuse) {
        ++m_connectionsRefused;
        socket->abort();
        return;
    }
    ++m_connectionsAccepted;
    m_sockets.append(socket);
    // The address serves only as a key here. Removing the entries matters because a later socket
    // may get the same address and would otherwise inherit the old user, token and waiting
    // answers.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        m_userOf.remove(socket);
        m_formAnswersAwaitingUser.remove(socket);
        m_tokenOf.remove(socket);
    });
}

// The order of the checks matters. Frames allowed without a token come first, then the token is
// required, then the socket is tied to its user and the waiting form answers are handled, and only
// then is the frame sorted by kind.
void WsServer::onFrame(QWebSocket *socket, const QString &text)
{
    Json frame;
    try {
        frame = Json::parse(text.toStdString());
    } catch (const Json::exception &) {
        ++m_badFrames;
        return;
    }
    if (!frame.is_object()) {
        ++m_badFrames;
        return;
    }
    // The token inside the frame names the sender; nothing else the client says can.
    User *user = m_server.state().userByToken(frameTextOf(frame, "AuthToken"));
    // Type has to be present and not chat here, or the request would be refused like any other
    // frame without a token.
    if (!user && !isChat(frame)
        && frameTextOf(frame, "TypeID").compare(QLatin1String(kQrLoginRequest), Qt::CaseInsensitive) == 0) {
        // Nobody is signed in on a desktop that asks for a QR sign-in.
        m_clientFrames.append(frame);
        onSignInRequest(socket);
        return;
    }
    if (!user && isFormAnswer(frame)) {
        // A form answer carries no token: the socket's signed-in user answers it.
        if (User *signedIn = m_server.state().user(m_userOf.value(socket))) {
            onFormAnswer(socket, *signedIn, std::move(frame));
            return;
        }
        // A new socket drains what its client queued before it says who it
        // is: the answers wait for that, a few at most.
        QList<Json> &waiting = m_formAnswersAwaitingUser[socket];
        // Once the limit is reached, further answers fall through and are counted as refused
        // frames.
        if (waiting.size() < kMaxFormAnswersAwaitingUser) {
            waiting.append(std::move(frame));
            return;
        }
    }
    if (!user) {
        ++m_refusedFrames;
        return;
    }
    // Renewed with each valid frame, so a socket follows its client when that signs in as another
    // user.
    m_userOf.insert(socket, user->id);
    m_tokenOf.insert(socket, frameTextOf(frame, "AuthToken"));
    // The queued answers were sent before this frame, so they go first. take empties the queue, so
    // none is handled twice.
    for (Json &waiting : m_formAnswersAwaitingUser.take(socket)) onFormAnswer(socket, *user, std::move(waiting));
    if (isChat(frame)) {
        onChat(socket, *user, std::move(frame));
        return;
    }
    // From here on frames are recorded and relayed, and the token must not travel with them.
    // onChat removes it itself.
    frame.erase("AuthToken");
    if (isFormAnswer(frame)) {
        onFormAnswer(socket, *user, std::move(frame));
        return;
    }
    if (frameTextOf(frame, "TypeID").compare(kWelcomeKind, Qt::CaseInsensitive) == 0) {
        m_welcomes.append(frame);
        m_clientFrames.append(frame);
        Q_EMIT welcomed(user->id);
        return;
    }
    // No return here: a seen frame is also recorded and runs through the checks below.
    if (frameTextOf(frame, "Event").compare(QLatin1String("seen"), Qt::CaseInsensitive) == 0) onSeen(*user, frame);
    m_clientFrames.append(frame);
    if (frameTextOf(frame, "TypeID").compare(kNearbySearchKind, Qt::CaseInsensitive) == 0) {
        onNearbySearch(socket, frame);
        return;
    }
    if (frameTextOf(frame, "Event").compare(QLatin1String("typing"), Qt::CaseInsensitive) == 0) {
        onTyping(*user, frame);
        return;
    }
    if (frameTextOf(frame, "Event").compare(QLatin1String("videocall"), Qt::CaseInsensitive) == 0) {
        onCallSignal(socket, *user, std::move(frame));
        return;
    }
    // The result is not needed: a frame of unknown kind stays in m_clientFrames, and the client
    // gets no error.
    onMessageAction(socket, *user, frame);
}

void WsServer::onTyping(const User &user, Json frame)
{
    // Relayed to the other members as coming from the token's user.
    const QString conversationId = frameTextOf(frame, "ConversationID").toLower();
    // Without a conversation there is no membership to check, and recipientsOf falls back to the
    // ReceiverID.
    if (!conversationId.isEmpty() && !m_server.state().isMember(conversationId, user.id)) return;
    frame["SenderID"] = user.id.toStdString();
    const QString text = QString::fromStdString(frame.dump());
    for (const auto &recipient : recipientsOf(frame, user.id)) pushToUser(recipient, text);
}

void WsServer::onSeen(const User &user, const Json &frame)
{
    // The member's SeenTime moves forward to the time the client saw up to.
    const std::string conversationId = frameTextOf(frame, "ConversationID").toLower().toStdString();
    auto &conversations = m_server.state().conversations;
    if (conversationId.empty() || !conversations.contains(conversationId)) return;
    Json &joins = conversations[conversationId]["Joins"];
    if (!joins.is_array()) return;
    const auto seen = frame.find("SeenTime");
    // Never later than now: a client's clock ahead of ours would mark
    // messages not yet sent as read.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With now at 1000, a claimed 1200 becomes 1000 and a claimed 800 stays 800. A missing time,
    // or one that is not a whole number, means now.
    const qint64 seenTime = seen != frame.end() && seen->is_number_integer() ? std::min(seen->get<qint64>(), now) : now;
    bool moved = false;
    for (auto &join : joins) {
        if (!join.is_object() || frameTextOf(join, "JoinerID").compare(user.id, Qt::CaseInsensitive) != 0) continue;
        const auto old = join.find("SeenTime");
        // With 900 stored, a SeenTime of 800 changes nothing, and no receipt goes out either.
        if (old == join.end() || !old->is_number_integer() || old->get<qint64>() < seenTime) {
            join["SeenTime"] = seenTime;
            moved = true;
        }
    }
    if (!moved) return;
    // The other members hear of it as a read receipt from this user.
    Json receipt = frame;
    receipt["SenderID"] = user.id.toStdString();
    // The receipt carries the limited time, not the one the client claimed.
    receipt["UnixTime"] = seenTime;
    receipt["SeenTime"] = seenTime;
    const QString text = QString::fromStdString(receipt.dump());
    for (const auto &recipient : recipientsOf(receipt, user.id)) pushToUser(recipient, text);
}

// Takes in a new message, or hands it to onEdit when the frame already has a MessageID. The
// duplicate check comes before the right to send, so a client that lost its echo gets it even if
// it may no longer write there.
void WsServer::onChat(QWebSocket *socket, User &sender, Json frame)
{
    const QString uuid = frameTextOf(frame, "UUID").toLower();
    // The UUID is what makes a resend recognisable, so a message without one is not taken.
    if (uuid.isEmpty()) {
        ++m_badFrames;
        return;
    }
    if (!frameTextOf(frame, "MessageID").isEmpty()) {
        onEdit(sender, std::move(frame));
        return;
    }
    auto known = m_byUuid.find(uuid);
    if (known != m_byUuid.end()) {
        // Sent again after a lost echo: answer the same way, keep it once.
        ++m_duplicates;
        socket->sendTextMessage(QString::fromStdString(m_accepted[*known].message.dump()));
        return;
    }
    const QString conversationId = frameTextOf(frame, "ConversationID").toLower();
    if (!conversationId.isEmpty() && !m_server.state().maySend(conversationId, sender.id)) {
        ++m_refusedByRole;
        return;
    }
    const QString named = frameTextOf(frame, "SenderID");
    // Only counted; the message goes on under the token's user, as SenderID is overwritten below.
    if (!named.isEmpty() && named.compare(sender.id, Qt::CaseInsensitive) != 0) ++m_forgedIds;
    frame.erase("AuthToken");
    frame.erase("Status");
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Id, sender and time are set by the server before storing, so the stored message, the echo
    // and the pushes all agree.
    frame["MessageID"] = messageId.toStdString();
    frame["SenderID"] = sender.id.toStdString();
    frame["UnixTime"] = QDateTime::currentMSecsSinceEpoch();

    if (!conversationId.isEmpty()) {
        auto &list = m_server.state().messages[conversationId.toStdString()];
        if (!list.is_array()) list = Json::array();
        list.push_back(frame);
    }
    storeForServiceReceiver(sender, frame);
    // Stores the index the message is about to get, so this line has to stay before the append.
    m_byUuid.insert(uuid, m_accepted.size());
    m_accepted.append(Accepted{uuid, messageId, sender.id, frame});

    const QString text = QString::fromStdString(frame.dump());
    // The echo goes to the sending socket alone. recipientsOf leaves the sender out, so the user's
    // other sockets hear nothing from here.
    socket->sendTextMessage(text);
    for (const auto &recipient : recipientsOf(frame, sender.id)) pushToUser(recipient, text);
    Q_EMIT chatAccepted(uuid);
}

// A message to a service receiver (saved searches, suggestions) sent
// without a conversation is kept in the one-to-one conversation with it,
// where loading that receiver's messages finds it.
void WsServer::storeForServiceReceiver(const User &sender, const Json &frame)
{
    if (!frameTextOf(frame, "ConversationID").isEmpty()) return;
    const QString receiver = frameTextOf(frame, "ReceiverID").toLower();
    // Both are needed: the id must be registered as a service receiver and belong to an existing
    // user.
    if (!endpointState(m_server).serviceReceivers.count(receiver) || !m_server.state().user(receiver)) return;
    Json &conversation = util::p2pConversation(m_server.state(), sender.id, receiver);
    Json stored = frame;
    // Only the stored copy gets the conversation id; the echo and the pushed frame go out without
    // it.
    stored["ConversationID"] = conversation["ConversationID"];
    auto &list = m_server.state().messages[conversation["ConversationID"].get<std::string>()];
    if (!list.is_array()) list = Json::array();
    list.push_back(stored);
}

// A ConversationID takes precedence over a ReceiverID. The ids returned are lower case for members
// and receivers and occur once each. senderId is compared as it stands, and an empty one leaves
// nobody out.
QList<QString> WsServer::recipientsOf(const Json &message, const QString &senderId) const
{
    QList<QString> out;
    const QString conversationId = frameTextOf(message, "ConversationID").toLower();
    if (!conversationId.isEmpty()) {
        const auto &conversations = m_server.state().conversations;
        auto it = conversations.find(conversationId.toStdString());
        // An unknown conversation reaches nobody, not even a ReceiverID named beside it.
        if (it == conversations.end() || !it->is_object()) return out;
        auto joins = it->find("Joins");
        if (joins != it->end() && joins->is_array())
            for (const auto &j : *joins) {
                const QString id = j.is_object() ? frameTextOf(j, "JoinerID").toLower() : QString();
                if (!id.isEmpty() && id != senderId && !out.contains(id)) out.append(id);
            }
        // Those who watch it hear of it too (an object's comment thread).
        for (const auto &[watcher, ids] : endpointState(m_server).watched)
            if (ids.contains(conversationId) && watcher != senderId && !out.contains(watcher)) out.append(watcher);
        return out;
    }
    const QString receiver = frameTextOf(message, "ReceiverID").toLower();
    if (!receiver.isEmpty() && receiver != senderId) out.append(receiver);
    return out;
}

// Issues a token for the QR code and sends it to the asking socket. The approval arrives later
// over HTTP and comes back through deliverSignIn, which finds the waiting socket by this token.
void WsServer::onSignInRequest(QWebSocket *socket)
{
    // Unguessable and good for one approval.
    QString token;
    // Four 64-bit numbers in hex give up to 64 digits; leading zeros are not filled in, so the
    // length can vary.
    for (int i = 0; i < 4; ++i) token += QString::number(QRandomGenerator::system()->generate64(), 16);
    // Only the code on screen now may be approved.
    m_signIns.removeIf([socket](const auto &entry) { return entry.value().socket == socket; });
    // The time of issue comes from the same clock that deliverSignIn uses to judge the token's
    // age.
    m_signIns.insert(token, PendingSignIn{socket, endpointState(m_server).now()});
    Json reply = Json::object();
    reply["Type"] = "Server";
    reply["TypeID"] = kQrLoginToken;
    reply["SignInToken"] = token.toStdString();
    socket->sendTextMessage(QString::fromStdString(reply.dump()));
    Q_EMIT signInTokenIssued(token);
}

void WsServer::onNearbySearch(QWebSocket *socket, const Json &frame)
{
    // The public objects inside the asked area, with their parents and owners.
    EndpointState &es = endpointState(m_server);
    if (es.nearbySilent) return;
    const auto west = nearbyNumber(frame, "Left"), north = nearbyNumber(frame, "Top");
    const auto east = nearbyNumber(frame, "Right"), south = nearbyNumber(frame, "Bottom");
    // An area with a side missing gets no answer at all, not an empty result.
    if (!west || !north || !east || !south) return;
    ServerState &st = m_server.state();
    Json objects = Json::object();
    for (auto it = st.objects.begin(); it != st.objects.end(); ++it) {
        const Json &o = *it;
        if (!util::isPublic(o)) continue;
        const auto lat = nearbyNumber(o, "Latitude"), lng = nearbyNumber(o, "Longitude");
        // Exactly 0, 0 is treated as having no position; a single 0 is still valid.
        if (!lat || !lng || (*lat == 0 && *lng == 0)) continue;
        // Top and Bottom are latitudes, Left and Right longitudes, and the edges belong to the
        // area. With Top 50, Bottom 40, Left 10 and Right 20, an object at 45, 15 is in and one at
        // 45, 21 is out.
        if (*lat > *north || *lat < *south || *lng < *west || *lng > *east) continue;
        objects[it.key()] = o;
    }
    Json result = Json::object();
    result["Type"] = "Server";
    result["TypeID"] = kNearbyResultKind;
    result["Objects"] = objects;
    result["ParentObjects"] = util::parentsOf(st, objects);
    result["OwnerObjects"] = util::ownersOf(st, objects);
    const QString text = QString::fromStdString(result.dump());
    // The socket may be gone when the timer fires, so only a guarded pointer is kept. The result
    // itself is computed now and does not show changes made during the delay.
    QPointer<QWebSocket> target(socket);
    QTimer::singleShot(std::max(0, es.nearbyDelayMs), this, [target, text] {
        if (target && target->state() == QAbstractSocket::ConnectedState) target->sendTextMessage(text);
    });
}

// Completes a QR sign-in on the waiting socket and returns false if that is not possible.
bool WsServer::deliverSignIn(const QString &signInToken, const QString &userId)
{
    // take removes the token before the checks, so a failed attempt uses it up as well. An unknown
    // token gives an entry with no socket, which fails the next test.
    const PendingSignIn pending = m_signIns.take(signInToken);
    const QPointer<QWebSocket> socket = pending.socket;
    User *user = m_server.state().user(userId);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || !user) return false;
    if (endpointState(m_server).now() - pending.issuedAt > EndpointState::kSignInTokenTtlMs) return false;
    Json data = Json::object();
    data["UserID"] = user->id.toStdString();
    // The account token is issued only after the socket, user and age checks have passed.
    data["AuthToken"] = m_server.state().issueToken(user->id).toStdString();
    data["Name"] = user->name.toStdString();
    data["KavendrixId"] = user->kavendrixId.toStdString();
    Json done = Json::object();
    done["Type"] = "Server";
    done["TypeID"] = kQrLoginDone;
    done["SignInToken"] = signInToken.toStdString();
    done["AuthInfo"] = TestServer::ok(data);
    socket->sendTextMessage(QString::fromStdString(done.dump()));
    return true;
}

// Checks and stamps a call frame from a client before relaying it. A conversation reaches its
// other members; without one, the ReceiverID must be a list of users.
void WsServer::onCallSignal(QWebSocket *socket, const User &user, Json frame)
{
    // Only the server issues invitations (after a call request).
    if (frameTextOf(frame, "TypeID").compare(QLatin1String(kCallInvite), Qt::CaseInsensitive) == 0) {
        ++m_forgedIds;
        return;
    }
    const QString senderNamed = frameTextOf(frame, "SenderID");
    if (!senderNamed.isEmpty() && senderNamed.compare(user.id, Qt::CaseInsensitive) != 0) ++m_forgedIds;
    const QString conversationId = frameTextOf(frame, "ConversationID").toLower();
    QStringList users;
    if (!conversationId.isEmpty()) {
        if (!m_server.state().isMember(conversationId, user.id)) {
            ++m_refusedByRole;
            return;
        }
        users = recipientsOf(frame, user.id);
    } else {
        const auto receivers = frame.find("ReceiverID");
        // Here ReceiverID is an array, while recipientsOf reads it as a single text, so this
        // branch builds its own list.
        if (receivers == frame.end() || !receivers->is_array() || receivers->size() > kMaxCallReceivers) {
            ++m_badFrames;
            return;
        }
        for (const Json &r : *receivers) {
            const QString id = r.is_string() ? QString::fromStdString(r.get<std::string>()).toLower() : QString();
            // Unknown users, the caller and repeated ids are dropped without an error. The list
            // may end up empty, and the frame is still recorded and sent to the caller's other
            // sockets.
            if (!id.isEmpty() && id != user.id && m_server.state().user(id) && !users.contains(id)) users << id;
        }
    }
    frame["SenderID"] = user.id.toStdString();
    frame["MessageID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    frame["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    frame["Type"] = "Client";
    relayCallSignal(frame, users, user.id, socket);
}

void WsServer::deliverCallInvite(const QString &conversationId, const QString &callerId)
{
    Json data = Json::object();
    data["CallerID"] = callerId.toStdString();
    data["DeviceID"] = nullptr;
    Json frame = Json::object();
    frame["Type"] = "Client";
    frame["UUID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    frame["MessageID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    frame["Event"] = "videocall";
    frame["TypeID"] = kCallInvite;
    frame["Body"] = "TypeCallInvite";
    frame["ReplyTo"] = nullptr;
    frame["Data"] = std::move(data);
    frame["ConversationID"] = conversationId.toLower().toStdString();
    frame["SenderID"] = callerId.toStdString();
    frame["CallerID"] = callerId.toStdString();
    frame["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    // With no socket to leave out, the caller's own connected sockets get the invitation too.
    relayCallSignal(frame, recipientsOf(frame, callerId), callerId, nullptr);
    Q_EMIT callInvited(conversationId.toLower(), callerId.toLower());
}

// Records the frame, sends it to the given users and then to the sender's other devices, so that
// these can follow the call. The socket it came from is left out, and users must not contain the
// sender, or those devices would get it twice.
void WsServer::relayCallSignal(const Json &frame, const QStringList &users, const QString &senderId, QWebSocket *except)
{
    m_callSignals.append(frame);
    const QString text = QString::fromStdString(frame.dump());
    for (const auto &u : users) pushToUser(u, text);
    for (const auto &s : m_sockets) {
        if (s && s.data() != except && s->state() == QAbstractSocket::ConnectedState
            && m_userOf.value(s.data()) == senderId)
            s->sendTextMessage(text);
    }
}

// Sends a close frame with the code and reason, unlike cutAll, which drops the connections without
// a word.
void WsServer::closeAll(int code, const QString &reason)
{
    for (const auto &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState) s->close(QWebSocketProtocol::CloseCode(code), reason);
}

void WsServer::cutAll()
{
    for (const auto &s : m_sockets)
        if (s) s->abort();
}

int WsServer::cutUser(const QString &userId)
{
    int n = 0;
    for (const auto &s : m_sockets) {
        // The id is lower-cased here, while pushToUser compares it as given, so callers there must
        // pass it in the stored form.
        if (!s || s->state() != QAbstractSocket::ConnectedState || m_userOf.value(s.data()) != userId.toLower())
            continue;
        s->abort();
        ++n;
    }
    return n;
}

int WsServer::pushToAll(const QString &text)
{
    int n = 0;
    for (const auto &s : m_sockets) {
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            s->sendTextMessage(text);
            ++n;
        }
    }
    return n;
}

// Returns how many sockets got the text: 0 when the user is not connected, 2 with two devices.
// Nothing is kept for later delivery.
int WsServer::pushToUser(const QString &userId, const QString &text)
{
    int n = 0;
    for (const auto &s : m_sockets) {
        if (s && s->state() == QAbstractSocket::ConnectedState && m_userOf.value(s.data()) == userId) {
            s->sendTextMessage(text);
            ++n;
        }
    }
    return n;
}

int WsServer::pushToUserExcept(const QString &userId, const QString &token, const QString &text)
{
    int n = 0;
    for (const auto &s : m_sockets) {
        // The token tells one client of the user from another, so all sockets that last used this
        // token are skipped.
        if (s && s->state() == QAbstractSocket::ConnectedState && m_userOf.value(s.data()) == userId
            && m_tokenOf.value(s.data()) != token) {
            s->sendTextMessage(text);
            ++n;
        }
    }
    return n;
}

int WsServer::connectionCount() const
{
    int n = 0;
    for (const auto &s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

// The pointer leads into m_accepted and may become invalid with the next accepted message or with
// clear.
const WsServer::Accepted *WsServer::acceptedByUuid(const QString &uuid) const
{
    auto it = m_byUuid.find(uuid.toLower());
    return it == m_byUuid.end() ? nullptr : &m_accepted[*it];
}

// Forgets recorded frames, counters and pending sign-ins, but leaves the sockets and their users
// alone, so open connections go on working. The counts of accepted and refused connections are
// kept as well.
void WsServer::clear()
{
    m_accepted.clear();
    // Holds indexes into m_accepted, so the two have to be emptied together. After that a UUID
    // used before counts as new.
    m_byUuid.clear();
    m_duplicates = m_refusedFrames = m_badFrames = m_refusedByRole = m_forgedIds = 0;
    m_forwards.clear();
    m_edits.clear();
    m_welcomes.clear();
    m_clientFrames.clear();
    m_callSignals.clear();
    m_signIns.clear();
    m_formAnswers.clear();
    m_formAnswersAwaitingUser.clear();
    m_refusedFormAnswers = 0;
}

} // namespace kx::testserver
