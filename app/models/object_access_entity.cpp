/*
 * Reads access entities grouped by object id from JSON, and writes single entities back.
 * ObjectAccessEntityList::fromJson goes through update, which hands each id's array to readList,
 * and that builds the entities one by one. Lists are stored in the order received and sorted when
 * they are asked for.
 */
#include "models/object_access_entity.h"

#include "models/object_model.h"
#include "platform/json_input.h"

#include <algorithm>

namespace kx {

using namespace kx::json;

namespace {

// `key` is the object id whose list is read; it goes into the errors so that they tell which list
// was malformed.
QList<ObjectAccessEntity> readList(const Json &value, const std::string &key)
{
    if (!value.is_array()) throw JsonTypeError(key, "array", value);
    QList<ObjectAccessEntity> out;
    out.reserve(qsizetype(value.size()));
    for (const Json &e : value) {
        if (!e.is_object()) throw JsonTypeError(key, "array of objects", e);
        out.append(ObjectAccessEntity::fromJson(e));
    }
    return out;
}

} // namespace

ObjectAccessEntity ObjectAccessEntity::fromJson(const Json &map)
{
    requireObject(map, "access entity");
    ObjectAccessEntity e;
    e.objectID = readString(map, "ObjectID");
    e.objectTypeID = readString(map, "ObjectTypeID");
    e.objectOwnerID = readString(map, "ObjectOwnerID");
    e.accessorID = readString(map, "AccessorID");
    e.accessorTypeID = readString(map, "AccessorTypeID");
    e.role = readString(map, "Role");
    e.status = readString(map, "Status");
    e.updatedAt = readInt(map, "UpdatedAt");
    return e;
}

Json ObjectAccessEntity::toJson() const
{
    Json j = Json::object();
    j["ObjectID"] = ss(objectID);
    j["ObjectTypeID"] = ss(objectTypeID);
    j["ObjectOwnerID"] = ss(objectOwnerID);
    j["AccessorID"] = ss(accessorID);
    j["AccessorTypeID"] = ss(accessorTypeID);
    j["Role"] = ss(role);
    j["Status"] = ss(status);
    j["UpdatedAt"] = updatedAt;
    return j;
}

QString ObjectAccessEntity::toString() const { return dump(toJson()); }

// Lower numbers come first: a list of User, Joinable and some other kind (3, 2, 0) is returned as
// other, Joinable, User.
int ObjectAccessEntity::getPriorityOrder(const QString &objectTypeID)
{
    if (objectTypeID == ObjectTypes::User) return 3;
    if (objectTypeID == ObjectTypes::Joinable) return 2;
    if (objectTypeID == ObjectTypes::ProfileItemBucket) return 1;
    return 0;
}

ObjectAccessEntityList ObjectAccessEntityList::fromJson(const Json &map)
{
    // Checked here because update returns quietly on a non-object, which would pass for an empty
    // list.
    requireObject(map, "access list");
    ObjectAccessEntityList list;
    list.update(map);
    return list;
}

QList<ObjectAccessEntity> ObjectAccessEntityList::getListObjectAccessEntity(const QString &objectID)
{
    auto it = entities.find(objectID);
    if (it == entities.end()) return {};
    // Stable, so entities of the same kind keep their stored order however often the list is asked
    // for.
    std::stable_sort(it->begin(), it->end(), [](const ObjectAccessEntity &a, const ObjectAccessEntity &b) {
        return ObjectAccessEntity::getPriorityOrder(a.objectTypeID)
               < ObjectAccessEntity::getPriorityOrder(b.objectTypeID);
    });
    return *it;
}

void ObjectAccessEntityList::update(const Json &map)
{
    if (!map.is_object()) return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // readList throws on null, so null is handled first: it replaces the id's list with an
        // empty one.
        if (it.value().is_null()) {
            entities.insert(qs(it.key()), {});
            continue;
        }
        entities.insert(qs(it.key()), readList(it.value(), it.key()));
    }
}

void ObjectAccessEntityList::clear(const QString &objectID)
{
    auto it = entities.find(objectID);
    if (it != entities.end()) it->clear();
}

} // namespace kx
