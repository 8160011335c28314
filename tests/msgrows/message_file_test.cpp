// File and photo messages in the chat rows: which entries a message shows
// and how, what a tap does, and the rows against the stand-in server's file
// endpoint: thumbnails loaded through the file cache, a file downloaded with
// its bar and handed to the opener, failures shown as the error mark.
#include "file_rows_fixture.h"
#include "config/app_theme.h"
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "screenshots.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_list_model.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/avatar/avatar_plan.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace kxtest {
namespace {

using kx::MessageFile::Tap;

// TypeID values given to messages. A kPhotos message is laid out as pictures even when its entry
// is a pdf; a kFiles message is when its entries are pictures, as EntriesLayoutAndLocalCopies
// checks.
const char *kPhotos = "969b986d-37c5-4e2e-bc59-944a3bc77cbc";
const char *kFiles = "1403842a-bc4f-4fda-bfb3-2da5a30833d6";
const QString kPhotoFile = QStringLiteral("f1000000-0000-4000-8000-0000000000a1");
const QString kDocFile = QStringLiteral("f1000000-0000-4000-8000-0000000000a2");
// Never passed to storeFile, so the server has nothing under this id and a photo naming it ends as
// Failed.
const QString kMissingFile = QStringLiteral("f1000000-0000-4000-8000-0000000000a3");
// Noon leaves twelve hours on either side, so the day is still December 30 in a time zone less
// than twelve hours from UTC.
constexpr qint64 kMidday = 1767096000000; // December 30, 2025, 12:00 UTC

// Builds one attachment as it stands in a message. Both FileID and FileLocalPath are put in even
// when there is nothing to say: a null pointer becomes a JSON null under the key, not a missing
// key.
Json entry(const char *id, const char *name, qint64 size = 10, const char *local = nullptr)
{
    Json e = {{"FileID", id ? Json(id) : Json(nullptr)}, {"FileName", name}, {"FileSize", size}};
    e["FileLocalPath"] = local ? Json(local) : Json(nullptr);
    return e;
}

// Wraps an attachment map as a whole message. The map is taken by value, so the caller's stays as
// it was, and the fields set here replace any of the same name in it. The id is "m-1" for each
// message built, so two of them differ by content and not by id.
kx::MessageModelPtr fileMessage(const char *type, Json raw, const QString &sender = kBob, const char *status = "Sent")
{
    raw["MessageID"] = "m-1";
    raw["ConversationID"] = kx::ss(kTeam);
    raw["SenderID"] = kx::ss(sender);
    raw["TypeID"] = type;
    raw["Body"] = "";
    raw["UnixTime"] = kNow;
    raw["Status"] = status;
    return kx::MessageModel::fromJson(raw);
}

// Adds a fake launcher to the file fixture, so that opening a file is recorded in
// launcher->launched instead of starting a program. The server, the directory and the helpers that
// store files come from the fixture beneath. A test that needs rows calls seedChat() first and
// openChat() after it, as opening loads what the server holds at that moment.
class MessageFileTest : public FileRowsFixture {
protected:
    void SetUp() override
    {
        FileRowsFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the setup would go on with a fixture that is half built.
        if (HasFatalFailure()) return;
        launcher = std::make_shared<kx::FakeLauncher>();
        // The registry gets a plain pointer while the fixture keeps the ownership, so TearDown has
        // to take it back before the launcher goes.
        kx::Registry::instance().setLauncher(launcher.get());
    }

    void TearDown() override
    {
        // Cleared first, while the launcher still exists, so that the registry never points at a
        // launcher that has been destroyed.
        kx::Registry::instance().setLauncher(nullptr);
        FileRowsFixture::TearDown();
    }

