/*
 * Holds objects, object lists, view info and nick names in four boxes named after the user, and
 * exchanges objects with the server. init() opens the boxes; while the objects box is closed,
 * lookups find nothing and deletions do nothing. Models read from server answers reach the boxes
 * through save(), which also keeps a conversation index in step and can announce the change. Lazy
 * getters try the box before the server. The three optimistic setters change and save the object
 * first, then settle() keeps the server's copy or puts the old values back.
 */
#include "services/object_service.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service_internal.h"

#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/exception_text.h"
#include "providers/api/object_api.h"
#include "providers/ws/ws_channel.h"
#include "services/box_back_index.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "spawn.h"

#include <QSet>

namespace kx {

const QString ObjectService::kChatList = QStringLiteral("CHAT_LIST");
const QString ObjectService::kContactList = QStringLiteral("CONTACT_LIST");
const QString ObjectService::kBookmarkList = QStringLiteral("BOOKMARK_LIST");
const QString ObjectService::kTemplateList = QStringLiteral("TEMPLATE_LIST");
const QString ObjectService::kBucketTemplateList = QStringLiteral("BUCKET_TEMPLATE_LIST");

namespace objectcache {

// Treats a missing key, a JSON null and data that is no object alike: {"Object": null} gives
// nullptr. The result points into data and must not outlive it, so callers keep the answer in a
// local or parameter while they use the pointer.
const Json *entry(const Json &data, const char *key)
{
    if (!data.is_object()) return nullptr;
    auto it = data.find(key);
    if (it == data.end() || it->is_null()) return nullptr;
    return &*it;
}

QString idsText(const QStringList &ids) { return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']'); }

void logFailure(const QString &head, const Json &data)
{
    Utils::logError(head + QStringLiteral("failed => ") + (data.is_null() ? QStringLiteral("null") : json::dump(data)));
}

} // namespace objectcache

using namespace objectcache;

namespace {

// Asks the Registry again on each call and keeps no reference to a service, so the answers come
// from the service registered at that moment.
class ObjectCacheLookup final : public CacheLookup {
public:
    std::shared_ptr<ObjectModel> object(const QString &id) override { return Registry::instance().objects().get(id); }
    std::shared_ptr<ConversationModel> conversation(const QString &id) override
    {
        return Registry::instance().conversations().getById(id);
    }
    QString nickName(const QString &id) override { return Registry::instance().objects().getObjectDisplayName(id); }
    std::optional<quint64> objectsStamp() override { return Registry::instance().objects().objectsStamp(); }
};

void announce(const ObjectModelPtr &object)
{
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, object);
}

} // namespace

CacheLookup &ObjectService::lookup()
{
    static ObjectCacheLookup lookup;
    return lookup;
}

ObjectService::ObjectService()
    : m_boxes(std::make_unique<Boxes>())
{}
ObjectService::~ObjectService() = default;

// Falls back from the user's object id to the uid of the sign-in data and then to the current
// time. The time text goes down to the millisecond and differs between calls, so init() reads the
// suffix once for all four names, and a later init() does not find those boxes again.
QString ObjectService::boxSuffix()
{
    if (const auto &user = Data::user(); user && !user->objectID.isEmpty()) return user->objectID;
    if (const auto &auth = Data::authInfo(); auth && !auth->uid.isEmpty()) return auth->uid;
    return Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
}

// --- boxes ---

namespace {

// Conversation id -> the ids of the objects whose content or reaction
// conversation it is, in key order (texts by their UTF-8 bytes, as the box
// orders them).
struct ObjectConversations {
    static QString idOf(const ObjectModel &o) { return o.objectID; }
    // Content c1 and reaction c2 give [c1, c2]; an unset field adds nothing. A set but empty field
    // is listed too.
    static QStringList namesOf(const ObjectModel &o)
    {
        QStringList conversations;
        for (const auto *field : {&o.contentConversationID, &o.reactionConversationID})
            if (*field) conversations << **field;
        return conversations;
    }
};
// QString's own operator< compares UTF-16 units and would order some ids differently: U+1F600
// starts with the unit D83D and sorts before U+FF21, while in UTF-8 its first byte F0 sorts after
// EF.
struct Utf8Order {
    bool operator()(const QString &a, const QString &b) const { return a.toUtf8() < b.toUtf8(); }
};
using ConversationIndex = BoxBackIndex<ObjectModel, ObjectConversations, Utf8Order>;

// Opens the new box before closing the old one, and closes nothing when openBox() returns the same
// box again. held is written after the waits, so it must refer to storage that outlives them.
template <typename T>
QCoro::Task<> switchTo(std::shared_ptr<Box<T>> &held, QString name, BoxStore::Opening opening = BoxStore::Opening::now)
{
    auto box = co_await BoxStore::instance().openBox<T>(name, opening);
    if (held && held != box && held->isOpen()) co_await held->close();
    held = std::move(box);
}

template <typename T>
QCoro::Task<> clearBox(const std::shared_ptr<Box<T>> &box)
{
    if (box && box->isOpen()) co_await box->clear();
}

} // namespace

