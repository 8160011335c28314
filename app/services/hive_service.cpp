#include "services/hive_service.h"
#include "startup_mark.h"
#include "registry.h"

#include "config/config.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/first_frame.h"
#include "platform/box_store.h"
#include "providers/ws/ws_channel.h"
#include "services/store_adapters.h"
#include "spawn.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <array>
#include <filesystem>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

struct HiveState {
    HiveService::Settings settings;
    bool registered = false;
    QString storeFolder;
};

HiveState &hiveState()
{
    static HiveState s;
    return s;
}

QString documentsFolder()
{
    const QString &configured = hiveState().settings.documentsFolder;
    return configured.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : configured;
}

QString clientVersion()
{
    const QString &configured = hiveState().settings.clientVersion;
    return configured.isEmpty() ? Config::clientVersion : configured;
}

bool isLocal()
{
    if (hiveState().settings.local) return *hiveState().settings.local;
    return Config::environment == Environment::LOCAL;
}

fs::path toPath(const QString &s) { return fs::path(s.toStdU16String()); }

// Deletes every sub-folder of `home` but `keep`; plain files and symbolic
// links stay, and links inside deleted folders are removed, never followed.
bool removeOtherFolders(const QString &home, const QString &keep)
{
    std::error_code ec;
    const fs::path root = toPath(home);
    if (!fs::is_directory(root, ec)) return !ec || ec == std::errc::no_such_file_or_directory;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return false;
        if (status.type() == fs::file_type::directory && it->path().filename() != toPath(keep))
            doomed.push_back(it->path());
    }
    if (ec) return false;
    for (const fs::path &p : doomed) {
        fs::remove_all(p, ec); // removes links, does not follow them
        if (ec) return false;
    }
    return true;
}

// The folder name of a client version; empty when it is not usable as one.
QString versionFolderName(const QString &version)
{
    if (version.isEmpty() || version == QLatin1String(".") || version == QLatin1String("..")
        || version.contains(QLatin1Char('/')) || version.contains(QLatin1Char('\\')))
        return {};
    return version;
}

} // namespace

void HiveService::configure(Settings settings) { hiveState().settings = std::move(settings); }

StoredCache::~StoredCache() = default;

bool HiveService::isRegistered() { return hiveState().registered; }

QString HiveService::homeFolder() { return QDir(documentsFolder()).filePath(QStringLiteral("kavendrix")); }

QString HiveService::storeFolder() { return hiveState().storeFolder; }

QCoro::Task<> HiveService::registerHive()
{
    HiveState &s = hiveState();
    if (s.registered) co_return;
    s.registered = true;

    const QString home = homeFolder();
    QString folder = home;
    if (!isLocal()) {
        const QString version = versionFolderName(clientVersion());
        if (!version.isEmpty() && removeOtherFolders(home, version)) folder = QDir(home).filePath(version);
    }
    BoxStore &store = BoxStore::instance();
    store.init(folder);
    s.storeFolder = store.folder();
    registerStoreAdapters(store);
}

QCoro::Task<> HiveService::initService()
{
    using enum Cache;
    if (FirstFrame::isOpen()) {
        const std::vector<Cache> all{Application, Image, Message, Conversation, Reaction, Object};
        co_await initCaches(all);
        co_return;
    }
    // Home is drawn from these. The link-preview images and the objects'
    // files and reactions are read by later screens: while the first page is
    // still coming they open after it.
    const std::vector<Cache> home{Application, Message, Conversation, Object};
    const bool opened = co_await initCaches(home);
    startupMark("stores open");
    if (opened) spawn(initAfterFirstFrame(Data::user() ? Data::user()->objectID : QString()));
}

QCoro::Task<bool> HiveService::initCaches(std::vector<Cache> caches)
{
    bool failed = false;
    try {
        if (!isRegistered()) co_await registerHive();
        for (Cache c : caches)
            if (StoredCache *cache = Registry::instance().storedCache(c)) co_await cache->init();
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral(">>>>>>>>>>>HiveService.initService(): ") + QString::fromUtf8(e.what());
        failed = true;
    }
    if (failed) co_await clear();
    co_return !failed;
}

QCoro::Task<> HiveService::initAfterFirstFrame(QString uid)
{
    co_await FirstFrame::opened();
    // Signed out or switched meanwhile: that sign-in opens its own.
    if (!Data::user() || Data::user()->objectID != uid) co_return;
    const std::vector<Cache> later{Cache::Image, Cache::Reaction};
    co_await initCaches(later);
    // What the first screen did not use opens now, not on a first click.
    if (Data::user() && Data::user()->objectID == uid) BoxStore::instance().openPending();
}

QCoro::Task<> HiveService::clear()
{
    for (Cache c : {Cache::Object, Cache::Reaction, Cache::Conversation, Cache::Message}) {
        StoredCache *cache = Registry::instance().storedCache(c);
        if (!cache) continue;
        try {
            co_await cache->clear();
        } catch (const std::exception &) {
            // the caches are a cache: go on with the next one
        }
    }
}

QCoro::Task<> HiveService::close() { co_await BoxStore::instance().close(); }

QCoro::Task<> HiveService::closeAtExit()
{
    co_await Registry::instance().channel().stopTakingFrames();
    co_await close();
}

void HiveService::reset()
{
    BoxStore::reset();
    hiveState() = HiveState{};
}

} // namespace kx
