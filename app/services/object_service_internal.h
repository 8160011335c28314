#pragma once
// Shared by the two halves of the object cache (objects; lists and views).
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "platform/box.h"
#include "services/object_service.h"

namespace kx {

struct ObjectService::Boxes {
    std::shared_ptr<Box<ObjectModel>> objects;
    std::shared_ptr<Box<ObjectList>> lists;
    std::shared_ptr<Box<ObjectViewInfo>> views;
    std::shared_ptr<Box<Json>> nickNames; // object id -> nick name text

    bool objectsOpen() const { return objects && objects->isOpen(); }
    bool listsOpen() const { return lists && lists->isOpen(); }
    bool viewsOpen() const { return views && views->isOpen(); }
    bool nickNamesOpen() const { return nickNames && nickNames->isOpen(); }
};

namespace objectcache {

// The value under `key` of an answer map; nullptr when missing or null.
const Json *entry(const Json &data, const char *key);
// "[a, b]"
QString idsText(const QStringList &ids);
// One error line: `head` + "failed => " + the answer's data.
void logFailure(const QString &head, const Json &data);

} // namespace objectcache
} // namespace kx
