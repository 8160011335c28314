#pragma once
// Choosing images, files or a video from the device through the system's
// open-file dialog, with the app's limits: one image or file under 10 MB
// (an image of exactly 10 MB is refused, a file of exactly 10 MB accepted),
// at most 10 files, the first 10 of more images. Problems of a pick go to
// the caller's `onException`. Holds no state.
//
// The camera and the image cropper exist on phones only: here the camera
// request fails and pictures are never cropped.
#include "models/file_pick_info.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kx {

class FilePickers {
public:
    using OnException = std::function<void(const QString &)>;

    static constexpr qint64 kMegabyte = 1048576;
    static constexpr qint64 kMaxFileBytes = 10 * kMegabyte;
    static constexpr int kMaxFiles = 10;
    static constexpr int kMaxImages = 10;

    static const QString kSizeMessage;       // "Unable file with size more than 10MB"
    static const QString kFileCountMessage;  // "Maximum number of allowable file uploads has been exceeded 10"
    static const QString kImageCountMessage; // "Maximum number of allowable image uploads has been exceeded 10"
    static const QString kImageFilter;       // "Images (*.bmp *.gif *.jpeg *.jpg *.png)"
    static const QString kVideoFilter;       // "Videos (*.avi *.flv *.mkv *.mov *.mp4 *.mpeg *.webm *.wmv)"

    // One image, or none. `cropAvatar` has no effect off phones;
    // `pickFromCamera` fails here (no camera service on the desktop).
    QCoro::Task<std::optional<FilePickInfo>> pickImage(bool cropAvatar = false, bool pickFromCamera = false,
                                                       OnException onException = {});
    // Any files; an empty list after a refused pick; none without a window.
    QCoro::Task<std::optional<QList<FilePickInfo>>> pickFiles(OnException onException = {});
    // Images, the first 10 of more; none without a window.
    QCoro::Task<std::optional<QList<FilePickInfo>>> pickMultiImage(QWidget *context = nullptr,
                                                                   OnException onException = {});
    // One video file, or none.
    QCoro::Task<std::optional<QFileInfo>> pickVideoFile();
    // The cropper of phones; fails here.
    QCoro::Task<std::optional<QString>> cropImage(QString path);
};

} // namespace kx
