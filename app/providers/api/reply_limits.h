#pragma once
// The rules every call to the cloud server's REST side runs under: a redirect
// is never followed (the body carries the token; the answer is then a failure
// with its 3xx status), a transfer that stays silent too long or whose answer
// is not complete in time is abandoned, and an answer larger than the cap is
// cut off. Limits in input_limits.h.
#include <QCoroTask>

class QNetworkReply;
class QNetworkRequest;

namespace kx {

void setServerRequestRules(QNetworkRequest &request);

struct ReplyOutcome {
    bool timedOut = false; // silent for the idle limit, or past the total deadline: aborted
    int timeLimitMs = 0;   // timedOut: the limit that ran out
    bool tooLarge = false; // the answer passed the cap: aborted
};

// Waits for `reply` to finish, aborting it on silence, at the total deadline
// or on an answer beyond the cap. Time is measured on kx::Clock.
QCoro::Task<ReplyOutcome> awaitWithinLimits(QNetworkReply *reply);

// The start of an answer body for an error text.
QString errorBodyText(const QByteArray &body);

} // namespace kx
