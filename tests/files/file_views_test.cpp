/*
 * Tests the widgets that show fetched files: the cached image, and the viewer that downloads a
 * file and then shows it or hands it over. Their plan classes are checked as plain values without
 * a window, while the widgets run against the fixture's server. A viewer test opens a URL and then
 * looks for an image kept on screen, a launch outside the app, the video player or an error.
 * Request counts and the route stack show whether the cache was used and whether the viewer
 * closed. Viewers need the navigator and route factory that SetUp installs.
 */
#include "files_fixture.h"

#include "platform/dialogs.h"
#include "app_routes.h"
#include "platform/navigator.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/others/file_manage.h"
#include "registry.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace filestest;
using kx::BoxFit;
using kx::CachedImage;
using kx::CachedImagePlan;
using kx::FileManage;
using kx::FileManagePlan;

namespace {

QByteArray pngBytes(QColor color, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture a person would see, for a look after the run.
void screenshotFileViews(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(KX_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// The window owns the navigator through Qt's parent link, so the raw pointer is valid just as long
// as the window is. The two optionals hold the tasks of the home page and of the latest viewer.
class FileViewsTest : public FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        // The viewers open by route name, as the app's navigator builds them.
        navigator->setRouteFactory(kx::AppRoutes::onGenerateRoute);
        kx::Registry::instance().setNavigator(navigator);
        home.emplace(navigator->push(new QWidget, {QStringLiteral("/home"), {}}));
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        FilesFixture::TearDown();
    }

    QStringList stack() const
    {
        QStringList out;
        for (const auto &r : navigator->routes()) out << r->name();
        return out;
    }
    // Looks the dialog up afresh on each call, because the viewer can close itself. Null means
    // that no dialog is open or that the top one holds something else.
    FileManage *viewer() const
    {
        kx::DialogLayer *layer = kx::topDialog(window.get());
        return layer ? qobject_cast<FileManage *>(layer->content()) : nullptr;
    }
    // Opens the viewer as entry 0 of 1, which the title shows as 1/1. Without a fileId a video
    // does not take the player path. A new call replaces the task of the one before.
    void openViewer(const QString &url, const QString &name, const QString &fileId = {})
    {
        opening.emplace(FileManage::openCachedFile(navigator->currentPage(), url, name, QStringLiteral("Team chat"),
                                                   1765432100, 0, fileId, 1));
        QCoreApplication::processEvents();
    }
    QString localFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // The file closes as f goes out of scope, so the bytes are written out by the time the
        // caller uses the path.
        return path;
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    std::optional<QCoro::Task<QVariant>> home;
    std::optional<QCoro::Task<>> opening;
};

// A local file overrides the requested fit: Contain is ignored, and the width alone picks FitWidth
// or Cover. Without an existing local file the given fit counts, and the width decides when no fit
// is given. The file holds one byte that is no picture, yet it still counts as local.
TEST(CachedImagePlanTest, ALocalFileWinsAndDecidesItsOwnFit)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("here.png"));
    QFile f(local);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    struct Case {
        const char *what;
        QString local;
        std::optional<double> width;
        std::optional<BoxFit> fit;
        CachedImagePlan::Source source;
        BoxFit expected;
    } cases[] = {
        {"local, no width, fit ignored", local, std::nullopt, BoxFit::Contain, CachedImagePlan::Source::Local,
         BoxFit::Cover},
        {"local, width, fit ignored", local, 120.0, BoxFit::Contain, CachedImagePlan::Source::Local, BoxFit::FitWidth},
        {"missing local, no width, no fit", dir.filePath("gone.png"), std::nullopt, std::nullopt,
         CachedImagePlan::Source::Network, BoxFit::Cover},
        {"no local, width, no fit", "", 120.0, std::nullopt, CachedImagePlan::Source::Network, BoxFit::FitWidth},
        {"no local, given fit", "", 120.0, BoxFit::Contain, CachedImagePlan::Source::Network, BoxFit::Contain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CachedImagePlan plan = CachedImagePlan::decide(c.local, c.width, c.fit);
        EXPECT_EQ(int(plan.source), int(c.source));
        EXPECT_EQ(int(plan.fit), int(c.expected));
        EXPECT_EQ(plan.usesBuilders, c.source == CachedImagePlan::Source::Network);
    }
    // Cover fills the box, contain fits inside it.
    EXPECT_EQ(CachedImagePlan::placement({40, 20}, {0, 0, 100, 100}, BoxFit::Cover), QRectF(-50, 0, 200, 100));
    // A 40 by 20 picture in a 100 by 100 box has scale 2.5 for the width and 5 for the height.
    // Cover takes 5, giving 200 by 100 shifted by (100 - 200) / 2 = -50. Contain takes 2.5, giving
    // 100 by 50 with 25 free above and below.
    EXPECT_EQ(CachedImagePlan::placement({40, 20}, {0, 0, 100, 100}, BoxFit::Contain), QRectF(0, 25, 100, 50));
    EXPECT_EQ(CachedImagePlan::placement({40, 20}, {0, 0, 100, 100}, BoxFit::FitWidth), QRectF(0, 25, 100, 50));
}

TEST_F(FileViewsTest, CachedImagesShareOneDownloadAndLocalFilesNeedNone)
{
    const QString url = serverFile(fileId(1), pngBytes(Qt::red), QStringLiteral("a.png"), "image/png");
    CachedImage first(url, {}, std::nullopt, std::nullopt, window.get());
    // Asks for another width but the same URL, and must share the first one's download.
    CachedImage second(url, {}, 80.0, std::nullopt, window.get());
    const QString local = localFile(QStringLiteral("mine.png"), pngBytes(Qt::green, {10, 10}));
    // Given both a URL and a local file. The 10 by 10 size read below can come from the local one
    // alone, as the server's picture is 40 by 30.
    CachedImage mine(url, local, std::nullopt, BoxFit::Contain, window.get());
    ASSERT_TRUE(waitFor([&] {
        return first.state() == CachedImage::State::Loaded && second.state() == CachedImage::State::Loaded
               && mine.state() == CachedImage::State::Loaded;
    }));
    EXPECT_EQ(requestsFor(fileId(1)), 1);
    EXPECT_EQ(first.image().size(), QSize(40, 30));
    EXPECT_EQ(mine.image().size(), QSize(10, 10));
    EXPECT_EQ(mine.plan().fit, BoxFit::Cover);

    // Taps only where a tap target was given.
    int taps = 0;
    QObject::connect(&first, &CachedImage::tapped, [&taps] { ++taps; });
    first.resize(40, 40);
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    first.setTappable(true);
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(FileViewsTest, WhatCannotBeFetchedOrDecodedShowsTheErrorGlyph)
{
    // Applies to both server files below, so they fail whatever their content. The third image has
    // no URL and fails because its local file cannot be decoded.
    endpoints().downloadMode.status = 404;
    CachedImage missing(serverFile(fileId(1), "x"), {}, std::nullopt, std::nullopt);
    CachedImage broken({}, localFile(QStringLiteral("broken.png"), "not a picture"), std::nullopt, std::nullopt);
    int built = 0;
    CachedImage custom(serverFile(fileId(2), "x"), {}, std::nullopt, std::nullopt);
    // Set after construction but before the wait lets events run. The label is parented to the
    // widget passed in, and the count must end at 1: one call for one failure.
    custom.setErrorBuilder([&built](QWidget *parent) {
        ++built;
        auto *label = new QLabel(parent);
        label->setText(QStringLiteral("no picture"));
        return label;
    });
    ASSERT_TRUE(waitFor([&] {
        return missing.state() == CachedImage::State::Failed && broken.state() == CachedImage::State::Failed
               && custom.state() == CachedImage::State::Failed;
    }));
    EXPECT_EQ(built, 1);
    missing.resize(120, 90);
    const QImage shot = missing.grab().toImage();
    // The grey glyph sits in the middle.
    bool grey = false;
    for (int x = 45; x < 75 && !grey; ++x)
        for (int y = 30; y < 60 && !grey; ++y) grey = qAbs(QColor(shot.pixel(x, y)).red() - 0x9E) < 24;
    EXPECT_TRUE(grey);
    screenshotFileViews(&missing, QStringLiteral("cached_image_error"));
    // A refused answer is no connection failure: nothing logged.
    EXPECT_EQ(log.filter(QStringLiteral("CachedImage")), QStringList());
}

TEST(FileManagePlanTest, TitlePercentAndWhatComesAfter)
{
    // The index counts from 0 and the title from 1, so index 2 of 7 reads 3/7.
    FileManagePlan plan(QStringLiteral("Team chat"), 1765432100, 2, 7);
    EXPECT_EQ(plan.titleText(), QStringLiteral("Team chat\n3/7"));
    EXPECT_EQ(FileManagePlan(QStringLiteral("Only"), 0, 0, 1).titleText(), QStringLiteral("Only\n1/1"));
    const QString date = plan.dateText(QLocale(QLocale::English, QLocale::UnitedStates));
    // The expected day is worked out in local time, so the test does not depend on the machine's
    // time zone. The clock time is left unchecked apart from its AM or PM.
    const QDate day = QDateTime::fromSecsSinceEpoch(1765432100).toLocalTime().date();
    EXPECT_TRUE(date.startsWith(QLocale(QLocale::English).toString(day, QStringLiteral("MMMM d, yyyy "))))
        << date.toStdString();
    EXPECT_TRUE(date.endsWith(QStringLiteral("AM")) || date.endsWith(QStringLiteral("PM"))) << date.toStdString();

    struct Case {
        qint64 received;
        qint64 total;
        int percent;
    } cases[] = {{0, 100, 0}, {50, 200, 25}, {199, 200, 99}, {300, -1, 100}, {200, 200, 100}};
    // Percents are cut, not rounded: 199 of 200 is 99.5 and gives 99. A total of -1 gives 100
    // whatever was received.
    EXPECT_EQ(plan.percent(), 0);
    for (const Case &c : cases) {
        plan.onProgress(c.received, c.total);
        EXPECT_EQ(plan.percent(), c.percent) << c.received << "/" << c.total;
    }
    plan.onFile(QStringLiteral("/c/x.PNG"));
    EXPECT_EQ(plan.content(), FileManagePlan::Content::Image);
    plan.onFile(QStringLiteral("/c/x.pdf"));
    EXPECT_EQ(plan.content(), FileManagePlan::Content::HandOver);

    using A = FileManagePlan::OpenAction;
    // The arguments are the name, the file id and whether a copy is cached. A video with an id and
    // no copy plays, one without an id goes to the viewer, and the cached cases open the copy.
    EXPECT_EQ(FileManagePlan::openAction("movie.mp4", "id", false), A::PlayVideo);
    EXPECT_EQ(FileManagePlan::openAction("movie.mp4", "", false), A::ShowViewer);
    EXPECT_EQ(FileManagePlan::openAction("movie.mp4", "", true), A::OpenCached);
    EXPECT_EQ(FileManagePlan::openAction("a.pdf", "id", true), A::OpenCached);
}

TEST_F(FileViewsTest, TheViewerShowsProgressThenKeepsAnImage)
{
    // The random pixels below make about 400 * 300 * 3 = 360,000 bytes, or some 45 chunks of 8000
    // with 40 ms for each. That is nearly two seconds, enough to catch the progress between 20 and
    // 100.
    endpoints().downloadMode.chunkSize = 8000;
    endpoints().downloadMode.chunkDelayMs = 40;
    // Noise does not compress: a large file, many chunks.
    QImage big(400, 300, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    const QString url = serverFile(fileId(1), bytes, QStringLiteral("photo.png"), "image/png");
    openViewer(url, QStringLiteral("photo.png"));
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(stack(), (QStringList{"/home", "file_manage"}));
    EXPECT_EQ(viewer()->findChild<QLabel *>(QStringLiteral("kxFileManageTitle"))->text(),
              QStringLiteral("Team chat\n1/1"));
    EXPECT_EQ(viewer()->plan().percent(), 0);
    ASSERT_TRUE(waitFor([&] { return viewer()->plan().percent() > 20; }));
    EXPECT_LT(viewer()->plan().percent(), 100);
    screenshotFileViews(window.get(), QStringLiteral("file_manage_downloading"));

    ASSERT_TRUE(waitFor([&] { return !viewer()->image().isNull(); }));
    EXPECT_EQ(viewer()->plan().content(), FileManagePlan::Content::Image);
    EXPECT_TRUE(launcher->launched.isEmpty());
    screenshotFileViews(window.get(), QStringLiteral("file_manage_image"));

    // Escape closes the viewer and nothing else.
    QTest::keyClick(viewer(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), QStringList{"/home"});
}

TEST_F(FileViewsTest, TheViewerHandsOtherFilesToTheGateAndShowsErrors)
{
    const QString pdf = serverFile(fileId(1), "%PDF-1.4\n", QStringLiteral("r.pdf"), "application/pdf");
    openViewer(pdf, QStringLiteral("r.pdf"));
    ASSERT_TRUE(waitFor([&] { return !launcher->launched.isEmpty(); }));
    // The viewer must close by itself once the file is handed over.
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList{"/home"}; }));
    const QString cached = *kx::FileCacheManager::getCacheFilePath(pdf);
    EXPECT_EQ(launcher->launched, (QList<QUrl>{QUrl::fromLocalFile(cached)}));

