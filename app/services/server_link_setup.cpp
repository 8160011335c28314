#include "services/server_link_setup.h"

#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/ws/ws_channel.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/message_service.h"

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

} // namespace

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
    static RestOps restOps;
    WsChannel::instance().setDelegate(&cacheDelegate());
    WsChannel::instance().setRestOps(&restOps);
}

} // namespace kx
