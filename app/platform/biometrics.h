#pragma once
// The device's local authentication (fingerprint, face, system PIN prompt)
// behind one interface: the desktop implementation and a scripted fake for
// tests. Screens and state holders never ask the operating system directly.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class Biometrics {
public:
    virtual ~Biometrics() = default;
    // Whether the device can check biometrics now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Whether the device offers local authentication at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Prompts the user with `localizedReason`: true when passed, false when
    // refused or cancelled. May throw when the prompt fails.
    virtual QCoro::Task<bool> authenticate(QString localizedReason) = 0;
};

// This desktop has no local-authentication service: nothing is offered and
// every prompt answers "not passed", so the PIN is the way in.
class DesktopBiometrics : public Biometrics {
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString localizedReason) override;
};

// Scripted answers; records the prompts.
class FakeBiometrics : public Biometrics {
public:
    bool canCheck = false;
    bool supported = false;
    bool passes = false;
    std::optional<QString> availabilityError; // thrown by canCheckBiometrics
    std::optional<QString> promptError;       // thrown by authenticate
    QStringList prompts;                      // the reasons shown

    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString localizedReason) override;
};

} // namespace kx
