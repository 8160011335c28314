#pragma once
// Routines almost every screen uses: the display name of an object, opening
// the right screen for an object, an object's avatar full screen, contact
// and list tests, signing out, the first data load after a sign-in, storing
// a fresh identity, and the device id the server knows this installation by.
// Holds no state of its own.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class ObjectModel;
struct APIResult;

class DataHelper {
public:
    // P2P chats and groups: the cached conversation's title; any other kind:
    // the object's stored nick name; `fallback` when that is missing or empty.
    static QString getDisplayName(const QString &id, const QString &typeId, const QString &fallback);

    // Opens the screen of the object's kind: pushed, or in place of the
    // current page with `replace` (always in place for a chat opened while a
    // chat is on the stack). Completes when that screen is closed again; at
    // once for a file.
    static QCoro::Task<> navigateToViewObjectModel(QWidget *context, std::shared_ptr<ObjectModel> object, bool replace);
    // A video plays in the app's player. Any other file is downloaded with
    // the signed-in request into the user's file cache and the local copy is
    // handed to the system through the launcher gate; a name that is not a
    // plain document name is kept but not opened. Returns at once.
    static void openFileObject(QWidget *context, std::shared_ptr<ObjectModel> object);
    // The avatar image full screen; nothing for icon avatars or no avatar.
    static void navigateToViewFullObjectAvatar(QWidget *context, std::shared_ptr<ObjectModel> object);

    static bool isContact(const ObjectModel &object);
    static bool isObjectList(const ObjectModel &object);

    // Asks the application state holder above `context` to sign out.
    static void exitApp(QWidget *context, bool isMainAccount = false);
    // Asks first; signs out on yes.
    static QCoro::Task<> showExitDialog(QWidget *context);

    // --- sign-in data ---
    // The first load after a sign-in; nothing unless signed in and online.
    // Completes after the settings load; later loads run on.
    static QCoro::Task<> loadDataAfterSignIn(std::optional<bool> isNewUser = std::nullopt,
                                             std::optional<bool> isWitchAccount = std::nullopt);
    // Data's identity and user from a successful sign-in answer; the saves
    // are started, not awaited.
    static QCoro::Task<> storageAuthenticate(APIResult result, QString countryCode, QString phone);

    // "UniqueDeviceId": made (lower-case UUID v4) on first use and kept.
    static QCoro::Task<QString> getRefererDeviceId();
    static QCoro::Task<> resetRefererDeviceId();

    // --- the user's file cache ---
    // The folder of the signed-in user's downloaded files (made on demand).
    static QString fileCacheFolder();
    // Where the per-user folders go; empty: the system's cache folder.
    static void setFileCacheRoot(const QString &root);
};

} // namespace kx
