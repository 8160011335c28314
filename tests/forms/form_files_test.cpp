// The attachment list of a files message: picks through the add sheet, the
// name dedupe, hiding server entries and removing new picks; and pictures of
// the form fields answered.
#include "form_fixture.h"
#include "screenshots.h"

#include "config/size_config.h"
#include "models/form/file_data.h"
#include "views/widgets/form/form_file_fields.h"
#include "views/widgets/form/form_files.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/form/form_picker_fields.h"
#include "views/widgets/pickers/file_pickers.h"
#include "blocs/file/file_bloc.h"
#include "views/widgets/pickers/recent_file_pickers.h"

#include <QGridLayout>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>

namespace {

using kx::FileData;
using kx::Json;
namespace FormTypes = kx::FormTypes;

// Tests drive the widgets as a user would, by clicks on the add row, its sheet and the
// recent-files dialog, and then check both what the widget shows and the list it was given. Picks
// from the device come from the scripted answers in fileDialogs, one entry per run of the dialog,
// so a test must set them before the click that opens it. Stored files need addMyServerFiles and a
// recent-files service in the registry first.
class FormFilesTest : public kxtest::FormFixture {
public:
    // Taps the add row, then the sheet's entry.
    void addThrough(kx::FormFiles *files, const char *entry)
    {
        // The click goes to the list widget itself, at the centre of the add row's geometry, which
        // therefore has to be in the list's own coordinates.
        QTest::mouseClick(files, Qt::LeftButton, {}, files->addRow()->geometry().center());
        QPushButton *button = nullptr;
        // The sheet opens asynchronously, so the lookup is repeated until a top dialog exists and
        // holds the button. A failed ASSERT leaves only this helper, which is why it returns void;
        // the calling test goes on to its own checks.
        ASSERT_TRUE(waitFor([&] {
            kx::DialogLayer *layer = kx::topDialog(window.get());
            return layer && (button = layer->findChild<QPushButton *>(QString::fromLatin1(entry))) != nullptr;
        }));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) == nullptr; })); // closed after the picker
    }
    // A real picture file in the temporary folder.
    QString pngFile(const QString &name, const QColor &colour)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        // The format is taken from the name's ending, so callers pass a name ending in .png to get
        // a PNG.
        image.save(path);
        return path;
    }
    // My files on the stand-in server: report.pdf (1536 bytes), then the newer shot.png.
    void addMyServerFiles()
    {
        // The sizes and ages matter to the tests: 1536 bytes reads as 1.50 KB in the file field's
        // preview, and the smaller age puts shot.png before report.pdf in the dialog.
        const struct {
            const char *id;
            const char *name;
            QByteArray bytes;
            int ageHours;
        } stored[] = {
            {kReportId, "report.pdf", QByteArray(1536, 'r'), 2},
            {kShotId, "shot.png", kxtest::pngOf(Qt::darkCyan, QSize(60, 40)), 1},
        };
        for (const auto &f : stored) {
            kx::testserver::StoredFile file;
            file.id = QString::fromLatin1(f.id);
            file.ownerId = kxtest::kMe;
            file.name = QString::fromLatin1(f.name);
            // The ending alone decides the type, and it is the type or name that photo mode has to
            // tell a picture by; anything not ending in .png is stored as a PDF.
            file.contentType = file.name.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
                                                                         : QStringLiteral("application/pdf");
            file.bytes = f.bytes;
            // The cast comes first so the whole product is 64 bit: an age of 2 hours is 7,200,000
            // ms before now.
            file.createdAt = kx::Clock::nowMs() - qint64(f.ageHours) * 3600 * 1000;
            endpoints().files[file.id] = file;
        }
    }
    // The recent-files dialog on top, its first page loaded.
    kx::RecentFilePickers *recentDialog()
    {
        // Stays null when no recent-files dialog came up, so callers check the pointer before
        // using it.
        kx::RecentFilePickers *picker = nullptr;
        waitFor([&] {
            kx::DialogLayer *layer = kx::topDialog(window.get());
            // The cast gives null while another dialog is on top, such as the add sheet that leads
            // here, and the polling then goes on.
            picker = layer ? qobject_cast<kx::RecentFilePickers *>(layer->content()) : nullptr;
            // Not loading is not enough, since that can also hold before a load has begun; a skip
            // above zero shows that a page has come in.
            return picker && !picker->bloc()->isLoading() && picker->bloc()->skip() > 0;
        });
        // Lets pending layout and paint work run, so that the cell rectangles used for clicks are
        // those of the loaded page.
        QCoreApplication::processEvents();
        return picker;
    }
    // Ticks the stored file named `name` and confirms.
    static void chooseStored(kx::RecentFilePickers *picker, const QString &name)
    {
        // The row is looked up by name among the files the dialog shows, so a test need not know
        // the sort order. Should a name occur twice, the last one is taken.
        qsizetype row = -1;
        for (qsizetype i = 0; i < picker->shown().size(); ++i)
            if (picker->shown().at(i).getFileName() == name) row = i;
        // Stops before the click when the name is not offered, so that cellRect is not asked for
        // row -1.
        ASSERT_GE(row, 0) << name.toStdString();
        // An item view handles the mouse in its viewport, so the click is sent there and not to
        // the view.
        QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, picker->cellRect(int(row)).center());
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    }
    // Keeps the dialog's own order, so comparing the result checks the sorting as well as the
    // filtering.
    static QStringList storedNames(const kx::RecentFilePickers *picker)
    {
        QStringList out;
        for (const kx::FileModel &f : picker->shown()) out << f.getFileName();
        return out;
    }

    // Tests compare these ids with the fileID of a pick to see that it refers to the stored file
    // and not to a new one.
    static constexpr const char *kReportId = "f7000000-0000-4000-8000-000000000001";
    static constexpr const char *kShotId = "f7000000-0000-4000-8000-000000000002";

    static std::shared_ptr<kx::FileDataList> serverFiles()
    {
        // Two entries share the id s2 under different names: that is what shows that hiding works
        // by file id and not by row. Only the first entry states a FileType.
        const Json message{
            {"Files", Json::array({Json{{"FileID", "s1"}, {"FileName", "photo.png"}, {"FileType", "photo"}},
                                   Json{{"FileID", "s2"}, {"FileName", "report.PDF"}},
                                   Json{{"FileID", "s2"}, {"FileName", "report copy.PDF"}}})}};
        // Shared ownership lets a test keep the list it hands to the widget and read the widget's
        // changes straight from it.
        return std::make_shared<kx::FileDataList>(FileData::decode(message));
    }
};

