#include "views/widgets/message/message_file.h"

#include "models/message_model.h"
#include "spawn.h"
#include "helpers/alert_helper.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "platform/json.h"
#include "providers/api/file_api.h"
#include "views/widgets/others/cached_image.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace kx {
namespace MessageFile {
namespace {

constexpr const char *kEntryKeys[] = {"Files", "Photos", "FormValue", "File", "Photo"};

// A text field of an entry; anything else reads as "".
QString text(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

FileEntry readEntry(const Json &item, bool local)
{
    FileEntry e;
    e.fileID = text(item, "FileID");
    e.fileName = text(item, "FileName");
    const auto size = item.find("FileSize");
    if (size != item.end()) e.fileSize = std::max<qint64>(0, json::asInt(*size).value_or(0));
    if (local) e.localPath = text(item, "FileLocalPath");
    return e;
}

} // namespace

bool honoursLocalPath(const MessageModel &message, bool formAnswer)
{
    if (formAnswer || !message.isOwner()) return false;
    return message.status == MessageStatus::Sending || message.status == MessageStatus::Error;
}

std::vector<FileEntry> entries(const MessageModel &message, bool formAnswer)
{
    std::vector<FileEntry> out;
    if (!message.raw.is_object()) return out;
    const Json *found = nullptr;
    for (const char *key : kEntryKeys) {
        const auto it = message.raw.find(key);
        if (it != message.raw.end() && !it->is_null()) {
            found = &*it;
            break;
        }
    }
    if (!found) return out;
    const bool local = honoursLocalPath(message, formAnswer);
    if (found->is_object()) {
        out.push_back(readEntry(*found, local));
    } else if (found->is_array()) {
        for (const Json &item : *found) {
            if (!item.is_object()) continue;
            out.push_back(readEntry(item, local));
            if (int(out.size()) == kMaxEntries) break;
        }
    }
    return out;
}

bool isPicture(const QString &fileName) { return FileHelper::isImage(fileName) && !FileHelper::isVideo(fileName); }

bool isPhotoLayout(const MessageModel &message, const std::vector<FileEntry> &list)
{
    if (list.empty()) return false;
    if (message.bodyTypeID.compare(MessageKinds::TypePhotos, Qt::CaseInsensitive) == 0) return true;
    return std::all_of(list.begin(), list.end(), [](const FileEntry &e) { return isPicture(e.fileName); });
}

QString photoUrl(const FileEntry &entry, const QString &conversationID)
{
    return FileAPI::instance().getFileUrl(entry.fileID, QStringLiteral("Medium"), std::nullopt, conversationID);
}

QString fileAddress(const FileEntry &entry)
{
    return entry.fileID.isEmpty() ? entry.localPath : FileAPI::instance().getFileUrl(entry.fileID);
}

std::vector<QRect> photoCells(int count, int width)
{
    std::vector<QRect> cells;
    if (count <= 0 || width <= 0) return cells;
    if (count == 1) {
        const int side = std::min(width, kMaxPhotoSide);
        cells.emplace_back(0, 0, side, side * 3 / 4);
        return cells;
    }
    const int w = std::min(width, kMaxPhotoSide);
    const int cell = (w - kCellGap) / 2;
    int y = 0;
    int i = 0;
    if (count % 2) {
        cells.emplace_back(0, 0, w, cell);
        y = cell + kCellGap;
        i = 1;
    }
    for (; i < count; i += 2) {
        cells.emplace_back(0, y, cell, cell);
        cells.emplace_back(cell + kCellGap, y, cell, cell);
        y += cell + kCellGap;
    }
    return cells;
}

Tap tapAction(const FileEntry &entry, const MessageModel &message, bool photoLayout, bool cached, bool started)
{
    if (entry.fileID.isEmpty()) return Tap::None;
    const bool pending = message.status == MessageStatus::Sending || message.status == MessageStatus::Error;
    if (FileHelper::isVideo(entry.fileName) && !pending) return Tap::Video;
    if (photoLayout && isPicture(entry.fileName)) return Tap::Gallery;
    if (cached) return Tap::Open;
    return started ? Tap::None : Tap::Download;
}

} // namespace MessageFile

namespace {

QString keyOf(const QString &address)
{
    const QUrl url(address);
    return url.scheme().startsWith(QLatin1String("http")) ? FileCacheManager::cacheKey(url)
                                                          : QStringLiteral("local:") + address;
}

QCoro::Task<QImage> loadImage(QString url, QString localPath)
{
    QString path = localPath;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        try {
            path = co_await FileCacheManager::instance().getSingleFile(url);
        } catch (const std::exception &) {
            co_return QImage();
        }
    }
    QImage image = co_await decodeImageFile(path);
    if (image.isNull()) co_return image;
    // Kept at the size of the largest cell, not the file's.
    const int side = 2 * MessageFile::kMaxPhotoSide;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    co_return image;
}

QCoro::Task<> openFile(QString path)
{
    const std::optional<OpenFileResult> result = co_await FileHelper::openFile(path);
    if (result && result->kind == OpenFileResult::Kind::Error) AlertHelper::showError(result->message);
}

} // namespace

