// The store bootstrap: version folders in a temporary documents folder, the
// once-only registration and the order of the cache services.
#include "store_test_util.h"

#include "models/data.h"
#include "models/object_model.h"
#include "platform/first_frame.h"
#include "registry.h"
#include "services/hive_service.h"
#include "services/store_adapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using kx::HiveService;
using kxtest::await;

namespace {

// Makes the missing parent folders first, since opening a file for writing does not create them. A
// failed ASSERT here returns from this helper only; the calling test records the failure and runs
// on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A cache service that records its calls; the message cache can fail.
struct Recording : kx::StoredCache {
    QString name;
    // Both references point at the owner's members, so several recorders append to one list and a
    // flag changed later reaches recorders that are already installed.
    QStringList &calls;
    bool &failMessages;
    bool clearFails = false;
    Recording(QString n, QStringList &c, bool &f, bool cf = false)
        : name(std::move(n))
        , calls(c)
        , failMessages(f)
        , clearFails(cf)
    {}
    QCoro::Task<> init() override
    {
        calls << "init " + name;
        // The call is logged before the throw, so a failing init still shows up in the expected
        // lists. As this is a coroutine, the exception reaches the caller when the task is
        // awaited.
        if (failMessages && name == "message") throw kx::KxException(QStringLiteral("disk gone"));
        co_return;
    }
    QCoro::Task<> clear() override
    {
        calls << "clear " + name;
        if (clearFails) throw kx::KxException(QStringLiteral("clear failed"));
        co_return;
    }
};

// The six cache services, recording into one list and installed in the
// registry; the conversation cache's clear fails.
struct RecordedCaches {
    // The recorders below refer to these two members, so a copy of this struct would still write
    // to the original's list.
    QStringList calls;
    bool failMessages = false;
    Recording object{"object", calls, failMessages}, app{"app", calls, failMessages},
        conversation{"conversation", calls, failMessages, true}, image{"image", calls, failMessages},
        reaction{"reaction", calls, failMessages}, message{"message", calls, failMessages};
    RecordedCaches()
    {
        using Cache = HiveService::Cache;
        // The registry gets the addresses of members, so this object has to live as long as calls
        // go through the registry. The tests hold it as a local of the test body.
        kx::Registry &registry = kx::Registry::instance();
        registry.setStoredCache(Cache::Object, &object);
        registry.setStoredCache(Cache::Application, &app);
        registry.setStoredCache(Cache::Conversation, &conversation);
        registry.setStoredCache(Cache::Image, &image);
        registry.setStoredCache(Cache::Reaction, &reaction);
        registry.setStoredCache(Cache::Message, &message);
    }
};

class HiveServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(docs.isValid() && outside.isValid());
        HiveService::reset();
        // Just a path, nothing is created here: one test needs the folder to be absent when
        // registration starts.
        home = QDir(docs.path()).filePath("kavendrix");
    }
    void TearDown() override
    {
        // Registration state is static and outlives a test. Left in place, it would turn the next
        // test's registerHive() into a no-op.
        HiveService::reset();
        kx::Registry::reset();
    }

    // The version names the folder to keep. With local false the store goes to home/2.1.0+40, with
    // local true to home itself.
    void configure(bool local) { HiveService::configure({docs.path(), "2.1.0+40", local}); }
    bool exists(const QString &rel) const { return QFileInfo::exists(QDir(home).filePath(rel)); }

    QTemporaryDir docs, outside;
    QString home;
};

} // namespace

TEST_F(HiveServiceTest, VersionFoldersOfOtherVersionsAreDeleted)
{
    struct Case {
        const char *path;
        bool kept;
    };
    // Layout of the home folder before registration, and what stays.
    const Case cases[] = {
        {"2.0.9+39/messages_u1.box", false},
        {"2.0.9+39/deeper/more/file", false},
        {"1.0.0+1/x.box", false},
        {"2.1.0+40/messages_u1.box", true},
        {"2.1.0+40/sub/file", true},
        {"notes.txt", true},
        {".hidden-file", true},
    };
    // The layout has to stand before registerHive(), because the deletion happens during
    // registration. The loose files show that plain files in the home folder are not taken for old
    // versions.
    for (const Case &c : cases) touch(QDir(home).filePath(c.path));
    // Links: a link in the home folder and one inside an old version folder,
    // both to a folder outside; neither target may be touched.
    touch(QDir(outside.path()).filePath("precious/file"));
    const QString target = QDir(outside.path()).filePath("precious");
    ASSERT_TRUE(QFile::link(target, QDir(home).filePath("linked")));
    // Relies on the loop above having made 2.0.9+39, since QFile::link creates no parent folders.
    ASSERT_TRUE(QFile::link(target, QDir(home).filePath("2.0.9+39/linked")));

    configure(false);
    await(HiveService::registerHive());

    for (const Case &c : cases) EXPECT_EQ(exists(c.path), c.kept) << c.path;
    // The checks per file would also pass if an emptied folder stayed behind; this one needs the
    // folder itself gone, with the link in it.
    EXPECT_FALSE(exists("2.0.9+39"));
    // isSymLink() looks at the link and not at its target, so the file behind it needs its own
    // check: a recursive delete that followed either link would have removed precious/file.
    EXPECT_TRUE(QFileInfo(QDir(home).filePath("linked")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QDir(outside.path()).filePath("precious/file")));
    EXPECT_EQ(HiveService::storeFolder(), QDir(home).filePath("2.1.0+40"));
    EXPECT_EQ(kx::BoxStore::instance().folder(), HiveService::storeFolder());
}