QCoro::Task<> ObjectService::init()
{
    const QString uid = boxSuffix();
    co_await switchTo(m_boxes->objects, QStringLiteral("object_") + uid);
    co_await switchTo(m_boxes->lists, QStringLiteral("object_list_") + uid);
    // Home's first screen reads neither.
    co_await switchTo(m_boxes->views, QStringLiteral("object_view_info_") + uid, BoxStore::Opening::onFirstUse);
    co_await switchTo(m_boxes->nickNames, QStringLiteral("object_str_") + uid, BoxStore::Opening::onFirstUse);
}

QCoro::Task<> ObjectService::clear()
{
    // Done before the boxes are emptied, so that lookups running during the waits are not led to
    // objects being dropped.
    if (auto *index = ConversationIndex::ifBuiltFor(m_boxes->objects)) index->reset();
    co_await clearBox(m_boxes->objects);
    co_await clearBox(m_boxes->lists);
    co_await clearBox(m_boxes->views);
    co_await clearBox(m_boxes->nickNames);
}

bool ObjectService::isOpen() const { return m_boxes->objectsOpen(); }

// --- local objects ---

ObjectModelPtr ObjectService::get(const QString &id)
{
    if (id.isEmpty() || !m_boxes->objectsOpen()) return nullptr;
    return m_boxes->objects->get(id);
}

std::optional<quint64> ObjectService::objectsStamp() const
{
    if (!m_boxes->objectsOpen()) return std::nullopt;
    return m_boxes->objects->writeStamp();
}

bool ObjectService::exist(const QString &id)
{
    if (!m_boxes->objectsOpen()) return false;
    return m_boxes->objects->containsKey(id);
}

QCoro::Task<> ObjectService::save(ObjectModelPtr object, bool notifyChanged)
{
    if (!object) co_return;
    // Nothing of the service is touched after the first wait: a save started
    // without waiting may end after the service was replaced.
    auto objects = m_boxes->objectsOpen() ? m_boxes->objects : nullptr;
    auto nickNames = !object->nickName.isEmpty() && m_boxes->nickNamesOpen() ? m_boxes->nickNames : nullptr;
    // Both writes start now, so a read right after this call (or a listener
    // of the announcement) already finds the nick name too. An empty nick
    // name never removes the one stored earlier.
    std::optional<QCoro::Task<>> objectWrite, nickWrite;
    if (objects) {
        // The copy held so far is read before put() replaces it. Its values complete the caller's
        // own object, so a partial server answer does not wipe what was known, and whoever holds
        // this pointer sees the filled fields.
        if (ObjectModelPtr held = objects->get(object->objectID)) object->fillGapsFrom(*held);
        // A QCoro task runs as soon as it is created, up to its first suspension, so the write is
        // under way before anything is awaited; the optional only keeps the task for the co_await
        // below.
        objectWrite.emplace(objects->put(object->objectID, object));
        if (auto *index = ConversationIndex::ifBuiltFor(objects)) index->put(*object);
    }
    if (nickNames) nickWrite.emplace(nickNames->put(object->objectID, std::make_shared<Json>(ss(object->nickName))));
    if (objectWrite) co_await std::move(*objectWrite);
    // Listeners hear of the change only after the object write has finished; an exception from
    // that write skips the announcement. With the box closed there is no write to wait for and the
    // announcement still goes out.
    if (notifyChanged) announce(object);
    if (nickWrite) co_await std::move(*nickWrite);
}

// save() runs to its first wait inside this call, so get() finds the object right afterwards;
// fetchObjects() depends on that. save() takes the pointer by value and keeps the object alive
// until it ends.
void ObjectService::startSave(const ObjectModelPtr &object, bool notifyChanged) { spawn(save(object, notifyChanged)); }

