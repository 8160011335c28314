// The application cache: keys, the identity behind the keyring, restore of
// the signed-in state, settings from the server, moments and sign-out.
#include "appcache_fixture.h"

#include "models/search_option.h"
#include "providers/api/endpoint_guid.h"
#include "registry.h"

#include <filesystem>

namespace kxtest::appcache {
namespace {

using kx::ApplicationService;
using kx::AuthInfo;

// Builds an identity that differs between calls in its two tokens alone, so tests can compare a
// stored copy with a freshly built one.
AuthInfo identity(const QString &token, const QString &tokenSignIn)
{
    AuthInfo a;
    a.uid = kMe;
    a.token = token;
    a.tokenSignIn = tokenSignIn;
    a.name = QStringLiteral("Me");
    a.headline = QStringLiteral("Hello there");
    a.kavendrixId = QStringLiteral("me.public");
    return a;
}

// Start of the fake clock's current day in local time, as epoch milliseconds. It depends on the
// machine's time zone, so tests compute it instead of writing a number.
qint64 localMidnight() { return kx::Clock::now().date().startOfDay().toMSecsSinceEpoch(); }

class ApplicationServiceTest : public AppCacheFixture {
protected:
    void SetUp() override
    {
        // The base must go first: it opens the store and signs in, and init() then opens the
        // settings box in that store.
        AppCacheFixture::SetUp();
        await(app().init());
    }
};

// --- keys ---

struct KeyCase {
    const char *name;
    // A pointer rather than a ready string: the keys depend on the server name and the signed-in
    // user, so they are built when the test calls them, after SetUp has set both.
    QString (*key)();
    const char *expected;
};

TEST_F(ApplicationServiceTest, KeysAreUpperCasedWithServerOrUserPart)
{
    // The first five keys start with the server name, "cloud", and are shared by its users. The
    // last three start with the id of the signed-in user. Both parts are upper-cased, so the
    // letters of kMe appear as AB12CD34.
    const KeyCase cases[] = {
        {"identity", &ApplicationService::tokenKey, "CLOUD_TOKEN"},
        {"own user", &ApplicationService::userObjectKey, "CLOUD_USER"},
        {"box", &ApplicationService::boxName, "CLOUD_KAVENDRIX"},
        {"settings", &ApplicationService::settingsKey, "CLOUD_USERSETTINGS"},
        {"lock", &ApplicationService::lockKey, "CLOUD_TOUCHLOCKSCREEN"},
        {"moments", &ApplicationService::sinceTimeMomentKey, "AB12CD34-0000-4000-8000-0000000000AA_SINCETIMEMOMENT"},
        {"live location", &ApplicationService::liveLocationTrackingKey,
         "AB12CD34-0000-4000-8000-0000000000AA_LIVELOCATIONTRACKING"},
        {"search", &ApplicationService::searchOptionKey, "AB12CD34-0000-4000-8000-0000000000AA_SEARCHOPTION"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.key(), QString::fromLatin1(c.expected)) << c.name;
}

TEST_F(ApplicationServiceTest, PerUserEntriesFollowTheSignedInUser)
{
    app().setLiveLocationTracking(true);
    // Replacing the user in Data is enough to change the key; the service itself is not told.
    kx::Data::setUser(kx::ObjectModel::empty(kBob));
    EXPECT_FALSE(app().getLiveLocationTracking());
    // Writes false under Bob's key. If the two users shared an entry, this would overwrite the
    // true stored above and the last check would fail.
    app().setLiveLocationTracking(false);
    kx::Data::setUser(kx::ObjectModel::empty(kMe));
    EXPECT_TRUE(app().getLiveLocationTracking());
}

// --- the identity and the keyring ---

TEST_F(ApplicationServiceTest, WithAKeyringNoTokenReachesThePreferenceFile)
{
    // A plain-text copy left by a run without a keyring.
    kx::Preferences::setValue(ApplicationService::tokenKey(), identity(QStringLiteral("old-token"), {}).toString());

    // Saving has two duties here: put the identity in the keyring and remove the old plain copy
    // from the file.
    await(app().saveAuthInfo(identity(QStringLiteral("tok-secret-1"), QStringLiteral("tok-signin-2"))));

    // Read as raw bytes from disk, so a token would be found wherever in the file it stood.
    const QByteArray file = preferenceFile();
    EXPECT_FALSE(file.contains("tok-secret-1"));
    EXPECT_FALSE(file.contains("tok-signin-2"));
    EXPECT_FALSE(file.contains("old-token"));
    EXPECT_FALSE(file.contains("CLOUD_TOKEN"));
    // The server address is no secret and stays in the file. This also guards the checks above:
    // preferenceFile() gives empty bytes when the file cannot be opened, and those would contain
    // no token either.
    EXPECT_TRUE(file.contains("RestURL"));
    ASSERT_EQ(keyring.values.count(QStringLiteral("CLOUD_TOKEN")), 1u);
    // Compared as parsed JSON, so the order and spacing of the stored text do not matter.
    EXPECT_EQ(kx::json::parse(keyring.values[QStringLiteral("CLOUD_TOKEN")]),
              identity(QStringLiteral("tok-secret-1"), QStringLiteral("tok-signin-2")).toJson());
    EXPECT_EQ(await(app().getAuthTokenLocal()), QStringLiteral("tok-secret-1"));
    EXPECT_EQ(await(app().getRestURLLocal()), server->restUrl());
    // The notice about a missing keyring must not appear while one answers.
    EXPECT_EQ(logLinesContaining(QStringLiteral("keyring")), 0);
}

TEST_F(ApplicationServiceTest, WithoutAKeyringTheOwnerOnlyFileHoldsItAndTheLogSaysSoOnce)
{
    // From here on the keyring in memory acts as if none were present, which sends the identity to
    // the preference file.
    keyring.answers = false;
    await(app().saveAuthInfo(identity(QStringLiteral("tok-a"), {})));
    await(app().saveAuthInfo(identity(QStringLiteral("tok-b"), {})));

    EXPECT_TRUE(preferenceFile().contains("tok-b"));
    namespace fs = std::filesystem;
    // An exact match: read and write for the owner, nothing for group or others. One extra bit
    // fails the test.
    EXPECT_EQ(fs::status(kx::Preferences::filePath().toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Two saves took the fallback, but the notice is logged once.
    EXPECT_EQ(logLinesContaining(QStringLiteral("No keyring answers")), 1);
    EXPECT_EQ(await(app().getAuthTokenLocal()), QStringLiteral("tok-b"));

    // Clearing must reach the fallback copy too, not just the keyring.
    await(app().clearAuthToken());
    EXPECT_FALSE(preferenceFile().contains("tok-b"));
    EXPECT_FALSE(await(app().getAuthInfo()).isAuthToken());
}

TEST_F(ApplicationServiceTest, APlainTextIdentityIsStillReadWhenTheKeyringHasNone)
{
    // Written straight to the preferences, past saveAuthInfo(), which would have put it in the
    // keyring.
    kx::Preferences::setValue(ApplicationService::tokenKey(), identity(QStringLiteral("plain-tok"), {}).toString());
    const AuthInfo read = await(app().getAuthInfo());
    EXPECT_EQ(read.token, QStringLiteral("plain-tok"));
    EXPECT_EQ(read.uid, kMe);
    // The keyring's copy wins over a stale plain one.
    keyring.values[ApplicationService::tokenKey()] = identity(QStringLiteral("kept-tok"), {}).toString();
    // Both copies exist now, "plain-tok" in the file and "kept-tok" in the keyring, so the result
    // shows which one is asked first.
    EXPECT_EQ(await(app().getAuthTokenLocal()), QStringLiteral("kept-tok"));
}

TEST_F(ApplicationServiceTest, ADamagedIdentityReadsAsSignedOut)
{
    // In the last case the token is valid text and only the uid has the wrong type. The whole
    // identity is still refused: a half-read one would hold a token without a user.
    const struct {
        const char *name;
        QString stored;
    } cases[] = {
        {"nothing", QString()},
        {"not JSON", QStringLiteral("{\"AUTH_TOKEN\": ")},
        {"a list", QStringLiteral("[\"AUTH_TOKEN\"]")},
        {"a number where text belongs", QStringLiteral(R"({"AUTH_TOKEN":"t","AUTH_UID":7})")},
    };
    for (const auto &c : cases) {
        keyring.values.clear();
        // The case without text leaves the keyring with no entry at all, which differs from an
        // entry holding empty text.
        if (!c.stored.isEmpty()) keyring.values[ApplicationService::tokenKey()] = c.stored;
        const AuthInfo read = await(app().getAuthInfo());
        EXPECT_FALSE(read.isAuthToken()) << c.name;
        EXPECT_TRUE(read.token.isEmpty() && read.uid.isEmpty() && read.name.isEmpty()) << c.name;
    }
}

// --- restore ---

TEST_F(ApplicationServiceTest, FirstStartWithNothingStoredLeavesUserAndSettings)
{
    // User and settings get recognisable values first, so that a restore which replaced them with
    // defaults would show.
    auto user = kx::ObjectModel::empty(QStringLiteral("someone"));
    auto settings = std::make_shared<kx::UserSetting>();
    settings->language = QStringLiteral("de");
    kx::Data::setUser(user);
    kx::Data::setUserSettings(settings);

    await(app().loadAuthenticateDataFromLocal());

    EXPECT_FALSE(kx::Data::authInfo()->isAuthToken());
    // Pointers are compared: the very same object must still be there, not an equal copy.
    EXPECT_EQ(kx::Data::user(), user);
    EXPECT_EQ(kx::Data::userSettings(), settings);
    // Data keeps the German settings, while the box has no entry and therefore answers with
    // defaults. The two sources are independent here.
    const kx::UserSetting defaults = app().getUserSettings();
    EXPECT_EQ(defaults.accountMode, kx::AccountMode::ANONYMOUS);
    EXPECT_EQ(defaults.language, QStringLiteral("en"));
    EXPECT_EQ(defaults.enableTouchPinLock, 1);
    EXPECT_EQ(defaults.accountFunctions.toJson(), kx::AccountFunctions().toJson());
}

TEST_F(ApplicationServiceTest, RestoreTakesTheSignInTokenOnlyWhenItDiffers)
{
    const struct {
        const char *name;
        QString tokenSignIn;
        QString expected;
    } cases[] = {
        {"no sign-in token", QString(), QStringLiteral("tok-a")},
        {"the same", QStringLiteral("tok-a"), QStringLiteral("tok-a")},
        {"another", QStringLiteral("tok-own"), QStringLiteral("tok-own")},
    };
    // Each pass saves over the identity of the one before. With "tok-a" stored and "tok-own" as
    // sign-in token, Data ends up with "tok-own"; an empty sign-in token must not replace a good
    // one.
    for (const auto &c : cases) {
        const AuthInfo stored = identity(QStringLiteral("tok-a"), c.tokenSignIn);
        await(app().saveAuthInfo(stored));
        await(app().loadAuthenticateDataFromLocal());
        EXPECT_EQ(kx::Data::authInfo()->token, c.expected) << c.name;
        // The stored identity is not rewritten.
        EXPECT_EQ(keyring.values[ApplicationService::tokenKey()], stored.toString()) << c.name;
    }
    // One write for each of the three saves, so the three restores added none.
    EXPECT_EQ(keyring.writes, 3);
}

TEST_F(ApplicationServiceTest, RestoreUsesTheCachedUserElseAPlaceholder)
{
    kx::UserSetting settings;
    settings.language = QStringLiteral("fr");
    settings.accountMode = kx::AccountMode::ADVANCED;
    // Stored before the restore, because loadAuthenticateDataFromLocal() also brings the settings
    // from the box into Data.
    app().setUserSettings(settings);
    await(app().saveAuthInfo(identity(QStringLiteral("tok-a"), {})));

    // Not cached: built from the identity.
    await(app().loadAuthenticateDataFromLocal());
    const auto placeholder = kx::Data::user();
    // Stops the test on a null user, since the lines below dereference it.
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->objectID, kMe);
    EXPECT_EQ(placeholder->objectTypeID, QString(kx::ObjectTypes::User));
    // Name, description and public id come from the identity's name, headline and kavendrixId, so
    // the user can be shown before the full object is loaded.
    EXPECT_EQ(placeholder->name, QStringLiteral("Me"));
    EXPECT_EQ(placeholder->description, QStringLiteral("Hello there"));
    EXPECT_EQ(placeholder->kavendrixId, QStringLiteral("me.public"));
    EXPECT_EQ(placeholder->objectOwnerID, QString());
    EXPECT_EQ(kx::Data::userSettings()->language, QStringLiteral("fr"));
    EXPECT_EQ(kx::Data::userSettings()->accountMode, kx::AccountMode::ADVANCED);

    // Cached: that very instance.
    auto cached = kx::ObjectModel::empty(kMe);
    cached->name = QStringLiteral("Me, cached");
    // Fills the map behind the cache lookup hook. The restore must now prefer this object to
    // building a placeholder.
    objectCache.objects[kMe] = cached;
    await(app().loadAuthenticateDataFromLocal());
    EXPECT_EQ(kx::Data::user(), cached);
}

// --- the settings box ---

TEST_F(ApplicationServiceTest, EntriesOfAnotherTypeReadAsAbsent)
{
    // Each entry gets a JSON type its getter does not expect: text for a flag, a number for a
    // language code, 1 for a boolean. The getters must report absence, not convert or throw.
    app().set(ApplicationService::kUserAgreementKey, "yes");
    app().set(ApplicationService::kAppLanguageKey, 5);
    app().set(ApplicationService::lockKey(), 1);
    // The entry is a map, but its language is a number. One bad field makes the settings read as
    // defaults.
    app().set(ApplicationService::settingsKey(), Json{{"Language", 5}});
    EXPECT_FALSE(app().getUserAgreement());
    EXPECT_EQ(app().getAppLanguage(), std::nullopt);
    EXPECT_FALSE(app().getTouchIDPinLockScreen());
    EXPECT_EQ(app().getUserSettings().accountMode, kx::AccountMode::ANONYMOUS);

    // The setters must replace the wrongly typed entries, so damage does not last beyond the next
    // write.
    app().setUserAgreement();
    app().setAppLanguage(QStringLiteral("vi"));
    app().setTouchIDPinLockScreen(true);
    EXPECT_TRUE(app().getUserAgreement());
    EXPECT_EQ(app().getAppLanguage(), QStringLiteral("vi"));
    EXPECT_TRUE(app().getTouchIDPinLockScreen());
}

TEST_F(ApplicationServiceTest, BeforeInitBoxWritesAreDroppedAndReadsAbsent)
{
    // Undoes the init() done in SetUp: the store is closed, and the renewed service has not opened
    // its box yet.
    await(kx::BoxStore::instance().close());
    kx::Registry::instance().renew<kx::ApplicationService>();
    app().setUserAgreement();
    app().setTouchIDPinLockScreen(true);
    EXPECT_FALSE(app().getUserAgreement());
    EXPECT_TRUE(app().get(ApplicationService::kUserAgreementKey).is_null());
    // The preference entries work at any time.
    await(app().saveAuthInfo(identity(QStringLiteral("tok-a"), {})));
    EXPECT_EQ(await(app().getAuthTokenLocal()), QStringLiteral("tok-a"));

    // Opening the box afterwards must not bring the dropped writes back; they were not queued for
    // later.
    await(app().init());
    EXPECT_FALSE(app().getUserAgreement());
    EXPECT_FALSE(app().getTouchIDPinLockScreen());
}

TEST_F(ApplicationServiceTest, SignOutClearKeepsLanguageAgreementAndPerUserEntries)
{
    // Fills every kind of entry before signing out: the keyring identity, the user in the
    // preference file, and in the box the entries that go as well as those that stay.
    await(app().saveAuthInfo(identity(QStringLiteral("tok-a"), {})));
    auto me = kx::ObjectModel::empty(kMe);
    me->name = QStringLiteral("Me");
    await(app().saveUserAuthenticate(*me));
    app().setUserSettings(kx::UserSetting());
    app().setTouchIDPinLockScreen(true);
    app().setAppLanguage(QStringLiteral("de"));
    app().setUserAgreement();
    app().setLiveLocationTracking(true);
    app().setSearchOption(kx::SearchOption(QStringLiteral("tea")));
    // Shows that the user entry was really written, so its absence after the clear means
    // something.
    EXPECT_TRUE(preferenceFile().contains("CLOUD_USER"));

    await(app().clear());
    // Reopening makes the checks below read what the store kept on disk, not values the old
    // service might still hold.
    reopenStore();

    EXPECT_FALSE(await(app().getAuthInfo()).isAuthToken());
    EXPECT_TRUE(keyring.values.empty());
    EXPECT_FALSE(preferenceFile().contains("CLOUD_USER"));
    // The server address outlives a sign-out, and finding it also shows the file was readable for
    // the check above.
    EXPECT_TRUE(preferenceFile().contains("RestURL"));
    EXPECT_TRUE(app().get(ApplicationService::settingsKey()).is_null());
    EXPECT_FALSE(app().getTouchIDPinLockScreen());
    EXPECT_EQ(app().getAppLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(app().getUserAgreement());
    // This key and the search key are built from the user in Data, so the entries are found only
    // while that user is still kMe.
    EXPECT_TRUE(app().getLiveLocationTracking());
    EXPECT_EQ(app().get(ApplicationService::searchOptionKey())["Query"], "tea");
}

// --- settings from the server ---

TEST_F(ApplicationServiceTest, ServerSettingsReachDataAndTheBox)
{
    es().userSettings[kMe] = Json{{"Language", "ja"}, {"Theme", "Dark"}, {"AccountMode", "Advanced"}};
    await(app().loadUserSettingFromServer());
    EXPECT_EQ(kx::Data::userSettings()->language, QStringLiteral("ja"));
    EXPECT_EQ(kx::Data::userSettings()->accountMode, kx::AccountMode::ADVANCED);
    // Data was checked above; the reopened store shows that the same settings were saved as well.
    reopenStore();
    EXPECT_EQ(app().getUserSettings().theme, QStringLiteral("Dark"));
}

TEST_F(ApplicationServiceTest, UnusableServerSettingsChangeNothing)
{
    // The cases differ in how far the answer gets: no usable reply, a reply that is not a map, and
    // a map with one bad field. All must leave both Data and the box as they were.
    const struct {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        {"failed request",
         [this] {
             server->addFault(TestServer::Fault::httpStatus(500).on(
                 QString::fromLatin1(kx::EndpointGuid::General::getUserSettingsRequest)));
         }},
        {"not a map", [this] { es().userSettings[kMe] = "Language=ja"; }},
        {"null", [this] { es().userSettings[kMe] = nullptr; }},
        {"a wrong type inside",
         [this] {
             // The language alone would be valid, but EnableTouchPinLock is text. Taking over "ja"
             // before failing on the other field would leave the settings half changed.
             es().userSettings[kMe] = Json{{"Language", "ja"}, {"EnableTouchPinLock", "on"}};
         }},
    };
    for (const auto &c : cases) {
        // Both places are set to "pt" anew in each pass, so a case that changed them cannot hide
        // or cause a failure in the next.
        kx::UserSetting before;
        before.language = QStringLiteral("pt");
        app().setUserSettings(before);
        auto held = std::make_shared<kx::UserSetting>(before);
        kx::Data::setUserSettings(held);
        c.arrange();
        await(app().loadUserSettingFromServer());
        // Compares pointers, so even replacing the held settings with an equal copy would fail.
        EXPECT_EQ(kx::Data::userSettings(), held) << c.name;
        EXPECT_EQ(app().getUserSettings().language, QStringLiteral("pt")) << c.name;
        // The fault of the first case would otherwise answer the later requests too, and their
        // replies would not be tested.
        server->clearFaults();
    }
}

// --- moments ---

TEST_F(ApplicationServiceTest, NewMomentsAreCountedFromLocalMidnightWhenNeverSeen)
{
    const qint64 midnight = localMidnight();
    // Adds a public moment by Bob to the server's objects, with the creation time as the one thing
    // that matters to the count.
    auto moment = [&](const char *id, qint64 createdAt) {
        server->state().objects[id] = Json{{"ObjectID", id},
                                           {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
                                           {"ObjectOwnerID", kx::ss(kBob)},
                                           {"ParentID", kx::ss(kBobsMoments)},
                                           {"Security", "public"},
                                           {"CreatedAt", createdAt}};
    };
    // One moment lies a second before midnight and two lie just after it, so a correct start time
    // gives 2 and one that is too early gives 3.
    moment("e0000000-0000-4000-8000-000000000001", midnight - 1000);
    moment("e0000000-0000-4000-8000-000000000002", midnight + 1000);
    moment("e0000000-0000-4000-8000-000000000003", midnight + 2000);

    await(app().checkNewMoment());
    const auto asked = server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::checkNewMomentRequest));
    ASSERT_EQ(asked.size(), 1);
    // No time was stored for this user, so the request must carry local midnight, not zero or the
    // current time.
    EXPECT_EQ(asked[0].body["SinceTime"], midnight);
    EXPECT_EQ(kx::Data::newMoments(), 2);
    // One event for the whole count, not one for each moment.
    EXPECT_EQ(raised, QStringList{kx::ObjectEventId::KeyNewMoments});
    EXPECT_EQ(logLinesContaining(QStringLiteral("Data.newMoments: 2")), 1);

    // Seen now: the next count starts here and finds nothing.
    kx::Clock::advance(std::chrono::minutes(5));
    // Stores the current time because the count is 2; with a count of 0 it would store nothing, as
    // the next test shows.
    app().setSinceTimeMoment();
    EXPECT_EQ(kx::Data::newMoments(), 0);
    EXPECT_EQ(app().get(ApplicationService::sinceTimeMomentKey()), kx::Clock::nowMs());
    // Empties the record so that the last check concerns the second count alone.
    raised.clear();
    await(app().checkNewMoment());
    // The clock has not moved since the moments were marked as seen, so its current time equals
    // the stored one.
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::checkNewMomentRequest))
                  .last()
                  .body["SinceTime"],
              kx::Clock::nowMs());
    EXPECT_EQ(kx::Data::newMoments(), 0);
    // A count that finds nothing raises no event.
    EXPECT_TRUE(raised.isEmpty());
}

TEST_F(ApplicationServiceTest, MarkingSeenWithoutNewMomentsStoresNothing)
{
    // newMoments() hands out a reference, so the test can set the count directly.
    kx::Data::newMoments() = 0;
    app().setSinceTimeMoment();
    EXPECT_TRUE(app().get(ApplicationService::sinceTimeMomentKey()).is_null());

    // A failed count is none.
    server->addFault(
        TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kx::EndpointGuid::Object::checkNewMomentRequest)));
    // Starts from 4, so the check below proves that the failed request reset the count rather than
    // left it alone.
    kx::Data::newMoments() = 4;
    await(app().checkNewMoment());
    EXPECT_EQ(kx::Data::newMoments(), 0);
    // Dropping from 4 to 0 is not announced on the bus.
    EXPECT_TRUE(raised.isEmpty());
}

} // namespace
} // namespace kxtest::appcache
