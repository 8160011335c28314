// The registry: what each slot holds before start-up, after it, with a fake
// swapped in, and after the reset between tests.
#include "blocs/application/app_services.h"
#include "fixture_base.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "platform/biometrics.h"
#include "platform/box_store.h"
#include "platform/launcher.h"
#include "platform/permissions.h"
#include "platform/system_toast.h"
#include "providers/ws/ws_channel.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/image_service.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "services/object_cache_access.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "spawn.h"
#include "test_util.h"
#include "views/server_event_screens.h"

#include <QPointer>
#include <functional>
#include <typeinfo>

namespace kxtest {
namespace {

using Cache = kx::HiveService::Cache;
// Written out by hand, so a cache added to the enum is checked here only once it is listed too.
constexpr Cache kAllCaches[] = {Cache::Application,  Cache::Image,    Cache::Message,
                                Cache::Conversation, Cache::Reaction, Cache::Object};

class RegistryTest : public FixtureBase {};

// Answers true where the default service answers false, so a call shows which of the two is in the
// slot.
struct FakeApp : kx::AppServices {
    bool touchIdPinLockScreen() override { return true; }
};

TEST_F(RegistryTest, StartUpWiresTheRealServicesAFakeWinsAndResetGivesTheDefaultsBack)
{
    // The same reference is used after the reset below: the reset empties the slots, and the
    // registry object itself stays.
    kx::Registry &r = registry();
    // Before start-up: the desktop's answers, nothing behind the channel.
    auto defaults = [&] {
        EXPECT_FALSE(kx::Registry::isWired());
        // typeid on a reference to a polymorphic object gives its dynamic type, so these checks
        // demand exactly the default class; a derived one fails.
        EXPECT_EQ(typeid(r.appServices()), typeid(kx::AppServices));
        EXPECT_EQ(typeid(r.channelCaches()), typeid(kx::ChannelCaches));
        EXPECT_EQ(typeid(r.serverEvents()), typeid(kx::ServerEventDispatcher));
        EXPECT_EQ(typeid(r.restOps()), typeid(kx::WsRestOps));
        EXPECT_EQ(typeid(r.objectCache()), typeid(kx::ObjectCacheAccess));
        EXPECT_EQ(typeid(r.localization()), typeid(kx::LocalizationSource));
        EXPECT_EQ(typeid(r.screens()), typeid(kx::ServerEventScreens));
        for (Cache c : kAllCaches) EXPECT_EQ(r.storedCache(c), nullptr) << int(c);
        // The cast makes both sides pointers to the same base, since a base part may lie at
        // another address than the whole object.
        EXPECT_EQ(&r.serverLink(), static_cast<kx::ServerLink *>(&r.channel()));
    };
    defaults();

    wireApp();
    EXPECT_TRUE(kx::Registry::isWired());
    // Kept to check by address that the same wired service returns once the fake is taken out.
    kx::AppServices &wiredApp = r.appServices();
    EXPECT_NE(typeid(wiredApp), typeid(kx::AppServices));
    EXPECT_NE(typeid(r.channelCaches()), typeid(kx::ChannelCaches));
    EXPECT_NE(typeid(r.serverEvents()), typeid(kx::ServerEventDispatcher));
    EXPECT_NE(typeid(r.restOps()), typeid(kx::WsRestOps));
    EXPECT_NE(typeid(r.objectCache()), typeid(kx::ObjectCacheAccess));
    EXPECT_NE(typeid(r.localization()), typeid(kx::LocalizationSource));
    for (Cache c : kAllCaches) EXPECT_NE(r.storedCache(c), nullptr) << int(c);

    // A fake in a slot wins over the wiring; taking it out gives the wiring back.
    FakeApp fake;
    RecordingServerLink link;
    // The slot takes the address of a local object, so the fake must be out of the registry before
    // this test returns; the reset below sees to that.
    r.setAppServices(&fake);
    r.setServerLink(&link);
    EXPECT_EQ(&r.appServices(), &fake);
    // Goes through instance() instead of the local reference, to show that code reaching the
    // registry on its own gets the fake as well.
    kx::Registry::instance().serverLink().sendLogs(QStringLiteral("line"));
    EXPECT_EQ(link.logs, QStringList{"line"});
    r.setAppServices(nullptr);
    EXPECT_EQ(&r.appServices(), &wiredApp);

    // The reset forgets fakes and wiring alike.
    r.setAppServices(&fake);
    kx::Registry::reset();
    defaults();
    // The fake would answer true, so false shows that the call no longer reaches it.
    EXPECT_FALSE(r.appServices().touchIdPinLockScreen());
    // Still the one line sent above: the reset wrote nothing through the fake link.
    EXPECT_EQ(link.logs.size(), 1);
}

// A device slot: the desktop's service until a fake is swapped in, the same
// one again once the fake is taken out, a fresh one after the reset.
template <typename Fake, typename Desktop, typename Service>
void checkDeviceSlot(Service &(kx::Registry::*get)(), void (kx::Registry::*set)(Service *))
{
    // Service is deduced from the two member pointers; the caller names only the fake and the
    // desktop class.
    kx::Registry &r = kx::Registry::instance();
    Service &desktop = (r.*get)();
    EXPECT_EQ(typeid(desktop), typeid(Desktop));
    Fake fake;
    (r.*set)(&fake);
    EXPECT_EQ(&(r.*get)(), &fake);
    (r.*set)(nullptr);
    // Compares addresses: taking the fake out must uncover the earlier object, with whatever state
    // it holds, and not build another.
    EXPECT_EQ(&(r.*get)(), &desktop);

    (r.*set)(&fake);
    kx::Registry::reset();
    // Only the type is compared here, because a fresh object may be given the address of the freed
    // one. The reset also drops the pointer to the local fake before it goes out of scope.
    EXPECT_EQ(typeid((r.*get)()), typeid(Desktop));
}

TEST_F(RegistryTest, ADeviceFakeServesUntilTakenOutOrTheReset)
{
    checkDeviceSlot<kx::FakeLauncher, kx::DesktopLauncher>(&kx::Registry::launcher, &kx::Registry::setLauncher);
    checkDeviceSlot<kx::FakePermissionService, kx::DesktopPermissionService>(&kx::Registry::permissions,
                                                                             &kx::Registry::setPermissions);
    checkDeviceSlot<kx::FakeBiometrics, kx::DesktopBiometrics>(&kx::Registry::biometrics, &kx::Registry::setBiometrics);
    checkDeviceSlot<kx::FakeSystemToast, kx::DesktopSystemToast>(&kx::Registry::systemToast,
                                                                 &kx::Registry::setSystemToast);
}

// What a test restarts (renew) is that cache alone; the reset restarts them all.
TEST_F(RegistryTest, RenewRestartsOneCacheAndTheResetAll)
{
    // The caches open their boxes in this store, so it is pointed at the test's directory and
    // given its adapters before the first init.
    kx::BoxStore::reset();
    kx::BoxStore::instance().init(dir.path());
    kx::registerStoreAdapters(kx::BoxStore::instance());
    kx::Registry &r = registry();
    // Hides the Cache alias of the enum for the rest of this test.
    struct Cache {
        const char *name;
        std::function<QCoro::Task<>()> init;
        std::function<bool()> isOpen;
        std::function<void()> renew;
    };
    // Each lambda asks the registry again on every call. A stored reference would still point at
    // the old service after a renew.
    const std::vector<Cache> caches = {
        {"application", [&] { return r.applicationService().init(); }, [&] { return r.applicationService().isOpen(); },
         [&] { r.renew<kx::ApplicationService>(); }},
        {"images", [&] { return r.images().init(); }, [&] { return r.images().isOpen(); },
         [&] { r.renew<kx::ImageService>(); }},
        {"messages", [&] { return r.messages().init(); }, [&] { return r.messages().isOpen(); },
         [&] { r.renew<kx::MessageService>(); }},
        {"conversations", [&] { return r.conversations().init(); }, [&] { return r.conversations().isOpen(); },
         [&] { r.renew<kx::ConversationService>(); }},
        {"objects", [&] { return r.objects().init(); }, [&] { return r.objects().isOpen(); },
         [&] { r.renew<kx::ObjectService>(); }},
        {"reactions", [&] { return r.reactions().init(); }, [&] { return r.reactions().isOpen(); },
         [&] { r.renew<kx::ObjectReactionService>(); }},
    };
    // An ASSERT inside a lambda leaves only the lambda, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    auto openAll = [&] {
        kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("me")));
        for (const Cache &c : caches) {
            await(c.init());
            ASSERT_TRUE(c.isOpen()) << c.name;
        }
    };
    for (const Cache &renewed : caches) {
        SCOPED_TRACE(renewed.name);
        ASSERT_NO_FATAL_FAILURE(openAll());
        renewed.renew();
        // Expects closed for the renewed cache and open for the others: with "messages" renewed,
        // five stay open and one is shut.
        for (const Cache &c : caches) EXPECT_EQ(c.isOpen(), &c != &renewed) << c.name;
    }
    // The last round left "reactions" closed, so all are opened again; otherwise its check after
    // the reset would prove nothing.
    ASSERT_NO_FATAL_FAILURE(openAll());
    kx::Registry::reset();
    for (const Cache &c : caches) EXPECT_FALSE(c.isOpen()) << c.name;
    // The store is closed after the services that use it have been reset, and before it is dropped
    // itself.
    await(kx::BoxStore::instance().close());
    kx::BoxStore::reset();
}

