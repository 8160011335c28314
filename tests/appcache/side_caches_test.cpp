// The reaction, file and link-preview caches against the stand-in server and
// a real store.
#include "appcache_fixture.h"

#include "helpers/alert_helper.h"
#include "models/file_model.h"
#include "models/object_reaction.h"
#include "providers/api/endpoint_guid.h"
#include "registry.h"
#include "services/cached_image_entity.h"
#include "platform/toasts.h"

namespace kxtest::appcache {
namespace {

using kx::FileModel;
using kx::ObjectReaction;

// This is 86,400,000 ms. The 64-bit type matters once it is multiplied: 30 * kDay is
// 2,592,000,000, more than a 32-bit int can hold.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// Leaves parentID unset, so a parentID that a test reads back was filled in by the cache.
FileModel file(const QString &id)
{
    FileModel f;
    f.fileID = id;
    f.filePath = QStringLiteral("/files/") + id + QStringLiteral(".pdf");
    f.size = 10;
    return f;
}

// One JSON shape serves two uses: rows in the server's list and, through ObjectReaction::fromJson,
// rows put straight into the box.
Json react(const QString &id, const QString &objectId, const QString &user, const QString &type, qint64 time)
{
    return Json{{"ReactionID", kx::ss(id)},
                {"ObjectID", kx::ss(objectId)},
                {"ReactionUserID", kx::ss(user)},
                {"ReactionTypeID", kx::ss(type)},
                {"ReactionTime", time}};
}

// Keeps the order of the input, so comparing the result with a list checks the order as well as
// the content.
QStringList ids(const std::vector<ObjectReaction> &reactions)
{
    QStringList out;
    for (const auto &r : reactions) out << r.reactionID;
    return out;
}

class SideCacheTest : public AppCacheFixture {
protected:
    // Both init calls are awaited because a closed box fails quietly: reads answer empty and
    // writes are skipped, so a test would go on against nothing.
    void SetUp() override
    {
        AppCacheFixture::SetUp();
        await(reactions().init());
        await(images().init());
    }

    static kx::ObjectReactionService &reactions() { return kx::Registry::instance().reactions(); }
    static kx::ImageService &images() { return kx::Registry::instance().images(); }

    // Opens a box by its raw name, so a test can look past the service at what is really stored.
    // The name must match the one the service uses, and T must be the type kept there.
    template <typename T>
    static std::shared_ptr<kx::Box<T>> box(const QString &name)
    {
        return await(kx::BoxStore::instance().openBox<T>(name));
    }

    // The server's object as the object cache would hold it.
    kx::ObjectModelPtr cache(const QString &id)
    {
        // The pointer returned is the one placed in the map, so a change the service makes to the
        // cached object shows through it without another lookup.
        auto o = kx::ObjectModel::fromJson(server->state().objects[kx::ss(id)]);
        objectCache.objects[id] = o;
        return o;
    }

    // Errors are told apart only by their background colour; toasts in another colour are left
    // out.
    QStringList errorToasts() const
    {
        QStringList out;
        for (const auto &t : toasts->shown)
            if (t.background == kx::Toasts::errorColor) out << t.text;
        return out;
    }
};

// --- files of objects ---

TEST_F(SideCacheTest, FileEntriesAreKeptPerObject)
{
    // Both objects get a file with the id f1, so one entry would overwrite the other if the key
    // were the file id alone.
    await(reactions().addFileEntityList(kMyPost, {file(QStringLiteral("f1")), file(QStringLiteral("f2"))}));
    await(reactions().addFileEntityList(kBobsPost, {file(QStringLiteral("f1"))}));

    QStringList keys;
    for (const auto &k : box<FileModel>(QStringLiteral("object_file_") + kMe)->keys()) keys << k.toString();
    // The order is by key and not by insertion: f1 of Bob's post was added last, yet it stands
    // before f2 of my post.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("f1-") + kMyPost, QStringLiteral("f1-") + kBobsPost,
                                 QStringLiteral("f2-") + kMyPost}));
    const QList<FileModel> mine = reactions().getFiles(kMyPost);
    ASSERT_EQ(mine.size(), 2);
    for (const FileModel &f : mine) EXPECT_EQ(f.parentID, kMyPost);

    // Clearing goes by object: my two entries go, while the f1 stored for Bob's post stays.
    await(reactions().clearFileEntity(kMyPost));
    EXPECT_TRUE(reactions().getFiles(kMyPost).isEmpty());
    EXPECT_EQ(reactions().getFiles(kBobsPost).size(), 1);
}

// --- reactions ---

