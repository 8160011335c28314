#pragma once
// The process's services in one place. Every service that reaches another
// asks here: the WebSocket channel and the change bus, what the channel hands
// its frames to, the cache services, the app shell's services, the screens
// the server events open, the window (its navigator, root and toasts) and
// the device services. Code below the views reaches the window only here.
//
// A slot starts with its default (the real object where one exists without
// start-up, a do-nothing one where a service is needed that start-up wires
// in); wire() puts the real services in, tests swap fakes in with the
// setters (not owned) and reset() gives everything back whole.
//
//   Registry::instance().bus().notifyListChanged(name);
//   Registry::instance().channel().connect(true);
#include "services/hive_service.h"

#include <array>
#include <memory>
#include <vector>

class QWidget;

namespace kx {

class AppShell;
class AppServices;
class ApplicationService;
class Biometrics;
class CacheLookup;
class CategoryPickerSeam;
class ChangeBus;
class ChannelCaches;
class ChatScreenState;
class ConversationService;
class ImageService;
class KavendrixChannel;
class Launcher;
class LinkService;
class LocalizationSource;
class MessageService;
class NfcService;
class NotificationService;
class Navigator;
class ObjectCacheAccess;
class ObjectPickerSeam;
class RecentFilesSeam;
class ObjectReactionService;
class ObjectService;
class PermissionService;
class PhoneContacts;
class QrScanner;
class SecretStore;
class ShareReceiver;
class ServerEventDispatcher;
class ServerEventTargets;
class ServerLink;
class StoredCache;
class SystemToast;
class Toasts;
class ViewSheets;
class WsChannel;
class WsRestOps;

class Registry {
public:
    static Registry &instance();

    // Start-up: the real services into every slot that needs wiring (the
    // keyring, the shell's services, the caches behind the channel, the
    // server-event dispatch, the REST side of the channel, the store's
    // caches, the chat screen's state, the views' sheets, the records' lookup,
    // the server's translations). Again after reset() only.
    static void wire();
    static bool isWired();
    // Tests: every slot back to its default, the channel and the bus made
    // anew (no connection survives), the cache services, Data and the
    // device services fresh. Fakes swapped in are forgotten, not deleted.
    static void reset();
    // Tests: the cache service T (ApplicationService, ImageService,
    // MessageService, ConversationService, ObjectService or
    // ObjectReactionService) dropped as at a restart, the next call making a
    // fresh one; the other services stay.
    template <typename T>
    void renew();

    // --- server link ---
    // The process's one channel (Data.webSocket), made at first use.
    WsChannel &channel();
    ChangeBus &bus();
    // What the request layer and the connectivity watcher do with the link:
    // the channel unless a fake is swapped in.
    ServerLink &serverLink();
    ChannelCaches &channelCaches();
    ServerEventDispatcher &serverEvents();
    WsRestOps &restOps();

    // --- caches (each made at first use) ---
    ApplicationService &applicationService();
    ImageService &images();
    MessageService &messages();
    ConversationService &conversations();
    ObjectService &objects();
    ObjectReactionService &reactions();
    // What the conversation and reaction caches ask of the object cache.
    ObjectCacheAccess &objectCache();
    // The caches the store opens and empties (nullptr: none in that slot).
    StoredCache *storedCache(HiveService::Cache cache);
    CacheLookup &lookup();
    SecretStore &secretStore();

    // --- app shell and screens ---
    AppServices &appServices();
    LocalizationSource &localization();
    PhoneContacts &phoneContacts();
    // The screens the server events open (the real ones build views).
    ServerEventTargets &screens();
    // Whether the chat screen is in view, and its conversation (wired: as
    // the navigation history has it).
    ChatScreenState &chatScreen();
    // The sheets code below the views opens (the full-window avatar, the
    // map picker); wired: the views' own, else nothing opens.
    ViewSheets &sheets();
    // The category tree picker and the object picker (until they are built
    // in: the desktop's, which log and answer nothing).
    CategoryPickerSeam &categoryPicker();
    ObjectPickerSeam &objectPicker();
    RecentFilesSeam &recentFiles();

    // --- the window ---
    // The app's navigator (the root's; a test's own), or nullptr.
    Navigator *navigator();
    // The navigator `context` lives in, else the app's.
    Navigator *navigatorOf(const QWidget *context);
    // What stands for "the app's current page" where code has no widget of
    // its own: the navigator's current page (or the navigator itself);
    // nullptr without a navigator.
    QWidget *context();
    AppShell &shell();
    // The window's toasts (over the navigator's window).
    Toasts &toasts();

    // --- device services (the desktop's, made at first use, unless a fake is in) ---
    Launcher &launcher();
    PermissionService &permissions();
    Biometrics &biometrics();
    SystemToast &systemToast();
    // App links and shared content from other applications (none on the desktop).
    LinkService &linkService();
    ShareReceiver &shareReceiver();
    // The camera QR scanner and the NFC reader (phones; the desktop has neither).
    QrScanner &qrScanner();
    NfcService &nfcService();
    // The system's local notifications and the app's channel to a phone's native side.
    NotificationService &notifications();
    KavendrixChannel &appChannel();

    // --- swapping (not owned; nullptr gives the default back) ---
    void setChannel(WsChannel *channel);
    void setServerLink(ServerLink *link);
    void setChannelCaches(ChannelCaches *caches);
    void setServerEvents(ServerEventDispatcher *dispatcher);
    void setRestOps(WsRestOps *ops);
    void setObjectCache(ObjectCacheAccess *access);
    void setStoredCache(HiveService::Cache cache, StoredCache *stored);
    void setAppServices(AppServices *services);
    void setLocalization(LocalizationSource *source);
    void setPhoneContacts(PhoneContacts *contacts);
    void setScreens(ServerEventTargets *screens);
    void setChatScreen(ChatScreenState *state);
    void setSheets(ViewSheets *sheets);
    void setCategoryPicker(CategoryPickerSeam *picker);
    void setObjectPicker(ObjectPickerSeam *picker);
    void setRecentFiles(RecentFilesSeam *recentFiles);
    void setNavigator(Navigator *navigator);
    void setShell(AppShell *shell);
    void setToasts(Toasts *toasts);
    void setLauncher(Launcher *launcher);
    void setPermissions(PermissionService *permissions);
    void setBiometrics(Biometrics *biometrics);
    void setSystemToast(SystemToast *systemToast);
    void setLinkService(LinkService *service);
    void setShareReceiver(ShareReceiver *receiver);
    void setQrScanner(QrScanner *scanner);
    void setNfcService(NfcService *service);
    void setNotifications(NotificationService *service);
    void setAppChannel(KavendrixChannel *channel);

    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    ~Registry();

private:
    Registry();
    struct Slots;
    std::unique_ptr<Slots> m_slots;
};

} // namespace kx
