/*
 * Pure functions behind a tile banner editor: they take banners, typed text and JSON and return
 * values, keeping no state apart from a constant action table. open() yields an editing copy and
 * an original that start out equal, and differs() later compares the two. The error functions look
 * at the banner's type or action first and return an empty string when their check does not apply,
 * so callers can run them whatever is selected. They share isValidUrl(), while missing() covers
 * the picture and icon cases that have no address to check.
 */
#include "views/screens/objects/tile_edit_plan.h"

#include "models/object_model.h"
#include "models/tile_board/tile_view.h"
#include "platform/json.h"
#include "views/widgets/tile_view/object_tile_plan.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace kx::TileEditPlan {

const std::array<ActionEntry, 6> &actionEntries()
{
    static const std::array<ActionEntry, 6> entries = {{
        {"Open Tile", TileActionCode::openTile},
        {"Open Url", TileActionCode::openUrl},
        {"Open Channel", TileActionCode::openObject},
        {"Open Tunnel", TileActionCode::openTunnel},
        {"Response Action", TileActionCode::responseAction},
        {"Do nothing", TileActionCode::none},
    }};
    return entries;
}

Opening open(const Tile &tile)
{
    // The banner is assigned only once fromJson() has returned, so a parse that throws leaves
    // `read` false and the colour default below takes over.
    Opening o;
    const Json *banner = json::find(tile.raw, "Banner");
    bool read = false;
    if (banner && banner->is_object()) {
        try {
            o.editing = TileBanner::fromJson(*banner);
            read = true;
        } catch (const std::exception &) {
            // An unreadable banner is edited as a new one.
        }
    }
    if (!read) {
        o.editing = TileBanner();
        o.editing.type = QString::fromLatin1(TileBannerType::color);
    }
    // This must come before the copy into `original`. An id generated afterwards would exist in
    // one banner only, and differs() would report a change the user never made.
    if (o.editing.imageFileDynamicId.isEmpty())
        o.editing.imageFileDynamicId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    o.original = o.editing;
    return o;
}

QString imageObjectId(const TileView *board, const QString &userObjectId)
{
    if (board && board->viewId && !board->viewId->isEmpty()) return *board->viewId;
    return userObjectId;
}

// Comparing the serialised form means only what toJson() writes counts as a change.
bool differs(const TileBanner &editing, const TileBanner &original)
{
    return editing.toJson().dump() != original.toJson().dump();
}

bool isValidUrl(const QString &text)
{
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("\\s")))) return false;
    const bool hasScheme = text.contains(QLatin1String("://"));
    const QUrl url(hasScheme ? text : QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString host = url.host();
    if (host.isEmpty()) return false;
    // A bare word is no address without a scheme.
    if (!hasScheme && !host.contains(QLatin1Char('.'))) return false;
    return !host.startsWith(QLatin1Char('.')) && !host.endsWith(QLatin1Char('.'));
}

QString webAddress(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    return WebThumbnailPlan::detectUrl(t);
}

QString targetError(const TileBanner &banner, const QString &text)
{
    if (banner.actionType != QLatin1String(TileActionCode::openUrl)) return {};
    const QString t = text.trimmed();
    if (t.isEmpty() || isValidUrl(t)) return {};
    return QStringLiteral("This is not the correct url");
}

QString imageUrlError(const TileBanner &banner, const QString &text)
{
    if (banner.type != QLatin1String(TileBannerType::imageUrl)) return {};
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("Image link cannot be empty");
    if (!isValidUrl(t)) return QStringLiteral("This is not the correct image link format");
    return {};
}

QString webUrlError(const TileBanner &banner, const QString &text)
{
    const bool web = banner.type == QLatin1String(TileBannerType::webView);
    const bool live = banner.type == QLatin1String(TileBannerType::liveWeb);
    if (!web && !live) return {};
    if (text.trimmed().isEmpty()) {
        // A live banner with a tunnel address passes on blank text, but text that is typed still
        // has to be a valid address.
        if (live && !banner.tunnelUrl.isEmpty()) return {};
        return QStringLiteral("Url cannot be empty");
    }
    if (!isValidUrl(text)) return QStringLiteral("This is not the correct url");
    return {};
}

Missing missing(const TileBanner &banner, bool photoPicked)
{
    // A freshly picked photo counts even though the banner holds no file id for it.
    if (banner.type == QLatin1String(TileBannerType::image) && !photoPicked && banner.imageFileId.isEmpty())
        return Missing::Image;
    if (banner.type == QLatin1String(TileBannerType::icon) && banner.iconCodePoint.isEmpty()) return Missing::Icon;
    return Missing::None;
}

// For example, opaque 0xFF443A49 is stored as "4282661449".
QString colourText(const QColor &colour) { return QString::number(quint32(colour.rgba())); }

QColor colourOf(const QString &text, const QColor &fallback)
{
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok);
    // Values beyond 32 bits, such as "4294967296", get the fallback instead of being cut down to
    // another colour by the QRgb cast. fromRgba() then keeps the alpha byte.
    if (!ok || v > 0xFFFFFFFFull) return fallback;
    return QColor::fromRgba(QRgb(v));
}

QString zoomWord(int windowWidth) { return ObjectTilePlan::zoomWord(true, windowWidth); }

QList<std::shared_ptr<ObjectModel>> actionObjects(const Json &actions)
{
    QList<std::shared_ptr<ObjectModel>> out;
    if (!actions.is_array()) return out;
    try {
        // Entries that are not objects are skipped one by one, whereas an object that throws while
        // being read discards the whole list, including those already converted.
        for (const Json &entry : actions)
            if (entry.is_object()) out << ObjectModel::fromJson(entry);
    } catch (const std::exception &) {
        return {};
    }
    return out;
}

} // namespace kx::TileEditPlan