    // A chat of a text, a photo, a missing photo and a document on the server.
    void seedChat()
    {
        storeFile(kPhotoFile, QStringLiteral("garden.png"), png(QColor(0x2E, 0x7D, 0x32), QSize(120, 80)));
        storeFile(kDocFile, QStringLiteral("minutes.txt"), QByteArray(3000, 'x'));
        // A reference into the server's own state: the pushes below change what the server
        // answers. The list is emptied first, so the chat has just these four messages, and the
        // times run from four minutes ago to one, oldest first.
        Json &list = server->state().messages[kx::ss(kTeam)];
        list = Json::array();
        Json text = chatFrame(QStringLiteral("m-0"), kBob, kNow - 4 * 60000);
        text["Body"] = "The pictures from Sunday:";
        list.push_back(text);
        Json photo = chatFrame(QStringLiteral("m-1"), kBob, kNow - 3 * 60000);
        photo["TypeID"] = kPhotos;
        photo["Body"] = "";
        photo["Photos"] = Json::array({entry(kx::ss(kPhotoFile).c_str(), "garden.png", 900)});
        list.push_back(photo);
        // The broken photo is the user's own message, so the failure mark is drawn on an own row
        // as well as the picture on a received one.
        Json broken = chatFrame(QStringLiteral("m-2"), kMe, kNow - 2 * 60000);
        broken["TypeID"] = kPhotos;
        broken["Body"] = "";
        broken["Photos"] = Json::array({entry(kx::ss(kMissingFile).c_str(), "lost.png", 900)});
        list.push_back(broken);
        Json doc = chatFrame(QStringLiteral("m-3"), kBob, kNow - 60000);
        doc["TypeID"] = kFiles;
        doc["Body"] = "Minutes of the meeting";
        doc["Files"] = Json::array({entry(kx::ss(kDocFile).c_str(), "minutes.txt", 3000)});
        list.push_back(doc);
    }

    // The window owns the navigator and the model as their parent. The plain pointers are good
    // only while this value lives, so a test keeps it to its end.
    struct Chat {
        std::unique_ptr<QWidget> window;
        kx::Navigator *navigator = nullptr;
        kx::MessageListModel *model = nullptr;
        kx::ChatMessageList *view = nullptr;
    };

    // The list in a window with a navigator, as the chat screen holds it.
    Chat openChat()
    {
        Chat c;
        c.window = std::make_unique<QWidget>();
        c.window->resize(800, 600);
        auto *layout = new QVBoxLayout(c.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        c.navigator = new kx::Navigator(c.window.get());
        layout->addWidget(c.navigator);
        c.model = new kx::MessageListModel(kTeam, c.window.get());
        c.view = new kx::ChatMessageList(c.model);
        // Named routes build nothing here; the chat is pushed as a widget that is already made.
        c.navigator->setRouteFactory([](const kx::RouteSettings &) -> QWidget * { return nullptr; });
        kx::RouteSettings route;
        route.name = QStringLiteral("/chat");
        // Started and not awaited, so the test can go on while the page is on show.
        kx::spawn(c.navigator->push(c.view, route));
        c.window->show();
        // The messages are loaded with the window already shown, and the events handled after it
        // let the list lay out its rows before a test asks where they are.
        await(c.model->open());
        QCoreApplication::processEvents();
        return c;
    }

    // Where entry `entry` of the row of `messageId` is drawn.
    static QPoint entryPoint(const Chat &c, const QString &messageId, int entry = 0)
    {
        // Finds the entry by asking the delegate's own hit test over a grid of points, 2 pixels
        // apart down and 4 across, and gives the centre of the rectangle reported at the first
        // hit. The row is scrolled into view first, because visualRect is in viewport coordinates
        // and a click must land inside the viewport.
        const QModelIndex index = c.model->index(c.model->rowOf(messageId));
        c.view->scrollTo(index);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.rect = c.view->visualRect(index);
        for (int y = option.rect.top(); y < option.rect.bottom(); y += 2)
            for (int x = option.rect.left(); x < option.rect.right(); x += 4) {
                QRect rect;
                if (c.view->rowDelegate()->entryAt(option, index, {x, y}, &rect) == entry) return rect.center();
            }
        // Outside the viewport, so a test can tell that the entry was not found.
        return {-1, -1};
    }

    int downloads(const QString &fileId) const
    {
        // Looked up with find, so a file that was never asked for counts as 0 and gets no record
        // by being asked about.
        const auto &counts = kx::testserver::endpointState(*server).downloadCounts;
        const auto it = counts.find(fileId);
        return it == counts.end() ? 0 : it->second;
    }

    std::shared_ptr<kx::FakeLauncher> launcher;
};

// How many pixels of `widget` as drawn are `color`.
int pixelsOf(QWidget *widget, const QColor &color)
{
    // Counts exact matches, so pixels blended at a scaled picture's edge are left out. That is why
    // callers compare with a threshold well under the picture's area, or with 0 for a colour that
    // must not appear.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color;
    return count;
}

// A tap where entry `entry` of `view` is drawn.
void tapEntry(kx::MessageFileView *view, int entry)
{
    // The click goes to the innermost child under the point, as a real one would, with the point
    // turned into that child's coordinates. The ASSERT ends this helper only; the calling test
    // runs on and fails at its next check.
    const QPoint at = view->entryRect(entry).center();
    QWidget *target = view->childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, at));
}

