/*
 * Makes a pick from a local path, from details the caller supplies or from a server file. Content
 * is loaded just where createFromFile runs; the other ways leave bytes unset.
 */
#include "models/file_pick_info.h"

#include "helpers/file_helper.h"

#include <QFile>

namespace kx {

FilePickInfo FilePickInfo::createFromFile(const QString &path)
{
    FilePickInfo p;
    p.path = path;
    p.file = QFileInfo(path);
    p.name = p.file->fileName();
    p.size = p.file->size();
    QFile f(path);
    // A file that can't be opened leaves bytes unset, while an empty file gives an empty array.
    if (f.open(QIODevice::ReadOnly)) p.bytes = f.readAll();
    return p;
}

FilePickInfo FilePickInfo::createFromCropFile(const QString &croppedPath) { return createFromFile(croppedPath); }

FilePickInfo FilePickInfo::createFromPlatformFile(const QString &path, const QString &name, qint64 size)
{
    FilePickInfo p;
    p.path = path;
    p.name = name;
    p.size = size;
    p.file = QFileInfo(path);
    return p;
}

FilePickInfo FilePickInfo::createFromFileModel(const FileModel &model)
{
    FilePickInfo p;
    p.name = model.getFileName();
    p.size = model.size;
    p.fileModel = model;
    return p;
}

bool FilePickInfo::isPhoto() const { return FileHelper::isImage(name); }

QString FilePickInfo::fileExtension() const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "report.pdf" has its last dot at 6 and gives "pdf"; ".profile" has it at 0 and gives "".
    if (dot <= 0) return {}; // no extension (a leading dot starts a hidden name)
    return name.mid(dot + 1).remove(QLatin1Char('.'));
}

} // namespace kx
