/*
 * Decides which screen an object opens, fetches files into a cache folder per user, and fills or
 * refreshes the account data around sign-in. storageAuthenticate puts the new identity into Data;
 * loadDataAfterSignIn relies on it and starts the follow-up requests. The cache folder is derived
 * from the same identity, so downloads need a known user. Much of the work is spawned, meaning it
 * is still running when the function that started it has returned.
 */
#include "helpers/data_helper.h"
#include "providers/ws/change_bus.h"
#include "registry.h"

#include "blocs/application/application_bloc.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "helpers/file_transfer.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "helpers/storage_helper.h"
#include "helpers/utils.h"
#include "app_shell.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/owner_files.h"
#include "platform/permissions.h"
#include "platform/uuid.h"
#include "platform/view_sheets.h"
#include "providers/api/api_provider.h"
#include "providers/api/api_result.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "spawn.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/object_service.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace kx {
namespace {

// Root-list object ids that stand for a home page.
const std::vector<std::pair<QLatin1String, QLatin1String>> &namedRoutes()
{
    // navigateToViewObjectModel compares these ids with an object's type id. isObjectList repeats
    // the same five, so a change here has to be made there too.
    static const std::vector<std::pair<QLatin1String, QLatin1String>> t = {
        {QLatin1String("9b029bc5-df45-4a65-8ab6-05a1d150097d"), QLatin1String("/moments")},
        {QLatin1String("079c8f6f-d402-49f2-8113-f07dde9b8ca6"), QLatin1String("/links")},
        {QLatin1String("8921ebeb-f5e6-4f42-acee-197294ddccb9"), QLatin1String("/home")},
        {QLatin1String("f094b53f-a823-4734-9723-c643c718896b"), QLatin1String("/templates")},
        {QLatin1String("30f963dc-7c06-4e9c-a573-bb09ef617214"), QLatin1String("/bookmark")},
    };
    return t;
}

QString &fileCacheRoot()
{
    // Empty means the system's cache location is used; see fileCacheFolder.
    static QString root;
    return root;
}

// Ids become folder names: nothing but letters, digits and dashes.
QString folderSafe(const QString &id)
{
    // Dropping dots and slashes keeps an id from naming another folder: "../ab-1" becomes "ab-1".
    // An id without a permitted character gives an empty string, which the caller has to test for.
    QString out;
    for (const QChar c : id)
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) out += c;
    return out;
}

QString dataHelperTranslated(const QString &key) { return KxLocalization::transGlobal(key); }

// Downloads a server file into the user's file cache with the signed-in
// request; opens the copy unless its name is suspicious. The address holds
// the token: it goes into the request only, never into a log, a toast or a
// path.
QCoro::Task<> downloadAndOpen(QString fileId, QString name)
{
    const QString folder = DataHelper::fileCacheFolder();
    if (!ownerfiles::makeFolder(folder)) {
        AlertHelper::showError(dataHelperTranslated(QStringLiteral("Cannot save the file")));
        co_return;
    }

    const QString path = FileHelper::uniqueFilePath(folder, name);
    // QSaveFile writes to a temporary file and puts it under the final name only on commit, so a
    // broken transfer leaves no partial file there. The permissions are set before the first byte
    // arrives.
    QSaveFile out(path);
    // A download is data, never a program, and kept in the app's own folder: the owner's alone.
    if (path.isEmpty() || !out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerfiles::kFileMode)) {
        AlertHelper::showError(dataHelperTranslated(QStringLiteral("Cannot save the file")));
        co_return;
    }
    // Named, not temporaries of the awaited call (g++ 12 destroys those twice).
    const QUrl address(FileAPI::instance().getFileUrl(fileId));
    const std::function<void(qint64, qint64)> noProgress;
    const FileTransferResult result = co_await transferToFile(APIProvider::network(), address, out, noProgress);
    if (!result.ok) {
        // Discards what has arrived so far. The log line gets the status only.
        out.cancelWriting();
        Utils::logError(QStringLiteral("openFileObject: download failed, status %1").arg(result.status));
        AlertHelper::showError(dataHelperTranslated(QStringLiteral("Download failed")));
        co_return;
    }
    // Commit can still fail after a complete transfer. The file exists under its final name only
    // once this succeeds, so the checks and the opening come after it.
    if (!out.commit()) {
        AlertHelper::showError(dataHelperTranslated(QStringLiteral("Cannot save the file")));
        co_return;
    }

    // Two tests on two names: the one the object came with, and the path chosen for the copy,
    // which may differ from it. Failing either keeps the file and only reports where it was saved.
    if (FileHelper::isHostileFileName(name) || !Launcher::isOpenableLocalFile(path)) {
        AlertHelper::showWarning(dataHelperTranslated(QStringLiteral("The file was saved but not opened"))
                                 + QStringLiteral(": ") + QFileInfo(path).fileName());
        co_return;
    }
    // Asked after saving, so a refusal leaves the copy in the cache and ends without a message.
    const PermissionStatus permission = co_await Registry::instance().permissions().request(DevicePermission::Storage);
    if (permission != PermissionStatus::Granted) co_return;
    if (!Registry::instance().launcher().openLocalFile(path))
        AlertHelper::showError(dataHelperTranslated(QStringLiteral("Cannot open the file")));
}

