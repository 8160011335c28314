/*
 * Reads a conversation from its JSON map, writes it back, and answers questions about its title,
 * members and the signed-in user's rights. fromJson() copies the known keys into fields and then
 * keeps the map itself in `raw`; toJson() writes the fields back over that same map, so keys
 * unknown here survive a round trip. Titles and member names come partly from CacheLookup, and the
 * rights checks match the members against the object id in Data::user().
 */
#include "models/conversation_model.h"

#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/clock.h"

#include <QHash>

namespace kx {

using namespace kx::json;

namespace {

QString lowerTextOf(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    return v ? asText(*v).toLower() : QString();
}

const QString &conversationOwnerId() { return Data::user()->objectID; }

// A message may arrive as JSON text or as an object; a missing key or a value of another kind
// gives nullptr instead of an exception.
MessageModelPtr readMessage(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    if (!v) return nullptr;
    if (v->is_string()) return MessageModel::fromStringJson(qs(v->get_ref<const std::string &>()));
    if (v->is_object()) return MessageModel::fromJson(Json(*v)); // a copy, not the map inside `raw`
    return nullptr;
}

} // namespace

Joiner Joiner::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("Joins", "object", map);
    Joiner j;
    j.joinerID = lowerTextOf(map, "JoinerID");
    j.seenTime = readInt(map, "SeenTime");
    j.startTime = readInt(map, "StartTime");
    j.role = readString(map, "Role");
    return j;
}

Json Joiner::toJson() const
{
    Json j = Json::object();
    j["JoinerID"] = ss(joinerID);
    j["SeenTime"] = seenTime;
    j["StartTime"] = startTime;
    j["Role"] = ss(role);
    return j;
}

// Has to use the same field as operator==: two entries with one joinerID but different roles are
// equal, so they must hash alike.
size_t qHash(const Joiner &j, size_t seed) noexcept { return qHash(j.joinerID, seed); }

ActionMessage ActionMessage::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("ActionMessages", "object", map);
    ActionMessage a;
    a.avatarID = lowerTextOf(map, "AvatarID");
    a.name = readString(map, "Name");
    a.description = readString(map, "Description");
    if (has(map, "Message")) a.message = readMap(map, "Message");
    return a;
}

Json ActionMessage::toJson() const
{
    Json j = Json::object();
    j["AvatarID"] = ss(avatarID);
    j["Name"] = ss(name);
    j["Description"] = ss(description);
    // An unset message is written as null, so the key is present either way.
    j["Message"] = message ? *message : Json();
    return j;
}

