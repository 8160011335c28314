#include "platform/biometrics.h"

#include "registry.h"

#include "platform/json.h"

namespace kx {
Biometrics &Biometrics::instance() { return Registry::instance().biometrics(); }
std::shared_ptr<Biometrics> Biometrics::shared() { return {std::shared_ptr<Biometrics>(), &instance()}; }
void Biometrics::setInstance(std::shared_ptr<Biometrics> service) { Registry::instance().setBiometrics(service.get()); }
void Biometrics::reset() { Registry::instance().setBiometrics(nullptr); }

QCoro::Task<bool> DesktopBiometrics::canCheckBiometrics() { co_return false; }
QCoro::Task<bool> DesktopBiometrics::isDeviceSupported() { co_return false; }
QCoro::Task<bool> DesktopBiometrics::authenticate(QString) { co_return false; }

QCoro::Task<bool> FakeBiometrics::canCheckBiometrics()
{
    if (availabilityError) throw KxException(*availabilityError);
    co_return canCheck;
}

QCoro::Task<bool> FakeBiometrics::isDeviceSupported() { co_return supported; }

QCoro::Task<bool> FakeBiometrics::authenticate(QString localizedReason)
{
    prompts << localizedReason;
    if (promptError) throw KxException(*promptError);
    co_return passes;
}

} // namespace kx
