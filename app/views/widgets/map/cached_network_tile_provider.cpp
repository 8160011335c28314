#include "views/widgets/map/cached_network_tile_provider.h"

#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "helpers/utils.h"

namespace kx {

const QString CachedNetworkTileProvider::kBuiltInTemplate =
    QStringLiteral("https://tiles.kavendrix.com/tile/{z}/{x}/{y}.png");

QString CachedNetworkTileProvider::templateUrl()
{
    const QString configured = Config::osmTemplateUrl;
    if (map::acceptedTileTemplate(configured)) return configured;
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

QCoro::Task<QString> CachedNetworkTileProvider::getFile(QString url)
{
    co_return co_await FileCacheManager::instance().getSingleFile(url);
}

} // namespace kx
