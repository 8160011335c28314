// Conversations, members, messages and calls.
#include "handler_util.h"
#include "media_token.h"

#include <QRandomGenerator>
#include <algorithm>
#include <vector>

namespace kx::testserver {

using namespace util;

namespace {

// Registers the handlers that create conversations, change their members, store and page messages,
// and hand out call tokens. Handlers find the conversation in the shared ServerState, check the
// user's membership or role, change the state in place, and mostly answer with a per-user copy
// built by forUser. Helpers signal a refusal by throwing Refused, which the calling handler
// catches and turns into a refused answer. Messages live apart from their conversation, in a list
// keyed by the lower-case conversation id. EndpointState adds configured refusals, share codes,
// stored files, form templates and the call hook.
constexpr const char *kGroupType = "24c0c6ac-101b-460c-b34d-3de1163f2058";
constexpr const char *kChannelType = "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e";
constexpr const char *kChatTemplateType = "3b22c714-ce66-491d-a9b5-d38bf13240db";

constexpr const char *kSendMessage = "3A01CE9E-F850-4049-AD45-DA372E44B89B";

QString shareCode()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    for (int i = 0; i < 10; ++i) code.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]));
    return code;
}

// Only the stored id is lowered, so userId must already be lower case or nobody matches. The first
// matching join decides, and an empty result means the user has no join here. The conversation
// must have a "Joins" key, since reading a missing key of a const Json is undefined.
QString roleOf(const Json &conversation, const QString &userId)
{
    for (const Json &j : conversation["Joins"])
        if (j.is_object() && str(j, "JoinerID").toLower() == userId) return str(j, "Role");
    return {};
}

// Roles compare without regard to case; an owner is an admin too.
void requireAdmin(const Json &conversation, const User &user)
{
    // Someone who is not a member has an empty role and is refused by the same test.
    const QString role = roleOf(conversation, user.id).toLower();
    if (role != QLatin1String("admin") && role != QLatin1String("owner"))
        throw Refused("Only an admin may change members");
}

// The role `user` may hand out, spelled as the server keeps it: the chat
// object's owner (any admin where no chat object exists) any of Admin,
// Editor, Viewer; another admin Admin or Editor.
QString grantableRole(ServerState &st, const Json &conversation, const User &user, const QString &asked)
{
    // Owner is not in the list, so that role cannot be handed out here, and an empty or unknown
    // role matches nothing and is refused.
    QStringList allowed{QStringLiteral("Admin"), QStringLiteral("Editor")};
    const Json *object = findObject(st, str(conversation, "ConversationID"));
    if (!object || owns(*object, user)) allowed << QStringLiteral("Viewer");
    // The match ignores case but returns the list's own spelling: "EDITOR" comes back as "Editor",
    // which is what gets stored.
    for (const QString &role : allowed)
        if (role.compare(asked, Qt::CaseInsensitive) == 0) return role;
    throw Refused("This role cannot be given");
}

// Without a matching join the time is 0, so each message of the others with a positive time then
// counts as unread. As in roleOf, userId must be lower case.
qint64 seenTimeOf(const Json &conversation, const QString &userId)
{
    for (const Json &j : conversation["Joins"])
        if (j.is_object() && str(j, "JoinerID").toLower() == userId) return integer(j, "SeenTime");
    return 0;
}

// The conversation as `user` sees it: "UnreadCount" counts the messages of
// the others newer than the user's seen time.
Json forUser(const ServerState &st, const Json &conversation, const User &user)
{
    // Works on a copy, because the count differs from user to user and must not end up in the
    // stored conversation.
    Json out = conversation;
    const QString cid = str(conversation, "ConversationID").toLower();
    const qint64 seen = seenTimeOf(conversation, user.id);
    qint64 unread = 0;
    // Uses find, since the state is const here and a conversation without messages should simply
    // count 0.
    if (auto list = st.messages.find(s(cid)); list != st.messages.end() && list->is_array()) {
        // The comparison is strict: with a seen time of 1000, messages of others at 900, 1000 and
        // 1500 give a count of 1. The user's own messages are left out whatever their time.
        for (const Json &m : *list)
            if (m.is_object() && str(m, "SenderID").toLower() != user.id && integer(m, "UnixTime") > seen) ++unread;
    }
    out["UnreadCount"] = unread;
    return out;
}