TEST_F(MessageFileTest, EntriesLayoutAndLocalCopies)
{
    // localShown is compared for the first entry alone, and not at all when there are no entries.
    struct Case {
        const char *what;
        kx::MessageModelPtr message;
        int entries;
        bool photos;
        bool localShown;
    };
    // A draft as it is before upload: no FileID, only a path on this computer.
    const Json local = entry(nullptr, "draft.png", 5, "/home/me/draft.png");
    // The sender is kBob and the status "Sent" unless a case says otherwise. In "null items
    // dropped" the list is null, a.pdf, 7, b.doc: the null and the number both go, which leaves 2
    // entries. The local path is kept for the user's own message in "Sending" or "Error"; changing
    // either the sender or the status to "Sent" loses it.
    const Case cases[] = {
        {"empty raw", fileMessage(kFiles, Json::object()), 0, false, false},
        {"single map under Files", fileMessage(kFiles, {{"Files", entry("a", "a.pdf")}}), 1, false, false},
        {"null items dropped",
         fileMessage(kFiles, {{"Files", Json::array({nullptr, entry("a", "a.pdf"), 7, entry("b", "b.doc")})}}), 2,
         false, false},
        {"first non-null key wins",
         fileMessage(kFiles, {{"Files", nullptr}, {"Photos", Json::array({entry("a", "a.png")})}}), 1, true, false},
        {"photos kind with a pdf", fileMessage(kPhotos, {{"Photos", Json::array({entry("a", "a.pdf")})}}), 1, true,
         false},
        {"files all pictures",
         fileMessage(kFiles, {{"Files", Json::array({entry("a", "a.PNG"), entry("b", "b.jpg")})}}), 2, true, false},
        // A video is never drawn as a picture.
        {"files of .mov", fileMessage(kFiles, {{"Files", Json::array({entry("a", "a.mov")})}}), 1, false, false},
        {"own sending shows local copy", fileMessage(kPhotos, {{"Photos", Json::array({local})}}, kMe, "Sending"), 1,
         true, true},
        {"own failed shows local copy", fileMessage(kPhotos, {{"Photos", Json::array({local})}}, kMe, "Error"), 1, true,
         true},
        {"own sent ignores local path", fileMessage(kPhotos, {{"Photos", Json::array({local})}}, kMe, "Sent"), 1, true,
         false},
        // A received message may name any file of this computer.
        {"received sending ignores local path",
         fileMessage(kPhotos, {{"Photos", Json::array({local})}}, kBob, "Sending"), 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = kx::MessageFile::entries(*c.message);
        ASSERT_EQ(int(list.size()), c.entries);
        // The layout is judged from the message together with the entries just read, so dropped
        // items have no part in it.
        EXPECT_EQ(kx::MessageFile::isPhotoLayout(*c.message, list), c.photos);
        // front() on an empty list is undefined, and the "empty raw" case gives one.
        if (!list.empty()) {
            EXPECT_EQ(!list.front().localPath.isEmpty(), c.localShown);
        }
    }
    const Json local2 = entry(nullptr, "draft.png", 5, "/home/me/draft.png");
    // The same message as "own sending shows local copy" above, which keeps its path there; the
    // second argument alone makes the difference.
    const auto own = fileMessage(kPhotos, {{"Photos", Json::array({local2})}}, kMe, "Sending");
    EXPECT_TRUE(kx::MessageFile::entries(*own, true).front().localPath.isEmpty()); // form answers: server copies only
}

TEST_F(MessageFileTest, TapActions)
{
    // The last three flags are handed to tapAction as they are, so the table needs neither a cache
    // nor a running download.
    struct Case {
        const char *what;
        const char *id;
        const char *name;
        const char *status;
        bool photos, cached, started;
        Tap expected;
    };
    // The extension is matched whatever its case, clip.MP4 like clip.mp4. A video that is sent
    // plays even with the photos flag set, but while its message is "Sending" the tap downloads
    // it. With no id, or with the download already running, the tap does nothing.
    const Case cases[] = {
        {"no id yet", nullptr, "a.pdf", "Sending", false, false, false, Tap::None},
        {"video sent", "v", "clip.MP4", "Sent", false, false, false, Tap::Video},
        {"video still sending", "v", "clip.mp4", "Sending", false, false, false, Tap::Download},
        {"mov in a photos message", "v", "clip.mov", "Sent", true, false, false, Tap::Video},
        {"photo", "p", "a.jpg", "Sent", true, false, false, Tap::Gallery},
        {"file cached", "f", "a.pdf", "Sent", false, true, false, Tap::Open},
        {"file not cached", "f", "a.pdf", "Sent", false, false, false, Tap::Download},
        {"file download running", "f", "a.pdf", "Sent", false, false, true, Tap::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The message is of the files kind throughout; whether it counts as photos comes from
        // c.photos.
        const auto m = fileMessage(kFiles, {{"Files", entry(c.id, c.name)}}, kBob, c.status);
        const auto e = kx::MessageFile::entries(*m).front();
        EXPECT_EQ(kx::MessageFile::tapAction(e, *m, c.photos, c.cached, c.started), c.expected);
    }
}

TEST_F(MessageFileTest, PhotoCellsStayInsideTheBlock)
{
    for (int count : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(testing::Message() << count << " photos");
        // The 500 is the width on offer; the checks below hold the cells to kMaxPhotoSide all the
        // same.
        const auto cells = kx::MessageFile::photoCells(count, 500);
        ASSERT_EQ(int(cells.size()), count);
        for (size_t i = 0; i < cells.size(); ++i) {
            // QRect::right() is left + width - 1, so a cell from 0 that is 300 wide ends at 299;
            // hence the - 1 here and none for the height.
            EXPECT_LE(cells[i].right(), kx::MessageFile::kMaxPhotoSide - 1);
            EXPECT_LE(cells[i].height(), kx::MessageFile::kMaxPhotoSide);
            // j starts after i, so each pair is compared once and no cell with itself.
            for (size_t j = i + 1; j < cells.size(); ++j) EXPECT_FALSE(cells[i].intersects(cells[j]));
        }
    }
    EXPECT_EQ(kx::MessageFile::photoCells(3, 300).front().width(), 300); // the odd one spans both columns
}

TEST_F(MessageFileTest, PhotosLoadThroughTheCacheAndATapOpensTheGallery)
{
    seedChat();
    Chat c = openChat();
    ASSERT_EQ(c.model->rowCount(), 4);
    kx::MessageMedia *media = c.view->rowDelegate()->media();
    // Only the id is filled in, and the address built from it has to be the one the row builds,
    // since the media is asked by address.
    const QString url = kx::MessageFile::photoUrl({kPhotoFile, {}, 0, {}}, kTeam);
    const QString missing = kx::MessageFile::photoUrl({kMissingFile, {}, 0, {}}, kTeam);
    c.view->viewport()->repaint();
    // Both outcomes are waited for in one go, the stored picture Loaded and the other Failed. The
    // null pointer asks for the state alone; the picture is fetched below once it is there.
    ASSERT_TRUE(waitFor([&] {
        c.view->viewport()->repaint();
        return media->image(url, {}, nullptr) == kx::MessageMedia::ImageState::Loaded
               && media->image(missing, {}, nullptr) == kx::MessageMedia::ImageState::Failed;
    }));
    QImage image;
    media->image(url, {}, &image);
    // Size and colour are those seedChat stored, so this is the server's picture and not a
    // placeholder.
    EXPECT_EQ(image.size(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0x2E, 0x7D, 0x32));
    EXPECT_TRUE(screenshotThemes(c.window.get(), QStringLiteral("msgrows-files")));

    // A second picture of the chat, a minute later; the server keeps milliseconds.
    const QString second = QStringLiteral("f1000000-0000-4000-8000-0000000000a4");
    // One minute later than garden.png, which gets its own time on the next line. The order of the
    // two is what makes garden "1/2" and pond "2/2" below, so both times must be set before the
    // tap opens the gallery.
    storeFile(second, QStringLiteral("pond.png"), png(Qt::blue, QSize(60, 40)), kMidday + 60000);
    kx::testserver::endpointState(*server).files[kPhotoFile].createdAt = kMidday;

    const QPoint at = entryPoint(c, QStringLiteral("m-1"));
    ASSERT_NE(at, QPoint(-1, -1));
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    auto *gallery = c.window->findChild<kx::GroupImageView *>();
    ASSERT_NE(gallery, nullptr);
    // The gallery begins at the photo that was tapped, known by its file id.
    EXPECT_EQ(gallery->plan().startFileID, kPhotoFile);
    // The list of the chat's pictures and the picture itself arrive separately, and the checks
    // below need both.
    ASSERT_TRUE(waitFor([&] { return !gallery->plan().syncing && gallery->page()->hasImage(); }));
    // The whole window, the picture at the page's size, the day it was sent.
    EXPECT_TRUE(gallery->isVisible());
    // The window's layout has no margins, so the navigator's size is the whole window's.
    EXPECT_EQ(gallery->size(), c.navigator->size());
    EXPECT_GT(gallery->page()->height(), c.window->height() / 2);
    // Only the day is compared; what follows it in the text is left open.
    EXPECT_TRUE(gallery->dateShown().startsWith(QStringLiteral("December 30, 2025")))
        << gallery->dateShown().toStdString();
    EXPECT_TRUE(screenshotThemes(c.window.get(), QStringLiteral("gallery-opened")));
    {
        // Beside the picture the page's colour, of a theme switched to while it is shown too.
        const kx::ThemeData &before = kx::AppTheme::current();
        // Whichever theme was on before, at least one of these two is a real switch with the
        // gallery open.
        for (const char *theme : {"Dark", "Light"}) {
            const kx::ThemeData &data = kx::AppTheme::getThemeData(QString::fromLatin1(theme));
            kx::AppTheme::apply(data);
            QCoreApplication::processEvents();
            const QImage shot = gallery->page()->viewport()->grab().toImage();
            // The pixel at (1, 1) is in the corner, beside the picture, so it has to be the page's
            // own background.
            EXPECT_EQ(shot.pixelColor(1, 1).rgb(), data.scaffoldBackground.rgb()) << theme;
        }
        kx::AppTheme::apply(before);
        QCoreApplication::processEvents();
    }

    // Keys reach it where the focus is, even after a click on the picture.
    QTest::mouseClick(gallery->page()->viewport(), Qt::LeftButton);
    // Keys are sent to the widget that has the focus, not to the gallery directly. If the click
    // above moved the focus somewhere that swallows keys, the steps below would fail.
    QWidget *focused = c.window->focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Right);
    EXPECT_EQ(gallery->plan().images.at(gallery->plan().current).fileID, second);
    EXPECT_TRUE(gallery->titleShown().endsWith(QStringLiteral("2/2")));
    QTest::keyClick(c.window->focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(gallery->titleShown().endsWith(QStringLiteral("1/2")));
    // A QPointer turns null when its object is destroyed, so the wait after Escape sees the
    // gallery really deleted and not just hidden.
    QPointer<kx::GroupImageView> alive(gallery);
    QTest::keyClick(c.window->focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !alive; }));
    EXPECT_EQ(c.navigator->currentPage(), c.view);
}

