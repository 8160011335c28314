/*
 * Turns a stored board map into tile records, applies the editor's layout rules to them and writes
 * the result back into the same map. A move runs in stages: moveTarget clamps the destination and
 * settles which tile really moves, planMove works out every new rectangle, and moveTileTo applies
 * that plan. canMoveTileTo runs the same stages without applying them, so the drop search and the
 * move itself agree. Resizes are checked with withinBoard and TileRect::overlaps. Edits change the
 * fields and m_tiles, and raw catches up in toJson.
 */
#include "models/tile_board/tile_view.h"

#include "platform/uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kx {
namespace {

// Positions are read as stored, but no board comes near this; the bound
// keeps every sum of two of them inside an int.
constexpr qint64 kMaxCoordinate = 1 << 20;

// A missing key reads as 0, which is in range, so map.at in the throw is reached only for a key
// that exists. The check is made on 64 bits, before the value is narrowed to int.
int gridCoordinate(const Json &map, const char *key)
{
    const qint64 v = json::readInt(map, key, 0);
    if (v > kMaxCoordinate || v < -kMaxCoordinate) throw JsonTypeError(key, "tile coordinate", map.at(key));
    return int(v);
}

bool present(const Json &map, const char *key) { return json::has(map, key); }

} // namespace

// Each rectangle must start before the other ends, on both axes. With columns 0 and 1 against a
// tile starting at column 2, the test 2 < 0 + 2 fails, so the neighbours do not overlap.
bool TileRect::overlaps(const TileRect &o) const
{
    return left < o.left + o.width && o.left < left + width && top < o.top + o.height && o.top < top + height;
}

// Edges may coincide, so two equal rectangles lie inside each other. checkMoveTileTo relies on
// this to let tiles of the same size swap places.
bool TileRect::liesInside(const TileRect &b) const
{
    return b.left <= left && left + width <= b.left + b.width && b.top <= top && top + height <= b.top + b.height;
}

// Every record built here gets a fresh key, while a copy of a Tile keeps the key of its source.
Tile::Tile(int top_, int left_, int width_, int height_, qint64 id_, Json raw_)
    : id(id_)
    , top(top_)
    , left(left_)
    , width(width_)
    , height(height_)
    , raw(std::move(raw_))
    , key(uuid::v1())
{}

void Tile::setRect(const TileRect &r)
{
    top = r.top;
    left = r.left;
    width = r.width;
    height = r.height;
}

// The whole map goes into raw, so keys that are not read here survive the next toJson.
Tile Tile::fromJson(const Json &map)
{
    Tile t(gridCoordinate(map, "Top"), gridCoordinate(map, "Left"), gridCoordinate(map, "Width"),
           gridCoordinate(map, "Height"), json::readInt(map, "Id", 0), map);
    return t;
}

const Json &Tile::toJson()
{
    raw["Id"] = id;
    raw["Top"] = top;
    raw["Left"] = left;
    raw["Width"] = width;
    raw["Height"] = height;
    return raw;
}

Json ScaleOption::toJson() const
{
    Json j = Json::object();
    j["expandTop"] = expandTop;
    j["expandBottom"] = expandBottom;
    j["expandLeft"] = expandLeft;
    j["expandRight"] = expandRight;
    j["reduceTop"] = reduceTop;
    j["reduceBottom"] = reduceBottom;
    j["reduceLeft"] = reduceLeft;
    j["reduceRight"] = reduceRight;
    return j;
}

