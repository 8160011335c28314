#pragma once
// What one tile of a board draws, decided from its banner and title apart
// from drawing: a banner or title that cannot be read falls back to the
// default picture or to no title, so one bad tile never stops the board.
#include "models/tile_title.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kx {

class Tile;
class TileView;

struct WebThumbnailPlan {
    QString address; // with a web scheme; "" draws the empty grey box
    QString tunnelId;
    bool live = false;
    bool large = false;
    bool tapOpens = false; // only ever with no tunnel id

    static WebThumbnailPlan decide(const QString &address, bool tapOpens, bool large, bool live,
                                   const QString &tunnelUrl, const QString &tunnelId);
    // An address without a scheme gets "https://" in front; one with any
    // other scheme stays as it is (the launcher refuses it).
    static QString detectUrl(const QString &address);
};

struct ObjectTilePlan {
    enum class Kind { DefaultPicture, Picture, Icon, Colour, WebPage };
    Kind kind = Kind::DefaultPicture;
    QString zoom;
    QString imageUrl;      // DefaultPicture, Picture
    QString imageIdentity; // banner pictures: tile id, left and top joined by "."
    QColor colour;         // Colour; the icon's background
    IconData icon;
    QColor iconColour;
    int iconMargin = 24;
    WebThumbnailPlan web;
    std::optional<TileTitle> title;
    double titleFontSize = 16;
    int titleMargin = 4;

    static ObjectTilePlan decide(const QString &objectId, const TileView &board, const Tile &tile, bool large,
                                 double availableWidth);
    // The board's view id names the pictures' object; without one, objectId.
    static ObjectTilePlan decide(const QString &objectId, const std::optional<QString> &viewId, const Tile &tile,
                                 bool large, double availableWidth);
    static QString zoomWord(bool large, double availableWidth);
};

} // namespace kx
