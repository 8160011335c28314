// The gallery against the stand-in server's files: paging, the title and
// date, zoom limits, downloads into the downloads folder, and the opened
// image kept when the list cannot be had.
#include "conversation_fixture.h"

#include "endpoint_handlers.h"
#include "helpers/file_transfer.h"
#include "registry.h"
#include "screenshots.h"
#include "services/object_reaction_service.h"
#include "views/screens/conversation/group_image_view.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolButton>

using namespace kxtest;
using kx::GalleryPlan;

namespace {

QByteArray png(const QColor &colour, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(GalleryPlan, ListsImagesOldestFirstAndOpensOnTheStartFile)
{
    GalleryPlan plan;
    plan.conversationID = QStringLiteral("c1");
    plan.startFileID = QStringLiteral("F-B");
    plan.title = QStringLiteral("Team");
    // Listed out of order on purpose. By date the images come out as f-a (10), f-b (20) and f-c
    // (30), and notes.pdf drops out although it is the oldest.
    const Json documents = Json::parse(R"([
        {"FileID": "f-c", "FilePath": "c.png", "CreatedDate": 30, "ParentID": "x"},
        {"FileID": "f-a", "FilePath": "a.jpg", "CreatedDate": 10},
        {"FileID": "f-doc", "FilePath": "notes.pdf", "CreatedDate": 5},
        {"FileID": "f-b", "FilePath": "b.png", "CreatedDate": 20}])");
    const QList<kx::FileModel> stored = plan.applyList(documents);
    ASSERT_EQ(stored.size(), 4); // every file, the document too
    // The records handed back for storing have the conversation as their parent, unlike the image
    // checked below.
    EXPECT_EQ(stored[0].parentID, QStringLiteral("c1"));
    ASSERT_EQ(plan.images.size(), 3);
    EXPECT_EQ(plan.images[0].fileID, QStringLiteral("f-a"));
    EXPECT_EQ(plan.images[2].parentID, QStringLiteral("x")); // the image keeps its own parent
    // "F-B" matches "f-b" without regard to case. Its index 1 shows as 2 of 3 in the title.
    EXPECT_EQ(plan.current, 1);
    EXPECT_EQ(plan.titleText(), QStringLiteral("Team\n2/3"));

    plan.startFileID = QStringLiteral("missing");
    // Applying the list again starts over: with three images the newest is at index 2, where
    // added-up lists would have put it at 5.
    plan.applyList(documents);
    EXPECT_EQ(plan.current, 2); // the newest

    plan.syncing = true;
    EXPECT_EQ(plan.titleText(), QStringLiteral("Team"));
    // While syncing the start file is downloaded, named by its record or by nothing.
    EXPECT_EQ(plan.downloadRecord({})->fileID, QStringLiteral("missing"));
    EXPECT_EQ(GalleryPlan::downloadName(*plan.downloadRecord({})), QString());
}

// Sizes and dates beyond 64 bits come from the server as floats or huge
// integers: they read as none instead of as whatever the conversion gives.
TEST(GalleryPlan, NumbersBeyondSixtyFourBitsReadAsNone)
{
    // All three lie outside a signed 64-bit number: 1e300 by far, 18446744073709551615 although it
    // still fits an unsigned one, and -1e19 below the lowest value of about -9.22e18.
    const Json map = Json::parse(R"({"FileID": "f", "FilePath": "a.png", "Size": 1e300,
        "CreatedDate": 18446744073709551615, "ModifiedDate": -1e19})");
    const kx::FileModel file = GalleryPlan::fromMap(map);
    EXPECT_EQ(file.size, 0);
    EXPECT_EQ(file.createdDate, 0);
    EXPECT_EQ(file.modifiedDate, 0);
    // A float within range still counts, so 2048.0 is read as 2048.
    EXPECT_EQ(GalleryPlan::fromMap(Json::parse(R"({"Size": 2048.0, "CreatedDate": 1700000000000})")).size, 2048);
}