// Throws before anything is returned, but does not check placement: overlapping tiles or tiles
// outside the board are accepted, and isWellPlaced is the test for that.
TileView TileView::fromJson(Json map)
{
    if (map.is_null()) map = Json::object();
    if (!map.is_object()) throw JsonTypeError("View", "object", map);
    TileView v;
    v.raw = std::move(map);
    const Json &m = v.raw;
    // A map without a board (only "RootItemIds", say) is an empty board; it
    // keeps that map, so a save drops none of its keys.
    if (!present(m, "Tiles") && !present(m, "Width") && !present(m, "Height")) return v;
    const qint64 w = json::readInt(m, "Width", kDefaultColumns);
    const qint64 h = json::readInt(m, "Height", 4);
    // Checked while still 64 bits wide; narrowing first could wrap a huge size into the accepted
    // range.
    if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide)
        throw KxException("the board's size is outside 1 to " + std::to_string(kMaxSide));
    v.width = int(w);
    v.height = int(h);
    v.viewId = json::readString(m, "ViewID");
    const Json list = json::readList(m, "Tiles");
    if (list.size() > size_t(kMaxTiles)) throw KxException("the board has too many tiles");
    // Id 0 marks the editor's empty cells: a stored tile without an id gets
    // a new one after the others, so that it stays a tile.
    std::vector<Tile> unnumbered;
    for (const Json &element : list) {
        if (!element.is_object()) throw JsonTypeError("Tiles", "object", element);
        Tile t = Tile::fromJson(element);
        // A tile without area is skipped, and since toJson rebuilds "Tiles" from m_tiles, the next
        // save drops it too.
        if (t.width <= 0 || t.height <= 0) continue;
        // If two stored tiles share an id, putTile lets the later one replace the earlier one at
        // the earlier one's place in the order.
        if (t.id == 0)
            unnumbered.push_back(std::move(t));
        else
            v.putTile(std::move(t));
    }
    // Ids count up from the highest; a board that already holds the largest
    // id there is takes the lowest free ones instead.
    qint64 last = v.maxTileId();
    std::set<qint64> used;
    if (last == std::numeric_limits<qint64>::max())
        for (const Tile &t : v.m_tiles) used.insert(t.id);
    qint64 lowest = 1;
    for (Tile &t : unnumbered) {
        // With stored ids 3 and 7 and two tiles without an id, last starts at 7 and the two get 8
        // and 9 in stored order. This has to wait until all numbered tiles are in, or the highest
        // id would not be known.
        if (last < std::numeric_limits<qint64>::max()) {
            t.id = ++last;
        } else {
            while (used.count(lowest)) ++lowest;
            t.id = lowest;
            used.insert(lowest);
        }
        v.putTile(std::move(t));
    }
    return v;
}

// The returned reference is raw itself, so a later call changes what the caller sees; copy it to
// keep a snapshot.
const Json &TileView::toJson()
{
    raw["Width"] = width;
    raw["Height"] = height;
    // A board read without a view id leaves a stored one alone.
    if (viewId)
        raw["ViewID"] = ss(*viewId);
    else if (!json::has(raw, "ViewID"))
        raw["ViewID"] = nullptr;
    // The list is built anew in board order from each tile's own map, which is how removed tiles
    // disappear from raw.
    Json tiles = Json::array();
    for (Tile &t : m_tiles) tiles.push_back(t.toJson());
    raw["Tiles"] = std::move(tiles);
    return raw;
}

QString TileView::toString() { return json::dump(toJson()); }

// Goes through fromJson so that raw holds the same keys as a board that was read.
TileView TileView::createWithViewID(const QString &viewId)
{
    Json j = Json::object();
    j["ViewID"] = ss(viewId);
    j["Width"] = 4;
    j["Height"] = 2;
    j["Tiles"] = Json::array();
    return fromJson(std::move(j));
}

// Lays tiles on a default board of 4 by 4. A tile that leaves the board, repeats an id or overlaps
// an earlier one is dropped silently. Only position and id are taken over: the new records have an
// empty raw and a new key.
TileView TileView::create(const QList<Tile> &tiles)
{
    TileView v;
    for (const Tile &t : tiles) {
        if (!v.withinBoard(t.rect()) || v.tile(t.id) || !v.isEmpty(t.rect())) continue;
        v.m_tiles.emplace_back(t.top, t.left, t.width, t.height, t.id);
    }
    return v;
}

// The pointer leads into m_tiles, so adding or removing a tile can invalidate it.
Tile *TileView::tile(qint64 id)
{
    auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [id](const Tile &t) { return t.id == id; });
    return it == m_tiles.end() ? nullptr : &*it;
}

// The cast is sound because the other overload only searches and changes nothing.
const Tile *TileView::tile(qint64 id) const { return const_cast<TileView *>(this)->tile(id); }

