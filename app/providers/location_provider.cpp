#include "providers/location_provider.h"

#include "helpers/utils.h"
#include "platform/json.h"
#include "providers/api/api_provider.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <memory>
#include <optional>

namespace kx {
namespace {

const QUrl kDefaultService(QStringLiteral("https://freeipapi.com/api/json"));

struct State {
    QUrl url = kDefaultService;
    std::optional<QString> answer; // once per run
};

State &state()
{
    static State s;
    return s;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};

void logFailure(const QString &why)
{
    Utils::logDebug(QStringLiteral("LocationProvider.lookupUserCountry().ERROR: ") + why);
}

QCoro::Task<QString> askService(QUrl url)
{
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        logFailure(QStringLiteral("the service address is not https"));
        co_return QString();
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(LocationProvider::kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(APIProvider::network().get(request));
    reply->setReadBufferSize(LocationProvider::kMaxAnswerBytes + 1);
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError) {
        logFailure(reply->errorString());
        co_return QString();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->read(LocationProvider::kMaxAnswerBytes + 1);
    if (status != 200 && status != 201) {
        logFailure(QStringLiteral("status %1").arg(status));
        co_return QString();
    }
    if (body.size() > LocationProvider::kMaxAnswerBytes) {
        logFailure(QStringLiteral("answer too large"));
        co_return QString();
    }
    const Json doc = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    const auto it = doc.is_object() ? doc.find("countryCode") : doc.end();
    if (it == doc.end() || !it->is_string()) {
        logFailure(QStringLiteral("no countryCode in the answer"));
        co_return QString();
    }
    const QString code = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
    static const QRegularExpression alpha2(QStringLiteral("^[a-z]{2}$"));
    if (!alpha2.match(code).hasMatch()) {
        if (!code.isEmpty()) logFailure(QStringLiteral("not a country code"));
        co_return QString();
    }
    co_return code;
}

} // namespace

QCoro::Task<QString> LocationProvider::lookupUserCountry()
{
    if (state().answer) co_return *state().answer;
    const QString code = co_await askService(state().url);
    if (!state().answer) state().answer = code;
    co_return *state().answer;
}

QUrl LocationProvider::ipServiceUrl() { return state().url; }

void LocationProvider::setIpServiceUrl(const QUrl &url)
{
    state().url = url;
    state().answer.reset();
}

void LocationProvider::reset() { state() = State{}; }

} // namespace kx
