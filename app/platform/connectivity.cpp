/*
 * Turns the reachability and transport medium of QNetworkInformation into one ConnectivityResult,
 * and scripts the same answers for tests. In the real service every question goes through
 * current(), which loads the backend on first use; once subscribed, both change signals lead to
 * report(), which compares with the last result and emits changed(). The fake keeps a settable
 * result and throws while a failure text is set.
 */
#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace kx {

QString connectivityResultName(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::bluetooth: return QStringLiteral("ConnectivityResult.bluetooth");
    case ConnectivityResult::wifi: return QStringLiteral("ConnectivityResult.wifi");
    case ConnectivityResult::ethernet: return QStringLiteral("ConnectivityResult.ethernet");
    case ConnectivityResult::mobile: return QStringLiteral("ConnectivityResult.mobile");
    case ConnectivityResult::none: return QStringLiteral("ConnectivityResult.none");
    case ConnectivityResult::vpn: return QStringLiteral("ConnectivityResult.vpn");
    case ConnectivityResult::other: return QStringLiteral("ConnectivityResult.other");
    }
    return QStringLiteral("ConnectivityResult.other");
}

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject *parent)
    : ConnectivityService(parent)
{}

void NetworkInformationConnectivity::load()
{
    if (m_loaded) return;
    // Set before current() runs below, because current() calls load() again and would otherwise
    // recurse without end. A backend that failed to load is not tried again either.
    m_loaded = true;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        m_info = QNetworkInformation::instance();
    m_last = current();
}

ConnectivityResult NetworkInformationConnectivity::current()
{
    load();
    if (!m_info) return ConnectivityResult::other;
    // Being disconnected outranks the medium: an Ethernet medium with reachability Disconnected
    // gives none, not ethernet. Other reachability values, such as Local or Unknown, are answered
    // by the medium.
    if (m_info->reachability() == QNetworkInformation::Reachability::Disconnected) return ConnectivityResult::none;
    switch (m_info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectivityResult::ethernet;
    case QNetworkInformation::TransportMedium::WiFi: return ConnectivityResult::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectivityResult::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectivityResult::bluetooth;
    default: return ConnectivityResult::other;
    }
}

QCoro::Task<ConnectivityResult> NetworkInformationConnectivity::checkConnectivity() { co_return current(); }

void NetworkInformationConnectivity::subscribe()
{
    load();
    // Without a backend this returns quietly and changed() is not emitted; a repeated call must
    // not connect the signals twice.
    if (m_subscribed || !m_info) return;
    m_subscribed = true;
    connect(m_info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationConnectivity::report);
    connect(m_info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationConnectivity::report);
}

void NetworkInformationConnectivity::report()
{
    // Reachability and medium change separately; report each new result once.
    const ConnectivityResult now = current();
    // Going from wifi to ethernet may fire both signals; the second finds m_last already at
    // ethernet and stops here. Only load() and this method write m_last, so a checkConnectivity()
    // in between cannot swallow a change.
    if (now == m_last) return;
    m_last = now;
    Q_EMIT changed(now);
}

QCoro::Task<ConnectivityResult> FakeConnectivity::checkConnectivity()
{
    ++m_checks;
    // Thrown inside a coroutine, so it reaches the caller at the co_await, while subscribe()
    // throws straight from the call. The failed check is already counted.
    if (!m_failure.isEmpty()) throw ConnectivityError(m_failure);
    co_return m_result;
}

void FakeConnectivity::subscribe()
{
    if (!m_failure.isEmpty()) throw ConnectivityError(m_failure);
    m_subscribed = true;
}

void FakeConnectivity::set(ConnectivityResult result)
{
    m_result = result;
    // Emits even when the result is the same as before, unlike report().
    if (m_subscribed) Q_EMIT changed(result);
}

} // namespace kx
