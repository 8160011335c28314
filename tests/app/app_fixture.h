#pragma once
// The stand-in server on loopback (TLS, verification on), a fake clock and a
// fake connectivity service, the local store and preferences in a temporary
// folder, and everything the app root touches reset afterwards.
#include "blocs/application/app_hooks.h"
#include "config/config.h"
#include "helpers/navigator_history.h"
#include "helpers/utils.h"
#include "kavendrix_app.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/preferences.h"
#include "providers/api/api_provider.h"
#include "providers/kx_connectivity.h"
#include "providers/server_link_hooks.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "services/hive_service.h"
#include "test_server.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/updater_screen.h"
#include "ws_server.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace kxtest {

using kx::Json;
using kx::testserver::TestServer;
using kx::testserver::WsServer;

// Records the addresses that passed the launcher's gate.
class RecordingLauncher : public kx::Launcher {
public:
    explicit RecordingLauncher(QStringList &opened)
        : m_opened(opened)
    {}

protected:
    bool launch(const QUrl &url) override
    {
        m_opened << url.toString();
        return true;
    }

private:
    QStringList &m_opened;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        TestServer::trustTestCa();
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        if (qEnvironmentVariableIsEmpty("KX_TEST_LOG")) kx::Utils::setConsoleSink([](const QString &) {});
        kx::RootZone::setPrinter([this](const QString &line) { zoneReports << line; });
        kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
        kx::Data::reset();
        kx::Preferences::setFolder(temp.filePath(QStringLiteral("prefs")));
        kx::HiveService::configure({temp.filePath(QStringLiteral("documents")), {}, {}});

        server = std::make_unique<TestServer>();
        ASSERT_NE(server->listen(), 0);
        wsServer = std::make_unique<WsServer>(*server);
        kx::testserver::User me(QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000a1"), QStringLiteral("Ann"));
        server->state().addUser(me);
        userId = me.id;
        token = server->state().issueToken(me.id);

        kx::Config::restUrl = server->restUrl();
        kx::Config::wsUrl = server->wsUrl();
        kx::Config::webSocketPingInterval = 0;
        kx::Launcher::setInstance(std::make_shared<RecordingLauncher>(opened));
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        kx::Navigator::reset();
        kx::NavigatorHistory::reset();
        kx::KxLocalization::reset();
        kx::TokenRejectedSignOut::reset();
        kx::AppHooks::reset();
        kx::Launcher::reset();
        kx::ServerLinkHooks::reset();
        kx::Data::reset();
        wsServer.reset();
        server.reset();
        kx::HiveService::reset();
        kx::KxConnectivity::reset();
        kx::APIProvider::reset();
        kx::Clock::useReal();
        kx::Config::reset();
        kx::Preferences::setFolder({});
        kx::RootZone::reset();
        kx::Utils::reset();
    }

    // The root in a shown window, as the host embeds the engine's view.
    kx::KavendrixApp *startRoot()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new kx::KavendrixApp(&network, window.get());
        QObject::connect(root, &kx::KavendrixApp::quitRequested, root, [this] { ++exits; });
        layout->addWidget(root);
        window->show();
        QCoreApplication::processEvents();
        return root;
    }

    void signIn()
    {
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->tokenSignIn = token;
        kx::Data::authInfo()->uid = userId;
    }

    template <typename Pred>
    bool waitFor(Pred pred, int ms = 5000)
    {
        return QTest::qWaitFor(pred, ms);
    }

    // The name of the route on top of the global navigator.
    QString topRoute() const
    {
        auto *nav = kx::Navigator::global();
        return nav && nav->currentRoute() ? nav->currentRoute()->name() : QString();
    }

    // Welcome frames (client "version" events) the server received, by their lifecycle state.
    QStringList welcomeStates() const
    {
        QStringList out;
        for (const auto &f : server->wsFrames()) {
            const Json m = kx::json::parse(f.text);
            if (kx::json::readString(m, "Event") == QLatin1String("version"))
                out << kx::json::readString(m, "AppLifecycleState");
        }
        return out;
    }

    void advance(std::chrono::milliseconds by) { kx::Clock::advance(by); }

    QTemporaryDir temp;
    kx::FakeConnectivity network;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<WsServer> wsServer;
    std::unique_ptr<QWidget> window;
    kx::KavendrixApp *root = nullptr;
    QString userId;
    QString token;
    QStringList zoneReports;
    QStringList opened;
    int exits = 0;
};

} // namespace kxtest
