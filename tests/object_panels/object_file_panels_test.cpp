#include "object_panels_fixture.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "helpers/file_icons.h"
#include "helpers/file_transfer.h"
#include "helpers/string_helper.h"
#include "models/form/form_data.h"
#include "platform/dialogs.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/screens/objects/object_file_panels.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/grid_view/staggered_grid_view.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/cached_image.h"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <limits>

namespace kxtest {
namespace {

TEST(ObjectFilePanelsTest, TheDownloadShowsItsPercentRoundedToAWholeNumber)
{
    // Values outside 0 to 100 are clamped, so -1 gives 0 and 250 gives 100. NaN needs its own case
    // because comparisons with it are false, so a clamp made of comparisons alone could let it
    // through.
    const std::pair<double, const char *> cases[] = {
        {0.0, "0%"},     {49.4, "49%"},
        {49.6, "50%"},   {99.7, "100%"},
        {-1.0, "0%"}, // an unknown total
        {250.0, "100%"}, {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    // One part serves all the cases, so the display must also go back down, as from 99.7 to -1.
    kx::FileDownloadPart part(kx::FileModel{});
    for (const auto &[percent, text] : cases) {
        part.setProgress(percent);
        EXPECT_EQ(part.percentLabel()->text(), QString::fromLatin1(text)) << percent;
        // The bar's expected value is the label's text without its percent sign: for 49.6 the
        // label reads "50%" and the bar must stand at 50, not 49.
        EXPECT_EQ(part.bar()->value(), QString::fromLatin1(text).chopped(1).toInt()) << percent;
    }
}

TEST(ObjectFilePanelsTest, TheIconTableGoesByTheEndingAsWritten)
{
    // The match is case sensitive, so "REPORT.PDF" gets the general picture. The last ending
    // counts, which makes "archive.tar.zip" a zip, and a dot in a folder name is no ending:
    // "v1.2/readme" falls back like a name without one. An ending the table lacks, such as ".mov",
    // falls back too.
    const std::pair<const char *, const char *> cases[] = {
        {"plot-map.pdf", "assets/ic_file_pdf.png"},
        {"REPORT.PDF", "assets/ic_file.png"},
        {"notes.docx", "assets/ic_file_docx.png"},
        {"notes.doc", "assets/ic_file_doc.png"},
        {"sheet.xlsx", "assets/ic_file_xlsx.png"},
        {"deck.pptx", "assets/ic_file_pptx.png"},
        {"photo.jpeg", "assets/ic_image.png"},
        {"clip.mp4", "assets/ic_file_mp4.png"},
        {"clip.mov", "assets/ic_file.png"},
        {"archive.tar.zip", "assets/ic_file_zip.png"},
        {"no-ending", "assets/ic_file.png"},
        {"v1.2/readme", "assets/ic_file.png"},
        {"", "assets/ic_file.png"},
    };
    for (const auto &[path, asset] : cases) {
        EXPECT_EQ(kx::FileIcons::assetOf(QString::fromUtf8(path)), QString::fromLatin1(asset)) << path;
        // Every picture of the table ships.
        EXPECT_FALSE(kx::FileIcons::pixmapOf(QString::fromUtf8(path), 50).isNull()) << path;
    }
}

// Finds rows by file name and turns the names into the ids and widgets the panels work with. The
// widget lookups depend on what is in view, while the model lookups do not.
class ObjectFilePanelsScreen : public ObjectPanelsFixture {
protected:
    static QStringList rowNames(const kx::ObjectListModel *model)
    {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) out << model->objectAt(i)->name;
        return out;
    }
    // The shown row of the file `name`; null when there is none in view.
    static kx::ObjectListTile *tileOfRow(kx::ObjectFiles *files, const QString &name)
    {
        // The first row with the name decides. If that row has no widget at the moment the result
        // is null, and later rows of the same name are not tried.
        for (int i = 0; i < files->model()->rowCount(); ++i) {
            const auto o = files->model()->objectAt(i);
            if (o->name != name) continue;
            kx::SlideMe *row = files->list()->rowWidget(o->objectID);
            return row ? row->findChild<kx::ObjectListTile *>() : nullptr;
        }
        return nullptr;
    }
    static QString assetOfRow(kx::ObjectFiles *files, const QString &name)
    {
        const kx::ObjectListTile *tile = tileOfRow(files, name);
        // The marker text lets a row that is out of view fail the comparison with a readable
        // message instead of dereferencing null.
        return tile ? tile->currentPlan().fileAsset : QStringLiteral("<not shown>");
    }
    // Returns an empty id when no row has the name.
    QString fileIdOf(kx::ObjectFiles *files, const QString &name)
    {
        for (int i = 0; i < files->model()->rowCount(); ++i)
            if (files->model()->objectAt(i)->name == name) return files->model()->objectAt(i)->objectID;
        return {};
    }
    kx::ChatViewDetailScreen *openDetails()
    {
        // The route is started without being awaited, and one round of events lets the page come
        // up. If another page is current the cast gives null, so callers assert on the result
        // first.
        kx::spawn(kx::Routes::open(navigator, kx::Routes::chatViewDetailRoute(kGardenClub)));
        QCoreApplication::processEvents();
        return qobject_cast<kx::ChatViewDetailScreen *>(navigator->currentPage());
    }
    // Every shown row keeps its download part inside the list's width.
    static bool partsFit(kx::ObjectFiles *files)
    {
        QWidget *viewport = files->list()->view()->viewport();
        int seen = 0;
        for (int i = 0; i < files->model()->rowCount(); ++i) {
            kx::FileDownloadPart *part = files->downloadPart(files->model()->objectAt(i)->objectID);
            if (!part || !part->isVisible()) continue;
            ++seen;
            // Rectangles are compared in the viewport's coordinates. QRect::right() is left +
            // width - 1, so in a viewport 800 wide a part at x 700 that is 100 wide ends at 799
            // and fits, while one pixel further fails.
            const QRect r(part->mapTo(viewport, QPoint()), part->size());
            if (r.left() < 0 || r.right() >= viewport->width()) return false;
        }
        // Without a single visible part the answer is false, so a list that is not laid out yet
        // cannot pass; callers poll until it is.
        return seen > 0;
    }
    // A real click on the tab's centre, so the tab bar's own handling runs. An unknown label
    // clicks nothing, which shows up in the caller's next check.
    static void showTab(kx::ChatViewDetailScreen *details, const QString &label)
    {
        for (int i = 0; i < details->tabs()->count(); ++i)
            if (details->tabs()->tabText(i) == label)
                QTest::mouseClick(details->tabs(), Qt::LeftButton, {}, details->tabs()->tabRect(i).center());
    }
};

TEST_F(ObjectFilePanelsScreen, PhotosFormAMosaicAndOtherFilesRowsByTheirEnding)
{
    kx::ChatViewDetailScreen *details = openDetails();
    ASSERT_NE(details, nullptr);
    kx::ObjectPhotos *photos = details->photos();
    kx::ObjectFiles *files = details->files();
    // Watches the model for the rest of the test and aborts the run as soon as the model breaks
    // the item model rules, for example with wrong row signals.
    QAbstractItemModelTester tester(files->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor([&] { return !photos->isLoading() && !files->isLoading(); }));

    showTab(details, QStringLiteral("Photos"));
    EXPECT_EQ(details->pages()->currentWidget(), photos);
    // Chosen while the details may still be coming, the tab stays chosen once they are there.
    ASSERT_TRUE(waitFor([&] { return details->bloc()->conversation() && details->tabs()->count() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(details->pages()->currentWidget(), photos);
    EXPECT_EQ(photos->grid()->count(), 3);
    // Compares neighbours, so photos of the same date may stand in either order.
    for (int i = 1; i < photos->photos().size(); ++i)
        EXPECT_GE(photos->photos()[i - 1].createdDate, photos->photos()[i].createdDate) << "newest first";
    // The pictures load on their own after the cells exist, and the screenshots need them
    // finished. The size check comes first because all_of is true for an empty list.
    ASSERT_TRUE(waitFor([&] {
        const auto cells = photos->grid()->findChildren<kx::CachedImage *>();
        return cells.size() == 3 && std::all_of(cells.begin(), cells.end(), [](const kx::CachedImage *c) {
                   return c->state() == kx::CachedImage::State::Loaded;
               });
    }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("object-photos")));

    showTab(details, QStringLiteral("Files"));
    EXPECT_EQ(details->pages()->currentWidget(), files);
    // A ".mov" is a video: a row, never a photo.
    QStringList names = rowNames(files->model());
    // Sorting makes the comparison independent of the model's order. It is case sensitive, which
    // puts "REPORT.PDF" first.
    names.sort();
    EXPECT_EQ(names, (QStringList{"REPORT.PDF", "clip.mov", "notes.docx", "plot-map.pdf", "rules-2026.pdf"}));
    // The lookups below need row widgets in view, so pending layout work runs first.
    QCoreApplication::processEvents();
    EXPECT_EQ(assetOfRow(files, QStringLiteral("plot-map.pdf")), QStringLiteral("assets/ic_file_pdf.png"));
    EXPECT_EQ(assetOfRow(files, QStringLiteral("notes.docx")), QStringLiteral("assets/ic_file_docx.png"));
    EXPECT_EQ(assetOfRow(files, QStringLiteral("REPORT.PDF")), QStringLiteral("assets/ic_file.png"));
    // Under the name the file's change date, in the user's time: the demo
    // file was uploaded at 1767200000000 ms.
    const kx::ObjectListTile *plotMap = tileOfRow(files, QStringLiteral("plot-map.pdf"));
    ASSERT_NE(plotMap, nullptr);
    EXPECT_EQ(plotMap->currentPlan().subtitle,
              kx::StringHelper::formatDateTime(QDateTime::fromMSecsSinceEpoch(1767200000000)));
    // Share and Copy are all a row offers.
    kx::SlideMe *slide = files->list()->rowWidget(fileIdOf(files, QStringLiteral("plot-map.pdf")));
    ASSERT_NE(slide, nullptr);
    // Both lists are sorted because the order of the actions does not matter here. They stay lists
    // rather than sets, so an action offered twice would fail as well.
    QList<kx::ActionType> offered;
    for (const auto &a : slide->allActions())
        if (a.actionType) offered << *a.actionType;
    std::sort(offered.begin(), offered.end());
    QList<kx::ActionType> shareAndCopy{kx::ActionType::Share, kx::ActionType::Copy};
    std::sort(shareAndCopy.begin(), shareAndCopy.end());
    EXPECT_EQ(offered, shareAndCopy);

    // A photo opens the conversation's gallery there.
    showTab(details, QStringLiteral("Photos"));
    photos->openPhoto(0);
    ASSERT_TRUE(waitFor([&] { return dialog() && qobject_cast<kx::GroupImageView *>(dialog()->content()); }));
}

// A page over the whole window, as the app's full-window dialogs hold.
class WholeWindowPage : public QWidget {
public:
    // Asks for the greatest height Qt allows a widget, leaving it to the holder to cut that down
    // to the window. The width hint of 0 makes no demand.
    QSize sizeHint() const override { return {0, QWIDGETSIZE_MAX}; }
};

// Wherever a photo is tapped, also in a dialog over the whole window, the
// gallery shows above it, and closing the gallery uncovers that dialog.
TEST_F(ObjectFilePanelsScreen, TheGalleryOpensAboveTheDialogItIsOpenedFrom)
{
    // A panel is loaded just to learn the id of an existing photo for the form case below. It is
    // destroyed with the block, so it cannot be mistaken for the panels under test.
    QString photoId;
    {
        kx::ObjectPhotos loaded(kGardenClub, QStringLiteral("Garden club"));
        ASSERT_TRUE(waitFor([&] { return !loaded.isLoading(); }));
        ASSERT_FALSE(loaded.photos().isEmpty());
        photoId = loaded.photos().first().fileID;
    }
    // QTest delivers the click to the widget it is given, not to whatever lies at that point. The
    // innermost child there is therefore looked up first, and the point is converted to its
    // coordinates; a view without a child at that point takes the click itself.
    const auto clickAt = [](QWidget *view, const QPoint &at) {
        QWidget *target = view->childAt(at);
        if (!target) target = view;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, at));
    };

    struct Case {
        const char *opener;
        // Puts the opener into `page`; returns the tap on its first photo,
        // false while there is none to tap yet.
        std::function<std::function<bool()>(QWidget *page)> make;
        bool byEscape; // else by the gallery's back arrow
    };
    const Case cases[] = {
        {"the photos panel",
         [&](QWidget *page) -> std::function<bool()> {
             auto *panel = new kx::ObjectPhotos(kGardenClub, QStringLiteral("Garden club"), page);
             page->layout()->addWidget(panel);
             // Captured by value because the returned function outlives this call; a reference to
             // the local pointer would dangle.
             return [=] {
                 for (QWidget *cell : panel->grid()->findChildren<QWidget *>()) {
                     // Widgets in the grid without the property give an invalid QVariant, which
                     // differs from 0, so they are passed over like hidden cells.
                     if (cell->property("photoIndex") != QVariant(0) || !cell->isVisible()) continue;
                     clickAt(cell, cell->rect().center());
                     return true;
                 }
                 return false;
             };
         },
         false},
        {"a form's photo answer",
         [&](QWidget *page) -> std::function<bool()> {
             // The answer has the shape of a photo question's stored value: a list of files, here
             // one, under the id found above.
             const Json answer{
                 {"FormTypeID", kx::ss(QString(kx::FormTypes::PhotoPicker))},
                 {"FormValue", Json::array({Json{{"FileID", kx::ss(photoId)}, {"FileName", "bed.png"}}})}};
             auto *shown = new kx::FormItemValue(answer, kGardenClub, page);
             page->layout()->addWidget(shown);
             return [=] {
                 auto *view = shown->findChild<kx::MessageFileView *>();
                 // The view may exist before it has entries or is shown. Returning false makes
                 // waitFor try again.
                 if (!view || view->entryCount() == 0 || !view->isVisible()) return false;
                 clickAt(view, view->entryRect(0).center());
                 return true;
             };
         },
         true},
    };
    // The widget found at this point belongs to whatever lies on top, so asking for its dialog
    // layer tells which dialog covers the window.
    const QPoint centre = window->rect().center();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener);
        auto *page = new WholeWindowPage;
        // The layout must be there before make() runs, because both openers add their widget to
        // page->layout().
        new QVBoxLayout(page);
        const std::function<bool()> tapPhoto = c.make(page);
        // Spawned, not awaited, since the test has to go on while the dialog is open.
        kx::spawn(kx::showDialog(window.get(), page, kx::DialogOptions::fullWindow(QStringLiteral("holder"))));
        QCoreApplication::processEvents();
        // Turns null when the layer is destroyed, which is how the end of the loop sees that it
        // has closed.
        QPointer<kx::DialogLayer> holder = kx::DialogLayer::of(page);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(waitFor([&] { return kx::DialogLayer::of(window->childAt(centre)) == holder; }));

        // The condition does the tap itself. It returns true right after clicking, so the polling
        // stops and the photo is tapped once.
        ASSERT_TRUE(waitFor(tapPhoto));
        kx::GroupImageView *gallery = nullptr;
        ASSERT_TRUE(waitFor([&] { return (gallery = window->findChild<kx::GroupImageView *>()) != nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(gallery->isAncestorOf(window->childAt(centre)));
        // The gallery must cover the window exactly, not just its centre.
        EXPECT_EQ(QRect(gallery->mapTo(window.get(), QPoint()), gallery->size()), window->rect());
        ASSERT_TRUE(waitFor([&] { return !gallery->plan().syncing; }));

        // From here on closing may delete the gallery, so its end is observed through this guarded
        // pointer and not through the raw one.
        QPointer<kx::GroupImageView> open(gallery);
        if (c.byEscape) {
            QWidget *focused = window->focusWidget();
            // The key goes to the focused widget. Were the focus still in the dialog underneath,
            // Escape would test the wrong one.
            ASSERT_TRUE(focused && (focused == gallery || gallery->isAncestorOf(focused)));
            QTest::keyClick(focused, Qt::Key_Escape);
        } else {
            auto *back = gallery->findChild<QToolButton *>(QStringLiteral("kxAppBarSubBack"));
            ASSERT_NE(back, nullptr);
            back->click();
        }
        ASSERT_TRUE(waitFor([&] { return !open; }));
        QCoreApplication::processEvents();
        // Closing must take away one layer and not both: the holder is on top again and is still
        // the current dialog.
        EXPECT_EQ(kx::DialogLayer::of(window->childAt(centre)), holder);
        EXPECT_EQ(dialog(), holder);

        // The holder has to be gone before the next case, which expects its own dialog on top.
        holder->close();
        ASSERT_TRUE(waitFor([&] { return !holder; }));
    }
}

TEST_F(ObjectFilePanelsScreen, OfflineThePhotosComeFromTheStoreAndTheFilePanelStaysEmpty)
{
    {
        // Online first: this pair loads from the server, which fills the store the second pair
        // reads from. The refusal must come after it.
        kx::ObjectPhotos photos(kGardenClub, QStringLiteral("Garden club"));
        kx::ObjectFiles files(kGardenClub, QStringLiteral("Garden club"));
        ASSERT_TRUE(waitFor([&] { return !photos.isLoading() && !files.isLoading(); }));
        ASSERT_EQ(files.model()->rowCount(), 5);
    }
    endpoints().refuse[QString::fromLatin1(kx::EndpointGuid::Chat::getConversationFiles)] = QStringLiteral("Offline");
    kx::ObjectPhotos photos(kGardenClub, QStringLiteral("Garden club"));
    kx::ObjectFiles files(kGardenClub, QStringLiteral("Garden club"));
    // At once, before any answer.
    EXPECT_EQ(photos.photos().size(), 3);
    EXPECT_EQ(photos.grid()->count(), 3);
    EXPECT_EQ(files.files().size(), 5) << "known, not shown";
    ASSERT_TRUE(waitFor([&] { return !photos.isLoading() && !files.isLoading(); }));
    // The refusal must not clear the photos already shown.
    EXPECT_EQ(photos.grid()->count(), 3);
    // The five known files stay out of the list, because its rows wait for an answer the server
    // refused to give.
    EXPECT_EQ(files.model()->rowCount(), 0);
}

TEST_F(ObjectFilePanelsScreen, ADownloadRunsOnceAndAlwaysEnds)
{
    kx::ChatViewDetailScreen *details = openDetails();
    ASSERT_NE(details, nullptr);
    kx::ObjectFiles *files = details->files();
    ASSERT_TRUE(waitFor([&] { return !files->isLoading() && files->model()->rowCount() == 5; }));
    ASSERT_TRUE(waitFor([&] { return details->bloc()->conversation() != nullptr; }));
    // Laid out while its tab was hidden, the rows fit once it shows, and after a resize.
    showTab(details, QStringLiteral("Files"));
    QCoreApplication::processEvents();
    // Both widths are tried even if the first fails, as this is an EXPECT.
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        window->resize(size);
        EXPECT_TRUE(waitFor([&] { return partsFit(files); })) << size.width();
    }
    const QString pdf = fileIdOf(files, QStringLiteral("plot-map.pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    kx::FileDownloadPart *part = files->downloadPart(pdf);
    ASSERT_NE(part, nullptr);
    // Collects ends over the whole test: one for the PDF, a second for the cut transfer, a third
    // for the retry. The waits compare with these totals, so a download added in between shifts
    // the later ones.
    QStringList ended;
    QObject::connect(files, &kx::ObjectFiles::downloadEnded, files, [&](const QString &id) { ended << id; });

    // Two clicks, the second while the first runs: one download.
    QTest::mouseClick(part->saveButton(), Qt::LeftButton);
    // Checked without a wait: the progress entry must exist as soon as the click returns, since it
    // is what marks the file as running.
    ASSERT_TRUE(files->progress(pdf).has_value());
    EXPECT_FALSE(part->bar()->isHidden());
    EXPECT_EQ(part->percentLabel()->text(), QStringLiteral("0%"));
    QTest::mouseClick(part, Qt::LeftButton);
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("object-files-downloading")));
    // A transfer that stalls ends by its own timeout at the latest.
    const int transferEnds = kx::kTransferTimeoutMs + 5000;
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }, transferEnds));
    // Counted by the server, so a second request would show even if the panel reported a single
    // end.
    EXPECT_EQ(endpoints().downloadCounts[pdf], 1);
    EXPECT_FALSE(files->progress(pdf).has_value());
    EXPECT_TRUE(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("plot-map.pdf"))));

    // A cut transfer ends with the error, and the next click tries again.
    const QString docx = fileIdOf(files, QStringLiteral("notes.docx"));
    // Holds for later downloads as well, until it is set back below.
    endpoints().downloadMode.cutAfter = 4;
    files->download(docx);
    ASSERT_TRUE(waitFor([&] { return ended.size() == 2; }, transferEnds));
    EXPECT_FALSE(files->progress(docx).has_value());
    EXPECT_FALSE(lastToast().isEmpty());
    // A cut transfer must leave nothing under the final name, where a partial file would pass for
    // a complete one.
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("notes.docx"))));
    endpoints().downloadMode.cutAfter = -1;
    // The row shows its save button again once the error is shown.
    ASSERT_TRUE(waitFor([&] {
        // The part is looked up again on each poll and may be null, because the row's widget need
        // not be the one from before the error.
        const kx::FileDownloadPart *again = files->downloadPart(docx);
        return again && again->saveButton()->isVisible() && again->saveButton()->isEnabled();
    }));
    // Pressed through the button itself: on a loaded machine a synthetic
    // mouse click here sometimes never became a click.
    files->downloadPart(docx)->saveButton()->click();
    ASSERT_TRUE(files->progress(docx).has_value());
    ASSERT_TRUE(waitFor([&] { return ended.size() == 3; }, transferEnds));
    EXPECT_TRUE(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("notes.docx"))));
}

} // namespace
} // namespace kxtest
