#pragma once
// Small helpers shared by the endpoint handlers.
#include "endpoint_handlers.h"
#include "test_server.h"

#include <QDateTime>
#include <algorithm>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <stdexcept>
#include <string>

namespace kx::testserver::util {

// A refusal of the request: the failure envelope carries the text.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string s(const QString &v) { return v.toStdString(); }
inline QString q(const std::string &v) { return QString::fromStdString(v); }

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }
inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Text under `key`: "" when missing or null; another type is a bad request.
inline QString str(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is not a text");
    return q(it->get<std::string>());
}

inline QString id(const Json &map, const char *key) { return str(map, key).toLower(); }

inline QStringList strList(const Json &map, const char *key)
{
    QStringList out;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return out;
    if (!it->is_array()) throw std::invalid_argument(std::string(key) + " is not a list");
    for (const Json &v : *it) {
        if (!v.is_string()) throw std::invalid_argument(std::string(key) + " holds a value that is not a text");
        out.append(q(v.get<std::string>()));
    }
    return out;
}

inline QStringList idList(const Json &map, const char *key)
{
    QStringList out = strList(map, key);
    for (QString &v : out) v = v.toLower();
    return out;
}

inline qint64 integer(const Json &map, const char *key, qint64 def = 0)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return def;
    if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + " is not an integer");
    return it->get<qint64>();
}

inline bool flag(const Json &map, const char *key, bool def = false)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return def;
    if (!it->is_boolean()) throw std::invalid_argument(std::string(key) + " is not a boolean");
    return it->get<bool>();
}

inline Json ok(const Json &data = Json::object()) { return TestServer::ok(data); }
inline Json refused(const QString &why) { return TestServer::failure(why, kCodeBadRequest); }

// The object with `id` (objects, then the users' own objects), or nullptr.
inline Json *findObject(ServerState &st, const QString &objectId)
{
    const std::string key = s(objectId.toLower());
    if (auto it = st.objects.find(key); it != st.objects.end()) return &*it;
    if (User *u = st.user(objectId)) return &u->object;
    return nullptr;
}

// The user's own object in full, as every answer gives it.
inline Json ownObject(ServerState &st, const User &user)
{
    const Json *o = findObject(st, user.id);
    return o ? *o : user.object;
}

inline Json &requireObject(ServerState &st, const QString &objectId)
{
    if (Json *o = findObject(st, objectId)) return *o;
    throw Refused("Object not found");
}

inline QString ownerOf(const Json &object) { return str(object, "ObjectOwnerID").toLower(); }

// The user's own account object, or an object the user owns.
inline bool owns(const Json &object, const User &user)
{
    return ownerOf(object) == user.id || str(object, "ObjectID").toLower() == user.id;
}

inline Json &requireOwned(ServerState &st, const QString &objectId, const User &user)
{
    Json &o = requireObject(st, objectId);
    if (!owns(o, user)) throw Refused("Access denied");
    return o;
}

inline bool isPublic(const Json &object) { return str(object, "Security").toLower() == QLatin1String("public"); }

// Readable by the user: own, public, shared with the user, or a member's
// conversation object.
// People (user and profile objects) are seen by everyone signed in: their
// names and pictures show in chats, lists and avatars.
inline bool isPerson(const Json &object)
{
    const QString type = str(object, "ObjectTypeID").toLower();
    return type == QLatin1String("d3dcc4c3-45e9-4160-bed4-a36be214471d")
           || type == QLatin1String("6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f");
}

inline bool canRead(const Json &object, const User &user)
{
    return owns(object, user) || isPublic(object) || isPerson(object)
           || (!user.sharedWithMe.empty() && user.sharedWithMe.count(str(object, "ObjectID").toLower()) > 0);
}

inline Json objectMap(ServerState &st, const QStringList &ids)
{
    Json out = Json::object();
    QSet<QString> seen;
    for (const QString &i : ids) {
        if (i.isEmpty() || seen.contains(i.toLower())) continue;
        seen.insert(i.toLower());
        if (Json *o = findObject(st, i)) out[s(i.toLower())] = *o;
    }
    return out;
}

// The owners and the parents of a map of objects, as id -> object maps.
inline Json ownersOf(ServerState &st, const Json &objects)
{
    QStringList ids;
    for (auto it = objects.begin(); it != objects.end(); ++it) ids.append(ownerOf(*it));
    return objectMap(st, ids);
}

inline Json parentsOf(ServerState &st, const Json &objects)
{
    QStringList ids;
    for (auto it = objects.begin(); it != objects.end(); ++it) ids.append(str(*it, "ParentID").toLower());
    return objectMap(st, ids);
}

// A list view of one unnamed group holding `ids`.
inline Json oneGroupListView(const Json &ids)
{
    Json group = Json::object();
    group["Name"] = "";
    group["ObjectIDs"] = ids;
    Json listView = Json::object();
    listView["Groups"] = Json::array({group});
    return listView;
}

inline Json newObject(const QString &objectId, const QString &typeId, const QString &ownerId, const QString &name)
{
    Json o = Json::object();
    o["ObjectID"] = s(objectId);
    o["ObjectTypeID"] = s(typeId);
    o["ObjectOwnerID"] = s(ownerId);
    o["ParentID"] = "";
    o["Name"] = s(name);
    o["Description"] = "";
    o["Security"] = "private";
    o["Visible"] = 1;
    o["EnableFeedback"] = 0;
    o["CreatedAt"] = nowMs();
    o["UpdatedAt"] = nowMs();
    return o;
}