bool isChatKind(const QString &type)
{
    // The types that open in the chat screen instead of an object view.
    return type == ObjectTypes::ChatP2P || type == ObjectTypes::Group || type == ObjectTypes::Channel
           || type == ObjectTypes::ChatTemplate;
}

QCoro::Task<> notificationConversation()
{
    co_await Registry::instance().conversations().serverGetNotificationConversation();
}

// The own user object fresh from the server becomes Data's user; avatars
// and object views redraw.
QCoro::Task<> refreshUser(QString uid)
{
    auto user = co_await Registry::instance().objects().getLazyObject(uid, true);
    // Without an answer the present user stays. Otherwise Data is updated before the two
    // notifications, so listeners reading it see the new object.
    if (!user) co_return;
    Data::setUser(user);
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, user);
    Registry::instance().bus().notifyAvatarChanged(user);
}

QCoro::Task<> loadAccessEntities(QString userId)
{
    // A null answer keeps the list already held.
    if (auto list = co_await Registry::instance().objects().loadUserAccessEntityFormServer(userId))
        Data::objectAccessEntityList() = list;
}

} // namespace

// --- names and navigation ---

QString DataHelper::getDisplayName(const QString &id, const QString &typeId, const QString &fallback)
{
    QString text;
    // Only these two types take their title from a conversation; others, channels included, are
    // looked up as objects. An unknown id leaves the text empty, and the fallback is returned.
    if (typeId == ObjectTypes::ChatP2P || typeId == ObjectTypes::Group) {
        if (auto conversation = Registry::instance().conversations().getById(id)) text = conversation->getTitle();
    } else {
        text = Registry::instance().objects().getObjectDisplayName(id);
    }
    return text.isEmpty() ? fallback : text;
}

// The tests run in a fixed order: chat kinds, types with a page of their own, files, the user's
// own profile, and finally the general object view. An object that fits several is handled by the
// first.
QCoro::Task<> DataHelper::navigateToViewObjectModel(QWidget *context, std::shared_ptr<ObjectModel> object, bool replace)
{
    if (!object) co_return;
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) co_return;
    const QString &type = object->objectTypeID;

    if (isChatKind(type)) {
        // A chat opened from within a chat takes its place.
        const RoutePtr current = Routes::routeOf(navigator, context);
        if ((current && current->name() == QLatin1String("/chat")) || NavigatorHistory::instance().anyRoute())
            replace = true;
        ChatScreenArgs args;
        args.conversationID = object->objectID;
        co_await Routes::open(navigator, Routes::chatRoute(args), replace);
        co_return;
    }
    QString named;
    for (const auto &[id, route] : namedRoutes())
        if (type == id) named = route;
    if (named.isEmpty() && type == ObjectTypes::File) {
        // Only starts the player or the download, so this task completes at once, and `replace`
        // has no effect for files.
        openFileObject(context, object);
        co_return;
    }
    // Someone else's user object does not match and goes on to the object view below.
    if (named.isEmpty() && type == ObjectTypes::User && object->isMyProfile()) named = QStringLiteral("/profile");
    if (!named.isEmpty()) {
        if (replace)
            co_await navigator->pushReplacementNamed(named);
        else
            co_await navigator->pushNamed(named);
        co_return;
    }
    // The view type is handed over for user objects only; for other types the route gets none,
    // even if the object has one.
    const std::optional<QString> viewType = type == ObjectTypes::User ? object->viewTypeID : std::nullopt;
    co_await Routes::open(navigator, Routes::objectViewRoute(object->objectID, viewType), replace);
}