// A service's write still queued in the store (an answer that came in the
// loop's last turn) is committed, and its writer ends, before the reset lets
// the service go: resumed afterwards it would run in freed memory.
TEST_F(RegistryTest, AWriteStillQueuedEndsBeforeTheResetLetsItsServiceGo)
{
    kx::BoxStore::reset();
    kx::BoxStore::instance().init(dir.path());
    kx::registerStoreAdapters(kx::BoxStore::instance());
    kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("me")));
    await(registry().objects().init());
    auto view = std::make_shared<kx::ObjectViewInfo>();
    view->viewObjectID = QStringLiteral("b3000000-0000-4000-8000-000000000001");
    // The object gets the same id as the view that carries it.
    view->object = kx::ObjectModel::empty(view->viewObjectID);
    bool written = false;
    // The lambda captures nothing, because its closure is a temporary that is gone while the
    // coroutine is still suspended. Parameters are copied into the coroutine's frame and live as
    // long as it does.
    kx::spawn([](kx::ObjectViewInfoPtr info, bool *done) -> QCoro::Task<> {
        co_await kx::Registry::instance().objects().saveObjectViewInfo(std::move(info));
        *done = true;
    }(view, &written));
    // The store commits at the loop's next turn, which comes after the reset here.
    ASSERT_FALSE(written);
    // No loop turn has passed since the write was queued, so the reset itself must get it
    // committed and let the writer run to its last line.
    kx::Registry::reset();
    EXPECT_TRUE(written);
    await(kx::BoxStore::instance().close());
    kx::BoxStore::reset();
}

