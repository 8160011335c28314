/*
 * Stores link-preview descriptions and the user's recent files in two boxes. The preview box has
 * one fixed name for all accounts, while the name of the recent-files box carries the user id;
 * init opens both and must run after sign-in. Until a box is open, reads from it give nothing and
 * writes to it are dropped, though clearPreviews can open the preview box itself.
 */
#include "services/image_service.h"

#include "models/data.h"
#include "models/file_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/clock.h"
#include "platform/time_span.h"
#include "services/cached_image_entity.h"

namespace kx {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

template <typename T>
bool open(const std::shared_ptr<Box<T>> &box)
{
    return box && box->isOpen();
}

} // namespace

const QString ImageService::kCachedImagesBox = QStringLiteral("cached_images");

QCoro::Task<> ImageService::init()
{
    const auto &user = Data::user();
    if (!user || user->objectID.isEmpty()) throw KxException(QStringLiteral("ImageService.init: nobody is signed in"));
    BoxStore &store = BoxStore::instance();
    m_images = co_await store.openBox<CachedImageEntity>(kCachedImagesBox);
    auto files = co_await store.openBox<FileModel>(QStringLiteral("recent_files_") + user->objectID);
    // Another account's box lets go of what it held.
    if (m_recentFiles && m_recentFiles != files && m_recentFiles->isOpen()) co_await m_recentFiles->close();
    m_recentFiles = std::move(files);
}

bool ImageService::isOpen() const { return open(m_images) && open(m_recentFiles); }

// --- previews ---

QCoro::Task<> ImageService::save(QString url, QString description)
{
    if (!open(m_images)) co_return;
    CachedImageEntity entry;
    entry.imageUrl = url;
    entry.description = description;
    entry.updatedAt = Clock::nowMs();
    co_await removeCurrentEntity(entry);
    co_await m_images->add(std::make_shared<CachedImageEntity>(std::move(entry)));
}

// Deletes at most one entry, the last whose address matches without regard to case. save calls it
// before add, which takes no key, so without it each save of an address would leave one more
// entry.
QCoro::Task<> ImageService::removeCurrentEntity(const CachedImageEntity &entity)
{
    std::optional<BoxKey> last;
    for (const BoxKey &key : m_images->keys()) {
        const auto stored = m_images->get(key);
        if (stored && stored->imageUrl.compare(entity.imageUrl, Qt::CaseInsensitive) == 0) last = key;
    }
    if (last) co_await m_images->deleteKey(*last);
}

QString ImageService::getDescription(const QString &url)
{
    if (!open(m_images)) return {};
    for (const BoxKey &key : m_images->keys()) {
        const auto stored = m_images->get(key);
        if (!stored || stored->imageUrl != url) continue;
        // An entry with no time recorded does not expire.
        if (stored->updatedAt == 0) return stored->description;
        // Whole days are counted, so 47 hours give 1. The description is dropped once the count is
        // greater than kPreviewDays; at exactly that number it is still returned.
        const qint64 days = msSince(stored->updatedAt) / kDayMs;
        return days > kPreviewDays ? QString() : stored->description;
    }
    return {};
}

QCoro::Task<> ImageService::clearPreviews()
{
    BoxStore &store = BoxStore::instance();
    // Works before init as well: the store must be initialised, but no user need be signed in.
    if (!open(m_images) && store.isInitialized())
        m_images = co_await store.openBox<CachedImageEntity>(kCachedImagesBox);
    if (open(m_images)) co_await m_images->clear();
}

// --- recent files ---

QCoro::Task<> ImageService::clear()
{
    if (open(m_recentFiles)) co_await m_recentFiles->clear();
}

QCoro::Task<> ImageService::saveFiles(QList<FileModel> files, bool replace)
{
    if (!open(m_recentFiles)) co_return;
    std::vector<Box<FileModel>::Entry> entries;
    entries.reserve(size_t(files.size()));
    // Files are stored under their id, so saving one again overwrites it, and those without an id
    // are left out. With replace and an empty list the box ends up empty.
    for (const FileModel &f : files)
        if (!f.fileID.isEmpty()) entries.emplace_back(BoxKey(f.fileID), std::make_shared<FileModel>(f));
    if (replace) co_await m_recentFiles->clear();
    co_await m_recentFiles->putAll(std::move(entries));
}

QList<FileModel> ImageService::getAllFiles()
{
    QList<FileModel> out;
    if (!open(m_recentFiles)) return out;
    for (const auto &f : m_recentFiles->values()) out.append(*f);
    return out;
}

} // namespace kx