    // Once cached, a tap opens the copy without the viewer.
    launcher->launched.clear();
    openViewer(pdf, QStringLiteral("r.pdf"));
    ASSERT_TRUE(waitFor([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(stack(), QStringList{"/home"});
    EXPECT_EQ(requestsFor(fileId(1)), 1);

    // A script is shown in its folder, never run.
    launcher->launched.clear();
    openViewer(serverFile(fileId(2), "#!/bin/sh\nrm -rf ~\n", QStringLiteral("x.sh"), "application/x-shellscript"),
               QStringLiteral("x.sh"));
    ASSERT_TRUE(waitFor([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched, (QList<QUrl>{QUrl::fromLocalFile(cacheFolder())}));

    endpoints().downloadMode.status = 500;
    // A new id is needed here, because a file already cached would be opened without asking the
    // server.
    openViewer(serverFile(fileId(3), "x"), QStringLiteral("y.pdf"));
    // viewer() can be null until the dialog is up, hence the check before its plan is read.
    ASSERT_TRUE(waitFor([&] { return viewer() && viewer()->plan().content() == FileManagePlan::Content::Error; }));
    EXPECT_EQ(viewer()->findChild<QLabel *>(QStringLiteral("kxFileManageErrorTitle"))->text(), QStringLiteral("Error"));
    EXPECT_EQ(viewer()->findChild<QLabel *>(QStringLiteral("kxFileManageErrorText"))->text(),
              QStringLiteral("Download failed (500)"));
    screenshotFileViews(window.get(), QStringLiteral("file_manage_error"));
    // The dialog stays until the user goes back.
    QTest::mouseClick(viewer()->findChild<QToolButton *>(QStringLiteral("kxFileManageBack")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), QStringList{"/home"});
}

TEST_F(FileViewsTest, AVideoWithItsIdPlays)
{
    // The name's ending and the id lead to the player route. No request for the file is counted,
    // so the viewer did not download it first.
    openViewer(serverFile(fileId(1), "v"), QStringLiteral("movie.mp4"), fileId(1));
    ASSERT_TRUE(waitFor([&] { return stack() == QStringList({"/home", "video_player"}); }));
    EXPECT_EQ(requestsFor(fileId(1)), 0);
}

} // namespace
