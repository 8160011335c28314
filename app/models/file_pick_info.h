#pragma once
// One picked file: the unit every upload takes.
#include "models/file_model.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <optional>

namespace kx {

class FilePickInfo {
public:
    std::optional<QByteArray> bytes; // read whole for camera and cropped pictures
    QString path;                    // empty for a file already on the server
    QString name;
    qint64 size = 0;
    std::optional<QFileInfo> file;
    std::optional<FileModel> fileModel; // set when the pick is a file already on the server

    static FilePickInfo createFromFile(const QString &path);
    static FilePickInfo createFromCropFile(const QString &croppedPath);
    static FilePickInfo createFromPlatformFile(const QString &path, const QString &name, qint64 size);
    static FilePickInfo createFromFileModel(const FileModel &model);

    bool isPhoto() const;
    // The name's extension without any "." ("pdf" for report.pdf, "" without one).
    QString fileExtension() const;
};

} // namespace kx
