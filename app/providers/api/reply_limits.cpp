#include "providers/api/reply_limits.h"
#include "spawn.h"

#include "platform/clock.h"
#include "platform/input_limits.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace kx {
namespace {

struct Watch {
    qint64 lastActivity = 0;
    qint64 sentAt = 0; // the last byte of the request went out (its start until then)
    bool done = false;
    ReplyOutcome outcome;
};

// Waits on `scope`, which goes when the wait for the reply ends.
QCoro::Task<> timeWatch(QPointer<QObject> scope, QPointer<QNetworkReply> reply, std::shared_ptr<Watch> watch)
{
    int limit = 0;
    while (true) {
        const qint64 now = Clock::nowMs();
        const qint64 idleLeft = watch->lastActivity + limits::kRestIdleTimeoutMs - now;
        const qint64 totalLeft = watch->sentAt + limits::kRestTotalDeadlineMs - now;
        if (idleLeft <= 0 || totalLeft <= 0) {
            limit = idleLeft <= 0 ? limits::kRestIdleTimeoutMs : limits::kRestTotalDeadlineMs;
            break;
        }
        const bool passed = co_await delay(std::chrono::milliseconds(std::min(idleLeft, totalLeft)), scope);
        if (!passed) co_return;
        if (watch->done || !reply) co_return;
    }
    if (watch->done || !reply || reply->isFinished()) co_return;
    watch->outcome.timedOut = true;
    watch->outcome.timeLimitMs = limit;
    reply->abort();
}

} // namespace

void setServerRequestRules(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<ReplyOutcome> awaitWithinLimits(QNetworkReply *reply)
{
    auto watch = std::make_shared<Watch>();
    watch->lastActivity = watch->sentAt = Clock::nowMs();
    QPointer<QNetworkReply> guarded(reply);
    auto onDownload = [watch, guarded](qint64 received, qint64 total) {
        watch->lastActivity = Clock::nowMs();
        if (received <= limits::kRestMaxAnswerBytes && total <= limits::kRestMaxAnswerBytes) return;
        if (!guarded || watch->outcome.tooLarge) return;
        watch->outcome.tooLarge = true;
        guarded->abort();
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, onDownload);
    // Progress reports are throttled; every arriving byte is activity.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [watch] { watch->lastActivity = Clock::nowMs(); });
    // A body still going out keeps the deadline away: only the answer is timed.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [watch](qint64, qint64) { watch->lastActivity = watch->sentAt = Clock::nowMs(); });
    // The watch ends with this wait, not a whole idle period later.
    QObject scope;
    spawn(timeWatch(&scope, guarded, watch));
    if (!reply->isFinished()) co_await reply;
    watch->done = true;
    co_return watch->outcome;
}

QString errorBodyText(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body.left(limits::kRestErrorBodyChars * 4));
    if (text.size() <= limits::kRestErrorBodyChars) return text;
    return text.left(limits::kRestErrorBodyChars) + QStringLiteral(" ... (%1 bytes)").arg(body.size());
}

} // namespace kx
