/*
 * Serves files by address from a folder on disk and downloads the ones it lacks. An address
 * becomes a key without its secret query items; the key is looked up in a list kept from least to
 * most recently used, and a miss joins the running download of that key or starts one. A download
 * waits for the first frame and for a slot, writes a staging file, renames it to a hash name,
 * records it and then tells its streams. Folders are read when the cache is built, so setFolders
 * acts on the next build only.
 */
#include "spawn.h"
#include "helpers/file_cache_manager.h"
#include "platform/first_frame.h"

#include "helpers/file_transfer.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "platform/json.h"
#include "platform/owner_files.h"
#include "root_zone.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace kx {

// One running download, shared by every stream of its file.
class FileDownload : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    qint64 received = 0;
    // Stays -1 until the first progress report.
    qint64 total = -1;

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    // An empty path means failure; the message and the flag then say why.
    void completed(const QString &path, const QString &message, bool socketFailure);
};

namespace {

struct Settings {
    QString fileFolder;
    QString indexFolder;
};

Settings &settings()
{
    static Settings s;
    return s;
}

std::unique_ptr<FileCacheManager> &shared()
{
    static std::unique_ptr<FileCacheManager> s;
    return s;
}

// Checked before the index is read, so an oversized file is never loaded and counts as corrupt.
constexpr qint64 kMaxIndexBytes = 1024 * 1024;

// Cache file names are made here only: a hash, perhaps an extension.
bool isOwnFileName(const QString &name)
{
    // Names read from the index are joined to the cache folder and may be deleted, so one such as
    // ../x must not match.
    static const QRegularExpression own(QStringLiteral("^[0-9a-f]{40}(\\.[a-z0-9]{1,8})?$"));
    return own.match(name).hasMatch();
}

QString hashOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The extension a cached file keeps, so that its kind shows in its name:
// the address's own when it has a plain one (tiles), else the content's.
QString extensionFor(const QUrl &url, const QString &path, const QString &contentType)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    // An address ending in /4/2.PNG gives png; one ending in /photo has no suffix and falls
    // through to the content.
    const QString own = QFileInfo(url.path()).suffix().toLower();
    if (plain.match(own).hasMatch()) return own;
    const QMimeDatabase db;
    // Matching by content ignores the name, which at this point ends in .download.
    QString suffix = db.mimeTypeForFile(path, QMimeDatabase::MatchContent).preferredSuffix().toLower();
    if (suffix.isEmpty() && !contentType.isEmpty())
        suffix = db.mimeTypeForName(contentType.section(QLatin1Char(';'), 0, 0).trimmed()).preferredSuffix().toLower();
    // The suffix must have the form isOwnFileName accepts, or loadIndex would skip the entry at
    // the next start. A suffix such as tar.gz is left out for that reason.
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

// Runs on a later turn of the event loop, and not at all once the context is gone.
void emitLater(QObject *context, std::function<void()> f) { QTimer::singleShot(0, context, std::move(f)); }

} // namespace

