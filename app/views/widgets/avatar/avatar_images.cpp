/*
 * Answers picture requests from a cache and fetches misses in the background. A miss in image()
 * starts load(), which downloads, decodes and stores the picture, then emits ready so that callers
 * can ask again. A failed address is not tried again until reset() drops the instance.
 */
#include "views/widgets/avatar/avatar_images.h"

#include "helpers/file_cache_manager.h"
#include "helpers/utils.h"
#include "spawn.h"
#include "views/widgets/others/cached_image.h"

#include <memory>

namespace kx {
namespace {

std::unique_ptr<AvatarImages> &slot()
{
    static std::unique_ptr<AvatarImages> images;
    return images;
}

} // namespace

AvatarImages &AvatarImages::instance()
{
    auto &s = slot();
    if (!s) s = std::make_unique<AvatarImages>();
    return *s;
}

void AvatarImages::reset() { slot().reset(); }

QImage AvatarImages::image(const QString &address)
{
    if (address.isEmpty() || m_failed.contains(address)) return {};
    if (const QImage *kept = m_images.object(address)) return *kept;
    if (!m_loading.contains(address)) {
        // Marked before the load starts, so repeated paints ask once and a load that ends at once
        // still finds its mark to remove.
        m_loading.insert(address);
        spawn(this, load(address));
    }
    return {};
}

QCoro::Task<> AvatarImages::load(QString address)
{
    // The instance may be reset during either await, so members are touched only after this
    // pointer is checked.
    QPointer<AvatarImages> self(this);
    QImage image;
    try {
        const QString path = co_await FileCacheManager::instance().getSingleFile(address);
        if (!self) co_return;
        image = co_await decodeImageFile(path);
    } catch (...) {
        // The address holds the sign-in token: the log gets the reason only.
        Utils::logWarning(QStringLiteral("AvatarImages: a picture did not load"));
    }
    if (!self) co_return;
    m_loading.remove(address);
    if (image.isNull()) {
        m_failed.insert(address);
        Q_EMIT failed(address);
        co_return;
    }
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int cost = std::max(1, int(image.sizeInBytes() / 1024));
    // The cache takes ownership and may evict older pictures; storing comes before ready so that a
    // slot finds the image.
    m_images.insert(address, new QImage(std::move(image)), cost);
    Q_EMIT ready(address);
}

} // namespace kx
