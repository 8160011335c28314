// The object cache's named lists, contacts and groups, full views, access
// lists and conversation creation.
#include "services/object_service.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service_internal.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "platform/exception_text.h"
#include "providers/api/chat_api.h"
#include "providers/api/general_api.h"
#include "providers/api/object_api.h"
#include "providers/api/user_api.h"
#include "providers/ws/ws_channel.h"

#include <QSet>

namespace kx {

using namespace objectcache;

namespace {

// Empty while nobody is signed in. serverGetObjectsOfList compares it with the user of the request
// to decide whether the answer may be stored.
QString listsUserId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

// Reading, saving and deleting a view all build their key here, so they meet on the same entry.
QString viewKey(const QString &objectID) { return QStringLiteral("ObjectView_") + objectID; }

// Appends the ids the list lacks, in order.
void appendMissing(QStringList &ids, const ObjectModelList &objects)
{
    // The set starts with the ids already listed and grows with each append, so repeats inside
    // `objects` are dropped as well: ids [a, b] with objects b, c, c become [a, b, c]. Null
    // objects are passed over.
    QSet<QString> have(ids.cbegin(), ids.cend());
    for (const auto &o : objects) {
        if (!o || have.contains(o->objectID)) continue;
        have.insert(o->objectID);
        ids.append(o->objectID);
    }
}

// The chat tests come before the type test, so an object that counts as a chat is grouped as one
// whatever its objectTypeID is.
QString bookmarkGroupOf(const ObjectModel &o)
{
    if (o.isChatP2P()) return QStringLiteral("Chats");
    if (o.isChatGroup()) return QStringLiteral("Groups");
    if (o.objectTypeID == ObjectTypes::Profile || o.objectTypeID == ObjectTypes::User) return QStringLiteral("Profile");
    return QStringLiteral("Others");
}

// Reads ListView.Groups of an answer. A missing or malformed level gives no groups instead of an
// error, and ids that are not text are left out of their group.
ObjectList::Groups groupsOf(const Json &data)
{
    ObjectList::Groups groups;
    const Json *view = entry(data, "ListView");
    const Json *list = view ? entry(*view, "Groups") : nullptr;
    if (!list || !list->is_array()) return groups;
    // An unnamed group is kept only when the array has more than one entry. A single group without
    // a name yields no groups at all, while an unnamed one beside "Friends" stays, with an empty
    // name.
    const bool several = list->size() > 1;
    for (const Json &g : *list) {
        if (!g.is_object()) continue;
        const Json *name = entry(g, "Name");
        const QString groupName = name && name->is_string() ? qs(name->get<std::string>()) : QString();
        if (groupName.isEmpty() && !several) continue;
        QStringList ids;
        if (const Json *members = entry(g, "ObjectIDs"); members && members->is_array())
            for (const Json &id : *members)
                if (id.is_string()) ids.append(qs(id.get<std::string>()));
        groups.append({groupName, ids});
    }
    return groups;
}

// The request shared by the lazy loaders. It asks for owners, parents and content conversations
// along with the objects, so one answer fills the cache with them too; only the sort by update
// differs between callers.
ObjectListOption lazyOption(const QString &listName, bool sortByUpdate)
{
    ObjectListOption option;
    option.listName = listName;
    option.includeOwner = true;
    option.includeParent = true;
    option.includeContentConversation = true;
    option.sortByOrder = true;
    option.sortByUpdate = sortByUpdate;
    option.sortByCreation = true;
    return option;
}

// isContact is optional, and an absent value counts as 0, so such an object is left out.
ObjectModelList contactsOf(const ObjectModelList &objects)
{
    ObjectModelList out;
    for (const auto &o : objects)
        if (o && o->isContact.value_or(0) == 1) out.append(o);
    return out;
}

} // namespace

// --- stored lists ---

ObjectListPtr ObjectService::getObjectsOfList(const QString &listName)
{
    // The methods below edit the returned list in place and then pass it to saveObjectList.
    // Without that second step the edit would stay in memory only.
    if (listName.isEmpty() || !m_boxes->listsOpen()) return nullptr;
    return m_boxes->lists->get(listName);
}

QCoro::Task<> ObjectService::saveObjectList(ObjectListPtr list)
{
    if (!list || !m_boxes->listsOpen()) co_return;
    // The list is stored under its own listName, so that field must be set before the call and
    // must match the name used for reading.
    co_await m_boxes->lists->put(list->listName, list);
}

QCoro::Task<> ObjectService::clearObjectList(QString listName)
{
    if (listName.isEmpty() || !m_boxes->listsOpen()) co_return;
    co_await m_boxes->lists->deleteKey(listName);
}

QCoro::Task<> ObjectService::removeObjectInObjectList(ObjectModelList objects, QString listName)
{
    // A list that is not stored is left absent: removing from it does not create an empty one.
    auto list = getObjectsOfList(listName);
    if (!list) co_return;
    list->removeALl(objects);
    co_await saveObjectList(list);
}

QCoro::Task<> ObjectService::removeObjectIDInObjectList(QString id)
{
    // Works on the chat list alone; the id stays in the other named lists that hold it.
    auto list = getObjectsOfList(kChatList);
    if (!list) co_return;
    list->remove(id);
    co_await saveObjectList(list);
}

bool ObjectService::existObjectInChatList(const QString &id)
{
    auto list = getObjectsOfList(kChatList);
    return list && list->any(id);
}

QCoro::Task<> ObjectService::setBookmarkObject(ObjectModelList objects, bool add)
{
    // Bookmarking takes effect only once the bookmark list is stored, because neither adding nor
    // removing creates it.
    auto list = getObjectsOfList(kBookmarkList);
    if (!list) co_return;
    if (add)
        appendMissing(list->objectIDs, objects);
    else
        list->removeALl(objects);
    co_await saveObjectList(list);
}

QCoro::Task<> ObjectService::addObjectInObjectList(ObjectModelList objects, QString listName)
{
    auto list = getObjectsOfList(listName);
    if (!list) co_return;
    appendMissing(list->objectIDs, objects);
    // Only the bookmark list is sorted into groups here. The loop covers every object passed in,
    // including those whose id was already listed.
    if (listName == kBookmarkList)
        for (const auto &o : objects)
            if (o) list->addObjectToGroup(*o, bookmarkGroupOf(*o));
    co_await saveObjectList(list);
}

// Merges into the stored list or starts a new one. Ids are added to those present, but the groups
// are replaced by the ones passed in: stored [a, b] with objects b, c gives [a, b, c] and the new
// groups. userID and objectListID are written only when the list is created.
QCoro::Task<> ObjectService::saveObjectListToLocal(QString listName, ObjectModelList objects, ObjectList::Groups groups,
                                                   QString userID, QString objectListID)
{
    if (listName.isEmpty()) co_return;
    auto list = getObjectsOfList(listName);
    if (!list) {
        list = std::make_shared<ObjectList>();
        list->listName = listName;
        list->userID = userID;
        list->objectListID = objectListID;
    }
    list->groups = std::move(groups);
    appendMissing(list->objectIDs, objects);
    co_await saveObjectList(list);
}

QCoro::Task<> ObjectService::saveSubObjectToParent(ObjectModelPtr object)
{
    if (!object || object->parentID.isEmpty() || !m_boxes->listsOpen()) co_return;
    // Looks for the stored list whose objectListID is the object's parent. Lists that already hold
    // the object do not match, so a second call with the same object adds nothing. The loop does
    // not stop at a hit: if two lists fit, the one with the later key is taken.
    ObjectListPtr match;
    for (const BoxKey &key : m_boxes->lists->keys()) {
        auto list = m_boxes->lists->get(key);
        if (list && list->objectListID == object->parentID && !list->any(object->objectID)) match = list;
    }
    if (!match || match->listName.isEmpty()) co_return;
    // The object is saved before its id joins the list, since readers resolve list ids through the
    // object cache and skip those they cannot find.
    co_await save(object);
    match->objectIDs.append(object->objectID);
    co_await saveObjectList(match);
}

// --- lists from the server ---

QCoro::Task<ObjectListPtr> ObjectService::serverGetObjectsOfList(ObjectListOption option)
{
    // The stored list is not touched until the answer is known to be a success, so a failure
    // returns with the old list intact.
    const APIResult result = co_await ObjectAPI::instance().getObjectsOfListRequest(option);
    if (!result.success) {
        logFailure(QStringLiteral("getObjectsOfListRequest: "), result.data);
        co_return ObjectListPtr{};
    }
    const Json &data = result.data;
    const Json *listObject = entry(data, "ListObject");
    // The object that stands for the list, the parents and the owners are cached as well, but they
    // do not become part of the page.
    if (listObject) storeObject(*listObject);
    if (const Json *m = entry(data, "ParentObjects")) storeObjectMap(*m);
    if (const Json *m = entry(data, "OwnerObjects")) storeObjectMap(*m);
    // Stays empty when the answer has no "Objects". Conversations are stored only along with
    // objects, and `false` makes their messages extend the stored ones.
    ObjectModelList page;
    if (const Json *objects = entry(data, "Objects")) {
        page = storeObjectMap(*objects);
        if (const Json *m = entry(data, "Conversations")) co_await storeConversations(*m, false);
    }
    // Used twice: copied into the stored list first, then moved into the returned one, so the move
    // has to come last.
    ObjectList::Groups groups = groupsOf(data);
    QString listObjectId;
    if (listObject)
        if (const Json *id = entry(*listObject, "ObjectID"); id && id->is_string())
            listObjectId = qs(id->get<std::string>());

    // A request without a user means the signed-in user's own list, and so does one that names
    // that user's id.
    const QString userID = option.userID.value_or(QString());
    if (userID.isEmpty() || userID == listsUserId()) {
        // A page after a cursor extends the stored list as a later skip does.
        if (option.skip.value_or(0) == 0 && !option.createdBefore && !option.updatedBefore)
            co_await clearObjectList(option.listName);
        // After a clear this starts a new list in page order; otherwise it extends the old one.
        // With [a, b] stored from the first page, a page [b, c] at skip 2 leaves [a, b, c] stored.
        co_await saveObjectListToLocal(option.listName, page, groups, userID, listObjectId);
    }

    // The answer is a separate list holding just this page, not the instance in the box, so
    // changing it does not alter the stored list.
    auto out = std::make_shared<ObjectList>();
    out->listName = option.listName;
    out->groups = std::move(groups);
    for (const auto &o : page) out->objectIDs.append(o->objectID);
    out->userID = userID;
    out->objectListID = listObjectId;

    if (option.listName == kContactList) {
        QList<std::shared_ptr<ObjectModel>> contacts;
        for (const QString &id : out->objectIDs)
            if (auto o = get(id); o && o->isContact.value_or(0) == 1) contacts.append(o);
        Data::setContactList(std::move(contacts));
    }
    co_return out;
}

namespace {

// Ids with no cached object are skipped, so the result can be shorter than the list. The order of
// the list is kept.
ObjectModelList cachedObjectsOf(ObjectService &service, const ObjectList &list)
{
    ObjectModelList out;
    for (const QString &id : list.objectIDs)
        if (auto o = service.get(id)) out.append(o);
    return out;
}

} // namespace

QCoro::Task<ObjectModelList> ObjectService::loadNamedList(QString listName, bool sortByUpdate)
{
    // Answers the objects of the page just loaded; a failed load gives an empty result.
    auto loaded = co_await serverGetObjectsOfList(lazyOption(listName, sortByUpdate));
    co_return loaded ? cachedObjectsOf(*this, *loaded) : ObjectModelList{};
}

QCoro::Task<ObjectModelList> ObjectService::getLazyChatList(bool refresh)
{
    // A stored list counts even when it has no ids: it is answered as empty without asking the
    // server.
    if (auto stored = getObjectsOfList(kChatList); stored && !refresh) co_return cachedObjectsOf(*this, *stored);
    // The load replaces the stored list only when it succeeds: a failed
    // refresh (offline) keeps the chats the user had.
    auto loaded = co_await serverGetObjectsOfList(lazyOption(kChatList, true));
    if (loaded) co_return cachedObjectsOf(*this, *loaded);
    // Read again after the wait instead of reusing the earlier pointer, which was scoped to the
    // first `if`.
    auto kept = getObjectsOfList(kChatList);
    co_return kept ? cachedObjectsOf(*this, *kept) : ObjectModelList{};
}

QCoro::Task<ObjectModelList> ObjectService::getLazyTemplateList()
{
    // Once the list is stored, it is answered from the cache on every call; the server is asked
    // again only after the list has been cleared.
    if (auto stored = getObjectsOfList(kTemplateList)) co_return cachedObjectsOf(*this, *stored);
    co_return co_await loadNamedList(kTemplateList, true);
}

QCoro::Task<ObjectModelList> ObjectService::getLazyBucketTemplates()
{
    if (auto stored = getObjectsOfList(kBucketTemplateList)) co_return cachedObjectsOf(*this, *stored);
    co_return co_await loadNamedList(kBucketTemplateList, true);
}

QCoro::Task<ObjectModelList> ObjectService::getLazyContactList(bool notifyChanged, bool refresh)
{
    ObjectModelList contacts;
    auto stored = getObjectsOfList(kContactList);
    if (!stored || refresh)
        contacts = contactsOf(co_await loadNamedList(kContactList, false));
    else
        contacts = contactsOf(cachedObjectsOf(*this, *stored));
    // Published before the announcement below, so whoever reacts to it finds the new contacts in
    // Data.
    Data::setContactList(contacts);
    if (notifyChanged) Registry::instance().bus().notifyListChanged(kContactList);
    co_return contacts;
}

// Works from the stored contact list only and never asks the server. It filters by isUserGroup and
// not by isContact, so a group in the list counts without the contact flag.
ObjectModelList ObjectService::getUserGroups()
{
    ObjectModelList out;
    auto stored = getObjectsOfList(kContactList);
    if (!stored) return out;
    for (const auto &o : cachedObjectsOf(*this, *stored))
        if (o->isUserGroup()) out.append(o);
    return out;
}

QCoro::Task<Outcome<bool>> ObjectService::addContact(ObjectModelPtr object)
{
    // No object is answered as a plain false without a request, not as a failure with a reason.
    if (!object) co_return Outcome<bool>::of(false);
    const APIResult result = co_await UserAPI::instance().addContact(object->objectID);
    if (!result.success) co_return Outcome<bool>::failure(result.message, false);
    // A copy is extended and set back, so the new contact shows in Data before the save and the
    // reload have finished.
    auto contacts = Data::contactList();
    contacts.append(object);
    Data::setContactList(std::move(contacts));
    co_await save(object, true);
    // The reload replaces the list extended above with the server's. It is told not to announce,
    // because the call below does so once, after everything is in place.
    co_await getLazyContactList(false, true);
    Registry::instance().bus().notifyListChanged(kContactList);
    co_return Outcome<bool>::of(true);
}

// --- groups and access ---

QCoro::Task<ObjectModelList> ObjectService::contactListGroupMemberRequest(QString groupID)
{
    const APIResult result = co_await ObjectAPI::instance().contactListGroupMemberRequest(groupID);
    ObjectModelList members;
    // A refused request looks the same to the caller as a group without members.
    if (!result.success) co_return members;
    const Json *groupMap = entry(result.data, "GroupObject");
    if (!groupMap || !groupMap->is_object()) {
        Utils::logError(QStringLiteral("contactListGroupMemberRequest(") + groupID
                        + QStringLiteral("): no GroupObject"));
        co_return members;
    }
    // Members are stored first, then the group gets their ids in the order of the answer. An empty
    // array therefore saves a group with no members, while an answer without the array saves the
    // group just as the server sent it.
    if (const Json *list = entry(result.data, "MemberObjects"); list && list->is_array()) {
        for (const Json &m : *list)
            if (auto o = storeObject(m)) members.append(o);
        auto group = ObjectModel::fromJson(*groupMap);
        QStringList ids;
        for (const auto &o : members) ids.append(o->objectID);
        group->members = ids;
        co_await save(group);
    } else {
        co_await save(ObjectModel::fromJson(*groupMap));
    }
    co_return members;
}

QCoro::Task<bool> ObjectService::contactAddGroupMemberRequest(QString groupID, QStringList contactIDs)
{
    // Adding nobody counts as success and sends nothing.
    if (contactIDs.isEmpty()) co_return true;
    const APIResult result = co_await ObjectAPI::instance().contactAddGroupMemberRequest(groupID, contactIDs);
    co_return result.success;
}

QCoro::Task<std::shared_ptr<ObjectAccessEntityList>> ObjectService::loadUserAccessEntityFormServer(QString objectID)
{
    QStringList ids;
    ids.append(objectID);
    const APIResult result = co_await GeneralAPI::instance().accessListAccessRequest(ids);
    if (result.success)
        if (const Json *document = entry(result.data, "Document"))
            co_return std::make_shared<ObjectAccessEntityList>(ObjectAccessEntityList::fromJson(*document));
    // A failed request and an answer without a document both end here, so callers get an empty
    // list and not a null pointer.
    co_return std::make_shared<ObjectAccessEntityList>();
}

// --- full views ---

ObjectViewInfoPtr ObjectService::getObjectViewInfo(const QString &objectID)
{
    if (!m_boxes->viewsOpen()) return nullptr;
    return m_boxes->views->get(viewKey(objectID));
}

QCoro::Task<> ObjectService::saveObjectViewInfo(ObjectViewInfoPtr info)
{
    if (!info || !m_boxes->viewsOpen()) co_return;
    // The key comes from the view's viewObjectID, so getObjectViewInfo finds it only under that
    // same id.
    co_await m_boxes->views->put(viewKey(info->viewObjectID), info);
}

QCoro::Task<> ObjectService::deleteObjectViewInfo(ObjectViewInfoPtr info)
{
    if (!info || !m_boxes->viewsOpen()) co_return;
    co_await m_boxes->views->deleteKey(viewKey(info->viewObjectID));
}

QCoro::Task<ObjectViewInfoPtr> ObjectService::serverGetObjectFullView(QString objectID,
                                                                      std::optional<QString> viewTypeID)
{
    const APIResult result = co_await ObjectAPI::instance().getObjectRequest(objectID, viewTypeID);
    if (!result.success) {
        logFailure(QStringLiteral("serverGetObjectFullView(") + objectID + QStringLiteral("): "), result.data);
        co_return ObjectViewInfoPtr{};
    }
    ObjectViewInfoPtr info;
    // Parsing may throw on an answer of unexpected shape. It runs before anything is stored, so a
    // bad answer is logged and leaves the cache as it was.
    try {
        info = std::make_shared<ObjectViewInfo>(
            ObjectViewInfo::fromJson(objectID, viewTypeID.value_or(QString()), result.data));
    } catch (...) {
        Utils::logError(QStringLiteral("serverGetObjectFullView(") + objectID + QStringLiteral("): ")
                        + exceptionText(std::current_exception(), 500));
        co_return ObjectViewInfoPtr{};
    }
    // The objects inside the view go into the object cache too. These saves are started but not
    // awaited, and they are not announced.
    for (const auto &o : info->subObjects)
        if (o) startSave(o, false);
    if (info->ownerObject) startSave(info->ownerObject, false);
    if (info->parentObject) startSave(info->parentObject, false);
    if (info->object) startSave(info->object, false);
    // Here `true` makes the messages of the answer replace the stored ones, unlike a list page,
    // which extends them.
    if (const Json *m = entry(result.data, "Conversations")) co_await storeConversations(*m, true);
    co_await saveObjectViewInfo(info);
    co_return info;
}

// --- conversations ---

QCoro::Task<Outcome<ObjectModelPtr>> ObjectService::serverCreateConversation(QString name, QStringList memberIds,
                                                                             std::optional<QString> avatarFileId,
                                                                             std::optional<QString> avatarIcon,
                                                                             QString objectTypeId)
{
    APIResult result = co_await ChatAPI().createConversation(name, objectTypeId, memberIds, avatarFileId, avatarIcon);
    // A success must also carry "Object". Without it the call is answered as a failure with the
    // server's message. The data is moved on to storeCreated, so `result` is not const and its
    // data is not read afterwards.
    if (result.success && entry(result.data, "Object"))
        co_return Outcome<ObjectModelPtr>::of(co_await storeCreated(std::move(result.data)));
    co_return Outcome<ObjectModelPtr>::failure(result.message);
}

} // namespace kx