// A sender's avatar beside their rows is the picture every other avatar of
// theirs shows, from their cached record.
TEST_F(MessageFileTest, ASendersAvatarIsTheirPicture)
{
    // The avatar pictures are shared by the whole process, so they are cleared here and again at
    // the end, to keep them from passing between tests.
    kx::AvatarImages::reset();
    await(kx::Registry::instance().objects().init());
    const QString picture = QStringLiteral("f1000000-0000-4000-8000-0000000000b1");
    storeFile(picture, QStringLiteral("bob.png"), png(Qt::red, QSize(64, 64)));
    auto bob = kx::ObjectModel::empty(kBob);
    bob->objectTypeID = QString(kx::ObjectTypes::User);
    bob->name = QStringLiteral("Bob Stone");
    bob->avatarID = picture;
    bob->avatarUpdatedAt = 3;
    // Saved before the chat opens, so the record with the avatar is there when the rows are first
    // drawn.
    await(kx::Registry::instance().objects().save(bob, false));
    seedChat();
    Chat c = openChat();
    const QString address = kx::AvatarPlan::user(*bob, 16).address;
    kx::AvatarImages::instance().image(address);
    // The image is null until it has loaded, so it is asked for again until it is not; only then
    // is the list grabbed.
    ASSERT_TRUE(waitFor([&] { return !kx::AvatarImages::instance().image(address).isNull(); }));
    QCoreApplication::processEvents();
    const QImage painted = c.view->viewport()->grab().toImage();
    // Only the leftmost 48 columns are counted, where the avatars of received rows stand. The
    // photo in the chat is green, so pure red there can come from Bob's picture alone.
    int red = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < 48; ++x) red += QColor(painted.pixel(x, y)) == QColor(Qt::red);
    EXPECT_GT(red, 100) << "no picture beside Bob's rows";
    EXPECT_TRUE(screenshotThemes(c.window.get(), QStringLiteral("msgrows-sender-avatar")));
    kx::AvatarImages::reset();
}

