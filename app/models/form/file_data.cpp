/*
 * Brings files named in a message and files just picked into one type, so a list can hold both.
 * decode finds the list in a message and hands each map to fromJson, while picks come in through
 * fromFilePickInfo.
 */
#include "models/form/file_data.h"

#include "helpers/file_helper.h"
#include "providers/api/file_api.h"

namespace kx {

FileData FileData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    const Json *id = json::find(map, "FileID");
    if (!id || !id->is_string()) throw JsonTypeError("FileID", "string", id ? *id : Json());
    FileData file;
    file.fileID = qs(id->get_ref<const std::string &>());
    file.fileName = json::readString(map, "FileName");
    file.fileType = json::readString(map, "FileType", QStringLiteral("file"));
    file.fileSize = json::readInt(map, "FileSize");
    return file;
}

QList<FileData> FileData::decode(const Json &message)
{
    QList<FileData> out;
    // Order matters, since the loop stops at the first key that holds a value: {"Files": [],
    // "Photo": {...}} gives an empty list.
    for (const char *key : {"Files", "Photos", "File", "Photo"}) {
        const Json *value = json::find(message, key);
        if (!value) continue;
        if (value->is_object()) {
            out.append(fromJson(*value));
        } else if (value->is_array()) {
            // A map without a text "FileID" is not skipped: fromJson throws and the whole decode
            // fails.
            for (const Json &entry : *value)
                if (entry.is_object()) out.append(fromJson(entry));
        }
        break;
    }
    return out;
}

FileData FileData::fromFilePickInfo(const FilePickInfo &pick)
{
    FileData file;
    file.fileID = pick.fileModel ? pick.fileModel->fileID : QString();
    file.fileName = pick.name;
    // Overrides the member default "file", so a pick has no type until one is set.
    file.fileType.clear();
    file.fileSize = pick.size;
    file.localPick = pick;
    file.isNewPick = true;
    return file;
}

Json FileData::toJson() const
{
    Json out = Json::object();
    out["FileID"] = ss(fileID);
    out["FileName"] = ss(fileName);
    out["FileType"] = ss(fileType);
    out["FileSize"] = fileSize;
    return out;
}

QString FileData::toString() const { return json::dump(toJson()); }

QString FileData::getFileUrl() const
{
    if (fileID.isEmpty()) return {};
    return FileAPI::instance().getFileUrl(fileID, QStringLiteral("256"));
}

// Goes by the name, not by fileType, so it also works for a pick, whose type is empty.
bool FileData::isPhoto() const { return FileHelper::isImage(fileName); }

} // namespace kx
