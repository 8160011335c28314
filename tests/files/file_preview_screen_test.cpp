/*
 * Opens the full-screen file preview over five stored files, three images and two documents, and
 * drives it with keys, drags and buttons. A home page is pushed first and the preview on top of
 * it; a test then turns pages and waits for pictures to settle. Position and title are checked
 * apart, because the position follows the page while the title changes on image pages alone. The
 * server's download mode holds or refuses transfers, which brings out the saving and retry states.
 */
#include "stored_files_fixture.h"

#include "screenshots.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/screens/file/file_preview_screen.h"

#include <QDir>
#include <QPushButton>
#include <QToolButton>

using namespace filestest;
using kx::FileModel;
using kx::FilePreviewScreen;

namespace {

class FilePreviewScreenTest : public StoredFilesFixture {
protected:
    // p1.png, p2.png, r.pdf, p4.png, s.pdf on the server.
    QList<FileModel> fiveFiles()
    {
        const QStringList names = {"p1.png", "p2.png", "r.pdf", "p4.png", "s.pdf"};
        QList<FileModel> files;
        for (int i = 0; i < names.size(); ++i) {
            // File ids start at 1 while page indexes start at 0, so p2.png is page index 1 and
            // fileId(2).
            const bool image = names[i].endsWith(QLatin1String(".png"));
            addFile(i + 1, names[i],
                    image ? kxtest::pngOf(QColor::fromHsv(i * 60, 200, 220), QSize(320, 200))
                          : QByteArray("%PDF-1.4 ") + names[i].toUtf8(),
                    i);
            // The model's size is read back from the server entry, so it matches the bytes that
            // will be sent.
            files << stored(i + 1, names[i], endpoints().files[fileId(i + 1)].bytes.size());
        }
        return files;
    }
    // start is a 0-based index into files and must be valid, since the title argument is taken
    // from that entry. The home page underneath gives Escape a page to return to.
    FilePreviewScreen *open(const QList<FileModel> &files, int start)
    {
        spawnRoute(navigator->push(new QWidget, {QStringLiteral("/home"), {}}));
        spawnRoute(
            navigator->pushNamed(QString::fromLatin1(FilePreviewScreen::kRouteName),
                                 QVariant::fromValue(kx::FilePreviewArgs{files[start].getFileName(), files, start})));
        window->show();
        QCoreApplication::processEvents();
        return qobject_cast<FilePreviewScreen *>(navigator->currentPage());
    }
    // Waits until the current page's picture settled; whether it is shown.
    bool settled(FilePreviewScreen *screen)
    {
        QSignalSpy spy(screen, &FilePreviewScreen::pageSettled);
        // A picture that is already there may send no further signal, and waiting for one would
        // run into the timeout. Otherwise the signal's second argument tells whether the picture
        // is shown.
        if (screen->pictureShown()) return true;
        if (!waitFor([&spy] { return !spy.isEmpty(); })) return false;
        return spy.last().at(1).toBool();
    }
    // A negative dx drags to the left and so turns to the next page. The move to half the distance
    // makes it a drag rather than a bare press and release.
    static void drag(QWidget *viewport, int dx)
    {
        const QPoint from = viewport->rect().center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(dx / 2, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
};

TEST_F(FilePreviewScreenTest, TheTitleFollowsImagePagesOnly)
{
    FilePreviewScreen *screen = open(fiveFiles(), 2);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->positionShown(), QStringLiteral("3/5"));
    EXPECT_EQ(screen->titleShown(), QStringLiteral("r.pdf"));
    // A document page shows the server's full-screen preview of it.
    EXPECT_TRUE(settled(screen));
    EXPECT_TRUE(endpoints().fileRequests.last().query.contains(QStringLiteral("Zoom=FullScreen")));
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("file-preview"));

