/*
 * Chooses the tile address template, passes lookups and fetches to the shared FileCacheManager,
 * and remembers for each server when a fetch last got no answer. getFile writes that record on
 * failure and removes it on success; unreachableRecently reads it, keyed alike through
 * tileServerOf.
 */
#include "views/widgets/map/cached_network_tile_provider.h"

#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "platform/kx_exception.h"

#include <QHash>

namespace kx {

namespace {

constexpr qsizetype kTileUnreachableKept = 1024;

// When each tile server last gave no answer.
QHash<QString, qint64> &tileUnreachableSince()
{
    static QHash<QString, qint64> since;
    return since;
}

// "https://host:port/" of a tile address.
QString tileServerOf(const QString &url)
{
    // The search for the slash starts past the two of the scheme, so it finds the end of the host;
    // an address without scheme or path is its own key.
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype path = scheme < 0 ? -1 : url.indexOf(QLatin1Char('/'), scheme + 3);
    return path < 0 ? url : url.left(path + 1);
}

void noteTileUnreachable(const QString &url)
{
    QHash<QString, qint64> &since = tileUnreachableSince();
    const qint64 now = Clock::nowMs();
    // A full map first loses the entries whose wait is over or whose time lies ahead of the clock.
    // If it is still full it is emptied, which costs no more than an early retry.
    if (since.size() >= kTileUnreachableKept) {
        since.removeIf([now](const auto &it) {
            return now - it.value() >= CachedNetworkTileProvider::kUnreachableRetryMs || now < it.value();
        });
        if (since.size() >= kTileUnreachableKept) since.clear();
    }
    since.insert(tileServerOf(url), now);
}

} // namespace

const QString CachedNetworkTileProvider::kBuiltInTemplate =
    QStringLiteral("https://tiles.kavendrix.com/tile/{z}/{x}/{y}.png");

QString CachedNetworkTileProvider::templateUrl()
{
    const QString configured = Config::osmTemplateUrl;
    if (map::acceptedTileTemplate(configured)) return configured;
    // Holds the last rejected value, so repeated calls log it once and a different rejected value
    // is logged again.
    static QString warned;
    if (warned != configured) {
        warned = configured;
        Utils::logWarning(QStringLiteral("Map tiles: the configured tile address is not an https template; "
                                         "the built-in one is used"));
    }
    return kBuiltInTemplate;
}

QString CachedNetworkTileProvider::url(const QString &urlTemplate, const map::TileId &tile)
{
    return map::tileUrl(urlTemplate, tile);
}

std::optional<QString> CachedNetworkTileProvider::cachedFile(const QString &url)
{
    return FileCacheManager::instance().cachedFile(url);
}

// The address is taken by value because it is still needed after the co_await, when a caller's
// string could be gone.
QCoro::Task<QString> CachedNetworkTileProvider::getFile(QString url)
{
    bool unanswered = false;
    QString path;
    try {
        path = co_await FileCacheManager::instance().getSingleFile(url, &unanswered);
    } catch (const KxException &) {
        if (unanswered) noteTileUnreachable(url);
        throw;
    }
    tileUnreachableSince().remove(tileServerOf(url));
    co_return path;
}

bool CachedNetworkTileProvider::unreachableRecently(const QString &url)
{
    const QHash<QString, qint64> &since = tileUnreachableSince();
    const auto it = since.constFind(tileServerOf(url));
    if (it == since.cend()) return false;
    // Noted at 100000 ms, a server counts as unreachable up to 129999 ms and may be asked again
    // from 130000 ms.
    const qint64 now = Clock::nowMs();
    // A clock set back does not keep the tile blank.
    return now >= *it && now - *it < kUnreachableRetryMs;
}

} // namespace kx
