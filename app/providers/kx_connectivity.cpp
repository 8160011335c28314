/*
 * Reduces connectivity results to one process-wide online flag and acts when that flag flips. The
 * first query, the service's change signal and the queries made on demand all end in
 * checkStatus(), which alone compares a result with the flag. The flag is static, so it is shared
 * by all instances and outlives them.
 */
#include "providers/kx_connectivity.h"

#include "helpers/utils.h"
#include "providers/server_link.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "platform/toasts.h"
#include "spawn.h"

#include <QDebug>

namespace kx {
namespace {

bool &onlineFlag()
{
    static bool online = true;
    return online;
}

QString connectedText(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::bluetooth: return QStringLiteral("Device connected via bluetooth");
    case ConnectivityResult::wifi: return QStringLiteral("Device connected via Wi-Fi");
    case ConnectivityResult::ethernet: return QStringLiteral("Device connected to ethernet network");
    case ConnectivityResult::mobile: return QStringLiteral("Device connected to cellular network");
    default: return QStringLiteral("Connected");
    }
}

} // namespace

KxConnectivity::KxConnectivity(ConnectivityService *service, QObject *parent)
    : QObject(parent)
{
    // m_own keeps the fallback service alive; m_service only observes, and reads null once a
    // service passed in from outside is destroyed.
    if (!service) {
        m_own = std::make_unique<NetworkInformationConnectivity>();
        service = m_own.get();
    }
    m_service = service;
}

KxConnectivity::~KxConnectivity() { dispose(); }

bool KxConnectivity::isOnline() { return onlineFlag(); }

void KxConnectivity::reset() { onlineFlag() = true; }

QCoro::Task<> KxConnectivity::initialize()
{
    QPointer<KxConnectivity> self(this);
    try {
        if (!m_service) co_return;
        const ConnectivityResult result = co_await m_service->checkConnectivity();
        if (!self) co_return;
        checkStatus(result);
        // The service may have been destroyed during the wait, even though this object still
        // exists.
        if (!m_service) co_return;
        m_service->subscribe();
        // Drops the subscription of an earlier initialize(); otherwise each change would be
        // applied twice.
        QObject::disconnect(m_subscription);
        m_subscription = connect(m_service, &ConnectivityService::changed, this, &KxConnectivity::checkStatus);
    } catch (const ConnectivityError &e) {
        qInfo().noquote() << QStringLiteral("KxConnectivity.initialize(): PlatformException: ") + e.message();
    }
}

void KxConnectivity::checkConnectivity()
{
    if (!m_service) return;
    // The lambda captures nothing on purpose: it is a temporary, gone while its coroutine still
    // waits, whereas parameters are copied into the coroutine's frame.
    spawn(this, [](QPointer<KxConnectivity> self, QPointer<ConnectivityService> service) -> QCoro::Task<> {
        try {
            const ConnectivityResult result = co_await service->checkConnectivity();
            if (self) self->checkStatus(result);
        } catch (const std::exception &e) {
            Utils::logError(QStringLiteral("KxConnectivity.checkConnectivity(): ") + QString::fromUtf8(e.what()));
        }
    }(this, m_service));
}

void KxConnectivity::checkStatus(ConnectivityResult result)
{
    const bool previous = onlineFlag();
    Utils::logScreen(QStringLiteral("====  KxConnectivity ===== previous isOnline ")
                         + (previous ? QStringLiteral("true") : QStringLiteral("false"))
                         + QStringLiteral(" --- new status: ") + connectivityResultName(result),
                     1);
    const bool online = result != ConnectivityResult::none;
    // Stored before the reactions below, so code they call already reads the new state from
    // isOnline().
    onlineFlag() = online;
    // Moving from Wi-Fi to mobile is online both times and stays silent. As the flag starts true,
    // a first result of wifi is silent too, while a first result of none reports the
    // disconnection.
    if (online == previous) return;

    Registry &registry = Registry::instance();
    if (online) {
        registry.serverLink().reset();
        Registry::instance().toasts().success(connectedText(result));
        registry.bus().notifyChanged(ObjectEventId::KeyScreenRefresh, QStringLiteral("CHAT_LIST"));
    } else {
        Registry::instance().toasts().warning(QStringLiteral("Disconnected"));
        registry.serverLink().close();
    }
}

void KxConnectivity::dispose()
{
    QObject::disconnect(m_subscription);
    // The cleared handle makes a second dispose() harmless; the destructor calls it again.
    m_subscription = {};
}

} // namespace kx