TEST_F(MessageFileTest, AFileDownloadsWithItsBarThenOpensOnce)
{
    seedChat();
    // A reference into the server's state, so clearing hold further down acts on the running
    // server. With hold set the download stays unfinished for as long as the test needs to look at
    // it.
    auto &mode = kx::testserver::endpointState(*server).downloadMode;
    mode.hold = true;
    Chat c = openChat();
    kx::MessageMedia *media = c.view->rowDelegate()->media();
    const QString address = kx::MessageFile::fileAddress({kDocFile, {}, 0, {}});
    // The row's height with no bar, compared twice below: the row must be taller while the
    // download runs and back to this when it is over.
    const int before = c.view->visualRect(c.model->index(c.model->rowOf(QStringLiteral("m-3")))).height();

    const QPoint at = entryPoint(c, QStringLiteral("m-3"));
    ASSERT_NE(at, QPoint(-1, -1));
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, at);
    // Checked before any events are handled: the tap itself marks the file as started, which is
    // what makes a second tap do nothing.
    EXPECT_TRUE(media->isStarted(kDocFile));
    ASSERT_TRUE(waitFor([&] { return kx::testserver::endpointState(*server).heldDownloads() == 1; }));
    QCoreApplication::processEvents();
    // The row grew its bar.
    EXPECT_GT(c.view->visualRect(c.model->index(c.model->rowOf(QStringLiteral("m-3")))).height(), before);
    // A second tap while it runs changes nothing.
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, entryPoint(c, QStringLiteral("m-3")));
    mode.hold = false;
    // hold is cleared before the waiting downloads are let go, so a request that comes in later is
    // not held in its turn.
    kx::testserver::endpointState(*server).releaseDownloads();
    // There may be no download under the address yet, so the pointer is tested before done is
    // read. Opening the file is a step after done and has its own wait.
    ASSERT_TRUE(waitFor([&] { return media->download(address) && media->download(address)->done; }));
    ASSERT_TRUE(waitFor([&] { return !launcher->launched.isEmpty(); }));
    QCoreApplication::processEvents();
    // Two taps, one request to the server.
    EXPECT_EQ(downloads(kDocFile), 1);
    ASSERT_EQ(launcher->launched.size(), 1);
    // What was launched is a local file, and its bytes are compared with the 3000 stored, so a
    // file that is cut short would show here.
    QFile opened(launcher->launched.front().toLocalFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray(3000, 'x'));
    EXPECT_EQ(kx::MessageMedia::downloaded().size(), 1);
    // Arrived: the row is drawn again without its bar.
    const auto rowHeight = [&] {
        // The row is looked up anew on each call, so the lambda stays right if the model's rows
        // move.
        return c.view->visualRect(c.model->index(c.model->rowOf(QStringLiteral("m-3")))).height();
    };
    ASSERT_TRUE(waitFor([&] { return rowHeight() == before; }));
    const QPoint file = entryPoint(c, QStringLiteral("m-3"));
    QRect row;
    const QModelIndex index = c.model->index(c.model->rowOf(QStringLiteral("m-3")));
    QStyleOptionViewItem option;
    // Taken after the height has settled; with an older rectangle the hit test would work on the
    // row as it was with its bar.
    option.rect = c.view->visualRect(index);
    ASSERT_EQ(c.view->rowDelegate()->entryAt(option, index, file, &row), 0);
    EXPECT_EQ(row.height(), kx::MessageFile::kFileRowHeight);
    EXPECT_TRUE(screenshotThemes(c.window.get(), QStringLiteral("msgrows-file-downloaded")));

    // Now cached: the next tap opens it without a download.
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, entryPoint(c, QStringLiteral("m-3")));
    ASSERT_TRUE(waitFor([&] { return launcher->launched.size() == 2; }));
    EXPECT_EQ(downloads(kDocFile), 1);
}

