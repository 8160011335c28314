/*
 * Answers what the app was started with: the desktop receiver fails both reads, while the fake
 * counts each read and returns its scripted value.
 */
#include "platform/share_receiver.h"

#include "platform/kx_exception.h"

namespace kx {
namespace {

const QString kShareReceiverMissing = QStringLiteral("Shared content is not received on this platform");

} // namespace

ShareReceiver::~ShareReceiver() = default;

QCoro::Task<QStringList> DesktopShareReceiver::getInitialMedia()
{
    throw KxException(kShareReceiverMissing);
    // Not reached, but it makes the function a coroutine, so the exception is kept in the task and
    // rethrown where the task is awaited.
    co_return QStringList();
}

QCoro::Task<std::optional<QString>> DesktopShareReceiver::getInitialText()
{
    throw KxException(kShareReceiverMissing);
    co_return std::nullopt;
}

QCoro::Task<QStringList> FakeShareReceiver::getInitialMedia()
{
    ++mediaReads;
    co_return initialMedia;
}

QCoro::Task<std::optional<QString>> FakeShareReceiver::getInitialText()
{
    ++textReads;
    co_return initialText;
}

} // namespace kx
