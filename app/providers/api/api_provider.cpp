/*
 * Posts JSON to the REST server and turns the outcome into an APIResult. createHttpPost() waits
 * for the first frame, gives the call one RequestID and runs runAttempt() at most twice: a socket
 * failure is retried once, while an answer or another error ends the call. An answer with code 401
 * also asks for a sign-out, which stays pending until a handler is set and then runs from the
 * event loop. Requests share one network manager, made on first use and deleted by reset() or at
 * application exit after its running replies are aborted.
 */
#include "providers/api/api_provider.h"
#include "platform/first_frame.h"

#include "config/config.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/clock.h"
#include "platform/input_limits.h"
#include "platform/system_toast.h"
#include "providers/api/reply_limits.h"
#include "providers/server_link.h"
#include "registry.h"
#include "platform/toasts.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

namespace kx {
namespace {

const QString kInvalidToken = QStringLiteral("Invalid authentication token!");
constexpr int kSlowCallSeconds = 3;
// Answers longer than this are parsed off the UI thread.
constexpr qsizetype kParseAwayBytes = 256 * 1024;

// An answer's JSON, or why it is not JSON.
struct Parsed {
    Json doc;
    std::optional<QString> error;
};

// Turns a parse error into a value, so runAttempt() handles it alike whether the parsing ran in
// place or on a worker thread.
Parsed parseAnswer(const QByteArray &body)
{
    try {
        return {json::parse(body), std::nullopt};
    } catch (const KxException &e) {
        return {Json(), e.message()};
    }
}

// How one attempt ended.
struct Attempt {
    // Answer is final even when it reports a failure, such as HTTP status 500. SocketFailure may
    // be tried again, and Error ends the call without a retry.
    enum class Kind { Answer, SocketFailure, Error };
    Kind kind = Kind::Answer;
    APIResult result; // Answer
    QString error;    // SocketFailure, Error
};

// Log lines and error texts quote the parameters, which may hold a token, so they are masked
// before they become text.
QString paramsText(const Json &params) { return json::dump(Utils::maskSecrets(params)); }

bool isEmptyToken(const Json &params)
{
    // A missing, null or "" token counts as empty. A value that is not a string, such as a number,
    // counts as given and is left alone.
    const auto it = params.find("Token");
    if (it == params.end() || it->is_null()) return true;
    return it->is_string() && it->get_ref<const std::string &>().empty();
}

void addToken(Json &params)
{
    const auto &auth = Data::authInfo();
    // A token given by the caller wins; the stored one only fills an empty place.
    if (!auth || !auth->isAuthToken() || !isEmptyToken(params)) return;
    params["Token"] = ss(auth->token);
}

void sendLogs(const QString &line) { Registry::instance().serverLink().sendLogs(line); }

// The token was rejected: a warning through the system's toast service (none
// on the desktop: nothing is shown), then the sign-out, shown or not.
void onTokenRejected(const QString &message)
{
    // An exception from the toast service must not keep the sign-out below from being requested.
    try {
        Registry::instance().systemToast().show(message.isEmpty() ? kInvalidToken : message, Toasts::warningColor);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("APIProvider: no system toast:") << e.what();
    }
    TokenRejectedSignOut::request();
}

struct ReplyDeleter {
    // The coroutine may resume from inside one of the reply's own signals, where a direct delete
    // would destroy the object that is still emitting.
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};

// The arguments are references used after suspension points, so they must outlive the task;
// createHttpPost() keeps them in its own frame while it awaits. The RequestID and token written
// into `params` are still there for a second attempt.
QCoro::Task<Attempt> runAttempt(const QString &endpoint, Json &params, const QString &requestId)
{
    params["RequestID"] = ss(requestId);
    Utils::logScreen(QStringLiteral("==== APIProvider.createHttpPost(") + endpoint + QStringLiteral(") with params: ")
                         + paramsText(params),
                     2);
    addToken(params);

    QNetworkRequest request(QUrl(Config::restUrl + endpoint + QStringLiteral("?format=json")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    setServerRequestRules(request);
    const qint64 start = Clock::nowMs();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(APIProvider::network().post(request, json::dumpBytes(params)));
    const ReplyOutcome outcome = co_await awaitWithinLimits(reply.get());

    // Whole seconds, rounded down: 3999 ms gives 3 and is not reported, 4000 ms gives 4 and is.
    const qint64 seconds = (Clock::nowMs() - start) / 1000;
    if (seconds > kSlowCallSeconds)
        Utils::logScreen(QStringLiteral("==== APIProvider.createHttpPost(") + endpoint + QStringLiteral(") times : ")
                             + QString::number(seconds) + QStringLiteral(" seconds"),
                         4);

    // Silence, or an answer that never completes, is a broken link, retried like one.
    if (outcome.timedOut)
        co_return Attempt{
            Attempt::Kind::SocketFailure, {}, QStringLiteral("no answer within %1 s").arg(outcome.timeLimitMs / 1000)};
    // Reported as Error and not as SocketFailure, so an oversized answer is not fetched a second
    // time.
    if (outcome.tooLarge)
        co_return Attempt{Attempt::Kind::Error,
                          {},
                          QStringLiteral("The answer is larger than %1 bytes").arg(limits::kRestMaxAnswerBytes)};
    if (APIProvider::isSocketFailure(reply->error()))
        co_return Attempt{Attempt::Kind::SocketFailure, {}, reply->errorString()};
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP response arrived, for a reason isSocketFailure() does not list,
    // such as a failed TLS handshake.
    if (!statusAttr.isValid()) co_return Attempt{Attempt::Kind::Error, {}, reply->errorString()};

    const int status = statusAttr.toInt();
    const QByteArray body = reply->readAll();
    if (status != 200 && status != 201) {
        co_return Attempt{Attempt::Kind::Answer,
                          APIResult::failure(QStringLiteral("API Error :  ") + QString::number(status)
                                             + QStringLiteral(" - ") + errorBodyText(body)
                                             + QStringLiteral(" - params: ") + paramsText(params)),
                          {}};
    }
    // A long answer is parsed on a worker: parsing holds a thread about 20 ms a megabyte.
    Parsed parsed;
    if (body.size() > kParseAwayBytes)
        parsed = co_await QtConcurrent::run(parseAnswer, body);
    else
        parsed = parseAnswer(body);
    if (parsed.error) co_return Attempt{Attempt::Kind::Error, {}, *parsed.error};
    try {
        APIResult result = APIResult::fromJson(std::move(parsed.doc));
        // This code comes from the answer's JSON. An HTTP status of 401 has already returned above
        // and asks for no sign-out.
        if (!result.success && result.code == QLatin1String("401")) onTokenRejected(result.message);
        co_return Attempt{Attempt::Kind::Answer, std::move(result), {}};
    } catch (const KxException &e) {
        co_return Attempt{Attempt::Kind::Error, {}, e.message()};
    }
}

struct SignOutState {
    // A rejection was seen and no sign-out has run for it yet; it stays set while there is no
    // handler.
    bool pending = false;
    // A timer is already queued, so further rejections do not queue another.
    bool scheduled = false;
    std::function<void()> handler;
};

SignOutState &signOutState()
{
    static SignOutState s;
    return s;
}

// The guarded pointer turns null if the application object deletes the manager, its child, and
// network() then makes a new one.
QPointer<QNetworkAccessManager> &manager()
{
    static QPointer<QNetworkAccessManager> m;
    return m;
}

void abortRepliesOf(QNetworkAccessManager *m)
{
    if (!m) return;
    // Collected as guarded pointers before the first abort: abort() emits signals whose receivers
    // may delete other replies or start new ones.
    std::vector<QPointer<QNetworkReply>> running;
    for (QNetworkReply *r : m->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        if (!r->isFinished()) running.emplace_back(r);
    for (const auto &r : running)
        if (r) r->abort();
}

// A reply deleted with its manager never says it finished: its waiter would
// stay suspended for good. The running ones are aborted first, which ends
// their waits.
void deleteManager()
{
    QPointer<QNetworkAccessManager> m = manager();
    // Emptied before the aborts, so that code they resume gets a new manager from network() and
    // not the one about to be deleted.
    manager() = nullptr;
    abortRepliesOf(m);
    delete m.data();
}

} // namespace

// The arguments are taken by value because the coroutine's frame has to own them across its
// suspensions.
QCoro::Task<APIResult> APIProvider::createHttpPost(QString endpoint, Json params)
{
    co_await FirstFrame::opened();
    if (params.is_null()) params = Json::object();
    try {
        if (!params.is_object()) throw KxException(QStringLiteral("The request parameters are not a map"));
        // Made once, outside the loop, so a retry carries the same RequestID as the first attempt.
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The first socket failure lowers this to 0 and loops; a second one finds 0 and falls
        // through to the "Network broken" result.
        int retries = 1;
        for (;;) {
            Attempt attempt = co_await runAttempt(endpoint, params, requestId);
            if (attempt.kind == Attempt::Kind::Answer) co_return std::move(attempt.result);
            if (attempt.kind == Attempt::Kind::Error) {
                sendLogs(QStringLiteral("APIProvider(") + endpoint + QStringLiteral(") : ") + attempt.error);
                co_return APIResult::failure(attempt.error);
            }
            if (retries > 0) {
                qInfo().noquote() << QStringLiteral("==== >>><<< ==== APIProvider.post(") + endpoint
                                         + QStringLiteral(") with retries: ") + QString::number(retries)
                                         + QStringLiteral("==== >>><<< ====");
                --retries;
                continue;
            }
            Registry::instance().toasts().error(QStringLiteral("Network broken"));
            sendLogs(QStringLiteral("APIProvider(") + endpoint + QStringLiteral(") : Network broken. Error detail: ")
                     + attempt.error);
            co_return APIResult::failure(QStringLiteral("Network broken : ") + attempt.error);
        }
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        sendLogs(QStringLiteral("APIProvider(") + endpoint + QStringLiteral(") : ") + text);
        co_return APIResult::failure(text);
    }
}

// Cancelled requests are not in the list, so a call ended by abortRunning() is not sent again as a
// broken link.
bool APIProvider::isSocketFailure(int networkError)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError: return true;
    default: return false;
    }
}

QNetworkAccessManager &APIProvider::network()
{
    auto &m = manager();
    if (!m) {
        m = new QNetworkAccessManager(QCoreApplication::instance());
        // Gone while the application object still exists: as its child it
        // would go after, and its kept-alive TLS connections, closed then,
        // start the TLS backend again without an application (a warning at
        // every exit).
        static bool registered = false;
        // After reset() this branch runs again for a new manager; the flag keeps the exit routine
        // from being added twice.
        if (!registered) {
            registered = true;
            qAddPostRoutine(deleteManager);
        }
    }
    return *m;
}

// Unlike reset(), this keeps the manager for later requests.
void APIProvider::abortRunning() { abortRepliesOf(manager()); }

void APIProvider::reset() { deleteManager(); }

// Runs the pending sign-out from the event loop, after the request that saw
// the rejection has handed its result to its caller; rejections that arrive
// together sign out once.
static void scheduleSignOut()
{
    auto &s = signOutState();
    // With no handler, `pending` stays set and setHandler() comes back here.
    if (!s.handler || s.scheduled) return;
    s.scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        auto &st = signOutState();
        st.scheduled = false;
        // Looked at again because reset() may have run since the timer was queued.
        if (!st.pending || !st.handler) return;
        // Cleared before the call, so a rejection that arrives during the sign-out counts as a new
        // one.
        st.pending = false;
        // Called through a copy, since the handler may itself call setHandler() or reset() and so
        // destroy the stored function while it runs.
        const auto handler = st.handler;
        handler();
    });
}

void TokenRejectedSignOut::request()
{
    signOutState().pending = true;
    scheduleSignOut();
}

void TokenRejectedSignOut::setHandler(std::function<void()> handler)
{
    signOutState().handler = std::move(handler);
    // Serves a rejection that came before there was a handler.
    if (signOutState().pending) scheduleSignOut();
}

bool TokenRejectedSignOut::pending() { return signOutState().pending; }

// A timer already queued still fires, but finds nothing pending and returns, unless a new request
// has come in meanwhile.
void TokenRejectedSignOut::reset() { signOutState() = SignOutState{}; }

} // namespace kx
