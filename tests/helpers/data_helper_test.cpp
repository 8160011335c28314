// Display names, opening objects on a real navigator, files downloaded into
// the user's cache and handed to the launcher gate, the full-screen avatar,
// the first data load and the device id, against the stand-in server.
#include "helper_fixture.h"

#include "helpers/chat_helper.h"
#include "models/auth_info.h"
#include "models/object_access_entity.h"
#include "models/user_setting.h"
#include "providers/api/endpoint_guid.h"
#include "spawn.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QDirIterator>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QUrlQuery>
#include <QToolButton>
#include <sys/stat.h>

using namespace kx;
using namespace kxtest;

namespace {

// Exercises DataHelper through a real navigator, a local HTTP server and a launcher that records
// what it is given, then checks the route stack, the files on disk, the requests the server logged
// and the shared Data state. The tests seed server files and objects with the fixture's builders,
// call the helper and poll with waitFor, because downloads, dialogs and loads finish through the
// event loop. FirstLoadTest extends the fixture by noting each request as the client logs it, so
// the order of asking can be checked apart from the order of arrival. Case tables share one
// fixture, so state that one round leaves behind has to be cleared before the next round reads it.
const QString kFileId = QStringLiteral("f1000000-0000-4000-8000-000000000001");

class DataHelperTest : public HelperFixture {
protected:
    // Sets just the type and the name on top of ObjectModel::empty(). A test that needs an avatar,
    // a view type or an update time sets it on the returned pointer before passing it on.
    static ObjectModelPtr object(const QString &id, QLatin1String type, const QString &name = QStringLiteral("n"))
    {
        auto o = ObjectModel::empty(id);
        o->objectTypeID = QString(type);
        o->name = name;
        return o;
    }
    // Takes type ids written as plain literals. The QLatin1String wrap is what selects the
    // overload above; passing the bare pointer on would pick this overload again and recurse
    // without end.
    static ObjectModelPtr object(const QString &id, const char *type, const QString &name = QStringLiteral("n"))
    {
        return object(id, QLatin1String(type), name);
    }

    // Makes the server hand out these bytes for the id, with the signed-in user as owner. The
    // entry is keyed by id, so a second call with the same id replaces the first file.
    void serverFile(const QString &id, const QByteArray &bytes)
    {
        testserver::StoredFile f;
        f.id = id;
        f.ownerId = kMe;
        f.bytes = bytes;
        endpoints().files[id] = f;
    }
    // Hidden and system files are listed too, so a partial download left under a dot name would be
    // counted. Subfolders are not searched, and a cache folder that does not exist gives an empty
    // list.
    QStringList cachedFiles() const
    {
        return QDir(DataHelper::fileCacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Searches all levels below the folder and returns paths that start with it, not bare names,
    // so callers can test both the location and the text of each path.
    QStringList filesUnder(const QString &folder) const
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }
};

} // namespace

TEST_F(DataHelperTest, DisplayNameByKind)
{
    // The conversation and the object stored below share the id kTeam, so one id has both a title
    // and a nick name. The type passed to getDisplayName then decides which of the two comes back.
    auto team = ConversationModel::fromJson(Json{{"ConversationID", ss(kTeam)}, {"Title", "Team"}, {"Type", "group"}});
    await(conversations().save(team, false));
    // Nick names are stored with their objects.
    for (const QString &id : {kTeam, QStringLiteral("u1"), QStringLiteral("b1")}) {
        auto o = ObjectModel::empty(id);
        // b1 is stored but gets no nick name, so its case covers an object that is found with an
        // empty nick name, not one that is absent.
        if (id != QLatin1String("b1")) o->nickName = QStringLiteral("nick of ") + id;
        await(objects().save(o));
    }
    struct Case {
        const char *name;
        QString id;
        QLatin1String type;
        QString expected;
    } cases[] = {
        {"group: the conversation's title", kTeam, ObjectTypes::Group, "Team"},
        {"p2p chat: the conversation's title", kTeam, ObjectTypes::ChatP2P, "Team"},
        {"group not stored: the fallback", "g-unknown", ObjectTypes::Group, "fallback"},
        {"channel: its nick name, never the title", kTeam, ObjectTypes::Channel, "nick of " + kTeam},
        {"user with a nick name", "u1", ObjectTypes::User, "nick of u1"},
        {"bucket without a nick name: the fallback", "b1", ObjectTypes::Bucket, "fallback"},
    };
    // "g-unknown" is in neither store and must give the fallback. kTeam appears with three types:
    // Group and ChatP2P expect "Team", while Channel expects the nick name although a title exists
    // for the same id.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataHelper::getDisplayName(c.id, c.type, QStringLiteral("fallback")), c.expected);
    }
}

