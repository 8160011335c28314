#pragma once
// Where every map's tiles come from: the configured XYZ template, each tile
// fetched and kept by the one shared file cache.
#include "helpers/map_math.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kx {

class CachedNetworkTileProvider {
public:
    // Used until the server configuration gives a template.
    static const QString kBuiltInTemplate;

    // The server's template when it is an https address with the three
    // placeholders, else the built-in one (a rejected template is logged).
    static QString templateUrl();
    static QString url(const QString &urlTemplate, const map::TileId &tile);
    // The tile's stored copy, without fetching.
    static std::optional<QString> cachedFile(const QString &url);
    // The stored copy, fetched first when needed; throws KxException.
    static QCoro::Task<QString> getFile(QString url);
    // True while a fetch from the server of `url` that got no answer at all
    // (the server cannot be reached) is recent: maps shown meanwhile leave
    // its tiles blank instead of asking again. A missing tile is asked for again.
    static bool unreachableRecently(const QString &url);
    static constexpr qint64 kUnreachableRetryMs = 30 * 1000;
};

} // namespace kx