MessageMedia::MessageMedia(QObject *parent)
    : QObject(parent)
{}

QHash<QString, QString> &MessageMedia::downloaded()
{
    static QHash<QString, QString> map;
    return map;
}

MessageMedia::ImageState MessageMedia::image(const QString &url, const QString &localPath, QImage *out)
{
    const QString key = localPath.isEmpty() ? keyOf(url) : QStringLiteral("local:") + localPath;
    auto it = m_images.find(key);
    if (it == m_images.end()) {
        it = m_images.insert(key, Image{});
        spawn(this, loadImage(url, localPath), [this, key](const QImage &image) {
            const auto found = m_images.find(key);
            if (found == m_images.end()) return;
            found->state = image.isNull() ? ImageState::Failed : ImageState::Loaded;
            found->image = image;
            Q_EMIT imageChanged();
        });
    }
    it->used = ++m_tick;
    const ImageState state = it->state;
    if (out) *out = it->image;
    trim();
    return state;
}

void MessageMedia::trim()
{
    while (m_images.size() > kMaxImages) {
        // Loads still running keep their entry: their answer lands there.
        auto oldest = m_images.end();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->state != ImageState::Loading && (oldest == m_images.end() || it->used < oldest->used)) oldest = it;
        if (oldest == m_images.end()) return;
        m_images.erase(oldest);
    }
}

const MessageMedia::Download *MessageMedia::download(const QString &address) const
{
    const auto it = m_downloads.constFind(keyOf(address));
    return it == m_downloads.cend() ? nullptr : &*it;
}

void MessageMedia::startDownload(const QString &fileID, const QString &address, const QString &identity)
{
    if (m_started.contains(fileID)) return;
    m_started.insert(fileID, true);
    const QString key = keyOf(address);
    m_downloads[key] = Download{};
    Q_EMIT rowChanged(identity, true);
    FileStream *stream = FileCacheManager::instance().getFileStream(address, this);
    connect(stream, &FileStream::progress, this, [this, key, identity](qint64 received, qint64) {
        m_downloads[key].received = received;
        Q_EMIT rowChanged(identity, false);
    });
    connect(stream, &FileStream::completed, this,
            [this, key, identity, stream](const QString &path, const QString &, bool) {
                Download &d = m_downloads[key];
                if (path.isEmpty()) {
                    d.failed = true;
                    downloaded().remove(key);
                } else {
                    d.done = true;
                    downloaded().insert(key, path);
                    openLocal(path);
                }
                stream->deleteLater();
                Q_EMIT rowChanged(identity, false);
            });
}

void MessageMedia::openLocal(const QString &path) { spawn(this, openFile(path)); }

} // namespace kx