TEST_F(MessageFileTest, AFailedDownloadShowsTheErrorMarkAndIsNotRetriedByATap)
{
    seedChat();
    // Set before the chat opens, so the very first download meets the error.
    kx::testserver::endpointState(*server).downloadMode.status = 500;
    Chat c = openChat();
    kx::MessageMedia *media = c.view->rowDelegate()->media();
    const QString address = kx::MessageFile::fileAddress({kDocFile, {}, 0, {}});
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, entryPoint(c, QStringLiteral("m-3")));
    ASSERT_TRUE(waitFor([&] { return media->download(address) && media->download(address)->failed; }));
    // The file's own requests: the photo rows' pictures may still be arriving.
    const auto fileRequests = [&] {
        const auto &all = kx::testserver::endpointState(*server).fileRequests;
        return std::count_if(all.begin(), all.end(), [](const kx::testserver::FileRequest &r) {
            // The query is matched by file id, which keeps requests for the photos out of the
            // count.
            return r.query.contains(QStringLiteral("FileID=") + kDocFile);
        });
    };
    const auto requests = fileRequests();
    // At least one and not exactly one: the test fixes only that the second tap adds none to this
    // number.
    EXPECT_GE(requests, 1);
    QTest::mouseClick(c.view->viewport(), Qt::LeftButton, {}, entryPoint(c, QStringLiteral("m-3")));
    QCoreApplication::processEvents();
    EXPECT_EQ(fileRequests(), requests);
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_TRUE(kx::MessageMedia::downloaded().isEmpty());
    EXPECT_TRUE(screenshotThemes(c.window.get(), QStringLiteral("msgrows-file-failed")));
}

