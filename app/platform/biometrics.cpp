#include "platform/biometrics.h"

#include "platform/json.h"

namespace kx {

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
