/*
 * Refuses every link request on the desktop and plays scripted answers in the fake.
 */
#include "platform/link_service.h"

#include "platform/kx_exception.h"

namespace kx {
namespace {

const QString kLinkServiceMissing = QStringLiteral("App links are not available on this platform");

} // namespace

LinkService::~LinkService() = default;

QCoro::Task<std::optional<QUrl>> DesktopLinkService::getInitialLink()
{
    throw KxException(kLinkServiceMissing);
    // Never reached, but it makes this function a coroutine: the exception travels in the task to
    // whoever awaits it, while listen() throws straight at its caller.
    co_return std::nullopt;
}

void DesktopLinkService::listen() { throw KxException(kLinkServiceMissing); }

QCoro::Task<std::optional<QUrl>> FakeLinkService::getInitialLink()
{
    // Counted even when the request fails, unlike listens below.
    ++initialRequests;
    if (initialError) throw KxException(*initialError);
    co_return initialLink;
}

void FakeLinkService::listen()
{
    if (listenError) throw KxException(*listenError);
    ++listens;
}

} // namespace kx
