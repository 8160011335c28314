// The caches as the app starts them (the store's service start and the app
// shell's entries), and the keyring store on a machine whose session bus
// does not answer.
#include "appcache_fixture.h"

#include "blocs/application/app_hooks.h"
#include "services/hive_service.h"
#include "services/server_link_setup.h"

namespace kxtest::appcache {
namespace {

using kx::ApplicationService;

class WiringTest : public AppCacheFixture {
protected:
    void TearDown() override
    {
        kx::AppHooks::reset();
        kx::HiveService::reset();
        AppCacheFixture::TearDown();
    }
};

TEST_F(WiringTest, TheStoreStartAndTheShellEntriesReachTheCaches)
{
    kx::installServerLink();
    // Tests keep the keyring in memory.
    kx::SecretStore::install(&keyring);
    kx::BoxStore::reset();
    kx::HiveService::configure({dir.filePath(QStringLiteral("documents")), QStringLiteral("1.0.0+1"), false});
    await(kx::HiveService::initService());
    EXPECT_TRUE(app().isOpen());
    EXPECT_TRUE(kx::ImageService::instance().isOpen());
    EXPECT_TRUE(kx::ObjectReactionService::instance().isOpen());

    kx::AuthInfo auth;
    auth.uid = kMe;
    auth.token = QStringLiteral("tok-a");
    await(app().saveAuthInfo(auth));
    app().setTouchIDPinLockScreen(true);
    await(kx::ImageService::instance().save(QStringLiteral("https://example.com/a"), QStringLiteral("one")));

    kx::AppHooks &h = kx::AppHooks::instance();
    kx::Data::reset();
    await(h.loadAuthenticateDataFromLocal());
    EXPECT_EQ(kx::Data::authInfo()->token, QStringLiteral("tok-a"));
    EXPECT_EQ(kx::Data::user()->objectID, kMe);
    EXPECT_TRUE(h.touchIdPinLockScreen());

    // Sign-out, in the order the application state holder runs it.
    await(h.setAppLanguage(QStringLiteral("de")));
    await(h.setUserAgreement());
    await(h.clearApplicationData());
    EXPECT_FALSE(await(app().getAuthInfo()).isAuthToken());
    EXPECT_FALSE(h.touchIdPinLockScreen());
    EXPECT_EQ(app().getAppLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(app().getUserAgreement());
    // The previews every account of the device shares are gone.
    EXPECT_EQ(kx::ImageService::instance().getDescription(QStringLiteral("https://example.com/a")), QString());
}

TEST_F(WiringTest, WithoutAnAnsweringBusTheKeyringStoreStepsAsideAtOnce)
{
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const QByteArray &address : {QByteArray(), QByteArray("unix:path=") + dir.filePath(QStringLiteral("no-bus")).toUtf8()}) {
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        kx::KeychainSecretStore store;
        EXPECT_EQ(await(store.read(QStringLiteral("CLOUD_TOKEN"))).status, kx::SecretStore::Status::Unavailable);
        EXPECT_FALSE(await(store.write(QStringLiteral("CLOUD_TOKEN"), QStringLiteral("{}"))));
        EXPECT_FALSE(await(store.remove(QStringLiteral("CLOUD_TOKEN"))));
    }
    if (before.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
}

} // namespace
} // namespace kxtest::appcache
