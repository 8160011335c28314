/*
 * Holds the shared state in one heap-allocated State that the static accessors of Data reach
 * through state(). Most accessors return references into it, so callers read and change the
 * members in place; the user, the settings and the contact list are replaced through setters,
 * which store first and then emit from instance(). Some shared objects are created when first
 * asked for. clear() empties selected members, while reset() swaps the whole State. Nothing here
 * takes a lock.
 */
#include "models/data.h"

#include "models/auth_info.h"
#include "models/category_search_hierarchy.h"
#include "models/message_model.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "registry.h"

namespace kx {
namespace {

// Shared pointers start null and are filled by their accessors, so read them through those;
// clear() and setUser() touch the raw members on purpose where null is allowed.
struct State {
    std::shared_ptr<AuthInfo> authInfo;
    std::shared_ptr<ObjectModel> user;
    std::shared_ptr<UserSetting> userSettings;
    QString currentConversation;
    QList<CategorySearchHierarchyEntity> searchCategories;
    // The app starts in front of the user; the first lifecycle change corrects it.
    bool appInForeground = true;
    std::shared_ptr<ObjectAccessEntityList> objectAccessEntityList;
    std::optional<QString> notificationConversationId;
    std::optional<QString> formTemplateConversationId;
    std::optional<QString> savedSearchConversationId;
    std::optional<QString> suggestionSearchConversationId;
    std::optional<ClipboardDataInfo> clipboardData;
    QList<std::shared_ptr<ObjectModel>> contactList;
    QStringList watchedObjectIDs;
    QMap<QString, bool> syncedStatus;
    qint64 newMoments = 0;
    QString refererDeviceId;
    Json resources = Json::object();
};

// Returns the owning pointer itself so that reset() can replace the State. References handed out
// by the accessors dangle after that.
std::unique_ptr<State> &state()
{
    static std::unique_ptr<State> s = std::make_unique<State>();
    return s;
}

} // namespace

void ClipboardDataInfo::clear()
{
    type.clear();
    text.clear();
    // Drops the share in the copied object or message and lets isEmpty() become true.
    value = std::monostate{};
}

Data &Data::instance()
{
    static Data *data = new Data; // lives as long as the process; never torn down with statics
    return *data;
}

WsChannel *Data::webSocket() { return &Registry::instance().channel(); }

// Returns the slot, not a copy: a caller can put another identity in it, and a slot set to null is
// refilled on the next read.
std::shared_ptr<AuthInfo> &Data::authInfo()
{
    auto &p = state()->authInfo;
    if (!p) p = std::make_shared<AuthInfo>();
    return p;
}

const std::shared_ptr<ObjectModel> &Data::user()
{
    auto &p = state()->user;
    if (!p) p = ObjectModel::empty();
    return p;
}

void Data::setUser(std::shared_ptr<ObjectModel> user)
{
    // A fresh copy of the same user that lacks fields keeps the ones known.
    const auto &held = state()->user;
    // Runs before the held user is replaced, since its fields are the source. It is skipped when
    // the same object is set again or when the ids differ, so one account's data does not leak
    // into another's.
    if (user && held && held != user && held->objectID == user->objectID) user->fillGapsFrom(*held);
    state()->user = user ? std::move(user) : ObjectModel::empty();
    // Emitted after the store, so a directly connected slot that calls user() already gets the new
    // object. It fires even when the same object is set again.
    Q_EMIT instance().userChanged(state()->user);
}

const std::shared_ptr<UserSetting> &Data::userSettings()
{
    auto &p = state()->userSettings;
    if (!p) p = std::make_shared<UserSetting>();
    return p;
}

void Data::setUserSettings(std::shared_ptr<UserSetting> settings)
{
    state()->userSettings = settings ? std::move(settings) : std::make_shared<UserSetting>();
    Q_EMIT instance().settingsChanged(state()->userSettings);
}

QString &Data::currentConversation() { return state()->currentConversation; }
QList<CategorySearchHierarchyEntity> &Data::searchCategories() { return state()->searchCategories; }
bool &Data::appInForeground() { return state()->appInForeground; }

std::shared_ptr<ObjectAccessEntityList> &Data::objectAccessEntityList()
{
    auto &p = state()->objectAccessEntityList;
    if (!p) p = std::make_shared<ObjectAccessEntityList>();
    return p;
}

std::optional<QString> &Data::notificationConversationId() { return state()->notificationConversationId; }
std::optional<QString> &Data::formTemplateConversationId() { return state()->formTemplateConversationId; }
std::optional<QString> &Data::savedSearchConversationId() { return state()->savedSearchConversationId; }
std::optional<QString> &Data::suggestionSearchConversationId() { return state()->suggestionSearchConversationId; }

ClipboardDataInfo &Data::clipboardData()
{
    auto &c = state()->clipboardData;
    if (!c) c.emplace();
    return *c;
}

const QList<std::shared_ptr<ObjectModel>> &Data::contactList() { return state()->contactList; }

void Data::setContactList(QList<std::shared_ptr<ObjectModel>> contacts)
{
    state()->contactList = std::move(contacts);
    // Carries no list; receivers fetch it with contactList(), which is already up to date.
    Q_EMIT instance().contactListChanged();
}
QStringList &Data::watchedObjectIDs() { return state()->watchedObjectIDs; }
QMap<QString, bool> &Data::syncedStatus() { return state()->syncedStatus; }
qint64 &Data::newMoments() { return state()->newMoments; }
QString &Data::refererDeviceId() { return state()->refererDeviceId; }
Json &Data::resources() { return state()->resources; }

void Data::clear()
{
    auto &s = *state();
    s.searchCategories.clear();
    // Emptied inside the shared AuthInfo, so other holders of the pointer see it too;
    // isAuthToken() turns false although the uid stays.
    authInfo()->token.clear();
    s.syncedStatus.clear();
    s.notificationConversationId.reset();
    s.formTemplateConversationId.reset();
    s.savedSearchConversationId.reset();
    s.suggestionSearchConversationId.reset();
    s.newMoments = 0;
    // Last, because it emits userChanged: receivers then find the token, the ids and the counters
    // already cleared.
    setUser(nullptr);
}

// Unlike clear(), emits no signal, so connected receivers are not told of the new state.
void Data::reset() { state() = std::make_unique<State>(); }

} // namespace kx
