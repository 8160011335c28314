#pragma once
// File functions every screen handling files uses: the kind of a file by its
// name, the name of any file-like value, sizes as screens show them, opening
// local files through the launcher gate, the video player, and downloads
// into the user's Downloads folder. Holds no state.
#include "platform/kx_exception.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QFileInfo;
class QWidget;

namespace kx {

class FilePickInfo;

// What opening a local file came to.
// A download that failed because its connection did (refused, cut or silent).
class DownloadSocketError : public KxException {
public:
    using KxException::KxException;
};

struct OpenFileResult {
    enum class Kind {
        Done,        // handed to the system's program for its kind
        ShownFolder, // a program or script: its folder was shown instead
        Error,       // `message` says why
    };
    Kind kind = Kind::Done;
    QString message;
};

class FileHelper {
public:
    // "512 B", "1 KB", "1.50 MB" ...: two decimals unless the size is a whole
    // number of its unit.
    static QString fileSize(qint64 bytes);

    // By the lower-cased ending: ".jpg", ".gif", ".png", ".jpeg", ".heic" or
    // ".mov" (a video ending counts as an image here). False for none or "".
    static bool isImage(const std::optional<QString> &path);
    // ".mp4", ".mov", ".wmv", ".flv", ".mkv" or ".avi". False for none or "".
    static bool isVideo(const std::optional<QString> &name);

    // The file name of a picked file, a local file, or the
    // last component of a path held in a text (either separator); "" for
    // anything else.
    static QString getFileName(const FilePickInfo &pick);
    static QString getFileName(const QFileInfo &file);
    static QString getFileName(const QString &path);
    static QString getFileName(const QVariant &value);

    // --- names from outside -------------------------------------------
    // A server-given file name reduced to a plain base name: no folders, no
    // leading dots, no characters a file system refuses, no device names,
    // at most 200 characters; "file" when nothing is left.
    static QString cleanFileName(const QString &name);
    // Whether a name asks for more than a plain document (folders, leading
    // dots, control characters, a program's ending): such files are not opened.
    static bool isHostileFileName(const QString &name);
    // `name` cleaned, in `folder`, as "name (n).ext" when taken; empty when
    // the result would not lie inside the folder.
    static QString uniqueFilePath(const QString &folder, const QString &name);

    // --- opening --------------------------------------------------------
    // After the storage permission: hands the file to the launcher gate;
    // a program or script has its folder shown instead. Without the
    // permission the gate is still used for an existing file, and the
    // result is none; a missing file gives none.
    static QCoro::Task<std::optional<OpenFileResult>> openFile(QString path);
    // The video player route "video_player" for a server file; returns at once.
    static void openVideoFile(QWidget *context, const QString &title, const QString &fileId);

    // --- downloads ------------------------------------------------------
    // Percent of a transfer: `received` of `size`, else of `total`; negative
    // while neither is known.
    static double downloadPercent(qint64 received, qint64 size, qint64 total);
    // Where downloads go: the system's Downloads folder, else the temporary
    // folder; tests set their own (empty: the system's again).
    static QString downloadsFolder();
    static void setDownloadsFolder(const QString &folder);

    // Downloads `url` into the Downloads folder under `fileName` (cleaned and
    // made unique; without one the FileID of the address and the detected
    // extension). Progress goes to `onProgress` as a percent, negative while
    // the total is unknown; `onDone` gets the saved path. The file is never
    // opened here: opening is the user's next action. A failed transfer
    // throws KxException with a fixed text or the status code (a
    // DownloadSocketError when the connection failed) and leaves no partial
    // file; neither callback is called then. Without the storage
    // permission an address carrying no secret goes to the browser and
    // `onDone` gets "".
    static QCoro::Task<> downloadFile(QString url, QString fileName, qint64 size,
                                      std::function<void(double)> onProgress,
                                      std::function<void(const QString &)> onDone);
};

} // namespace kx
