/*
 * Reads, writes and removes texts by key through one of three stores: a base that has nothing, the
 * system keyring, and a map in memory. Callers reach the chosen one through current(), which falls
 * back to the base when none is installed. A keyring call first asks reachable(), then builds one
 * job, starts it and waits for its finished signal. A store that gets no answer shows it with a
 * default ReadResult (Unavailable) or with false.
 */
#include "services/secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_LINUX
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#endif

#include <memory>

namespace kx {
namespace {

SecretStore *installedStore = nullptr;

const QString kService = QStringLiteral("kavendrix");

// Jobs are deleted on the next turn of the loop: the coroutine resumes
// inside the job's own finished signal.
struct LaterDelete {
    void operator()(QObject *o) const { o->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, LaterDelete>;

template <typename J>
JobPtr<J> makeJob(const QString &key)
{
    JobPtr<J> job(new J(kService));
    // Such a job would otherwise delete itself once it has finished, while the callers still read
    // error() and textData() after the wait. JobPtr is therefore its one owner.
    job->setAutoDelete(false);
    // Never the library's own plain-text fallback: the caller picks the place.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job &job)
{
    // The wait is set up before start(), so a job that ends quickly cannot emit its signal unheard
    // and leave the coroutine suspended for good. The job is held by reference and must outlive
    // this call.
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

#ifdef Q_OS_LINUX
// Names the keyring library talks to on the session bus.
bool isKeyringName(const QString &name)
{
    // KWallet's bus name ends in a version digit, so a prefix is compared: org.kde.kwalletd5 and
    // org.kde.kwalletd6 both match.
    return name == QLatin1String("org.freedesktop.secrets") || name.startsWith(QLatin1String("org.kde.kwalletd"));
}

QCoro::Task<QStringList> busNames(QDBusConnection bus, const QString &method)
{
    const QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    // After 5000 ms without a reply the call ends as an error, and an error becomes an empty list,
    // which reachable() takes as no keyring found.
    std::unique_ptr<QDBusPendingCallWatcher, LaterDelete> watcher(
        new QDBusPendingCallWatcher(bus.asyncCall(message, 5000)));
    co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<QStringList> reply = *watcher;
    co_return reply.isError() ? QStringList() : reply.value();
}
#endif

} // namespace

SecretStore::~SecretStore() = default;

QCoro::Task<SecretStore::ReadResult> SecretStore::read(QString) { co_return ReadResult{}; }
QCoro::Task<bool> SecretStore::write(QString, QString) { co_return false; }
QCoro::Task<bool> SecretStore::remove(QString) { co_return false; }

SecretStore &SecretStore::current()
{
    static SecretStore none;
    return installedStore ? *installedStore : none;
}

void SecretStore::install(SecretStore *store) { installedStore = store; }

// --- keyring ---

QCoro::Task<bool> KeychainSecretStore::reachable()
{
    // The first answer is kept for the life of this object, a negative one too, so later calls
    // skip the bus.
    if (m_reachable) co_return *m_reachable;
    // Stays true on other systems, where there is no bus to ask and the job's own error tells the
    // outcome.
    bool found = true;
#ifdef Q_OS_LINUX
    found = false;
    // Without a session bus the keyring library would try to start one.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            // The first list has the services already running, the second those the bus can start
            // on demand. The second is asked for when the first has no keyring in it.
            for (const QString &method : {QStringLiteral("ListNames"), QStringLiteral("ListActivatableNames")}) {
                const QStringList names = co_await busNames(bus, method);
                for (const QString &name : names) found = found || isKeyringName(name);
                if (found) break;
            }
        }
    }
#endif
    m_reachable = found;
    co_return found;
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    if (!co_await reachable()) co_return ReadResult{};
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    co_await run(*job);
    switch (job->error()) {
    case QKeychain::NoError: co_return ReadResult{Status::Found, job->textData()};
    case QKeychain::EntryNotFound: co_return ReadResult{Status::NotFound, {}};
    // Other errors, such as refused access, must not look like NotFound, or the caller would take
    // a stored value for a missing one.
    default: co_return ReadResult{};
    }
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    if (!co_await reachable()) co_return false;
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    if (!co_await reachable()) co_return false;
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_await run(*job);
    // A missing entry counts as success because the promise is about the state afterwards: no
    // value under the key.
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

// --- in memory ---

QCoro::Task<SecretStore::ReadResult> FakeSecretStore::read(QString key)
{
    if (!answers) co_return ReadResult{};
    const auto it = values.find(key);
    if (it == values.end()) co_return ReadResult{Status::NotFound, {}};
    co_return ReadResult{Status::Found, it->second};
}

QCoro::Task<bool> FakeSecretStore::write(QString key, QString value)
{
    if (!answers) co_return false;
    // Counts accepted writes, including one that stores the same value again; a refused write
    // returns above and leaves the count alone.
    ++writes;
    values[key] = value;
    co_return true;
}

QCoro::Task<bool> FakeSecretStore::remove(QString key)
{
    if (!answers) co_return false;
    values.erase(key);
    co_return true;
}

} // namespace kx
