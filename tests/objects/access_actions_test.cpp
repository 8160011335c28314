// Access, subscription, download and member actions, and the operations
// screens call directly, against the stand-in server: what is sent, what is
// shown, what the caches and the downloads folder hold afterwards.
#include "object_action_fixture.h"

#include "helpers/file_helper.h"
#include "models/conversation_model.h"
#include "platform/launcher.h"
#include "services/conversation_service.h"

#include <QDir>
#include <QFile>

using namespace kxtest;
using kx::ActionType;
using kx::ObjectModelPtr;

namespace {

// These ids key both the requests that requestCount and lastBody look up and the refusals put into
// endpoints().refuse, so one constant serves to watch an action and to make it fail.
const char *const kSubscribeGuid = "143DC936-79EC-43A1-916A-C2D80867CF23";
const char *const kAccessGuid = "D338B8C5-698F-4798-9657-6D09118013E3";
const char *const kInviteGuid = "03D34C9A-7F18-4BAA-9CDD-ADCD0076C19F";
const char *const kLeaveGuid = "3EFD2285-38A5-49DC-820C-361A7440881A";
const char *const kAddContactGuid = "DF23900E-BBFA-4387-82E4-72B7FB4AB7F2";
const QString kBobFeed = QStringLiteral("b3000000-0000-4000-8000-0000000000f1");
const QString kBobFeed2 = QStringLiteral("b3000000-0000-4000-8000-0000000000f2");
const QString kReport = QStringLiteral("b3000000-0000-4000-8000-0000000000e1");
// The stored name of this file is a relative path that climbs two folders up and ends in a shell
// script, which the download test uses for both its naming and its opening checks.
const QString kHostileFile = QStringLiteral("b3000000-0000-4000-8000-0000000000e2");

class AccessActionsTest : public ObjectActionFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below work on the server, the registry and
        // the temporary folder that the base class provides. The objects go onto the server here,
        // before a test body asks for them with cached().
        ObjectActionFixture::SetUp();
        addServerObject(kBobFeed, kx::ObjectTypes::MomentBucket, kBob, QStringLiteral("Bob's rides"));
        addServerObject(kBobFeed2, kx::ObjectTypes::MomentBucket, kBob, QStringLiteral("Bob's market"));
        addFile(kReport, QStringLiteral("report.txt"), "quarterly numbers");
        addFile(kHostileFile, QStringLiteral("../../evil.sh"), "#!/bin/sh\necho gotcha\n");
        launcher = std::make_shared<kx::FakeLauncher>();
        // The registry gets a raw pointer only. The shared pointer in this fixture keeps the
        // launcher alive, so it has to stay set until TearDown has taken the pointer out of the
        // registry.
        registry().setLauncher(launcher.get());
        downloads = dir.filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        kx::FileHelper::setDownloadsFolder(downloads);
    }

    void TearDown() override
    {
        // The downloads folder and the launcher are set outside this object and would outlast it.
        // Both are reset before the base class tears down; a launcher left registered would be a
        // dangling pointer once the fixture is destroyed.
        kx::FileHelper::setDownloadsFolder({});
        registry().setLauncher(nullptr);
        ObjectActionFixture::TearDown();
    }

    // Returns a reference, so what a test writes to refuse, files or downloadMode changes the
    // state the running server answers from, and stays in force until the test changes it again.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    void addServerObject(const QString &id, QLatin1String type, const QString &owner, const QString &name)
    {
        // An entry with the same id is replaced. The type is copied by pointer and length because
        // a QLatin1String need not end in a null byte.
        server->state().objects[kx::ss(id)] = Json{{"ObjectID", kx::ss(id)},
                                                   {"ObjectTypeID", std::string(type.data(), type.size())},
                                                   {"ObjectOwnerID", kx::ss(owner)},
                                                   {"ParentID", ""},
                                                   {"Name", kx::ss(name)},
                                                   {"Security", "public"},
                                                   {"Visible", 1}};
    }

    // A file needs two records under the same id: the object that cached() and the selection work
    // with, and the stored bytes that the download answers with. Both carry the same name and
    // owner.
    void addFile(const QString &id, const QString &name, const QByteArray &bytes)
    {
        addServerObject(id, kx::ObjectTypes::File, kBob, name);
        kx::testserver::StoredFile file;
        file.id = id;
        file.ownerId = kBob;
        file.name = name;
        file.contentType = QStringLiteral("text/plain");
        file.bytes = bytes;
        endpoints().files[id] = file;
    }

    // Hidden and system entries are listed too, so a partial download left under a dot name would
    // also be counted as a file in the folder.
    QStringList downloaded() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    std::shared_ptr<kx::FakeLauncher> launcher;
    QString downloads;
};

