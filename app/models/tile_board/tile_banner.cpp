/*
 * Reads and writes the banner of a tile and answers what a tap on it leads to. Two tables of keys
 * and member pointers drive both directions, so the text fields cannot drift apart between reading
 * and writing. The action tests combine the action code with the data that action needs. A helper
 * at the end fetches the title of a tile from its raw map.
 */
#include "models/tile_board/tile_banner.h"

#include "models/tile_board/tile_view.h"
#include "models/tile_title.h"

namespace kx {
namespace {

// Binds a JSON key to a member of TileBanner. A new text field needs one row in a table below, and
// its row decides its place in the output.
struct TextField {
    const char *key;
    QString TileBanner::*field;
};

// "Type" and "Actions" are handled apart; the rest in write order.
const TextField kBefore[] = {
    {"IconCodePoint", &TileBanner::iconCodePoint},
    {"IconColor", &TileBanner::iconColor},
    {"IconBackgroundColor", &TileBanner::iconBackgroundColor},
    {"BackgroundColor", &TileBanner::backgroundColor},
    {"ImageFileID", &TileBanner::imageFileId},
    {"ImageFileUrl", &TileBanner::imageFileUrl},
    {"WebThumbnailUrl", &TileBanner::webThumbnailUrl},
    {"WebViewUrl", &TileBanner::webViewUrl},
    {"ImageFileDynamicId", &TileBanner::imageFileDynamicId},
    {"TargetUrl", &TileBanner::targetUrl},
    {"ActionType", &TileBanner::actionType},
};
// Kept apart from the first table because "Actions" is written between the two groups.
const TextField kAfter[] = {
    {"TunnelUrl", &TileBanner::tunnelUrl},
    {"TunnelID", &TileBanner::tunnelId},
    {"ResponseActionOpen", &TileBanner::responseActionOpen},
    {"OpenObjectOption", &TileBanner::openObjectOption},
};

} // namespace

TileBanner TileBanner::fromJson(const Json &map)
{
    TileBanner b;
    if (!map.is_object()) throw JsonTypeError("Banner", "object", map);
    // The text form of whatever is stored: 3 and "3" both give "3".
    if (auto it = map.find("Type"); it == map.end() || it->is_null())
        b.type = QStringLiteral("null");
    else
        b.type = it->is_string() ? qs(it->get<std::string>()) : qs(it->dump());
    for (const TextField &f : kBefore) b.*f.field = json::readString(map, f.key);
    for (const TextField &f : kAfter) b.*f.field = json::readString(map, f.key);
    // A present value that is not a list throws, so a banner read here never takes over actions of
    // another type.
    if (const Json *a = json::find(map, "Actions")) {
        if (!a->is_array()) throw JsonTypeError("Actions", "list", *a);
        b.actions = *a;
    }
    return b;
}

Json TileBanner::toJson() const
{
    Json j = Json::object();
    j["Type"] = ss(type);
    for (const TextField &f : kBefore) j[f.key] = ss(this->*f.field);
    // Anything but a list is written as null, while an empty list stays an empty list.
    j["Actions"] = actions.is_array() ? actions : Json();
    for (const TextField &f : kAfter) j[f.key] = ss(this->*f.field);
    return j;
}

// The code alone is not enough: openUrl or openTunnel with an empty targetUrl gives false.
bool TileBanner::hasTargetUrl() const
{
    return (actionType == QLatin1String(TileActionCode::openUrl)
            || actionType == QLatin1String(TileActionCode::openTunnel))
           && !targetUrl.isEmpty();
}

// An empty list is accepted here, whereas hasOpenObject needs at least one entry.
bool TileBanner::hasResponseAction() const
{
    return actionType == QLatin1String(TileActionCode::responseAction) && actions.is_array();
}

bool TileBanner::hasOpenObject() const
{
    return actionType == QLatin1String(TileActionCode::openObject) && actions.is_array() && !actions.empty();
}

// Works by exclusion: a code outside the four listed gives true, including openObject and codes
// unknown here. A new action code that must not count as opening a tile has to be added to the
// list.
bool TileBanner::hasOpenTile() const
{
    for (const char *code :
         {TileActionCode::openUrl, TileActionCode::none, TileActionCode::responseAction, TileActionCode::openTunnel})
        if (actionType == QLatin1String(code)) return false;
    return true;
}

bool TileBanner::isOpenResponseAction() const { return responseActionOpen == QLatin1String("1"); }

// An unknown tile id, a raw value that is not an object and a missing "Title" all give a default
// title, so callers need no test of their own.
TileTitle tileTitleOf(const TileView &board, qint64 tileId)
{
    const Tile *t = board.tile(tileId);
    if (!t || !t->raw.is_object()) return TileTitle{};
    const Json *title = json::find(t->raw, "Title");
    return title ? TileTitle::fromJson(*title) : TileTitle{};
}

} // namespace kx
