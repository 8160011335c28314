#pragma once
// One HTTP download streamed into a file, shared by the file cache and the
// Downloads folder. The address may carry the sign-in token: it goes into the
// request only, and never to another host through a redirect (one there is
// fetched without it); failures are described by a fixed text or the status
// code, never by the network layer's own text (which quotes the address).
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QIODevice;

namespace kx {

struct FileTransferResult {
    bool ok = false;
    int status = 0;             // HTTP status; 0 when none came
    bool writeFailed = false;   // the disk refused the bytes (full, no rights)
    bool tooLarge = false;      // more than the limit
    bool socketFailure = false; // the connection failed, closed early or went silent
    qint64 received = 0;
    QString contentType; // as the server named it

    // "Download failed (404)", "Cannot save the file" ... translated; "" when ok.
    QString failureText() const;
};

// Largest file fetched; a larger one fails.
inline constexpr qint64 kMaxDownloadBytes = 512LL * 1024 * 1024;
// Seconds without a received byte after which a transfer fails.
inline constexpr int kTransferTimeoutMs = 30000;

// GET `url` into `out` (opened by the caller, not committed; a file is
// flushed at the end). `onProgress` gets the bytes received and the total, -1
// while unknown. On failure the reply is aborted and `out` is left to the
// caller to cancel.
QCoro::Task<FileTransferResult> transferToFile(QNetworkAccessManager &network, QUrl url, QIODevice &out,
                                               std::function<void(qint64, qint64)> onProgress);

// Aborts every running reply of `network` and delivers their ends now (an
// aborted reply may report it on the next turn): what awaits them resumes
// before the caller goes on, e.g. to destroy what they belong to.
void endReplies(QNetworkAccessManager &network);

} // namespace kx