// Gives the Team chat four files whose creation times rise in the order they are added. Three are
// images, so file 1 opens as 1/3, file 2 as 2/3 and file 4 as 3/3.
class GalleryTest : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        if (HasFatalFailure()) return;
        // The tests read stored files back through this service, so it is made ready before a
        // gallery opens.
        await(kx::Registry::instance().reactions().init());
        addFile(QStringLiteral("f0000000-0000-4000-8000-000000000001"), QStringLiteral("first.png"), Qt::red, 100);
        // The name carries a path on purpose: the download test checks that just its last part is
        // used.
        addFile(QStringLiteral("f0000000-0000-4000-8000-000000000002"), QStringLiteral("../../evil.png"), Qt::green,
                200);
        addFile(QStringLiteral("f0000000-0000-4000-8000-000000000003"), QStringLiteral("notes.pdf"), Qt::white, 250);
        addFile(QStringLiteral("f0000000-0000-4000-8000-000000000004"), QStringLiteral("last.png"), Qt::blue, 300);
    }
    void addFile(const QString &id, const QString &name, const QColor &colour, qint64 created)
    {
        kx::testserver::StoredFile f;
        f.id = id;
        f.ownerId = kMe;
        f.name = name;
        // Every file gets this type and PNG bytes, notes.pdf too, so its name is what sets the
        // document apart here.
        f.contentType = QStringLiteral("image/png");
        f.parentId = kTeam;
        f.bytes = png(colour, QSize(400, 300));
        // An offset of 100 gives 1767096100000, which is 100 seconds after the base time.
        f.createdAt = 1767096000000 + created * 1000; // the server keeps milliseconds
        endpoints().files[id] = f;
    }
    kx::GroupImageView *open(const QString &start)
    {
        auto *view = new kx::GroupImageView(kTeam, QStringLiteral("Team"), start);
        kx::spawn(navigator->push(view, kx::RouteSettings{QStringLiteral("group_image"), {}}));
        // Syncing also ends when the list is refused, so this serves the failure test too. It is
        // an EXPECT because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return !view->plan().syncing; }));
        view->setFocus();
        return view;
    }
};

TEST_F(GalleryTest, PagesWithTheKeysAndZoomsWithinItsLimits)
{
    // The id is given in upper case while the server holds it in lower case, and the right page
    // still has to open.
    auto *view = open(QStringLiteral("F0000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(view->titleShown(), QStringLiteral("Team\n2/3"));
    EXPECT_FALSE(view->dateShown().isEmpty());
    // The document is stored with the rest, never shown.
    EXPECT_EQ(kx::Registry::instance().reactions().getFiles(kTeam).size(), 4);

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->titleShown(), QStringLiteral("Team\n3/3"));
    // Another step past the last page stays there and does not wrap round to the first.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->titleShown(), QStringLiteral("Team\n3/3"));
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->titleShown(), QStringLiteral("Team\n1/3"));

    ASSERT_TRUE(waitFor([&] { return view->page()->hasImage(); }));
    const double contain = view->page()->scale();
    EXPECT_DOUBLE_EQ(contain, view->page()->containScale());
    QTest::keyClick(view, Qt::Key_Minus); // not below the whole image
    EXPECT_DOUBLE_EQ(view->page()->scale(), contain);
    // Thirty steps are meant to overshoot the limit, so the scale has to stop exactly at its
    // maximum.
    for (int i = 0; i < 30; ++i) QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view->page()->scale(), view->page()->maxScale());
    // Zooms back out, so the screenshots show the whole picture.
    for (int i = 0; i < 30; ++i) QTest::keyClick(view, Qt::Key_Minus);
    window->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("gallery-800x600")));
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("gallery-1280x800")));
}

