#pragma once
// What the conversation and reaction caches ask of the object cache
// (Registry::objectCache()). Start-up wires the object cache in; until then
// nothing is stored or loaded, and an object counts as stored when the
// records' lookup (CacheLookup) has it.
#include <QCoroTask>
#include <QString>
#include <memory>

namespace kx {

class ObjectModel;

class ObjectCacheAccess {
public:
    virtual ~ObjectCacheAccess();
    // Stores the object; with `notify` announces KeyObjectChanged.
    virtual QCoro::Task<> save(std::shared_ptr<ObjectModel> object, bool notify);
    // Cache first, else the server.
    virtual QCoro::Task<> getLazyObject(QString objectId);
    // From the server.
    virtual QCoro::Task<> serverGet(QString objectId);
    virtual bool isStored(const QString &objectId);
};

} // namespace kx
