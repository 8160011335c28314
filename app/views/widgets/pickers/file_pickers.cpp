/*
 * Lets the user choose images, files or a video and returns them as coroutine results. The image
 * and file pickers go through the recent-files dialog and give it a callback that opens the
 * device's file dialog, converts the picks and applies the limits; the video picker opens the file
 * dialog directly. Where a picker takes onException, messages for the user go through it. An empty
 * optional means that nothing was chosen or that there was no widget to open a dialog on.
 */
#include "views/widgets/pickers/file_pickers.h"

#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/exception_text.h"
#include "platform/file_dialogs.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "platform/recent_files_seam.h"
#include "registry.h"

namespace kx {

const QString FilePickers::kSizeMessage = QStringLiteral("Unable file with size more than 10MB");
const QString FilePickers::kFileCountMessage =
    QStringLiteral("Maximum number of allowable file uploads has been exceeded 10");
const QString FilePickers::kImageCountMessage =
    QStringLiteral("Maximum number of allowable image uploads has been exceeded 10");
const QString FilePickers::kImageFilter = QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png)");
const QString FilePickers::kVideoFilter = QStringLiteral("Videos (*.avi *.flv *.mkv *.mov *.mp4 *.mpeg *.webm *.wmv)");

namespace {

FilePickInfo fromPlatform(const PlatformFile &file)
{
    return FilePickInfo::createFromPlatformFile(file.path, file.name, file.size);
}

} // namespace

QCoro::Task<std::optional<FilePickInfo>> FilePickers::pickImage(bool cropAvatar, bool pickFromCamera,
                                                                OnException onException)
{
    Q_UNUSED(cropAvatar); // cropping is offered on phones only
    // As this function is a coroutine, the exception is stored in the task and reaches the caller
    // at its co_await, not at the call.
    if (pickFromCamera) throw KxException(QStringLiteral("The camera is not available on this platform"));
    // The QPointer turns null if the widget is destroyed while a dialog is awaited, where a plain
    // pointer would dangle.
    QPointer<QWidget> context = Registry::instance().context();
    if (!context) co_return std::nullopt;
    // The device pick, run by the recent-files dialog's "From Device".
    RecentFilesSeam::DeviceAction fromDevice = [context,
                                                onException]() -> QCoro::Task<std::optional<QList<FilePickInfo>>> {
        // Declared outside the try block so that the size check after it can still use the pick.
        std::optional<FilePickInfo> picked;
        try {
            const OpenFileRequest request{QString(), kImageFilter, false};
            const QList<PlatformFile> files = co_await FileDialogs::instance().openFiles(context, request);
            if (files.isEmpty()) co_return std::nullopt;
            picked = fromPlatform(files.first());
        } catch (...) {
            // Without a handler the error travels on to whoever awaits the device pick; with one,
            // its text is reported and the pick counts as cancelled.
            if (!onException) throw;
            onException(exceptionText(std::current_exception()));
            co_return std::nullopt;
        }
        // An oversized image counts as no pick. The message goes to the handler, or to a warning
        // alert when there is none.
        if (picked->size >= kMaxFileBytes) {
            if (onException)
                onException(kSizeMessage);
            else
                AlertHelper::showWarning(KxLocalization::transGlobal(kSizeMessage));
            co_return std::nullopt;
        }
        co_return QList<FilePickInfo>{*picked};
    };
    const auto chosen = co_await Registry::instance().recentFiles().choose(context, false, true, fromDevice);
    if (!chosen || chosen->isEmpty()) co_return std::nullopt;
    co_return chosen->first();
}

QCoro::Task<std::optional<QList<FilePickInfo>>> FilePickers::pickFiles(OnException onException)
{
    QPointer<QWidget> context = Registry::instance().context();
    if (!context) co_return std::nullopt;
    // A coroutine lambda reads its captures through the lambda object, so that object must outlive
    // the run. fromDevice meets this by living in the outer coroutine's frame until choose() has
    // finished.
    RecentFilesSeam::DeviceAction fromDevice = [context,
                                                onException]() -> QCoro::Task<std::optional<QList<FilePickInfo>>> {
        QList<FilePickInfo> list;
        try {
            const OpenFileRequest request{QString(), QString(), true};
            const QList<PlatformFile> files = co_await FileDialogs::instance().openFiles(context, request);
            bool oversized = false;
            for (const PlatformFile &file : files) {
                if (file.size > kMaxFileBytes) {
                    oversized = true;
                    continue;
                }
                list.append(fromPlatform(file));
            }
            // One oversized file discards the whole selection: of three files with one too large,
            // none is returned. Since the list is then empty, the count check below cannot pass
            // and only one message is sent.
            if (oversized) {
                if (onException) onException(kSizeMessage);
                list.clear();
            }
            if (list.size() > kMaxFiles) {
                list.clear();
                if (onException) onException(kFileCountMessage);
            }
        } catch (...) {
            // Unlike pickImage, errors are not thrown further here: the caller gets an empty list,
            // and the reason only through onException.
            if (onException) onException(exceptionText(std::current_exception()));
        }
        co_return list;
    };
    co_return co_await Registry::instance().recentFiles().choose(context, true, false, fromDevice);
}

QCoro::Task<std::optional<QList<FilePickInfo>>> FilePickers::pickMultiImage(QWidget *context, OnException onException)
{
    // The caller's widget comes first and the registry's context is the fallback; host also guards
    // against its deletion while a dialog is open.
    QPointer<QWidget> host = context ? context : Registry::instance().context();
    if (!host) co_return std::nullopt;
    RecentFilesSeam::DeviceAction fromDevice = [host,
                                                onException]() -> QCoro::Task<std::optional<QList<FilePickInfo>>> {
        QList<FilePickInfo> list;
        try {
            const OpenFileRequest request{QString(), kImageFilter, true};
            const QList<PlatformFile> files = co_await FileDialogs::instance().openFiles(host, request);
            for (const PlatformFile &file : files) list.append(fromPlatform(file));
            // Too many images are cut to the first kMaxImages in the order the dialog returned
            // them, with a message, whereas pickFiles drops the whole selection.
            if (list.size() > kMaxImages) {
                list = list.first(kMaxImages);
                if (onException) onException(kImageCountMessage);
            }
        } catch (...) {
            if (onException) onException(exceptionText(std::current_exception()));
        }
        co_return list;
    };
    co_return co_await Registry::instance().recentFiles().choose(host, true, true, fromDevice);
}

QCoro::Task<std::optional<QFileInfo>> FilePickers::pickVideoFile()
{
    const OpenFileRequest request{QString(), kVideoFilter, false};
    const QList<PlatformFile> files =
        co_await FileDialogs::instance().openFiles(Registry::instance().context(), request);
    // A cancelled dialog returns no files, so first() must not be reached with an empty list.
    if (files.isEmpty()) co_return std::nullopt;
    co_return QFileInfo(files.first().path);
}

QCoro::Task<std::optional<QString>> FilePickers::cropImage(QString path)
{
    Q_UNUSED(path);
    // The co_return below is never reached, but it is what makes this function a coroutine: the
    // exception is delivered when the task is awaited. Without it the throw would happen at the
    // call itself.
    throw KxException(QStringLiteral("The image cropper is not available on this platform"));
    co_return std::nullopt;
}

} // namespace kx