// Follows one list from three server entries to five with two picks, then to four after a pick is
// removed. The changed signal is counted after every step.
TEST_F(FormFilesTest, DedupeHideAndRemove)
{
    auto list = serverFiles();
    auto *files = new kx::FormFiles(list);
    host->layout()->addWidget(files);
    QSignalSpy changed(files, &kx::FormFiles::changed);
    // Entries with the same file id are all shown: loading a message does not merge them.
    EXPECT_EQ(files->shownNames(), (QStringList{"photo.png", "report.PDF", "report copy.PDF"}));

    // A pick with a server entry's name is added; one picked before is not.
    fileDialogs->answers = {{{"/p/a.pdf", "a.pdf", 10}, {"/p/photo.png", "photo.png", 20}},
                            {{"/p/a.pdf", "a.pdf", 10}}};
    addThrough(files, "kxFormFilesFile");
    // One run of the dialog is one signal, though it brought two files.
    EXPECT_EQ(changed.count(), 1);
    // photo.png now stands twice, once from the server and once as a pick, because the dedupe
    // compares a pick with earlier picks only.
    EXPECT_EQ(files->shownNames(), (QStringList{"photo.png", "report.PDF", "report copy.PDF", "a.pdf", "photo.png"}));
    addThrough(files, "kxFormFilesFile");
    // A pick that the dedupe drops still emits changed, while the list stays at 3 + 2 = 5.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(list->size(), 5); // the holder's own list
    // Picks are appended, so index 3 is the first one behind the three server entries.
    EXPECT_TRUE((*list)[3].isNewPick);

    // The trash can hides a server entry and every entry of its file id...
    QTest::mouseClick(files->trashButton(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 3);
    // A server entry is flagged and not erased, so the list keeps its length and the names shown
    // shrink instead.
    EXPECT_EQ(list->size(), 5);
    EXPECT_TRUE((*list)[1].deleted);
    EXPECT_TRUE((*list)[2].deleted);
    EXPECT_EQ(files->shownNames(), (QStringList{"photo.png", "a.pdf", "photo.png"}));
    // ...and removes a new pick.
    QTest::mouseClick(files->trashButton(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 4);
    // The button index counts the rows shown, not the list: row 1 was a.pdf here, while list index
    // 1 is the hidden report.PDF. What remains are three server entries, two of them hidden, and
    // the picked photo.png.
    EXPECT_EQ(list->size(), 4);
    EXPECT_EQ(files->shownNames(), (QStringList{"photo.png", "photo.png"}));

    // An empty answer changes nothing and tells nobody.
    fileDialogs->answers = {{}};
    addThrough(files, "kxFormFilesPhoto");
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(FormFilesTest, LimitsShowThePickersMessages)
{
    // Without a list passed in, the widget works on one of its own, read below through files().
    auto *files = new kx::FormFiles();
    host->layout()->addWidget(files);
    QSignalSpy changed(files, &kx::FormFiles::changed);
    fileDialogs->answers = {pickedFiles(11)};
    addThrough(files, "kxFormFilesFile");
    // Eleven files are one too many and the whole pick is refused: a message, no entry and no
    // signal. Photos over the limit are cut instead, as the next step shows.
    EXPECT_EQ(lastToast(), kx::FilePickers::kFileCountMessage);
    EXPECT_EQ(changed.count(), 0);
    // Photos: the first 10 of 12, silently.
    fileDialogs->answers = {pickedFiles(12, 10, ".png")};
    addThrough(files, "kxFormFilesPhoto");
    EXPECT_EQ(files->files()->size(), 10);
    EXPECT_EQ(changed.count(), 1);
}

// Every pick starts with my files on the server: the file field, the photo
// field and the attachment list take a stored file as a pick of it (no
// upload needed), and "From Device" still runs the device's dialog.
TEST_F(FormFilesTest, PicksStartWithMyServerFiles)
{
    addMyServerFiles();
    // The registry is given the address of this local, so the entry is taken out again at the end
    // of the test.
    kx::DesktopRecentFiles recent;
    registry().setRecentFiles(&recent);

    // The file field: every stored file is offered; the one ticked is the answer.
    auto *file = place(new kx::FormFilePickerField(formItem(FormTypes::FilePicker, Json{{"AutoSubmit", true}})));
    QTest::mouseClick(file->chip(), Qt::LeftButton);
    kx::RecentFilePickers *picker = recentDialog();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->photoMode());
    // Newest first: shot.png is 1 hour old, report.pdf 2 hours.
    EXPECT_EQ(storedNames(picker), (QStringList{"shot.png", "report.pdf"}));
    chooseStored(picker, QStringLiteral("report.pdf"));
    ASSERT_TRUE(waitFor([&] { return file->item()->formValue.isPicks(); }));
    const QList<kx::FilePickInfo> picks = *file->item()->formValue.picks();
    ASSERT_EQ(picks.size(), 1);
    // A pick of a stored file carries the server's file model and no local path; the two together
    // mark it as needing no upload.
    ASSERT_TRUE(picks[0].fileModel.has_value());
    EXPECT_EQ(picks[0].fileModel->fileID, kReportId);
    EXPECT_TRUE(picks[0].path.isEmpty());
    // The size comes from the stored file: 1536 / 1024 = 1.50 KB.
    EXPECT_EQ(file->preview()->lines(), QStringList{"report.pdf (1.50 KB)"});
    // The field was made with AutoSubmit, so choosing the file submits at once.
    EXPECT_EQ(submits->count(), 1);

    // "From Device" runs the device's dialog, its limits included: the
    // message, the earlier answer kept, nothing submitted.
    fileDialogs->answers = {pickedFiles(11)};
    QTest::mouseClick(file->chip(), Qt::LeftButton);
    // The variable is assigned anew inside the check, because each click on a chip opens another
    // dialog.
    ASSERT_NE(picker = recentDialog(), nullptr);
    QTest::mouseClick(picker->fromDeviceButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lastToast(), kx::FilePickers::kFileCountMessage);
    EXPECT_EQ(file->item()->formValue.picks()->first().fileModel->fileID, kReportId);
    EXPECT_EQ(submits->count(), 1);

    // The photo field: pictures only; a stored one is drawn from the server.
    auto *photo = place(new kx::FormPhotoPickerField(formItem(FormTypes::PhotoPicker)));
    QTest::mouseClick(photo->chip(), Qt::LeftButton);
    ASSERT_NE(picker = recentDialog(), nullptr);
    // Photo mode is what leaves report.pdf out of the names below.
    EXPECT_TRUE(picker->photoMode());
    EXPECT_EQ(storedNames(picker), QStringList{"shot.png"});
    chooseStored(picker, QStringLiteral("shot.png"));
    ASSERT_TRUE(waitFor([&] { return photo->item()->formValue.isPicks(); }));
    EXPECT_EQ(photo->item()->formValue.picks()->first().fileModel->fileID, kShotId);
    ASSERT_NE(photo->preview(), nullptr);
    EXPECT_NE(photo->preview()->findChild<QWidget *>(QStringLiteral("kxFormServerPhoto")), nullptr);

    // The attachment list: the stored file joins as a new pick carrying its file id.
    auto list = serverFiles();
    auto *files = new kx::FormFiles(list);
    host->layout()->addWidget(files);
    QSignalSpy changed(files, &kx::FormFiles::changed);
    // The steps of addThrough are written out here because that helper waits for every dialog to
    // close right after the entry is clicked, while now the recent-files dialog opens and needs a
    // choice first.
    QTest::mouseClick(files, Qt::LeftButton, {}, files->addRow()->geometry().center());
    QPushButton *entry = nullptr;
    ASSERT_TRUE(waitFor([&] {
        kx::DialogLayer *layer = kx::topDialog(window.get());
        return layer && (entry = layer->findChild<QPushButton *>(QStringLiteral("kxFormFilesFile"))) != nullptr;
    }));
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_NE(picker = recentDialog(), nullptr);
    chooseStored(picker, QStringLiteral("report.pdf"));
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) == nullptr; })); // the sheet closed after it
    EXPECT_EQ(changed.count(), 1);
    // Three server entries and the new pick.
    ASSERT_EQ(list->size(), 4);
    EXPECT_EQ(list->back().fileID, kReportId);
    EXPECT_EQ(list->back().fileName, "report.pdf");
    EXPECT_TRUE(list->back().isNewPick);
    EXPECT_EQ(files->shownNames().back(), "report.pdf");
    // Must happen before the local service goes out of scope, or the registry would keep a pointer
    // to a dead object.
    registry().setRecentFiles(nullptr);
}

