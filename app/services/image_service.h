#pragma once
// Link previews of web addresses, kept for 30 days in "cached_images" (one
// box for every user of the device, automatic integer keys), and the
// signed-in user's recent files ("recent_files_" + user id, keyed by file id).
//
// Reads of a box that is not open are empty; writes to it are skipped.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace kx {

class FileModel;
struct CachedImageEntity;
template <typename T>
class Box;

class ImageService {
public:
    // A preview older than this many whole days reads as none.
    static constexpr qint64 kPreviewDays = 30;
    static const QString kCachedImagesBox; // "cached_images"

    // The process's one is Registry::images().
    ImageService() = default;
    ImageService(const ImageService &) = delete;
    ImageService &operator=(const ImageService &) = delete;

    // Opens the preview box and the recent-files box of the signed-in user;
    // throws KxException when nobody is signed in.
    QCoro::Task<> init();
    bool isOpen() const;

    // Stores a fresh preview; the older entry of that address (compared
    // ignoring case) goes.
    QCoro::Task<> save(QString url, QString description);
    // The preview stored under exactly that address; empty when there is
    // none or it is more than 30 whole days old (an entry without a time
    // never ages).
    QString getDescription(const QString &url);

    // Empties the recent files.
    QCoro::Task<> clear();
    QList<FileModel> getAllFiles();
    // Stores `files` under their file ids, overwriting entries of the same
    // id; with `replace` they take the place of every stored entry (the
    // link previews stay). Skipped when the box is not open.
    QCoro::Task<> saveFiles(QList<FileModel> files, bool replace);

    // Empties the preview box, which every user of the device shares, so that
    // one account's previews are not left to the next (sign-out). Opens the
    // box for it when the store is ready and the box is not open yet.
    QCoro::Task<> clearPreviews();

private:
    QCoro::Task<> removeCurrentEntity(const CachedImageEntity &entity);

    std::shared_ptr<Box<CachedImageEntity>> m_images;
    std::shared_ptr<Box<FileModel>> m_recentFiles;
};

} // namespace kx
