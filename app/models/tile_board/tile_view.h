#pragma once
// A tile board: a grid of square cells on which rectangular tiles lie, its
// JSON form (the view layout map of an object), and the rules by which the
// editor moves and resizes tiles. Boards are edited in place: every holder
// of a TileView sees the same records.
#include "platform/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace kx {

struct TileRect {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;

    bool operator==(const TileRect &) const = default;
    // Sharing at least one cell; touching along an edge is no overlap.
    bool overlaps(const TileRect &o) const;
    bool liesInside(const TileRect &outer) const;
};

class Tile {
public:
    Tile() = default;
    Tile(int top, int left, int width, int height, qint64 id = 0, Json raw = Json::object());

    qint64 id = 0; // 0: a placeholder cell of the editor, never stored
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    Json raw = Json::object(); // the whole tile map, keys we do not read included
    QString key;               // identity of this record on screen; never written

    TileRect rect() const { return {top, left, width, height}; }
    void setRect(const TileRect &r);

    // Throws JsonTypeError when a position or size is not an integer.
    static Tile fromJson(const Json &map);
    // Writes the five position keys into raw and returns it.
    const Json &toJson();
};

// The eight one-cell resizes a tile is offered.
struct ScaleOption {
    bool expandTop = false;
    bool expandBottom = false;
    bool expandLeft = false;
    bool expandRight = false;
    bool reduceTop = false;
    bool reduceBottom = false;
    bool reduceLeft = false;
    bool reduceRight = false;

    bool operator==(const ScaleOption &) const = default;
    Json toJson() const;
};

// One covered strip of a move and the vacated strip its tiles go to.
struct StripPair {
    TileRect covered;
    TileRect vacated;
    bool operator==(const StripPair &) const = default;
};

struct DropTarget {
    int row = 0;
    int column = 0;
    bool operator==(const DropTarget &) const = default;
};

class TileView {
public:
    static constexpr int kDefaultColumns = 4;
    static constexpr int kMaxRows = 4;
    // Limits on what a stored board may claim; a read beyond them fails.
    static constexpr int kMaxSide = 64;
    static constexpr int kMaxTiles = 1024;

    int width = kDefaultColumns;
    int height = 4;
    std::optional<QString> viewId;
    Json raw = Json::object(); // the map read; written back with every key it held

    // Throws KxException (JsonTypeError) for a tile that is not a map, a
    // position or size that is not an integer, or a board beyond the limits;
    // no partial board is returned.
    static TileView fromJson(Json map);
    // Writes the board into raw and returns it.
    const Json &toJson();
    QString toString();

    static TileView createWithViewID(const QString &viewId);
    static TileView create(const QList<Tile> &tiles);

    // Board order.
    const std::vector<Tile> &getTiles() const { return m_tiles; }
    Tile *tile(qint64 id);
    const Tile *tile(qint64 id) const;
    qint64 maxTileId() const;
    bool isExistTile(const Tile &tile) const;
    bool isEmpty(int top, int left, int width, int height) const;
    bool isEmpty(const TileRect &r) const { return isEmpty(r.top, r.left, r.width, r.height); }
    bool withinBoard(const TileRect &r) const;

    // Appends under a new id, or replaces the record under that id in place.
    void putTile(Tile tile);
    bool removeTile(qint64 id);

    // --- layout rules ---
    struct MoveCheck {
        bool canMove = false;
        const Tile *conflict = nullptr;
    };
    MoveCheck checkMoveTileTo(qint64 id, int top, int left) const;
    bool canMoveTileTo(qint64 id, int top, int left) const;
    // The moved tiles as they are now, the moving one first; empty when
    // nothing moved. A move that would leave tiles overlapping (a diagonal
    // move whose target holds a tile inside neither strip) is refused.
    QList<Tile> moveTileTo(qint64 id, int top, int left);
    bool canResizeTileTo(qint64 id, int top, int left, int width, int height) const;
    bool resizeTileTo(qint64 id, int top, int left, int width, int height);
    ScaleOption scaleOption(qint64 id) const;
    static std::vector<StripPair> stripPairs(const TileRect &from, int toTop, int toLeft);
    // The cell where the dragged tile's upper-left corner is to go, for a
    // pointer at (x, y) in board pixels and cells of side `cell` pixels.
    std::optional<DropTarget> dropProbe(double x, double y, double cell, qint64 id) const;

    // --- board size ---
    bool canAddRow() const { return height < kMaxRows; }
    bool canRemoveRow() const;
    // Each sets the columns back to 4 (wider when a tile reaches further, so
    // that no tile ends outside the board); false when nothing changed.
    bool addRow();
    bool removeRow();

    // Every tile within the board, none overlapping another.
    bool isWellPlaced() const;

private:
    std::optional<std::pair<int, int>> moveTarget(qint64 id, int top, int left, qint64 *mover) const;
    int columnsForRowChange() const;

    std::vector<Tile> m_tiles;
};

} // namespace kx