// The message of `messageId` in a conversation's list, or nullptr.
const Json *findMessage(const Json &list, const QString &messageId)
{
    // messageId must be lower case, as only the stored id is lowered. The result points into the
    // list, so it must not be used after the list changes.
    if (!list.is_array() || messageId.isEmpty()) return nullptr;
    for (const Json &m : list)
        if (m.is_object() && str(m, "MessageID").toLower() == messageId) return &m;
    return nullptr;
}

// Gives the role a newly added member starts with: readers in a channel, writers elsewhere. The
// type is compared exactly, so it must be stored as lower-case "channel".
QString memberRole(const Json &conversation)
{
    return str(conversation, "Type") == QLatin1String("channel") ? QStringLiteral("Viewer") : QStringLiteral("Editor");
}

// The conversation named by "ConversationID", or the one-to-one conversation
// with "ReceiverID" when no id is given.
Json &conversationOf(ServerState &st, const Json &body, const User &user)
{
    // A given ConversationID wins, and ReceiverID is read only when it is empty. The result refers
    // to the stored conversation, so a caller that writes through it changes the server's state.
    const QString cid = id(body, "ConversationID");
    if (!cid.isEmpty()) return requireMemberConversation(st, cid, user);
    const QString receiver = id(body, "ReceiverID");
    if (receiver.isEmpty()) throw Refused("No conversation given");
    // The receiver must be a known user before p2pConversation is asked for a conversation with
    // them.
    if (!st.user(receiver)) throw Refused("Receiver not found");
    return p2pConversation(st, user.id, receiver);
}

// Finds the conversation, looks for an earlier copy by UUID, then fills in the server's fields and
// appends. Returns the message as stored, so the client learns the final id, time and status.
Json storeMessage(ServerState &st, const User &user, const Json &message)
{
    // This is not a Refused, so the send handler's catch does not take it and it leaves the
    // handler as an exception.
    if (!message.is_object()) throw std::invalid_argument("a message is not a JSON object");
    Json &conversation = conversationOf(st, message, user);
    const QString cid = str(conversation, "ConversationID").toLower();
    // Indexing creates a null entry for a conversation's first message, and the next line turns
    // that into a list.
    Json &list = st.messages[s(cid)];
    if (!list.is_array()) list = Json::array();
    // A message sent again (its answer was lost) is kept once.
    const QString uuid = str(message, "UUID").toLower();
    // Only this conversation's list is searched. A repeat returns the copy already kept, before
    // LastMessage or UpdatedAt is touched. A message without a UUID skips the search, so sending
    // it twice stores it twice.
    if (!uuid.isEmpty())
        for (const Json &m : list)
            if (m.is_object() && str(m, "UUID").toLower() == uuid) return m;
    // All fields the client sent are kept unless a line below removes or overwrites them.
    Json stored = message;
    stored.erase("AuthToken"); // never kept
    // An id chosen by the client is kept; a new one is made only when it is missing or empty.
    if (str(stored, "MessageID").isEmpty()) stored["MessageID"] = s(newId());
    stored["ConversationID"] = s(cid);
    stored["SenderID"] = s(user.id); // the sender is who the token names
    // A positive client time is kept, so a backlog written earlier keeps its own times. The list
    // is therefore in order of arrival, and the paging handler has to sort it.
    if (integer(stored, "UnixTime") <= 0) stored["UnixTime"] = nowMs();
    stored["Status"] = "Sent";
    list.push_back(stored);
    // Follows the order of arrival: after a backlog this is the last message stored, whatever its
    // UnixTime.
    conversation["LastMessage"] = stored;
    conversation["UpdatedAt"] = nowMs();
    return stored;
}