TEST_F(DataHelperTest, OpensEachKindOnItsRoute)
{
    // Data's user decides between "/profile" and "/object_view": the row that passes Data::user()
    // expects the first, and kBob, with the same type but another id, expects the second.
    Data::setUser(object(kMe, ObjectTypes::User, QStringLiteral("Me")));
    auto other = object(kBob, ObjectTypes::User);
    other->viewTypeID = QStringLiteral("v-bob");
    struct Case {
        const char *name;
        ObjectModelPtr object;
        QString route;
        // An empty value is an invalid QVariant, so the bucket and event rows check that no view
        // type was passed on, while the row for another user expects that user's own "v-bob".
        QVariant viewType; // for "/object_view"
    } cases[] = {
        {"p2p chat", object("c1", ObjectTypes::ChatP2P), "/chat", {}},
        {"group", object("c1", ObjectTypes::Group), "/chat", {}},
        {"channel", object("c1", ObjectTypes::Channel), "/chat", {}},
        {"chat template", object("c1", ObjectTypes::ChatTemplate), "/chat", {}},
        {"moments", object("m", "9b029bc5-df45-4a65-8ab6-05a1d150097d"), "/moments", {}},
        {"links", object("l", "079c8f6f-d402-49f2-8113-f07dde9b8ca6"), "/links", {}},
        {"home", object("h", "8921ebeb-f5e6-4f42-acee-197294ddccb9"), "/home", {}},
        {"templates", object("t", "f094b53f-a823-4734-9723-c643c718896b"), "/templates", {}},
        {"bookmarks", object("b", "30f963dc-7c06-4e9c-a573-bb09ef617214"), "/bookmark", {}},
        {"my own user object", Data::user(), "/profile", {}},
        {"another user: in that user's view type", other, "/object_view", QStringLiteral("v-bob")},
        {"a bucket: the screen's default", object("b1", ObjectTypes::Bucket), "/object_view", {}},
        {"an event: the screen's default", object("e1", ObjectTypes::Event), "/object_view", {}},
    };
    for (const Case &c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", replacing" : ", pushed"));
            // No route satisfies this predicate, so everything above the bottom page is popped and
            // "/home" remains. Without it the "/settings" left by a pushed round would show up in
            // the next expected stack.
            navigator->popUntil([](const Route &) { return false; });
            // Gives the replace flag a page to act on: for a bucket, replacing turns "/home",
            // "/settings" into "/home", "/object_view", while pushing leaves three pages.
            kx::spawn(navigator->pushNamed("/settings"));
            auto opened = DataHelper::navigateToViewObjectModel(here(), c.object, replace);
            const QStringList expected =
                replace ? QStringList{"/home", c.route} : QStringList{"/home", "/settings", c.route};
            EXPECT_EQ(stack(), expected);
            if (c.route == QLatin1String("/chat")) {
                // Both the p2p and the group style objects carry their own id as the conversation
                // id, which is why the chat rows all use "c1".
                EXPECT_EQ(topArguments().value("ConversationID").toString(), QStringLiteral("c1"));
            }
            if (c.route == QLatin1String("/object_view")) {
                EXPECT_EQ(topArguments().value("ObjectID").toString(), c.object->objectID);
                EXPECT_EQ(topArguments().value("ViewTypeID"), c.viewType);
            }
            // Completes only when the opened screen closes.
            EXPECT_FALSE(opened.isReady());
            navigator->pop();
            EXPECT_TRUE(waitFor([&] { return opened.isReady(); }));
        }
    }
}

// The replace argument is false in every call here. A chat already on the stack overrides it when
// another chat is opened, and the last step shows that it does not do so for a bucket.
TEST_F(DataHelperTest, AChatOpenedWhileAChatIsOnTheStackReplaces)
{
    // A chat further down the stack.
    kx::spawn(ChatHelper::openChatScreenWithID(kTeam, here()));
    kx::spawn(navigator->pushNamed("/settings"));
    kx::spawn(DataHelper::navigateToViewObjectModel(here(), object("g1", ObjectTypes::Group), false));
    // Only the top page gives way: "/home", "/chat", "/settings" becomes "/home", "/chat",
    // "/chat". The older chat further down is not removed, and the stack is not cut back to it.
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat", "/chat"}));

    // From within a chat.
    navigator->popUntil([](const Route &) { return false; });
    kx::spawn(ChatHelper::openChatScreenWithID(kTeam, here()));
    kx::spawn(DataHelper::navigateToViewObjectModel(here(), object("g2", ObjectTypes::Channel), false));
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
    // The stack looks the same before and after the call, so the conversation id is what proves
    // that the page for kTeam was replaced by one for g2.
    EXPECT_EQ(topArguments().value("ConversationID").toString(), QStringLiteral("g2"));

    // Other kinds keep the caller's choice.
    kx::spawn(DataHelper::navigateToViewObjectModel(here(), object("b1", ObjectTypes::Bucket), false));
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat", "/object_view"}));
}