// The index entry goes first, before the wait of the box deletion. The nick name is left in its
// own box, so getObjectDisplayName() can still answer for a deleted object.
QCoro::Task<> ObjectService::deleteObject(QString id)
{
    if (!m_boxes->objectsOpen()) co_return;
    if (auto *index = ConversationIndex::ifBuiltFor(m_boxes->objects)) index->remove(id);
    co_await m_boxes->objects->deleteKey(id);
}

QCoro::Task<> ObjectService::deleteAll(QStringList ids)
{
    if (!m_boxes->objectsOpen() || ids.isEmpty()) co_return;
    std::vector<BoxKey> keys;
    keys.reserve(ids.size());
    auto *index = ConversationIndex::ifBuiltFor(m_boxes->objects);
    for (const QString &id : ids) {
        keys.emplace_back(id);
        if (index) index->remove(id);
    }
    co_await m_boxes->objects->deleteAll(std::move(keys));
}

QString ObjectService::getObjectDisplayName(const QString &id)
{
    if (id.isEmpty() || !m_boxes->nickNamesOpen()) return {};
    auto v = m_boxes->nickNames->get(id);
    return v && v->is_string() ? qs(v->get<std::string>()) : QString();
}

namespace {

bool equals(const std::optional<QString> &field, const QString &id) { return field && *field == id; }

} // namespace

// The index only proposes candidates; each is read from the box and checked again, and the
// smallest key wins. With objects b and a9 both naming c5, a9 is returned, even if an object c5
// exists too. An exception is logged and answered with nullptr.
ObjectModelPtr ObjectService::getObjectByConversation(const QString &conversationID)
{
    if (!m_boxes->objectsOpen() || conversationID.isEmpty()) return nullptr;
    try {
        const ConversationIndex &index = ConversationIndex::of(m_boxes->objects);
        // The object whose own id it is counts too: the first by key order wins.
        std::vector<QString> ids = index.namingRecords(conversationID);
        if (m_boxes->objects->containsKey(conversationID)) ids.push_back(conversationID);
        std::optional<QByteArray> first;
        ObjectModelPtr found;
        for (const QString &id : ids) {
            auto o = m_boxes->objects->get(id);
            // An indexed id may have no record any more, and a record may have been changed in
            // place since it was indexed; both are passed over.
            if (!o
                || !(equals(o->contentConversationID, conversationID)
                     || equals(o->reactionConversationID, conversationID) || o->objectID == conversationID))
                continue;
            const QByteArray key = id.toUtf8();
            if (!first || key < *first) {
                first = key;
                found = o;
            }
        }
        return found;
    } catch (...) {
        Utils::logWarning(QStringLiteral("getObjectByConversation(") + conversationID + QStringLiteral("): ")
                          + exceptionText(std::current_exception(), 500));
    }
    return nullptr;
}

// Narrower than getObjectByConversation(): only the content conversation counts, not the reaction
// conversation or the object's own id. The first match in the index's order is taken, and
// exceptions reach the caller.
ObjectModelPtr ObjectService::findByConversationID(const QString &conversationID)
{
    if (!m_boxes->objectsOpen() || conversationID.isEmpty()) return nullptr;
    for (const QString &id : ConversationIndex::of(m_boxes->objects).namingRecords(conversationID)) {
        auto o = m_boxes->objects->get(id);
        if (o && equals(o->contentConversationID, conversationID)) return o;
    }
    return nullptr;
}

// --- storing answers ---

ObjectModelPtr ObjectService::storeObject(const Json &map)
{
    if (!map.is_object()) return nullptr;
    ObjectModelPtr object;
    try {
        object = ObjectModel::fromJson(map);
    } catch (...) {
        Utils::logError(QStringLiteral("ObjectService: an object of the answer cannot be read: ")
                        + exceptionText(std::current_exception(), 500));
        return nullptr;
    }
    startSave(object, false);
    return object;
}

ObjectModelList ObjectService::storeObjectMap(const Json &map)
{
    ObjectModelList out;
    if (!map.is_object()) return out;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (auto o = storeObject(*it)) out.append(o);
    return out;
}