void DataHelper::openFileObject(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    if (!object) return;
    // The name alone decides. A video goes to the player route by its id and is not downloaded
    // here; without a navigator nothing happens.
    if (FileHelper::isVideo(object->name)) {
        if (Navigator *navigator = Registry::instance().navigatorOf(context)) {
            spawn(navigator, Routes::open(navigator, Routes::videoPlayerRoute(object->name, object->objectID)));
        }
        return;
    }
    spawn(downloadAndOpen(object->objectID, object->name));
}

void DataHelper::navigateToViewFullObjectAvatar(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    // Both an unset and an empty avatar id mean there is no picture to show.
    if (!object || !object->avatarID || object->avatarID->isEmpty()) return;
    // Icon avatars are drawn, not loaded.
    if (object->avatarIcon && !object->avatarIcon->isEmpty()) return;
    Registry::instance().sheets().showFullAvatar(context, std::move(object));
}

bool DataHelper::isContact(const ObjectModel &object)
{
    // Compares by id, so a separate copy of the same person is found. The list may hold null
    // entries.
    for (const auto &contact : Data::contactList())
        if (contact && contact->objectID == object.objectID) return true;
    return false;
}

bool DataHelper::isObjectList(const ObjectModel &object)
{
    // The profile type and the five ids of namedRoutes(), compared with the object's type id.
    static const QStringList types{QString(ObjectTypes::Profile),
                                   QStringLiteral("9b029bc5-df45-4a65-8ab6-05a1d150097d"),
                                   QStringLiteral("079c8f6f-d402-49f2-8113-f07dde9b8ca6"),
                                   QStringLiteral("8921ebeb-f5e6-4f42-acee-197294ddccb9"),
                                   QStringLiteral("30f963dc-7c06-4e9c-a573-bb09ef617214"),
                                   QStringLiteral("f094b53f-a823-4734-9723-c643c718896b")};
    return types.contains(object.objectTypeID);
}

// --- signing out ---

void DataHelper::exitApp(QWidget *context, bool isMainAccount)
{
    ApplicationBloc *bloc = Registry::instance().shell().applicationBloc();
    // The signing out itself is left to the bloc; without one the request is dropped.
    if (!bloc) return;
    ApplicationSignOutEvent event;
    event.isMainAccount = isMainAccount;
    event.context = context;
    bloc->add(event);
}

QCoro::Task<> DataHelper::showExitDialog(QWidget *context)
{
    // The dialog can stay open for any length of time, and the widget may be destroyed meanwhile.
    QPointer<QWidget> guard(context);
    const auto answer =
        co_await AlertHelper::showDialogConfirm(context, KxLocalization::trans(context, QStringLiteral("exit")),
                                                KxLocalization::trans(context, QStringLiteral("confirm_exit_message")));
    // Dismissing the dialog gives no value and counts as no. A widget that is gone cancels the
    // exit as well.
    if (answer.value_or(false) && guard) exitApp(guard, false);
}

// --- sign-in data ---

