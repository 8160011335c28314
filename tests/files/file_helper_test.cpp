/*
 * Checks FileHelper: how a file name is cleaned, how a download lands in the downloads folder, how
 * progress becomes a percent, and what opening a file hands to the system. The FileNames tests
 * call plain functions and need no fixture. The others use two helpers, download(), which gathers
 * callbacks and failure in one record, and open(), which waits for openFile(). They set
 * permissions->statuses to grant or deny storage and read launcher->launched to see what would
 * have been opened.
 */
#include "files_fixture.h"

#include "models/file_pick_info.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

using namespace filestest;
using kx::FileHelper;
using kx::OpenFileResult;

namespace {

class FileHelperTest : public FilesFixture {
protected:
    struct Download {
        QString path;
        QList<double> progress;
        // Tells that the finishing callback ran, not that a file was saved: without the storage
        // permission it comes with an empty path.
        bool done = false;
        QString failure;
    };
    Download download(const QString &url, const QString &name, qint64 size = 0)
    {
        Download d;
        try {
            // The callbacks write to d by reference, which works because await() does not return
            // before the download is over.
            kxtest::await(FileHelper::downloadFile(
                url, name, size, [&d](double p) { d.progress << p; },
                [&d](const QString &path) {
                    d.done = true;
                    d.path = path;
                }));
        } catch (const kx::KxException &e) {
            d.failure = QString::fromUtf8(e.what());
        }
        return d;
    }
    // An empty optional means that openFile() gave no result, as happens without the storage
    // permission.
    std::optional<OpenFileResult> open(const QString &path) { return kxtest::await(FileHelper::openFile(path)); }