QCoro::Task<> ObjectService::storeConversations(Json map, bool replaceMessages)
{
    if (!map.is_object()) co_return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it->is_object()) continue;
        ConversationModelPtr conversation;
        try {
            conversation = ConversationModel::fromJson(*it);
        } catch (...) {
            Utils::logError(QStringLiteral("ObjectService: a conversation of the answer cannot be read: ")
                            + exceptionText(std::current_exception(), 500));
            continue;
        }
        co_await Registry::instance().conversations().save(conversation, false);
        const Json *messages = entry(*it, "Messages");
        // The old messages are removed before the answer's own are saved, as the other order would
        // delete the new ones too. With replaceMessages set they go even when the answer brings no
        // Messages.
        if (replaceMessages) {
            const Json *cid = entry(*it, "ConversationID");
            if (cid && cid->is_string())
                co_await Registry::instance().messages().clearByConversation(qs(cid->get<std::string>()));
        }
        if (messages && messages->is_array())
            co_await Registry::instance().messages().saveConversationMessage(*messages);
    }
}

// --- objects from the server ---

QCoro::Task<ObjectModelList> ObjectService::serverGetObjects(QStringList &ids, bool includeContentConversation,
                                                             bool includeOwner, bool includeParent)
{
    // Runs before the first suspension, so the caller's list is still there.
    ids.removeAll(QString());
    // This is no coroutine: the caller's list is trimmed in place, where empty texts equal
    // QString(), and fetchObjects() receives its own copy. After this call nothing refers to the
    // caller's list.
    return fetchObjects(ids, includeContentConversation, includeOwner, includeParent);
}

QCoro::Task<ObjectModelList> ObjectService::fetchObjects(QStringList ids, bool includeContentConversation,
                                                         bool includeOwner, bool includeParent)
{
    if (ids.isEmpty()) co_return ObjectModelList{};
    const APIResult result =
        co_await ObjectAPI::instance().getObjectsRequest(ids, includeContentConversation, includeOwner, includeParent);
    if (!result.success) {
        logFailure(QStringLiteral("serverGetObjects(") + idsText(ids) + QStringLiteral("): "), result.data);
        co_return ObjectModelList{};
    }
    const Json *objects = entry(result.data, "Objects");
    if (!objects) co_return ObjectModelList{};
    if (const Json *m = entry(result.data, "ParentObjects")) storeObjectMap(*m);
    if (const Json *m = entry(result.data, "OwnerObjects")) storeObjectMap(*m);
    storeObjectMap(*objects);
    if (const Json *m = entry(result.data, "Conversations")) co_await storeConversations(*m, true);

    ObjectModelList out;
    // The result is read back from the box in the order of ids, not taken from the answer. For ids
    // [b, a, x] and an answer with a and b it is [b, a]; x would appear as well if an earlier copy
    // were stored.
    for (const QString &id : ids)
        if (auto o = get(id)) out.append(o);
    co_return out;
}

QCoro::Task<ObjectModelPtr> ObjectService::serverGet(QString id, bool includeContentConversation, bool includeOwner,
                                                     bool includeParent)
{
    QStringList ids{id};
    const ObjectModelList found =
        co_await serverGetObjects(ids, includeContentConversation, includeOwner, includeParent);
    co_return found.isEmpty() ? nullptr : found.first();
}

QCoro::Task<ObjectModelPtr> ObjectService::getLazyObject(QString id, bool forceRefresh, bool includeConversation)
{
    // A cached object is returned whatever its age. A forced refresh does not fall back on it:
    // when the request fails, the result is nullptr.
    if (!forceRefresh)
        if (auto cached = get(id)) co_return cached;
    co_return co_await serverGet(id, includeConversation, true, true);
}

QCoro::Task<ObjectModelList> ObjectService::getLazyObjects(QStringList ids)
{
    ObjectModelList out;
    QStringList fetch;
    for (const QString &id : ids) {
        if (auto cached = get(id))
            out.append(cached);
        else
            fetch.append(id);
    }
    // Fetched objects follow the cached ones, so the order of ids can change: with only b missing,
    // [a, b, c] comes back as [a, c, b].
    if (!fetch.isEmpty()) out.append(co_await serverGetObjects(fetch, true, true, true));
    co_return out;
}

// --- object writes ---

QCoro::Task<ObjectModelPtr> ObjectService::storeCreated(Json data)
{
    if (const Json *parent = entry(data, "ParentObject"); parent && parent->is_object())
        co_await save(ObjectModel::fromJson(*parent));
    // Relies on the caller having checked that data holds a non-null Object, as
    // serverCreateObject() does. The parent is saved earlier, so it is already in the box when the
    // new object arrives.
    auto object = ObjectModel::fromJson(*entry(data, "Object"));
    co_await save(object);
    if (const Json *c = entry(data, "Conversation"); c && c->is_object())
        co_await Registry::instance().conversations().save(ConversationModel::fromJson(*c));
    co_return object;
}

