/*
 * Checks how files are told apart by the ending of their name, how a stored file entry is written
 * as JSON, and how a picked file is described. The kind tests in FileHelper work on names alone,
 * and the FileType of an entry agrees with them. FilePickInfo has one factory for each source, and
 * the sources differ in what they fill: content and file handle for a local path, or the stored
 * entry for one already on the server.
 */
#include "helpers/file_helper.h"
#include "models/file_model.h"
#include "models/file_pick_info.h"
#include "models_test_util.h"

#include <QTemporaryDir>

using namespace kx;

namespace {

class FilesTest : public kxtest::ModelsTest {};

// Leaves parentID unset, so a test that needs an owner sets it itself.
FileModel fileAt(const QString &path)
{
    FileModel f;
    f.fileID = "f-1";
    f.filePath = path;
    f.size = 1536;
    f.createdDate = 1;
    f.modifiedDate = 2;
    return f;
}

} // namespace

TEST_F(FilesTest, FileKinds)
{
    struct Case {
        std::optional<QString> name;
        bool image, video;
    };
    // Only the last ending counts, in either case, and a bare "png" has none. A MOV is both image
    // and video, so the two answers do not exclude each other.
    const Case cases[] = {
        {std::nullopt, false, false},       {QString(""), false, false},      {QString("a.JPG"), true, false},
        {QString("a.jpeg"), true, false},   {QString("a.heic"), true, false}, {QString("clip.MOV"), true, true},
        {QString("clip.mp4"), false, true}, {QString("x.mkv"), false, true},  {QString("a.png.txt"), false, false},
        {QString("png"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>").toStdString());
        EXPECT_EQ(FileHelper::isImage(c.name), c.image);
        EXPECT_EQ(FileHelper::isVideo(c.name), c.video);
    }
}

TEST_F(FilesTest, FileEntries)
{
    FileModel f = fileAt("docs/2024/Holiday.PNG");
    f.parentID = "b-1";
    EXPECT_EQ(f.getFileName(), "Holiday.PNG");
    EXPECT_EQ(json::dump(f.toFileDataJson()),
              R"({"FileType":"photo","FileID":"f-1","FileName":"Holiday.PNG","FileSize":1536})");
    EXPECT_EQ(f.fileID + "|" + f.toString(), "f-1|f-1, docs/2024/Holiday.PNG, 1536, 1, 2"); // no owner
    EXPECT_EQ(
        json::dump(f.toJson()),
        R"({"FileID":"f-1","FilePath":"docs/2024/Holiday.PNG","Size":1536,"CreatedDate":1,"ModifiedDate":2,"ParentID":"b-1"})");
    // Without an owner the key stays in the map as null.
    f.parentID.reset();
    EXPECT_EQ(f.toJson().at("ParentID"), nullptr);
    // Backslashes separate folders too. The type is "photo" for a clip because a mov name also
    // passes as an image.
    EXPECT_EQ(json::dump(fileAt("C:\\Users\\m\\clip.mov").toFileDataJson()),
              R"({"FileType":"photo","FileID":"f-1","FileName":"clip.mov","FileSize":1536})");
    EXPECT_EQ(fileAt("report.pdf").toFileDataJson().at("FileType"), "file");
    EXPECT_EQ(fileAt("report.pdf").getSizeFormatted(), FileHelper::fileSize(1536));
    EXPECT_FALSE(fileAt("report.pdf").getDateFormatted().isEmpty());
}

TEST_F(FilesTest, PickedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Cropped.Photo.JPG");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("12345");
    // Closing flushes the five bytes to disk, so the factory below finds the whole content.
    out.close();

    const FilePickInfo local = FilePickInfo::createFromFile(path);
    EXPECT_EQ(local.name, "Cropped.Photo.JPG");
    EXPECT_EQ(local.size, 5);
    EXPECT_EQ(local.bytes, QByteArray("12345"));
    EXPECT_TRUE(local.file && local.file->exists());
    EXPECT_TRUE(local.isPhoto());
    EXPECT_EQ(local.fileExtension(), "JPG");
    EXPECT_EQ(FilePickInfo::createFromCropFile(path).bytes, QByteArray("12345"));

    const FilePickInfo picked = FilePickInfo::createFromPlatformFile(path, "shown.pdf", 5);
    // The content is not loaded for a platform file; the caller gets the path and reads it when
    // needed.
    EXPECT_FALSE(picked.bytes);
    EXPECT_EQ(picked.path, path);
    // The given name decides, not the path: "shown.pdf" wins although the path ends in JPG.
    EXPECT_FALSE(picked.isPhoto());
    EXPECT_EQ(picked.fileExtension(), "pdf");

    const FilePickInfo server = FilePickInfo::createFromFileModel(fileAt("docs/notes"));
    EXPECT_EQ(server.path, "");
    EXPECT_EQ(server.name, "notes");
    EXPECT_EQ(server.size, 1536);
    EXPECT_FALSE(server.file || server.bytes);
    // Stops the test here if the entry is absent, since the next line dereferences it.
    ASSERT_TRUE(server.fileModel);
    EXPECT_EQ(server.fileModel->fileID, "f-1");
    EXPECT_EQ(server.fileExtension(), "");
}