// A swipe is a mouse drag: sideways across a picture shown whole it turns
// the page; a short drag does not, nor does one that moves a zoomed picture.
TEST_F(GalleryTest, ADragAcrossAWholePictureTurnsThePage)
{
    auto *view = open(QStringLiteral("f0000000-0000-4000-8000-000000000001"));
    ASSERT_EQ(view->titleShown(), QStringLiteral("Team\n1/3"));
    QWidget *surface = view->page()->viewport();
    // On a surface 1200 wide the long drags cover 400 and the short one 60.
    const int third = surface->width() / 3;
    // The steps run on one view and build on each other: every title assumes the page the step
    // before left open, so their order matters.
    const struct {
        const char *name;
        int dx;
        bool zoomed;
        const char *title;
    } steps[] = {
        {"left", -third, false, "Team\n2/3"},
        {"short", -surface->width() / 20, false, "Team\n2/3"},
        {"right", third, false, "Team\n1/3"},
        {"zoomed", -third, true, "Team\n1/3"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.zoomed) {
            ASSERT_TRUE(waitFor([&] { return view->page()->hasImage(); }));
            // Two zoom steps make the picture larger than its whole-image scale, so the same long
            // drag now moves the picture and the page stays.
            view->page()->zoomBy(kx::ZoomImageView::kStep * kx::ZoomImageView::kStep);
        }
        const QPoint from = surface->rect().center();
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        // A move halfway comes between press and release, so the view sees a drag under way and
        // not just two distant points.
        QTest::mouseMove(surface, from + QPoint(step.dx / 2, 0));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(step.dx, 0));
        EXPECT_EQ(view->titleShown(), QString::fromUtf8(step.title));
    }
}

TEST_F(GalleryTest, DownloadsUnderACleanUniqueNameInsideTheFolder)
{
    auto *view = open(QStringLiteral("f0000000-0000-4000-8000-000000000002"));
    // The second round saves the same file again, which is what calls for the numbered name.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("kxGalleryDownload")), Qt::LeftButton);
        EXPECT_TRUE(view->isDownloading());
        ASSERT_TRUE(waitFor([&] { return !view->isDownloading(); }));
    }
    EXPECT_EQ(lastToast(), QStringLiteral("Saved"));
    const QStringList saved = QDir(downloads).entryList(QDir::Files, QDir::Name);
    // Sorted by name, "evil (1).png" comes first because a space sorts before a dot.
    EXPECT_EQ(saved, (QStringList{"evil (1).png", "evil.png"}));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("evil*")}).isEmpty());
}

// A download that fails ends the bar and says why: a broken connection as
// "Network broken", a refused file by its status. Nothing is left behind.
TEST_F(GalleryTest, AFailedDownloadSaysWhy)
{
    auto *view = open(QStringLiteral("f0000000-0000-4000-8000-000000000002"));
    // The picture is loaded before the server is told to fail, so the failure meets the download
    // and not the page's own loading.
    ASSERT_TRUE(waitFor([&] { return view->page()->hasImage(); }));
    // One kind of failure per case: -1 leaves the connection uncut and 0 leaves the status alone.
    const struct {
        const char *name;
        qsizetype cutAfter;
        int status;
        const char *toast;
    } cases[] = {
        {"cut", 4, 0, "Network broken"},
        {"refused", -1, 404, "Download failed (404)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        endpoints().downloadMode.cutAfter = c.cutAfter;
        endpoints().downloadMode.status = c.status;
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("kxGalleryDownload")), Qt::LeftButton);
        // Waits longer than the transfer's own timeout, so a download that ends by timing out is
        // still seen to end.
        ASSERT_TRUE(waitFor([&] { return !view->isDownloading(); }, kx::kTransferTimeoutMs + 5000));
        EXPECT_EQ(view->progress(), 0);
        EXPECT_EQ(lastToast(), QString::fromUtf8(c.toast));
    }
    endpoints().downloadMode = {};
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
}

TEST_F(GalleryTest, AFailedListKeepsTheOpenedImage)
{
    // Has to come before the gallery opens, since the list is requested on opening.
    actAs(kCarol); // not a member: the list is refused
    auto *view = open(QStringLiteral("f0000000-0000-4000-8000-000000000004"));
    // Without a list the view still holds the start file it was opened with, counted as 1 of 1.
    EXPECT_EQ(view->plan().images.size(), 1);
    EXPECT_EQ(view->titleShown(), QStringLiteral("Team\n1/1"));
    EXPECT_EQ(lastToast(), QStringLiteral("Unable to load the conversation's photos"));
}

} // namespace
