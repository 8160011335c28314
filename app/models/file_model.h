#pragma once
// A file that belongs to an object (its files panel, the recent files).
#include "platform/json_fwd.h"

#include <QString>
#include <optional>

namespace kx {

class FileModel {
public:
    QString fileID;
    QString filePath;
    qint64 size = 0;
    qint64 createdDate = 0;
    qint64 modifiedDate = 0;
    std::optional<QString> parentID;

    Json toJson() const;
    // Id, path, size and both dates joined with ", " (the owner is left out).
    QString toString() const;
    QString getFileName() const; // last component of the path
    bool isPhoto() const;
    QString getSizeFormatted() const;
    QString getDateFormatted() const; // the change time, local
    // The file entry of a files message.
    Json toFileDataJson() const;
};

} // namespace kx