TEST_F(DataHelperTest, FileIsDownloadedIntoTheCacheAndOpenedThroughTheGate)
{
    // The owner's, the group's and the others' bits (the "user" ones repeat the owner's).
    const auto kModes = QFile::Permissions(0x7077);
    // savedAs is the name expected in the cache once folders and leading dots are stripped:
    // "../../x.desktop" becomes "x.desktop" and ".bashrc" becomes "bashrc". Row order matters,
    // since the second "report.pdf" becomes "report (1).pdf" only because the first round's copy
    // is still there.
    struct Case {
        const char *serverName;
        const char *savedAs;
        bool opened;
    } cases[] = {
        {"report.pdf", "report.pdf", true},    {"report.pdf", "report (1).pdf", true}, // a second copy beside the first
        {"Photo.jpg", "Photo.jpg", true},      {"../../x.desktop", "x.desktop", false},
        {"..\\..\\run.bat", "run.bat", false}, {".bashrc", "bashrc", false},
        {"setup.sh", "setup.sh", false},
    };
    const QByteArray bytes("%PDF-1.4 content");
    serverFile(kFileId, bytes);
    // Searched as a whole in every round and compared with the user's cache folder, so a copy
    // written beside that folder, not in it, is noticed.
    const QString root = dir.filePath(QStringLiteral("files"));
    // Under the usual umask, which leaves new files readable by others.
    const mode_t umaskBefore = ::umask(022);
    // With mask 022 a plain create gives 0644 for a file and 0755 for a folder. The permission
    // checks below expect 0600 and 0700, so they fail unless the helper narrows the modes itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serverName);
        launcher->launched.clear();
        // The server's file log keeps growing over the rounds, so growth past this count is the
        // sign that the current round made its own request.
        const qsizetype before = endpoints().fileRequests.size();
        auto file = object(kFileId, ObjectTypes::File, QString::fromUtf8(c.serverName));
        auto opened = DataHelper::navigateToViewObjectModel(here(), file, false);
        // A file opens no page, so the returned future is ready at once and the stack stays at
        // "/home" while the download is still under way. The checks below therefore wait for the
        // saved file, not for this future.
        EXPECT_TRUE(opened.isReady());
        EXPECT_EQ(stack(), QStringList{"/home"});

        const QString saved = QDir(DataHelper::fileCacheFolder()).filePath(QString::fromUtf8(c.savedAs));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(saved) && endpoints().fileRequests.size() > before; }));
        if (c.opened) {
            ASSERT_TRUE(waitFor([&] { return launcher->launched.size() == 1; }));
            EXPECT_EQ(launcher->launched.first(), QUrl::fromLocalFile(saved));
        } else {
            // A refused file is still downloaded and kept; it is just not launched. Waiting for
            // the toast first gives the empty launcher list its meaning, because before the toast
            // the gate might not have decided yet.
            ASSERT_TRUE(waitFor([&] { return toastText().contains(QStringLiteral("not opened")); }));
            EXPECT_TRUE(launcher->launched.isEmpty());
        }
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        // The copy and its folders are the owner's alone.
        EXPECT_EQ(QFileInfo(saved).permissions() & kModes, QFile::ReadOwner | QFile::WriteOwner);
        // Climbs from the cache folder to the test directory, checking each level and leaving the
        // test directory itself out. The loop ends only if the cache folder lies below dir.path().
        // Under the mask a folder with 0700 gives 0x7000, and any group or other bit would make
        // the value differ.
        for (QString folder = DataHelper::fileCacheFolder(); folder != dir.path(); folder = QFileInfo(folder).path())
            EXPECT_EQ(QFileInfo(folder).permissions() & kModes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                << folder.toStdString();

        // The token travels in the request only.
        const QUrlQuery query(endpoints().fileRequests.last().query);
        // Full decoding undoes percent escapes, so the comparison holds even if the client had to
        // escape characters of the token in the address.
        EXPECT_EQ(query.queryItemValue("Token", QUrl::FullyDecoded), token);
        EXPECT_EQ(query.queryItemValue("FileID", QUrl::FullyDecoded), kFileId);
        // File and folder names are searched, not contents: a cache name derived from the download
        // address would carry the token to disk.
        for (const QString &path : filesUnder(dir.path())) EXPECT_FALSE(path.contains(token)) << path.toStdString();
        // Every copy stays inside the user's folder.
        for (const QString &path : filesUnder(root))
            EXPECT_TRUE(path.startsWith(DataHelper::fileCacheFolder() + QLatin1Char('/'))) << path.toStdString();
        // Refused files come one after another in the table, so a "not opened" toast still on
        // screen would satisfy the next round's wait before its own file had been judged.
        Clock::advance(std::chrono::seconds(5)); // let the toasts go
    }
    ::umask(umaskBefore);
    // Covers the log of all rounds together, the refused files included.
    for (const auto &record : Utils::records()) EXPECT_FALSE(record.message.contains(token));
}

TEST_F(DataHelperTest, FailedDownloadOpensNothingAndKeepsNothing)
{
    // Nothing was registered under "f-missing", so the server has no bytes to give. The name ends
    // in .pdf, a kind the gate would open, which leaves the failed download as the reason nothing
    // is launched.
    DataHelper::openFileObject(here(), object(QStringLiteral("f-missing"), ObjectTypes::File, QStringLiteral("a.pdf")));
    ASSERT_TRUE(waitFor([&] { return toastText() == QLatin1String("Download failed"); }));
    EXPECT_TRUE(launcher->launched.isEmpty());
    // An empty list also rules out a partly written file, since hidden names are counted.
    EXPECT_TRUE(cachedFiles().isEmpty());
}