class ReactionPageTest : public SideCacheTest {
protected:
    // The server gets 25 likes, more than one page of 20, and one view. The box gets leftovers, so
    // that a test can see which of them a load removes.
    void SetUp() override
    {
        SideCacheTest::SetUp();
        Json list = Json::array();
        // The number is padded to two digits so that sorting as text matches counting: r-02 comes
        // before r-10. Times fall as i grows, so r-00 is the newest. Even numbers belong to Carol
        // and odd ones to Bob.
        for (int i = 0; i < 25; ++i)
            list.push_back(react(QStringLiteral("r-%1").arg(i, 2, 10, QLatin1Char('0')), kBobsPost,
                                 i % 2 ? kBob : kCarol, kLike, kNow - i));
        list.push_back(react(QStringLiteral("v-server"), kBobsPost, kBob, kView, kNow));
        es().reactions[kBobsPost] = list;

        // What an earlier load left.
        auto stored = box<ObjectReaction>(QStringLiteral("object_reactions_") + kMe);
        // Each row probes one limit of the replacement: "stale" shares object and type with the
        // likes loaded later, "v-kept" differs in type, and "other-object" belongs to another
        // post.
        for (const Json &r : {react(QStringLiteral("stale"), kBobsPost, kBob, kLike, 1),
                              react(QStringLiteral("v-kept"), kBobsPost, kBob, kView, 1),
                              react(QStringLiteral("other-object"), kMyPost, kBob, kLike, 1)})
            await(stored->put(kx::qs(r["ReactionID"].get<std::string>()),
                              std::make_shared<ObjectReaction>(ObjectReaction::fromJson(r))));
    }

    // Sorted, so a check covers which reactions are stored and does not depend on the order the
    // cache lists them in.
    QStringList stored(const QString &objectId, const QString &type)
    {
        QStringList out = ids(reactions().getObjectReactionList(objectId, type));
        out.sort();
        return out;
    }

    // The upper end is left out: range(20, 25) gives r-20 to r-24. The padding must stay the same
    // as in SetUp.
    static QStringList range(int from, int to)
    {
        QStringList out;
        for (int i = from; i < to; ++i) out << QStringLiteral("r-%1").arg(i, 2, 10, QLatin1Char('0'));
        return out;
    }
};

TEST_F(ReactionPageTest, TheFirstPageReplacesAndLaterPagesAdd)
{
    // The last argument is the offset. At 0 the 20 likes that arrive take the place of "stale";
    // the view and the other post's like are untouched.
    const auto first = await(reactions().serverGetListReactionRequest(kBobsPost, kLike, 0)).value;
    EXPECT_EQ(ids(first), range(0, 20));
    EXPECT_EQ(stored(kBobsPost, kLike), range(0, 20));
    EXPECT_EQ(stored(kBobsPost, kView), QStringList{QStringLiteral("v-kept")});
    EXPECT_EQ(stored(kMyPost, kLike), QStringList{QStringLiteral("other-object")});

    // Offset 20 leaves five of the 25 likes. They are added to the stored 20, because only offset
    // 0 clears first.
    const auto second = await(reactions().serverGetListReactionRequest(kBobsPost, kLike, 20)).value;
    EXPECT_EQ(ids(second), range(20, 25));
    EXPECT_EQ(stored(kBobsPost, kLike), range(0, 25));

    // The object with notification, the reacting users without; each
    // reacting user is looked up.
    ASSERT_FALSE(objectCache.saved.empty());
    EXPECT_EQ(objectCache.saved[0].id, kBobsPost);
    EXPECT_TRUE(objectCache.saved[0].notify);
    // Index 0 was checked above. The post may be saved again by the second page, so its later
    // saves are skipped and the rest must be silent.
    for (size_t i = 1; i < objectCache.saved.size(); ++i) {
        if (objectCache.saved[i].id == kBobsPost) continue;
        EXPECT_FALSE(objectCache.saved[i].notify) << objectCache.saved[i].id.toStdString();
    }
    EXPECT_TRUE(objectCache.objects.count(kBob) && objectCache.objects.count(kCarol));
    // Lookups are counted per reaction and not per distinct user: 20 for the first page and 5 for
    // the second, though only two people reacted.
    EXPECT_EQ(objectCache.lazyLoads.size(), 25);
    EXPECT_TRUE(objectCache.lazyLoads.contains(kBob) && objectCache.lazyLoads.contains(kCarol));
    EXPECT_TRUE(errorToasts().isEmpty());
}