qint64 TileView::maxTileId() const
{
    qint64 m = 0;
    for (const Tile &t : m_tiles) m = std::max(m, t.id);
    return m;
}

bool TileView::isExistTile(const Tile &t) const { return !m_tiles.empty() && tile(t.id); }

bool TileView::isEmpty(int top, int left, int w, int h) const
{
    const TileRect r{top, left, w, h};
    return std::none_of(m_tiles.begin(), m_tiles.end(), [&r](const Tile &t) { return t.rect().overlaps(r); });
}

// Sizes are not checked, so a rectangle of zero width or height can pass; canResizeTileTo rejects
// those itself.
bool TileView::withinBoard(const TileRect &r) const
{
    return r.top >= 0 && r.left >= 0 && r.top + r.height <= height && r.left + r.width <= width;
}

// Placement is not checked here, so the caller must know that the tile fits. A replaced record
// also takes over the new tile's raw and key.
void TileView::putTile(Tile t)
{
    if (Tile *old = tile(t.id))
        *old = std::move(t);
    else
        m_tiles.push_back(std::move(t));
}

bool TileView::removeTile(qint64 id)
{
    const auto n = std::erase_if(m_tiles, [id](const Tile &t) { return t.id == id; });
    return n > 0;
}

// A result without a conflict means there is nothing to try: unknown tile, unchanged position or a
// target off the board. With a conflict, moveTarget may try to move that other tile instead.
TileView::MoveCheck TileView::checkMoveTileTo(qint64 id, int top, int left) const
{
    const Tile *t = tile(id);
    if (!t || (t->top == top && t->left == left)) return {};
    const TileRect target{top, left, t->width, t->height};
    if (!withinBoard(target)) return {};
    for (const Tile &o : m_tiles) {
        if (o.id == id) continue;
        const TileRect r = o.rect();
        // Tiles wholly covered by the target are no obstacle, because planMove shifts them into
        // the vacated space. A tile only partly covered, or a bigger one that contains the target,
        // cannot be shifted that way and blocks the move.
        const bool partly = r.overlaps(target) && !target.liesInside(r) && !r.liesInside(target);
        const bool holds = target.liesInside(r) && (r.width > target.width || r.height > target.height);
        if (partly || holds) return {false, &o};
    }
    return {true, nullptr};
}

// Writes *mover only when it returns a target.
std::optional<std::pair<int, int>> TileView::moveTarget(qint64 id, int top, int left, qint64 *mover) const
{
    const Tile *t = tile(id);
    if (!t) return std::nullopt;
    // Only the lower and right edges are clamped: on 4 columns, a tile 2 wide dropped at column 3
    // goes to column 2. A negative position stays negative and is refused by withinBoard.
    top = std::min(top, height - t->height);
    left = std::min(left, width - t->width);
    if (t->top == top && t->left == left) return std::nullopt;
    const MoveCheck check = checkMoveTileTo(id, top, left);
    if (check.canMove) {
        *mover = id;
        return std::pair{top, left};
    }
    if (!check.conflict) return std::nullopt;
    // The tile in the way takes the moving tile's place instead.
    const Tile &c = *check.conflict;
    // Say a 1 by 1 tile at row 0, column 3 is dropped on a 2 by 2 tile at row 0, column 0 of a 4
    // by 4 board. The big tile then goes to column min(3, 4 - 2) = 2, and planMove shifts the
    // small one by -2 to column 1.
    const int ct = std::min(t->top, height - c.height);
    const int cl = std::min(t->left, width - c.width);
    if (!checkMoveTileTo(c.id, ct, cl).canMove) return std::nullopt;
    *mover = c.id;
    return std::pair{ct, cl};
}

