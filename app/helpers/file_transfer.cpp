/*
 * Streams a web address into a device and tells the outcome in a FileTransferResult. In
 * transferToFile one pass of the loop is one request: arriving data is drained into the device
 * while the coroutine waits, then the rest is drained and the flags are worked out. When the
 * address holds secrets, redirects pass through redirectStep, which can let them go on, ask for a
 * second pass with a stripped address, or refuse. endReplies aborts a manager's replies, which
 * ends the transfers waiting on them.
 */
#include "helpers/file_transfer.h"

#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "providers/api/api_provider.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QFileDevice>
#include <QUrlQuery>
#include <optional>

namespace kx {

QString FileTransferResult::failureText() const
{
    if (ok) return {};
    // The local causes come first: a transfer stopped by the size limit may well have had status
    // 200.
    if (writeFailed) return KxLocalization::transGlobal(QStringLiteral("Cannot save the file"));
    if (tooLarge) return KxLocalization::transGlobal(QStringLiteral("The file is too large"));
    const QString text = KxLocalization::transGlobal(QStringLiteral("Download failed"));
    // A connection cut after a 200 gets the plain text, while a 404 gives "Download failed (404)".
    if (status != 0 && (status < 200 || status > 299)) return text + QStringLiteral(" (%1)").arg(status);
    return text;
}

namespace {

// The values of the secret query items (the sign-in token) of `url`.
QStringList secretsOf(const QUrl &url)
{
    QStringList out;
    // Empty values are left out because any text contains "", and holdsSecret would then match
    // every address.
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (Utils::isSecretKey(key) && !value.isEmpty()) out << value;
    return out;
}

int defaultPort(const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool holdsSecret(const QUrl &url, const QStringList &secrets)
{
    // The decoded parts are searched as well, so a secret is also found where it is written
    // percent-encoded.
    const QString text = url.toString(QUrl::FullyEncoded) + url.userName(QUrl::FullyDecoded)
                         + url.password(QUrl::FullyDecoded) + url.path(QUrl::FullyDecoded)
                         + url.query(QUrl::FullyDecoded) + url.fragment(QUrl::FullyDecoded);
    for (const QString &secret : secrets)
        if (text.contains(secret)) return true;
    return false;
}

// What a download that carries secrets does with a redirect to `to`.
struct RedirectStep {
    enum class Kind { Follow, Readdress, Refuse };
    Kind kind = Kind::Refuse;
    QUrl address; // Readdress: `to` without the secrets
};

// On the host the secrets were sent to a redirect is followed; to another
// host, as it is when it holds none of them, else re-addressed without the
// query items that hold them, else (a secret elsewhere in it) refused. Never
// from https to http, never to another scheme.
RedirectStep redirectStep(const QUrl &home, const QStringList &secrets, const QUrl &to)
{
    using Kind = RedirectStep::Kind;
    const bool web = to.scheme() == QLatin1String("https")
                     || (to.scheme() == QLatin1String("http") && home.scheme() == QLatin1String("http"));
    if (!web || to.host().isEmpty()) return {Kind::Refuse, {}};
    // Scheme and port count too: a redirect from http to https on the same host is a change of
    // origin, so a secret in its query is taken out.
    if (sameOrigin(home, to)) return {Kind::Follow, {}};
    if (!holdsSecret(to, secrets)) return {Kind::Follow, {}};
    // The other items keep their encoding as sent (signed addresses depend on it).
    QStringList kept;
    for (const QString &item : to.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Compared by value, not key: with the secret "abc", "x=abc&sig=1%2F2" keeps only
        // "sig=1%2F2".
        if (!secrets.contains(QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 1).toLatin1()))) kept << item;
    }
    QUrl address = to;
    if (kept.isEmpty())
        address.setQuery(QString());
    else
        address.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    // Catches a secret in the path or inside a longer value, such as "x=1abc", which the exact
    // comparison above lets through.
    if (!address.isValid() || holdsSecret(address, secrets)) return {Kind::Refuse, {}};
    return {Kind::Readdress, address};
}

} // namespace

