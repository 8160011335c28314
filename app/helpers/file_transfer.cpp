#include "helpers/file_transfer.h"

#include "locale/kx_localization.h"
#include "providers/api/api_provider.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

namespace kx {

QString FileTransferResult::failureText() const
{
    if (ok) return {};
    if (writeFailed) return KxLocalization::transGlobal(QStringLiteral("Cannot save the file"));
    if (tooLarge) return KxLocalization::transGlobal(QStringLiteral("The file is too large"));
    const QString text = KxLocalization::transGlobal(QStringLiteral("Download failed"));
    if (status != 0 && (status < 200 || status > 299)) return text + QStringLiteral(" (%1)").arg(status);
    return text;
}

QCoro::Task<FileTransferResult> transferToFile(QNetworkAccessManager &network, QUrl url, QSaveFile &out,
                                               std::function<void(qint64, qint64)> onProgress)
{
    FileTransferResult result;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network.get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) {
        r->disconnect();
        r->deleteLater();
    });
    auto drain = [&] {
        if (!reply || result.writeFailed || result.tooLarge) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && (status < 200 || status > 299)) return; // an error page is not the file
        const QByteArray chunk = reply->readAll();
        if (result.received + chunk.size() > kMaxDownloadBytes) {
            result.tooLarge = true;
            reply->abort();
            return;
        }
        if (out.write(chunk) != chunk.size()) {
            result.writeFailed = true;
            reply->abort();
            return;
        }
        result.received += chunk.size();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64, qint64 total) {
        if (onProgress && !result.writeFailed && !result.tooLarge) onProgress(result.received, total > 0 ? total : -1);
    });
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply) co_return result;
    drain();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QNetworkReply::NetworkError error = reply->error();
    result.socketFailure = !result.writeFailed && !result.tooLarge
                           && (APIProvider::isSocketFailure(error) || error == QNetworkReply::OperationCanceledError);
    result.ok = reply->error() == QNetworkReply::NoError && result.status >= 200 && result.status <= 299
                && !result.writeFailed && !result.tooLarge;
    if (result.ok && !out.flush()) {
        result.writeFailed = true;
        result.ok = false;
    }
    // The last report holds every byte, whatever order the signals came in.
    if (result.ok && onProgress) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        onProgress(result.received, length.isValid() ? length.toLongLong() : -1);
    }
    co_return result;
}

void endReplies(QNetworkAccessManager &network)
{
    const QList<QNetworkReply *> replies = network.findChildren<QNetworkReply *>();
    const QList<QPointer<QNetworkReply>> held(replies.begin(), replies.end());
    for (const QPointer<QNetworkReply> &reply : held) {
        if (reply) reply->abort();
        if (reply) QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
}

} // namespace kx
