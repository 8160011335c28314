/*
 * Drives a file list widget against files held by the fixture's test server and checks what its
 * rows show and what their actions do. A test first stores files, then opens the list, alone or
 * inside the links page, and waits for it to load before acting through clicks, signals or direct
 * calls. Downloads can be held or cut short through endpoints().downloadMode, so the state in the
 * middle of a transfer can be examined. Results are read from the rows, the clipboards, the
 * toasts, the request count and the downloads folder.
 */
#include "stored_files_fixture.h"

#include "blocs/object_list/links_bloc.h"
#include "models/data.h"
#include "models/qr_code_data.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/slidable/slide_me.h"
#include "screenshots.h"
#include "views/lists/object_list_model.h"
#include "views/screens/file/file_preview_screen.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/object_file_panels.h"
#include "views/widgets/file/file_list_widget.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/object/object_list_tile.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>

using namespace filestest;
using kx::FileListWidget;

namespace {

class FileListWidgetTest : public StoredFilesFixture {
protected:
    // Store the files before calling this. The wait asks for skip() above 0 as well as for loading
    // to be over, because a list that has not begun to load is not loading either. A timeout marks
    // the test as failed but still returns the list.
    FileListWidget *openList(const QString &filterText = {})
    {
        auto *list = new FileListWidget(filterText);
        showPage(list);
        EXPECT_TRUE(waitFor([list] { return !list->bloc()->isLoading() && list->bloc()->skip() > 0; }));
        QCoreApplication::processEvents();
        return list;
    }
    static QStringList rows(FileListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->objectAt(i)->name;
        return out;
    }
    // Returns null when the list has no row widget for the id, so callers assert on it first.
    static kx::ObjectListTile *tileOf(FileListWidget *list, const QString &fileId)
    {
        kx::SlideMe *row = list->list()->rowWidget(fileId);
        return row ? row->findChild<kx::ObjectListTile *>() : nullptr;
    }
    QStringList downloaded() const { return QDir(downloadsFolder()).entryList(QDir::Files); }
};

TEST_F(FileListWidgetTest, RowsShowThePictureOrTheEndingAndTheDate)
{
    addFile(1, QStringLiteral("a.png"), kxtest::pngOf(Qt::red), 1);
    // 1536 bytes is 1.5 times 1024, which the size label must show as 1.50 KB.
    addFile(2, QStringLiteral("README"), QByteArray(1536, 'r'), 2);
    addFile(3, QStringLiteral("report.pdf"), QByteArray("%PDF"), 3);
    FileListWidget *list = openList();
    EXPECT_EQ(rows(list), (QStringList{"a.png", "README", "report.pdf"}));
    struct Case {
        int n;
        kx::ObjectRowPlan::Avatar avatar;
        const char *text;
    };
    // An image has no text. A name without a dot stands in for its own ending, so README gives
    // .README, while report.pdf gives its ending in capitals, .PDF.
    const Case cases[] = {{1, kx::ObjectRowPlan::Avatar::FileImage, ""},
                          {2, kx::ObjectRowPlan::Avatar::FileText, ".README"},
                          {3, kx::ObjectRowPlan::Avatar::FileText, ".PDF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        kx::ObjectListTile *tile = tileOf(list, fileId(c.n));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->currentPlan().avatar, c.avatar);
        EXPECT_EQ(tile->currentPlan().fileText, QString::fromLatin1(c.text));
        kx::FileModel f;
        // The last argument of addFile is the file's age in hours, so file 2 must carry the date
        // of kNow minus 7,200,000 ms.
        f.modifiedDate = kNow - qint64(c.n) * 3600 * 1000;
        EXPECT_EQ(tile->currentPlan().subtitle, f.getDateFormatted());
    }
    // The size under the download button.
    kx::FileDownloadPart *part = list->downloadPart(fileId(2));
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(
        part->findChild<QLabel *>(QStringLiteral("kxFileDownloadSize"))->text().contains(QStringLiteral("1.50 KB")));
}

// Copy on a file's row puts its share link on the clipboards and opens no
// paste panel.
TEST_F(FileListWidgetTest, CopyOnARowFillsTheClipboardsOnly)
{
    addFile(1, QStringLiteral("a.png"), kxtest::pngOf(Qt::red), 1);
    FileListWidget *list = openList();
    kx::SlideMe *row = list->list()->rowWidget(fileId(1));
    ASSERT_NE(row, nullptr);
    std::optional<kx::SlideAction> copy;
    for (const kx::SlideAction &a : row->allActions())
        if (a.actionType == kx::ActionType::Copy) copy = a;
    ASSERT_TRUE(copy);
    // Emptied first, so the wait below cannot be met by text left from earlier.
    kx::Data::clipboardData().clear();
    Q_EMIT row->actionTriggered(*copy);
    const QString link = kx::QrCodeData::getQrCodeShareLink(fileId(1), list->model()->objectAt(0)->objectTypeID);
    ASSERT_TRUE(waitFor([&] { return kx::Data::clipboardData().text == link; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    // A panel that opened late would escape an immediate check, so a few rounds of events are run
    // before its absence is asserted.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(kx::DialogCopyPaste::current(), nullptr);
}

TEST_F(FileListWidgetTest, TwoClicksOnTheDownloadColumnStartOneDownload)
{
    addFile(1, QStringLiteral("plan.pdf"), QByteArray(4000, 'p'));
    FileListWidget *list = openList();
    // Held once the list has loaded. The transfer then waits on the server, which leaves the row
    // at 0% long enough to be checked.
    endpoints().downloadMode.hold = true;
    kx::FileDownloadPart *part = list->downloadPart(fileId(1));
    ASSERT_NE(part, nullptr);
    QTest::mouseClick(part->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return endpoints().heldDownloads() == 1; }));
    EXPECT_TRUE(part->percentLabel()->isVisible());
    EXPECT_EQ(part->percentLabel()->text(), QStringLiteral("0%"));
    list->download(fileId(1)); // the second tap
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("files-tab"));

    // The spy is attached while the download is still held, so the end signal cannot come before
    // it.
    QSignalSpy ended(list, &FileListWidget::downloadEnded);
    endpoints().releaseDownloads();
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 1; }));
    EXPECT_TRUE(ended.first().at(1).toBool());
    EXPECT_EQ(requestsFor(fileId(1)), 1);
    EXPECT_EQ(downloaded(), QStringList{"plan.pdf"});
    EXPECT_FALSE(list->progress(fileId(1)).has_value());
    EXPECT_TRUE(part->saveButton()->isVisible());
}