// Waits for one of the parallel download slots.
struct FileCacheManager::SlotAwaiter {
    FileCacheManager &cache;
    bool await_ready() const noexcept
    {
        // Returning false suspends the caller without counting it; m_active counts slots held, not
        // waiters.
        if (cache.m_active >= kMaxParallel) return false;
        ++cache.m_active;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { cache.m_waiting.push_back(h); }
    void await_resume() const noexcept {}
};

FileCacheManager &FileCacheManager::instance()
{
    auto &s = shared();
    if (!s) s.reset(new FileCacheManager(settings().fileFolder, settings().indexFolder));
    return *s;
}

// References obtained from instance() dangle after this; the next instance() call builds a new
// cache.
void FileCacheManager::reset() { shared().reset(); }

void FileCacheManager::setFolders(const QString &fileFolder, const QString &indexFolder)
{
    settings() = {fileFolder, indexFolder};
}

FileCacheManager::FileCacheManager(QString fileFolder, QString indexFolder)
{
    const QString key = QString::fromLatin1(kCacheKey);
    if (fileFolder.isEmpty()) fileFolder = QDir(QDir::tempPath()).filePath(key);
    if (indexFolder.isEmpty()) indexFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    m_fileFolder = fileFolder;
    m_indexPath = QDir(indexFolder).filePath(key + QStringLiteral(".json"));
    ownerfiles::makeFolder(m_fileFolder);
    for (auto &network : m_networks) {
        network = new QNetworkAccessManager(this);
        m_busy[network] = 0;
    }
    loadIndex();
}

QString FileCacheManager::cacheKey(const QUrl &url)
{
    QList<QPair<QString, QString>> items;
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (!Utils::isSecretKey(item.first)) items.append(item);
    std::sort(items.begin(), items.end());
    QUrlQuery query;
    query.setQueryItems(items);
    QUrl key;
    key.setScheme(url.scheme().toLower());
    key.setHost(url.host().toLower());
    key.setPort(url.port());
    key.setPath(url.path());
    if (!items.isEmpty()) key.setQuery(query);
    return key.toString(QUrl::FullyEncoded);
}

std::optional<QString> FileCacheManager::getCacheFilePath(const QString &url)
{
    // Looks without renewing the entry's age, though a stale entry or one whose file is gone is
    // still removed.
    return instance().lookup(cacheKey(QUrl(url)), false);
}

std::optional<QString> FileCacheManager::cachedFile(const QString &url) { return lookup(cacheKey(QUrl(url)), true); }

// --- index ---

void FileCacheManager::loadIndex()
{
    QFile file(m_indexPath);
    if (!file.exists()) return;
    bool corrupt = false;
    try {
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIndexBytes) throw KxException("unreadable");
        const Json doc = json::parse(file.readAll());
        const Json &entries = doc.at("entries");
        if (!entries.is_array()) throw KxException("no entries");
        for (const Json &e : entries) {
            Entry entry;
            entry.key = QString::fromStdString(e.at("key").get<std::string>());
            entry.file = QString::fromStdString(e.at("file").get<std::string>());
            entry.touched = e.at("touched").get<qint64>();
            // Only names this cache made, of files still there, not stale.
            if (!isOwnFileName(entry.file) || !QFileInfo(QDir(m_fileFolder).filePath(entry.file)).isFile()) continue;
            // Age counts from the last use, not from the download.
            if (Clock::nowMs() - entry.touched > kStalePeriodMs) {
                QFile::remove(QDir(m_fileFolder).filePath(entry.file));
                continue;
            }
            // Entries keep the order of the index, oldest use first, which the trimming from
            // position 0 relies on.
            m_entries.push_back(entry);
        }
    } catch (const std::exception &) {
        corrupt = true;
    }
    if (corrupt) {
        // One malformed entry throws and discards those read before it too, so a half-read list is
        // not used.
        m_entries.clear();
        Utils::logWarning(QStringLiteral("File cache: the index could not be read; starting empty"));
    }
    while (int(m_entries.size()) > kMaxObjects) removeEntryAt(0);
}

bool FileCacheManager::saveIndex()
{
    Json entries = Json::array();
    for (const Entry &e : m_entries)
        entries.push_back(Json{{"key", e.key.toStdString()}, {"file", e.file.toStdString()}, {"touched", e.touched}});
    const Json doc{{"version", 1}, {"entries", std::move(entries)}};
    ownerfiles::makeFolder(QFileInfo(m_indexPath).absolutePath());
    // The old index stays in place until commit(), so a failed write leaves it intact.
    QSaveFile out(m_indexPath);
    // Permissions are set before any content is written.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerfiles::kFileMode)) return false;
    const QByteArray bytes = QByteArray::fromStdString(doc.dump());
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

std::optional<QString> FileCacheManager::lookup(const QString &key, bool touch)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != key) continue;
        const QString path = QDir(m_fileFolder).filePath(m_entries[i].file);
        if (Clock::nowMs() - m_entries[i].touched > kStalePeriodMs || !QFileInfo(path).isFile()) {
            removeEntryAt(i);
            saveIndex();
            return std::nullopt;
        }
        if (touch) {
            // Copied out first, since the erase shifts the elements. Moving the entry to the end
            // keeps the order of use: touching A in A, B, C gives B, C, A, and B is then the next
            // to go.
            Entry entry = m_entries[i];
            entry.touched = Clock::nowMs();
            m_entries.erase(m_entries.begin() + qsizetype(i));
            m_entries.push_back(entry);
            saveIndex();
        }
        return path;
    }
    return std::nullopt;
}

