#include "providers/api/reply_limits.h"
#include "spawn.h"

#include "platform/clock.h"
#include "platform/input_limits.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace kx {
namespace {

struct Watch {
    qint64 lastActivity = 0;
    bool done = false;
    ReplyOutcome outcome;
};

// Waits on `scope`, which goes when the wait for the reply ends.
QCoro::Task<> idleWatch(QPointer<QObject> scope, QPointer<QNetworkReply> reply, std::shared_ptr<Watch> watch)
{
    while (true) {
        const qint64 left = watch->lastActivity + limits::kRestIdleTimeoutMs - Clock::nowMs();
        if (left <= 0) break;
        const bool passed = co_await delay(std::chrono::milliseconds(left), scope);
        if (!passed) co_return;
        if (watch->done || !reply) co_return;
    }
    if (watch->done || !reply || reply->isFinished()) co_return;
    watch->outcome.timedOut = true;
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
    watch->lastActivity = Clock::nowMs();
    QPointer<QNetworkReply> guarded(reply);
    auto onDownload = [watch, guarded](qint64 received, qint64 total) {
        watch->lastActivity = Clock::nowMs();
        if (received <= limits::kRestMaxAnswerBytes && total <= limits::kRestMaxAnswerBytes) return;
        if (!guarded || watch->outcome.tooLarge) return;
        watch->outcome.tooLarge = true;
        guarded->abort();
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, onDownload);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [watch](qint64, qint64) { watch->lastActivity = Clock::nowMs(); });
    // The watch ends with this wait, not a whole idle period later.
    QObject scope;
    spawn(idleWatch(&scope, guarded, watch));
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