TEST_F(DataHelperTest, VideoPlaysInTheAppWithoutDownload)
{
    // The capital letters in "clip.MP4" check that the video kind is recognised whatever the case
    // of the extension. No file is registered on the server, as the test looks at the page and its
    // arguments, not at playback.
    kx::spawn(DataHelper::navigateToViewObjectModel(
        here(), object(kFileId, ObjectTypes::File, QStringLiteral("clip.MP4")), false));
    EXPECT_EQ(stack(), (QStringList{"/home", "video_player"}));
    EXPECT_EQ(topArguments().value("Name").toString(), QStringLiteral("clip.MP4"));
    EXPECT_EQ(topArguments().value("FileID").toString(), kFileId);
    // The page is the player from the viewers module, which fetches the
    // video into the app itself: nothing is handed to another program.
    ASSERT_TRUE(here());
    // The meta object reports the class name with its namespace, so the page's type can be checked
    // here without the player's header.
    EXPECT_STREQ(here()->metaObject()->className(), "kx::HlsVideoPlayer");
    // Lets queued work run first, so that a launch posted to the event loop would be seen by the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(launcher->launched.isEmpty());
}

TEST_F(DataHelperTest, FullScreenAvatar)
{
    const QByteArray png = pngOf(Qt::red);
    serverFile(QStringLiteral("a1"), png);

    // Icon avatars and objects without an avatar show nothing.
    auto icon = object(QStringLiteral("o1"), ObjectTypes::Bucket);
    // This object has both an avatar id the server can deliver and an icon. The icon wins, so the
    // absent dialog cannot be put down to a failed load.
    icon->avatarID = QStringLiteral("a1");
    icon->avatarIcon = QStringLiteral("{\"CodePoint\":57344}");
    DataHelper::navigateToViewFullObjectAvatar(here(), icon);
    DataHelper::navigateToViewFullObjectAvatar(here(), object(QStringLiteral("o2"), ObjectTypes::Bucket));
    // Checking right away is enough: the pictured object further down has its dialog as soon as
    // the same call returns.
    EXPECT_EQ(dialog(), nullptr);

    // Loaded: the image in its circle, cache-busted by the object's update time.
    auto pictured = object(QStringLiteral("o3"), ObjectTypes::Bucket, QStringLiteral("Ada Lovelace"));
    pictured->avatarID = QStringLiteral("a1");
    // Sent as the "ver" parameter, so a changed object yields a different address and a cached
    // older picture is not reused.
    pictured->updatedAt = 1234;
    DataHelper::navigateToViewFullObjectAvatar(here(), pictured);
    ASSERT_NE(dialog(), nullptr);
    // The reply cannot be handled before the event loop runs, so the loading widget must still be
    // there at this point; waitFor then lets the image arrive.
    EXPECT_NE(dialog()->findChild<QWidget *>("kxAvatarLoading"), nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog()->findChild<QWidget *>("kxAvatarImage") != nullptr; }));
    const QUrlQuery query(endpoints().fileRequests.last().query);
    EXPECT_EQ(query.queryItemValue("Zoom"), QStringLiteral("FullScreen"));
    EXPECT_EQ(query.queryItemValue("ver"), QStringLiteral("1234"));
    // Kept as a picture for a person to look at. Nothing is compared with it.
    window->grab().save(outputPath("full_avatar.png"));
    QTest::mouseClick(dialog()->findChild<QToolButton *>("kxAvatarClose"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    // Not loadable: the name when it is one letter, else its initials.
    struct Case {
        QString name;
        QString shown;
    } cases[] = {{"Q", "Q"}, {"Ada Lovelace", "AL"}};
    // No file has the id "missing", so each load fails and the text takes the image's place. "Q"
    // is shown as it is, and "Ada Lovelace" is cut to the first letters of its two words, "AL".
    for (const Case &c : cases) {
        auto broken = object(QStringLiteral("o4"), ObjectTypes::Bucket, c.name);
        broken->avatarID = QStringLiteral("missing");
        DataHelper::navigateToViewFullObjectAvatar(here(), broken);
        ASSERT_NE(dialog(), nullptr);
        QLabel *label = nullptr;
        // The assignment inside the condition is intended: it keeps the label that ended the wait
        // for the checks below. Each poll goes through dialog() again, so the dialog must stay
        // open until then.
        ASSERT_TRUE(waitFor([&] { return (label = dialog()->findChild<QLabel *>("kxAvatarError")) != nullptr; }));
        EXPECT_EQ(label->text(), c.shown);
        // Names come from object data, so plain text makes sure that markup characters in one are
        // shown and not interpreted.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        QTest::mouseClick(dialog()->findChild<QToolButton *>("kxAvatarClose"), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    }
}

// Opening a file and the full-screen avatar fetch under the one download
// rule: sent to another host (another server on another port), the address
// goes there without the token.
TEST_F(DataHelperTest, DownloadsSentToAnotherHostGoThereWithoutTheToken)
{
    const QByteArray png = pngOf(Qt::blue);
    TestServer elsewhere;
    QList<QUrl> seen;
    // Records the complete address with its query before answering, because the query is where a
    // leaked token would appear. The blue image is what tells this server's reply from the first
    // server's.
    elsewhere.http().route(QStringLiteral("/cdn/<arg>"), QHttpServerRequest::Method::Get,
                           [&](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                               seen << request.url();
                               responder.write(png, QByteArrayLiteral("image/png"));
                           });
    // The redirects name this server's port, so it has to be listening before the first download
    // is sent its way. A port of 0 means it could not start.
    ASSERT_NE(elsewhere.listen(), 0);
    // These bytes differ from the blue image and are no image at all. A client that ignored the
    // redirect would fail the byte comparison for the file and could not show the avatar.
    serverFile(kFileId, "the server's copy");
    serverFile(QStringLiteral("a1"), "the server's copy");
    // The target address itself contains the token, so it is not enough for the client to add
    // none: it has to take the token out of the address it was given. The setting stays in force
    // until the next call, so it is renewed before each download.
    auto redirect = [&](int status, const QString &id) {
        endpoints().downloadMode.redirectStatus = status;
        endpoints().downloadMode.redirectTo =
            QStringLiteral("https://%1/cdn/f?Token=%2&FileID=%3").arg(elsewhere.hostAndPort(), token, id);
    };
    auto pictured = object(QStringLiteral("o3"), ObjectTypes::Bucket, QStringLiteral("Ada Lovelace"));
    pictured->avatarID = QStringLiteral("a1");

    int n = 0;
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        launcher->launched.clear();
        redirect(status, kFileId);
        // The counter gives every status its own name, p1.png to p5.png, so no round meets the
        // copy saved by an earlier one.
        DataHelper::openFileObject(here(), object(kFileId, ObjectTypes::File, QStringLiteral("p%1.png").arg(++n)));
        ASSERT_TRUE(waitFor([&] { return launcher->launched.size() == 1; }));
        QFile saved(launcher->launched.first().toLocalFile());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), png);

        // The same avatar object is opened for each status, and every opening has to reach the
        // other server again for the total below to come out.
        redirect(status, QStringLiteral("a1"));
        DataHelper::navigateToViewFullObjectAvatar(here(), pictured);
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(waitFor([&] { return dialog()->findChild<QWidget *>("kxAvatarImage") != nullptr; }));
        QTest::mouseClick(dialog()->findChild<QToolButton *>("kxAvatarClose"), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return dialog() == nullptr; }));
        Clock::advance(std::chrono::seconds(5)); // let the toasts go
    }
    // Five statuses with one file and one avatar each make ten requests. The exact count also
    // shows that no download was repeated or served from a cache.
    ASSERT_EQ(seen.size(), 10);
    for (const QUrl &request : seen) {
        EXPECT_FALSE(request.toString().contains(token)) << request.toString().toStdString();
        // Only the token is dropped; the rest of the redirect's query has to arrive, or the other
        // host could not tell which file is meant.
        EXPECT_TRUE(QUrlQuery(request).hasQueryItem(QStringLiteral("FileID")));
    }
}

