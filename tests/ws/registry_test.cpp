// The registry: what each slot holds before start-up, after it, with a fake
// swapped in, and after the reset between tests.
#include "blocs/application/app_services.h"
#include "fixture_base.h"
#include "models/message_model.h"
#include "providers/ws/ws_channel.h"
#include "services/message_server_handler.h"
#include "services/object_cache_access.h"
#include "views/server_event_screens.h"

#include <QPointer>
#include <typeinfo>

namespace kxtest {
namespace {

using Cache = kx::HiveService::Cache;
constexpr Cache kAllCaches[] = {Cache::Application,  Cache::Image,    Cache::Message,
                                Cache::Conversation, Cache::Reaction, Cache::Object};

class RegistryTest : public FixtureBase {};

struct FakeApp : kx::AppServices {
    bool touchIdPinLockScreen() override { return true; }
};

TEST_F(RegistryTest, StartUpWiresTheRealServicesAFakeWinsAndResetGivesTheDefaultsBack)
{
    kx::Registry &r = registry();
    // Before start-up: the desktop's answers, nothing behind the channel.
    auto defaults = [&] {
        EXPECT_FALSE(kx::Registry::isWired());
        EXPECT_EQ(typeid(r.appServices()), typeid(kx::AppServices));
        EXPECT_EQ(typeid(r.channelCaches()), typeid(kx::ChannelCaches));
        EXPECT_EQ(typeid(r.serverEvents()), typeid(kx::ServerEventDispatcher));
        EXPECT_EQ(typeid(r.restOps()), typeid(kx::WsRestOps));
        EXPECT_EQ(typeid(r.objectCache()), typeid(kx::ObjectCacheAccess));
        EXPECT_EQ(typeid(r.screens()), typeid(kx::ServerEventScreens));
        for (Cache c : kAllCaches) EXPECT_EQ(r.storedCache(c), nullptr) << int(c);
        EXPECT_EQ(&r.serverLink(), static_cast<kx::ServerLink *>(&r.channel()));
    };
    defaults();

    wireApp();
    EXPECT_TRUE(kx::Registry::isWired());
    kx::AppServices &wiredApp = r.appServices();
    EXPECT_NE(typeid(wiredApp), typeid(kx::AppServices));
    EXPECT_NE(typeid(r.channelCaches()), typeid(kx::ChannelCaches));
    EXPECT_NE(typeid(r.serverEvents()), typeid(kx::ServerEventDispatcher));
    EXPECT_NE(typeid(r.restOps()), typeid(kx::WsRestOps));
    EXPECT_NE(typeid(r.objectCache()), typeid(kx::ObjectCacheAccess));
    for (Cache c : kAllCaches) EXPECT_NE(r.storedCache(c), nullptr) << int(c);

    // A fake in a slot wins over the wiring; taking it out gives the wiring back.
    FakeApp fake;
    RecordingServerLink link;
    r.setAppServices(&fake);
    r.setServerLink(&link);
    EXPECT_EQ(&r.appServices(), &fake);
    kx::Registry::instance().serverLink().sendLogs(QStringLiteral("line"));
    EXPECT_EQ(link.logs, QStringList{"line"});
    r.setAppServices(nullptr);
    EXPECT_EQ(&r.appServices(), &wiredApp);

    // The reset forgets fakes and wiring alike.
    r.setAppServices(&fake);
    kx::Registry::reset();
    defaults();
    EXPECT_FALSE(r.appServices().touchIdPinLockScreen());
    EXPECT_EQ(link.logs.size(), 1);
}

TEST_F(RegistryTest, ResetMakesTheBusAndTheChannelAnewAndNoConnectionSurvives)
{
    QPointer<kx::ChangeBus> before = &registry().bus();
    registry().channel().connect(false);
    QObject receiver;
    int heard = 0;
    registry().bus().listen(&kx::ChangeBus::changed, &receiver,
                            [&](const QString &, const kx::ChangeValue &) { ++heard; });
    registry().bus().notifyListChanged(QStringLiteral("CHAT_LIST"));
    EXPECT_EQ(heard, 1);

    kx::Registry::reset();
    EXPECT_TRUE(before.isNull());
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
        QObject screen;
        bus.listen(&kx::ChangeBus::messageReceived, &screen, [&](const kx::MessageModel &) { ++heard; });
        bus.listen(&kx::ChangeBus::changed, &screen, [&](const QString &, const kx::ChangeValue &) { ++heard; });
        EXPECT_EQ(bus.listenerCount(), 1);
        EXPECT_EQ(bus.objectListenerCount(), 1);
    }
    EXPECT_EQ(bus.listenerCount(), 0);
    EXPECT_EQ(bus.objectListenerCount(), 0);
    bus.notifyMessage(kx::MessageModel());
    bus.notifyChanged(kx::ObjectEventId::KeyNewMoments);
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace kxtest