inline void touch(Json &object) { object["UpdatedAt"] = nowMs(); }

// Conversations.
inline Json *findConversation(ServerState &st, const QString &conversationId)
{
    const std::string key = s(conversationId.toLower());
    auto it = st.conversations.find(key);
    return it == st.conversations.end() ? nullptr : &*it;
}

inline bool isMember(const Json &conversation, const QString &userId)
{
    auto joins = conversation.find("Joins");
    if (joins == conversation.end() || !joins->is_array()) return false;
    for (const Json &j : *joins)
        if (j.is_object() && str(j, "JoinerID").toLower() == userId) return true;
    return false;
}

// The object whose comment thread ("reaction" conversation) this is, or nullptr.
inline const Json *reactionObjectOf(ServerState &st, const Json &conversation)
{
    if (str(conversation, "Type") != QLatin1String("reaction")) return nullptr;
    const QString cid = str(conversation, "ConversationID").toLower();
    if (cid.isEmpty()) return nullptr;
    for (auto it = st.objects.begin(); it != st.objects.end(); ++it)
        if (it->is_object() && str(*it, "ReactionConversationID").toLower() == cid) return &*it;
    return nullptr;
}

// Members read and write a conversation; an object's comment thread is
// open to everyone who may read the object.
inline bool mayUseConversation(ServerState &st, const Json &conversation, const User &user)
{
    if (isMember(conversation, user.id)) return true;
    const Json *object = reactionObjectOf(st, conversation);
    return object && canRead(*object, user);
}

// A group or channel's object is also read by the members of its chat.
inline bool canRead(ServerState &st, const Json &object, const User &user)
{
    if (canRead(object, user)) return true;
    const Json *chat = findConversation(st, str(object, "ObjectID"));
    const QString type = chat ? str(*chat, "Type") : QString();
    return (type == QLatin1String("group") || type == QLatin1String("channel")) && isMember(*chat, user.id);
}

inline Json &requireMemberConversation(ServerState &st, const QString &conversationId, const User &user)
{
    Json *c = findConversation(st, conversationId);
    if (!c) throw Refused("Conversation not found");
    if (!mayUseConversation(st, *c, user)) throw Refused("Not a member of the conversation");
    return *c;
}

inline void addJoin(Json &conversation, const QString &userId, const QString &role)
{
    if (isMember(conversation, userId)) return;
    Json join = Json::object();
    join["JoinerID"] = s(userId);
    join["SeenTime"] = 0;
    join["StartTime"] = nowMs();
    join["Role"] = s(role);
    conversation["Joins"].push_back(std::move(join));
}

inline void removeJoin(Json &conversation, const QString &userId)
{
    Json kept = Json::array();
    for (const Json &j : conversation["Joins"])
        if (!(j.is_object() && str(j, "JoinerID").toLower() == userId)) kept.push_back(j);
    conversation["Joins"] = std::move(kept);
}

inline Json newConversation(const QString &conversationId, const QString &type, const QString &title)
{
    Json c = Json::object();
    c["ConversationID"] = s(conversationId);
    c["Title"] = s(title);
    c["Type"] = s(type);
    c["LastMessage"] = nullptr;
    c["PinMessage"] = nullptr;
    c["Joins"] = Json::array();
    c["UnreadCount"] = 0;
    c["UpdatedAt"] = nowMs();
    c["ActionMessages"] = Json::array();
    return c;
}

// A conversation a user is in joins the top of their chat list (once).
inline void addToChatList(ServerState &st, const QString &userId, const QString &objectId)
{
    Json &list = st.lists[s(userId.toLower())]["CHAT_LIST"];
    if (!list.is_array()) list = Json::array();
    const Json id = s(objectId.toLower());
    if (std::find(list.begin(), list.end(), id) == list.end()) list.insert(list.begin(), id);
}

// The one-to-one conversation of two users, made on first need.
inline Json &p2pConversation(ServerState &st, const QString &a, const QString &b)
{
    for (auto it = st.conversations.begin(); it != st.conversations.end(); ++it) {
        Json &c = it.value();
        if (str(c, "Type") == QLatin1String("p2p") && isMember(c, a) && isMember(c, b)) return c;
    }
    const QString cid = newId();
    Json c = newConversation(cid, QStringLiteral("p2p"), QString());
    addJoin(c, a, QStringLiteral("Admin"));
    addJoin(c, b, QStringLiteral("Admin"));
    st.conversations[s(cid)] = std::move(c);
    return st.conversations[s(cid)];
}

// Registers `fn` for `guid`; a Refused thrown inside becomes a failure
// envelope with its text.
template <typename F>
void on(TestServer &server, const char *guid, TestServer::Access access, F fn)
{
    server.setHandler(QString::fromLatin1(guid), access, [fn = std::move(fn)](TestServer::Call &call) -> Json {
        try {
            return fn(call);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });
}

} // namespace kx::testserver::util

namespace kx::testserver {
// The conversation shape of the object-create endpoint (handlers_chat.cpp).
Json createConversationAnswer(ServerState &st, const User &user, const Json &body);
} // namespace kx::testserver
