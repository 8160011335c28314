// Objects: reading, creating, updating, copying, sharing, deleting, setters,
// reactions, moments, contact groups, tile actions and access requests.
#include "handler_util.h"

#include <QUuid>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx::testserver {

using namespace util;

namespace {

// The type ids are written in lower case because stored ids are lowered before most comparisons;
// the check for kUserGroupType relies on createObjectAnswer having lowered the type when it made
// the object.
constexpr const char *kUserObjectType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";
constexpr const char *kChatP2PType = "b7da36a8-6177-45b5-bf5b-df45ada84357";
constexpr const char *kGroupChatType = "24c0c6ac-101b-460c-b34d-3de1163f2058";
constexpr const char *kUserGroupType = "07cb799f-1551-4c93-b967-3b165da17fcc";
constexpr const char *kChannelChatType = "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e";
constexpr const char *kMomentBucketType = "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2";
constexpr const char *kChatTemplateObjectType = "3b22c714-ce66-491d-a9b5-d38bf13240db";
constexpr const char *kBucketTemplateObjectType = "58990b1b-566c-4c3a-bdb6-0d8e4ba93755";
// Reactions are kept in the client's record form; a like or dislike
// replaces the user's earlier one.
constexpr const char *kReactionTypeLike = "48f0a854-dc2c-457b-a818-9cb09fa4af99";
constexpr const char *kReactionTypeDislike = "d212ebe8-329c-4a6b-ab01-8ceee8c680d4";

// A person's profile: the profile object under the person, made on first ask.
constexpr const char *kProfileViewTypeId = "74d0f48b-0cfe-423d-865e-b99bd1d09133";
constexpr const char *kProfileObjectType = "6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f";
// The key under which a person's profile board is filed in es.views, whichever of the two view
// types the client names.
constexpr const char *kTileViewTypeId = "04931bb7-b5dd-4afb-9261-aeebfceacb99";

// Finds the profile by walking the objects for one of the profile type whose parent is the person.
// The result refers into st.objects, and a first call inserts there, which can move the stored
// objects: pass a copy of the person and drop older references into the map.
Json &profileObjectOf(ServerState &st, const Json &person)
{
    const QString personId = str(person, "ObjectID").toLower();
    for (auto it = st.objects.begin(); it != st.objects.end(); ++it)
        if (str(*it, "ObjectTypeID").toLower() == QLatin1String(kProfileObjectType)
            && str(*it, "ParentID").toLower() == personId)
            return *it;
    const QString profileId = newId();
    Json profile = newObject(profileId, QLatin1String(kProfileObjectType), personId, str(person, "Name"));
    profile["ParentID"] = s(personId);
    profile["KavendrixId"] = person.value("KavendrixId", Json(""));
    // Public, so that others who may see the person can open the profile as well.
    profile["Security"] = "public";
    profile["Visible"] = 1;
    st.objects[s(profileId)] = profile;
    // The stored entry is returned, not the local copy, so that a caller's changes last.
    return st.objects[s(profileId)];
}

// A paste onto a tile joins the tile's list on every board of the destination
// (a profile's board is kept under its person).
void addToTileOfViews(ServerState &st, EndpointState &es, const QString &destination, qint64 tileId,
                      const QString &objectId)
{
    // For a profile the parent person is searched besides the profile itself, so a board filed
    // under either id receives the object.
    QStringList holders{destination};
    if (const Json *dest = findObject(st, destination);
        dest && str(*dest, "ObjectTypeID").toLower() == QLatin1String(kProfileObjectType))
        holders << str(*dest, "ParentID").toLower();
    for (const QString &holder : holders) {
        // Looked up with find, since operator[] would leave an empty entry for a holder without
        // boards.
        auto views = es.views.find(holder);
        if (views == es.views.end() || !views->second.is_object()) continue;
        // The boards are the values of a map keyed by view type, so a tile id present in several
        // view types is filled in each of them.
        for (auto &board : views->second) {
            if (!board.is_object() || !board.contains("Tiles") || !board["Tiles"].is_array()) continue;
            for (Json &tile : board["Tiles"]) {
                // The type is tested before get, which throws on a value that is no number; tiles
                // without a usable id are passed over.
                if (!tile.is_object() || !tile.contains("Id") || !tile["Id"].is_number_integer()
                    || tile["Id"].get<qint64>() != tileId)
                    continue;
                // The list is copied, changed and put back. A missing or malformed list starts
                // empty, and the new object goes to the front: ["a"] becomes ["new", "a"].
                Json items = tile.value("ItemIds", Json::array());
                if (!items.is_array()) items = Json::array();
                items.insert(items.begin(), s(objectId));
                tile["ItemIds"] = items;
            }
        }
    }
}

// A time sent as null is stored as 0; times are whole milliseconds.
Json number(const Json &body, const char *key)
{
    // A missing key counts as null. A real such as 5.0 is refused even though its value is whole,
    // because the check is on the stored JSON type.
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return 0;
    if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + " is not an integer");
    return *it;
}