    struct Step {
        const char *how;
        const char *position;
        const char *title;
    };
    // The title stays behind on document pages: at 5/5 the page is s.pdf but the title remains
    // p4.png. Another right on the last page changes nothing. Back at 3/5 the title is still
    // p4.png, although the same page opened with r.pdf as its title.
    const Step steps[] = {{"right", "4/5", "p4.png"}, {"right", "5/5", "p4.png"},      {"right", "5/5", "p4.png"},
                          {"left", "4/5", "p4.png"},  {"drag-right", "3/5", "p4.png"}, {"drag-left", "4/5", "p4.png"},
                          {"left", "3/5", "p4.png"},  {"left", "2/5", "p2.png"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.how);
        const QString how = QString::fromLatin1(s.how);
        if (how == QLatin1String("right"))
            QTest::keyClick(screen, Qt::Key_Right);
        else if (how == QLatin1String("left"))
            QTest::keyClick(screen, Qt::Key_Left);
        else
            drag(screen->page()->viewport(), how.endsWith(QLatin1String("left")) ? -300 : 300);
        EXPECT_EQ(screen->positionShown(), QString::fromLatin1(s.position));
        EXPECT_EQ(screen->titleShown(), QString::fromLatin1(s.title));
        EXPECT_TRUE(settled(screen));
    }
    // A zoomed picture is moved by a drag, not turned.
    QTest::keyClick(screen, Qt::Key_Plus);
    // The picture must really be larger than its fitted size, or the drag below would turn the
    // page.
    EXPECT_GT(screen->page()->scale(), screen->page()->containScale());
    drag(screen->page()->viewport(), -300);
    EXPECT_EQ(screen->positionShown(), QStringLiteral("2/5"));

    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/home"));
}

TEST_F(FilePreviewScreenTest, ASavedImageTakesItsPagesName)
{
    const QList<FileModel> files = fiveFiles();
    FilePreviewScreen *screen = open(files, 0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleShown(), QStringLiteral("p1.png"));
    QTest::keyClick(screen, Qt::Key_Right);
    EXPECT_TRUE(settled(screen));
    // Showing the page may already have requested this id, so the save is measured as one request
    // more.
    const int before = requestsFor(fileId(2));
    endpoints().downloadMode.hold = true;
    QSignalSpy ended(screen, &FilePreviewScreen::saveEnded);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return endpoints().heldDownloads() == 1; }));
    // While it runs: no save button, the overlay, and no second save.
    EXPECT_TRUE(screen->isDownloading());
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_TRUE(screen->overlay()->isVisible());
    // Started while the first save is held. It must be ignored, which the count of before + 1
    // confirms.
    kx::spawn(screen, screen->save());
    endpoints().releaseDownloads();
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 1; }));
    EXPECT_EQ(requestsFor(fileId(2)), before + 1);
    EXPECT_EQ(QDir(downloadsFolder()).entryList(QDir::Files), QStringList{"p2.png"});
    EXPECT_EQ(toasts.shown, QStringList{"success: Saved"});
    EXPECT_FALSE(screen->isDownloading());
    EXPECT_TRUE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->overlay()->isVisible());

    // A document page saves the file itself.
    QTest::keyClick(screen, Qt::Key_Right);
    endpoints().downloadMode.hold = false;
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 2; }));
    EXPECT_TRUE(QFile::exists(QDir(downloadsFolder()).filePath(QStringLiteral("r.pdf"))));
    EXPECT_EQ(QFile(QDir(downloadsFolder()).filePath(QStringLiteral("r.pdf"))).size(),
              endpoints().files[fileId(3)].bytes.size());
}

TEST_F(FilePreviewScreenTest, APictureThatFailsOffersRetry)
{
    const QList<FileModel> files = fiveFiles();
    // Set before the screen opens, so that the first page's load already meets the 404. Status 0
    // further down brings back normal answers.
    endpoints().downloadMode.status = 404;
    FilePreviewScreen *screen = open(files, 1);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(settled(screen));
    EXPECT_TRUE(screen->retryButton()->isVisible());
    endpoints().downloadMode.status = 0;
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(settled(screen));
    EXPECT_FALSE(screen->retryButton()->isVisible());
    // A failed save ends quietly.
    endpoints().downloadMode.status = 500;
    // The end signal also comes after a failed save, so it can be waited for here too.
    QSignalSpy ended(screen, &FilePreviewScreen::saveEnded);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 1; }));
    EXPECT_FALSE(screen->isDownloading());
    EXPECT_TRUE(toasts.shown.isEmpty());
}

} // namespace
