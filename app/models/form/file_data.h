#pragma once
// One file of a files or photos message, or of a file or photo answer: what
// the server holds, plus what an edit of the attachments keeps in memory.
#include "models/file_pick_info.h"
#include "platform/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace kx {

class FileData {
public:
    QString fileID; // empty for a local pick without a server file
    QString fileName;
    QString fileType = QStringLiteral("file"); // "file" or "photo"; empty for a local pick
    qint64 fileSize = 0;
    // In memory only, never written.
    std::optional<FilePickInfo> localPick;
    bool deleted = false;
    bool isNewPick = false;

    // "FileID" must be text (JsonTypeError otherwise, or when missing).
    static FileData fromJson(const Json &map);
    // The first non-null of "Files", "Photos", "File", "Photo"; one map counts
    // as a list of one; entries that are not maps are skipped.
    static QList<FileData> decode(const Json &message);
    static FileData fromFilePickInfo(const FilePickInfo &pick);

    Json toJson() const;
    QString toString() const;
    QString getFileUrl() const; // empty without a file id
    bool isPhoto() const;
};

} // namespace kx
