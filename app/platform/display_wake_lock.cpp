/*
 * Counts holds and asks for the display to stay on while the count is above zero. hold() calls
 * acquire() on the first token, and the deleter of the last one calls release(). On Linux the
 * desktop lock sends an asynchronous Inhibit over the session bus and keeps the returned cookie
 * for UnInhibit; elsewhere both steps do nothing. Since the reply can come after a release or
 * after the lock is gone, its handler decides whether to keep the cookie or give it back.
 */
#include "platform/display_wake_lock.h"

#include "helpers/utils.h"

#ifdef Q_OS_LINUX
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#endif

namespace kx {
namespace {

std::shared_ptr<DisplayWakeLock> &currentLock()
{
    static std::shared_ptr<DisplayWakeLock> lock;
    return lock;
}

#ifdef Q_OS_LINUX
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

void unInhibit(unsigned cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << cookie;
    // Sent without waiting for a reply, so releasing does not stall the UI.
    bus.call(call, QDBus::NoBlock);
}
#endif

} // namespace

DisplayWakeLock::~DisplayWakeLock() = default;

std::shared_ptr<void> DisplayWakeLock::hold()
{
    // Two holds acquire once: the count goes 0, 1, 2, and only the drop from 1 to 0 releases.
    if (m_holds++ == 0) acquire();
    // The token keeps the lock it was taken from alive, when it is shared.
    std::shared_ptr<DisplayWakeLock> self = weak_from_this().lock();
    // The pointer is null but the deleter still runs when the last copy goes, so a token must not
    // be tested for truth. If the lock is not owned by a shared_ptr, `self` is empty and the lock
    // must outlive its tokens.
    return std::shared_ptr<void>(nullptr, [this, self](void *) {
        if (--m_holds == 0) release();
    });
}

DisplayWakeLock &DisplayWakeLock::instance()
{
    auto &lock = currentLock();
    if (!lock) lock = std::make_shared<DesktopDisplayWakeLock>();
    return *lock;
}

void DisplayWakeLock::setInstance(std::shared_ptr<DisplayWakeLock> lock) { currentLock() = std::move(lock); }

void DisplayWakeLock::reset() { currentLock().reset(); }

void DesktopDisplayWakeLock::acquire()
{
#ifdef Q_OS_LINUX
    m_wanted = true;
    // One request at a time. After a release and a new hold before the reply, m_wanted is true
    // again and the pending reply serves the new hold.
    if (m_inhibited || m_asking) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QStringLiteral("kavendrix") << QStringLiteral("In a call");
    // Asked without waiting: a slow bus must not hold up the call screen.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    m_asking = true;
    // The watcher, not the lock, is the connection's context, so the reply is handled even after
    // the lock is destroyed. `this` may be touched only while `weak` is alive, which is why
    // expired() comes first in the checks below.
    std::weak_ptr<DisplayWakeLock> weak = weak_from_this();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, weak](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!weak.expired()) m_asking = false;
        const QDBusPendingReply<unsigned> reply = *w;
        if (reply.isError()) {
            Utils::logWarning(QStringLiteral("The display may sleep: ") + reply.error().message());
            return;
        }
        if (weak.expired() || !m_wanted) {
            // Let go before the answer came.
            unInhibit(reply.value());
            return;
        }
        m_cookie = reply.value();
        m_inhibited = true;
    });
#endif
}

void DesktopDisplayWakeLock::release()
{
#ifdef Q_OS_LINUX
    m_wanted = false;
    // With a request still unanswered there is no cookie to return yet; the cleared m_wanted makes
    // the reply handler return it on arrival.
    if (!m_inhibited) return;
    m_inhibited = false;
    unInhibit(m_cookie);
#endif
}

} // namespace kx
