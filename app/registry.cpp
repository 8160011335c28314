/*
 * Hands out the process's shared services by reference, choosing at each call between a swapped-in
 * object, a wired one and a default. That state sits in one Slots object behind the singleton:
 * wire() fills the wired members once, the setters fill the swapped pointers, and the getters read
 * them in that order of preference. Cache and device services are built by the first getter call
 * that needs them. The secret store and the record lookup are held by their own classes, so
 * reset() clears those separately after replacing Slots. Pending requests and store writes must
 * end before that replacement, because they may still resume inside the services it destroys.
 */
#include "registry.h"

#include "app_shell.h"

#include "blocs/application/app_services.h"
#include "helpers/contact_utils.h"
#include "locale/kx_localization.h"
#include "models/cache_lookup.h"
#include "models/data.h"
#include "platform/biometrics.h"
#include "platform/box_store.h"
#include "platform/link_service.h"
#include "platform/share_receiver.h"
#include "platform/nfc_service.h"
#include "platform/qr_scanner.h"
#include "platform/kavendrix_channel.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/notification_service.h"
#include "platform/object_picker_seams.h"
#include "platform/recent_files_seam.h"
#include "platform/permissions.h"
#include "platform/system_toast.h"
#include "platform/toasts.h"
#include "platform/view_sheets.h"
#include "providers/api/api_provider.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/image_service.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "services/object_cache_access.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "services/secret_store.h"
#include "views/server_event_screens.h"

namespace kx {

// The wired services (registry_wiring.cpp); owned by the registry.
std::array<std::unique_ptr<StoredCache>, 6> makeStoredCaches();
std::unique_ptr<AppServices> makeAppServices();
std::unique_ptr<ChannelCaches> makeChannelCaches();
std::unique_ptr<ServerEventDispatcher> makeServerEvents();
std::unique_ptr<WsRestOps> makeRestOps();
std::unique_ptr<ObjectCacheAccess> makeObjectCache();
std::unique_ptr<SecretStore> makeSecretStore();
std::unique_ptr<ChatScreenState> makeChatScreen();
std::unique_ptr<ViewSheets> makeSheets();
std::unique_ptr<CategoryPickerSeam> makeCategoryScreenPicker();
std::unique_ptr<LocalizationSource> makeLocalization();
// Returns nothing, unlike the makers above: what it installs is reached through
// CacheLookup::current(), not through a slot, and reset() undoes it with CacheLookup::reset().
void installLookup();

namespace {

// Stands in until setShell() is called. Its applicationBloc() is null, so code that goes through
// shell() must check the result before using it.
class NoShell final : public AppShell {
public:
    ApplicationBloc *applicationBloc() override { return nullptr; }
    void setLocale(QWidget *, const QString &) override {}
};

// Over the app's current page, else the caller's window.
class WindowToasts final : public Toasts {
public:
    void show(const QString &text, const QColor &color, Callback onTap, QWidget *fallback) override
    {
        // The context is looked up when the toast is shown, not when this object is made, so a
        // navigator set or destroyed in between is respected. With no navigator, the caller's
        // widget is passed on.
        QWidget *window = Registry::instance().context();
        showWindowToast(window ? window : fallback, text, color, std::move(onTap));
    }
};

// The process's one of each, made at first use; reset() and renew() drop
// them. Dropped in this order (the caches before the device services), also
// when the registry ends at exit.
struct Owned {
    std::unique_ptr<ApplicationService> application;
    std::unique_ptr<ImageService> images;
    std::unique_ptr<MessageService> messages;
    std::unique_ptr<ConversationService> conversations;
    std::unique_ptr<ObjectService> objects;
    std::unique_ptr<ObjectReactionService> reactions;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<PermissionService> permissions;
    std::unique_ptr<Biometrics> biometrics;
    std::unique_ptr<SystemToast> systemToast;
    std::unique_ptr<LinkService> linkService;
    std::unique_ptr<ShareReceiver> shareReceiver;
    std::unique_ptr<QrScanner> qrScanner;
    std::unique_ptr<NfcService> nfc;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<KavendrixChannel> appChannel;