void FileCacheManager::removeEntryAt(size_t index)
{
    // A copy, because the erase would leave a reference pointing at another entry.
    const Entry entry = m_entries[index];
    m_entries.erase(m_entries.begin() + qsizetype(index));
    // Another entry never shares a file: names are hashes of distinct keys.
    QFile::remove(QDir(m_fileFolder).filePath(entry.file));
}

void FileCacheManager::store(const QString &key, const QString &file)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != key) continue;
        // Only the entry goes, not through removeEntryAt: the new download usually already sits
        // under the same name, and that call would delete it.
        m_entries.erase(m_entries.begin() + qsizetype(i));
        break;
    }
    m_entries.push_back({key, file, Clock::nowMs()});
    while (int(m_entries.size()) > kMaxObjects) removeEntryAt(0);
    if (!saveIndex()) Utils::logWarning(QStringLiteral("File cache: the index could not be saved"));
}

// --- downloads ---

FileStream *FileCacheManager::getFileStream(const QString &url, QObject *owner)
{
    auto *stream = new FileStream(owner);
    QPointer<FileStream> guard(stream);
    const QString key = cacheKey(QUrl(url));
    if (const auto path = lookup(key, true)) {
        // Posted even though the path is known, so the caller can connect to the returned stream
        // before its signals fire.
        emitLater(stream, [guard, path = *path] {
            if (!guard) return;
            guard->m_done = true;
            Q_EMIT guard->fileReady(path);
            // A fileReady handler may have deleted the stream, hence the second check.
            if (guard) Q_EMIT guard->completed(path, QString(), false);
        });
        return stream;
    }
    FileDownload *download = nullptr;
    if (auto it = m_inFlight.find(key); it != m_inFlight.end()) {
        download = it->second;
    } else {
        download = new FileDownload(this);
        // Registered before the coroutine starts, because download() finds its FileDownload here
        // by key.
        m_inFlight[key] = download;
        kx::spawn(this->download(key, QUrl(url)));
    }
    // A stream that joins late hears only the reports from now on. Deleting a stream drops its
    // connections and leaves the download running for the others.
    connect(download, &FileDownload::progress, stream, &FileStream::progress);
    connect(download, &FileDownload::completed, stream,
            [guard](const QString &path, const QString &message, bool socketFailure) {
                if (!guard) return;
                guard->m_done = true;
                if (path.isEmpty())
                    Q_EMIT guard->failed(message, socketFailure);
                else
                    Q_EMIT guard->fileReady(path);
                if (guard) Q_EMIT guard->completed(path, message, socketFailure);
            });
    return stream;
}

QCoro::Task<QString> FileCacheManager::getSingleFile(QString url, bool *unanswered)
{
    if (const auto path = cachedFile(url)) co_return *path;
    // The coroutine may resume from inside the stream's own signal, so deletion is left to the
    // event loop.
    std::unique_ptr<FileStream, void (*)(FileStream *)> stream(getFileStream(url, nullptr),
                                                               [](FileStream *s) { s->deleteLater(); });
    // completed follows both outcomes; waiting for fileReady would never end after a failure.
    const auto [path, message, socketFailure] = co_await qCoro(stream.get(), &FileStream::completed);
    if (path.isEmpty()) {
        // Written only on failure, so the caller must set a starting value.
        if (unanswered) *unanswered = socketFailure;
        throw KxException(message);
    }
    co_return path;
}

QNetworkAccessManager &FileCacheManager::leastBusyNetwork()
{
    // Each manager opens at most six connections to one host; two of them
    // carry the ten parallel downloads.
    QNetworkAccessManager *best = m_networks[0];
    for (QNetworkAccessManager *network : m_networks)
        if (m_busy[network] < m_busy[best]) best = network;
    return *best;
}