// Splits the newly covered area into strips and pairs each with a vacated strip of equal size.
// Without overlap the whole target pairs with the whole old place. A 2 by 2 tile going from column
// 0 to column 1 covers column 2 and vacates column 0.
std::vector<StripPair> TileView::stripPairs(const TileRect &from, int toTop, int toLeft)
{
    const int W = from.width, H = from.height, T0 = from.top, L0 = from.left;
    const int T1 = toTop, L1 = toLeft, dy = T1 - T0, dx = L1 - L0;
    const TileRect to{T1, L1, W, H};
    if (!from.overlaps(to)) return {{to, from}};
    std::vector<StripPair> pairs;
    if (dy > 0)
        pairs.push_back({{T0 + H, L1, W, dy}, {T0, L0, W, dy}});
    else if (dy < 0)
        pairs.push_back({{T1, L1, W, -dy}, {T1 + H, L0, W, -dy}});
    if (dx != 0) {
        // Only the rows shared by old and new place remain, since the strip above already took the
        // others; otherwise the corner of a diagonal move would be in both pairs. Overlap
        // guarantees that rows is at least 1.
        const int rows = H - std::abs(dy);
        const int shared = std::max(T0, T1);
        if (dx > 0)
            pairs.push_back({{shared, L0 + W, dx, rows}, {shared, L0, dx, rows}});
        else
            pairs.push_back({{shared, L1, -dx, rows}, {shared, L1 + W, -dx, rows}});
    }
    return pairs;
}

namespace {
// The index is a position in the board's tile list, not an id, so a plan holds only while that
// list is unchanged.
struct Placed {
    size_t index;
    TileRect rect;
};
} // namespace

// The new rectangles of a move, the mover first; empty when nothing moves
// or when the result would break the placement rule.
static std::vector<Placed> planMove(const TileView &v, qint64 mover, int top, int left)
{
    const auto &tiles = v.getTiles();
    // The mover must be on the board, or mi would point past the end; moveTarget only hands out
    // ids it has found.
    const auto mi = size_t(std::find_if(tiles.begin(), tiles.end(), [mover](const Tile &t) { return t.id == mover; })
                           - tiles.begin());
    const TileRect from = tiles[mi].rect();
    std::vector<Placed> plan{{mi, {top, left, from.width, from.height}}};
    for (const StripPair &p : TileView::stripPairs(from, top, left)) {
        // Each strip's tiles move by the offset between its two rectangles, keeping their layout
        // within the strip.
        const int sy = p.vacated.top - p.covered.top, sx = p.vacated.left - p.covered.left;
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (i == mi || !tiles[i].rect().liesInside(p.covered)) continue;
            const TileRect r = tiles[i].rect();
            plan.push_back({i, {r.top + sy, r.left + sx, r.width, r.height}});
        }
    }
    // A tile inside the target but inside neither strip (a diagonal move)
    // would stay under the mover: such a move is refused.
    auto rectOf = [&](size_t i) {
        for (const Placed &p : plan)
            if (p.index == i) return p.rect;
        return tiles[i].rect();
    };
    // Planned tiles are compared with the new places of planned tiles and the present places of
    // the rest. Two tiles that stay put are not compared, so an old overlap elsewhere does not
    // block a move.
    for (const Placed &p : plan) {
        if (!v.withinBoard(p.rect)) return {};
        for (size_t i = 0; i < tiles.size(); ++i)
            if (i != p.index && rectOf(i).overlaps(p.rect)) return {};
    }
    return plan;
}

// Also true when the tile in the way is the one that would move.
bool TileView::canMoveTileTo(qint64 id, int top, int left) const
{
    qint64 mover = 0;
    const auto target = moveTarget(id, top, left, &mover);
    return target && !planMove(*this, mover, target->first, target->second).empty();
}

QList<Tile> TileView::moveTileTo(qint64 id, int top, int left)
{
    qint64 mover = 0;
    const auto target = moveTarget(id, top, left, &mover);
    if (!target) return {};
    const auto plan = planMove(*this, mover, target->first, target->second);
    QList<Tile> moved;
    // An empty plan changes nothing and returns an empty list. setRect neither adds nor reorders
    // tiles, so the indices stay valid throughout.
    for (const Placed &p : plan) {
        m_tiles[p.index].setRect(p.rect);
        moved.append(m_tiles[p.index]);
    }
    return moved;
}

// The tile's own present rectangle is ignored, so it may grow or shrink over itself.
bool TileView::canResizeTileTo(qint64 id, int top, int left, int w, int h) const
{
    const TileRect r{top, left, w, h};
    if (w < 1 || h < 1 || !withinBoard(r) || !tile(id)) return false;
    return std::none_of(m_tiles.begin(), m_tiles.end(),
                        [&](const Tile &o) { return o.id != id && o.rect().overlaps(r); });
}