QString debugText(Role role)
{
    switch (role) {
    case Role::ADMIN: return QStringLiteral("Role.ADMIN");
    case Role::EDITOR: return QStringLiteral("Role.EDITOR");
    case Role::VIEWER: return QStringLiteral("Role.VIEWER");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

const QMap<Role, QString> &RoleHelper::mapRoles()
{
    static const QMap<Role, QString> roles = {
        {Role::ADMIN, QStringLiteral("Admin")},
        {Role::EDITOR, QStringLiteral("Editor")},
        {Role::VIEWER, QStringLiteral("Viewer")},
    };
    return roles;
}

// The three tests widen step by step: "Owner" passes all of them, "admin" the last two, "editor"
// only canEditor(). An empty or unknown role passes none and so counts as read-only.
bool RoleHelper::isOwnerRole(const QString &role) { return role.toLower() == QLatin1String("owner"); }

bool RoleHelper::isAdminRole(const QString &role)
{
    const QString r = role.toLower();
    return r == QLatin1String("admin") || r == QLatin1String("owner");
}

bool RoleHelper::canEditor(const QString &role)
{
    const QString r = role.toLower();
    return r == QLatin1String("admin") || r == QLatin1String("owner") || r == QLatin1String("editor");
}

ConversationModelPtr ConversationModel::fromJson(Json map)
{
    if (!map.is_object()) throw JsonTypeError("conversation", "object", map);
    auto c = std::make_shared<ConversationModel>(readString(map, "ConversationID").toLower());
    c->title = readString(map, "Title");
    // Lower-cased because isP2P() and its siblings compare with lower-case literals.
    c->type = has(map, "Type") ? lowerTextOf(map, "Type") : QStringLiteral("p2p");
    readInt(map, "LastTime"); // not kept, but a malformed one fails the read
    c->unreadCount = readInt(map, "UnreadCount");
    // A map without a time counts as changed now.
    c->lastChanged = optInt(map, "UpdatedAt").value_or(Clock::nowMs());
    c->lastMessage = readMessage(map, "LastMessage");
    c->pinMessage = readMessage(map, "PinMessage");
    if (has(map, "Joins"))
        for (const Json &e : readList(map, "Joins")) c->joiners.append(Joiner::fromJson(e));
    if (has(map, "ActionMessages")) {
        for (const Json &e : readList(map, "ActionMessages")) {
            // The list is made with the first entry, so an empty array leaves it unset and
            // toJson() writes null for it.
            if (!c->actionMessages) c->actionMessages.emplace();
            c->actionMessages->append(ActionMessage::fromJson(e));
        }
    }
    // The cached object's name wins over the "Title" just read.
    if (auto object = CacheLookup::current().object(c->id)) c->title = object->name;
    // Comes last because the reads above still need the map.
    c->raw = std::move(map);
    return c;
}

// Updates `raw` in place and returns a reference to it, so a caller's edits to the result change
// this conversation's stored map too.
Json &ConversationModel::toJson()
{
    if (!raw || !raw->is_object()) raw = Json::object();
    Json &j = *raw;
    // A conversation made here, not read from the server, has no map yet:
    // without these it would come back from the store with no id. A map
    // from the server keeps its own texts.
    if (!j.contains("ConversationID")) j["ConversationID"] = ss(id);
    // "p2p" can be left out because fromJson() assumes it when the key is missing.
    if (!j.contains("Type") && type != QLatin1String("p2p")) j["Type"] = ss(type);
    if (!j.contains("Title") && !title.isEmpty()) j["Title"] = ss(title);
    Json joins = Json::array();
    for (const Joiner &joiner : joiners) joins.push_back(joiner.toJson());
    j["Joins"] = std::move(joins);
    j["LastMessage"] = lastMessage ? lastMessage->toJson() : Json();
    j["PinMessage"] = pinMessage ? pinMessage->toJson() : Json();
    j["UpdatedAt"] = lastChanged;
    // Replaces whatever the map held under this key with an empty object.
    j["Messages"] = Json::object();
    j["UnreadCount"] = unreadCount;
    if (actionMessages) {
        Json entries = Json::array();
        for (const ActionMessage &a : *actionMessages) entries.push_back(a.toJson());
        j["ActionMessages"] = std::move(entries);
    } else {
        // Overwrites a list left in `raw` from an earlier read or write.
        j["ActionMessages"] = nullptr;
    }
    return j;
}

// Tries the own title, then the cached object's name, then the members' names. Only the second is
// stored in `title`; the joined names are built anew on each call, so they follow later cache
// changes. With members me, "a" and "b", where neither "a" nor "b" is cached, the result is "a,
// b".
QString ConversationModel::getTitle()
{
    if (title.isEmpty()) {
        auto object = CacheLookup::current().object(id);
        title = object ? object->name : QString();
    }
    if (!title.isEmpty()) return title;
    if (joiners.isEmpty()) return QStringLiteral("...");
    QStringList parts;
    const QString &me = conversationOwnerId();
    for (const Joiner &joiner : joiners) {
        // The user is left out of the list, except as the sole member, where the title would
        // otherwise be empty.
        if (joiner.joinerID == me && joiners.size() > 1) continue;
        QString part = joiner.joinerID;
        try {
            if (auto object = CacheLookup::current().object(joiner.joinerID)) part = object->displayName();
        } catch (const std::exception &) {
            // A failed lookup shows the id.
        }
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

bool ConversationModel::isChatNotification() const
{
    // While no notification id is known this compares with an empty text, so a conversation that
    // has an id does not match.
    return id == Data::notificationConversationId().value_or(QString());
}

// Subscribers are not counted: roles "Owner", "editor" and "Subscriber" give 2.
int ConversationModel::memberCount() const
{
    int n = 0;
    for (const Joiner &j : joiners)
        if (j.role.toLower() != QLatin1String("subscriber")) ++n;
    return n;
}

bool ConversationModel::isJoined() const
{
    const QString &me = conversationOwnerId();
    for (const Joiner &j : joiners)
        if (j.joinerID == me) return true;
    return false;
}

// The other side of a one-to-one chat; empty for other types and whenever there are not exactly
// two entries.
QString ConversationModel::getP2pUserID() const
{
    if (type != QLatin1String("p2p") || joiners.size() != 2) return {};
    const QString &me = conversationOwnerId();
    QString other;
    for (const Joiner &j : joiners)
        if (j.joinerID != me) other = j.joinerID;
    return other;
}

bool ConversationModel::isOwner() const
{
    const QString &me = conversationOwnerId();
    for (const Joiner &j : joiners)
        if (j.joinerID == me && RoleHelper::isOwnerRole(j.role)) return true;
    return false;
}

// isAdminRole() accepts "owner" as well, so an owner passes here too.
bool ConversationModel::isOwnerAndAdmin() const
{
    const QString &me = conversationOwnerId();
    for (const Joiner &j : joiners)
        if (j.joinerID == me && RoleHelper::isAdminRole(j.role)) return true;
    return false;
}

// Shared by canEditor() and isReadonly() so that both judge the same entry. The pointer leads into
// `joiners` and is valid only until that list changes.
const Joiner *ConversationModel::myEntryIgnoringCase() const
{
    const QString me = conversationOwnerId().toLower();
    for (const Joiner &j : joiners)
        if (j.joinerID.toLower() == me) return &j;
    return nullptr;
}

bool ConversationModel::canEditor() const
{
    const Joiner *mine = myEntryIgnoringCase();
    return mine && RoleHelper::canEditor(mine->role);
}

// A one-to-one chat is never read-only. Elsewhere a user without an entry is, as is one whose role
// is below editor, such as "Viewer".
bool ConversationModel::isReadonly() const
{
    if (isP2P()) return false;
    const Joiner *mine = myEntryIgnoringCase();
    return !mine || RoleHelper::isReadonlyRole(mine->role);
}

} // namespace kx