TEST_F(AccessActionsTest, ManageAccessOpensTheScreenOfThePickedObjectAndRequestAccessAsksForOthersOnly)
{
    const ObjectModelPtr garden = cached(kGarden);
    const ObjectModelPtr bobShop = cached(kBobShop);
    const ObjectModelPtr me = cached(kMe);
    // Two objects are selected, but the last argument is the picked one, and the screen is opened
    // once, with the id, type and owner of that one.
    act(ActionType::ManageAccess, {garden, bobShop}, bobShop);
    EXPECT_EQ(eventScreens.opened, QStringList{QStringLiteral("manage_access|") + kBobShop + QLatin1Char('|')
                                               + bobShop->objectTypeID + QLatin1Char('|') + kBob});

    // Only what is neither me nor mine is asked for.
    act(ActionType::RequestAccess, {garden, me});
    // With nothing left to ask for, the action ends before the loading hook: no request, no toast
    // and no loading/stop pair.
    EXPECT_EQ(requestCount(kAccessGuid), 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(host.hooks.isEmpty());

    act(ActionType::RequestAccess, {garden, bobShop});
    ASSERT_EQ(requestCount(kAccessGuid), 1);
    const Json items = lastBody(kAccessGuid)["Items"];
    // The garden is dropped from the mixed selection, so the one item left is Bob's shop, with me
    // as the accessor and a null Role.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["ObjectID"], kx::ss(kBobShop));
    EXPECT_EQ(items[0]["AccessorID"], kx::ss(kMe));
    EXPECT_TRUE(items[0]["Role"].is_null());
    EXPECT_EQ(shown, QStringList{QStringLiteral("success: Request access sent")});
    EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));

    endpoints().refuse[QString::fromLatin1(kAccessGuid)] = QStringLiteral("Ask later");
    shown.clear();
    act(ActionType::RequestAccess, {bobShop});
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Ask later")});
}

