#pragma once
// The file side of the cloud server: the addresses files, images and videos
// are fetched from, the multipart upload of a picked file, and the user's
// list of uploaded files and their deletion (posted directly, outside the
// request layer). One process-wide instance; it holds no state.
#include "providers/api/api_provider.h"

#include <QSize>
#include <QStringList>
#include <optional>

namespace kx {

class FilePickInfo;

// Where an upload belongs. Chat files carry the conversation and receiver,
// avatars of conversations the conversation, avatars and banners of objects
// the object; sign-up avatars, new groups and shared content none.
struct UploadOptions {
    QString conversationID;
    QString receiverID;
    QString objectID;
    bool ignoreLocalPath = false; // FileLocalPath "" in the result
};

class FileAPI : public APIProvider {
public:
    static FileAPI &instance();

    // --- addresses -------------------------------------------------------
    // Each value is percent-encoded, so an id can never add or replace a
    // query key; a missing value is written as the letters null. The token
    // travels in the query: never log these addresses or hand them to
    // another program.
    QString getFileUrl(const QString &fileId, const QString &zoom = QStringLiteral("Medium"),
                       const std::optional<QString> &version = std::nullopt,
                       const std::optional<QString> &objectID = std::nullopt) const;
    QString getImageUrl(const QString &fileId, const std::optional<QString> &profileItemId,
                        const QString &zoom = QStringLiteral("256")) const;
    QString getFileUrl4Download(const QString &fileId) const;
    QString getVideoUrl(const QString &fileId) const;
    QString getFileSharedImageUrl(const QString &fileId, const QString &objectId, const QString &zoom) const;
    QString getDynamicFileShareImageUrl(const QString &objectId, const QString &referer, const QString &zoom) const;
    // The multipart upload address (token under "t").
    QString getUploadUrl(const UploadOptions &options) const;

    // --- uploads ---------------------------------------------------------
    // The upload result {FileType, FileID, FileName, FileSize, FileLocalPath},
    // or null when the upload failed: nothing to send, an unreadable file, a
    // lost connection, an answer that is not 2xx or carries no "FileID". A
    // pick of a file already on the server answers at once, without a
    // request and without FileLocalPath. Never throws.
    QCoro::Task<Json> uploadFile(FilePickInfo pick, UploadOptions options = {});
    // A plain local file, as the WebSocket channel re-uploads the files of a
    // queued files message: always FileType "file", never recompressed.
    QCoro::Task<Json> uploadLocalFile(QString path, UploadOptions options = {});

    // Photo recompression by the server setting ImageCompress: the target
    // size, or none when the setting leaves photos as they are (nothing is
    // decoded then); and the percentage a photo of `photo` pixels is scaled
    // to, 0 when it is sent unchanged.
    static std::optional<QSize> recompressTarget(const Json &imageCompress);
    static double recompressPercentage(QSize target, QSize photo);

    // --- direct requests -------------------------------------------------
    // One page of 50 uploaded files ("Documents"). Never throws.
    QCoro::Task<APIResult> getListFileRequest(int skip);
    // Deletes uploaded files; an empty 2xx answer is a success. Never throws.
    QCoro::Task<APIResult> deleteFileRequest(QStringList fileIds);
};

} // namespace kx
