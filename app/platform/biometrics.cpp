/*
 * Keeps one process-wide biometrics service, replaceable at run time, and implements the desktop
 * and scripted versions of it.
 */
#include "platform/biometrics.h"

#include "platform/json.h"

namespace kx {
namespace {

std::shared_ptr<Biometrics> &currentBiometrics()
{
    static std::shared_ptr<Biometrics> s;
    return s;
}

} // namespace

std::shared_ptr<Biometrics> Biometrics::shared()
{
    auto &s = currentBiometrics();
    // Created on demand, so after reset() or setInstance(nullptr) the next call makes a fresh
    // desktop service.
    if (!s) s = std::make_shared<DesktopBiometrics>();
    return s;
}

// The reference does not keep the service alive past setInstance() or reset(); hold the pointer
// from shared() across a co_await.
Biometrics &Biometrics::instance() { return *shared(); }
void Biometrics::setInstance(std::shared_ptr<Biometrics> service) { currentBiometrics() = std::move(service); }
void Biometrics::reset() { currentBiometrics().reset(); }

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
    // Recorded before the error check, so a prompt that throws is listed too.
    prompts << localizedReason;
    if (promptError) throw KxException(*promptError);
    co_return passes;
}

} // namespace kx
