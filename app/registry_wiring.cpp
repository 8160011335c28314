// The real services start-up puts into the registry (Registry::wire): the
#include "spawn.h"
// application service behind the app shell, the message, conversation and
// object caches behind the channel, the server-event dispatch, the REST side
// of the channel's drain, the caches the store opens, the chat screen as the
// navigation knows it, the views' sheets, the records' lookup and the
// server's translations.
#include "blocs/application/app_services.h"
#include "helpers/data_helper.h"
#include "helpers/navigator_history.h"
#include "locale/kx_localization.h"
#include "models/cache_lookup.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "providers/call/call_provider.h"
#include "providers/live_location.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/image_service.h"
#include "services/listen_sharing_intent.h"
#include "services/local_notification.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "services/object_cache_access.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "services/secret_store.h"
#include "views/widget_sheets.h"

namespace kx {
namespace {

class WiredAppServices final : public AppServices {
public:
    void registerSharingIntent() override { ListenSharingIntent::instance().registerReceiver(); }
    void cancelSharingIntent() override { ListenSharingIntent::instance().cancel(); }
    void registerLocalNotification() override { LocalNotification::instance().registerService(); }
    void cancelLocalNotification() override { LocalNotification::instance().cancel(); }
    QCoro::Task<> initializeLocation() override { co_await LiveLocation::instance().initialize(); }
    QCoro::Task<> closeLocation() override
    {
        LiveLocation::instance().close();
        co_return;
    }
    QCoro::Task<> setAppLanguage(QString language) override
    {
        Registry::instance().applicationService().setAppLanguage(language);
        co_return;
    }
    QCoro::Task<> setUserAgreement() override
    {
        Registry::instance().applicationService().setUserAgreement();
        co_return;
    }
    QCoro::Task<> clearApplicationData() override
    {
        co_await Registry::instance().applicationService().clear();
        // Link previews are shared by every account of the device.
        co_await Registry::instance().images().clearPreviews();
    }
    QCoro::Task<> loadAuthenticateDataFromLocal() override
    {
        co_await Registry::instance().applicationService().loadAuthenticateDataFromLocal();
    }
    QCoro::Task<> loadDataAfterSignIn() override { co_await DataHelper::loadDataAfterSignIn(); }
    bool touchIdPinLockScreen() override { return Registry::instance().applicationService().getTouchIDPinLockScreen(); }
    QCoro::Task<> storageAuthenticate(const APIResult &result, QString countryCode, QString phone) override
    {
        co_await DataHelper::storageAuthenticate(result, std::move(countryCode), std::move(phone));
    }
    void setTouchIDPinLockScreen(bool on) override
    {
        Registry::instance().applicationService().setTouchIDPinLockScreen(on);
    }
};

// The message caches, asking the object cache about objects and the chat list.
class WiredChannelCaches final : public MessageChannelCaches {
public:
    QCoro::Task<> callSignal(MessageModel message) override
    {
        co_await CallProvider::instance().listenerMessageClient(std::move(message));
    }
    QCoro::Task<std::shared_ptr<ObjectModel>> cachedObject(QString id) override
    {
        co_return Registry::instance().objects().get(id);
    }
    QCoro::Task<bool> existObjectInChatList(QString id) override
    {
        co_return Registry::instance().objects().existObjectInChatList(id);
    }
};

class WiredServerEvents final : public ServerEventDispatcher {
public:
    QCoro::Task<> handleServerMessageReceived(MessageModel message) override
    {
        return MessageServerHandler::handleServerMessageReceived(std::move(message));
    }
};

class RestOps final : public WsRestOps {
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
        // The request reports its own failures.
        spawn(FileAPI::instance().deleteFileRequest(ids));
    }
};

class WiredObjectCache final : public ObjectCacheAccess {
public:
    QCoro::Task<> save(std::shared_ptr<ObjectModel> object, bool notify) override
    {
        co_await Registry::instance().objects().save(std::move(object), notify);
    }
    QCoro::Task<> getLazyObject(QString id) override { co_await Registry::instance().objects().getLazyObject(id); }
    QCoro::Task<> serverGet(QString id) override { co_await Registry::instance().objects().serverGet(id); }
    bool isStored(const QString &id) override { return Registry::instance().objects().exist(id); }
};

// The chat screen as the navigation knows it: the current route is "/chat",
// and the conversation it shows is the one it names in Data.
class NavigationChatScreen final : public ChatScreenState {
public:
    bool isChatScreen() const override { return NavigatorHistory::instance().isChatScreen(); }
};

// The translations the server holds and the texts it lacks. The answer is
// read under the limits of every REST answer (its size, keys per map).
class ServerLocalization final : public LocalizationSource {
public:
    bool isOnline() override { return KxConnectivity::isOnline(); }
    QCoro::Task<std::optional<Json>> fetchLanguage(QString languageCode) override
    {
        const APIResult result = co_await GeneralAPI::instance().getLanguageRequest(languageCode);
        if (!result.success) co_return std::nullopt;
        co_return result.data;
    }
    void reportMissed(const QString &key, const QString &lang) override
    {
        Registry::instance().channel().sendLanguage(key, lang);
    }
};

// A cache service as the store opens it; `Clears`: the store also empties it
// (the application service's entries and the link previews outlive that).
template <typename Service, Service &(Registry::*service)(), bool Clears>
class ServiceCache final : public StoredCache {
public:
    QCoro::Task<> init() override { co_await (Registry::instance().*service)().init(); }
    QCoro::Task<> clear() override
    {
        if constexpr (Clears) co_await (Registry::instance().*service)().clear();
        co_return;
    }
};

} // namespace

