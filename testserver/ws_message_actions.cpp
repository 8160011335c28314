// Client events on messages already in a conversation: pin, unpin, delete,
// react and forward. Who acts is the token's user; an id the frame names for
// the actor is never taken over.
#include "handler_util.h"
#include "server_events.h"
#include "test_server.h"
#include "ws_server.h"

#include <QDateTime>
#include <QUuid>
#include <QWebSocket>

namespace kx::testserver {
namespace {

// A missing key and a value that is not text both give an empty string, so callers need only one
// test.
QString actionTextOf(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

bool sameText(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool isAdminRole(const QString &role)
{
    return role.compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0
           || role.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0;
}

// The texts of a list entry; nullopt when it is not a list of texts or too long.
std::optional<QStringList> idList(const Json &frame, const char *key, int max)
{
    auto it = frame.find(key);
    // A missing key counts as malformed, while an empty list passes and gives an empty result.
    if (it == frame.end() || !it->is_array() || int(it->size()) > max) return std::nullopt;
    QStringList out;
    for (const auto &v : *it) {
        if (!v.is_string()) return std::nullopt;
        // Lower case, because conversations and their message lists are looked up by lower-case
        // ids.
        out << QString::fromStdString(v.get<std::string>()).toLower();
    }
    return out;
}

} // namespace

// Returns whether the TypeID named one of the five actions, not whether the action succeeded: a
// refused pin still gives true. Refusals show up only in the counters, as no error goes back to
// the client.
bool WsServer::onMessageAction(QWebSocket *socket, const User &user, const Json &frame)
{
    const QString kind = actionTextOf(frame, "TypeID");
    if (sameText(kind, kPinMessage))
        onPin(user, frame, true);
    else if (sameText(kind, kUnpinMessage))
        onPin(user, frame, false);
    else if (sameText(kind, kDeleteMessage))
        onDelete(user, frame);
    else if (sameText(kind, kReactMessage))
        onReact(user, frame);
    else if (sameText(kind, kForwardMessages))
        onForward(socket, user, frame);
    else
        return false;
    return true;
}

// The pointer leads into the stored list itself, so writing through it changes the kept message.
// It must not be used after something is added to or removed from that list.
Json *WsServer::storedMessage(const QString &conversationId, const QString &messageId)
{
    auto &all = m_server.state().messages;
    auto list = all.find(conversationId.toLower().toStdString());
    if (list == all.end() || !list->is_array() || messageId.isEmpty()) return nullptr;
    for (auto &m : *list)
        if (m.is_object() && actionTextOf(m, "MessageID").compare(messageId, Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

void WsServer::pushToMembers(const QString &conversationId, const Json &frame)
{
    const QString text = QString::fromStdString(frame.dump());
    // The route holds nothing but the conversation, so a ReceiverID or SenderID in the frame
    // cannot change who is reached. With an empty sender nobody is left out, and the acting user
    // gets the push like the other members.
    Json route = Json::object();
    route["ConversationID"] = conversationId.toLower().toStdString();
    for (const auto &member : recipientsOf(route, QString())) pushToUser(member, text);
}

// Called by onChat for a chat frame that already has a MessageID. The new frame replaces the
// stored one as a whole, so content the client leaves out is gone, apart from the identity fields
// copied back below.
void WsServer::onEdit(const User &sender, Json frame)
{
    const QString cid = actionTextOf(frame, "ConversationID").toLower();
    Json *stored = storedMessage(cid, actionTextOf(frame, "MessageID"));
    if (!stored) {
        ++m_badFrames;
        return;
    }
    // Only the sender may edit; unlike in onDelete, an owner or admin role does not help.
    if (actionTextOf(*stored, "SenderID").compare(sender.id, Qt::CaseInsensitive) != 0) {
        ++m_refusedByRole;
        return;
    }
    frame.erase("AuthToken");
    frame.erase("Status");
    // The owner of a pin wall orders it by the messages' times.
    const Json *conversation = util::findConversation(m_server.state(), cid);
    // Needs both a conversation of type "content" and a whole number as the time in the frame;
    // otherwise the stored time wins.
    const bool pinWall = conversation && actionTextOf(*conversation, "Type") == QLatin1String("content")
                         && frame.contains("UnixTime") && frame["UnixTime"].is_number_integer();
    // With a stored UnixTime of 1000 and 5000 in the frame, an ordinary conversation keeps 1000
    // and a pin wall takes 5000. The other three keys come from the stored message in both cases,
    // so an edit cannot move the message to another sender or id.
    for (const char *kept : {"MessageID", "UUID", "SenderID", "UnixTime"}) {
        if (pinWall && std::string_view(kept) == "UnixTime") continue;
        if (auto it = stored->find(kept); it != stored->end()) frame[kept] = *it;
    }
    frame["UpdatedAt"] = QDateTime::currentMSecsSinceEpoch();
    *stored = frame;
    m_edits.append(frame);
    // The edit is stored and recorded by now, so withholding the echo hides it from the clients
    // only.
    if (m_withholdEditEchoes) return;
    pushToMembers(cid, frame);
}

// Pinning and unpinning share the same right: the user must be a member who may send in an
// existing conversation. The checks come before the operator[] below, which would otherwise create
// an entry for an unknown id.
void WsServer::onPin(const User &user, const Json &frame, bool pin)
{
    const QString cid = actionTextOf(frame, "ConversationID").toLower();
    const QString mid = actionTextOf(frame, pin ? "PinMessageID" : "UnpinMessageID");
    auto &conversations = m_server.state().conversations;
    if (!conversations.contains(cid.toStdString()) || !m_server.state().isMember(cid, user.id)
        || !m_server.state().maySend(cid, user.id)) {
        ++m_refusedByRole;
        return;
    }
    Json &conversation = conversations[cid.toStdString()];
    if (pin) {
        const Json *message = storedMessage(cid, mid);
        if (!message) return;
        // A conversation has one pin slot, so pinning a second message replaces the first without
        // an unpin event.
        conversation["PinMessage"] = *message;
        ServerEvent event(QString::fromLatin1(ServerEvents::MessagePinned));
        event.conversationId = cid;
        event.pinMessage = *message;
        Json out = event.toJson();
        out["Event"] = "Pin_Message";
        pushToMembers(cid, out);
        return;
    }
    // Only the message pinned now can be unpinned.
    auto pinned = conversation.find("PinMessage");
    // With message A pinned, a request to unpin B ends here, and nobody is told.
    if (pinned == conversation.end() || !pinned->is_object()
        || actionTextOf(*pinned, "MessageID").compare(mid, Qt::CaseInsensitive) != 0)
        return;
    conversation.erase("PinMessage");
    ServerEvent event(QString::fromLatin1(ServerEvents::MessageUnpinned));
    event.conversationId = cid;
    event.messageId = mid.toLower();
    Json out = event.toJson();
    out["Event"] = "Unpin_Message";
    pushToMembers(cid, out);
}

void WsServer::onDelete(const User &user, const Json &frame)
{
    const QString cid = actionTextOf(frame, "ConversationID").toLower();
    const QString mid = actionTextOf(frame, "DeleteMessageID").toLower();
    const Json *message = storedMessage(cid, mid);
    if (!message) return;
    const bool own = actionTextOf(*message, "SenderID").compare(user.id, Qt::CaseInsensitive) == 0;
    // One's own message can be deleted in any role, someone else's only as owner or admin of the
    // conversation.
    if (!own && !isAdminRole(m_server.state().roleIn(cid, user.id))) {
        ++m_refusedByRole;
        return;
    }
    // Read before the erase below, after which the message pointer leads nowhere.
    const QString uuid = actionTextOf(*message, "UUID");
    auto &list = m_server.state().messages[cid.toStdString()];
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Compares addresses, as storedMessage returned a pointer into this very list. The loop
        // has to stop right after the erase, which makes the iterator invalid.
        if (&*it != message) continue;
        list.erase(it);
        break;
    }
    ServerEvent event(QString::fromLatin1(ServerEvents::MessageDeleted));
    event.conversationId = cid;
    event.messageId = mid;
    event.deletedMessageId = mid;
    Json out = event.toJson();
    out["Event"] = "Delete_Message";
    if (!uuid.isEmpty()) out["UUID"] = uuid.toStdString();
    pushToMembers(cid, out);
}

void WsServer::onReact(const User &user, const Json &frame)
{
    const QString cid = actionTextOf(frame, "ConversationID").toLower();
    const QString reaction = actionTextOf(frame, "ReactType");
    if (!m_server.state().isMember(cid, user.id)) {
        ++m_refusedByRole;
        return;
    }
    // The size counts UTF-16 units, so an emoji outside the basic plane already takes two.
    if (reaction.isEmpty() || reaction.size() > kMaxReactionLength) {
        ++m_badFrames;
        return;
    }
    // The reaction is the token's user's, whoever the frame names.
    const QString named = actionTextOf(frame, "ReactUserID");
    // A foreign id is counted but does not stop the reaction, which is entered under the token's
    // user.
    if (!named.isEmpty() && named.compare(user.id, Qt::CaseInsensitive) != 0) ++m_forgedIds;
    Json *message = storedMessage(cid, actionTextOf(frame, "ReactMessageID"));
    if (!message) return;
    // Reactions are kept as a map from the reaction to a list of user ids, for instance {"like":
    // ["u1", "u2"]}. Indexing creates a null for a new key, which the type checks turn into an
    // empty object or list.
    Json &reacts = (*message)["React"];
    if (!reacts.is_object()) reacts = Json::object();
    Json &users = reacts[reaction.toStdString()];
    if (!users.is_array()) users = Json::array();
    const Json me = user.id.toStdString();
    // Repeating a reaction adds nothing, but different reactions of one user stand side by side.
    // The whole message is pushed in either case.
    if (std::find(users.begin(), users.end(), me) == users.end()) users.push_back(me);
    pushToMembers(cid, *message);
}

// Collects the readable source messages first, then puts a new copy of each into each destination
// the user may write to. Two messages to three destinations, one of them refused, make four
// copies, and the answer lists two destinations.
void WsServer::onForward(QWebSocket *socket, const User &user, const Json &frame)
{
    const QString uuid = actionTextOf(frame, "UUID").toLower();
    // A request repeated with the same UUID gets the first answer again and forwards nothing
    // twice. Requests without a UUID are not remembered.
    if (auto known = m_forwards.constFind(uuid); !uuid.isEmpty() && known != m_forwards.constEnd()) {
        socket->sendTextMessage(QString::fromStdString(known->dump()));
        return;
    }
    const auto messageIds = idList(frame, "ForwardMessageIDs", kMaxForwardIds);
    const auto destinations = idList(frame, "ForwardToObjectIDs", kMaxForwardIds);
    if (!messageIds || !destinations) {
        ++m_badFrames;
        return;
    }
    // Only messages the user can read go anywhere.
    std::vector<Json> sources;
    Json forwardedIds = Json::array();
    for (const QString &mid : *messageIds) {
        // The frame names no source conversation, so they are searched until one has the message
        // and the user as a member. An id found in none is left out of the answer without an
        // error.
        for (const auto &[cid, list] : m_server.state().messages.items()) {
            const QString conversationId = QString::fromStdString(cid);
            const Json *message = storedMessage(conversationId, mid);
            if (!message || !m_server.state().isMember(conversationId, user.id)) continue;
            // Copied by value, because adding to the message lists below may move what the pointer
            // refers to.
            sources.push_back(*message);
            forwardedIds.push_back(mid.toStdString());
            break;
        }
    }
    Json reached = Json::array();
    for (const QString &destination : *destinations) {
        if (sources.empty()) break;
        // A contact named as the destination: the one-to-one conversation with them.
        QString target = destination;
        // A known conversation id is taken as it stands. Only then is the text tried as a user id,
        // and the user's own id is not turned into a conversation.
        if (!m_server.state().conversations.contains(target.toStdString()) && target != user.id
            && m_server.state().user(target))
            target = util::str(util::p2pConversation(m_server.state(), user.id, target), "ConversationID").toLower();
        if (!m_server.state().conversations.contains(target.toStdString())
            || !m_server.state().isMember(target, user.id) || !m_server.state().maySend(target, user.id)) {
            // A refused destination is skipped and the others still get their copies.
            ++m_refusedByRole;
            continue;
        }
        for (const Json &source : sources) {
            Json copy = source;
            // These belong to the message in its old place and would be wrong in the new
            // conversation.
            for (const char *key : {"React", "ReplyMessage", "Seen", "Status"}) copy.erase(key);
            // New ids for each copy, so that a later edit, deletion or reaction finds this copy
            // and not the source.
            copy["MessageID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            copy["UUID"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
            copy["ConversationID"] = target.toStdString();
            copy["SenderID"] = user.id.toStdString();
            copy["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
            auto &list = m_server.state().messages[target.toStdString()];
            if (!list.is_array()) list = Json::array();
            list.push_back(copy);
            Json &conversation = m_server.state().conversations[target.toStdString()];
            conversation["LastMessage"] = copy;
            conversation["UpdatedAt"] = copy["UnixTime"];
            pushToMembers(target, copy);
        }
        // Reports the id the client asked for, in lower case, even when it was a contact and the
        // copies went into the one-to-one conversation.
        reached.push_back(destination.toStdString());
    }
    Json answer = Json::object();
    answer["Type"] = "Server";
    answer["Event"] = "Forward_Message";
    answer["UUID"] = uuid.toStdString();
    answer["ForwardMessageIDs"] = forwardedIds;
    answer["ForwardToObjectIDs"] = reached;
    answer["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    if (!uuid.isEmpty()) m_forwards.insert(uuid, answer);
    socket->sendTextMessage(QString::fromStdString(answer.dump()));
}

} // namespace kx::testserver