bool TileView::resizeTileTo(qint64 id, int top, int left, int w, int h)
{
    if (!canResizeTileTo(id, top, left, w, h)) return false;
    tile(id)->setRect({top, left, w, h});
    return true;
}

// Growing or shrinking at the top or left also shifts the origin, so the opposite edge stays put:
// a tile at row 2 of height 1 expands to row 1 and height 2, still ending at row 3.
ScaleOption TileView::scaleOption(qint64 id) const
{
    const Tile *p = tile(id);
    if (!p) return {};
    const int t = p->top, l = p->left, w = p->width, h = p->height;
    ScaleOption o;
    o.expandTop = t >= 1 && canResizeTileTo(id, t - 1, l, w, h + 1);
    o.expandBottom = canResizeTileTo(id, t, l, w, h + 1);
    o.expandLeft = l >= 1 && canResizeTileTo(id, t, l - 1, w + 1, h);
    o.expandRight = canResizeTileTo(id, t, l, w + 1, h);
    o.reduceTop = h >= 2 && canResizeTileTo(id, t + 1, l, w, h - 1);
    o.reduceBottom = h >= 2 && canResizeTileTo(id, t, l, w, h - 1);
    o.reduceLeft = w >= 2 && canResizeTileTo(id, t, l + 1, w - 1, h);
    o.reduceRight = w >= 2 && canResizeTileTo(id, t, l, w - 1, h);
    return o;
}

std::optional<DropTarget> TileView::dropProbe(double x, double y, double cell, qint64 id) const
{
    const Tile *t = tile(id);
    // Not a number, or a cell too small to step through: no target.
    if (!t || !(cell >= 1.0) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // The walk spans the tile but never more than the board: a stored tile
    // may be far wider, and each step tries a whole move.
    const int span = std::min(t->width, width);
    // Steps by a third of a cell to the right and down at once, and the first cell that accepts
    // the move wins. For a tile 2 wide and cells of 90 pixels, the offsets are 0, 30 and so on up
    // to 150.
    for (double s = 0; s < span * cell; s += cell / 3) {
        const double c = std::trunc((x + s) / cell), r = std::trunc((y + s) / cell);
        // Tested before the conversion below, because turning a double outside the range of int
        // into an int is undefined.
        if (std::abs(c) > kMaxCoordinate || std::abs(r) > kMaxCoordinate) return std::nullopt;
        const int column = int(c), row = int(r);
        if ((row != t->top || column != t->left) && canMoveTileTo(id, row, column)) return DropTarget{row, column};
    }
    return std::nullopt;
}

// A tile reaching into the last row blocks the removal: with 3 rows, a tile at row 1 of height 2
// gives 3 > 2. The last remaining row is never removed.
bool TileView::canRemoveRow() const
{
    return height > 1 && std::none_of(m_tiles.begin(), m_tiles.end(), [this](const Tile &t) {
               return t.top + t.height > height - 1;
           });
}

// A board 8 columns wide whose tiles reach column 5 shrinks to 5; with tiles reaching only 3 it
// becomes 4.
int TileView::columnsForRowChange() const
{
    int columns = kDefaultColumns;
    for (const Tile &t : m_tiles) columns = std::max(columns, t.left + t.width);
    return std::min(columns, kMaxSide);
}

bool TileView::addRow()
{
    // A stored board may have more than kMaxRows rows; it cannot grow further but can still lose
    // rows.
    if (!canAddRow()) return false;
    width = columnsForRowChange();
    ++height;
    return true;
}

bool TileView::removeRow()
{
    if (!canRemoveRow()) return false;
    width = columnsForRowChange();
    --height;
    return true;
}

// Compares each pair once.
bool TileView::isWellPlaced() const
{
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (!withinBoard(m_tiles[i].rect())) return false;
        for (size_t j = i + 1; j < m_tiles.size(); ++j)
            if (m_tiles[i].rect().overlaps(m_tiles[j].rect())) return false;
    }
    return true;
}

} // namespace kx
