#pragma once
// The device's network connection, behind an interface: the real one reads
// QNetworkInformation, the fake one is set by tests.
#include "platform/kx_exception.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QNetworkInformation;

namespace kx {

// In the order the connectivity service lists them.
enum class ConnectivityResult { bluetooth, wifi, ethernet, mobile, none, vpn, other };

// "ConnectivityResult.wifi" ...
QString connectivityResultName(ConnectivityResult result);

// The platform's connectivity service failed.
class ConnectivityError : public KxException {
public:
    using KxException::KxException;
};

class ConnectivityService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The current connectivity. Throws ConnectivityError.
    virtual QCoro::Task<ConnectivityResult> checkConnectivity() = 0;
    // Starts reporting changes through changed(). Throws ConnectivityError.
    virtual void subscribe() = 0;

Q_SIGNALS:
    void changed(kx::ConnectivityResult result);
};

// QNetworkInformation with any backend that reports reachability. Without one
// the device counts as online ("other"). The backend (a plugin) loads at the
// first question, not when this is made.
class NetworkInformationConnectivity : public ConnectivityService {
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(QObject *parent = nullptr);
    QCoro::Task<ConnectivityResult> checkConnectivity() override;
    void subscribe() override;
    ConnectivityResult current();

private:
    void load();
    void report();
    QPointer<QNetworkInformation> m_info;
    bool m_loaded = false;
    bool m_subscribed = false;
    ConnectivityResult m_last = ConnectivityResult::other;
};

// For tests: answers `result`, reports set() while subscribed, and fails on
// request with the failure's detail.
class FakeConnectivity : public ConnectivityService {
    Q_OBJECT
public:
    explicit FakeConnectivity(ConnectivityResult start = ConnectivityResult::wifi, QObject *parent = nullptr)
        : ConnectivityService(parent)
        , m_result(start)
    {}
    QCoro::Task<ConnectivityResult> checkConnectivity() override;
    void subscribe() override;
    void set(ConnectivityResult result);
    void failWith(const QString &detail) { m_failure = detail; }
    bool subscribed() const { return m_subscribed; }
    int checks() const { return m_checks; }

private:
    ConnectivityResult m_result;
    QString m_failure;
    bool m_subscribed = false;
    int m_checks = 0;
};

} // namespace kx
