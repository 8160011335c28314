#pragma once
// The rules of the tile editor apart from its widgets: how the working copy
// is opened, which action codes the dropdown offers, the address validators,
// the address and colour forms stored in the banner, and what stops a save.
#include "models/file_pick_info.h"
#include "models/tile_board/tile_banner.h"

#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
class Tile;
class TileView;

namespace TileEditPlan {

inline constexpr int kAddressDelayMs = 300;
// 0xFF443A49, the colour of a banner without one.
inline constexpr quint32 kDefaultColour = 0xFF443A49u;
// Above this window width server images are asked for "fullscreen".
inline constexpr int kFullscreenWidth = 640;

struct ActionEntry {
    const char *label; // a lookup key
    const char *code;
};
// In the dropdown's order.
const std::array<ActionEntry, 6> &actionEntries();

// The working copy and the banner as opened: a colour banner for a tile
// without a readable "Banner" map; a dynamic photo id written into both when
// missing, so that it alone is no change.
struct Opening {
    TileBanner editing;
    TileBanner original;
};
Opening open(const Tile &tile);

// The object whose uploads and images the banner uses: the board's view id,
// else the signed-in user's object.
QString imageObjectId(const TileView *board, const QString &userObjectId);

// Whether leaving must ask: the two banners' JSON texts differ.
bool differs(const TileBanner &editing, const TileBanner &original);

// A web address the validators accept: http or https with a host, or a host
// name with a dot and no scheme; no blanks anywhere.
bool isValidUrl(const QString &text);
// What a typed web address stores: "" for a blank text, else the trimmed
// text with "https://" in front when it has no scheme.
QString webAddress(const QString &typed);

// The validators; an empty text passes, else the untranslated error.
QString targetError(const TileBanner &banner, const QString &text);
QString imageUrlError(const TileBanner &banner, const QString &text);
// The web page and the live web kinds alike; a live web banner on a tunnel
// needs no typed address.
QString webUrlError(const TileBanner &banner, const QString &text);

// What the form's validators leave to the save to refuse.
enum class Missing { None, Image, Icon };
Missing missing(const TileBanner &banner, bool photoPicked);

// Colours as stored: the decimal text of the ARGB value, alpha included.
QString colourText(const QColor &colour);
QColor colourOf(const QString &text, const QColor &fallback);

QString zoomWord(int windowWidth);

// The map entries of "Actions" as objects; none at all when one cannot be read.
QList<std::shared_ptr<ObjectModel>> actionObjects(const Json &actions);

} // namespace TileEditPlan

// What the page and its banner cards edit together.
struct TileEditState {
    TileBanner editing;
    TileBanner original;
    std::optional<FilePickInfo> pickedPhoto;
    QString imageObjectId;
    QString iconError;
    QString imageError;
};

} // namespace kx
