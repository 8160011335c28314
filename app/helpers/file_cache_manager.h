#pragma once
// The one shared cache of server files, previews, avatars and map tiles:
// files in "<temp>/KLEMCache", an index "KLEMCache.json" in the
// application-support folder kept across restarts. At most 100 entries (the
// least recently used go first), an entry unused for 7 days is fetched
// again, at most 10 downloads run at once and the rest wait; several
// requests of one file share one download.
//
// Entries are keyed by the file's identity: the address without any secret
// query value (the sign-in token), so nothing the cache writes (index, file
// names, log lines) holds the token, and a new token finds the old entry.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kx {

class FileDownload;

// What one subscriber of a download sees: progress reports, then the stored
// file or an error. Every signal comes from the event loop, after the call
// that made the stream has returned.
class FileStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDone() const { return m_done; }

Q_SIGNALS:
    void progress(qint64 received, qint64 total); // total -1 while unknown
    void fileReady(const QString &path);
    // A fixed text (translated) or the status code, never the address.
    // `socketFailure`: no answer came (connection refused, cut, timed out).
    void failed(const QString &message, bool socketFailure);
    // After fileReady or failed: the path, or "" with the message.
    void completed(const QString &path, const QString &message, bool socketFailure);

private:
    friend class FileCacheManager;
    bool m_done = false;
};

class FileCacheManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCacheKey = "KLEMCache";
    static constexpr qint64 kStalePeriodMs = 7LL * 24 * 3600 * 1000;
    static constexpr int kMaxObjects = 100;
    static constexpr int kMaxParallel = 10;

    // The shared cache, made (and its index read) on first use.
    static FileCacheManager &instance();
    // Running and waiting downloads end as failed ones.
    ~FileCacheManager() override;
    // Drops the shared cache (tests; the files and the index stay).
    static void reset();
    // Where the files and the index go; empty: the system's temporary and
    // application-support folders. Takes effect for the next instance.
    static void setFolders(const QString &fileFolder, const QString &indexFolder);

    // The identity an address is kept under: scheme, host, port, path and
    // the query items without secret ones, sorted.
    static QString cacheKey(const QUrl &url);
    // The stored copy of `url`, without fetching; none when not cached.
    static std::optional<QString> getCacheFilePath(const QString &url);

    // The stored copy (counts as a use), or none.
    std::optional<QString> cachedFile(const QString &url);
    // The stored copy, fetched first when needed. Throws KxException with
    // a fixed text when the download fails.
    // `unanswered`, when given, tells on a failure whether no answer came at
    // all (the server cannot be reached).
    QCoro::Task<QString> getSingleFile(QString url, bool *unanswered = nullptr);
    // A stream of the file's download, owned by `owner`.
    FileStream *getFileStream(const QString &url, QObject *owner);

    int entryCount() const { return int(m_entries.size()); }
    int activeDownloads() const { return m_active; }
    int waitingDownloads() const { return int(m_waiting.size()); }
    QString fileFolder() const { return m_fileFolder; }
    QString indexPath() const { return m_indexPath; }

private:
    struct Entry {
        QString key;
        QString file; // name inside the file folder
        qint64 touched = 0;
    };
    struct SlotAwaiter;

    FileCacheManager(QString fileFolder, QString indexFolder);
    void loadIndex();
    bool saveIndex();
    std::optional<QString> lookup(const QString &key, bool touch);
    void removeEntryAt(size_t index);
    void store(const QString &key, const QString &file);
    QCoro::Task<> download(QString key, QUrl url);
    void releaseSlot();
    QNetworkAccessManager &leastBusyNetwork();

    QString m_fileFolder;
    QString m_indexPath;
    std::vector<Entry> m_entries; // least recently used first
    std::map<QString, FileDownload *> m_inFlight;
    int m_active = 0;
    std::deque<std::coroutine_handle<>> m_waiting;
    std::deque<std::coroutine_handle<>> m_handed; // given a slot, to resume on the next turn
    bool m_closing = false;
    QNetworkAccessManager *m_networks[2] = {nullptr, nullptr};
    std::map<QNetworkAccessManager *, int> m_busy;
};

} // namespace kx