TEST_F(DataHelperTest, ContactAndListTests)
{
    // The list holds one object and the question is put with another that has the same id, so
    // being a contact cannot depend on pointer identity.
    Data::setContactList({object(kBob, ObjectTypes::User)});
    EXPECT_TRUE(DataHelper::isContact(*object(kBob, ObjectTypes::User)));
    EXPECT_FALSE(DataHelper::isContact(*object(kCarol, ObjectTypes::User)));

    // Five of these six type ids also appear in the route table of OpensEachKindOnItsRoute; the
    // first one does not. A list type is recognised by its type id alone, as the object id "x"
    // means nothing here.
    for (const char *type : {"6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f", "9b029bc5-df45-4a65-8ab6-05a1d150097d",
                             "079c8f6f-d402-49f2-8113-f07dde9b8ca6", "8921ebeb-f5e6-4f42-acee-197294ddccb9",
                             "30f963dc-7c06-4e9c-a573-bb09ef617214", "f094b53f-a823-4734-9723-c643c718896b"})
        EXPECT_TRUE(DataHelper::isObjectList(*object("x", type))) << type;
    EXPECT_FALSE(DataHelper::isObjectList(*object("x", ObjectTypes::Bucket)));
    EXPECT_FALSE(DataHelper::isObjectList(*object("x", ObjectTypes::User)));
}