    // Declared by hand because the deleted copy constructor below keeps the compiler from
    // supplying a default one.
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // Left to the language, members would go in reverse of their declaration, appChannel first and
    // application last. The explicit resets turn that round. A member added to the struct without
    // a line here would be destroyed after this body, so after all the services listed in it.
    ~Owned()
    {
        application.reset();
        images.reset();
        messages.reset();
        conversations.reset();
        objects.reset();
        reactions.reset();
        launcher.reset();
        permissions.reset();
        biometrics.reset();
        systemToast.reset();
        linkService.reset();
        shareReceiver.reset();
        qrScanner.reset();
        nfc.reset();
        notifications.reset();
        appChannel.reset();
    }
};

// The second parameter is only a tag: its type picks the overload and its value, a null pointer,
// is not read. A service type without an overload here makes renew() fail to compile instead of
// dropping the wrong slot.
std::unique_ptr<ApplicationService> &slotOf(Owned &o, ApplicationService *) { return o.application; }
std::unique_ptr<ImageService> &slotOf(Owned &o, ImageService *) { return o.images; }
std::unique_ptr<MessageService> &slotOf(Owned &o, MessageService *) { return o.messages; }
std::unique_ptr<ConversationService> &slotOf(Owned &o, ConversationService *) { return o.conversations; }
std::unique_ptr<ObjectService> &slotOf(Owned &o, ObjectService *) { return o.objects; }
std::unique_ptr<ObjectReactionService> &slotOf(Owned &o, ObjectReactionService *) { return o.reactions; }

// One branch per call: the getters sit on every hot path.
template <typename Made, typename T>
T &made(std::unique_ptr<T> &slot)
{
    // Made is named by the caller and T is deduced from the slot, so
    // made<DesktopLauncher>(owned.launcher) builds the desktop class but returns a Launcher&. The
    // slot is filled only once the constructor has returned: a constructor that asks the registry
    // for its own service would still find it empty and start another.
    if (!slot) slot = std::make_unique<Made>();
    return *slot;
}

} // namespace

// Everything the registry can forget is a member here, so reset() can replace the whole object
// instead of clearing fields one by one. Members are destroyed from the bottom up, which makes the
// order of declaration part of the behaviour.
struct Registry::Slots {
    // Owned, made at first use. First, so that they go last, after what
    // may still reach them.
    Owned owned;

    // Made here.
    std::unique_ptr<ChangeBus> bus = std::make_unique<ChangeBus>();
    // Stays empty until channel() is called. Declared after the bus so that it is destroyed before
    // it at exit too, when reset() does not run.
    std::unique_ptr<WsChannel> channel;

    // Defaults.
    ChannelCaches noCaches;
    // The defaults are plain members, not pointers, so a getter has an object to refer to before
    // wire() and again right after reset().
    ServerEventDispatcher noServerEvents;
    WsRestOps noRestOps;
    ObjectCacheAccess noObjectCache;
    AppServices desktopApp;
    LocalizationSource configLocalization;
    PhoneContacts phoneContacts;
    ServerEventScreens screens;
    ChatScreenState noChatScreen;
    ViewSheets noSheets;
    CategoryPickerSeam desktopCategoryPicker;
    ObjectPickerSeam desktopObjectPicker;
    RecentFilesSeam deviceOnlyRecentFiles;
    NoShell noShell;
    WindowToasts windowToasts;

    // What wire() made.
    bool wired = false;
    // Indexed by the numeric value of HiveService::Cache, like storedCaches below. Both arrays
    // have six places, so a new enum value means enlarging the two of them and the return type of
    // makeStoredCaches().
    std::array<std::unique_ptr<StoredCache>, 6> wiredStoredCaches;
    std::unique_ptr<AppServices> wiredApp;
    std::unique_ptr<ChannelCaches> wiredCaches;
    std::unique_ptr<ServerEventDispatcher> wiredServerEvents;
    std::unique_ptr<WsRestOps> wiredRestOps;
    std::unique_ptr<ObjectCacheAccess> wiredObjectCache;
    std::unique_ptr<ChatScreenState> wiredChatScreen;
    std::unique_ptr<ViewSheets> wiredSheets;
    std::unique_ptr<CategoryPickerSeam> wiredCategoryPicker;
    std::unique_ptr<LocalizationSource> wiredLocalization;
    // Owned here but not returned from here: secretStore() goes through SecretStore::current(), to
    // which wire() gives the raw pointer.
    std::unique_ptr<SecretStore> keyring;

