// The caches as the app starts them (the store's service start and the app
// shell's entries), and the keyring store on a machine whose session bus
// does not answer.
#include "appcache_fixture.h"

#include "blocs/application/app_services.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/hive_service.h"
#include "services/object_service.h"

#include <QTest>

namespace kxtest::appcache {
namespace {

using kx::ApplicationService;

class WiringTest : public AppCacheFixture {
protected:
    void SetUp() override
    {
        AppCacheFixture::SetUp();
        // The real object cache, not the fixture's stand-in.
        registry().setObjectCache(nullptr);
        kx::CacheLookup::reset();
    }
    // HiveService may have been pointed at a folder under the fixture's dir, so it is reset before
    // the base takes its own state down.
    void TearDown() override
    {
        kx::HiveService::reset();
        AppCacheFixture::TearDown();
    }
};

TEST_F(WiringTest, TheStoreStartAndTheShellEntriesReachTheCaches)
{
    wireApp();
    kx::BoxStore::reset();
    kx::HiveService::configure({dir.filePath(QStringLiteral("documents")), QStringLiteral("1.0.0+1"), false});
    // The test calls no init on the caches itself; the isOpen checks below rest on this one start
    // having opened them.
    await(kx::HiveService::initService());
    EXPECT_TRUE(app().isOpen());
    EXPECT_TRUE(kx::Registry::instance().images().isOpen());
    EXPECT_TRUE(kx::Registry::instance().reactions().isOpen());

    kx::AuthInfo auth;
    auth.uid = kMe;
    auth.token = QStringLiteral("tok-a");
    await(app().saveAuthInfo(auth));
    app().setTouchIDPinLockScreen(true);
    await(kx::Registry::instance().images().save(QStringLiteral("https://example.com/a"), QStringLiteral("one")));

    kx::AppServices &h = registry().appServices();
    // Forgets the identity held in memory, so the token and user checked below must come from what
    // saveAuthInfo stored.
    kx::Data::reset();
    await(h.loadAuthenticateDataFromLocal());
    EXPECT_EQ(kx::Data::authInfo()->token, QStringLiteral("tok-a"));
    EXPECT_EQ(kx::Data::user()->objectID, kMe);
    EXPECT_TRUE(h.touchIdPinLockScreen());

    // Sign-out, in the order the application state holder runs it.
    await(h.setAppLanguage(QStringLiteral("de")));
    await(h.setUserAgreement());
    // Language and agreement were set just before this call, so the checks below show that they
    // outlive it, while the identity, the touch ID flag and the previews do not.
    await(h.clearApplicationData());
    EXPECT_FALSE(await(app().getAuthInfo()).isAuthToken());
    EXPECT_FALSE(h.touchIdPinLockScreen());
    EXPECT_EQ(app().getAppLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(app().getUserAgreement());
    // The previews every account of the device shares are gone.
    EXPECT_EQ(kx::Registry::instance().images().getDescription(QStringLiteral("https://example.com/a")), QString());
}

TEST_F(WiringTest, TheReactionCacheWritesThroughTheObjectCache)
{
    wireApp();
    kx::ObjectService &objects = kx::Registry::instance().objects(); // until the reopen below
    kx::ObjectReactionService &reactions = kx::Registry::instance().reactions();
    await(objects.init());
    await(reactions.init());

    // A like comes back into the object the cache holds, announced and on disk.
    const kx::ObjectModelPtr bobs = await(objects.getLazyObject(kBobsPost));
    ASSERT_TRUE(bobs);
    // The count is taken before the like, so the checks hold whatever number the server starts
    // with.
    const qint64 likes = bobs->likeCount;
    // Loading the post may raise events of its own; clearing them leaves only those that the like
    // causes.
    raised.clear();
    EXPECT_EQ(await(reactions.setLikeDislike(kBobsPost, true)).value, bobs);
    EXPECT_EQ(bobs->likeCount, likes + 1);
    EXPECT_TRUE(raised.contains(kx::ObjectEventId::KeyObjectChanged));
    await(kx::BoxStore::instance().close());
    // A new service holds no objects from before, so the count read after init has to come from
    // disk. The objects reference taken above must not be used from here on.
    kx::Registry::instance().renew<kx::ObjectService>();
    await(kx::Registry::instance().objects().init());
    await(reactions.init());
    ASSERT_TRUE(kx::Registry::instance().objects().get(kBobsPost));
    EXPECT_EQ(kx::Registry::instance().objects().get(kBobsPost)->likeCount, likes + 1);

    // The users of a reaction page are loaded into the object cache.
    es().reactions[kBobsPost] = Json::array({Json{{"ReactionID", "r-1"},
                                                  {"ObjectID", kx::ss(kBobsPost)},
                                                  {"ReactionUserID", kx::ss(kCarol)},
                                                  {"ReactionTypeID", kx::ss(kLike)},
                                                  {"ReactionTime", kNow}}});
    // Carol must be absent first, or finding her later would prove nothing.
    EXPECT_EQ(kx::Registry::instance().objects().get(kCarol), nullptr);
    EXPECT_EQ(await(reactions.serverGetListReactionRequest(kBobsPost, kLike, 0)).value.size(), 1u);
    // The page can answer before its users have loaded, so this runs the event loop until Carol
    // appears or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([] { return kx::Registry::instance().objects().get(kCarol) != nullptr; }));
}

TEST_F(WiringTest, WithoutAnAnsweringBusTheKeyringStoreStepsAsideAtOnce)
{
    // qgetenv gives an empty array for an unset variable as well as an empty one; the restore at
    // the end treats both as unset.
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Two ways to have no bus: no address at all, and an address whose socket path does not exist.
    for (const QByteArray &address :
         {QByteArray(), QByteArray("unix:path=") + dir.filePath(QStringLiteral("no-bus")).toUtf8()}) {
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Built inside the loop, after the variable is set, so each case gets a store that starts
        // under its own address.
        kx::KeychainSecretStore store;
        // Unavailable is a status of its own, so a caller can tell an unreachable keyring from
        // other outcomes; write and remove can only answer false.
        EXPECT_EQ(await(store.read(QStringLiteral("CLOUD_TOKEN"))).status, kx::SecretStore::Status::Unavailable);
        EXPECT_FALSE(await(store.write(QStringLiteral("CLOUD_TOKEN"), QStringLiteral("{}"))));
        EXPECT_FALSE(await(store.remove(QStringLiteral("CLOUD_TOKEN"))));
    }
    // The environment belongs to the whole process, so later tests would inherit the change. The
    // loop uses EXPECT because a failed ASSERT would return before this restore.
    if (before.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
}

} // namespace
} // namespace kxtest::appcache