// The form-template user's conversation with a user, filled once.
void seedFormTemplates(ServerState &st, const EndpointState &es, const Json &conversation, const QString &receiver)
{
    // An empty template user switches seeding off. An empty receiver never matches, so a request
    // that names only the ConversationID seeds nothing.
    if (es.formTemplateUser.isEmpty() || receiver.compare(es.formTemplateUser, Qt::CaseInsensitive) != 0) return;
    const QString cid = str(conversation, "ConversationID").toLower();
    Json &list = st.messages[s(cid)];
    // Any message already there, seeded or sent, stops the seeding, so repeated requests do not
    // add the templates again.
    if (list.is_array() && !list.empty()) return;
    list = Json::array();
    // Starts far enough back that all seeded times lie in the past, one second apart. With 3
    // templates the notice gets now - 4000 ms and the forms now - 3000, - 2000 and - 1000.
    qint64 at = nowMs() - 1000 * (qint64(es.formTemplates.size()) + 1);
    Json notice = Json::object();
    notice["Type"] = "Chat";
    notice["TypeID"] = "28639c8d-0e09-4a43-9dde-c604d4648871";
    notice["Body"] = "Conversation created";
    list.push_back(std::move(notice));
    for (const Json &form : es.formTemplates) list.push_back(form);
    // Ids, sender and time are set on the copies in this list, so each conversation gets its own
    // message ids and the templates stay as loaded. Each template must be a JSON object for these
    // writes to work.
    for (Json &m : list) {
        m["MessageID"] = s(newId());
        m["UUID"] = s(newId());
        m["ConversationID"] = s(cid);
        m["SenderID"] = s(es.formTemplateUser.toLower());
        m["UnixTime"] = at;
        m["Status"] = "Sent";
        at += 1000;
    }
}

} // namespace

// Builds the object and its conversation as local values, stores copies of both, then updates the
// chat or template lists. The answer is made from the locals, so a change made only to the stored
// copies after that point would not show in it.
Json createConversationAnswer(ServerState &st, const User &user, const Json &body)
{
    // Lowered because the type ids it is compared with are written in lower case.
    const QString type = str(body, "ObjectTypeID").toLower();
    if (type != QLatin1String(kGroupType) && type != QLatin1String(kChannelType)
        && type != QLatin1String(kChatTemplateType))
        throw Refused("A conversation is a group or a channel");
    // One id serves both the object and its conversation. grantableRole relies on this when it
    // looks up the object by the conversation's id.
    const QString objectId = newId();
    Json object = newObject(objectId, type, user.id, str(body, "Name"));
    object["ParentID"] = s(user.id);
    object["Description"] = s(str(body, "Description"));
    object["Security"] = s(str(body, "Security"));
    object["Visible"] = integer(body, "Visible");
    object["EnableFeedback"] = integer(body, "EnableFeedback");
    // A missing avatar file or icon is stored as null, so the keys are present either way.
    object["AvatarID"] = body.value("AvatarFileID", Json());
    object["AvatarIcon"] = body.value("AvatarIcon", Json());
    object["ContentConversationID"] = s(objectId);

    // A chat template talks like a group.
    Json conversation = newConversation(
        objectId, type == QLatin1String(kChannelType) ? QStringLiteral("channel") : QStringLiteral("group"),
        str(body, "Name"));
    // The creator joins as Admin, which is what lets them pass requireAdmin when they change
    // members later.
    addJoin(conversation, user.id, QStringLiteral("Admin"));
    const QString role = memberRole(conversation);
    // Ids of unknown users are skipped without an error, so the conversation is created with the
    // members that exist.
    for (const QString &member : idList(body, "MemberUserIDs"))
        if (st.user(member)) addJoin(conversation, member, role);

    // Both must be complete here: the state receives copies, and the locals are no longer linked
    // to it.
    st.objects[s(objectId)] = object;
    st.conversations[s(objectId)] = conversation;
    // Groups and channels show in their members' chat lists; templates do not.
    if (type != QLatin1String(kChatTemplateType))
        for (const Json &join : conversation["Joins"]) addToChatList(st, str(join, "JoinerID"), objectId);
    // A chat template joins its creator's template list.
    if (type == QLatin1String(kChatTemplateType)) {
        // Indexing creates the user's lists and the template list when missing. The new id goes to
        // the front, so the newest template comes first.
        Json &templates = st.lists[s(user.id.toLower())]["TEMPLATE_LIST"];
        if (!templates.is_array()) templates = Json::array();
        templates.insert(templates.begin(), s(objectId.toLower()));
    }
    Json data = Json::object();
    data["ParentObject"] = ownObject(st, user);
    data["Object"] = object;
    data["Conversation"] = conversation;
    return data;
}

