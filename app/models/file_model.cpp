/*
 * Derives what is shown or sent for a file record from its stored fields. The name and the photo
 * test both start from the path, and toFileDataJson uses them to make the kind of entry that
 * FileData::fromJson reads.
 */
#include "models/file_model.h"

#include "helpers/file_helper.h"
#include "helpers/string_helper.h"
#include "models/model_json.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kx {

Json FileModel::toJson() const
{
    Json j = Json::object();
    j["FileID"] = ss(fileID);
    j["FilePath"] = ss(filePath);
    j["Size"] = size;
    j["CreatedDate"] = createdDate;
    j["ModifiedDate"] = modifiedDate;
    j["ParentID"] = modeljson::toJson(parentID);
    return j;
}

QString FileModel::toString() const
{
    return QStringList{fileID, filePath, QString::number(size), QString::number(createdDate),
                       QString::number(modifiedDate)}
        .join(QStringLiteral(", "));
}

QString FileModel::getFileName() const
{
    // Paths from a Windows client use backslashes.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // The split keeps empty parts, so the list has at least one element and last() is valid even
    // for an empty path. "C:\docs\a.pdf" gives "a.pdf"; a path ending in a separator gives an
    // empty name.
    return filePath.split(separators).last();
}

bool FileModel::isPhoto() const { return FileHelper::isImage(filePath); }

QString FileModel::getSizeFormatted() const { return FileHelper::fileSize(size); }

QString FileModel::getDateFormatted() const
{
    return StringHelper::formatDateTime(QDateTime::fromMSecsSinceEpoch(modifiedDate));
}

Json FileModel::toFileDataJson() const
{
    Json j = Json::object();
    j["FileType"] = isPhoto() ? "photo" : "file";
    j["FileID"] = ss(fileID);
    j["FileName"] = ss(getFileName());
    j["FileSize"] = size;
    return j;
}

} // namespace kx