TEST_F(FormFilesTest, Screenshots)
{
    // These two are written to disk so that their previews have pixels to read; the document below
    // is only a name and a size.
    const QString red = pngFile("red.png", QColor(220, 60, 60));
    const QString green = pngFile("green.png", QColor(60, 160, 90));
    kx::FilePickInfo redPick = kx::FilePickInfo::createFromPlatformFile(red, "red.png", 2048);
    kx::FilePickInfo greenPick = kx::FilePickInfo::createFromPlatformFile(green, "green.png", 4096);
    kx::FilePickInfo doc = kx::FilePickInfo::createFromPlatformFile("/p/minutes.docx", "minutes.docx", 150000);

    // The attachment list.
    {
        // Mixes server entries with new picks, a picture and a document, so the pictures show each
        // kind of row.
        auto list = serverFiles();
        list->append(FileData::fromFilePickInfo(redPick));
        list->append(FileData::fromFilePickInfo(doc));
        QWidget page;
        page.setProperty("kxScreen", true);
        auto *layout = new QVBoxLayout(&page);
        auto *scroll = new QScrollArea(&page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(new kx::FormFiles(list));
        layout->addWidget(scroll);
        page.show();
        EXPECT_TRUE(kxtest::screenshotSizesAndThemes(&page, "form-files"));
    }
    // The two file fields answered.
    kx::FormItemPtr fileItem = formItem(FormTypes::FilePicker, Json{{"Title", "Attach the invoice"}});
    fileItem->formValue =
        QList<kx::FilePickInfo>{doc, kx::FilePickInfo::createFromPlatformFile("/p/a.pdf", "a.pdf", 3000000)};
    kx::FormItemPtr photoItem = formItem(FormTypes::PhotoPicker, Json{{"Title", "Photos of the damage"}});
    // The same pick twice gives three pictures from two files; setting the value directly goes
    // past the picker.
    photoItem->formValue = QList<kx::FilePickInfo>{redPick, greenPick, redPick};
    {
        QWidget page;
        page.setProperty("kxScreen", true);
        auto *layout = new QVBoxLayout(&page);
        // The field shares ownership of its item, so the same answered items can be shown again in
        // the full form below.
        auto *file = new kx::FormFilePickerField(fileItem);
        auto *photo = new kx::FormPhotoPickerField(photoItem);
        layout->addWidget(file);
        layout->addWidget(photo);
        layout->addStretch(1);
        // The answers were in the items before the fields were built, so the previews have to
        // exist from the start, without a changed signal.
        ASSERT_NE(file->preview(), nullptr);
        ASSERT_NE(photo->preview(), nullptr);
        page.show();
        EXPECT_TRUE(kxtest::screenshotSizesAndThemes(&page, "form-file-fields"));
    }
    // One form with every field type answered.
    {
        // Adds the answer to a copy of the configuration under FormValue, the key that formItem
        // puts into the item's value and not into its configuration.
        const auto answered = [this](QLatin1String type, const Json &value, const Json &config = Json::object()) {
            Json changes = config;
            changes["FormValue"] = value;
            return formItem(type, changes);
        };
        auto &objects = kx::Registry::instance().objects();
        // The fields have no parent yet; adding them to the grid below hands them to the inner
        // widget.
        QList<kx::FormField *> fields{
            new kx::FormTextField(answered(FormTypes::TextBox, "Two boxes of tomatoes", Json{{"Title", "Your order"}})),
            new kx::FormButtonsField(answered(FormTypes::Buttons, "Yes",
                                              Json{{"Title", "Coming?"},
                                                   {"Buttons", Json::array({Json{{"Text", "Yes"}}, Json{{"Text", "No"}},
                                                                            Json{{"Text", "Maybe"}}})}})),
            new kx::FormSingleChoiceField(answered(FormTypes::SingleChoice, "1")),
            new kx::FormMultiChoiceField(answered(FormTypes::MultiChoice, Json::array({"2", "1"}))),
            new kx::FormSliderField(answered(FormTypes::Slider, 40, Json{{"Title", "How full?"}})),
            new kx::FormSwitchField(answered(FormTypes::Switch, 1, Json{{"Title", "Deliver"}, {"Direction", "right"}})),
            new kx::FormDatePickerField(answered(FormTypes::DatePicker, kxtest::kNow, Json{{"Title", "Day"}})),
            new kx::FormTimePickerField(answered(FormTypes::TimePicker, kxtest::kNow, Json{{"Title", "Time"}})),
            new kx::FormLocationPickerField(answered(
                FormTypes::LocationPicker, Json{{"Latitude", 52.52}, {"Longitude", 13.405}, {"Address", "Berlin"}},
                Json{{"Title", "Where"}})),
            new kx::FormContactPickerField(answered(FormTypes::ContactPicker,
                                                    Json::array({objects.get(kxtest::kBob)->toShortJson()}),
                                                    Json{{"Title", "Who"}})),
            new kx::FormConversationPickerField(answered(FormTypes::ConversationPicker,
                                                         Json::array({objects.get(kxtest::kTeam)->toShortJson()}),
                                                         Json{{"Title", "Post to"}})),
            new kx::FormNFCField(answered(FormTypes::NfcReader, "tag-0042", Json{{"Title", "Tag"}})),
            new kx::FormQrCodeField(
                answered(FormTypes::QrScanner, "https://example.org/crate/7", Json{{"Title", "Crate"}})),
            new kx::FormFilePickerField(fileItem),
            new kx::FormPhotoPickerField(photoItem),
        };
        QWidget page;
        page.setProperty("kxScreen", true);
        auto *outer = new QVBoxLayout(&page);
        auto *scroll = new QScrollArea(&page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *inner = new QWidget;
        auto *grid = new QGridLayout(inner);
        grid->setHorizontalSpacing(kx::SizeConfig::gapWide);
        // Fills three columns row by row: index 7, the time field, goes to row 2, column 1. Top
        // alignment keeps a short field from being stretched to the height of its row.
        for (int i = 0; i < fields.size(); ++i) grid->addWidget(fields[i], i / 3, i % 3, Qt::AlignTop);
        scroll->setWidget(inner);
        outer->addWidget(scroll);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(kxtest::screenshotSizesAndThemes(&page, "form-fields-answered"));
    }
}

} // namespace