namespace {

namespace G = EndpointGuid;

// The fixture raises endpoint ids to upper case before comparing them with these constants, so the
// constants have to be upper case themselves.
const QString kSettings = QString::fromLatin1(G::General::getUserSettingsRequest);
const QString kGetObjects = QString::fromLatin1(G::Object::getObjectsRequest);
const QString kAccessList = QString::fromLatin1(G::General::accessListAccessRequest);
const QString kNewMoments = QString::fromLatin1(G::Object::checkNewMomentRequest);
const QString kObjectList = QString::fromLatin1(G::Object::getObjectsOfListRequest);
const QString kDataGetConversation = QString::fromLatin1(G::Chat::getConversation);

// The first load against the stand-in server: what the client asked, in
// the order it asked (its request log), and what the server received.
class FirstLoadTest : public DataHelperTest {
protected:
    void SetUp() override
    {
        DataHelperTest::SetUp();
        // A fatal assertion in the base SetUp() leaves only that function, so without this check
        // the lines below would go on to use a server and a user that may not be there.
        if (HasFatalFailure()) return;
        // The server's name for the user differs from the local "Me" set below, which lets a test
        // tell whether Data holds the old object or the loaded one.
        serverObject(kMe, QString(ObjectTypes::User), QStringLiteral("Me, fresh"));
        server->state().objects[ss(kMe)]["Description"] = "headline";
        // "Dark" serves as the marker for loaded settings: the tests look for it after a load and
        // for its absence when no load may happen.
        endpoints().userSettings[kMe] = Json{{"Theme", "Dark"}};
        endpoints().accessEntries.push_back(Json{{"ObjectID", ss(kMe)},
                                                 {"AccessorID", ss(kBob)},
                                                 {"AccessorTypeID", ss(QString(ObjectTypes::User))},
                                                 {"Role", "Viewer"}});
        Data::user()->name = QStringLiteral("Me");
        // Reads the request order from the client's own log lines. If the wording of that log
        // message changes, nothing matches and issued stays empty, so requestLine() has to be
        // changed with it.
        Utils::setConsoleSink([this](const QString &line) {
            const auto m = requestLine().match(line);
            if (m.hasMatch()) issued << m.captured(1).toUpper();
        });
        registry().bus().listen(&ChangeBus::changed, &listening, [this](const QString &key, const ChangeValue &value) {
            const auto *o = std::get_if<ObjectModelPtr>(&value);
            // The event value can hold other types, for which get_if gives null, and the object
            // pointer inside can be null as well, so both are tested before the id is read.
            if (o && *o && (*o)->objectID == kMe) announced << key;
        });
    }

    static const QRegularExpression &requestLine()
    {
        static const QRegularExpression re(
            QStringLiteral("APIProvider\\.createHttpPost\\(([0-9A-Fa-f-]+)\\) with params"));
        return re;
    }
    // The home screen behind (the fixture's "/home") pages its chat list
    // itself: not one of the loads after sign-in.
    static bool homeChatListPage(const kx::testserver::TestServer::Record &r)
    {
        // The endpoint is shared with the contact list load, so the list name has to decide. The
        // is_object() test must come before value(), which throws on a body that is not a JSON
        // object.
        return r.endpoint.toUpper() == kObjectList && r.body.is_object() && r.body.value("ListName", "") == "CHAT_LIST";
    }
    // Endpoint ids in the order of arrival at the server, which for loads running side by side may
    // differ from the order in issued.
    QStringList received() const
    {
        QStringList out;
        for (const auto &r : server->requests())
            if (!homeChatListPage(r)) out << r.endpoint.toUpper();
        return out;
    }
    // Forgets what signing in and the home screen have caused so far. Call it once the state is
    // arranged and right before the load, or earlier requests end up in the comparison.
    void restart()
    {
        issued.clear();
        announced.clear();
        server->clearRequests();
    }
    // Every started load has been answered.
    bool settled(qsizetype expected)
    {
        // A status of 0 marks a request not yet answered. The count leaves out the home screen's
        // page, but the status check covers it too. More requests than expected also end the wait;
        // the list comparisons that follow are what catch them.
        return waitFor([&] {
            if (received().size() < expected) return false;
            for (const auto &r : server->requests())
                if (r.status == 0) return false;
            return true;
        });
    }

    // Upper-case endpoint ids in the order the client asked.
    QStringList issued;
    // Keys of the change events that carried the signed-in user's object, in the order they were
    // sent.
    QStringList announced;
};

} // namespace

TEST_F(FirstLoadTest, OfflineOrSignedOutAsksNothing)
{
    struct Case {
        const char *name;
        bool online;
        QString token;
    } cases[] = {{"offline", false, token}, {"no token", true, QString()}};
    // Each row breaks one condition and keeps the other: offline with a valid token, then online
    // with an empty one. Either alone must stop the load before its first request.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        setOnline(c.online);
        Data::authInfo()->token = c.token;
        await(DataHelper::loadDataAfterSignIn());
        // A request that was merely queued gets its chance to go out here, so the empty lists
        // below mean more than that nothing had been sent yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(issued.isEmpty()) << issued.join(',').toStdString();
        EXPECT_TRUE(server->requests().isEmpty());
        EXPECT_NE(Data::userSettings()->theme, QStringLiteral("Dark"));
        setOnline(true);
        Data::authInfo()->token = token;
    }
}