// A coordinate sent as null is stored as 0.0; the client reads coordinates
// as real numbers only, so an integer is stored as one too.
Json real(const Json &body, const char *key)
{
    // Same treatment of a missing key as in number, but any numeric type passes: 5 is stored as
    // 5.0.
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return 0.0;
    if (!it->is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
    return it->get<double>();
}

// Keeps null apart from an empty text: a missing key or a null gives null, "" stays "".
Json textOrNull(const Json &body, const char *key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return nullptr;
    if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is not a text");
    return *it;
}

// These three bring the helpers to the one signature that TakenField::value needs, so the table
// can hold plain function pointers. anyValue passes a value through unchecked and gives null when
// the key is missing.
Json anyValue(const Json &body, const char *key) { return body.value(key, Json()); }
Json jsonText(const Json &body, const char *key) { return s(str(body, key)); }
Json whole(const Json &body, const char *key) { return integer(body, key); }

// The requests that set an object's own fields from their body.
enum Taker : unsigned { Create = 1, Update = 2, Publish = 4 };

// One row of the table that takeFields walks: which body key goes into which object field, for
// which requests, and through which converter.
struct TakenField {
    const char *bodyKey;
    const char *objectKey;
    // A bit mask of Taker values, which is why those are powers of two.
    unsigned takers;
    Json (*value)(const Json &body, const char *key);
    // When set, a missing key leaves the object's field alone instead of writing the converter's
    // default.
    bool onlyWhenSent = false;
};

// In the order each request sets them: a key may stand twice where the
// requests place it apart.
constexpr TakenField takenFields[] = {
    {"Name", "Name", Update, jsonText},
    {"Description", "Description", Create | Update | Publish, jsonText},
    {"AvatarFileID", "AvatarID", Create | Publish, textOrNull},
    {"AvatarIcon", "AvatarIcon", Create, textOrNull},
    {"Security", "Security", Create | Update | Publish, jsonText},
    {"Verify", "Verify", Create, jsonText},
    {"Visible", "Visible", Create | Update | Publish, whole},
    {"EnableFeedback", "EnableFeedback", Create | Publish, whole},
    {"Extension", "Extension", Create | Update | Publish, anyValue},
    {"EnableFeedback", "EnableFeedback", Update, whole},
    {"Longitude", "Longitude", Create | Update | Publish, real},
    {"Latitude", "Latitude", Create | Update | Publish, real},
    {"CategoryID", "CategoryID", Create | Update | Publish, jsonText},
    {"StartTime", "StartTime", Create | Update | Publish, number},
    {"EndTime", "EndTime", Create | Update | Publish, number},
    {"AvatarFileID", "AvatarID", Update, textOrNull},
    {"AvatarIcon", "AvatarIcon", Update, textOrNull},
    {"ViewTypeID", "ViewTypeID", Create, textOrNull, true},
};

// Copies the table's fields for one kind of request into the object. A row without onlyWhenSent is
// written even if the body lacks its key, so an update that omits "EndTime" sets it to 0 and one
// that omits "AvatarIcon" sets it to null. The converters throw on a value of the wrong type.
void takeFields(Json &o, const Json &body, Taker taker)
{
    // Example for Publish (4): "Description" has the mask 1 | 2 | 4 = 7 and is taken, "Name" has
    // the mask 2 and is not, so the publishing handler passes the name to newObject itself.
    for (const TakenField &f : takenFields)
        if ((f.takers & taker) && (!f.onlyWhenSent || body.contains(f.bodyKey)))
            o[f.objectKey] = f.value(body, f.bodyKey);
}

// The lookup and reading check shared by the handlers that do not ask for ownership. It returns
// the stored object itself, so changes made through the reference last.
Json &readable(ServerState &st, const QString &objectId, const User &user)
{
    Json &o = requireObject(st, objectId);
    if (!canRead(st, o, user)) throw Refused("Access denied");
    return o;
}

Json withObject(const Json &object)
{
    Json data = Json::object();
    data["Object"] = object;
    return data;
}

// Conversations of `objects` the user may read: their content conversations.
Json conversationsOf(ServerState &st, const Json &objects, const User &user)
{
    // Keyed by conversation id, so objects that share a conversation yield one entry.
    Json out = Json::object();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QString cid = str(*it, "ContentConversationID").toLower();
        if (!cid.isEmpty())
            if (Json *c = findConversation(st, cid)) out[s(cid)] = *c;
        // A chat object and its conversation share the id: a public one the
        // user has not joined comes along (a channel card of a visitor);
        // joined ones reach the client with its chat list.
        const QString own = str(*it, "ObjectID").toLower();
        // The object's own id is tried as a conversation id too; most kinds of object have no such
        // conversation and stop here.
        Json *chat = own.isEmpty() ? nullptr : findConversation(st, own);
        if (!chat) continue;
        bool joined = false;
        if (const auto joins = chat->find("Joins"); joins != chat->end() && joins->is_array())
            for (const Json &j : *joins)
                if (j.is_object() && str(j, "JoinerID").toLower() == user.id.toLower()) joined = true;
        // Needs both: the user is absent from "Joins" and the object is public. A private chat
        // that the user has not joined is left out.
        if (!joined && str(*it, "Security").toLower() == QLatin1String("public")) out[s(own)] = *chat;
    }
    return out;
}

// Builds an object owned by the user from the body, stores it and returns the answer map. Besides
// plain creation it serves the templates, whose handler sets "ObjectTypeID" in the body first.
Json createObjectAnswer(ServerState &st, const User &user, const Json &body)
{
    const QString parentId = id(body, "ParentID");
    // The answer shows the user's own object as parent when none was named, while the new object's
    // "ParentID" then stays empty. A named parent has to belong to the user. The parent is held as
    // a copy, so the insertions below do not affect it.
    Json parent = ownObject(st, user);
    if (!parentId.isEmpty()) parent = requireOwned(st, parentId, user);

    const QString objectId = newId();
    // The type is lowered here, which the exact comparison with kUserGroupType further down
    // depends on.
    Json o = newObject(objectId, str(body, "ObjectTypeID").toLower(), user.id, str(body, "Name"));
    o["ParentID"] = s(parentId);
    takeFields(o, body, Create);

    // Stays null in the answer unless a content conversation was asked for.
    Json conversation = nullptr;
    if (flag(body, "CreateContentConversation")) {
        const QString cid = newId();
        conversation = newConversation(cid, QStringLiteral("content"), str(body, "Name"));
        // The creator joins as Admin before the conversation is stored, because the map receives a
        // copy.
        addJoin(conversation, user.id, QStringLiteral("Admin"));
        st.conversations[s(cid)] = conversation;
        o["ContentConversationID"] = s(cid);
    }
    // Stored after the conversation id was set: o is a local copy, and later changes to it would
    // not reach the map.
    st.objects[s(objectId)] = o;
    // A contact group is one of its owner's links.
    if (str(o, "ObjectTypeID") == QLatin1String(kUserGroupType)) {
        // The first use of a list finds null here, which has to become an array before push_back.
        Json &contacts = st.lists[s(user.id)]["CONTACT_LIST"];
        if (!contacts.is_array()) contacts = Json::array();
        contacts.push_back(s(objectId));
    }
    Json data = Json::object();
    data["Object"] = o;
    data["ParentObject"] = parent;
    data["Conversation"] = conversation;
    return data;
}

// An object its owner changes; a group's or channel's chat object also its
// conversation's admins (and, with `editors`, its editors).
Json &requireChatManager(ServerState &st, const QString &objectId, const User &user, bool editors)
{
    // Ownership settles it at once. Otherwise the object has to be a group or channel chat, whose
    // conversation is found under the object's own id, and the user's join there has to carry a
    // fitting role.
    Json &o = requireObject(st, objectId);
    if (owns(o, user)) return o;
    const QString type = str(o, "ObjectTypeID").toLower();
    if (type == QLatin1String(kGroupChatType) || type == QLatin1String(kChannelChatType)) {
        if (const Json *conversation = findConversation(st, objectId)) {
            for (const Json &j : (*conversation)["Joins"]) {
                if (!j.is_object() || str(j, "JoinerID").toLower() != user.id) continue;
                const QString role = str(j, "Role").toLower();
                // The role was lowered, so "Admin" as written by createObjectAnswer matches. An
                // editor passes for renaming and through requireEditor, but not for the general
                // update or the avatar.
                if (role == QLatin1String("admin") || role == QLatin1String("owner")
                    || (editors && role == QLatin1String("editor")))
                    return o;
            }
        }
    }
    // Reached for other object types, for a chat without a conversation, and for a user without a
    // fitting role.
    throw Refused("Access denied");
}

// Lets a request be made to fail: es.refuse maps a request id to the message of the refusal.
// Handlers call it first, before anything is changed. The id has to be spelled as in the handler,
// in upper case.
void refuseIfSwitched(const EndpointState &es, const char *guid)
{
    if (auto it = es.refuse.find(QString::fromLatin1(guid)); it != es.refuse.end()) throw Refused(s(it->second));
}

// An object its owner changes, or someone an Admin or Editor access entry
// (or a chat role) lets edit it.
Json &requireEditor(ServerState &st, const EndpointState &es, const QString &objectId, const User &user)
{
    // The access entry is asked first and is enough by itself, whatever the object's type. Without
    // one, requireChatManager decides, with chat editors let in.
    const QString role = grantedAccessRole(es, objectId, user.id);
    if (role == QLatin1String("Admin") || role == QLatin1String("Editor")) return requireObject(st, objectId);
    return requireChatManager(st, objectId, user, true);
}

