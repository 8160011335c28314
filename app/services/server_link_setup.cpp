#include "services/server_link_setup.h"

#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/ws/ws_channel.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "models/cache_lookup.h"
#include "models/object_model.h"

namespace kx {
namespace {

class RestOps : public WsRestOps {
public:
    QCoro::Task<bool> sendMessages(QString token, Json maps) override
    {
        const APIResult result = co_await ChatAPI().sendMessages(token, std::move(maps));
        co_return result.success;
    }

    QCoro::Task<Json> uploadFile(QString localPath, QString conversationId, QString receiverId) override
    {
        UploadOptions options;
        options.conversationID = conversationId;
        options.receiverID = receiverId;
        co_return co_await FileAPI::instance().uploadLocalFile(localPath, options);
    }

    // The request carries the current token, the one the channel passes.
    void deleteFiles(QString, Json fileIds) override
    {
        QStringList ids;
        if (fileIds.is_array())
            for (const auto &id : fileIds)
                if (id.is_string()) ids << qs(id.get<std::string>());
        if (ids.isEmpty()) return;
        // Not waited for: the channel goes on with its drain.
        [](QStringList ids) -> QCoro::Task<> {
            try {
                co_await FileAPI::instance().deleteFileRequest(ids);
            } catch (...) {
                // The request reports its own failures; nothing is left to do.
            }
        }(ids);
    }
};

// The message caches' delegate, answering the object questions from the object cache.
class CacheDelegate : public MessageCacheDelegate {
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

// The object cache behind the records' lookups and the conversation cache.
void installObjectCache()
{
    HiveService::setCache(HiveService::Cache::Object,
                          {[] { return ObjectService::instance().init(); },
                           [] { return ObjectService::instance().clear(); }});
    CacheLookup::install(&ObjectService::lookup());
    ConversationService::setObjectHooks(
        {[](QString id) -> QCoro::Task<> { co_await ObjectService::instance().getLazyObject(id); },
         [](QString id) -> QCoro::Task<> { co_await ObjectService::instance().serverGet(id); },
         [](const QString &id) { return ObjectService::instance().exist(id); }});
}

void installServerLink()
{
    static bool installed = false;
    if (installed) return;
    installed = true;

    HiveService::setCache(HiveService::Cache::Message,
                          {[] { return MessageService::instance().init(); },
                           [] { return MessageService::instance().clear(); }});
    HiveService::setCache(HiveService::Cache::Conversation,
                          {[] { return ConversationService::instance().init(); },
                           [] { return ConversationService::instance().clear(); }});

    installObjectCache();

    static CacheDelegate delegate;
    static RestOps restOps;
    WsChannel::instance().setDelegate(&delegate);
    WsChannel::instance().setRestOps(&restOps);
}

} // namespace kx