TEST_F(ReactionPageTest, AFailedFirstPageAnswersTheServerMessageAndLeavesTheTypeEmpty)
{
    // The fault is used up by one request, so the reload further down gets a normal answer.
    server->addFault(
        TestServer::Fault::httpStatus(500, R"({"Success":false,"ResponseStatus":{"Message":"Reactions are resting"}})")
            .on(QString::fromLatin1(kx::EndpointGuid::Object::getListReactionRequest)));
    const auto page = await(reactions().serverGetListReactionRequest(kBobsPost, kLike, 0));
    EXPECT_TRUE(page.value.empty());
    EXPECT_TRUE(page.failed());
    EXPECT_TRUE(errorToasts().isEmpty()); // the caller tells the user
    // The stored likes are dropped even though the request failed: "stale" is gone and nothing
    // replaced it. Other types keep their rows.
    EXPECT_TRUE(stored(kBobsPost, kLike).isEmpty());
    EXPECT_EQ(stored(kBobsPost, kView), QStringList{QStringLiteral("v-kept")});

    // A later page that fails keeps what is stored.
    await(reactions().serverGetListReactionRequest(kBobsPost, kLike, 0));
    server->addFault(
        TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kx::EndpointGuid::Object::getListReactionRequest)));
    EXPECT_TRUE(await(reactions().serverGetListReactionRequest(kBobsPost, kLike, 20)).value.empty());
    EXPECT_EQ(stored(kBobsPost, kLike), range(0, 20));
}

// --- feedback, like and dislike ---

TEST_F(SideCacheTest, FeedbackSwitchUpdatesTheCachedObjectOnlyOnSuccess)
{
    auto mine = cache(kMyPost);
    await(reactions().setEnableFeedback(kMyPost, true));
    EXPECT_EQ(mine->enableFeedback, 1);
    EXPECT_EQ(server->state().objects[kx::ss(kMyPost)]["EnableFeedback"], 1);
    // An ASSERT, since indexing an empty list on the next line would be undefined behaviour.
    ASSERT_EQ(objectCache.saved.size(), 1u);
    EXPECT_TRUE(objectCache.saved[0].notify);

    await(reactions().setEnableFeedback(kMyPost, false));
    EXPECT_EQ(mine->enableFeedback, 0);

    // Bob's post is not mine to switch: the server says no.
    auto bobs = cache(kBobsPost);
    EXPECT_TRUE(await(reactions().setEnableFeedback(kBobsPost, false)).failed());
    EXPECT_EQ(bobs->enableFeedback, 1);
    // Still two saves, one for each accepted switch of my post; the refused one added none.
    EXPECT_EQ(objectCache.saved.size(), 2u);
    EXPECT_TRUE(errorToasts().isEmpty());
}

TEST_F(SideCacheTest, LikeAndDislikeUpdateTheCachedObject)
{
    // Not cached: nothing comes back though the server took the like.
    EXPECT_EQ(await(reactions().setLikeDislike(kBobsPost, true)).value, nullptr);
    EXPECT_EQ(server->state().objects[kx::ss(kBobsPost)]["LikeCount"], 1);
    EXPECT_TRUE(objectCache.saved.empty());

    auto bobs = cache(kBobsPost);
    // The server already counts one like from the call above. The cached copy is set to 0 and must
    // still be 0 after the dislike.
    bobs->likeCount = 0;
    // This compares pointers: the answer is the cached object itself, changed in place, not a
    // copy.
    EXPECT_EQ(await(reactions().setLikeDislike(kBobsPost, false)).value, bobs);
    EXPECT_EQ(bobs->likeCount, 0);
    EXPECT_EQ(bobs->dislikeCount, 1);
    ASSERT_EQ(objectCache.saved.size(), 1u);
    EXPECT_TRUE(objectCache.saved[0].notify);

    // A refusal leaves the cached object as it was and says why.
    server->addFault(
        TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kx::EndpointGuid::Object::setLikeDislikeRequest)));
    // A refusal still hands back the cached object, so callers must ask failed() and not test the
    // value for null.
    const auto refused = await(reactions().setLikeDislike(kBobsPost, true));
    EXPECT_EQ(refused.value, bobs);
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(bobs->likeCount, 0);
    EXPECT_TRUE(errorToasts().isEmpty());
}

// --- link previews ---