TEST_F(FirstLoadTest, ANewUserGetsTheSettingsAndTheNotificationConversationOnly)
{
    restart();
    await(DataHelper::loadDataAfterSignIn(true));
    // The settings are in before the call completes.
    ASSERT_TRUE(Data::userSettings());
    EXPECT_EQ(Data::userSettings()->theme, QStringLiteral("Dark"));
    // Unlike the settings, the conversation id may arrive after the awaited call has completed, so
    // it has to be waited for.
    ASSERT_TRUE(waitFor([] { return Data::notificationConversationId().has_value(); }));
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(issued, (QStringList{kSettings, kDataGetConversation}));
    EXPECT_EQ(received(), (QStringList{kSettings, kDataGetConversation}));
    EXPECT_EQ(server->requestsTo(kDataGetConversation).first().body.value("ReceiverID", ""), ss(kNotifier));
    // The server would have answered "Me, fresh"; the old name shows that a new user's object is
    // not loaded again.
    EXPECT_EQ(Data::user()->name, QStringLiteral("Me"));
}

TEST_F(FirstLoadTest, EveryoneElseGetsEveryLoadInOrder)
{
    // Both flags are set beforehand so that the load has something to clear; an empty map at the
    // end would otherwise prove nothing.
    Data::syncedStatus()[QStringLiteral("SCREEN.CHAT_LIST")] = true;
    Data::syncedStatus()[QStringLiteral("SCREEN.BOOKMARK_LIST")] = true;
    // Holding the old object keeps its address in use, so the later pointer comparison cannot be
    // fooled by a new object allocated in the same place.
    const ObjectModelPtr before = Data::user();
    restart();
    await(DataHelper::loadDataAfterSignIn());
    ASSERT_TRUE(Data::userSettings());
    EXPECT_EQ(Data::userSettings()->theme, QStringLiteral("Dark"));
    ASSERT_TRUE(settled(6));
    const QStringList expected{kSettings, kGetObjects, kAccessList, kNewMoments, kObjectList, kDataGetConversation};
    EXPECT_EQ(issued, expected);
    // The later loads run side by side: the server may see them in any order after the settings.
    QStringList got = received();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.first(), kSettings);
    // Sorting both lists compares them without regard to order but still counts entries, so a load
    // sent twice fails the check just as an absent one does.
    QStringList sortedExpected = expected;
    got.sort();
    sortedExpected.sort();
    EXPECT_EQ(got, sortedExpected);

    // The user object was asked fresh, with its owner and parent.
    const Json userAsk = server->requestsTo(kGetObjects).first().body;
    EXPECT_EQ(userAsk.value("ObjectIDs", Json()), Json::array({ss(kMe)}));
    QStringList lists;
    for (const auto &r : server->requestsTo(kObjectList))
        if (!homeChatListPage(r)) lists << QString::fromStdString(r.body.value("ListName", ""));
    EXPECT_EQ(lists, QStringList{QStringLiteral("CONTACT_LIST")});
    EXPECT_EQ(server->requestsTo(kDataGetConversation).first().body.value("ReceiverID", ""), ss(kNotifier));

    // The server's own object replaces Data's user and is announced twice.
    ASSERT_TRUE(waitFor([&] { return announced.size() == 2; }));
    EXPECT_EQ(announced, (QStringList{ObjectEventId::KeyObjectChanged, ObjectEventId::TypeAvatarChanged}));
    // The user is replaced by another instance, not updated in place, so code that holds on to the
    // old pointer keeps the old values. The object store must give back that same new instance.
    EXPECT_NE(Data::user(), before);
    EXPECT_EQ(Data::user()->name, QStringLiteral("Me, fresh"));
    EXPECT_EQ(objects().get(kMe), Data::user());

    // The identity took the user's name and headline as they were when the
    // load began, and was stored.
    // The flags were cleared; only the home screen behind may have synced its chat list since.
    QStringList synced = Data::syncedStatus().keys();
    // The home screen may have set this one flag again in the meantime, so it is left out. The
    // bookmark flag has to be gone.
    synced.removeAll(QStringLiteral("SCREEN.CHAT_LIST"));
    EXPECT_TRUE(synced.isEmpty()) << synced.join(',').toStdString();
    EXPECT_EQ(Data::authInfo()->name, QStringLiteral("Me"));
    // The record is written to storage in the background, so it is read again and again until the
    // id appears.
    ASSERT_TRUE(waitFor([&] { return await(application().getAuthInfo()).uid == kMe; }));
    EXPECT_EQ(await(application().getAuthInfo()).name, QStringLiteral("Me"));

    ASSERT_TRUE(waitFor(
        [] { return Data::objectAccessEntityList() && Data::objectAccessEntityList()->entities.contains(kMe); }));
    // Exactly the one entry for kBob that SetUp() put on the server.
    EXPECT_EQ(Data::objectAccessEntityList()->entities.value(kMe).size(), 1);
    EXPECT_TRUE(waitFor([] { return Data::notificationConversationId().has_value(); }));
}