// The loop shared by the list-wide setters. The body's "Items" is a list of maps, each with an
// "ObjectID" and the setter's own key; apply writes that one field and the object is then touched.
// ownerOnly chooses between owning the object and merely being able to read it.
template <typename F>
Json eachItem(ServerState &st, const Json &body, const User &user, bool ownerOnly, F apply)
{
    auto items = body.find("Items");
    if (items == body.end() || !items->is_array()) throw std::invalid_argument("Items is not a list");
    // Items take effect as they are reached: if the third is refused, the first two are already
    // changed.
    for (const Json &item : *items) {
        if (!item.is_object()) throw std::invalid_argument("an item is not a map");
        const QString objectId = id(item, "ObjectID");
        Json &o = ownerOnly ? requireOwned(st, objectId, user) : readable(st, objectId, user);
        apply(o, item);
        touch(o);
    }
    return ok();
}

// A one-to-one chat: the chat object of the two users' conversation, made
// on first need (the object's id is the conversation's id).
Json createChatAnswer(ServerState &st, const User &user, const Json &body)
{
    // Opening the same chat twice leads to the same object, because the object is looked up by the
    // conversation's id and made only when that finds nothing.
    const QStringList members = idList(body, "MemberUserIDs");
    // Exactly one member is expected, who has to be a known user other than the caller; the caller
    // is not to be listed.
    if (members.size() != 1 || !st.user(members.first()) || members.first() == user.id)
        throw Refused("A chat needs one other user");
    Json &conversation = p2pConversation(st, user.id, members.first());
    const QString cid = str(conversation, "ConversationID").toLower();
    Json *object = findObject(st, cid);
    if (!object) {
        Json o = newObject(cid, QString::fromLatin1(kChatP2PType), user.id, QString());
        o["ParentID"] = s(user.id);
        // The chat object names its own id as content conversation, so conversationsOf finds the
        // conversation by this field as well.
        o["ContentConversationID"] = s(cid);
        st.objects[s(cid)] = std::move(o);
        // The local object was moved into the map, so the pointer has to be set to the stored one.
        object = &st.objects[s(cid)];
    }
    (*object)["UpdatedAt"] = nowMs();
    // Both sides get the chat in their list, not just the one who opened it.
    addToChatList(st, user.id, cid);
    addToChatList(st, members.first(), cid);
    Json data = Json::object();
    data["ParentObject"] = ownObject(st, user);
    data["Object"] = *object;
    data["Conversation"] = conversation;
    return data;
}

// A version 5 UUID is computed from its input, so the same user and list name give the same id
// each time and no table of list ids is needed. Changing the namespace or the way the name is
// joined would change each list's id.
QString listObjectId(const QString &userId, const QString &listName)
{
    static const QUuid ns(QStringLiteral("{0b2c7a44-1f0e-4d6b-9a57-6f1d2c3b4a59}"));
    return QUuid::createUuidV5(ns, userId + QLatin1Char('/') + listName).toString(QUuid::WithoutBraces);
}

// The groups of one page of a list: the named groups stored beside the list
// (under "<list>.Groups", name -> ids) and, on the contact list, "Groups"
// of the contact groups. Ids in no group are left for the client to gather;
// a list without named groups comes as one group.
Json listViewOf(ServerState &st, const QString &userId, const QString &listName, const Json &pageIds)
{
    // A vector of pairs keeps the groups in the order in which the page first needs them. For a
    // page [a, b, c] and a stored group Work holding [c, a], the view is Work with [a, c], and b
    // is in no group.
    std::vector<std::pair<std::string, Json>> groups;
    // Finds a group by name or adds it. The reference is used at once, since adding another group
    // may move the vector's elements.
    auto groupOf = [&groups](const std::string &name) -> Json & {
        for (auto &[n, ids] : groups)
            if (n == name) return ids;
        groups.emplace_back(name, Json::array());
        return groups.back().second;
    };
    // Stays null when the list has no stored groups; the loop below then skips that step.
    const Json *named = nullptr;
    if (auto lists = st.lists.find(s(userId)); lists != st.lists.end() && lists->is_object())
        if (auto g = lists->find(s(listName + QStringLiteral(".Groups"))); g != lists->end() && g->is_object())
            named = &*g;
    for (const Json &pageId : pageIds) {
        bool placed = false;
        if (named)
            for (auto it = named->begin(); it != named->end(); ++it)
                if (it->is_array() && std::find(it->begin(), it->end(), pageId) != it->end()) {
                    // The search goes on after a hit, so an id stored in two groups is shown in
                    // both.
                    groupOf(it.key()).push_back(pageId);
                    placed = true;
                }
        // A contact group that is already in a named group is not repeated under "Groups".
        const Json *o = findObject(st, q(pageId.get<std::string>()));
        if (!placed && listName == QLatin1String("CONTACT_LIST") && o
            && str(*o, "ObjectTypeID") == QLatin1String(kUserGroupType))
            groupOf("Groups").push_back(pageId);
    }
    if (groups.empty()) return oneGroupListView(pageIds);
    Json list = Json::array();
    // Each id list is moved out, so groups is used up after this loop.
    for (auto &[name, ids] : groups) list.push_back(Json{{"Name", name}, {"ObjectIDs", std::move(ids)}});
    Json listView = Json::object();
    listView["Groups"] = std::move(list);
    return listView;
}

} // namespace