    // Swapped in (not owned).
    WsChannel *swappedChannel = nullptr;
    // Separate from swappedChannel so that a fake link can be used without a fake channel. While
    // this is null, a swapped channel also serves as the link.
    ServerLink *serverLink = nullptr;
    ChannelCaches *caches = nullptr;
    ServerEventDispatcher *serverEvents = nullptr;
    WsRestOps *restOps = nullptr;
    ObjectCacheAccess *objectCache = nullptr;
    // The empty braces matter: without them the six pointers would start with indeterminate values
    // and storedCache() would test garbage.
    std::array<StoredCache *, 6> storedCaches{};
    AppServices *app = nullptr;
    LocalizationSource *localization = nullptr;
    PhoneContacts *contacts = nullptr;
    ServerEventTargets *targets = nullptr;
    ChatScreenState *chatScreen = nullptr;
    ViewSheets *sheets = nullptr;
    CategoryPickerSeam *categoryPicker = nullptr;
    ObjectPickerSeam *objectPicker = nullptr;
    RecentFilesSeam *recentFiles = nullptr;
    // A QPointer turns null by itself when the navigator is destroyed. The plain pointers around
    // it do not, so whoever swaps an object in must take it out, or call reset(), before deleting
    // it.
    QPointer<Navigator> navigator;
    AppShell *shell = nullptr;
    Toasts *toasts = nullptr;
    Launcher *launcher = nullptr;
    PermissionService *permissions = nullptr;
    Biometrics *biometrics = nullptr;
    SystemToast *systemToast = nullptr;
    LinkService *linkService = nullptr;
    ShareReceiver *shareReceiver = nullptr;
    QrScanner *qrScanner = nullptr;
    NfcService *nfc = nullptr;
    NotificationService *notifications = nullptr;
    KavendrixChannel *appChannel = nullptr;
};

Registry::Registry()
    : m_slots(std::make_unique<Slots>())
{}

// Defined here because the header only declares Slots, and unique_ptr needs the complete type to
// delete it.
Registry::~Registry() = default;

Registry &Registry::instance()
{
    // Built on the first call and destroyed at exit, which in turn destroys the Slots it still
    // holds.
    static Registry registry;
    return registry;
}

void Registry::wire()
{
    Slots &s = *instance().m_slots;
    if (s.wired) return;
    // Set before anything is made, so a maker that came back to wire() would return at the check
    // above instead of wiring twice.
    s.wired = true;
    // The secret store is made and installed first, so SecretStore::current() already leads to it
    // while the makers below run.
    s.keyring = makeSecretStore();
    SecretStore::install(s.keyring.get());
    // Only the wired members are written from here on. A fake swapped in before wire() keeps its
    // precedence, and the wired object shows once the setter is given nullptr.
    s.wiredApp = makeAppServices();
    s.wiredCaches = makeChannelCaches();
    s.wiredServerEvents = makeServerEvents();
    s.wiredRestOps = makeRestOps();
    s.wiredObjectCache = makeObjectCache();
    s.wiredStoredCaches = makeStoredCaches();
    s.wiredChatScreen = makeChatScreen();
    s.wiredSheets = makeSheets();
    s.wiredCategoryPicker = makeCategoryScreenPicker();
    s.wiredLocalization = makeLocalization();
    installLookup();
}

bool Registry::isWired() { return instance().m_slots->wired; }

void Registry::reset()
{
    Registry &r = instance();
    // Requests still running end while the services awaiting them exist,
    // and so do the store writes they queued: a writer resumed once its
    // service is gone runs in freed memory. Either may start more of the
    // other, so both go until none is left (a few rounds at most).
    APIProvider::abortRunning();
    // A true result from commitPending() leads to another abort and another round; false ends the
    // loop. If the first call returns false, there is one abort and one commit. If it keeps
    // returning true, there are eight commits and nine aborts, and the loop stops on an abort.
    for (int round = 0; round < 8 && BoxStore::instance().commitPending(); ++round) APIProvider::abortRunning();
    // The channel first: its socket's last events may still reach the bus.
    r.m_slots->channel.reset();
    // The new Slots is complete and in place before the old one is deleted, so a destructor that
    // asks the registry for something during this line gets it from the new set, not from the one
    // being torn down.
    r.m_slots = std::make_unique<Slots>();
    SecretStore::install(nullptr);
    // These hold their state outside Slots, so replacing Slots did not touch them.
    CacheLookup::reset();
    Data::reset();
}

// Empties the slot without building anything; the service's getter does that on its next call.
// References obtained earlier dangle afterwards, so callers must ask the registry again. An empty
// slot is left as it is.
template <typename T>
void Registry::renew()
{
    slotOf(m_slots->owned, static_cast<T *>(nullptr)).reset();
}

// The template's body is visible only in this source, so other code can link just the
// instantiations listed here. Another renewable service needs a slotOf overload and a line in this
// list.
template void Registry::renew<ApplicationService>();
template void Registry::renew<ImageService>();
template void Registry::renew<MessageService>();
template void Registry::renew<ConversationService>();
template void Registry::renew<ObjectService>();
template void Registry::renew<ObjectReactionService>();

WsChannel &Registry::channel()
{
    // A swapped channel is returned before the registry's own is considered, so none is created
    // while a fake is in. One made earlier stays alive underneath and comes back after
    // setChannel(nullptr).
    if (m_slots->swappedChannel) return *m_slots->swappedChannel;
    if (!m_slots->channel) m_slots->channel = std::make_unique<WsChannel>();
    return *m_slots->channel;
}

ChangeBus &Registry::bus() { return *m_slots->bus; }

// The fallback goes through channel(), so asking for the link can be what creates the channel.
// With setChannel(fake) alone, both getters return the fake.
ServerLink &Registry::serverLink() { return m_slots->serverLink ? *m_slots->serverLink : channel(); }

namespace {
// The order of choice for services that wire() can supply. Before wiring and with no fake, the
// fallback is returned; after wire(), the wired object; after a setter call, the swapped one,
// until nullptr uncovers the wired one again.
template <typename T>
T &pick(T *swapped, const std::unique_ptr<T> &wired, T &fallback)
{
    if (swapped) return *swapped;
    if (wired) return *wired;
    return fallback;
}
} // namespace

ChannelCaches &Registry::channelCaches() { return pick(m_slots->caches, m_slots->wiredCaches, m_slots->noCaches); }

ServerEventDispatcher &Registry::serverEvents()
{
    return pick(m_slots->serverEvents, m_slots->wiredServerEvents, m_slots->noServerEvents);
}

WsRestOps &Registry::restOps() { return pick(m_slots->restOps, m_slots->wiredRestOps, m_slots->noRestOps); }

// These six have no setter: a different instance comes only from renew() or reset(). The interface
// and the built class are the same type here, unlike the device services further down.
ApplicationService &Registry::applicationService() { return made<ApplicationService>(m_slots->owned.application); }
ImageService &Registry::images() { return made<ImageService>(m_slots->owned.images); }
MessageService &Registry::messages() { return made<MessageService>(m_slots->owned.messages); }
ConversationService &Registry::conversations() { return made<ConversationService>(m_slots->owned.conversations); }
ObjectService &Registry::objects() { return made<ObjectService>(m_slots->owned.objects); }
ObjectReactionService &Registry::reactions() { return made<ObjectReactionService>(m_slots->owned.reactions); }

ObjectCacheAccess &Registry::objectCache()
{
    return pick(m_slots->objectCache, m_slots->wiredObjectCache, m_slots->noObjectCache);
}

StoredCache *Registry::storedCache(HiveService::Cache cache)
{
    // The enum value is the index and is not range-checked, so it must lie in 0 to 5. Before
    // wire() both arrays hold nulls, and callers then get nullptr.
    StoredCache *swapped = m_slots->storedCaches[size_t(cache)];
    return swapped ? swapped : m_slots->wiredStoredCaches[size_t(cache)].get();
}

CacheLookup &Registry::lookup() { return CacheLookup::current(); }
SecretStore &Registry::secretStore() { return SecretStore::current(); }

AppServices &Registry::appServices() { return pick(m_slots->app, m_slots->wiredApp, m_slots->desktopApp); }

LocalizationSource &Registry::localization()
{
    return pick(m_slots->localization, m_slots->wiredLocalization, m_slots->configLocalization);
}

PhoneContacts &Registry::phoneContacts() { return m_slots->contacts ? *m_slots->contacts : m_slots->phoneContacts; }
ServerEventTargets &Registry::screens() { return m_slots->targets ? *m_slots->targets : m_slots->screens; }
ChatScreenState &Registry::chatScreen()
{
    return pick(m_slots->chatScreen, m_slots->wiredChatScreen, m_slots->noChatScreen);
}
ViewSheets &Registry::sheets() { return pick(m_slots->sheets, m_slots->wiredSheets, m_slots->noSheets); }

// The QPointer converts to a raw pointer, null once the navigator is gone. Ask again after
// anything that may close the window instead of keeping the result.
Navigator *Registry::navigator() { return m_slots->navigator; }

Navigator *Registry::navigatorOf(const QWidget *context)
{
    // A widget inside its own navigator gets that one, so with several navigators the nearest
    // owner wins over the app-wide one. The fallback may itself be null.
    if (Navigator *own = Navigator::of(context)) return own;
    return navigator();
}

QWidget *Registry::context()
{
    Navigator *n = navigator();
    if (!n) return nullptr;
    if (QWidget *page = n->currentPage()) return page;
    return n;
}

AppShell &Registry::shell() { return m_slots->shell ? *m_slots->shell : m_slots->noShell; }
Toasts &Registry::toasts() { return m_slots->toasts ? *m_slots->toasts : m_slots->windowToasts; }

Launcher &Registry::launcher()
{
    // Only the chosen side of the conditional runs, so the desktop object is not built while a
    // fake is in place. The device getters below follow the same pattern, each with its own
    // desktop class and slot.
    return m_slots->launcher ? *m_slots->launcher : made<DesktopLauncher>(m_slots->owned.launcher);
}

PermissionService &Registry::permissions()
{
    return m_slots->permissions ? *m_slots->permissions : made<DesktopPermissionService>(m_slots->owned.permissions);
}

Biometrics &Registry::biometrics()
{
    return m_slots->biometrics ? *m_slots->biometrics : made<DesktopBiometrics>(m_slots->owned.biometrics);
}

SystemToast &Registry::systemToast()
{
    return m_slots->systemToast ? *m_slots->systemToast : made<DesktopSystemToast>(m_slots->owned.systemToast);
}

LinkService &Registry::linkService()
{
    return m_slots->linkService ? *m_slots->linkService : made<DesktopLinkService>(m_slots->owned.linkService);
}

ShareReceiver &Registry::shareReceiver()
{
    return m_slots->shareReceiver ? *m_slots->shareReceiver : made<DesktopShareReceiver>(m_slots->owned.shareReceiver);
}

QrScanner &Registry::qrScanner()
{
    return m_slots->qrScanner ? *m_slots->qrScanner : made<DesktopQrScanner>(m_slots->owned.qrScanner);
}

NfcService &Registry::nfcService()
{
    return m_slots->nfc ? *m_slots->nfc : made<DesktopNfcService>(m_slots->owned.nfc);
}

NotificationService &Registry::notifications()
{
    return m_slots->notifications ? *m_slots->notifications
                                  : made<DesktopNotificationService>(m_slots->owned.notifications);
}

KavendrixChannel &Registry::appChannel()
{
    return m_slots->appChannel ? *m_slots->appChannel : made<DesktopKavendrixChannel>(m_slots->owned.appChannel);
}

// The setters only store a pointer. A reference taken from a getter earlier still leads to the
// previous object, so swap before the code under test fetches its services.
void Registry::setChannel(WsChannel *channel) { m_slots->swappedChannel = channel; }
void Registry::setServerLink(ServerLink *link) { m_slots->serverLink = link; }
void Registry::setChannelCaches(ChannelCaches *caches) { m_slots->caches = caches; }
void Registry::setServerEvents(ServerEventDispatcher *dispatcher) { m_slots->serverEvents = dispatcher; }
void Registry::setRestOps(WsRestOps *ops) { m_slots->restOps = ops; }
void Registry::setObjectCache(ObjectCacheAccess *access) { m_slots->objectCache = access; }

void Registry::setStoredCache(HiveService::Cache cache, StoredCache *stored)
{
    // Replaces a single cache and leaves the other five as they were. Passing nullptr uncovers the
    // wired cache, or no cache at all if wire() has not run.
    m_slots->storedCaches[size_t(cache)] = stored;
}

void Registry::setAppServices(AppServices *services) { m_slots->app = services; }
void Registry::setLocalization(LocalizationSource *source) { m_slots->localization = source; }
void Registry::setPhoneContacts(PhoneContacts *contacts) { m_slots->contacts = contacts; }
void Registry::setScreens(ServerEventTargets *screens) { m_slots->targets = screens; }
void Registry::setChatScreen(ChatScreenState *state) { m_slots->chatScreen = state; }
void Registry::setSheets(ViewSheets *sheets) { m_slots->sheets = sheets; }
void Registry::setCategoryPicker(CategoryPickerSeam *picker) { m_slots->categoryPicker = picker; }
void Registry::setObjectPicker(ObjectPickerSeam *picker) { m_slots->objectPicker = picker; }

CategoryPickerSeam &Registry::categoryPicker()
{
    // This picker has a wired version, so it goes through pick(). The object picker and the recent
    // files below have none, and wire() does not change what those two return.
    return pick(m_slots->categoryPicker, m_slots->wiredCategoryPicker, m_slots->desktopCategoryPicker);
}

ObjectPickerSeam &Registry::objectPicker()
{
    return m_slots->objectPicker ? *m_slots->objectPicker : m_slots->desktopObjectPicker;
}

void Registry::setRecentFiles(RecentFilesSeam *recentFiles) { m_slots->recentFiles = recentFiles; }

RecentFilesSeam &Registry::recentFiles()
{
    return m_slots->recentFiles ? *m_slots->recentFiles : m_slots->deviceOnlyRecentFiles;
}
// context(), and through it the default toasts, follow this at their next call. Nothing needs to
// be told of the change.
void Registry::setNavigator(Navigator *navigator) { m_slots->navigator = navigator; }
void Registry::setShell(AppShell *shell) { m_slots->shell = shell; }
void Registry::setToasts(Toasts *toasts) { m_slots->toasts = toasts; }
// For this and the other device setters, a desktop object already built stays in its owned slot
// while the fake is in. Passing nullptr returns that same instance, with whatever state it had,
// not a fresh one.
void Registry::setLauncher(Launcher *launcher) { m_slots->launcher = launcher; }
void Registry::setPermissions(PermissionService *permissions) { m_slots->permissions = permissions; }
void Registry::setBiometrics(Biometrics *biometrics) { m_slots->biometrics = biometrics; }
void Registry::setSystemToast(SystemToast *systemToast) { m_slots->systemToast = systemToast; }
void Registry::setLinkService(LinkService *service) { m_slots->linkService = service; }
void Registry::setShareReceiver(ShareReceiver *receiver) { m_slots->shareReceiver = receiver; }
void Registry::setQrScanner(QrScanner *scanner) { m_slots->qrScanner = scanner; }
void Registry::setNfcService(NfcService *service) { m_slots->nfc = service; }
void Registry::setNotifications(NotificationService *service) { m_slots->notifications = service; }
void Registry::setAppChannel(KavendrixChannel *channel) { m_slots->appChannel = channel; }

} // namespace kx