TEST_F(FileListWidgetTest, ACutDownloadCanBeStartedAgain)
{
    addFile(1, QStringLiteral("plan.pdf"), QByteArray(4000, 'p'));
    FileListWidget *list = openList();
    // The transfer breaks off after 100 of the 4000 bytes. It must end with false, one error
    // toast, no progress and no partial file in the downloads folder.
    endpoints().downloadMode.cutAfter = 100;
    QSignalSpy ended(list, &FileListWidget::downloadEnded);
    list->download(fileId(1));
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 1; }));
    EXPECT_FALSE(ended.last().at(1).toBool());
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_TRUE(toasts.shown.first().startsWith(QStringLiteral("error: ")));
    EXPECT_FALSE(list->progress(fileId(1)).has_value());
    EXPECT_TRUE(list->downloadPart(fileId(1))->saveButton()->isVisible());
    EXPECT_TRUE(downloaded().isEmpty());

    // -1 turns the cut off. The same button must then fetch the whole file, which shows that the
    // failed run does not block the id.
    endpoints().downloadMode.cutAfter = -1;
    QTest::mouseClick(list->downloadPart(fileId(1))->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&ended] { return ended.size() == 2; }));
    EXPECT_TRUE(ended.last().at(1).toBool());
    EXPECT_EQ(downloaded(), QStringList{"plan.pdf"});
}

TEST_F(FileListWidgetTest, ThePreviewOfAFilteredRowPagesTheWholeList)
{
    addFile(1, QStringLiteral("a.png"), kxtest::pngOf(Qt::red), 1);
    addFile(2, QStringLiteral("b.pdf"), QByteArray("%PDF"), 2);
    addFile(3, QStringLiteral("c.jpg"), kxtest::pngOf(Qt::blue), 3);
    FileListWidget *list = openList();
    list->filter(QStringLiteral("b"));
    EXPECT_EQ(rows(list), QStringList{"b.pdf"});
    QCoreApplication::processEvents();
    kx::ObjectListTile *tile = tileOf(list, fileId(2));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, tile->height() / 2));
    ASSERT_TRUE(waitFor([this] { return navigator->currentRoute()->name() == QLatin1String("file_preview"); }));
    auto *preview = qobject_cast<kx::FilePreviewScreen *>(navigator->currentPage());
    ASSERT_NE(preview, nullptr);
    // The filter leaves one row, but the preview pages through the unfiltered list: b.pdf is
    // second of three, not 1/1.
    EXPECT_EQ(preview->positionShown(), QStringLiteral("2/3"));
    EXPECT_EQ(preview->titleShown(), QStringLiteral("b.pdf"));
}

TEST_F(FileListWidgetTest, TheLinksPageFilesTabListsTheServerFiles)
{
    addFile(1, QStringLiteral("minutes.pdf"), QByteArray("%PDF"), 1);
    addFile(2, QStringLiteral("garden.png"), kxtest::pngOf(Qt::green), 2);
    auto *page = new kx::LinksPage;
    showPage(page);
    int files = -1;
    // The tab is found by its data, not by its place or label. Without a match the index stays at
    // -1 and the assertion ends the test before it is used.
    for (int i = 0; i < page->tabs()->count(); ++i)
        if (page->tabs()->tabData(i).toString() == QLatin1String("Files")) files = i;
    ASSERT_GE(files, 0);
    page->tabs()->setCurrentIndex(files);
    // The page may have no file list until its tab is opened, hence the null check ahead of the
    // row count.
    ASSERT_TRUE(waitFor([page] { return page->fileList() && page->fileList()->model()->rowCount() == 2; }));
    EXPECT_TRUE(page->fileList()->isVisible());
    EXPECT_EQ(rows(page->fileList()), (QStringList{"minutes.pdf", "garden.png"}));
    // The page's filter reaches the list.
    QTest::keyClicks(page->filterField()->edit(), QStringLiteral("gar"));
    ASSERT_TRUE(waitFor([page] { return page->fileList()->model()->rowCount() == 1; }));
    EXPECT_EQ(rows(page->fileList()), QStringList{"garden.png"});
}

} // namespace