// The handlers keep references to the server's state and to es, so both must live as long as the
// handlers can be called. They also dereference c.user without a check and so rely on being
// registered with A::User.
void installChatHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;
    ServerState &st = server.state();

    server.setHandler(QStringLiteral("69AF9286-2DDE-4971-BA52-4AFD5C4E5BA6"), A::User, [&st, &es](TestServer::Call &c) {
        try {
            // An entry in es.refuse under this handler's id makes it refuse with the text kept
            // there, before any state is read or changed.
            if (auto r = es.refuse.find(QStringLiteral("69AF9286-2DDE-4971-BA52-4AFD5C4E5BA6")); r != es.refuse.end())
                throw Refused(s(r->second));
            Json data = Json::object();
            data["Document"] = forUser(st, conversationOf(st, c.body, *c.user), *c.user);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("BC090A68-383F-4424-82B0-A373698A8585"), A::User, [&st, &es](TestServer::Call &c) {
        try {
            if (auto r = es.refuse.find(QStringLiteral("BC090A68-383F-4424-82B0-A373698A8585")); r != es.refuse.end())
                throw Refused(s(r->second));
            const Json &conversation = conversationOf(st, c.body, *c.user);
            // Must run before the list is looked up below, so that a first request already returns
            // the seeded notice and forms.
            seedFormTemplates(st, es, conversation, id(c.body, "ReceiverID"));
            const QString cid = str(conversation, "ConversationID").toLower();
            const qint64 before = integer(c.body, "BeforeTime");
            const qint64 count = integer(c.body, "NumberOfMessage");
            const QString search = str(c.body, "Search");
            Json page = Json::array();
            auto list = st.messages.find(s(cid));
            if (list != st.messages.end() && list->is_array()) {
                // A page that starts at a given message: it and the older ones.
                qint64 atOrBefore = 0;
                // An unknown or missing start id leaves atOrBefore at 0, which switches that limit
                // off instead of giving an empty page.
                if (const Json *start = findMessage(*list, id(c.body, "StartMessageID")))
                    atOrBefore = integer(*start, "UnixTime");
                // Holds pointers into the stored list to avoid copying messages that may be cut
                // off, so the list must not change until the page is filled.
                std::vector<const Json *> hits;
                for (const Json &m : *list) {
                    if (!m.is_object()) continue;
                    const qint64 t = integer(m, "UnixTime");
                    // BeforeTime excludes its own moment while the start message below is
                    // included: with messages at 100, 200 and 300, BeforeTime 200 leaves 100, and
                    // starting at the message of 200 leaves 100 and 200. When both are given, both
                    // apply.
                    if (before > 0 && t >= before) continue;
                    if (atOrBefore > 0 && t > atOrBefore) continue;
                    if (!search.isEmpty() && !str(m, "Body").contains(search, Qt::CaseInsensitive)) continue;
                    hits.push_back(&m);
                }
                // The stable sort keeps messages with equal times in the order they were stored,
                // so pages do not vary between requests.
                std::stable_sort(hits.begin(), hits.end(), [](const Json *a, const Json *b) {
                    return integer(*a, "UnixTime") < integer(*b, "UnixTime");
                });
                // The newest `count`, oldest first.
                size_t from = 0;
                // With 5 hits and a count of 2, from is 3 and the hits at 3 and 4 are returned. A
                // count of 0 or less, or one above the number of hits, returns them all.
                if (count > 0 && qint64(hits.size()) > count) from = hits.size() - size_t(count);
                for (size_t i = from; i < hits.size(); ++i) page.push_back(*hits[i]);
            }
            Json data = Json::object();
            data["Documents"] = std::move(page);
            // The unread count covers the whole stored list, not just this page or the search
            // hits.
            data["Conversation"] = forUser(st, conversation, *c.user);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    // One message ("Message") or a backlog ("Messages").
    server.setHandler(QString::fromLatin1(kSendMessage), A::User, [&st](TestServer::Call &c) {
        try {
            Json data = Json::object();
            // When "Messages" is present, "Message" is not looked at.
            if (auto many = c.body.find("Messages"); many != c.body.end()) {
                if (!many->is_array()) throw std::invalid_argument("Messages is not a list");
                Json stored = Json::array();
                // Messages are stored one at a time. If one is refused, those before it stay
                // stored, and sending the backlog again does not double those that carry a UUID.
                for (const Json &m : *many) stored.push_back(storeMessage(st, *c.user, m));
                data["Documents"] = std::move(stored);
            } else {
                // A missing "Message" becomes null, which storeMessage rejects as not being an
                // object.
                data["Document"] = storeMessage(st, *c.user, c.body.value("Message", Json()));
            }
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("03D34C9A-7F18-4BAA-9CDD-ADCD0076C19F"), A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("03D34C9A-7F18-4BAA-9CDD-ADCD0076C19F")); r != es.refuse.end())
            return refused(r->second);
        try {
            Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            // Membership is checked first, then the role, and both come before any join is
            // changed.
            requireAdmin(conversation, *c.user);
            const QString role = memberRole(conversation);
            // The new members' role follows from the conversation type, not from the request, and
            // unknown users are skipped.
            for (const QString &u : idList(c.body, "UserIDs"))
                if (st.user(u)) addJoin(conversation, u, role);
            conversation["UpdatedAt"] = nowMs();
            Json data = Json::object();
            data["Document"] = forUser(st, conversation, *c.user);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    // Removes the listed users' joins at an admin's request. The answer carries no conversation,
    // unlike the one for adding members.
    server.setHandler(QStringLiteral("53616C33-B8AD-4C2A-9D7D-5562D6536F49"), A::User, [&st](TestServer::Call &c) {
        try {
            Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            requireAdmin(conversation, *c.user);
            for (const QString &u : idList(c.body, "UserIDs")) removeJoin(conversation, u);
            conversation["UpdatedAt"] = nowMs();
            return ok();
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("3EFD2285-38A5-49DC-820C-361A7440881A"), A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("3EFD2285-38A5-49DC-820C-361A7440881A")); r != es.refuse.end())
            return refused(r->second);
        try {
            Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            // Removes only the caller's own join, so no admin role is needed.
            removeJoin(conversation, c.user->id);
            return ok();
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("703478D6-E6C9-4ABD-A77C-D253B3E377A8"), A::User, [&st](TestServer::Call &c) {
        try {
            Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            requireAdmin(conversation, *c.user);
            const QString member = id(c.body, "UserID");
            if (!isMember(conversation, member)) throw Refused("Not a member of the conversation");
            // Refuses a role the caller may not give and yields the stored spelling. It runs
            // before the loop, so a refusal leaves the joins unchanged.
            const QString role = grantableRole(st, conversation, *c.user, str(c.body, "Role"));
            // Looks at the member's present role: even a caller who may grant any listed role
            // cannot change an owner's.
            if (roleOf(conversation, member).toLower() == QLatin1String("owner"))
                throw Refused("The owner's role cannot be changed");
            for (Json &j : conversation["Joins"])
                if (str(j, "JoinerID").toLower() == member) j["Role"] = s(role);
            Json data = Json::object();
            data["Document"] = forUser(st, conversation, *c.user);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("3FBF80B5-3A4A-4309-86BA-F0E428B789C1"), A::User, [&st, &es](TestServer::Call &c) {
        try {
            const Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            const QString code = shareCode();
            Json entry = Json::object();
            entry["ConversationID"] = conversation["ConversationID"];
            entry["Role"] = s(str(c.body, "Role"));
            // The code is the key under which the join handler finds this entry again.
            es.shareCodes[code] = entry;
            Json data = Json::object();
            data["ShareCode"] = s(code);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("5AB50437-19B3-4440-AF94-55F5A8499A85"), A::User, [&st, &es](TestServer::Call &c) {
        auto it = es.shareCodes.find(str(c.body, "ShareCode"));
        // An entry may carry an ObjectID instead of a ConversationID; such a code is not for
        // joining and is answered as invalid.
        if (it == es.shareCodes.end() || !it->second.contains("ConversationID"))
            return refused(QStringLiteral("Invalid code"));
        Json *conversation = findConversation(st, str(it->second, "ConversationID"));
        if (!conversation) return refused(QStringLiteral("Conversation not found"));
        // The entry stays in es.shareCodes after a join, so one code can serve several users.
        addJoin(*conversation, c.user->id, str(it->second, "Role"));
        Json data = Json::object();
        data["Document"] = forUser(st, *conversation, *c.user);
        return ok(data);
    });

    // Takes only a ConversationID; unlike the first handler it does not fall back to a ReceiverID.
    server.setHandler(QStringLiteral("4B197C0F-FF66-447B-9846-3B91378AAFAD"), A::User, [&st](TestServer::Call &c) {
        try {
            Json data = Json::object();
            data["Document"] =
                forUser(st, requireMemberConversation(st, id(c.body, "ConversationID"), *c.user), *c.user);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("37B5166C-4DC0-4A6C-B7DB-6A113084DE51"), A::User, [&st](TestServer::Call &c) {
        try {
            const Json &conversation = requireMemberConversation(st, id(c.body, "ConversationID"), *c.user);
            Json data = Json::object();
            // A conversation without action messages answers with an empty list, not null.
            data["ActionMessages"] = conversation.value("ActionMessages", Json::array());
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    server.setHandler(QStringLiteral("BF8B9BB7-0249-4EF5-BB13-D8D567314213"), A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("BF8B9BB7-0249-4EF5-BB13-D8D567314213")); r != es.refuse.end())
            return refused(r->second);
        const QString objectId = id(c.body, "ObjectID");
        const Json *conversation = findConversation(st, objectId);
        const Json *object = findObject(st, objectId);
        // The id may name a conversation, an object or both, as with a created group. Being a
        // member of the one or a reader of the other is enough.
        const bool allowed =
            (conversation && isMember(*conversation, c.user->id)) || (object && canRead(*object, *c.user));
        if (!allowed) return refused(QStringLiteral("Access denied"));
        Json documents = Json::array();
        for (const auto &[fid, f] : es.files) {
            // Looks through all stored files and compares the parent exactly; loadFileList stores
            // parent ids in lower case, so objectId has to be lower case to match them.
            if (f.parentId != objectId) continue;
            Json entry = Json::object();
            entry["FileID"] = s(f.id);
            entry["FilePath"] = s(f.name);
            entry["Size"] = qint64(f.bytes.size());
            // Creation in seconds; the change time in milliseconds, as the file panel reads it.
            entry["CreatedDate"] = f.createdAt / 1000;
            // For a createdAt of 1767225600000 the entry has CreatedDate 1767225600 and
            // ModifiedDate 1767225600000.
            entry["ModifiedDate"] = f.createdAt;
            entry["ParentID"] = s(f.parentId);
            entry["CreatedBy"] = s(f.ownerId);
            documents.push_back(std::move(entry));
        }
        Json data = Json::object();
        data["Documents"] = std::move(documents);
        return ok(data);
    });

    server.setHandler(QStringLiteral("9ABE6182-CE95-4D2D-92FE-106774BAC408"), A::User, [&st, &es](TestServer::Call &c) {
        try {
            const Json &conversation = conversationOf(st, c.body, *c.user);
            Json data = Json::object();
            data["ConversationID"] = conversation["ConversationID"];
            // The hook may be unset. The caller gets the conversation's id either way, and no
            // invitation is delivered without it.
            if (es.deliverCallInvite) es.deliverCallInvite(str(conversation, "ConversationID"), c.user->id);
            return ok(data);
        } catch (const Refused &e) {
            return refused(QString::fromUtf8(e.what()));
        }
    });

    // The room token names the user of the token and a conversation that
    // user belongs to, with the grants and lifetime this server sets. The
    // client names only the conversation ("ConversationID", or the room of a
    // claim); every other part of a claim is ignored.
    server.setHandler(QStringLiteral("89AFFFC8-0567-470F-88C6-690C35B6E5D5"), A::User, [&st](TestServer::Call &c) {
        QString room = str(c.body, "ConversationID").toLower();
        if (room.isEmpty()) {
            // Reached only when no ConversationID is given. A claim that is not a map is refused
            // at once, while a "video" part that is not a map leaves the room empty and is refused
            // below as "No room".
            const Json claim = c.body.value("TokenClaim", Json::object());
            if (!claim.is_object()) return refused(QStringLiteral("TokenClaim is not a map"));
            const Json video = claim.value("video", Json::object());
            room = video.is_object() ? str(video, "room").toLower() : QString();
        }
        if (room.isEmpty()) return refused(QStringLiteral("No room"));
        // The room comes from the client, so it must name an existing conversation with the caller
        // as a member before a token is made.
        const Json *conversation = findConversation(st, room);
        if (!conversation || !isMember(*conversation, c.user->id))
            return refused(QStringLiteral("Not a member of the call"));
        MediaGrant grant;
        grant.identity = c.user->id;
        grant.name = c.user->name;
        grant.room = room;
        // Token times are in whole seconds, so the milliseconds are divided first: 1767225600999
        // becomes 1767225600. The lifetime added next is in seconds as well.
        grant.notBefore = nowMs() / 1000;
        grant.expires = grant.notBefore + kMediaTokenTtlSeconds;
        Json data = Json::object();
        data["LiveKitToken"] = s(mintMediaToken(st.mediaApiKey, st.mediaSecret, grant));
        return ok(data);
    });
}

} // namespace kx::testserver
