#pragma once
// What a tile shows and what a tap on it does: the tile's "Banner" map.
#include "platform/json.h"

#include <QString>

namespace kx {

class TileView;
class TileTitle;

// Values of "Type".
namespace TileBannerType {
inline constexpr const char *image = "0";
inline constexpr const char *imageUrl = "1";
inline constexpr const char *webThumbnail = "2";
inline constexpr const char *color = "3";
inline constexpr const char *dynamicImage = "4";
inline constexpr const char *webView = "5";
inline constexpr const char *liveWeb = "6";
inline constexpr const char *icon = "7";
} // namespace TileBannerType

// Values of "ActionType".
namespace TileActionCode {
inline constexpr const char *openTile = "0";
inline constexpr const char *openUrl = "1";
inline constexpr const char *none = "2";
inline constexpr const char *responseAction = "3";
inline constexpr const char *openTunnel = "4";
inline constexpr const char *openObject = "5";
} // namespace TileActionCode

class TileBanner {
public:
    QString type = QStringLiteral("null");
    QString iconCodePoint;
    QString iconColor;
    QString iconBackgroundColor;
    QString backgroundColor;
    QString imageFileId;
    QString imageFileUrl;
    QString webThumbnailUrl;
    QString webViewUrl;
    QString imageFileDynamicId;
    QString targetUrl;
    QString actionType;
    Json actions; // a list, or null
    QString tunnelUrl;
    QString tunnelId;
    QString responseActionOpen;
    QString openObjectOption;

    // Throws JsonTypeError when a field other than "Type" and "Actions" is
    // neither text nor null, or "Actions" is neither a list nor null.
    static TileBanner fromJson(const Json &map);
    // Exactly the 17 keys, in their fixed order.
    Json toJson() const;

    bool hasTargetUrl() const;
    bool hasResponseAction() const;
    bool hasOpenObject() const;
    bool hasOpenTile() const;
    bool isOpenResponseAction() const;
};

// The title stored under "Title" of the tile `tileId`; an empty title when
// there is no such tile or title.
TileTitle tileTitleOf(const TileView &board, qint64 tileId);

} // namespace kx