    QString localFile(const QString &name, const QByteArray &bytes)
    {
        // A folder of its own, so these files do not mix with the saved downloads. The QFile
        // closes when the function returns, and by then the bytes are written.
        QDir().mkpath(dir.filePath(QStringLiteral("local")));
        const QString path = dir.filePath(QStringLiteral("local/") + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST(FileNames, AreCleanedToPlainBaseNames)
{
    struct Case {
        QString name;
        QString clean;
        // Judged apart from the cleaning: tool.EXE keeps its name and is still hostile, while
        // CON.txt is changed and is not. Folder parts, a leading dot, a line break and a program's
        // extension make a name hostile here. For "app.desktop." the closing dot is dropped before
        // the extension is judged.
        bool hostile;
    } cases[] = {
        {"report.pdf", "report.pdf", false},
        {"../../x.desktop", "x.desktop", true},
        {"..\\..\\evil.bat", "evil.bat", true},
        {"/etc/passwd", "passwd", true},
        {".hidden", "hidden", true},
        {"...", "file", true},
        {"", "file", false},
        {"a<b>:c|d?.txt", "a_b__c_d_.txt", false},
        {"line\nbreak.txt", "line_break.txt", true},
        {"CON.txt", "_CON.txt", false},
        {"notes.txt. ", "notes.txt", false},
        {"tool.EXE", "tool.EXE", true},
        {"archive.tar.gz", "archive.tar.gz", false},
        {"app.desktop.", "app.desktop", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileHelper::cleanFileName(c.name), c.clean);
        EXPECT_EQ(FileHelper::isHostileFileName(c.name), c.hostile);
    }
    // 304 characters go in and 200 come out: the extension keeps its 4 and the rest is cut to 196.
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
    EXPECT_EQ(FileHelper::cleanFileName(longName).size(), 200);
    EXPECT_TRUE(FileHelper::cleanFileName(longName).endsWith(QStringLiteral(".pdf")));
}

TEST(FileNames, OfAnyFileLikeValue)
{
    // Backslashes separate folders too, whatever system the test runs on.
    EXPECT_EQ(FileHelper::getFileName(QStringLiteral("C:\\files\\report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_EQ(FileHelper::getFileName(QStringLiteral("/home/a/b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(FileHelper::getFileName(QVariant(QStringLiteral("x/y.png"))), QStringLiteral("y.png"));
    // A value that is no text gives an empty name, not "42".
    EXPECT_EQ(FileHelper::getFileName(QVariant(42)), QString());
    EXPECT_EQ(FileHelper::getFileName(QVariant()), QString());
    EXPECT_EQ(FileHelper::getFileName(QFileInfo(QStringLiteral("/tmp/z.gif"))), QStringLiteral("z.gif"));
    // The name given with the picked file wins over the one in its path, q.pdf.
    EXPECT_EQ(FileHelper::getFileName(kx::FilePickInfo::createFromPlatformFile("/p/q.pdf", "shown.pdf", 3)),
              QStringLiteral("shown.pdf"));
}

TEST_F(FileHelperTest, HostileNamesLandAsPlainFilesInsideTheFolder)
{
    struct Case {
        QString name;
        // What the name becomes on disk. The empty name gives a name made of an id and .png here,
        // not the "file" that cleanFileName() returns for an empty text.
        QString saved;
    } cases[] = {
        {"../../x", "x"},
        {"CON", "_CON"},
        {"a\\b", "b"},
        {"evil.desktop", "evil.desktop"},
        {QString(300, QLatin1Char('n')) + ".pdf", QString(196, QLatin1Char('n')) + ".pdf"},
        {"", QStringLiteral("f0000000-0000-4000-8000-000000000001.png")},
    };
    const QByteArray pngBytes = kxtest::pngOf(Qt::blue, QSize(2, 2));
    const QString url = serverFile(fileId(1), pngBytes, QStringLiteral("x.png"), QStringLiteral("image/png"));
    const QString folder = QFileInfo(downloadsFolder()).absoluteFilePath();
    // The user's own folder: a saved file has the mode any new file there gets.
    QDir().mkpath(folder);
    // A plain new file shows which permissions the system gives here, so the test need not assume
    // a certain umask.
    QFile usual(QDir(folder).filePath(QStringLiteral("usual.txt")));
    ASSERT_TRUE(usual.open(QIODevice::WriteOnly));
    const QFile::Permissions usualMode = usual.permissions();
    // Removed again, so the folder holds nothing but the saved downloads.
    usual.remove();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Download d = download(url, c.name);
        ASSERT_TRUE(d.done) << d.failure.toStdString();
        EXPECT_EQ(QFileInfo(d.path).fileName(), c.saved);
        // The absolute folder is compared, so a name with ../ that got through would show up here.
        EXPECT_EQ(QFileInfo(d.path).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(d.path).isFile());
        // No execute bit for anyone, which matters most for evil.desktop, as it keeps its name.
        EXPECT_FALSE(QFileInfo(d.path).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        EXPECT_EQ(QFileInfo(d.path).permissions(), usualMode);
        // Cleared after each case, so that no later name counts as taken and gets a number.
        QFile::remove(d.path);
    }
    // Nothing outside the folder, nothing opened, no address in a name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    // Downloading saves a file but does not open it.
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(filesHolding(dir.path(), token), QStringList());
}

TEST_F(FileHelperTest, ATakenNameGetsANumberAndTheEarlierFileStays)
{
    const QString url = serverFile(fileId(1), "new bytes");
    const QString earlier = QDir(downloadsFolder()).filePath(QStringLiteral("report.pdf"));
    QDir().mkpath(downloadsFolder());
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();

    const Download d = download(url, QStringLiteral("report.pdf"));
    // The number goes before the extension, so the file type stays the same.
    EXPECT_EQ(QFileInfo(d.path).fileName(), QStringLiteral("report (1).pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));

    // A failed transfer keeps the earlier file and leaves no part behind.
    endpoints().downloadMode = {0, 0, 0, false, 3};
    // Asks for the same taken name again, so the failure happens where a number would have to be
    // chosen.
    const Download failed = download(serverFile(fileId(2), QByteArray(5000, 'q')), QStringLiteral("report.pdf"));
    EXPECT_FALSE(failed.done);
    EXPECT_EQ(failed.failure, QStringLiteral("Download failed"));
    EXPECT_FALSE(failed.failure.contains(token));
    // Exactly the two earlier files: neither a "report (2).pdf" nor a hidden part remains.
    EXPECT_EQ(QDir(downloadsFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"report (1).pdf", "report.pdf"}));
    endpoints().downloadMode = {404};
    EXPECT_EQ(download(serverFile(fileId(3), "x"), QStringLiteral("y.pdf")).failure,
              QStringLiteral("Download failed (404)"));
    EXPECT_EQ(log.filter(token), QStringList());
}

TEST_F(FileHelperTest, ProgressIsAPercentOfTheSizeOrTheReportedTotal)
{
    const QByteArray body(20000, 'b');
    // 20000 bytes in chunks of 5000 arrive in four steps.
    endpoints().downloadMode.chunkSize = 5000;
    endpoints().downloadMode.chunkDelayMs = 20;
    struct Case {
        const char *what;
        qint64 size;
        bool noLength;
        // The percent of the last report. A given size works even when the server sends no length,
        // the server's total serves when the size is 0, and with neither the value is -1.
        double last;
    } cases[] = {
        {"given size", 20000, true, 100},
        {"reported total", 0, false, 100},
        {"neither", 0, true, -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        endpoints().downloadMode.noLength = c.noLength;
        const Download d = download(serverFile(fileId(++n), body), QStringLiteral("p.bin"), c.size);
        ASSERT_TRUE(d.done);
        ASSERT_FALSE(d.progress.isEmpty());
        EXPECT_DOUBLE_EQ(d.progress.last(), c.last);
    }
    EXPECT_DOUBLE_EQ(FileHelper::downloadPercent(5, 0, -1), -1);
    // 5 of 10 bytes makes 50, although the total is unknown (-1), because the given size is
    // enough.
    EXPECT_DOUBLE_EQ(FileHelper::downloadPercent(5, 10, -1), 50);
}

TEST_F(FileHelperTest, WithoutStorageNoTokenAddressGoesToTheBrowser)
{
    // With storage denied, downloadFile() cannot save the file itself, and the address decides
    // what happens next.
    permissions->statuses[kx::DevicePermission::Storage] = kx::PermissionStatus::Denied;
    const Download withToken = download(serverFile(fileId(1), "x"), QStringLiteral("x.pdf"));
    // Ends as done with an empty path and no exception, so a caller has to look at the path before
    // using it.
    EXPECT_TRUE(withToken.done);
    EXPECT_TRUE(withToken.path.isEmpty());
    EXPECT_TRUE(launcher->launched.isEmpty());
    // The server was not asked either: the address with the token went nowhere.
    EXPECT_EQ(requestsFor(fileId(1)), 0);

    const Download plain = download(QStringLiteral("https://example.org/a.pdf"), QStringLiteral("a.pdf"));
    EXPECT_TRUE(plain.done);
    // An address without a token is handed to the launcher as it is.
    EXPECT_EQ(launcher->launched, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.pdf"))}));
}

TEST_F(FileHelperTest, OpeningGoesThroughTheGateAndShowsProgramsInTheirFolder)
{
    struct Case {
        const char *what;
        QString name;
        // In the ELF case the first byte stands in a literal of its own, because the E after it
        // would be read as one more hex digit. The lengths are given because a plain C string
        // would stop at the zero byte.
        QByteArray bytes;
        bool granted;
        // Unset when openFile() is expected to give no result at all.
        std::optional<OpenFileResult::Kind> result;
        bool launchedFile;
        bool launchedFolder;
    } cases[] = {
        {"document", "report.pdf", "%PDF-1.4\n", true, OpenFileResult::Kind::Done, true, false},
        {"launcher", "evil.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", true, OpenFileResult::Kind::ShownFolder, false,
         true},
        {"script", "run.sh", "#!/bin/sh\necho\n", true, OpenFileResult::Kind::ShownFolder, false, true},
        {"program named as a document", "paper.pdf",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7)
             + QByteArray(9, '\0') + QByteArray("\x02\x00", 2) + QByteArray(100, '\0'),
         true, OpenFileResult::Kind::ShownFolder, false, true},
        {"missing", "", "", true, OpenFileResult::Kind::Error, false, false},
        {"document without the permission", "notes.txt", "hello", false, std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        launcher->launched.clear();
        permissions->statuses[kx::DevicePermission::Storage] =
            c.granted ? kx::PermissionStatus::Granted : kx::PermissionStatus::Denied;
        // The case without a name takes a path where no file was made.
        const QString path = c.name.isEmpty() ? dir.filePath(QStringLiteral("none.pdf")) : localFile(c.name, c.bytes);
        const auto result = open(path);
        // Fatal, so that c.result below is read just when both sides hold a value.
        ASSERT_EQ(result.has_value(), c.result.has_value());
        if (result) {
            EXPECT_EQ(int(result->kind), int(*c.result));
        }
        // For a missing file both flags are false, and the empty list then demands that nothing
        // was launched.
        QList<QUrl> expected;
        if (c.launchedFile) expected << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        // The folder that holds the file, not the file itself.
        if (c.launchedFolder) expected << QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        EXPECT_EQ(launcher->launched, expected);
    }
}

} // namespace
