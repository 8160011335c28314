// A tile board as the server or the store hands it over: read, written and
// read again, its banners and titles read, and the layout rules run on it.
// A board that was well placed stays so under every move and resize.
#include "fuzz_target.h"

#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "models/tile_title.h"

#include <algorithm>

namespace {

void fuzzTileBoard(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    TileView board;
    try {
        board = TileView::fromJson(json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    } catch (const KxException &) {
        return;
    }
    const size_t tiles = board.getTiles().size();
    try {
        if (TileView::fromJson(board.toJson()).getTiles().size() != tiles) fuzz::fail("a board written again differs");
    } catch (const KxException &e) {
        fuzz::fail(std::string("a board written again cannot be read: ") + e.what());
    }
    for (const Tile &t : board.getTiles()) {
        for (const char *key : {"Banner", "Title"}) {
            const Json *v = json::find(t.raw, key);
            if (!v) continue;
            try {
                if (key[0] == 'B')
                    (void)TileBanner::fromJson(*v).toJson();
                else
                    (void)TileTitle::fromJson(*v).toJson();
            } catch (const KxException &) {
            }
        }
    }
    const bool wellPlaced = board.isWellPlaced();
    std::vector<qint64> ids;
    for (const Tile &t : board.getTiles()) ids.push_back(t.id);
    // Every move checked: it agrees with canMoveTileTo, names each tile once
    // and leaves the board with the same tiles.
    auto move = [&board, &ids, wellPlaced](qint64 id, int top, int left) {
        const bool could = board.canMoveTileTo(id, top, left);
        const QList<Tile> moved = board.moveTileTo(id, top, left);
        if (could == moved.isEmpty()) fuzz::fail("canMoveTileTo disagrees with the move");
        std::vector<qint64> movedIds;
        for (const Tile &m : moved) {
            const Tile *now = board.tile(m.id);
            if (!now || now->rect() != m.rect()) fuzz::fail("a moved tile differs from the board's");
            movedIds.push_back(m.id);
        }
        std::sort(movedIds.begin(), movedIds.end());
        if (std::adjacent_find(movedIds.begin(), movedIds.end()) != movedIds.end())
            fuzz::fail("a move names one tile twice");
        if (wellPlaced && !board.isWellPlaced()) fuzz::fail("a move broke the placement rule");
        std::vector<qint64> now;
        for (const Tile &x : board.getTiles()) now.push_back(x.id);
        if (now != ids) fuzz::fail("a move changed the board's tiles");
    };
    for (size_t step = 0; step < ids.size(); ++step) {
        const qint64 id = ids[step];
        const Tile t = *board.tile(id);
        (void)board.dropProbe(t.left * 40.0 + 50, t.top * 40.0 - 10, 40.0, id);
        (void)board.scaleOption(id);
        move(id, t.top + int(step % 3) - 1, t.left + int(step / 3 % 3) - 1);
        // Onto the next tile's place: a swap, or a conflict that moves the other tile.
        const Tile next = *board.tile(ids[(step + 1) % ids.size()]);
        move(id, next.top, next.left);
        board.resizeTileTo(id, t.top, t.left, t.width + 1, t.height);
        if (wellPlaced && !board.isWellPlaced()) fuzz::fail("a resize broke the placement rule");
    }
}

} // namespace

KX_FUZZ_TARGET(tile_board, fuzzTileBoard)
