#pragma once
// Follows the device's network connection and keeps the process-wide online
// flag. Coming back online resets the WebSocket, tells the user how the
// device is connected and refreshes the chat list; going offline tells the
// user and closes the WebSocket. Acts only when the online state changes.
#include "platform/connectivity.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

namespace kx {

class KxConnectivity : public QObject {
    Q_OBJECT
public:
    // `service` is not owned; null uses the device's own (QNetworkInformation).
    explicit KxConnectivity(ConnectivityService *service = nullptr, QObject *parent = nullptr);
    ~KxConnectivity() override;

    // Applies the current connectivity, then every change as it comes. A
    // failure of the platform's service is printed; isOnline stays as it was.
    QCoro::Task<> initialize();
    // Asks for the current connectivity and applies the answer when it
    // arrives; returns at once.
    void checkConnectivity();
    // Applies one result.
    void checkStatus(ConnectivityResult result);
    void dispose();

    // True when the last result was anything but none. Starts true: until the
    // first result the app acts as if online (a request then fails on its own).
    static bool isOnline();
    static void reset();

private:
    QPointer<ConnectivityService> m_service;
    std::unique_ptr<ConnectivityService> m_own;
    QMetaObject::Connection m_subscription;
};

} // namespace kx