QCoro::Task<> DataHelper::loadDataAfterSignIn(std::optional<bool> isNewUser, std::optional<bool> isWitchAccount)
{
    if (!Data::authInfo()->isAuthToken() || !KxConnectivity::isOnline()) co_return;
    try {
        spawn(GeneralAPI::instance().updateNotificationToken());
        // The one step waited for here; the spawned ones run on by themselves, and their results
        // are not seen by this function.
        co_await Registry::instance().applicationService().loadUserSettingFromServer();
        // Looked up after the wait, not held across it.
        ApplicationService &application = Registry::instance().applicationService();
        // A new account only needs its notification conversation; the steps below are skipped.
        if (isNewUser.value_or(false)) {
            spawn(notificationConversation());
            co_return;
        }
        if (!isWitchAccount) spawn(refreshUser(Data::authInfo()->uid));
        const auto user = Data::user();
        if (!user || user->objectID.isEmpty()) co_return;
        Data::syncedStatus().clear();
        // Copied before saving, so the stored sign-in record carries the user's present name and
        // description.
        Data::authInfo()->name = user->name;
        Data::authInfo()->headline = user->description;
        spawn(application.saveAuthInfo(*Data::authInfo()));
        spawn(loadAccessEntities(user->objectID));
        spawn(application.checkNewMoment());
        spawn(Registry::instance().objects().getLazyContactList(true, true));
        spawn(notificationConversation());
    } catch (const KxException &) {
        // Passed on for the caller to handle, while other standard exceptions end in a toast
        // below. This handler has to stay first, or the general one could take its exceptions.
        throw;
    } catch (const std::exception &e) {
        AlertHelper::showError(QStringLiteral("Load data error : ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> DataHelper::storageAuthenticate(APIResult result, QString countryCode, QString phone)
{
    // Gives an empty string when the answer is not an object or lacks the key, so the fields below
    // can be filled without separate checks.
    auto text = [&](const char *key) -> QString {
        if (!result.data.is_object()) return {};
        const auto it = result.data.find(key);
        return it == result.data.end() ? QString() : json::asText(*it);
    };
    const QString userId = text("UserID");
    const QString token = text("AuthToken");

    auto info = std::make_shared<AuthInfo>();
    info->name = text("Name");
    info->phone = phone;
    info->countryCode = countryCode;
    info->uid = userId;
    info->kavendrixId = text("KavendrixId");
    // The one token of the answer fills both fields.
    info->tokenSignIn = token;
    info->token = token;
    // Installed before the saves start, so code reading Data meanwhile sees the new account. It is
    // a new object: whoever still holds the former pointer keeps the former values.
    Data::authInfo() = info;
    ApplicationService &application = Registry::instance().applicationService();
    spawn(application.saveAuthInfo(*info));

    // A provisional user made from the answer alone; refreshUser can later exchange it for the
    // server's full object.
    auto user = std::make_shared<ObjectModel>(userId, QString(), QString(ObjectTypes::User), QString(), QString());
    user->name = info->name;
    user->kavendrixId = info->kavendrixId;
    Data::setUser(user);
    spawn(application.saveUserAuthenticate(*user));
    // Nothing is awaited above, so this statement is what makes the function a coroutine. Both
    // saves may still be running when it completes.
    co_return;
}

// --- device id ---

QCoro::Task<QString> DataHelper::getRefererDeviceId()
{
    const QString stored = co_await StorageHelper::get(StorageHelper::kUniqueDeviceId);
    if (!stored.isEmpty()) co_return stored;
    const QString id = uuid::v4().toLower();
    // Saved without waiting: the caller can use the id before it has been written.
    spawn(StorageHelper::set(id));
    co_return id;
}

QCoro::Task<> DataHelper::resetRefererDeviceId() { co_await StorageHelper::remove(); }

// --- file cache ---

QString DataHelper::fileCacheFolder()
{
    // The user object's id comes first, then the sign-in record's. If neither leaves a usable name
    // the result is empty, and there is no folder to use. With the root "/tmp/c" and the user
    // "u-1" it is "/tmp/c/u-1"; without a root it is "files/u-1" under the system's cache
    // location. The path is only composed here; downloadAndOpen creates the folder.
    QString user = Data::user() ? folderSafe(Data::user()->objectID) : QString();
    if (user.isEmpty()) user = folderSafe(Data::authInfo()->uid);
    if (user.isEmpty()) return {};
    QString root = fileCacheRoot();
    if (root.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (cache.isEmpty()) return {};
        root = QDir(cache).filePath(QStringLiteral("files"));
    }
    return QDir(root).filePath(user);
}

// Takes effect from the next fileCacheFolder call, as the path is worked out each time; files
// already saved are not moved. An empty root brings back the default.
void DataHelper::setFileCacheRoot(const QString &root) { fileCacheRoot() = root; }

} // namespace kx