void FileCacheManager::releaseSlot()
{
    // While closing, the destructor resumes the waiters itself, so the slot is just given up here.
    if (m_waiting.empty() || m_closing) {
        --m_active;
        return;
    }
    // The slot passes to the next waiter.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    // m_active stays as it is: the slot remains counted, so a newcomer cannot take it before the
    // waiter wakes. The list keeps the handle within the destructor's reach until the timer runs.
    m_handed.push_back(next);
    QTimer::singleShot(0, this, [this, next] {
        // A handle no longer listed has been resumed elsewhere, and resuming it twice would be
        // undefined.
        const auto it = std::find(m_handed.begin(), m_handed.end(), next);
        if (it == m_handed.end()) return;
        m_handed.erase(it);
        next.resume();
    });
}

FileCacheManager::~FileCacheManager()
{
    // A coroutine left waiting on a reply or a slot that goes with this
    // cache would never end: each download ends now as a failed one.
    m_closing = true;
    // The closing flag is already set, so a download that ends here gives up its slot instead of
    // posting a timer that would die with the cache.
    for (QNetworkAccessManager *network : m_networks) endReplies(*network);
    while (!m_handed.empty() || !m_waiting.empty()) {
        auto &queue = m_handed.empty() ? m_waiting : m_handed;
        const std::coroutine_handle<> next = queue.front();
        queue.pop_front();
        // A handed waiter is already counted as holding a slot, a plain one is not. Both will call
        // releaseSlot, so the plain one is counted first to keep m_active balanced.
        if (&queue == &m_waiting) ++m_active;
        next.resume();
    }
}

QCoro::Task<> FileCacheManager::download(QString key, QUrl url)
{
    // The cache may be destroyed during any wait below, so this is tested after each one before a
    // member is touched.
    QPointer<FileCacheManager> self(this);
    QPointer<FileDownload> download = m_inFlight[key];
    co_await FirstFrame::opened();
    if (!self) co_return;
    co_await SlotAwaiter{*this};
    if (!self) co_return;

    QNetworkAccessManager &network = leastBusyNetwork();
    ++m_busy[&network];
    const QString name = hashOf(key);
    // One staging name per key is enough, since m_inFlight admits a single download of a key at a
    // time. The final name has to wait, as its extension may depend on the content.
    const QString staging = QDir(m_fileFolder).filePath(name + QStringLiteral(".download"));
    ownerfiles::makeFolder(m_fileFolder);
    QSaveFile out(staging);
    FileTransferResult result;
    if (m_closing) {
        result.socketFailure = true; // the cache went before the download began
    } else if (out.open(QIODevice::WriteOnly) && out.setPermissions(ownerfiles::kFileMode)) {
        // Named, not a temporary of the awaited call (g++ 12 destroys those twice).
        const std::function<void(qint64, qint64)> onProgress = [download](qint64 received, qint64 total) {
            if (!download) return;
            download->received = received;
            download->total = total;
            Q_EMIT download->progress(received, total);
        };
        result = co_await transferToFile(network, url, out, onProgress);
    } else {
        result.writeFailed = true;
    }
    if (!self) co_return;
    --m_busy[&network];
    // Given back before the file is moved and the streams are told, so the next download need not
    // wait for their handlers.
    releaseSlot();

    QString path;
    QString message;
    if (result.ok && out.commit()) {
        const QString ext = extensionFor(url, staging, result.contentType);
        const QString file = ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
        path = QDir(m_fileFolder).filePath(file);
        // QFile::rename does not overwrite, so an earlier copy has to go first.
        QFile::remove(path);
        if (QFile::rename(staging, path)) {
            store(key, file);
        } else {
            QFile::remove(staging);
            path.clear();
            result.writeFailed = true;
        }
    } else {
        out.cancelWriting();
        // The transfer succeeded but commit() did not, which counts as a write failure.
        if (result.ok) result.writeFailed = true;
    }
    if (path.isEmpty()) {
        // After a failed rename the flag is still true; it must be cleared before the text is made
        // and the streams are told.
        result.ok = false;
        message = result.failureText();
        // The key holds no secret; the status says what went wrong.
        Utils::logWarning(QStringLiteral("File cache: download of %1 failed (status %2)").arg(key).arg(result.status));
    }
    // Removed before completed is emitted, so a handler that asks for the same address again gets
    // the stored file or a fresh download rather than joining this finished one.
    m_inFlight.erase(key);
    if (download) {
        Q_EMIT download->completed(path, message, !result.ok && result.socketFailure);
        download->deleteLater();
    }
}

} // namespace kx

#include "file_cache_manager.moc"
