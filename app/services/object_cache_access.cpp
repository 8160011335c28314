/*
 * Answers for when no real object cache is wired in: the three coroutines finish without touching
 * their arguments, while isStored() counts a CacheLookup hit as stored.
 */
#include "services/object_cache_access.h"

#include "models/cache_lookup.h"
#include "models/object_model.h"

namespace kx {

ObjectCacheAccess::~ObjectCacheAccess() = default;
QCoro::Task<> ObjectCacheAccess::save(std::shared_ptr<ObjectModel>, bool) { co_return; }
QCoro::Task<> ObjectCacheAccess::getLazyObject(QString) { co_return; }
QCoro::Task<> ObjectCacheAccess::serverGet(QString) { co_return; }
bool ObjectCacheAccess::isStored(const QString &id) { return CacheLookup::current().object(id) != nullptr; }

} // namespace kx