QCoro::Task<Outcome<ObjectModelPtr>> ObjectService::serverCreateObject(ObjectModelPtr object, QString objectType,
                                                                       bool createContentConversation,
                                                                       std::optional<QString> templateObjectID)
{
    if (!object) co_return Outcome<ObjectModelPtr>{};
    APIResult result =
        co_await ObjectAPI::instance().createRequest(*object, createContentConversation, objectType, templateObjectID);
    // Success alone is not enough: an answer without an Object is reported as a failure. The data
    // is moved on because storeCreated() owns it across its waits.
    if (result.success && entry(result.data, "Object"))
        co_return Outcome<ObjectModelPtr>::of(co_await storeCreated(std::move(result.data)));
    co_return Outcome<ObjectModelPtr>::failure(result.message);
}

QCoro::Task<Outcome<ObjectModelPtr>> ObjectService::serverUpdateObject(ObjectModelPtr object)
{
    if (!object) co_return Outcome<ObjectModelPtr>{};
    const APIResult result = co_await ObjectAPI::instance().objectUpdateRequest(*object);
    if (result.success) {
        if (const Json *map = entry(result.data, "Object")) {
            auto updated = ObjectModel::fromJson(*map);
            co_await save(updated, true);
            co_return Outcome<ObjectModelPtr>::of(updated);
        }
    }
    co_return Outcome<ObjectModelPtr>::failure(result.message);
}

QCoro::Task<ObjectModelList> ObjectService::objectSaveAsTemplate(ObjectModelList objects)
{
    ObjectModelList out;
    for (const ObjectModelPtr &source : objects) {
        if (!source) continue;
        auto templ = source->copy();
        const QString kind = source->isChat() ? QStringLiteral("MESSAGE_TEMPLATE") : QStringLiteral("BUCKET_TEMPLATE");
        const APIResult result = co_await ObjectAPI::instance().createRequest(*templ, true, kind, source->objectID);
        const Json *map = result.success ? entry(result.data, "Object") : nullptr;
        // Ends the whole run with an exception. If the second of three sources is refused, the
        // first template is already stored, the third is never requested and no list is returned.
        if (!map)
            throw KxException(result.message.isEmpty() ? QStringLiteral("Save as Template failed") : result.message);
        auto created = ObjectModel::fromJson(*map);
        co_await save(created);
        if (const Json *parent = entry(result.data, "ParentObject"); parent && parent->is_object())
            co_await save(ObjectModel::fromJson(*parent));
        if (const Json *c = entry(result.data, "Conversation"); c && c->is_object()) {
            auto conversation = ConversationModel::fromJson(*c);
            if (!conversation->id.isEmpty()) {
                co_await Registry::instance().conversations().save(conversation, false);
                Registry::instance().conversations().notifyConversationChanged(conversation);
            }
        }
        out.append(created);
    }
    co_return out;
}

QCoro::Task<bool> ObjectService::serverRequestAccessView(QString objectID)
{
    const APIResult result = co_await ObjectAPI::instance().objectRequestAccess(objectID);
    co_return result.success;
}

// --- optimistic setters ---

namespace {

// What one setter changes, to put back after a refusal: its own fields and
// the extension entry it wrote (the refused address or category title must
// not stay behind). Other changes made meanwhile are left alone.
struct Snapshot {
    enum class Kind { Location, Time, Category } kind;
    double latitude, longitude;
    qint64 startTime, endTime;
    QString categoryID;
    bool hadExtension;
    std::optional<Json> entryBefore; // the extension entry the setter writes

