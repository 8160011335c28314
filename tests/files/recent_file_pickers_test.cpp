/*
 * Checks the recent files dialog at three levels: its layout and text rules, its selection record,
 * and the widget as a user clicks through it. The fixture registers a recent files source and a
 * fake device dialog; addMix puts files on the server, and openDialog awaits the dialog in a
 * coroutine whose result lands in a shared record. Tests click cells, confirm or go back, and wait
 * for done before they read that record. The last test enters through FilePickers and shows that
 * the device dialog is asked after the user requests it.
 */
#include "stored_files_fixture.h"

#include "platform/asset_bundle.h"
#include "platform/file_dialogs.h"
#include "screenshots.h"
#include "views/widgets/pickers/file_pickers.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/pickers/recent_file_pickers.h"

#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

using namespace filestest;
using kx::FileModel;
using kx::FilePickInfo;
using kx::RecentFilePickers;
using kx::RecentFileSelection;
namespace RecentPlan = kx::RecentFilesPlan;

namespace {

using RecentPicked = std::optional<QList<FilePickInfo>>;

class RecentFilePickersTest : public StoredFilesFixture {
protected:
    void SetUp() override
    {
        StoredFilesFixture::SetUp();
        // The registry gets a raw pointer to a member, so TearDown must clear it before the
        // fixture is destroyed.
        kx::Registry::instance().setRecentFiles(&recentFiles);
        dialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(dialogs);
        showPage(new QWidget);
    }
    void TearDown() override
    {
        // The fakes are taken out before the base fixture is torn down, in the reverse order of
        // SetUp.
        kx::FileDialogs::reset();
        kx::Registry::instance().setRecentFiles(nullptr);
        StoredFilesFixture::TearDown();
    }
    // photo.png, report.pdf (1536 bytes), SCAN.PDF, shot.jpg on the server.
    void addMix()
    {
        // The two pictures hold real PNG data, so that thumbnails can be decoded; the two PDF
        // entries are filler bytes. The upper-case ending of SCAN.PDF is there for the icon rule.
        addFile(1, QStringLiteral("photo.png"), kxtest::pngOf(Qt::darkCyan, QSize(120, 90)), 1);
        addFile(2, QStringLiteral("report.pdf"), QByteArray(1536, 'r'), 2);
        addFile(3, QStringLiteral("SCAN.PDF"), QByteArray(80, 's'), 3);
        addFile(4, QStringLiteral("shot.png"), kxtest::pngOf(Qt::darkMagenta, QSize(90, 120)), 4);
    }
    // Opens the dialog; what it gives lands in `outcome` when it closes.
    RecentFilePickers *openDialog(bool multiple, bool photoMode)
    {
        // The dialog may outlive the test (closed with the window): what it
        // gives lands in a record of its own.
        outcome = std::make_shared<Outcome>();
        // Flags and record are passed as parameters, which the coroutine frame copies; captures
        // would be lost with the temporary lambda at the first suspension.
        kx::spawn([](std::shared_ptr<Outcome> out, bool m, bool p) -> QCoro::Task<> {
            // Stands in for choosing from the device and answers at once with an empty list. It is
            // a named local so that it lives for the whole awaited call.
            const kx::RecentFilesSeam::DeviceAction device = []() -> QCoro::Task<RecentPicked> {
                co_return RecentPicked(QList<FilePickInfo>{});
            };
            out->result = co_await RecentFilePickers::open(nullptr, m, p, device);
            out->done = true;
        }(outcome, multiple, photoMode));
        RecentFilePickers *picker = shownPicker();
        if (picker) {
            // isLoading alone could be false before the first load has begun, so the wait also
            // asks for skip() above 0. A timeout isn't reported here; it shows in the checks on
            // the rows.
            waitFor([picker] { return !picker->bloc()->isLoading() && picker->bloc()->skip() > 0; });
            QCoreApplication::processEvents();
        }
        return picker;
    }
    RecentFilePickers *shownPicker()
    {
        // Waits for the dialog and gives null if none appears in time, so callers check the
        // pointer before use.
        waitFor([this] { return dialog() && qobject_cast<RecentFilePickers *>(dialog()->content()); });
        return dialog() ? qobject_cast<RecentFilePickers *>(dialog()->content()) : nullptr;
    }
    static QStringList shownNames(RecentFilePickers *picker) { return names(picker->shown()); }
    void clickCell(RecentFilePickers *picker, int row)
    {
        // The click goes to the viewport because cellRect is used in its coordinates, as the grab
        // in the theme test also does. Nothing is scrolled here, so the row must already be
        // visible.
        QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, picker->cellRect(row).center());
    }

