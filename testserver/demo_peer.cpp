/*
 * Plays the part of conversation members nobody is signed in as, so that a single client gets
 * reactions, replies and answered calls. Signals from the WebSocket server start each exchange: a
 * handler picks a member without a token, shows it typing or ringing, and finishes at once or
 * after a timer. Frames go out through the WebSocket server to the other members, while replies
 * and reactions are also written into the server's shared message state. Ids are lowered before
 * they are compared or used as keys, and the enabled flag is checked again when a timer fires.
 */
#include "demo_peer.h"

#include "test_server.h"
#include "ws_server.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace kx::testserver {
namespace {

// A missing key and a value that is not a string both read as empty, so callers need a single
// check for either.
QString peerTextOf(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Counted in QString's UTF-16 units: a body of 81 is cut to 80 and gets the ellipsis on top.
constexpr int kQuoteMax = 80;

} // namespace

// Both servers are kept by reference and must outlive this object.
DemoPeer::DemoPeer(TestServer &server, WsServer &ws, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_ws(ws)
{
    connect(&ws, &WsServer::chatAccepted, this, &DemoPeer::onAccepted);
    connect(&ws, &WsServer::callInvited, this, &DemoPeer::onCallInvited);
    connect(&ws, &WsServer::formAnswered, this, &DemoPeer::onFormAnswered);
}

// Empty bodies and questions have fixed answers whatever the turn; other text cycles through
// three. With turn 4, 4 % 3 is 1, which gives "Sounds good to me."
QString DemoPeer::answerTo(const QString &body, int turn)
{
    const QString text = body.trimmed();
    if (text.isEmpty()) return QStringLiteral("Thanks, got it!");
    if (text.endsWith(QLatin1Char('?')))
        return QStringLiteral("Good question. Let me look into it and get back to you.");
    const QString quoted = text.size() > kQuoteMax ? text.left(kQuoteMax) + QStringLiteral("…") : text;
    switch (turn % 3) {
    case 0: return QStringLiteral("You said: \"%1\"").arg(quoted);
    case 1: return QStringLiteral("Sounds good to me.");
    default: return QStringLiteral("Noted: \"%1\". Talk soon!").arg(quoted);
    }
}

// The signal carries just the uuid, so the accepted message is looked up again. Nothing happens
// unless its conversation is known, is of type p2p or group, and has a member the demo can speak
// for.
void DemoPeer::onAccepted(const QString &uuid)
{
    if (!m_enabled) return;
    const WsServer::Accepted *accepted = m_ws.acceptedByUuid(uuid);
    if (!accepted) return;
    const Json &message = accepted->message;
    const QString cid = peerTextOf(message, "ConversationID").toLower();
    const auto &conversations = m_server.state().conversations;
    const auto conversation = conversations.find(cid.toStdString());
    if (cid.isEmpty() || conversation == conversations.end() || !conversation->is_object()) return;
    const QString type = peerTextOf(*conversation, "Type");
    if (type != QLatin1String("p2p") && type != QLatin1String("group")) return;
    const QString peer = demoContactIn(cid, accepted->senderId);
    if (peer.isEmpty()) return;
    // A message with a TypeID is not plain text, so its Body is not quoted; the empty body leads
    // to the "Thanks, got it!" answer.
    const QString body = peerTextOf(message, "TypeID").isEmpty() ? peerTextOf(message, "Body") : QString();
    typingAs(peer, cid, true);
    if (m_delayMs <= 0) {
        answer(peer, cid, accepted->messageId, body);
        return;
    }
    // Copied out so that the delayed call does not rely on the accepted pointer still being valid.
    const QString messageId = accepted->messageId;
    // Passing this as the context drops the pending answer if the peer is destroyed first.
    QTimer::singleShot(m_delayMs, this, [this, peer, cid, messageId, body] {
        if (m_enabled) answer(peer, cid, messageId, body);
    });
}

void DemoPeer::onFormAnswered(const QString &conversationId, const QString &messageId, const QString &submitterId)
{
    if (!m_enabled) return;
    const QString peer = demoContactIn(conversationId, submitterId);
    if (peer.isEmpty()) return;
    typingAs(peer, conversationId, true);
    if (m_delayMs <= 0) {
        // No text was written by the submitter, so the empty body selects the fixed thanks; the
        // reaction lands on the message named by messageId.
        answer(peer, conversationId, messageId, QString());
        return;
    }
    QTimer::singleShot(m_delayMs, this, [this, peer, conversationId, messageId] {
        if (m_enabled) answer(peer, conversationId, messageId, QString());
    });
}

// Returns the first member, in Joins order, who is not the excluded one and holds no token. If A
// sends, B has a token and C has none, C is chosen. An empty result means nobody is free to be
// played, and callers then stay silent.
QString DemoPeer::demoContactIn(const QString &conversationId, const QString &except) const
{
    const auto &tokens = m_server.state().tokens;
    for (const QString &id : othersIn(conversationId, except.toLower())) {
        const bool signedIn = std::any_of(tokens.begin(), tokens.end(), [&](const auto &t) { return t.second == id; });
        if (!signedIn) return id;
    }
    return {};
}

void DemoPeer::onCallInvited(const QString &conversationId, const QString &callerId)
{
    if (!m_enabled) return;
    const QString peer = demoContactIn(conversationId, callerId);
    if (peer.isEmpty()) return;
    callSignalAs(peer, conversationId, kCallRinging);
    // Runs directly or from the timer, so it checks the flag itself in case the peer was disabled
    // while ringing. callAnswered is emitted after the accept frame has been pushed.
    auto take = [this, peer, conversationId] {
        if (!m_enabled) return;
        callSignalAs(peer, conversationId, kCallAccept);
        Q_EMIT callAnswered(peer, conversationId);
    };
    if (m_ringMs <= 0) return take();
    QTimer::singleShot(m_ringMs, this, take);
}

// Call signals are pushed but not added to the stored messages, and a user outside the
// conversation sends nothing.
void DemoPeer::callSignalAs(const QString &userId, const QString &conversationId, const char *typeId)
{
    const QString id = userId.toLower();
    const QString cid = conversationId.toLower();
    if (!m_server.state().isMember(cid, id)) return;
    const Json frame = {{"Type", "Client"},
                        {"Event", "videocall"},
                        {"TypeID", typeId},
                        {"Body", ""},
                        {"UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString()},
                        {"MessageID", QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString()},
                        {"ConversationID", cid.toStdString()},
                        {"SenderID", id.toStdString()},
                        {"UnixTime", QDateTime::currentMSecsSinceEpoch()}};
    sendToOthers(cid, id, frame);
}

void DemoPeer::answer(const QString &peerId, const QString &conversationId, const QString &messageId,
                      const QString &body)
{
    // The order is what the others see: the reaction, then typing ends, then the reply appears.
    reactAs(peerId, conversationId, messageId, QString::fromUtf8(kReaction));
    typingAs(peerId, conversationId, false);
    Json reply = Json::object();
    reply["BodyType"] = "Text";
    reply["Body"] = answerTo(body, m_answers).toStdString();
    // postAs returns null when the member may not post. The turn then stays put, so a refused
    // reply does not use up a wording.
    if (!postAs(peerId, conversationId, std::move(reply)).is_null()) ++m_answers;
}

// Gives lower-case ids without repeats, in Joins order. An unknown conversation or malformed Joins
// gives an empty list, and an empty except leaves nobody out.
QStringList DemoPeer::othersIn(const QString &conversationId, const QString &except) const
{
    QStringList out;
    const auto &conversations = m_server.state().conversations;
    const auto it = conversations.find(conversationId.toLower().toStdString());
    if (it == conversations.end() || !it->is_object()) return out;
    const auto joins = it->find("Joins");
    if (joins == it->end() || !joins->is_array()) return out;
    for (const Json &join : *joins) {
        const QString id = join.is_object() ? peerTextOf(join, "JoinerID").toLower() : QString();
        if (!id.isEmpty() && id != except.toLower() && !out.contains(id)) out << id;
    }
    return out;
}

void DemoPeer::sendToOthers(const QString &conversationId, const QString &except, const Json &frame)
{
    const QString text = QString::fromStdString(frame.dump());
    for (const QString &id : othersIn(conversationId, except)) m_ws.pushToUser(id, text);
}

Json DemoPeer::postAs(const QString &userId, const QString &conversationId, Json message)
{
    const QString id = userId.toLower();
    const QString cid = conversationId.toLower();
    // Posting needs the right to send as well as membership, whereas typing, call signals and
    // reactions check membership alone.
    if (!m_server.state().isMember(cid, id) || !m_server.state().maySend(cid, id)) return nullptr;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // These assignments overwrite whatever the caller put under the same keys, so the sender, ids
    // and time are decided here.
    message["Type"] = "Chat";
    message["UUID"] = uuid.toStdString();
    message["ConversationID"] = cid.toStdString();
    message["MessageID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    message["SenderID"] = id.toStdString();
    message["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    message["Status"] = "Sent";
    auto &list = m_server.state().messages[cid.toStdString()];
    // The first message of a conversation finds no array yet.
    if (!list.is_array()) list = Json::array();
    // Stored before it is pushed, so a client reacting to the frame finds the message already in
    // the state.
    list.push_back(message);
    sendToOthers(cid, id, message);
    return message;
}

// Starting and stopping use the same event and differ in Body: "typing" or empty. The frame is not
// stored.
void DemoPeer::typingAs(const QString &userId, const QString &conversationId, bool typing)
{
    const QString id = userId.toLower();
    const QString cid = conversationId.toLower();
    if (!m_server.state().isMember(cid, id)) return;
    const Json frame = {{"Type", "Client"},
                        {"Event", "Typing"},
                        {"Body", typing ? "typing" : ""},
                        {"UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                        {"ConversationID", cid.toStdString()},
                        {"SenderID", id.toStdString()}};
    sendToOthers(cid, id, frame);
}

void DemoPeer::reactAs(const QString &userId, const QString &conversationId, const QString &messageId,
                       const QString &reaction)
{
    const QString id = userId.toLower();
    const QString cid = conversationId.toLower();
    if (!m_server.state().isMember(cid, id) || reaction.isEmpty()) return;
    auto &all = m_server.state().messages;
    const auto list = all.find(cid.toStdString());
    if (list == all.end() || !list->is_array()) return;
    // Iterates by non-const reference because the reaction is written into the stored message
    // itself.
    for (Json &stored : *list) {
        if (!stored.is_object() || peerTextOf(stored, "MessageID").compare(messageId, Qt::CaseInsensitive) != 0)
            continue;
        // As the server stores a member's reaction, and sent to every member.
        Json &reacts = stored["React"];
        // Indexing a missing key creates a null, which has to become an object here and an array
        // below before it can be filled.
        if (!reacts.is_object()) reacts = Json::object();
        Json &users = reacts[reaction.toStdString()];
        if (!users.is_array()) users = Json::array();
        const Json me = id.toStdString();
        // A member is listed once per reaction, so repeating it leaves the list unchanged, though
        // the message is still sent again.
        if (std::find(users.begin(), users.end(), me) == users.end()) users.push_back(me);
        const QString text = QString::fromStdString(stored.dump());
        // The empty exclusion includes the reacting member too, and everyone receives the whole
        // updated message.
        for (const QString &member : othersIn(cid, QString())) m_ws.pushToUser(member, text);
        return;
    }
}

} // namespace kx::testserver