TEST_F(RegistryTest, ResetMakesTheBusAndTheChannelAnewAndNoConnectionSurvives)
{
    // A QPointer turns null when its object is destroyed, which proves that the old bus is gone;
    // comparing addresses could mislead if the memory were reused.
    QPointer<kx::ChangeBus> before = &registry().bus();
    registry().channel().connect(false);
    // Outlives the reset, so a connection missing afterwards went with the bus and not with its
    // receiver.
    QObject receiver;
    int heard = 0;
    registry().bus().listen(&kx::ChangeBus::changed, &receiver,
                            [&](const QString &, const kx::ChangeValue &) { ++heard; });
    registry().bus().notifyListChanged(QStringLiteral("CHAT_LIST"));
    EXPECT_EQ(heard, 1);

    kx::Registry::reset();
    EXPECT_TRUE(before.isNull());
    // The bus is fetched anew, as a reference taken before the reset would dangle.
    EXPECT_EQ(registry().bus().objectListenerCount(), 0);
    registry().bus().notifyListChanged(QStringLiteral("CHAT_LIST"));
    EXPECT_EQ(heard, 1);
    // The channel with its socket went too; the new one has none.
    EXPECT_FALSE(registry().channel().hasSocket());
}

TEST_F(RegistryTest, AListenerDestroyedBeforeTheEventGetsNothingAndLeavesNoConnection)
{
    kx::ChangeBus &bus = registry().bus();
    int heard = 0;
    {
        // The inner scope destroys the receiver while no event is being delivered, and QObject's
        // destructor drops its connections.
        QObject screen;
        bus.listen(&kx::ChangeBus::messageReceived, &screen, [&](const kx::MessageModel &) { ++heard; });
        bus.listen(&kx::ChangeBus::changed, &screen, [&](const QString &, const kx::ChangeValue &) { ++heard; });
        EXPECT_EQ(bus.listenerCount(), 1);
        EXPECT_EQ(bus.objectListenerCount(), 1);
    }
    EXPECT_EQ(bus.listenerCount(), 0);
    EXPECT_EQ(bus.objectListenerCount(), 0);
    // Announces on both signals, so a connection left on either would raise the count.
    bus.notifyMessage(kx::MessageModel());
    bus.notifyChanged(kx::ObjectEventId::KeyNewMoments);
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace kxtest
