/*
 * Builds the links between the channel, the store and the services in one pass, run by
 * installServerLink. The keyring store and the application hooks come first, then the init and
 * clear entries that HiveService gets for the caches, and last the channel's delegate, REST
 * operations and event dispatcher. The lambdas look up their service singletons when they run, not
 * when they are registered. Objects handed over by pointer are function-local statics, so the
 * receivers can keep those pointers until the process ends.
 */
#include "services/server_link_setup.h"

#include "blocs/application/app_hooks.h"
#include "helpers/data_helper.h"
#include "models/auth_info.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/ws/ws_channel.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/image_service.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "services/object_reaction_service.h"
#include "services/secret_store.h"
#include "spawn.h"

namespace kx {
namespace {

class RestOps : public WsRestOps {
public:
    QCoro::Task<bool> sendMessages(QString token, Json maps) override
    {
        // The temporary ChatAPI lives until the whole awaited expression is done, so it is still
        // there while the request is under way. The channel learns success or failure but not the
        // reason.
        const APIResult result = co_await ChatAPI().sendMessages(token, std::move(maps));
        co_return result.success;
    }

    QCoro::Task<Json> uploadFile(QString localPath, QString conversationId, QString receiverId) override
    {
        // The two ids are the fields set here; the other upload options keep their defaults.
        UploadOptions options;
        options.conversationID = conversationId;
        options.receiverID = receiverId;
        co_return co_await FileAPI::instance().uploadLocalFile(localPath, options);
    }

    // The request carries the current token, the one the channel passes.
    void deleteFiles(QString, Json fileIds) override
    {
        // Entries that are not texts are skipped: ["a", 7, null] asks for the deletion of "a"
        // alone. A value that is not an array leaves the list empty, and then no request is made.
        QStringList ids;
        if (fileIds.is_array())
            for (const auto &id : fileIds)
                if (id.is_string()) ids << qs(id.get<std::string>());
        if (ids.isEmpty()) return;
        // Not waited for: the channel goes on with its drain. The request
        // reports its own failures.
        spawn(FileAPI::instance().deleteFileRequest(ids));
    }
};

// The sign-out and start-up entries the application service answers; an
// entry someone else filled stays as it is.
void installApplicationHooks()
{
    AppHooks &h = AppHooks::instance();
    // An entry is tested before it is filled, so whoever wants a different handler has to set it
    // before installServerLink runs.
    if (!h.setAppLanguage)
        h.setAppLanguage = [](QString language) -> QCoro::Task<> {
            // A plain call without a wait; the co_return below makes the lambda a coroutine, which
            // gives it the Task<> the hook has to return.
            ApplicationService::instance().setAppLanguage(language);
            co_return;
        };
    if (!h.setUserAgreement)
        h.setUserAgreement = []() -> QCoro::Task<> {
            ApplicationService::instance().setUserAgreement();
            co_return;
        };
    if (!h.clearApplicationData)
        h.clearApplicationData = []() -> QCoro::Task<> {
            // The previews are cleared after the application data is done, and not at all if that
            // step throws.
            co_await ApplicationService::instance().clear();
            // Link previews are shared by every account of the device.
            co_await ImageService::instance().clearPreviews();
        };
    if (!h.loadAuthenticateDataFromLocal)
        h.loadAuthenticateDataFromLocal = [] { return ApplicationService::instance().loadAuthenticateDataFromLocal(); };
    if (!h.touchIdPinLockScreen)
        h.touchIdPinLockScreen = [] { return ApplicationService::instance().getTouchIDPinLockScreen(); };
    if (!h.setTouchIDPinLockScreen)
        h.setTouchIDPinLockScreen = [](bool on) { ApplicationService::instance().setTouchIDPinLockScreen(on); };
}

// The application state holder reaches the data helper's sign-in steps
// through these.
void installDataHelperHooks()
{
    auto &h = AppHooks::instance();
    if (!h.loadDataAfterSignIn) h.loadDataAfterSignIn = [] { return DataHelper::loadDataAfterSignIn(); };
    // Not a coroutine itself: it passes on the helper's own task, so the caller waits on that
    // directly. The strings are the lambda's own copies and can be moved on.
    if (!h.storageAuthenticate)
        h.storageAuthenticate = [](const APIResult &result, QString countryCode, QString phone) {
            return DataHelper::storageAuthenticate(result, std::move(countryCode), std::move(phone));
        };
}

} // namespace

void installServerLink()
{
    static bool installed = false;
    if (installed) return;
    // Set before the work starts, so a further call returns at once and replaces none of the
    // entries below.
    installed = true;

    // SecretStore keeps the bare pointer without owning it, so the store has to be static. Its
    // remembered reachability thus holds for the whole process.
    static KeychainSecretStore keyring;
    SecretStore::install(&keyring);
    installApplicationHooks();
    installDataHelperHooks();

    // The application service's entries and the link previews outlive the
    // store's clear: both have an init only.
    HiveService::setCache(HiveService::Cache::Application, {[] { return ApplicationService::instance().init(); }, {}});
    HiveService::setCache(HiveService::Cache::Image, {[] { return ImageService::instance().init(); }, {}});
    HiveService::setCache(HiveService::Cache::Reaction, {[] { return ObjectReactionService::instance().init(); },
                                                         [] { return ObjectReactionService::instance().clear(); }});
    HiveService::setCache(HiveService::Cache::Message, {[] { return MessageService::instance().init(); },
                                                        [] { return MessageService::instance().clear(); }});
    HiveService::setCache(HiveService::Cache::Conversation, {[] { return ConversationService::instance().init(); },
                                                             [] { return ConversationService::instance().clear(); }});

    // Registers the one cache still absent above, Object, and gives the conversation and reaction
    // services their object hooks. It comes before the channel receives a delegate that asks the
    // object cache.
    installObjectCache();
    static RestOps restOps;
    WsChannel::instance().setDelegate(&cacheDelegate());
    WsChannel::instance().setRestOps(&restOps);
    MessageServerHandler::install();
}

} // namespace kx