TEST_F(AccessActionsTest, SubscribeSendsOneRequestPerFeedAndNeverClaimsASuccessItDidNotHave)
{
    const ObjectModelPtr feed = cached(kBobFeed);
    const ObjectModelPtr feed2 = cached(kBobFeed2);
    const ObjectModelPtr bobShop = cached(kBobShop);
    ASSERT_TRUE(feed && feed2 && bobShop);
    struct Case {
        const char *what;
        ActionType action;
        QList<ObjectModelPtr> selection;
        QString refusal; // set on the server first
        // Counts the requests that reached the server, refused ones included.
        int requests;
        QStringList toasts;
    };
    // The refusal row has to stay last: the loop sets a refusal but does not clear it, so a row
    // added after it would be refused as well.
    const Case cases[] = {
        {"two feeds and a bucket",
         ActionType::Subscribe,
         {feed, bobShop, feed2},
         {},
         2,
         {QStringLiteral("success: Subscribe success")}},
        {"unsubscribe", ActionType::Unsubscribe, {feed}, {}, 1, {QStringLiteral("success: Unsubscribe success")}},
        {"no feed at all: nothing sent, no success",
         ActionType::Subscribe,
         {bobShop},
         {},
         0,
         {QStringLiteral("info: Nothing to subscribe")}},
        {"refused: each refusal, no success",
         ActionType::Subscribe,
         {feed, feed2},
         QStringLiteral("Closed"),
         2,
         {QStringLiteral("error: Closed"), QStringLiteral("error: Closed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        if (!c.refusal.isEmpty()) endpoints().refuse[QString::fromLatin1(kSubscribeGuid)] = c.refusal;
        // The server's count runs on through all rows (2, 3, 3, then 5), so each row compares the
        // difference.
        const qsizetype before = requestCount(kSubscribeGuid);
        act(c.action, c.selection);
        EXPECT_EQ(requestCount(kSubscribeGuid) - before, c.requests);
        // Successes are summed up and refusals are not: two accepted feeds give one toast, two
        // refused feeds give two.
        EXPECT_EQ(shown, c.toasts);
    }
    // The last body is from the refused row, which is a subscribe, so the flag is 1 even though an
    // unsubscribe ran in between.
    EXPECT_EQ(lastBody(kSubscribeGuid)["Subscribe"], 1);
}

TEST_F(AccessActionsTest, DoSubscribeUpdatesTheCacheAndAChannelLeavesIt)
{
    // An empty id is turned down before anything starts: the result is false, with no loading hook
    // and no request.
    EXPECT_FALSE(await(host.doSubscribe(QString(), 1)));
    EXPECT_TRUE(host.hooks.isEmpty());
    EXPECT_EQ(requestCount(kSubscribeGuid), 0);

    const ObjectModelPtr feed = cached(kBobFeed);
    events.clear();
    EXPECT_TRUE(await(host.doSubscribe(kBobFeed, 1)));
    // The object is read from the cache again, because the new value must be found there and not
    // just in the pointer fetched earlier.
    EXPECT_EQ(objects().get(kBobFeed)->subscribe, 1);
    EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));

    // A channel I follow leaves both caches.
    ASSERT_TRUE(cached(kNews));
    // The conversation is loaded as well as the object, so that the check for its absence below
    // has something to remove.
    await(conversations().serverGetConversation(kNews));
    EXPECT_TRUE(await(host.doSubscribe(kNews, 1)));
    EXPECT_FALSE(objects().get(kNews));
    EXPECT_FALSE(conversations().getById(kNews));

    endpoints().refuse[QString::fromLatin1(kSubscribeGuid)] = QStringLiteral("Nope");
    shown.clear();
    EXPECT_FALSE(await(host.doSubscribe(kBobFeed, 0)));
    // The refused call asked for 0; the cache keeps the 1 from the accepted call above, so the
    // value must not change ahead of a successful answer.
    EXPECT_EQ(objects().get(kBobFeed)->subscribe, 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Nope")});
}

TEST_F(AccessActionsTest, DownloadKeepsOnlyCompleteAnswersUnderACleanNameInTheFolder)
{
    const ObjectModelPtr report = cached(kReport);
    const ObjectModelPtr hostile = cached(kHostileFile);
    const ObjectModelPtr bobShop = cached(kBobShop);
    ASSERT_TRUE(report && hostile && bobShop);
    struct Case {
        const char *what;
        QList<ObjectModelPtr> selection;
        // The row for a normal answer uses 0 here and -1 for the cut, which leave the download
        // untouched.
        int status;  // the server answers this instead
        int cut;     // the connection closes after this many bytes
        bool stored; // a file landed in the folder
    };
    // The bucket in the first row is not a file and adds neither a second download nor a toast. In
    // the last row 5 of the 17 bytes arrive ("quart"), and such a part must not stay in the
    // folder.
    const Case cases[] = {
        {"a complete answer", {report, bobShop}, 0, -1, true},
        {"not found", {report}, 404, -1, false},
        {"cut short", {report}, 0, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first row leaves report.txt behind; without this the failing rows would find it and
        // look as if they had stored something.
        for (const QString &f : downloaded()) QFile::remove(QDir(downloads).filePath(f));
        shown.clear();
        host.hooks.clear();
        launcher->launched.clear();
        endpoints().downloadMode.status = c.status;
        endpoints().downloadMode.cutAfter = c.cut;
        act(ActionType::Download, c.selection);
        EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));
        // One toast per run, asserted and not just expected because shown[0] is read below.
        ASSERT_EQ(shown.size(), 1);
        if (c.stored) {
            EXPECT_EQ(downloaded(), QStringList{QStringLiteral("report.txt")});
            const QString path = QDir(downloads).filePath(QStringLiteral("report.txt"));
            EXPECT_EQ(shown[0], QStringLiteral("success: Open file: ") + path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("quarterly numbers"));
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched[0].toLocalFile(), path);
        } else {
            EXPECT_TRUE(downloaded().isEmpty()) << downloaded().join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("error: download error: "))) << shown[0].toStdString();
            EXPECT_TRUE(launcher->launched.isEmpty());
        }
    }
    // The last row left the connection cut after 5 bytes, which would make the next download fail
    // too.
    endpoints().downloadMode = {};

    // A name that climbs out of the folder lands inside it as a plain file,
    // and a script is shown in its folder instead of being run.
    shown.clear();
    launcher->launched.clear();
    for (const QString &f : downloaded()) QFile::remove(QDir(downloads).filePath(f));
    act(ActionType::Download, {hostile});
    const QStringList files = downloaded();
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains(QLatin1Char('/')));
    // Only the end of the name is fixed, so what becomes of the climbing part is left open.
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("evil.sh")));
    // From dir/downloads this path leads to evil.sh beside the temporary folder, where the file
    // would land if the name were used as it is.
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("../../evil.sh"))));
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched[0].toLocalFile(), downloads);
}