    Snapshot(Kind k, const ObjectModel &o)
        : kind(k)
        , latitude(o.latitude)
        , longitude(o.longitude)
        , startTime(o.startTime)
        , endTime(o.endTime)
        , categoryID(o.categoryID)
        , hadExtension(o.extension && o.extension->is_object())
    {
        // contains() has to come first: on a const Json, operator[] must not be used with a
        // missing key. Without an earlier entry entryBefore stays empty, which tells restore() to
        // erase the key.
        if (const char *key = entryKey(); key && hadExtension && o.extension->contains(key))
            entryBefore = (*o.extension)[key];
    }
    const char *entryKey() const
    {
        switch (kind) {
        case Kind::Location: return "LocationAddress";
        case Kind::Category: return "CategoryTitle";
        case Kind::Time: break;
        }
        return nullptr;
    }
    void restore(ObjectModel &o) const
    {
        switch (kind) {
        case Kind::Location:
            o.latitude = latitude;
            o.longitude = longitude;
            break;
        case Kind::Time:
            o.startTime = startTime;
            o.endTime = endTime;
            break;
        case Kind::Category: o.categoryID = categoryID; break;
        }
        const char *key = entryKey();
        if (!key || !o.extension || !o.extension->is_object()) return;
        // If the address was A and the setter wrote B, A is put back; if there was none, the key
        // is erased.
        if (entryBefore)
            (*o.extension)[key] = *entryBefore;
        else
            o.extension->erase(key);
        // The map the setter had to add goes again when nothing else was put in it.
        if (!hadExtension && o.extension->empty()) o.extension.reset();
    }
};

// Changes the object when there is no usable map yet, so the Snapshot must be taken before this is
// called.
Json &extensionOf(ObjectModel &o)
{
    if (!o.extension || !o.extension->is_object()) o.extension = Json::object();
    return *o.extension;
}

} // namespace

namespace {

// After the request of a setter: the server's copy replaces the object in the
// box; a refusal puts the remembered values back and announces that.
QCoro::Task<Outcome<ObjectModelPtr>> settle(ObjectModelPtr object, Snapshot before, APIResult result)
{
    // Fetched from the Registry after the request, because the service that started the setter may
    // have been replaced meanwhile.
    ObjectService &service = Registry::instance().objects();
    // A success without an Object takes the refusal path as well. Otherwise the result is a new
    // model from the server's copy, and the object passed to the setter keeps the values set
    // optimistically.
    if (const Json *map = result.success ? entry(result.data, "Object") : nullptr) {
        auto updated = ObjectModel::fromJson(*map);
        co_await service.save(updated);
        co_return Outcome<ObjectModelPtr>::of(updated);
    }
    before.restore(*object);
    co_await service.save(object, true);
    co_return Outcome<ObjectModelPtr>::failure(result.message);
}

} // namespace

QCoro::Task<Outcome<ObjectModelPtr>> ObjectService::setLocation(ObjectModelPtr object, double latitude,
                                                                double longitude, QString address)
{
    if (!object) co_return Outcome<ObjectModelPtr>{};
    // Taken before the next line writes the address, otherwise the new address would be remembered
    // as the old one.
    const Snapshot before(Snapshot::Kind::Location, *object);
    extensionOf(*object)["LocationAddress"] = ss(address);
    object->latitude = latitude;
    object->longitude = longitude;
    startSave(object, true);
    APIResult result =
        co_await ObjectAPI::instance().setLocationRequest(object->objectID, latitude, longitude, object->extension);
    co_return co_await settle(object, before, std::move(result));
}

QCoro::Task<Outcome<ObjectModelPtr>>
ObjectService::setAvailableTime(ObjectModelPtr object, std::optional<qint64> startTime, std::optional<qint64> endTime)
{
    if (!object) co_return Outcome<ObjectModelPtr>{};
    const Snapshot before(Snapshot::Kind::Time, *object);
    // Locally a missing time becomes 0, while the request gets the optional unchanged: start 500
    // without an end gives endTime 0 here and no end for the server.
    object->startTime = startTime.value_or(0);
    object->endTime = endTime.value_or(0);
    startSave(object, true);
    APIResult result = co_await ObjectAPI::instance().setAvailableTimeRequest(object->objectID, startTime, endTime);
    co_return co_await settle(object, before, std::move(result));
}

QCoro::Task<Outcome<ObjectModelPtr>> ObjectService::setCategory(ObjectModelPtr object, QString categoryID,
                                                                QString categoryTitle)
{
    if (!object) co_return Outcome<ObjectModelPtr>{};
    const Snapshot before(Snapshot::Kind::Category, *object);
    // The title travels in the extension and the id in its own field; a refusal puts back both, as
    // Kind::Category covers the two.
    extensionOf(*object)["CategoryTitle"] = ss(categoryTitle);
    object->categoryID = categoryID;
    startSave(object, true);
    APIResult result =
        co_await ObjectAPI::instance().setCategoryRequest(object->objectID, categoryID, object->extension);
    co_return co_await settle(object, before, std::move(result));
}

} // namespace kx