QCoro::Task<FileTransferResult> transferToFile(QNetworkAccessManager &network, QUrl url, QIODevice &out,
                                               std::function<void(qint64, qint64)> onProgress)
{
    // The address may carry the sign-in token; it stays with the host it was
    // meant for (redirectStep). A download is re-addressed at most once.
    const QUrl home = url;
    // Taken from the first address and kept for the second pass, so redirects of the stripped
    // address are still checked for the secrets.
    const QStringList secrets = secretsOf(url);
    for (int readdressed = 0;; ++readdressed) {
        FileTransferResult result;
        std::optional<QUrl> next;
        bool refused = false;
        QNetworkRequest request(url);
        request.setTransferTimeout(kTransferTimeoutMs);
        // With secrets, Qt waits at each redirect until redirectAllowed is emitted; without them
        // it follows by itself, but never from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             secrets.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                               : QNetworkRequest::UserVerifiedRedirectPolicy);
        QPointer<QNetworkReply> reply = network.get(request);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) {
            r->disconnect();
            r->deleteLater();
        });
        if (!secrets.isEmpty()) {
            QObject::connect(reply, &QNetworkReply::redirected, reply, [&, r = reply.data()](const QUrl &to) {
                const RedirectStep step = redirectStep(home, secrets, r->url().resolved(to));
                if (step.kind == RedirectStep::Kind::Follow) {
                    Q_EMIT r->redirectAllowed();
                    return;
                }
                if (step.kind == RedirectStep::Kind::Readdress && readdressed == 0)
                    next = step.address;
                else
                    refused = true;
                // The outcome must be set before this: abort ends the reply, and the code after
                // the wait reads next and refused.
                r->abort();
            });
        }
        auto drain = [&] {
            if (!reply || result.writeFailed || result.tooLarge) return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 0 && (status < 200 || status > 299)) return; // an error page is not the file
            const QByteArray chunk = reply->readAll();
            // Checked before writing, so the device never receives more than the limit from one
            // pass.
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
            // Reports the bytes written to the device, not Qt's own count, so progress does not
            // run ahead of what is stored.
            if (onProgress && !result.writeFailed && !result.tooLarge)
                onProgress(result.received, total > 0 ? total : -1);
        });
        co_await qCoro(reply.data()).waitForFinished();
        if (!reply) co_return result;
        // Handled before the final drain and the status, which would describe the abandoned
        // redirect and not the file.
        if (next) {
            url = *next;
            continue;
        }
        drain();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const QNetworkReply::NetworkError error = reply->error();
        // A timeout ends as OperationCanceledError, but so do the aborts above; the flags keep
        // those from counting as a lost connection.
        result.socketFailure =
            !result.writeFailed && !result.tooLarge && !refused
            && (APIProvider::isSocketFailure(error) || error == QNetworkReply::OperationCanceledError);
        result.ok = reply->error() == QNetworkReply::NoError && result.status >= 200 && result.status <= 299
                    && !result.writeFailed && !result.tooLarge && !refused;
        auto *file = qobject_cast<QFileDevice *>(&out);
        // A file device buffers, so a full disk may show up only when flushing.
        if (result.ok && file && !file->flush()) {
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
}

void endReplies(QNetworkAccessManager &network)
{
    const QList<QNetworkReply *> replies = network.findChildren<QNetworkReply *>();
    // Handlers run by an abort can delete replies, this one included, so guarded pointers are kept
    // and tested again after it.
    const QList<QPointer<QNetworkReply>> held(replies.begin(), replies.end());
    for (const QPointer<QNetworkReply> &reply : held) {
        if (reply) reply->abort();
        // Delivers calls queued for the reply now instead of on a later turn of the event loop.
        if (reply) QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
}

} // namespace kx
