/*
 * Drives the connectivity watcher with a fake device and checks which side effects follow each
 * result, and in what order. Toasts, link calls and refresh events all land in one list, so a
 * single comparison covers their order across the three sources. The online flag, the registry and
 * the log records are static or global, so the fixture resets them around each test. A test either
 * calls initialize(), after which device changes reach the watcher, or feeds it results by hand.
 */
#include "helpers/utils.h"
#include "providers/kx_connectivity.h"
#include "providers/server_link.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "console_capture.h"
#include "toast_recorder.h"
#include "platform/system_toast.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace kx;
using R = kx::ConnectivityResult;

namespace {

// Records what the watcher did, in order, through a fake channel and toasts.
class KxConnectivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The online flag outlives any watcher; after a reset it reads online, which is what the
        // first result of each test is compared with.
        KxConnectivity::reset();
        Utils::reset();
        Utils::enableLogging(true);
        // Log text handed to this sink is discarded, while the records stay readable through
        // Utils::records().
        Utils::setConsoleSink([](const QString &) {});
        Registry::reset();
        Registry::instance().setServerLink(&link);
        // Has to follow the registry reset, since the bus is reached through the registry. Other
        // keys and values that are not strings are left out of the list.
        Registry::instance().bus().listen(
            &ChangeBus::changed, &listening, [this](const QString &key, const ChangeValue &value) {
                if (key == ObjectEventId::KeyScreenRefresh && std::holds_alternative<QString>(value))
                    actions << "refresh " + std::get<QString>(value);
            });
        toasts = kxtest::ToastRecorder::install([this](const QString &t) { actions << t; });
    }
    void TearDown() override
    {
        // The registry was given a raw pointer, so it lets go of the recorder before the fixture's
        // shared pointer releases it.
        Registry::instance().setSystemToast(nullptr);
        KxConnectivity::reset();
        Registry::reset();
        Utils::reset();
    }
    QStringList actions;
    std::shared_ptr<kxtest::ToastRecorder> toasts;
    // Reconnects and closes of the link, in line with the toasts.
    struct Link : ServerLink {
        // A reference to the fixture's own list, which is why that list is declared ahead of the
        // link.
        QStringList &actions;
        explicit Link(QStringList &a)
            : actions(a)
        {}
        // Kept out of the list so that log traffic cannot disturb the expected sequences.
        void sendLogs(const QString &) override {}
        void reset() override { actions << "reset"; }
        void close() override { actions << "close"; }
    } link{actions};
    QObject listening;
};

TEST_F(KxConnectivityTest, ActsOnlyWhenTheOnlineStateChanges)
{
    FakeConnectivity device(R::wifi);
    KxConnectivity watcher(&device);
    QCoro::waitFor(watcher.initialize());
    // The first result equals the starting state: nothing happens.
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(KxConnectivity::isOnline());

    device.set(R::none);
    EXPECT_FALSE(KxConnectivity::isOnline());
    device.set(R::ethernet);
    EXPECT_TRUE(KxConnectivity::isOnline());
    EXPECT_EQ(actions, (QStringList{"warning: Disconnected", "close", "reset",
                                    "success: Device connected to ethernet network", "refresh CHAT_LIST"}));

    // wifi after ethernet: still online, nothing more.
    actions.clear();
    // Of these three results only the first none is a change, so the list gains one warning and
    // one close.
    device.set(R::wifi);
    device.set(R::none);
    device.set(R::none);
    EXPECT_EQ(actions, (QStringList{"warning: Disconnected", "close"}));
}

TEST_F(KxConnectivityTest, EachKindOfConnectionHasItsToast)
{
    const std::pair<R, const char *> cases[] = {
        {R::bluetooth, "Device connected via bluetooth"},
        {R::wifi, "Device connected via Wi-Fi"},
        {R::ethernet, "Device connected to ethernet network"},
        {R::mobile, "Device connected to cellular network"},
        {R::vpn, "Connected"},
        {R::other, "Connected"},
    };
    FakeConnectivity device(R::none);
    KxConnectivity watcher(&device);
    for (const auto &[result, text] : cases) {
        SCOPED_TRACE(text);
        // Goes offline first so that the next result counts as a change; without it the second
        // case would go from online to online and record nothing. The clear then drops what going
        // offline recorded.
        watcher.checkStatus(R::none);
        actions.clear();
        watcher.checkStatus(result);
        EXPECT_EQ(actions, (QStringList{"reset", QStringLiteral("success: ") + text, "refresh CHAT_LIST"}));
    }
}

TEST_F(KxConnectivityTest, EveryResultIsLoggedWithThePreviousState)
{
    FakeConnectivity device(R::none);
    KxConnectivity watcher(&device);
    QCoro::waitFor(watcher.initialize());
    device.set(R::vpn);
    QStringList info;
    for (const auto &r : Utils::records())
        if (r.level == LogLevels::INFO) info << r.message;
    // The logged state is the one before the result is applied: the first none still sees true,
    // and the vpn after it sees false.
    EXPECT_EQ(info, (QStringList{
                        "====  KxConnectivity ===== previous isOnline true --- new status: ConnectivityResult.none",
                        "====  KxConnectivity ===== previous isOnline false --- new status: ConnectivityResult.vpn"}));
}

TEST_F(KxConnectivityTest, CheckConnectivityAppliesTheCurrentState)
{
    FakeConnectivity device(R::wifi);
    KxConnectivity watcher(&device);
    watcher.checkStatus(R::none);
    actions.clear();
    // Not subscribed: only an explicit check sees the device come back.
    device.set(R::mobile);
    EXPECT_TRUE(actions.isEmpty());
    watcher.checkConnectivity();
    // The count is 1 because device.set() did not make the watcher query the device; only the
    // explicit call did.
    EXPECT_EQ(device.checks(), 1);
    EXPECT_EQ(actions, (QStringList{"reset", "success: Device connected to cellular network", "refresh CHAT_LIST"}));
}

TEST_F(KxConnectivityTest, PlatformFailureLeavesTheStateAndNoSubscription)
{
    FakeConnectivity device(R::none);
    device.failWith(QStringLiteral("service unavailable"));
    KxConnectivity watcher(&device);
    // Installed before initialize() runs, because the failure is printed during that call.
    kxtest::ConsoleCapture console;
    QCoro::waitFor(watcher.initialize());
    EXPECT_EQ(console.lines(), QStringList{"KxConnectivity.initialize(): PlatformException: service unavailable"});
    // The device is set to none, yet the flag stays online: a failed query applies no result.
    EXPECT_TRUE(KxConnectivity::isOnline());
    EXPECT_FALSE(device.subscribed());
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(KxConnectivityTest, DisposeStopsFollowingChanges)
{
    FakeConnectivity device(R::wifi);
    KxConnectivity watcher(&device);
    QCoro::waitFor(watcher.initialize());
    watcher.dispose();
    // With the subscription still in place this would record a warning and a close, and turn the
    // flag offline.
    device.set(R::none);
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_TRUE(KxConnectivity::isOnline());
}

TEST_F(KxConnectivityTest, DeviceServiceAnswersWithoutABackend)
{
    // Whatever backend this machine has (none in CI), the real service
    // answers and the watcher takes it.
    KxConnectivity watcher;
    QCoro::waitFor(watcher.initialize());
    NetworkInformationConnectivity device;
    // The expected value comes from a second instance of the service, so the test holds with or
    // without a network.
    EXPECT_EQ(KxConnectivity::isOnline(), device.current() != R::none);
}

} // namespace