    kx::DesktopRecentFiles recentFiles;
    std::shared_ptr<kx::FakeFileDialogs> dialogs;
    struct Outcome {
        // No value means that the dialog was left without confirming.
        RecentPicked result;
        bool done = false;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(RecentFilePickersTest, PlanIconsColumnsAndRowTexts)
{
    // Only the last ending counts, so old.tar.zip gets the zip icon. Endings without an icon of
    // their own, names with no ending, and upper-case endings fall back to the generic picture.
    const std::pair<const char *, const char *> icons[] = {
        {"report.pdf", "assets/ic_file_pdf.png"}, {"SCAN.PDF", "assets/ic_image.png"},
        {"photo.png", "assets/ic_image.png"},     {"a.docx", "assets/ic_file_docx.png"},
        {"b.doc", "assets/ic_file_doc.png"},      {"old.tar.zip", "assets/ic_file_zip.png"},
        {"README", "assets/ic_image.png"},        {"clip.MP4", "assets/ic_image.png"},
    };
    for (const auto &[name, asset] : icons)
        EXPECT_EQ(RecentPlan::iconAsset(QString::fromUtf8(name)), QString::fromLatin1(asset)) << name;
    // The change lies between these two widths: 640 still gives three columns, 641 already six.
    EXPECT_EQ(RecentPlan::columns(640), 3);
    EXPECT_EQ(RecentPlan::columns(641), 6);
    // 1536 bytes divided by 1024 is 1.5, shown with two decimals.
    EXPECT_EQ(RecentPlan::rowText(stored(1, QStringLiteral("report.pdf"), 1536)),
              QStringLiteral("report.pdf (1.50 KB)"));
}

TEST_F(RecentFilePickersTest, SelectionKeepsOneEntryPerFile)
{
    const FileModel a = stored(1, QStringLiteral("a.png")), b = stored(2, QStringLiteral("b.png"));
    // Checking a file that is already in the list must not add it again, so a, a, b leaves two
    // entries; unchecking a then leaves b.
    RecentFileSelection many{true, {}};
    many.check(a, true);
    many.check(a, true);
    many.check(b, true);
    EXPECT_EQ(names(many.files), (QStringList{"a.png", "b.png"}));
    many.check(a, false);
    EXPECT_EQ(names(many.files), QStringList{"b.png"});
    // With multiple off, toggling b replaces a instead of joining it.
    RecentFileSelection one{false, {}};
    one.toggle(a);
    one.toggle(b);
    EXPECT_EQ(names(one.files), QStringList{"b.png"});
}

TEST_F(RecentFilePickersTest, PhotoModeShowsPicturesAndListModeEveryFile)
{
    addMix();
    RecentFilePickers *photos = openDialog(true, true);
    ASSERT_NE(photos, nullptr);
    // Both PDF entries are left out here, while the list mode further down shows all four files.
    EXPECT_EQ(shownNames(photos), (QStringList{"photo.png", "shot.png"}));
    EXPECT_EQ(photos->view()->viewMode(), QListView::IconMode);
    EXPECT_EQ(photos->heading()->text(), QStringLiteral("Recent Photos"));
    // Thumbnails arrive after the rows, so the test waits until the first cell has a picture;
    // otherwise the screenshot could show an empty one.
    ASSERT_TRUE(waitFor(
        [photos] { return !photos->view()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull(); }));
    clickCell(photos, 0);
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("recent-files-grid"));
    // A picture is ticked at this point, yet Escape must still give no value.
    QTest::keyClick(photos, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    EXPECT_FALSE(outcome->result.has_value());

    RecentFilePickers *files = openDialog(true, false);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(shownNames(files), (QStringList{"photo.png", "report.pdf", "SCAN.PDF", "shot.png"}));
    EXPECT_EQ(files->view()->viewMode(), QListView::ListMode);
    QAbstractItemModel *model = files->view()->model();
    // Row 1 is report.pdf with its 1536 bytes, so the model must use the same text rule as the
    // plan.
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("report.pdf (1.50 KB)"));
    // SCAN.PDF: the generic picture, as the ending is compared as written.
    const QImage generic = QPixmap(kx::AssetBundle::path(QStringLiteral("assets/ic_image.png"))).toImage();
    const QImage pdf = QPixmap(kx::AssetBundle::path(QStringLiteral("assets/ic_file_pdf.png"))).toImage();
    EXPECT_EQ(model->index(2, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(), generic);
    EXPECT_EQ(model->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(), pdf);
    // Guards the two comparisons above: if both icons were the same image, or both failed to load,
    // those checks would prove nothing.
    EXPECT_NE(generic, pdf);
    clickCell(files, 1);
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("recent-files-list"));
    QTest::mouseClick(files->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    ASSERT_TRUE(outcome->result.has_value());
    ASSERT_EQ(outcome->result->size(), 1);
    // A file from the server comes back as its model, and its local path stays empty.
    ASSERT_TRUE(outcome->result->first().fileModel.has_value());
    EXPECT_EQ(outcome->result->first().fileModel->fileID, fileId(2));
    EXPECT_TRUE(outcome->result->first().path.isEmpty());
}

TEST_F(RecentFilePickersTest, SixPicturesARowOnlyAbove640)
{
    // Eight pictures are enough to fill a row of six and wrap two, or to make rows of three, three
    // and two.
    for (int i = 0; i < 8; ++i) addFile(i + 1, QStringLiteral("p%1.png").arg(i), kxtest::pngOf(Qt::gray), i);
    RecentFilePickers *picker = openDialog(false, true);
    ASSERT_NE(picker, nullptr);
    // Tests both sides of the limit, then a wide window, and last a narrow one, so that the layout
    // must also shrink back from six columns to three.
    for (const auto &[width, perRow] : {std::pair{640, 3}, std::pair{641, 6}, std::pair{1280, 6}, std::pair{400, 3}}) {
        SCOPED_TRACE(width);
        window->resize(width, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->columnCount(), perRow);
        // Counts the cells whose top equals that of the first cell. This measures the real layout,
        // as columnCount alone could be right while the cells wrap elsewhere.
        QSet<int> firstRow;
        for (int row = 0; row < 8; ++row)
            if (picker->cellRect(row).top() == picker->cellRect(0).top()) firstRow.insert(row);
        EXPECT_EQ(int(firstRow.size()), perRow);
    }
}

TEST_F(RecentFilePickersTest, TicksConfirmAndBack)
{
    addMix();
    RecentFilePickers *picker = openDialog(true, false);
    ASSERT_NE(picker, nullptr);
    // Nothing ticked: the check mark does nothing.
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    // The same widget is still open, so the click on confirm neither closed nor replaced it.
    EXPECT_EQ(shownPicker(), picker);
    // Ticked twice: unticked again; ticked in order.
    clickCell(picker, 0);
    clickCell(picker, 0);
    EXPECT_TRUE(picker->selection().files.isEmpty());
    // Row 3 is ticked before row 1, so the result must start with shot.png although report.pdf
    // stands higher in the list.
    clickCell(picker, 3);
    clickCell(picker, 1);
    EXPECT_EQ(names(picker->selection().files), (QStringList{"shot.png", "report.pdf"}));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    ASSERT_TRUE(outcome->result.has_value());
    QStringList picked;
    for (const FilePickInfo &p : *outcome->result) picked << p.name;
    EXPECT_EQ(picked, (QStringList{"shot.png", "report.pdf"}));

    // One choice: the radio follows the last click; back gives none.
    RecentFilePickers *single = openDialog(false, false);
    ASSERT_NE(single, nullptr);
    // With one choice allowed, the click on row 2 replaces row 0, which leaves SCAN.PDF.
    clickCell(single, 0);
    clickCell(single, 2);
    EXPECT_EQ(names(single->selection().files), QStringList{"SCAN.PDF"});
    auto *bar = single->findChild<kx::KxAppBarSub *>();
    ASSERT_NE(bar, nullptr);
    // The choice just made is dropped: leaving by the bar's leading button gives no value.
    QTest::mouseClick(bar->leading(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    EXPECT_FALSE(outcome->result.has_value());
}

TEST_F(RecentFilePickersTest, TickedRowStaysOnTheThemesSideOfLightAndDark)
{
    addMix();
    RecentFilePickers *picker = openDialog(true, false);
    ASSERT_NE(picker, nullptr);
    // Row 1 is ticked and row 0 stays plain, so each grab below holds both states side by side.
    clickCell(picker, 1);
    const kx::ThemeData &before = kx::AppTheme::current();
    for (const char *name : {"Light", "Dark"}) {
        SCOPED_TRACE(name);
        const kx::ThemeData &theme = kx::AppTheme::getThemeData(QString::fromLatin1(name));
        kx::AppTheme::apply(theme);
        // The new theme has to be drawn before the grab, or the pixels could still be those of the
        // previous one.
        kxtest::settleForGrab();
        const QImage shot = picker->view()->viewport()->grab().toImage();
        const QRect ticked = picker->cellRect(1), plain = picker->cellRect(0);
        // Samples 4 pixels in from the row's left edge at half height, and compares it with the
        // same spot in the unticked row.
        const QColor row = shot.pixelColor(ticked.left() + 4, ticked.center().y());
        EXPECT_NE(row, shot.pixelColor(plain.left() + 4, plain.center().y()));
        // Lightness runs from 0 to 255, with 128 as the dividing line: a ticked row of lightness
        // 200 passes in a light theme and fails in a dark one.
        EXPECT_EQ(row.lightness() < 128, theme.dark) << row.name().toStdString();
    }
    // The checks in the loop are not fatal, so this line is reached even when one fails.
    kx::AppTheme::apply(before);
}

TEST_F(RecentFilePickersTest, EachPickOpensTheDialogFirst)
{
    addMix();
    const QString local = dir.filePath(QStringLiteral("local.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture must exist on disk before describe is given its path in the loop below.
    ASSERT_TRUE(image.save(local));
    struct Case {
        const char *name;
        bool multiple;
        bool photoMode;
    };
    const Case cases[] = {{"pickImage", false, true}, {"pickFiles", true, false}, {"pickMultiImage", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One fake serves all three rounds, so old requests are cleared and a new answer with one
        // file is set for this round.
        dialogs->requests.clear();
        dialogs->answers = {{kx::FileDialogs::describe(local)}};
        struct PickRun {
            QStringList got;
            bool finished = false;
        };
        auto run = std::make_shared<PickRun>();
        // The name is passed by value and pickers is a local, so both stay valid while the pick is
        // suspended.
        kx::spawn([](QString name, std::shared_ptr<PickRun> out) -> QCoro::Task<> {
            kx::FilePickers pickers;
            if (name == QLatin1String("pickImage")) {
                // pickImage gives at most one file, the other two a list. A pick without a value
                // adds no names, so a cancelled run would fail the comparison below.
                if (auto one = co_await pickers.pickImage()) out->got << one->name;
            } else {
                std::optional<QList<FilePickInfo>> many;
                if (name == QLatin1String("pickFiles"))
                    many = co_await pickers.pickFiles();
                else
                    many = co_await pickers.pickMultiImage();
                for (const FilePickInfo &p : many.value_or(QList<FilePickInfo>())) out->got << p.name;
            }
            out->finished = true;
        }(QString::fromLatin1(c.name), run));
        RecentFilePickers *picker = shownPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(dialogs->requests.isEmpty()); // the device dialog waits for "From Device"
        // The three entries differ in these two flags: pickImage is photo mode with one choice,
        // pickFiles a list with several, pickMultiImage photo mode with several.
        EXPECT_EQ(picker->photoMode(), c.photoMode);
        EXPECT_EQ(picker->selection().multiple, c.multiple);
        QTest::mouseClick(picker->fromDeviceButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([run] { return run->finished; }));
        // One click leads to exactly one device request, and the pick then finishes with that
        // answer without a further confirm.
        EXPECT_EQ(dialogs->requests.size(), 1);
        EXPECT_EQ(run->got, QStringList{"local.png"});
        QCoreApplication::processEvents();
        // The dialog must be gone before the next round, where shownPicker would otherwise find
        // the old one.
        EXPECT_EQ(dialog(), nullptr);
    }
}

} // namespace