// Binds each request id to a lambda. The shared course is: refuse if switched off, fetch the
// object through a helper that checks the rights, change the stored object in place, touch it and
// answer with it. The helpers throw, which ends a request early. The lambdas hold the server state
// and es by reference, so both have to outlive the handlers.
void installObjectHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;
    ServerState &st = server.state();

    on(server, "4D1136B8-1C9C-410D-AF2E-3E154D318E11", A::User, [&st, &es](TestServer::Call &c) {
        const QString objectId = id(c.body, "ObjectID");
        // The right to read is checked on the object that was asked for, before it may be swapped
        // for the profile.
        const Json *asked = &readable(st, objectId, *c.user);
        const QString viewType = str(c.body, "ViewTypeID");
        // A person seen as a profile answers with the person's profile object.
        if (viewType.toLower() == QLatin1String(kProfileViewTypeId)
            && str(*asked, "ObjectTypeID").toLower() == QLatin1String(kUserObjectType)) {
            // A copy, because profileObjectOf may insert into st.objects, and asked points into
            // that map.
            const Json person = *asked;
            asked = &profileObjectOf(st, person);
        }
        const Json &o = *asked;
        // From here on there can be two ids: objectId as asked for, shownId of the object in the
        // answer. They differ when a person was swapped for the profile.
        const QString shownId = str(o, "ObjectID").toLower();
        Json subObjects = Json::object();
        // Direct children of the shown object, not deeper ones; those the user may not read are
        // left out without an error.
        for (auto it = st.objects.begin(); it != st.objects.end(); ++it)
            if (str(*it, "ParentID").toLower() == shownId && canRead(*it, *c.user)) subObjects[it.key()] = *it;
        // Stays null when no board was saved. Boards are filed by object id and then by view type,
        // in the spelling the client sent.
        Json view = nullptr;
        if (auto v = es.views.find(objectId); v != es.views.end() && v->second.contains(s(viewType)))
            view = v->second[s(viewType)];
        // A profile's board is saved under its profile object and the tile type.
        if (shownId != objectId)
            if (auto v = es.views.find(shownId); v != es.views.end() && v->second.contains(kTileViewTypeId))
                view = v->second[kTileViewTypeId];
        // Wrapped in a map of one entry, since conversationsOf expects a map of objects.
        Json single = Json::object();
        single[s(shownId)] = o;
        Json conversations = conversationsOf(st, single, *c.user);
        // Merged by conversation id, so one shared by the object and a child appears once.
        conversations.update(conversationsOf(st, subObjects, *c.user));

        Json data = Json::object();
        data["Object"] = o;
        Json *owner = findObject(st, ownerOf(o));
        data["OwnerObject"] = owner ? *owner : Json();
        Json *parent = findObject(st, str(o, "ParentID"));
        data["ParentObject"] = parent ? *parent : Json();
        data["SubObjects"] = std::move(subObjects);
        data["ObjectView"] = std::move(view);
        data["AccessRole"] = owns(o, *c.user) ? "Owner" : "Viewer";
        data["Conversations"] = std::move(conversations);
        return ok(data);
    });

    on(server, "09B8DE61-7450-4B7A-9320-C43A637E70E0", A::User, [&st](TestServer::Call &c) {
        Json objects = Json::object();
        // Unknown and unreadable ids are dropped without notice; the client sees this by their
        // absence from "Objects".
        for (const QString &oid : idList(c.body, "ObjectIDs"))
            if (Json *o = findObject(st, oid); o && canRead(st, *o, *c.user)) objects[s(oid)] = *o;
        // Nothing the user may read: refused, as for a single object.
        if (objects.empty()) throw Refused("Object not found");
        Json data = Json::object();
        data["Objects"] = objects;
        // Parts that were not asked for come as empty maps, so the keys are present in either
        // case.
        data["ParentObjects"] = flag(c.body, "IncludeParent") ? parentsOf(st, objects) : Json::object();
        data["OwnerObjects"] = flag(c.body, "IncludeOwner") ? ownersOf(st, objects) : Json::object();
        data["Conversations"] =
            flag(c.body, "IncludeContentConversation") ? conversationsOf(st, objects, *c.user) : Json::object();
        return ok(data);
    });

    on(server, "68123E4E-00CF-4766-887E-D73148DB2060", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "68123E4E-00CF-4766-887E-D73148DB2060");
        QString userId = id(c.body, "UserID");
        // Without a "UserID" the caller's own list is meant.
        if (userId.isEmpty()) userId = c.user->id;
        const QString listName = str(c.body, "ListName");
        const qint64 skip = integer(c.body, "Skip");
        const qint64 limit = integer(c.body, "Limit");
        const qint64 createdBefore = integer(c.body, "CreatedBefore");
        const qint64 updatedBefore = integer(c.body, "UpdatedBefore");

        // The list is read into plain ids first. An unknown user or list name gives an empty page,
        // not a refusal, and entries that are not texts are skipped.
        QStringList ids;
        if (auto lists = st.lists.find(s(userId)); lists != st.lists.end() && lists->is_object())
            if (auto list = lists->find(s(listName)); list != lists->end() && list->is_array())
                for (const Json &v : *list)
                    if (v.is_string()) ids.append(q(v.get<std::string>()).toLower());

        // The object map keeps insertion order and finds keys by walking it:
        // index it once for the whole list.
        std::unordered_map<std::string_view, const Json *> index;
        // The index keys are views of the keys in st.objects and its values point at the stored
        // objects, so nothing may be inserted into st.objects while index or found is in use. The
        // list object below is added after their last use.
        index.reserve(st.objects.size());
        for (auto it = st.objects.begin(); it != st.objects.end(); ++it) index.emplace(it.key(), &it.value());
        std::vector<std::pair<QString, const Json *>> found;
        for (const QString &oid : ids) {
            auto hit = index.find(s(oid));
            // A miss in the index falls back to findObject before the id is given up.
            const Json *o = hit != index.end() ? hit->second : findObject(st, oid);
            if (!o || !canRead(st, *o, *c.user)) continue;
            // A limit of 0 turns the filter off. The bound itself is excluded: with CreatedBefore
            // 1000 an object made at 999 stays and one made at 1000 is left out, so a client can
            // pass the oldest time it has.
            if (createdBefore > 0 && integer(*o, "CreatedAt") >= createdBefore) continue;
            if (updatedBefore > 0 && integer(*o, "UpdatedAt") >= updatedBefore) continue;
            found.emplace_back(oid, o);
        }
        // The first sort asked for, highest first; otherwise the list's own order.
        for (const auto &[sortKey, field] :
             {std::pair{"SortByOrder", "SortOrder"}, std::pair{"SortByBookmark", "BookmarkOrder"},
              std::pair{"SortByUpdate", "UpdatedAt"}, std::pair{"SortByCreation", "CreatedAt"}}) {
            // The pairs stand in order of precedence: if both SortByOrder and SortByUpdate are
            // sent, the former decides and the loop ends.
            if (integer(c.body, sortKey) == 0) continue;
            const char *f = field;
            // Stable, so objects with equal values, such as those without a sort order, keep the
            // order of the list.
            std::stable_sort(found.begin(), found.end(), [f](const auto &a, const auto &b) {
                return integer(*a.second, f) > integer(*b.second, f);
            });
            break;
        }
        Json objects = Json::object();
        Json pageIds = Json::array();
        // Paging comes after filtering and sorting, so Skip counts visible objects: of ten, Skip 2
        // and Limit 3 give the positions 2, 3 and 4. A Skip past the end gives an empty page.
        for (qint64 index = skip; index < qint64(found.size()); ++index) {
            // A Limit of 0 means no limit.
            if (limit > 0 && qint64(pageIds.size()) >= limit) break;
            // A copy, so that IsContact, which holds for this viewer alone, does not end up in the
            // stored object.
            Json o = *found[index].second;
            // Users on the viewer's contact list are contacts to the viewer.
            if (listName == QLatin1String("CONTACT_LIST") && st.user(found[index].first)) o["IsContact"] = 1;
            objects[s(found[index].first)] = std::move(o);
            // pageIds carries the order of the page, while objects is a map for looking them up by
            // id.
            pageIds.push_back(s(found[index].first));
        }
        Json data = Json::object();
        // The list object is kept: it is subscribed to and pasted into.
        const QString listId = listObjectId(userId, listName);
        // Made on the first request for the list; later requests find it again because
        // listObjectId gives the same id.
        if (!findObject(st, listId)) {
            Json listObject = newObject(listId, QString(), userId, listName);
            listObject["Security"] = "public";
            st.objects[s(listId)] = std::move(listObject);
        }
        // Looked up again, since the object may have been inserted just now.
        data["ListObject"] = *findObject(st, listId);
        data["Objects"] = objects;
        data["ParentObjects"] = flag(c.body, "IncludeParent") ? parentsOf(st, objects) : Json::object();
        data["OwnerObjects"] = flag(c.body, "IncludeOwner") ? ownersOf(st, objects) : Json::object();
        data["Conversations"] =
            flag(c.body, "IncludeContentConversation") ? conversationsOf(st, objects, *c.user) : Json::object();
        // Built from the ids of this page alone, so a group shows just its members on the page.
        data["ListView"] = listViewOf(st, userId, listName, pageIds);
        return ok(data);
    });

    // Two bodies: a conversation (with "MemberUserIDs") or any other object.
    on(server, "6DC171BB-0D56-4B83-837D-CE4612C9A094", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "6DC171BB-0D56-4B83-837D-CE4612C9A094");
        // The mere presence of the key decides, even if its list is empty. Such a body ends in one
        // of the two returns below.
        if (c.body.contains("MemberUserIDs")) {
            if (id(c.body, "ObjectTypeID") == QLatin1String(kChatP2PType))
                return ok(createChatAnswer(st, *c.user, c.body));
            return ok(createConversationAnswer(st, *c.user, c.body));
        }
        // A template of an object: a chat or a bucket template, one at a time.
        const QString kind = str(c.body, "ObjectType");
        if (kind == QLatin1String("MESSAGE_TEMPLATE") || kind == QLatin1String("BUCKET_TEMPLATE")) {
            // With refuseTemplateAt 3 the first two templates pass (0 + 1 and 1 + 1 are below 3)
            // and the third is refused. A refusal does not raise the counter, so later ones are
            // refused too. 0 turns the limit off.
            if (es.refuseTemplateAt > 0 && es.templatesMade + 1 >= es.refuseTemplateAt)
                throw Refused("Template limit reached");
            Json body = c.body;
            // Set in a copy of the body and replacing whatever type was sent, so that
            // createObjectAnswer needs no knowledge of templates.
            body["ObjectTypeID"] =
                kind == QLatin1String("MESSAGE_TEMPLATE") ? kChatTemplateObjectType : kBucketTemplateObjectType;
            ++es.templatesMade;
            return ok(createObjectAnswer(st, *c.user, body));
        }
        return ok(createObjectAnswer(st, *c.user, c.body));
    });

    // Also someone an Admin or Editor access entry lets change the object.
    on(server, "2E7F6D30-4824-4BF8-BA63-6E141FD34D90", A::User, [&st, &es](TestServer::Call &c) {
        const QString objectId = id(c.body, "ObjectID");
        // Differs from requireEditor in the last argument below: an editor by chat role alone may
        // not make this change, an editor by access entry may.
        const QString role = grantedAccessRole(es, objectId, c.user->id);
        Json &o = role == QLatin1String("Admin") || role == QLatin1String("Editor")
                      ? requireObject(st, objectId)
                      : requireChatManager(st, objectId, *c.user, false);
        // Writes straight into the stored object. The body is expected to be complete, because
        // takeFields also writes the fields that were not sent.
        takeFields(o, c.body, Update);
        touch(o);
        return ok(withObject(o));
    });

    // Own objects are deleted; another's object (a contact, someone's
    // bucket) leaves the caller's lists instead, and "Block" among the
    // "Tags" blocks it for the caller.
    on(server, "F857ABC8-ADCC-430C-9C5B-464F72E11B28", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "F857ABC8-ADCC-430C-9C5B-464F72E11B28");
        const QStringList ids = idList(c.body, "ObjectIDs");
        QStringList tags;
        if (auto t = c.body.find("Tags"); t != c.body.end() && !t->is_null()) {
            if (!t->is_array()) throw std::invalid_argument("Tags is not a list");
            // get throws if a tag is not a text, which happens before anything is removed.
            for (const Json &v : *t) tags << q(v.get<std::string>());
        }
        Json &mine = st.lists[s(c.user->id)];
        if (!mine.is_object()) mine = Json::object();
        // A first pass over the ids before the second one changes anything: one unknown or
        // unreadable id refuses the whole request and leaves the others in place.
        for (const QString &oid : ids) {
            Json *o = findObject(st, oid);
            if (!o || !canRead(*o, *c.user)) throw Refused("Object not found");
        }
        for (const QString &oid : ids) {
            // Ownership is read before the erase, as the object cannot be looked up afterwards.
            const bool own = owns(*findObject(st, oid), *c.user);
            if (own) st.objects.erase(s(oid));
            // The id is taken out of each of the caller's lists, while other users' lists keep it.
            // Named groups are stored as maps and are skipped; an id left there does not show,
            // since listViewOf starts from the ids of the page.
            for (auto it = mine.begin(); it != mine.end(); ++it)
                if (it->is_array()) it->erase(std::remove(it->begin(), it->end(), Json(s(oid))), it->end());
            // Tagging one's own object with "Block" has no effect beyond deleting it.
            if (!own && tags.contains(QLatin1String("Block"))) es.blocked[c.user->id].insert(oid);
        }
        return ok();
    });

    on(server, "6B9231B1-A647-40D5-9E1F-250697522A5D", A::User, [&st, &es](TestServer::Call &c) {
        const QString destination = id(c.body, "DestinationObjectID");
        // Called for its check alone: the copy may go only into an object the caller owns.
        requireOwned(st, destination, *c.user);
        Json copy;
        if (const QString source = id(c.body, "SourceObjectID"); !source.isEmpty()) {
            // Starts as a full copy of the source, so fields that are not overwritten below, such
            // as name and description, carry over.
            copy = readable(st, source, *c.user);
            if (flag(c.body, "CopyLink")) {
                // A link replaces the copied "Extension" as a whole, with the id of its source as
                // the single entry.
                Json ext = Json::object();
                ext["LinkObjectID"] = s(source);
                copy["Extension"] = ext;
            }
        } else {
            const QString messageId = id(c.body, "SourceMessageID");
            Json *message = nullptr;
            // Messages are kept by conversation id. Conversations the caller is not a member of
            // are skipped, so a message from one of them is reported as not found.
            for (auto it = st.messages.begin(); it != st.messages.end() && !message; ++it) {
                const Json *conversation = findConversation(st, q(it.key()));
                if (!conversation || !isMember(*conversation, c.user->id)) continue;
                for (Json &m : *it)
                    if (str(m, "MessageID").toLower() == messageId) message = &m;
            }
            if (!message) throw Refused("Nothing to copy");
            // The message's text becomes the name of the new object, which has no type. Its id is
            // left empty here because both branches get one below.
            copy = newObject(QString(), QString(), c.user->id, str(*message, "Body"));
        }
        // Whatever the source was, the copy gets its own id, owner, parent, visibility and
        // creation time; without this it would overwrite or impersonate the source.
        const QString copyId = newId();
        copy["ObjectID"] = s(copyId);
        copy["ObjectOwnerID"] = s(c.user->id);
        copy["ParentID"] = s(destination);
        copy["Visible"] = integer(c.body, "Visible");
        copy["Security"] = s(str(c.body, "Security").toLower());
        copy["CreatedAt"] = nowMs();
        touch(copy);
        st.objects[s(copyId)] = copy;
        // A missing, null or negative tile id means no tile; 0 is a valid one. The copy is stored
        // by now, so the tile refers to an object that exists.
        if (const Json tile = c.body.value("DestinationTileId", Json());
            tile.is_number_integer() && tile.get<qint64>() >= 0)
            addToTileOfViews(st, es, destination, tile.get<qint64>(), copyId);
        return ok(withObject(copy));
    });

    // A new bucket only when publishing; each destination gets the objects.
    on(server, "D987BC93-7671-4847-B178-BBD4FFB1B9EC", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "D987BC93-7671-4847-B178-BBD4FFB1B9EC");
        const QStringList objectIds = idList(c.body, "ObjectIDs");
        // Called for the check alone, for all objects before the first share is recorded.
        for (const QString &oid : objectIds) readable(st, oid, *c.user);
        const Json info = c.body.value("PublishObjectInfo", Json::object());
        if (!info.is_object()) throw std::invalid_argument("PublishObjectInfo is not a map");
        Json shared = Json::array();
        for (const QString &oid : objectIds) shared.push_back(s(oid));
        for (const QString &destination : idList(c.body, "DestinationIDs")) {
            // The destination has to exist but need not belong to the caller.
            requireObject(st, destination);
            Json entry = Json::object();
            entry["ObjectIDs"] = shared;
            entry["DestinationID"] = s(destination);
            es.shares.push_back(std::move(entry));
        }
        // Plain sharing ends here with an empty answer; publishing to either place goes on to make
        // one bucket.
        if (!flag(c.body, "PublishToMoment") && !flag(c.body, "PublishToProfile")) return ok();
        const QString objectId = newId();
        // The name comes from newObject because the table does not take "Name" for Publish; the
        // remaining fields are read from info, not from the body.
        Json o = newObject(objectId, QString(kMomentBucketType), c.user->id, str(info, "Name"));
        o["ParentID"] = s(c.user->id);
        takeFields(o, info, Publish);
        st.objects[s(objectId)] = o;
        Json entry = Json::object();
        entry["ObjectIDs"] = shared;
        // A published share names its new bucket here, where a plain share has "DestinationID".
        entry["Published"] = s(objectId);
        es.shares.push_back(std::move(entry));
        return ok(withObject(o));
    });

    on(server, "A0B36815-84D0-432F-BD74-36FF22943766", A::User, [&st](TestServer::Call &c) {
        // With true, so a chat's editors may rename it too.
        Json &o = requireChatManager(st, id(c.body, "ObjectID"), *c.user, true);
        o["Name"] = s(str(c.body, "Name"));
        // A chat's conversation carries its object's name.
        if (Json *conversation = findConversation(st, str(o, "ObjectID"))) (*conversation)["Title"] = o["Name"];
        touch(o);
        // A person's object has the user's id, so renaming it renames the account as well; that
        // name is used for new chat objects.
        if (str(o, "ObjectID").toLower() == c.user->id) c.user->name = str(o, "Name");
        return ok(withObject(o));
    });

    on(server, "F1A58270-08CB-4229-8E89-1BE4EAB1B40E", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "F1A58270-08CB-4229-8E89-1BE4EAB1B40E");
        // Being able to read the object is enough, and "Name" stays as it is.
        Json &o = readable(st, id(c.body, "ObjectID"), *c.user);
        o["NickName"] = s(str(c.body, "Name"));
        touch(o);
        return ok(withObject(o));
    });

    on(server, "8DE031C1-D1FE-43FF-AB23-C6862BDBCBAF", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "8DE031C1-D1FE-43FF-AB23-C6862BDBCBAF");
        // Just for the owner: unlike the rename above, no chat role is accepted here.
        Json &o = requireOwned(st, id(c.body, "ObjectID"), *c.user);
        o["Name"] = s(str(c.body, "Name"));
        o["Description"] = s(str(c.body, "Description"));
        touch(o);
        // A profile renamed renames its person too: both show one name.
        if (str(o, "ObjectTypeID").toLower() == QLatin1String(kProfileObjectType))
            if (Json *person = findObject(st, str(o, "ParentID")); person && owns(*person, *c.user)) {
                (*person)["Name"] = o["Name"];
                // Touched separately, since the person is a second object with its own update
                // time.
                touch(*person);
            }
        return ok(withObject(o));
    });

    on(server, "ED576675-0D3A-4C6D-86A0-F2006D96CF6F", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "ED576675-0D3A-4C6D-86A0-F2006D96CF6F");
        // With false: a chat's admins may change the picture, its editors may not.
        Json &o = requireChatManager(st, id(c.body, "ObjectID"), *c.user, false);
        // Both fields are written each time, so sending one without the other clears the other,
        // and sending neither removes the avatar.
        o["AvatarID"] = textOrNull(c.body, "FileID");
        o["AvatarIcon"] = textOrNull(c.body, "AvatarIcon");
        o["AvatarUpdatedAt"] = nowMs();
        touch(o);
        return ok(withObject(o));
    });

    on(server, "7E2CD7F0-450A-4466-9D56-75D88F919A5F", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "7E2CD7F0-450A-4466-9D56-75D88F919A5F");
        Json &o = requireEditor(st, es, id(c.body, "ObjectID"), *c.user);
        // A position sent as null becomes 0.0 for both coordinates; null itself is not stored.
        o["Latitude"] = real(c.body, "Latitude");
        o["Longitude"] = real(c.body, "Longitude");
        // Replaced as a whole, not merged: without "Extension" in the body the field becomes null.
        o["Extension"] = c.body.value("Extension", Json());
        touch(o);
        return ok(withObject(o));
    });

    on(server, "C94440E4-6A1C-4AD5-BE64-775C93389A3A", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "C94440E4-6A1C-4AD5-BE64-775C93389A3A");
        Json &o = requireEditor(st, es, id(c.body, "ObjectID"), *c.user);
        o["CategoryID"] = s(str(c.body, "CategoryID"));
        // As with the position, the earlier "Extension" is replaced and not merged, so the client
        // has to send what it wants to keep.
        o["Extension"] = c.body.value("Extension", Json());
        touch(o);
        return ok(withObject(o));
    });

    on(server, "E9F30FB1-6E14-479B-8796-712BC2046A83", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "E9F30FB1-6E14-479B-8796-712BC2046A83");
        Json &o = requireEditor(st, es, id(c.body, "ObjectID"), *c.user);
        // Both ends of the time are set together; one that is missing becomes 0.
        o["StartTime"] = number(c.body, "StartTime");
        o["EndTime"] = number(c.body, "EndTime");
        touch(o);
        return ok(withObject(o));
    });

    on(server, "78CD15C6-733C-4C97-A391-1BEA7A5B023B", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "78CD15C6-733C-4C97-A391-1BEA7A5B023B");
        Json &o = requireOwned(st, id(c.body, "ObjectID"), *c.user);
        // Stores which kind of view the object uses. The board that belongs to it is saved
        // separately, by the request that follows.
        o["ViewTypeID"] = s(str(c.body, "ViewTypeID"));
        touch(o);
        return ok();
    });

    on(server, "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99");
        QString objectId = id(c.body, "ObjectID");
        QString viewType = str(c.body, "ViewTypeID");
        // Ownership is checked on the id that was sent, before a person is swapped for the
        // profile.
        const Json &owned = requireOwned(st, objectId, *c.user);
        // A person's profile board is the profile object's board, kept under the tile type.
        if (viewType.toLower() == QLatin1String(kProfileViewTypeId)
            && str(owned, "ObjectTypeID").toLower() == QLatin1String(kUserObjectType)) {
            // Copied for the same reason as in the reading handler: owned refers into st.objects,
            // and making the profile may move its entries.
            const Json person = owned;
            // objectId and viewType change together. The reading handler looks for a profile's
            // board under exactly this pair, so both places have to stay in step.
            objectId = str(profileObjectOf(st, person), "ObjectID").toLower();
            viewType = QLatin1String(kTileViewTypeId);
        }
        // operator[] makes the entry on the first save, and null then has to become a map.
        Json &views = es.views[objectId];
        if (!views.is_object()) views = Json::object();
        // The board is replaced as a whole; boards of other view types stay. Without "View" in the
        // body null is stored, which reads like no board.
        views[s(viewType)] = c.body.value("View", Json());
        return ok();
    });

    on(server, "143DC936-79EC-43A1-916A-C2D80867CF23", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "143DC936-79EC-43A1-916A-C2D80867CF23");
        Json &o = readable(st, id(c.body, "ObjectID"), *c.user);
        const qint64 subscribe = integer(c.body, "Subscribe");
        // Read before it is overwritten, because the count depends on the change and not on the
        // new value.
        const qint64 before = integer(o, "Subscribe");
        o["Subscribe"] = subscribe;
        // Only a change moves the count. From 0, subscribing gives 0 + 1 - 0 = 1, subscribing
        // again 1 + 1 - 1 = 1, and leaving 1 + 0 - 1 = 0. The lower bound covers an object marked
        // as subscribed without a count.
        o["SubscribeCount"] =
            std::max<qint64>(0, integer(o, "SubscribeCount") + (subscribe ? 1 : 0) - (before ? 1 : 0));
        return ok();
    });

    on(server, "9E743872-57B8-4673-942A-E006614EC53B", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "9E743872-57B8-4673-942A-E006614EC53B");
        const QString objectId = id(c.body, "ObjectID");
        Json &o = readable(st, objectId, *c.user);
        // Without "Like" set, the request records a dislike.
        const bool like = flag(c.body, "Like");
        Json &list = es.reactions[objectId];
        if (!list.is_array()) list = Json::array();
        Json kept = Json::array();
        for (const Json &r : list) {
            const bool mine = str(r, "ReactionUserID") == c.user->id;
            const QString type = str(r, "ReactionTypeID");
            // Dropped are just the caller's own likes and dislikes; reactions of other types and
            // of other users are kept.
            if (!mine || (type != QLatin1String(kReactionTypeLike) && type != QLatin1String(kReactionTypeDislike)))
                kept.push_back(r);
        }
        Json react = Json::object();
        react["ReactionID"] = s(newId());
        react["ObjectID"] = s(objectId);
        react["ReactionUserID"] = s(c.user->id);
        react["ReactionTypeID"] = like ? kReactionTypeLike : kReactionTypeDislike;
        react["ReactionTime"] = nowMs();
        kept.push_back(react);
        list = kept;
        // The counts are taken anew from the list and not adjusted, so they agree with it. If the
        // sole like is turned into a dislike, likes go from 1 to 0 and dislikes from 0 to 1.
        qint64 likes = 0, dislikes = 0;
        for (const Json &r : list) {
            const QString type = str(r, "ReactionTypeID");
            if (type == QLatin1String(kReactionTypeLike)) ++likes;
            if (type == QLatin1String(kReactionTypeDislike)) ++dislikes;
        }
        o["LikeCount"] = likes;
        o["DislikeCount"] = dislikes;
        touch(o);
        return ok(withObject(o));
    });

    on(server, "B9D5332D-9952-4918-85F3-9108EFE135F5", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "B9D5332D-9952-4918-85F3-9108EFE135F5");
        const QString objectId = id(c.body, "ObjectID");
        const Json &o = readable(st, objectId, *c.user);
        const QString type = str(c.body, "ReactionTypeID");
        const qint64 skip = integer(c.body, "Skip");
        // 20 when not sent. Unlike in the list request, a limit of 0 gives no reactions here.
        const qint64 limit = integer(c.body, "Limit", 20);
        Json reacts = Json::array();
        QStringList reactors;
        qint64 index = 0;
        // An object without reactions gets a null entry here, and looping over null runs zero
        // times.
        for (const Json &r : es.reactions[objectId]) {
            // Filtered before counting, so Skip and Limit refer to reactions of the type asked
            // for. An empty type lets each one through.
            if (!type.isEmpty() && str(r, "ReactionTypeID").compare(type, Qt::CaseInsensitive) != 0) continue;
            // With Skip 2 the matches at index 0 and 1 are passed over and the third is the first
            // to be returned.
            if (index++ < skip) continue;
            if (qint64(reacts.size()) >= limit) break;
            reacts.push_back(r);
            reactors.append(str(r, "ReactionUserID"));
        }
        Json data = Json::object();
        data["Object"] = o;
        // The people behind this page's reactions, so the client can show them without another
        // request.
        data["Objects"] = objectMap(st, reactors);
        data["Reacts"] = std::move(reacts);
        return ok(data);
    });

    on(server, "4BDC1AE1-47DA-473D-AAD5-897982E49CF4", A::User, [&st](TestServer::Call &c) {
        const qint64 since = integer(c.body, "SinceTime");
        qint64 count = 0;
        for (auto it = st.objects.begin(); it != st.objects.end(); ++it) {
            const Json *parent = findObject(st, str(*it, "ParentID"));
            // Counts what lies directly in a moment bucket; the buckets themselves count only if
            // they lie in another one.
            if (!parent || str(*parent, "ObjectTypeID").toLower() != QLatin1String(kMomentBucketType)) continue;
            // The caller's own entries are no news, and unreadable ones are not given away by the
            // count.
            if (ownerOf(*it) == c.user->id || !canRead(*it, *c.user)) continue;
            // Strictly later: with SinceTime 1000 an entry made at 1000 is not counted and one
            // made at 1001 is.
            if (integer(*it, "CreatedAt") > since) ++count;
        }
        Json data = Json::object();
        data["MomentCount"] = count;
        return ok(data);
    });

    on(server, "9AB5334E-FB25-4126-BB67-15A146CAA4A8", A::User, [&st, &es](TestServer::Call &c) {
        // Answers with refused instead of throwing as refuseIfSwitched does; the condition is the
        // same entry in es.refuse.
        if (auto r = es.refuse.find(QStringLiteral("9AB5334E-FB25-4126-BB67-15A146CAA4A8")); r != es.refuse.end())
            return refused(r->second);
        // Just existence is required, since a person asking for access usually cannot read the
        // object yet.
        const Json &o = requireObject(st, id(c.body, "ObjectID"));
        Json entry = Json::object();
        entry["ObjectID"] = o["ObjectID"];
        entry["ObjectTypeID"] = o.value("ObjectTypeID", Json(""));
        entry["ObjectOwnerID"] = s(ownerOf(o));
        entry["AccessorID"] = s(c.user->id);
        entry["AccessorTypeID"] = kUserObjectType;
        entry["Role"] = "Viewer";
        // Recorded as an open request. Each call appends an entry, so asking twice leaves two.
        entry["Status"] = "Pending";
        entry["UpdatedAt"] = nowMs();
        es.accessEntries.push_back(std::move(entry));
        return ok();
    });

    // The chat with the tile's owner.
    on(server, "968610E5-C1AA-4A9F-AAEE-D5D5871EEE3A", A::User, [&st](TestServer::Call &c) {
        const Json &o = readable(st, id(c.body, "ObjectID"), *c.user);
        // The value is not used further: which chat opens depends on the owner alone.
        integer(c.body, "TileId");
        // An object without an owner stands for itself, so its own id is taken as the other user.
        const QString owner = ownerOf(o).isEmpty() ? str(o, "ObjectID").toLower() : ownerOf(o);
        const Json &conversation = p2pConversation(st, c.user->id, owner);
        const QString cid = str(conversation, "ConversationID").toLower();
        // The chat object has the conversation's id, as in createChatAnswer, so a chat opened
        // there is found here and the other way round.
        if (!findObject(st, cid)) {
            // Null if the owner is no known user, in which case the chat object gets an empty
            // name.
            const User *other = st.user(owner);
            Json chat = newObject(cid, QString::fromLatin1(kChatP2PType), c.user->id, other ? other->name : QString());
            chat["ContentConversationID"] = s(cid);
            st.objects[s(cid)] = chat;
        }
        // Looked up again so that a chat found and a chat just made take the same path.
        return ok(withObject(*findObject(st, cid)));
    });

    on(server, "C0CACCC9-1FFF-48A2-B4CD-0BEBED822ADB", A::User, [&st](TestServer::Call &c) {
        const Json &group = requireOwned(st, id(c.body, "groupID"), *c.user);
        Json members = Json::array();
        // Ids that no longer have an object are left out of the answer but stay in the group's
        // stored list.
        for (const QString &m : idList(group, "Members"))
            if (Json *o = findObject(st, m)) members.push_back(*o);
        Json data = Json::object();
        data["GroupObject"] = group;
        data["MemberObjects"] = std::move(members);
        return ok(data);
    });

    // The common part of adding and removing. The flag picks the request id for the refusal
    // switch, so the two can be switched off separately. The group has to belong to the caller.
    auto changeMembers = [&st, &es](TestServer::Call &c, bool add) {
        refuseIfSwitched(es, add ? "A783F29F-A44F-4C8D-9F9B-A84ACF02EA83" : "1626F081-BA54-47C9-B8A4-91E5149D12DE");
        Json &group = requireOwned(st, id(c.body, "groupID"), *c.user);
        QStringList members = idList(group, "Members");
        for (const QString &contact : idList(c.body, "ContactIDs")) {
            // Adding skips ids that are already members or are no known users. Removing has no
            // such test, so the id of a vanished user can still be taken out.
            if (add && !members.contains(contact) && st.user(contact)) members.append(contact);
            if (!add) members.removeAll(contact);
        }
        // The stored list is rebuilt from the ids, with earlier members first and new ones at the
        // end.
        Json list = Json::array();
        for (const QString &m : members) list.push_back(s(m));
        group["Members"] = std::move(list);
        touch(group);
        return ok();
    };
    on(server, "A783F29F-A44F-4C8D-9F9B-A84ACF02EA83", A::User,
       [changeMembers](TestServer::Call &c) { return changeMembers(c, true); });
    on(server, "1626F081-BA54-47C9-B8A4-91E5149D12DE", A::User,
       [changeMembers](TestServer::Call &c) { return changeMembers(c, false); });

    // List-wide setters.
    on(server, "FF635344-736B-46D4-9C07-65366D5483F9", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "FF635344-736B-46D4-9C07-65366D5483F9");
        // With true for ownerOnly: these fields change the object for everybody who sees it, so
        // the caller has to own it.
        return eachItem(st, c.body, *c.user, true,
                        [](Json &o, const Json &item) { o["Visible"] = flag(item, "Visible") ? 1 : 0; });
    });
    on(server, "B380E0EC-8C2D-42A9-BB9E-7213D52C0684", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "B380E0EC-8C2D-42A9-BB9E-7213D52C0684");
        // Stored as 1 or 0, not as a JSON boolean, like the other flags set here.
        return eachItem(st, c.body, *c.user, true,
                        [](Json &o, const Json &item) { o["EnableFeedback"] = flag(item, "EnableFeedback") ? 1 : 0; });
    });
    on(server, "3140F284-6DC7-4A47-9CBA-BEB4A2DB08EC", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "3140F284-6DC7-4A47-9CBA-BEB4A2DB08EC");
        // "Order" in the item becomes "SortOrder" in the object, the field by which the list
        // request sorts when SortByOrder is set, highest first.
        return eachItem(st, c.body, *c.user, true,
                        [](Json &o, const Json &item) { o["SortOrder"] = integer(item, "Order"); });
    });
    on(server, "7D2D1044-3100-4BD2-BD0A-E3B0EA345764", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "7D2D1044-3100-4BD2-BD0A-E3B0EA345764");
        // With false, reading rights suffice. The item's "Category" goes into "Tag" and is not the
        // "CategoryID" set elsewhere.
        return eachItem(st, c.body, *c.user, false,
                        [](Json &o, const Json &item) { o["Tag"] = s(str(item, "Category")); });
    });
    on(server, "45851A99-4197-4F97-AD8F-BF72E511B99B", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "45851A99-4197-4F97-AD8F-BF72E511B99B");
        // A bookmark is also an entry of the user's bookmark list.
        Json &bookmarks = st.lists[s(c.user->id)]["BOOKMARK_LIST"];
        if (!bookmarks.is_array()) bookmarks = Json::array();
        return eachItem(st, c.body, *c.user, false, [&bookmarks](Json &o, const Json &item) {
            const bool on = flag(item, "Bookmark");
            // 0 when the mark is taken off, so the object sorts behind marked ones with a positive
            // order under SortByBookmark.
            o["BookmarkOrder"] = on ? integer(item, "Order") : 0;
            const Json objectId = o["ObjectID"];
            // Removed first in either case, so marking twice leaves one entry, moved to the end:
            // [a, b] with a marked again becomes [b, a].
            bookmarks.erase(std::remove(bookmarks.begin(), bookmarks.end(), objectId), bookmarks.end());
            if (on) bookmarks.push_back(objectId);
        });
    });
    on(server, "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF");
        // The item's key is "Mute", the object's field "Muted"; a missing or unset key unmutes.
        return eachItem(st, c.body, *c.user, false,
                        [](Json &o, const Json &item) { o["Muted"] = flag(item, "Mute") ? 1 : 0; });
    });
    on(server, "2EC0C358-FDA8-405E-B829-E4DD6E5F80F9", A::User, [&st, &es](TestServer::Call &c) {
        refuseIfSwitched(es, "2EC0C358-FDA8-405E-B829-E4DD6E5F80F9");
        // The text is stored as sent, without being lowered; conversationsOf lowers it when it
        // compares.
        return eachItem(st, c.body, *c.user, true,
                        [](Json &o, const Json &item) { o["Security"] = s(str(item, "Security")); });
    });
}

} // namespace kx::testserver