TEST_F(HiveServiceTest, LocalUsesHomeFolderAndDeletesNothing)
{
    touch(QDir(home).filePath("2.0.9+39/a.box"));
    touch(QDir(home).filePath("2.1.0+40/a.box"));
    configure(true);
    await(HiveService::registerHive());
    EXPECT_TRUE(exists("2.0.9+39/a.box"));
    EXPECT_TRUE(exists("2.1.0+40/a.box"));
    EXPECT_EQ(HiveService::storeFolder(), home);
}

TEST_F(HiveServiceTest, MissingHomeFolderIsMade)
{
    configure(false);
    await(HiveService::registerHive());
    EXPECT_TRUE(QFileInfo(QDir(home).filePath("2.1.0+40")).isDir());
    // Opening a real box shows that files land in the version folder, not merely that the folder
    // exists. Just the tail of the path is compared, so the temporary folder's location does not
    // matter.
    auto box = await(kx::BoxStore::instance().openBox<kx::CachedImageEntity>("cached_images"));
    EXPECT_TRUE(QFileInfo(box->path()).absolutePath().endsWith("kavendrix/2.1.0+40"));
}

TEST_F(HiveServiceTest, SecondRegistrationDoesNothing)
{
    configure(false);
    await(HiveService::registerHive());
    ASSERT_TRUE(kx::BoxStore::instance().isAdapterRegistered(kx::CachedImageAdapter::kTypeId));
    // The probe: a file in an old version folder, made after the first registration, would vanish
    // if the deletion ran again.
    touch(QDir(home).filePath("2.0.9+39/late.box"));
    await(HiveService::registerHive()); // neither deletes again nor registers the adapters twice
    await(HiveService::initService());
    EXPECT_TRUE(exists("2.0.9+39/late.box"));
}

TEST_F(HiveServiceTest, InitServiceOpensCachesInOrderAndClearsOnFailure)
{
    RecordedCaches caches;
    QStringList &calls = caches.calls;
    configure(false);

    // No registerHive() before this: initService() registers by itself, as the next check shows.
    await(HiveService::initService());
    EXPECT_TRUE(HiveService::isRegistered());
    EXPECT_EQ(calls, QStringList({"init app", "init image", "init message", "init conversation", "init reaction",
                                  "init object"}));

    calls.clear();
    caches.failMessages = true;
    // The message cache fails third, so conversation, reaction and object are never opened and
    // four caches are cleared instead. The conversation clear throws too, yet the message clear
    // after it still runs and nothing reaches the caller.
    EXPECT_NO_THROW(await(HiveService::initService()));
    // The application and image caches are left alone; a failing clear does not stop the others.
    EXPECT_EQ(calls, QStringList({"init app", "init image", "init message", "clear object", "clear reaction",
                                  "clear conversation", "clear message"}));
}

TEST_F(HiveServiceTest, CloseClosesEveryBox)
{
    configure(false);
    await(HiveService::registerHive());
    auto box = await(kx::BoxStore::instance().openBox<kx::Json>("settings"));
    await(box->put("k", std::make_shared<kx::Json>(1)));
    await(HiveService::close());
    EXPECT_FALSE(box->isOpen());
    // The old handle is closed, so the value has to come from a newly opened box, which shows that
    // close() kept what was put before it.
    EXPECT_EQ(*await(kx::BoxStore::instance().openBox<kx::Json>("settings"))->get("k"), 1);
}

TEST_F(HiveServiceTest, ImageAndReactionCachesOpenOnceTheFirstPageIsOnScreen)
{
    RecordedCaches caches;
    QStringList &calls = caches.calls;
    configure(false);
    const QStringList home{"init app", "init message", "init conversation", "init object"};

    // The program's start: home's caches first, the others once its page painted.
    kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("u1")));
    // Arming comes before initService(); without it, as in the test above, the image and reaction
    // caches open in the same run as the others.
    kx::FirstFrame::arm({}, 600000);
    await(HiveService::initService());
    EXPECT_EQ(calls, home);
    // The list is checked right after open() with no await between, so the two postponed inits
    // must have run by the time it returns.
    kx::FirstFrame::open();
    EXPECT_EQ(calls, home + QStringList({"init image", "init reaction"}));

    // Signed out before the page painted: that user's caches stay shut.
    calls.clear();
    kx::FirstFrame::arm({}, 600000);
    await(HiveService::initService());
    // The user changes from u1 to u2 between initService() and open(), so the postponed inits
    // belong to a user who is gone and must be dropped.
    kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("u2")));
    kx::FirstFrame::open();
    EXPECT_EQ(calls, home);
    // TearDown does not touch the user, so it is cleared here to keep u2 out of later tests.
    kx::Data::setUser(nullptr);
}
