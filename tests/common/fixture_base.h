#pragma once
// What every end-to-end fixture starts from: the registry reset whole, a
// temporary home, the log quiet (KX_TEST_LOG=1 prints it), and on request
// the stand-in server on loopback (TLS, verification on) with the client's
// addresses pointed at it. Everything is put back afterwards.
#include "config/config.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "providers/api/api_provider.h"
#include "providers/server_link.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/secret_store.h"
#include "test_server.h"
#include "ws_server.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kxtest {

// What the request layer and the connectivity watcher did with the link to
// the server.
class RecordingServerLink : public kx::ServerLink {
public:
    QStringList logs;
    int resets = 0;
    int closes = 0;
    void sendLogs(const QString &text) override { logs << text; }
    void reset() override { ++resets; }
    void close() override { ++closes; }
};

class FixtureBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kx::Registry::reset();
        kx::testserver::TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        if (qEnvironmentVariableIsEmpty("KX_TEST_LOG")) kx::Utils::setConsoleSink([](const QString &) {});
    }

    void TearDown() override
    {
        // The channel goes before the server it may still talk to.
        kx::Registry::reset();
        wsServer.reset();
        server.reset();
        kx::APIProvider::reset();
        kx::Clock::useReal();
        kx::Config::reset();
        kx::Utils::reset();
    }

    // The stand-in server on an ephemeral loopback port, REST and WebSocket,
    // and the client's addresses pointing at it.
    void startServer()
    {
        server = std::make_unique<kx::testserver::TestServer>();
        ASSERT_NE(server->listen(), 0);
        wsServer = std::make_unique<kx::testserver::WsServer>(*server);
        kx::Config::restUrl = server->restUrl();
        kx::Config::wsUrl = server->wsUrl();
        kx::Config::webSocketPingInterval = 0;
    }

    // The app's real wiring as start-up makes it, with the keyring in memory.
    void wireApp()
    {
        kx::Registry::wire();
        kx::SecretStore::install(&keyring);
    }

    void useFakeClock(qint64 nowMs) { kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(nowMs)); }

    // Runs the event loop until `pred` holds; false after `ms`.
    template <typename Pred>
    static bool waitFor(Pred pred, int ms = 5000)
    {
        return QTest::qWaitFor(pred, ms);
    }

    static kx::Registry &registry() { return kx::Registry::instance(); }

    QTemporaryDir dir;
    kx::FakeSecretStore keyring;
    std::unique_ptr<kx::testserver::TestServer> server;
    std::unique_ptr<kx::testserver::WsServer> wsServer;
};

} // namespace kxtest
