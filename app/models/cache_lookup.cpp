/*
 * Keeps one process-wide pointer to the cache in use and answers through a base-class instance
 * while it is null, so callers of current() need no null check.
 */
#include "models/cache_lookup.h"

#include "models/conversation_model.h"
#include "models/object_model.h"

namespace kx {
namespace {
CacheLookup *installed = nullptr;
}

CacheLookup::~CacheLookup() = default;

std::shared_ptr<ObjectModel> CacheLookup::object(const QString &) { return nullptr; }
std::shared_ptr<ConversationModel> CacheLookup::conversation(const QString &) { return nullptr; }
QString CacheLookup::nickName(const QString &) { return {}; }

CacheLookup &CacheLookup::current()
{
    static CacheLookup none;
    return installed ? *installed : none;
}

// current() hands this object out by reference, so it must stay alive while installed; call
// reset() before destroying it.
void CacheLookup::install(CacheLookup *lookup) { installed = lookup; }

QString lookupDisplayName(const QString &id, const QString &typeId, const QString &fallback)
{
    QString text;
    if (typeId == ObjectTypes::ChatP2P || typeId == ObjectTypes::Group) {
        // getTitle() may also fill the cached conversation's own empty title.
        if (auto conversation = CacheLookup::current().conversation(id)) text = conversation->getTitle();
    } else {
        text = CacheLookup::current().nickName(id);
    }
    return text.isEmpty() ? fallback : text;
}

} // namespace kx
