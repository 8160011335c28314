// Wiring of the object cache into the store bootstrap, the records' lookup,
// the conversation and reaction caches and the channel's delegate.
#include "models/cache_lookup.h"
#include "models/object_model.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/message_service.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "services/server_link_setup.h"

namespace kx {
namespace {

// Holds no state of its own: both answers are asked of the ObjectService singleton when the
// channel calls, and the rest of the delegate's work stays with the base class.
class CacheDelegate final : public MessageCacheDelegate {
public:
    QCoro::Task<std::shared_ptr<ObjectModel>> cachedObject(QString id) override
    {
        co_return ObjectService::instance().get(id);
    }
    QCoro::Task<bool> existObjectInChatList(QString id) override
    {
        co_return ObjectService::instance().existObjectInChatList(id);
    }
};

} // namespace

WsChannelDelegate &cacheDelegate()
{
    // Built on the first call and kept until the process ends, so the channel can go on using the
    // pointer installServerLink gives it.
    static CacheDelegate delegate;
    return delegate;
}

void installObjectCache()
{
    HiveService::setCache(HiveService::Cache::Object, {[] { return ObjectService::instance().init(); },
                                                       [] { return ObjectService::instance().clear(); }});
    CacheLookup::install(&ObjectService::lookup());
    // The ids are taken by value because a coroutine keeps its by-value parameters for its whole
    // life, so the caller's string may go away during the wait. What the awaited call answers is
    // dropped: these hooks tell that the load has ended, not what it found.
    ConversationService::setObjectHooks(
        {[](QString id) -> QCoro::Task<> { co_await ObjectService::instance().getLazyObject(id); },
         [](QString id) -> QCoro::Task<> { co_await ObjectService::instance().serverGet(id); },
         [](const QString &id) { return ObjectService::instance().exist(id); }});
    ObjectReactionService::setObjectHooks(
        {[](std::shared_ptr<ObjectModel> object, bool notify) -> QCoro::Task<> {
             co_await ObjectService::instance().save(std::move(object), notify);
         },
         [](QString id) -> QCoro::Task<> { co_await ObjectService::instance().getLazyObject(id); }});
}

} // namespace kx
