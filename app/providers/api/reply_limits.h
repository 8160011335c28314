#pragma once
// The rules every call to the cloud server's REST side runs under: a redirect
// is never followed (the body carries the token; the answer is then a failure
// with its 3xx status), a transfer that stays silent too long is abandoned,
// and an answer larger than the cap is cut off. Limits in input_limits.h.
#include <QCoroTask>

class QNetworkReply;
class QNetworkRequest;

namespace kx {

void setServerRequestRules(QNetworkRequest &request);

struct ReplyOutcome {
    bool timedOut = false; // no byte either way for the idle limit: aborted
    bool tooLarge = false; // the answer passed the cap: aborted
};

// Waits for `reply` to finish, aborting it on silence or an answer beyond
// the cap. Silence is measured on kx::Clock.
QCoro::Task<ReplyOutcome> awaitWithinLimits(QNetworkReply *reply);

// The start of an answer body for an error text.
QString errorBodyText(const QByteArray &body);

} // namespace kx