TEST_F(AccessActionsTest, MembersJoinAndLeaveThroughTheSharedOperations)
{
    // The conversation must be cached first, since the new member is looked up in its joiners
    // afterwards.
    await(conversations().serverGetConversation(kTeam));
    ASSERT_TRUE(cached(kTeam));
    EXPECT_TRUE(await(host.addMemberToChat(kTeam, {kCarol})));
    EXPECT_EQ(shown, QStringList{QStringLiteral("success: Add member success")});
    const auto team = conversations().getById(kTeam);
    ASSERT_TRUE(team);
    QStringList joiners;
    for (const auto &j : team->joiners) joiners << j.joinerID;
    EXPECT_TRUE(joiners.contains(kCarol));
    // Adding a member records a refresh of the chat but no loading/stop pair.
    EXPECT_EQ(host.hooks, QStringList{QStringLiteral("Refresh:") + kTeam});

    endpoints().refuse[QString::fromLatin1(kInviteGuid)] = QStringLiteral("Full");
    endpoints().refuse[QString::fromLatin1(kLeaveGuid)] = QStringLiteral("Stay");
    shown.clear();
    host.hooks.clear();
    EXPECT_FALSE(await(host.addMemberToChat(kTeam, {kCarol})));
    EXPECT_FALSE(await(host.leaveChat(kTeam)));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("error: Full"), QStringLiteral("error: Stay")}));
    // Two refused calls leave a single loading/stop pair and no Refresh, so a refusal does not
    // announce a change to the chat.
    EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));

    endpoints().refuse.clear();
    EXPECT_TRUE(await(host.leaveChat(kTeam)));
}

TEST_F(AccessActionsTest, AddContactTellsSuccessOnlyAfterTheServerAndARefusalTakesTheEntryBack)
{
    const ObjectModelPtr carol = cached(kCarol);
    ASSERT_TRUE(carol);
    // Reads the contact list anew on each call, so the same helper serves before and after every
    // change.
    const auto contactIds = [] {
        QStringList ids;
        for (const auto &c : kx::Data::contactList()) ids << c->objectID;
        return ids;
    };
    ASSERT_FALSE(contactIds().contains(kCarol));

    endpoints().refuse[QString::fromLatin1(kAddContactGuid)] = QStringLiteral("Not now");
    await(host.handleAddContact(carol));
    EXPECT_FALSE(contactIds().contains(kCarol));
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Not now")});
    // The order matters: the refused run still passes through AddContact and Refresh before stop,
    // although the contact is gone from the list at the end.
    EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("AddContact:") + kCarol,
                                       QStringLiteral("Refresh:") + kCarol, QStringLiteral("stop")}));

    endpoints().refuse.clear();
    shown.clear();
    await(host.handleAddContact(carol));
    // Counting instead of testing for presence also catches a second entry for the same person.
    EXPECT_EQ(contactIds().count(kCarol), 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("success: Add contact success")});
    // Already a contact: not added twice, still asked.
    await(host.handleAddContact(carol));
    EXPECT_EQ(contactIds().count(kCarol), 1);
    // Three requests: the refused one, the accepted one and the repeat for an existing contact.
    EXPECT_EQ(requestCount(kAddContactGuid), 3);
}

} // namespace
