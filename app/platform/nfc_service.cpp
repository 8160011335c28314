/*
 * Answers the availability question at once, without ever suspending.
 */
#include "platform/nfc_service.h"

namespace kx {

QCoro::Task<bool> DesktopNfcService::isAvailable() { co_return false; }

QCoro::Task<bool> FakeNfcService::isAvailable() { co_return available; }

} // namespace kx