// Where no row is painted (a content pane, the reply bar, the channel
// card, a form answer) the entries are a widget: photos and file rows as a
// row shows them, or their one line when compact.
TEST_F(MessageFileTest, PanesAndBarsShowTheEntriesOfFilesAndPhotos)
{
    // Two plain colours, green for garden.png and blue for pond.png, so the pixels tell which of
    // the pictures has been drawn.
    const QColor green(0x2E, 0x7D, 0x32);
    const QString pond = QStringLiteral("f1000000-0000-4000-8000-0000000000a4");
    storeFile(kPhotoFile, QStringLiteral("garden.png"), png(green, QSize(120, 80)));
    storeFile(pond, QStringLiteral("pond.png"), png(Qt::blue, QSize(60, 40)));
    const auto photos = fileMessage(kPhotos, {{"Photos",
                                               {entry(kx::ss(kPhotoFile).c_str(), "garden.png", 900),
                                                entry(kx::ss(pond).c_str(), "pond.png", 700)}}});
    const auto files = fileMessage(kFiles, {{"Files",
                                             {entry(kx::ss(kDocFile).c_str(), "minutes.txt", 3000),
                                              entry(kx::ss(kMissingFile).c_str(), "budget.pdf", 9000)}}});
    // line is the text expected in place of the entries: "2 files" for files in the reply bar, and
    // empty for photos there, which are still drawn as pictures.
    struct Case {
        const char *what;
        kx::MessageModelPtr message;
        bool compact; // the reply bar's body, else a content pane
        const char *line;
    };
    const Case cases[] = {
        {"photos in a pane", photos, false, ""},
        {"files in a pane", files, false, ""},
        {"photos in the reply bar", photos, true, ""},
        {"files in the reply bar", files, true, "2 files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> host;
        if (c.compact)
            host = std::make_unique<kx::MessageBody>(c.message, nullptr, Qt::black, true);
        else
            host = std::make_unique<kx::MessageContentView>(c.message);
        host->resize(420, 480);
        host->show();
        QCoreApplication::processEvents();
        auto *view = host->findChild<kx::MessageFileView *>();
        ASSERT_NE(view, nullptr);
        // The entries stand in place of the plain text body, not beside it.
        EXPECT_EQ(host->findChild<QLabel *>(QStringLiteral("kxMessagePlainBody")), nullptr);
        EXPECT_EQ(view->entryCount(), 2);
        EXPECT_EQ(view->compactText(), QString::fromLatin1(c.line));
        // Three of the four cases have rectangles to check; files in the reply bar are the one
        // line of text. The messages are compared as pointers, that is, as the same object.
        const bool cells = c.message == photos || !c.compact;
        for (int i = 0; cells && i < 2; ++i) {
            EXPECT_FALSE(view->entryRect(i).isEmpty()) << i;
            EXPECT_TRUE(view->rect().contains(view->entryRect(i))) << i;
        }
        if (cells) {
            EXPECT_FALSE(view->entryRect(0).intersects(view->entryRect(1)));
        }
        if (c.message == photos) {
            // The pictures come from the server after the view is shown, so the colours are waited
            // for.
            EXPECT_TRUE(waitFor([&] { return pixelsOf(view, green) > 100 && pixelsOf(view, Qt::blue) > 100; }));
        }
        // The case's place in the array, 0 to 3, gives each screenshot its own name.
        EXPECT_TRUE(screenshot(host.get(), QStringLiteral("content-files-") + QString::number(&c - cases)));
    }
}

TEST_F(MessageFileTest, ATapOnAFileOfAPaneDownloadsItThenOpensIt)
{
    storeFile(kDocFile, QStringLiteral("minutes.txt"), QByteArray(3000, 'x'));
    const auto files = fileMessage(kFiles, {{"Files", {entry(kx::ss(kDocFile).c_str(), "minutes.txt", 3000)}}});
    kx::MessageContentView pane(files);
    pane.resize(420, 200);
    pane.show();
    QCoreApplication::processEvents();
    auto *view = pane.findChild<kx::MessageFileView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->entryCount(), 1);
    tapEntry(view, 0);
    // The view has a media of its own here, with no list or delegate around it.
    EXPECT_TRUE(view->media()->isStarted(kDocFile));
    const QString address = kx::MessageFile::fileAddress({kDocFile, {}, 0, {}});
    ASSERT_TRUE(waitFor([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(downloads(kDocFile), 1);
    QFile opened(launcher->launched.front().toLocalFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray(3000, 'x'));
    // Arrived: no bar under the row.
    ASSERT_TRUE(waitFor([&] { return view->entryRect(0).height() == kx::MessageFile::kFileRowHeight; }));
    // Cached now: the next tap opens it again without a download.
    tapEntry(view, 0);
    ASSERT_TRUE(waitFor([&] { return launcher->launched.size() == 2; }));
    EXPECT_EQ(downloads(kDocFile), 1);
}

// An answer to a photo question shows the photo, from the server even where
// the answer names a local copy.
TEST_F(MessageFileTest, APhotoAnswerOfAFormShowsThePhoto)
{
    // Green is the server's copy and red the local one, so the colour drawn tells which was used.
    const QColor green(0x2E, 0x7D, 0x32);
    storeFile(kPhotoFile, QStringLiteral("garden.png"), png(green, QSize(120, 80)));
    const QString local = dir.filePath(QStringLiteral("local.png"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::red, QSize(120, 80)));
    // Closed so that the bytes are on disk, and the red picture could really be loaded, before the
    // pane is made.
    file.close();
    // Sent by the user and still "Sending": the very state in which an ordinary message shows its
    // local copy. Only being a form's answer makes the server's copy win here.
    Json raw = {{"MessageID", "a-1"},
                {"Type", "Chat"},
                {"TypeID", "792aded3-d814-4dfb-b8b8-92ba247871f0"},
                {"Body", "___"},
                {"SubmitUserID", kx::ss(kMe)},
                {"SenderID", kx::ss(kMe)},
                {"Status", "Sending"},
                {"ConversationID", kx::ss(kTeam)},
                {"FormTypeID", "bc273581-0431-49d5-a621-22c2ad72a853"},
                {"UnixTime", kNow}};
    raw["FormValue"] = Json::array({entry(kx::ss(kPhotoFile).c_str(), "garden.png", 900, kx::ss(local).c_str())});
    kx::MessageContentView pane(kx::MessageModel::fromJson(raw));
    pane.resize(480, 520);
    pane.show();
    QCoreApplication::processEvents();
    auto *view = pane.findChild<kx::MessageFileView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->entryCount(), 1);
    // Green is waited for first; before a picture has arrived, finding no red would prove nothing.
    ASSERT_TRUE(waitFor([&] { return pixelsOf(view, green) > 1000; }));
    EXPECT_EQ(pixelsOf(view, Qt::red), 0);
    EXPECT_TRUE(screenshot(&pane, QStringLiteral("content-photo-answer")));
}

} // namespace
} // namespace kxtest
