// The engine's entry point in-process, as the host calls it: the start-up
// steps, then the root against the stand-in server.
#include "app_entry.h"
#include "app_fixture.h"

#include "blocs/application/application_bloc.h"
#include "platform/asset_bundle.h"
#include "providers/api/endpoint_guid.h"
#include "test_util.h"

// C linkage keeps the name unmangled, which is how the host finds it.
extern "C" QWidget *kx_app_create_view(const KxAppContext *context);

using namespace kxtest;
using namespace kx;

// Skipped unless the build setting names LOCAL. Otherwise the view is created through the C entry
// point, not through startRoot, so the start-up steps themselves are under test.
TEST_F(AppFixture, EngineViewStartsTheAppAgainstTheServer)
{
    if (Config::environmentFromSetting(QStringLiteral(KX_BUILD_ENVIRONMENT)) != Environment::LOCAL)
        GTEST_SKIP() << "only a LOCAL build can be pointed at the stand-in server";
    // Set before the view is created, so that the start-up can read it.
    qputenv("KAVENDRIX_SERVER", server->hostAndPort().toUtf8());
    // Held in a variable because the context keeps a bare pointer into these bytes.
    const QByteArray data = AssetBundle::dataPath().toUtf8();
    const KxAppContext context{data.constData(), 0, nullptr};

    window.reset(kx_app_create_view(&context));
    // Removed before the first assertion, since a failing ASSERT returns at once and would leave
    // the variable to later tests.
    qunsetenv("KAVENDRIX_SERVER");
    ASSERT_NE(window, nullptr);
    window->resize(900, 640);
    window->show();

    ASSERT_TRUE(waitFor([&] { return KavendrixApp::instance() != nullptr; }));
    EXPECT_EQ(Config::restUrl, server->restUrl());
    EXPECT_TRUE(HiveService::isRegistered());
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    ASSERT_TRUE(waitFor([&] { return server->wsClientCount() == 1; }));
    EXPECT_TRUE(
        waitFor([&] { return KavendrixApp::instance()->bloc().state().kind == ApplicationState::Kind::ConfigLoaded; }));
    // Nobody is signed in, and connecting alone has sent no welcome.
    EXPECT_TRUE(welcomeStates().isEmpty());
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(EndpointGuid::General::loadServerConfig)).size(), 1);
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
    window->grab().save(outputPath(QStringLiteral("app_entry_signup.png")));
}
