/*
 * Converts object views between a server form, which embeds whole objects, and a stored form,
 * which keeps only their ids. Reading the stored form resolves those ids through the current
 * CacheLookup, so its result depends on what the cache holds at that moment. The edit test also
 * goes through that cache before it falls back to the access role. The link record at the end
 * holds no object pointers and is written under the same keys it is read from.
 */
#include "models/object_view_info.h"

#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/model_json.h"
#include "models/object_model.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

namespace {

// Gives null when the key yields no map, which is what makes the owner and the parent optional
// while "Object" is required.
std::shared_ptr<ObjectModel> optionalObject(const Json &map, std::string_view key)
{
    if (auto m = modeljson::optMap(map, key)) return ObjectModel::fromJson(std::move(*m));
    return nullptr;
}

// An empty id stands for "no object" in the stored form, so it gives null without a lookup.
std::shared_ptr<ObjectModel> cached(const QString &id)
{
    if (id.isEmpty()) return nullptr;
    return CacheLookup::current().object(id);
}

} // namespace

ObjectViewInfo ObjectViewInfo::fromJson(const QString &viewObjectID, const QString &viewTypeID, const Json &map)
{
    requireObject(map, "object view");
    ObjectViewInfo v;
    v.viewObjectID = viewObjectID;
    v.viewTypeID = viewTypeID;
    if (!has(map, "Object")) throw KxException(QStringLiteral("object view without \"Object\""));
    v.object = ObjectModel::fromJson(readMap(map, "Object"));
    v.ownerObject = optionalObject(map, "OwnerObject");
    v.parentObject = optionalObject(map, "ParentObject");
    const Json subObjects = readMap(map, "SubObjects");
    // Only the values are kept: the keys of "SubObjects" are dropped and the list follows the
    // map's iteration order. One value that is not an object throws and so rejects the whole view.
    for (auto it = subObjects.begin(); it != subObjects.end(); ++it) {
        if (!it.value().is_object()) throw JsonTypeError("SubObjects", "map of objects", it.value());
        v.subObjects.append(ObjectModel::fromJson(it.value()));
    }
    v.objectView = modeljson::optMap(map, "ObjectView");
    v.accessRole = optString(map, "AccessRole");
    return v;
}

// An object, owner or parent that the cache does not hold stays a null pointer, whereas such a
// sub-object is left out of the list. With stored ids a, b, c and only a and c cached, subObjects
// has two entries.
ObjectViewInfo ObjectViewInfo::fromHiveJson(const Json &map)
{
    requireObject(map, "stored object view");
    ObjectViewInfo v;
    v.viewObjectID = readString(map, "ViewObjectID");
    v.viewTypeID = readString(map, "ViewTypeID");
    v.object = cached(readString(map, "ProfileObjectID"));
    v.ownerObject = cached(readString(map, "ObjectOwnerID"));
    v.parentObject = cached(readString(map, "ParentObjectID"));
    v.objectView = modeljson::optMap(map, "ObjectView");
    v.accessRole = optString(map, "AccessRole");
    for (const QString &id : readStringList(map, "SubObjectIDs"))
        if (auto o = cached(id)) v.subObjects.append(o);
    return v;
}

Json ObjectViewInfo::toJson() const
{
    Json j = Json::object();
    j["ViewObjectID"] = ss(viewObjectID);
    // Without an object the viewed id is written instead, so fromHiveJson still has an id to look
    // up under "ProfileObjectID".
    j["ProfileObjectID"] = ss(object ? object->objectID : viewObjectID);
    j["ViewTypeID"] = ss(viewTypeID);
    j["ObjectOwnerID"] = ss(ownerObject ? ownerObject->objectID : QString());
    j["ParentObjectID"] = ss(parentObject ? parentObject->objectID : QString());
    Json ids = Json::array();
    for (const auto &o : subObjects) ids.push_back(ss(o->objectID));
    j["SubObjectIDs"] = std::move(ids);
    j["ObjectView"] = modeljson::toJson(objectView);
    j["AccessRole"] = modeljson::toJson(accessRole);
    return j;
}

// Ownership is tested first and needs no access role. If the viewed object is not cached, the
// owner cannot be recognised and the role alone decides. The role is compared in lower case, so
// "Admin" passes; a missing role or another text gives false.
bool ObjectViewInfo::isEditable() const
{
    auto viewed = cached(viewObjectID);
    if (viewed && viewed->objectOwnerID == Data::user()->objectID) return true;
    if (!accessRole) return false;
    const QString role = accessRole->toLower();
    return role == QLatin1String("admin") || role == QLatin1String("editor");
}

// Matches by id and not by pointer, so separate copies of the same object are removed too. Null
// entries in the given list are skipped, and an empty list removes nothing.
void ObjectViewInfo::removeSubObjects(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    subObjects.removeIf([&](const std::shared_ptr<ObjectModel> &sub) {
        for (const auto &gone : objects)
            if (gone && gone->objectID == sub->objectID) return true;
        return false;
    });
}

ObjectInfoModel ObjectInfoModel::fromJson(const Json &map)
{
    requireObject(map, "object info");
    ObjectInfoModel m;
    m.destObjectID = readString(map, "DestObjectID");
    m.objectID = readString(map, "ObjectID");
    m.objectTypeID = readString(map, "ObjectTypeID");
    m.objectOwnerID = readString(map, "ObjectOwnerID");
    m.name = readString(map, "Name");
    m.description = readString(map, "Description");
    m.status = readString(map, "Status");
    m.updatedAt = readInt(map, "UpdatedAt");
    m.updatedBy = readString(map, "UpdatedBy");
    m.state = modeljson::optMap(map, "State");
    m.objectInfo = modeljson::optMap(map, "ObjectInfo");
    return m;
}

Json ObjectInfoModel::toJson() const
{
    Json j = Json::object();
    j["DestObjectID"] = ss(destObjectID);
    j["ObjectID"] = ss(objectID);
    j["ObjectTypeID"] = ss(objectTypeID);
    j["ObjectOwnerID"] = ss(objectOwnerID);
    j["Name"] = ss(name);
    j["Description"] = ss(description);
    j["Status"] = ss(status);
    j["UpdatedAt"] = updatedAt;
    j["UpdatedBy"] = ss(updatedBy);
    j["State"] = modeljson::toJson(state);
    j["ObjectInfo"] = modeljson::toJson(objectInfo);
    return j;
}

QString ObjectInfoModel::toString() const { return dump(toJson()); }

} // namespace kx
