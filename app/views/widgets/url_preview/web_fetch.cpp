/*
 * Fetches one web address into memory under limits on target, size, time and redirects.
 * WebFetch::get loops over hops: isAllowed checks the scheme and resolves the host, one request
 * goes out through the shared network manager, and a redirect answer feeds the next pass, so each
 * target goes through the check before its request. The exempted local host and port and the
 * manager are function-local statics shared by all fetches; the body and its size flag belong to a
 * single hop and are shared with that reply's signal handlers.
 */
#include "views/widgets/url_preview/web_fetch.h"

#include "helpers/file_transfer.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace kx {

namespace {

struct AllowedLocal {
    QString host;
    int port = -1;
};
AllowedLocal &allowedLocal()
{
    static AllowedLocal allowed;
    return allowed;
}

// Keeps nothing and sends nothing.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The manager is created on first use as a child of qApp, so the application object must exist by
// then. Redirects are manual because Qt would otherwise follow them without isAllowed seeing the
// new target.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager *nam = [] {
        auto *n = new QNetworkAccessManager(qApp);
        n->setCookieJar(new NoCookies(n));
        n->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return n;
    }();
    return *nam;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()
           && url.userInfo().isEmpty();
}

int effectivePort(const QUrl &url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); }

QList<QHostAddress> oneAddress(const QHostAddress &a) { return QList<QHostAddress>() << a; }
QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// An address literal is returned without a lookup. A failed lookup and one that outlasts the limit
// both give an empty list, which isAllowed treats as a refusal.
QCoro::Task<QList<QHostAddress>> resolve(QString host)
{
    QHostAddress literal;
    if (literal.setAddress(host)) co_return oneAddress(literal);
    auto lookup = std::make_unique<detail::HostLookup>();
    detail::HostLookup *raw = lookup.get();
    // The lookup object is the context of the callback, so when the coroutine frame destroys it
    // after a timeout, a late answer is dropped rather than run on a dead pointer.
    QHostInfo::lookupHost(host, raw, [raw](const QHostInfo &info) {
        Q_EMIT raw->done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
    const auto found =
        co_await qCoro(raw, &detail::HostLookup::done, std::chrono::milliseconds(WebFetch::kTimeLimitMs));
    if (!found) co_return QList<QHostAddress>();
    co_return *found;
}

} // namespace

bool WebFetch::isPublicAddress(const QHostAddress &given)
{
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isMulticast()
        || address.isBroadcast() || address.isUniqueLocalUnicast() || address.isSiteLocal())
        return false;
    static const std::pair<QHostAddress, int> kLocal[] = {
        {QHostAddress(QStringLiteral("0.0.0.0")), 8},      {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("100.64.0.0")), 10},  {QHostAddress(QStringLiteral("127.0.0.0")), 8},
        {QHostAddress(QStringLiteral("169.254.0.0")), 16}, {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.0.0.0")), 24},   {QHostAddress(QStringLiteral("192.168.0.0")), 16},
        {QHostAddress(QStringLiteral("198.18.0.0")), 15},  {QHostAddress(QStringLiteral("224.0.0.0")), 3},
        {QHostAddress(QStringLiteral("::")), 128},         {QHostAddress(QStringLiteral("64:ff9b::")), 96},
    };
    for (const auto &[net, bits] : kLocal) {
        if (address.isInSubnet(net, bits)) return false;
    }
    return true;
}

QCoro::Task<bool> WebFetch::isAllowed(QUrl url)
{
    if (!isWebScheme(url)) co_return false;
    const AllowedLocal &allowed = allowedLocal();
    if (!allowed.host.isEmpty() && url.host() == allowed.host && effectivePort(url) == allowed.port) co_return true;
    const QString host = url.host();
    const QList<QHostAddress> addresses = co_await resolve(host);
    if (addresses.isEmpty()) co_return false;
    // One non-public address refuses the host, even when its other addresses are public.
    for (const QHostAddress &a : addresses) {
        if (!isPublicAddress(a)) co_return false;
    }
    co_return true;
}

void WebFetch::allowLocalForTests(const QString &host, quint16 port) { allowedLocal() = {host, int(port)}; }

void WebFetch::reset()
{
    allowedLocal() = {};
    endReplies(network());
}

QCoro::Task<WebFetchResult> WebFetch::get(QUrl url, qint64 maxBytes)
{
    WebFetchResult result;
    // One timer runs across all hops, so redirects do not renew the time limit; from here on an
    // inactive timer means the time is up.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kTimeLimitMs);
    // Six passes at most: the first address and five redirects. A redirect answer on the sixth
    // ends the loop.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        result.url = url;
        const bool allowed = co_await isAllowed(url);
        if (!allowed) {
            result.outcome = WebFetchResult::Outcome::Refused;
            result.error = text("address not allowed");
            co_return result;
        }
        // The lookup may have used up the time. The single-shot timer would then not fire again to
        // abort a request started now.
        if (!deadline.isActive()) break;
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "*/*");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(kTimeLimitMs);
        QPointer<QNetworkReply> reply = network().get(request);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        reply->setReadBufferSize(64 * 1024);
        // Shared with the handlers below, which live as long as the reply and so can outlast this
        // pass through the loop.
        auto body = std::make_shared<QByteArray>();
        auto tooLarge = std::make_shared<bool>(false);
        QNetworkReply *r = reply.data();
        // A declared length over the cap stops the transfer early; a missing header reads as 0 and
        // leaves the counting to readyRead.
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, maxBytes, tooLarge] {
            if (r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes) {
                *tooLarge = true;
                r->abort();
            }
        });
        QObject::connect(r, &QIODevice::readyRead, r, [r, body, maxBytes, tooLarge] {
            body->append(r->readAll());
            if (body->size() > maxBytes) {
                *tooLarge = true;
                body->clear();
                r->abort();
            }
        });
        QObject::connect(&deadline, &QTimer::timeout, r, &QNetworkReply::abort);
        // The extra second lets the deadline timer act before this wait gives up.
        if (!r->isFinished()) co_await qCoro(r).waitForFinished(std::chrono::milliseconds(kTimeLimitMs + 1000));
        // Tested before the status, because an aborted reply may already carry one such as 200.
        if (*tooLarge) {
            result.outcome = WebFetchResult::Outcome::TooLarge;
            result.error = text("body over the cap");
            co_return result;
        }
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && r->hasRawHeader("Location")) {
            url = url.resolved(QUrl::fromEncoded(r->rawHeader("Location")));
            continue;
        }
        // Status 0 means no HTTP answer came; a 404 does have a status and ends as Ok.
        if (status == 0) {
            result.outcome = WebFetchResult::Outcome::Failed;
            result.error = deadline.isActive() ? r->errorString() : text("time limit");
            co_return result;
        }
        body->append(r->readAll());
        if (body->size() > maxBytes) {
            result.outcome = WebFetchResult::Outcome::TooLarge;
            co_return result;
        }
        result.outcome = WebFetchResult::Outcome::Ok;
        result.status = status;
        result.contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        result.body = std::move(*body);
        co_return result;
    }
    result.outcome = WebFetchResult::Outcome::Failed;
    result.error = deadline.isActive() ? text("too many redirects") : text("time limit");
    co_return result;
}

} // namespace kx
