/*
 * Loads the accounts a person can use, switches the app to one of them and removes the account in
 * use. Loading and switching share switchRequest: the server's answer carries both lists and the
 * account switched to, and the signed-in state in Data is replaced when that account differs from
 * the current one. A takeover has a fixed order: clear Data, set user and token, announce the
 * token, then load settings and stores with it. The lists live in a shared State, which lets a
 * running request outlast its holder.
 */
#include "blocs/account/switch_account_bloc.h"

#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/token_provider.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "providers/api/user_api.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/object_service.h"
#include "spawn.h"

namespace kx {
namespace {

constexpr const char *kUserObjectType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";

// An absent key or a value that is no array gives an empty list, and entries that are not objects
// are skipped, so one bad entry does not lose the others.
QList<std::shared_ptr<ObjectModel>> readAccounts(const Json &data, std::string_view key)
{
    QList<std::shared_ptr<ObjectModel>> out;
    const Json *list = json::find(data, key);
    if (!list || !list->is_array()) return out;
    for (const Json &entry : *list)
        if (entry.is_object()) out.append(ObjectModel::fromJson(entry));
    return out;
}

// A settings map sent as a map or as JSON text; null when absent, empty or
// unreadable.
Json settingsMap(const Json &data, std::string_view key)
{
    // Null is the single signal for "no usable settings", so callers need one check. For example
    // {"a":1} and the text "{\"a\":1}" give the same map, while "", "{}" and "[1]" give null.
    const Json *value = json::find(data, key);
    if (!value) return nullptr;
    Json map = *value;
    if (value->is_string()) {
        const std::string text = value->get<std::string>();
        if (text.empty()) return nullptr;
        try {
            map = json::parse(QByteArray::fromStdString(text));
        } catch (const KxException &) {
            return nullptr;
        }
    }
    if (!map.is_object() || map.empty()) return nullptr;
    return map;
}

QCoro::Task<> loadAccessEntities(QString userId)
{
    // A null answer leaves the present list untouched instead of emptying it.
    if (auto list = co_await Registry::instance().objects().loadUserAccessEntityFormServer(userId))
        Data::objectAccessEntityList() = list;
}

QCoro::Task<> loadNotificationConversation()
{
    co_await Registry::instance().conversations().serverGetNotificationConversation();
}

QCoro::Task<> refreshContacts() { co_await Registry::instance().objects().getLazyContactList(true, true); }

} // namespace

SwitchAccountBloc::SwitchAccountBloc() = default;

SwitchAccountBloc::~SwitchAccountBloc() { dispose(); }

void SwitchAccountBloc::dispose() { m_state->loading.close(); }

QList<std::shared_ptr<ObjectModel>> SwitchAccountBloc::owningAccounts() const
{
    return m_state->owned.value_or(QList<std::shared_ptr<ObjectModel>>());
}

QList<std::shared_ptr<ObjectModel>> SwitchAccountBloc::sharedAccounts() const
{
    return m_state->shared.value_or(QList<std::shared_ptr<ObjectModel>>());
}

QCoro::Task<> SwitchAccountBloc::loadSwitchEnabledAccount()
{
    const std::shared_ptr<State> state = m_state;
    // Loading is announced just while no list is held, which is the first time or after a switch
    // has reset it. A later refresh keeps the old lists on show.
    if (!state->owned) state->addIfOpen(true);
    const auto user = Data::user();
    // A named value: a temporary argument to a co_await'ed call is destroyed
    // twice by this compiler.
    const QString userId = user ? user->objectID : QString();
    // Asking for the account already in use makes switchRequest refresh the lists and stop before
    // the takeover.
    co_await switchRequest(state, userId);
    state->addIfOpen(false);
}

QCoro::Task<> SwitchAccountBloc::switchAccount(QString accountId) { co_await switchRequest(m_state, accountId); }

QCoro::Task<> SwitchAccountBloc::switchRequest(std::shared_ptr<State> state, QString accountId)
{
    const APIResult result = co_await UserAPI::instance().switchAccountRequest(accountId);
    // Set before the success check, so a failed request also counts as loaded and leaves both
    // lists empty.
    state->owned = QList<std::shared_ptr<ObjectModel>>();
    state->shared = QList<std::shared_ptr<ObjectModel>>();
    if (!result.success) co_return;
    state->owned = readAccounts(result.data, "OwningAccounts");
    state->shared = readAccounts(result.data, "SharedAccounts");
    if (const Json *own = json::find(result.data, "AuthAccount"); own && own->is_object())
        state->authAccount = ObjectModel::fromJson(*own);
    const Json *switchedMap = json::find(result.data, "SwitchedAccount");
    // Without the switched account there is nobody to take over, so this ends before any signed-in
    // state is touched.
    if (!switchedMap || !switchedMap->is_object()) {
        state->addIfOpen(false);
        AlertHelper::showError(QString::fromLatin1(kCannotLoadUser));
        co_return;
    }
    const auto switched = ObjectModel::fromJson(*switchedMap);
    co_await Registry::instance().objects().save(switched);
    const auto current = Data::user();
    // Same account: the lists are fresh and the object is cached, so token, user and settings stay
    // as they are.
    if (current && switched->objectID == current->objectID) co_return;

    // Another account takes over the signed-in state; the identity's user id
    // stays the person's own, and the next start opens that account again.
    Data::clear();
    Data::setUser(switched);
    const Json *token = json::find(result.data, "SwitchedAuthToken");
    // The token must be in place before tokenChanged and before the requests further down, which
    // are to run as the new account.
    Data::authInfo()->token = token ? json::asText(*token) : QString();
    TokenProvider::instance().tokenChanged();
    const Json settings = settingsMap(result.data, "SwitchedAccSettings");
    // Settings sent along with the answer save a request; otherwise they are fetched with the new
    // token.
    if (settings.is_null()) {
        co_await Registry::instance().applicationService().loadUserSettingFromServer();
    } else {
        const UserSetting read = UserSetting::fromJson(settings);
        Data::setUserSettings(std::make_shared<UserSetting>(read));
        Registry::instance().applicationService().setUserSettings(read);
    }
    Registry::instance().channel().sendWelcomeMsg();
    co_await HiveService::initService();
    co_await DataHelper::loadDataAfterSignIn(std::nullopt, true);
    // Makes the next load count as a first one again, so that it announces loading.
    state->owned.reset();
}

QCoro::Task<APIResult> SwitchAccountBloc::removeAccount(bool isMainAccount)
{
    APIResult result = co_await UserAPI::instance().removeAccountRequest();
    // After removing the person's own account there is no other to return to, so the caller gets
    // the plain result and handles what follows.
    if (isMainAccount || !result.success) co_return result;

    const Json *token = json::find(result.data, "AuthToken");
    const QString authToken = token ? json::asText(*token) : QString();
    // Checked before Data::clear, so that a missing token leaves the present state whole.
    if (authToken.isEmpty()) {
        // Without a token the own account cannot take over: nothing changes here.
        APIResult failed = APIResult::failure(QString::fromLatin1(kNoAuthToken) + json::asText(result.data));
        failed.data = result.data;
        co_return failed;
    }
    Data::clear();
    Data::authInfo()->token = authToken;
    ApplicationService &application = Registry::instance().applicationService();
    // Stored before the loads below, so the restored identity is already saved if one of them does
    // not finish.
    co_await application.saveAuthInfo(*Data::authInfo());
    TokenProvider::instance().tokenChanged();

    // A copy, so the id and names used after the co_awaits do not depend on Data staying
    // unchanged.
    const AuthInfo auth = *Data::authInfo();
    auto user = co_await Registry::instance().objects().getLazyObject(auth.uid, true);
    // If the own account cannot be loaded, a minimal user is built from the stored identity, so
    // Data still gets a user.
    if (!user) {
        user = std::make_shared<ObjectModel>(auth.uid, QString(), QString::fromLatin1(kUserObjectType), QString(),
                                             QString());
        user->name = auth.name;
        user->kavendrixId = auth.kavendrixId;
    }
    Data::setUser(user);
    const Json settings = settingsMap(result.data, "Settings");
    if (!settings.is_null()) Data::setUserSettings(std::make_shared<UserSetting>(UserSetting::fromJson(settings)));

    Registry::instance().channel().sendWelcomeMsg();
    spawn(GeneralAPI::instance().updateNotificationToken());
    co_await HiveService::initService();
    co_await Registry::instance().applicationService().loadUserSettingFromServer();
    co_await Registry::instance().applicationService().checkNewMoment();
    // These three run on their own, and the caller gets the result without waiting for them.
    spawn(loadAccessEntities(auth.uid));
    spawn(loadNotificationConversation());
    spawn(refreshContacts());
    co_return result;
}

} // namespace kx
