#pragma once
// Fetching pages and pictures that a message names, for previews. Anyone can
// send an address, so the fetch is fenced: http and https only, no target
// that resolves to a loopback, private, link-local or otherwise local address
// (checked again on every redirect), at most 5 redirects, a body cap, a time
// limit, and no cookies or credentials either way.
#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kx {

struct WebFetchResult {
    enum class Outcome {
        Ok,       // a final answer (any status) with its whole body
        Refused,  // the address or a redirect target is not allowed
        TooLarge, // the body passed the cap; nothing of it is kept
        Failed,   // network error, time limit, too many redirects
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray contentType; // lower-cased
    QByteArray body;
    QUrl url; // the address that answered
    QString error;
    bool ok() const { return outcome == Outcome::Ok; }
};

class WebFetch {
public:
    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
    static constexpr int kTimeLimitMs = 10000;

    static QCoro::Task<WebFetchResult> get(QUrl url, qint64 maxBytes);

    // Whether an address of this scheme, host and port may be fetched: the
    // host's addresses are resolved and every one must be public.
    static QCoro::Task<bool> isAllowed(QUrl url);
    static bool isPublicAddress(const QHostAddress &address);

    // Tests: one loopback host and port (the stand-in server) let through.
    static void allowLocalForTests(const QString &host, quint16 port);
    // Forgets that host and port, and ends the running fetches as failed.
    static void reset();
};

namespace detail {
// Hands a host lookup's answer to a coroutine.
class HostLookup : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(QList<QHostAddress> addresses);
};
} // namespace detail

} // namespace kx