std::array<std::unique_ptr<StoredCache>, 6> makeStoredCaches()
{
    using Cache = HiveService::Cache;
    std::array<std::unique_ptr<StoredCache>, 6> caches;
    caches[size_t(Cache::Application)] =
        std::make_unique<ServiceCache<ApplicationService, &Registry::applicationService, false>>();
    caches[size_t(Cache::Image)] = std::make_unique<ServiceCache<ImageService, &Registry::images, false>>();
    caches[size_t(Cache::Message)] = std::make_unique<ServiceCache<MessageService, &Registry::messages, true>>();
    caches[size_t(Cache::Conversation)] =
        std::make_unique<ServiceCache<ConversationService, &Registry::conversations, true>>();
    caches[size_t(Cache::Reaction)] =
        std::make_unique<ServiceCache<ObjectReactionService, &Registry::reactions, true>>();
    caches[size_t(Cache::Object)] = std::make_unique<ServiceCache<ObjectService, &Registry::objects, true>>();
    return caches;
}

std::unique_ptr<AppServices> makeAppServices() { return std::make_unique<WiredAppServices>(); }
std::unique_ptr<ChannelCaches> makeChannelCaches() { return std::make_unique<WiredChannelCaches>(); }
std::unique_ptr<ServerEventDispatcher> makeServerEvents() { return std::make_unique<WiredServerEvents>(); }
std::unique_ptr<WsRestOps> makeRestOps() { return std::make_unique<RestOps>(); }
std::unique_ptr<ObjectCacheAccess> makeObjectCache() { return std::make_unique<WiredObjectCache>(); }
std::unique_ptr<SecretStore> makeSecretStore() { return std::make_unique<KeychainSecretStore>(); }
std::unique_ptr<ChatScreenState> makeChatScreen() { return std::make_unique<NavigationChatScreen>(); }
std::unique_ptr<ViewSheets> makeSheets() { return std::make_unique<WidgetSheets>(); }
std::unique_ptr<LocalizationSource> makeLocalization() { return std::make_unique<ServerLocalization>(); }
void installLookup() { CacheLookup::install(&ObjectService::lookup()); }

} // namespace kx