TEST_F(SideCacheTest, APreviewIsFoundOnlyUnderTheCaseOfItsLastSave)
{
    // The two addresses differ only in case and share one entry, so the second save replaces the
    // first. Reading then compares the exact spelling, which is why the first address finds
    // nothing.
    await(images().save(QStringLiteral("https://Example.com/a"), QStringLiteral("one")));
    await(images().save(QStringLiteral("https://example.com/A"), QStringLiteral("two")));
    EXPECT_EQ(box<kx::CachedImageEntity>(kx::ImageService::kCachedImagesBox)->length(), 1);
    EXPECT_EQ(images().getDescription(QStringLiteral("https://example.com/A")), QStringLiteral("two"));
    EXPECT_EQ(images().getDescription(QStringLiteral("https://Example.com/a")), QString());
    EXPECT_EQ(images().getDescription(QStringLiteral("https://example.com/b")), QString());
}

TEST_F(SideCacheTest, PreviewsLastThirtyWholeDays)
{
    // Age counts in completed days, and up to 30 are accepted: 31 days less 1 ms is still 30 whole
    // days and is found, while exactly 31 days is not.
    const struct {
        const char *name;
        qint64 age;
        bool found;
    } cases[] = {
        {"fresh", 0, true},
        {"30 days", 30 * kDay, true},
        {"30 days and almost one more", 31 * kDay - 1, true},
        {"31 days", 31 * kDay, false},
        {"a year", 365 * kDay, false},
    };
    const QString url = QStringLiteral("https://example.com/page");
    for (const auto &c : cases) {
        // The clock goes back to kNow on each pass, as advance would otherwise add up over the
        // cases. The save must come before the advance, so that the entry is stamped at kNow.
        kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(kNow));
        await(images().save(url, QStringLiteral("preview")));
        kx::Clock::advance(std::chrono::milliseconds(c.age));
        EXPECT_EQ(images().getDescription(url), c.found ? QStringLiteral("preview") : QString()) << c.name;
    }
    // An old entry stays until the next save of its address replaces it.
    EXPECT_EQ(box<kx::CachedImageEntity>(kx::ImageService::kCachedImagesBox)->length(), 1);
    // The clock still stands a year past kNow here, so the text is found only because the new save
    // carries a new time.
    await(images().save(url, QStringLiteral("again")));
    EXPECT_EQ(images().getDescription(url), QStringLiteral("again"));

    // An entry without a time never ages.
    kx::CachedImageEntity timeless{QStringLiteral("https://example.com/old"), {}, QStringLiteral("kept"), 0};
    // Taken as a real time, the 0 would lie far more than 30 days back on this clock, so finding
    // the entry shows that 0 is treated apart.
    await(box<kx::CachedImageEntity>(kx::ImageService::kCachedImagesBox)
              ->add(std::make_shared<kx::CachedImageEntity>(timeless)));
    EXPECT_EQ(images().getDescription(timeless.imageUrl), QStringLiteral("kept"));
}

TEST_F(SideCacheTest, RecentFilesAndPreviewsEmptyOnTheirOwn)
{
    auto recent = box<FileModel>(QStringLiteral("recent_files_") + kMe);
    await(recent->put(QStringLiteral("f1"), std::make_shared<FileModel>(file(QStringLiteral("f1")))));
    await(recent->put(QStringLiteral("f2"), std::make_shared<FileModel>(file(QStringLiteral("f2")))));
    await(images().save(QStringLiteral("https://example.com/a"), QStringLiteral("one")));
    EXPECT_EQ(images().getAllFiles().size(), 2);

    // Despite its plain name, clear() empties only the recent files; previews need
    // clearPreviews().
    await(images().clear());
    EXPECT_TRUE(images().getAllFiles().isEmpty());
    EXPECT_EQ(images().getDescription(QStringLiteral("https://example.com/a")), QStringLiteral("one"));

    await(images().clearPreviews());
    EXPECT_EQ(images().getDescription(QStringLiteral("https://example.com/a")), QString());
}

TEST_F(SideCacheTest, ClosedBoxesReadEmptyAndSkipWrites)
{
    // The services are not told and not opened again. Each call below must cope with the closed
    // box by itself, and the awaited writes must still finish.
    await(kx::BoxStore::instance().close());
    EXPECT_TRUE(reactions().getFiles(kMyPost).isEmpty());
    EXPECT_TRUE(reactions().getObjectReactionList(kBobsPost, kLike).empty());
    await(reactions().addFileEntityList(kMyPost, {file(QStringLiteral("f1"))}));
    await(images().save(QStringLiteral("https://example.com/a"), QStringLiteral("one")));
    // Empty after the save, so the skipped write was not held in memory either.
    EXPECT_EQ(images().getDescription(QStringLiteral("https://example.com/a")), QString());
    EXPECT_TRUE(images().getAllFiles().isEmpty());
}

} // namespace
} // namespace kxtest::appcache