TEST_F(FirstLoadTest, TheAccountSwitchKeepsItsUserAndNoUserStopsEarly)
{
    struct Case {
        const char *name;
        // An empty optional hands the argument over as not set, which differs from passing false.
        std::optional<bool> isWitchAccount;
        bool withUser;
        QStringList asked;
    } cases[] = {
        {"account switch: no user load",
         true,
         true,
         {kSettings, kAccessList, kNewMoments, kObjectList, kDataGetConversation}},
        {"no own user yet: the user load only", std::nullopt, false, {kSettings, kGetObjects}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // empty(kMe) has an id and nothing else, while empty() has no id. Without an id the
        // sequence ends after the user request, so the access list, moments, contacts and
        // conversation are not asked for.
        Data::setUser(c.withUser ? ObjectModel::empty(kMe) : ObjectModel::empty());
        restart();
        await(DataHelper::loadDataAfterSignIn(std::nullopt, c.isWitchAccount));
        ASSERT_TRUE(settled(c.asked.size()));
        EXPECT_EQ(issued, c.asked);
    }
}

TEST_F(DataHelperTest, StorageAuthenticateSetsIdentityAndUser)
{
    APIResult answer;
    answer.success = true;
    // The answer carries no headline, recovery email or owner, which is why those fields are
    // expected to be empty below. Country code and phone are not in it either; they come from the
    // two arguments.
    answer.data = Json{{"UserID", "u-9"}, {"AuthToken", "tok-9"}, {"Name", "Nine"}, {"KavendrixId", "nine"}};
    await(DataHelper::storageAuthenticate(answer, QStringLiteral("84"), QStringLiteral("912")));
    const AuthInfo &info = *Data::authInfo();
    EXPECT_EQ(info.uid, QStringLiteral("u-9"));
    EXPECT_EQ(info.token, QStringLiteral("tok-9"));
    // The one AuthToken value fills both token fields.
    EXPECT_EQ(info.tokenSignIn, QStringLiteral("tok-9"));
    EXPECT_EQ(info.name, QStringLiteral("Nine"));
    EXPECT_EQ(info.kavendrixId, QStringLiteral("nine"));
    EXPECT_EQ(info.countryCode, QStringLiteral("84"));
    EXPECT_EQ(info.phone, QStringLiteral("912"));
    EXPECT_TRUE(info.headline.isEmpty());
    EXPECT_TRUE(info.recoveryEmail.isEmpty());
    EXPECT_EQ(Data::user()->objectID, QStringLiteral("u-9"));
    EXPECT_EQ(Data::user()->objectTypeID, QString(ObjectTypes::User));
    EXPECT_EQ(Data::user()->name, QStringLiteral("Nine"));
    EXPECT_EQ(Data::user()->kavendrixId, QStringLiteral("nine"));
    EXPECT_TRUE(Data::user()->objectOwnerID.isEmpty());

    // Both records reach the application cache: a next start restores them.
    ASSERT_TRUE(waitFor([&] { return await(application().getAuthInfo()).token == QLatin1String("tok-9"); }));
    const AuthInfo stored = await(application().getAuthInfo());
    EXPECT_EQ(stored.uid, QStringLiteral("u-9"));
    EXPECT_EQ(stored.phone, QStringLiteral("912"));
    // Clears the state in memory, so whatever the following load finds must have come from the
    // application cache.
    Data::reset();
    ASSERT_TRUE(waitFor([&] {
        await(application().loadAuthenticateDataFromLocal());
        return Data::user() && Data::user()->objectID == QLatin1String("u-9");
    }));
    EXPECT_EQ(Data::user()->name, QStringLiteral("Nine"));
    EXPECT_EQ(Data::user()->kavendrixId, QStringLiteral("nine"));
    EXPECT_EQ(Data::authInfo()->token, QStringLiteral("tok-9"));

    // Missing keys give empty texts: the data load then does nothing.
    APIResult empty;
    empty.success = true;
    empty.data = Json::object();
    await(DataHelper::storageAuthenticate(empty, QString(), QString()));
    EXPECT_TRUE(Data::authInfo()->uid.isEmpty());
    EXPECT_FALSE(Data::authInfo()->isAuthToken());
}

TEST_F(DataHelperTest, DeviceIdIsMadeOnceUntilReset)
{
    // The first call finds no stored id, so it makes one and stores it; the calls after it read
    // that one back.
    const QString first = await(DataHelper::getRefererDeviceId());
    // Describes a random version 4 UUID in lower case and without braces: the third group starts
    // with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(first)
            .hasMatch())
        << first.toStdString();
    EXPECT_EQ(await(DataHelper::getRefererDeviceId()), first);
    EXPECT_EQ(Preferences::string(QStringLiteral("UniqueDeviceId")), first);
    // Resetting just removes the stored key. The new id is made by the next request for it, which
    // is why the key is checked as absent in between.
    await(DataHelper::resetRefererDeviceId());
    EXPECT_FALSE(Preferences::contains(QStringLiteral("UniqueDeviceId")));
    EXPECT_NE(await(DataHelper::getRefererDeviceId()), first);
}
