// The demo's activity notifications and its muted chats.
#include "handler_util.h"
#include "server_state.h"

#include <QUuid>
#include <array>

namespace kx::testserver {

using namespace util;

namespace {

// The other side of the conversation that carries the notifications, and their SenderID. The
// person who acted is named in UserID instead.
const QString kSeedNoticeReceiver = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e01");

struct SeedNoticeKind {
    const char *typeId;
    const char *verb; // "{actor} <verb> {object}"
};

// Every activity kind the notification cards know.
constexpr std::array<SeedNoticeKind, 12> kSeedNoticeKinds = {{
    {"770e7691-ed24-4e69-b404-7becf2d9a63f", "viewed"},
    {"20d91d2c-f139-4a6b-8491-d78366325ea6", "tagged"},
    {"a6436289-b438-4a31-8942-097d4ab7f196", "commented on"},
    {"bbd7228c-0dc9-4e87-b624-c0132d93a5e6", "liked"},
    {"4d2c743d-2ea7-4452-8ba7-4ad229156999", "disliked"},
    {"029ced97-11f9-4bfd-958f-b8dc9d5d2257", "muted"},
    {"1fbe5579-60c0-4b4f-8c59-cea3b4b07028", "changed the category of"},
    {"db83f50c-5df7-46cb-8f4a-18dae518292c", "pinned"},
    {"1ecd8cdc-5a8c-43a9-a1df-aa611437d528", "blocked"},
    {"06cbfa66-c7f6-4a61-bd8f-1114cb2fa220", "gave access to"},
    {"82e28801-8983-47c0-b42e-40aa1b0ae703", "asks to follow"},
    {"004bdc41-9bff-4312-8801-da48ab1b13d6", "shares"},
}};

// The people who act and the objects they act on, from the demo when there.
QStringList seedNoticePeople(const ServerState &st, const QString &userId)
{
    // Ids are compared as they stand, so userId must be lower case like the keys addUser writes;
    // makeNotification lowers it first.
    QStringList out;
    for (const auto &[id, user] : st.users)
        if (id != userId && id != kSeedNoticeReceiver) out << id;
    // The list must not be empty: makeNotification takes an index modulo its size, and a zero size
    // would divide by zero.
    if (out.isEmpty()) out << userId;
    return out;
}

QStringList seedNoticeObjects(const ServerState &st, const QString &userId)
{
    QStringList out;
    // The owner read from the object is lowered, userId is not. People are left out even when the
    // user owns them.
    for (auto it = st.objects.begin(); it != st.objects.end(); ++it)
        if (str(it.value(), "ObjectOwnerID").toLower() == userId && !isPerson(it.value())) out << q(it.key());
    if (out.isEmpty()) out << userId;
    return out;
}

// A stable id for the seeded message `n`.
QString seedNoticeId(const QString &userId, int n)
{
    // The user's UUID is the namespace, so the same user and n give the same id on each run, while
    // another user gets a different one.
    return QUuid::createUuidV5(QUuid(userId), QStringLiteral("notification-%1").arg(n))
        .toString(QUuid::WithoutBraces)
        .toLower();
}

} // namespace

// Appends notification n to the user's conversation with kSeedNoticeReceiver and returns a copy of
// it. n must not be negative, since it picks list entries by remainder; it also fixes the message
// id, so use a new n for each notification of a user.
Json makeNotification(ServerState &st, const QString &userId, int n, qint64 unixTime)
{
    const QString user = userId.toLower();
    Json &conversation = p2pConversation(st, user, kSeedNoticeReceiver);
    const QString cid = str(conversation, "ConversationID").toLower();
    const QStringList people = seedNoticePeople(st, user);
    const QStringList objects = seedNoticeObjects(st, user);
    // Kind and actor step with n, the object once every twelve. With 5 people and 3 objects, n =
    // 14 takes kind 2 ("commented on"), person 4 and object 1.
    const SeedNoticeKind &kind = kSeedNoticeKinds[size_t(n) % kSeedNoticeKinds.size()];
    const QString actor = people[n % people.size()];
    const QString object = objects[(n / int(kSeedNoticeKinds.size())) % objects.size()];
    const QString id = seedNoticeId(user, n);
    Json m = Json::object();
    m["MessageID"] = s(id);
    m["UUID"] = s(id);
    m["Type"] = "Chat";
    m["BodyType"] = "Text";
    m["TypeID"] = kind.typeId;
    m["Body"] = s(QStringLiteral("Someone %1 your object").arg(QString::fromLatin1(kind.verb)));
    m["TemplateText"] = s(QStringLiteral("{%1} %2 {%3}").arg(actor, QString::fromLatin1(kind.verb), object));
    m["Status"] = "Sent";
    m["SenderID"] = s(kSeedNoticeReceiver);
    m["ReceiverID"] = s(user);
    m["ConversationID"] = s(cid);
    m["UnixTime"] = unixTime;
    m["UserID"] = s(actor);
    m["ObjectID"] = s(object);
    // This is the "asks to follow" kind, which also carries who wants access to what: the actor is
    // the accessor and the user the owner.
    if (QString::fromLatin1(kind.typeId).startsWith(QLatin1String("82e28801")))
        m["AclItem"] = {{"AccessorID", s(actor)}, {"ObjectID", s(object)}, {"ObjectOwnerID", s(user)}};
    Json &list = st.messages[s(cid)];
    if (!list.is_array()) list = Json::array();
    list.push_back(m);
    // The last call wins here whatever its unixTime, so notifications have to be made in order of
    // time.
    conversation["LastMessage"] = m;
    conversation["UpdatedAt"] = unixTime;
    return m;
}

// With count = 3 the messages lie 21, 14 and 7 minutes before nowMs. The cast makes the product
// 64-bit; as an int it would overflow above 5113 messages.
void seedNotifications(ServerState &st, const QString &userId, int count, qint64 nowMs)
{
    // Oldest first, seven minutes apart, the newest a little before now.
    for (int n = 0; n < count; ++n) makeNotification(st, userId, n, nowMs - qint64(count - n) * 7 * 60 * 1000);
}

// Stores five fixed chats owned by the contact; the three with a message also get a conversation
// that the user has joined. The chat ids are constants, so a second run overwrites their objects,
// conversations and message lists.
void seedMutedChats(ServerState &st, const QString &userId, const QString &contactId, qint64 nowMs)
{
    const QString user = userId.toLower();
    const QString contact = contactId.toLower();
    struct Chat {
        const char *id;
        const char *type;
        const char *name;
        const char *parent;
        int muted;
        const char *said;
    };
    static const Chat chats[] = {
        {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e0", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "Quiet allotments", nullptr, 1,
         nullptr},
        {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e1", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "Busy allotments", nullptr, 0,
         nullptr},
        // Quiet through its place alone.
        {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e2", "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e", "Quiet plot news",
         "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e0", 0, "The water is off on Sunday"},
        {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e3", "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e", "Plot news",
         "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e1", 0, "New gate code next week"},
        // Muted itself, under a place that is not.
        {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e4", "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e", "Muted plot news",
         "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e1", 1, "Compost delivery on Friday"},
    };
    for (const Chat &c : chats) {
        const QString id = QString::fromLatin1(c.id);
        Json object = newObject(id, QString::fromLatin1(c.type), contact, QString::fromLatin1(c.name));
        object["Muted"] = c.muted;
        if (c.parent) object["ParentID"] = c.parent;
        object["UpdatedAt"] = nowMs;
        st.objects[s(id)] = object;
        // The two allotments have no text: they serve as ParentID of the others and get no
        // conversation.
        if (!c.said) continue;
        Json conversation = newConversation(id, QStringLiteral("channel"), QString::fromLatin1(c.name));
        // Owner and Member are roles that ServerState::maySend tells apart in a channel: the
        // contact may post, the user may not.
        addJoin(conversation, contact, QStringLiteral("Owner"));
        addJoin(conversation, user, QStringLiteral("Member"));
        Json m = Json::object();
        const QString mid = newId();
        m["MessageID"] = s(mid);
        m["UUID"] = s(mid);
        m["Type"] = "Chat";
        m["BodyType"] = "Text";
        m["Body"] = c.said;
        m["Status"] = "Sent";
        m["SenderID"] = s(contact);
        m["ConversationID"] = c.id;
        m["UnixTime"] = nowMs;
        conversation["LastMessage"] = m;
        conversation["UpdatedAt"] = nowMs;
        st.conversations[s(id)] = std::move(conversation);
        st.messages[s(id)] = Json::array({m});
        addToChatList(st, user, id);
    }
}

} // namespace kx::testserver
