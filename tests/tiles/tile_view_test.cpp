// The tile board's JSON form and its layout rules.
#include "models/tile_board/tile_view.h"

#include <gtest/gtest.h>

#include <random>

using namespace kx;

namespace {

// Despite the name, the tests below pass it whole boards.
Json parseTile(const char *text) { return json::parse(QByteArray(text)); }

// Leaves ViewID out and goes through fromJson, so the reading rules apply to the boards of the
// layout tests too.
TileView board(int columns, int rows, std::initializer_list<std::array<int, 5>> tiles)
{
    Json j = Json::object();
    j["Width"] = columns;
    j["Height"] = rows;
    j["Tiles"] = Json::array();
    for (const auto &[id, top, left, width, height] : tiles)
        j["Tiles"].push_back({{"Id", id}, {"Top", top}, {"Left", left}, {"Width", width}, {"Height", height}});
    return TileView::fromJson(j);
}

// "id@top,left wxh" of every tile in board order.
std::string layout(const TileView &v)
{
    std::string s;
    for (const Tile &t : v.getTiles()) {
        if (!s.empty()) s += ' ';
        s += std::to_string(t.id) + '@' + std::to_string(t.top) + ',' + std::to_string(t.left) + ' '
             + std::to_string(t.width) + 'x' + std::to_string(t.height);
    }
    return s;
}

// Keeps the order of the list, which the move tests compare: "3 1" means that 3 is reported before
// 1.
std::string ids(const QList<Tile> &tiles)
{
    std::string s;
    for (const Tile &t : tiles) s += (s.empty() ? "" : " ") + std::to_string(t.id);
    return s;
}

} // namespace

// Absent or null values fall back: the board to 4 by 4, a tile's Top or Left to 0. A tile of zero
// width is left out without failing the rest.
TEST(TileBoardRead, Boards)
{
    struct Case {
        const char *json;
        int columns, rows;
        // An empty string means that a tile list was present but no ViewID. nullopt means that
        // there was no tile list, and then even a stored "v" is not taken over.
        std::optional<QString> viewId;
        const char *tiles;
    } cases[] = {
        {R"({"Tiles": []})", 4, 4, QString(""), ""},
        {R"({"RootItemIds": ["a"]})", 4, 4, std::nullopt, ""},
        {R"({"ViewID": "v"})", 4, 4, std::nullopt, ""},
        {R"({"Tiles": null, "Width": null})", 4, 4, std::nullopt, ""},
        {R"({"Width": 4, "Height": 2, "ViewID": "v", "Tiles": [{"Id": 1, "Top": 0, "Left": 0, "Width": 2, "Height": 1},
            {"Id": 2, "Top": 1, "Left": 0, "Width": 0, "Height": 1}]})",
         4, 2, QString("v"), "1@0,0 2x1"},
        // The later of two tiles with one id, at the earlier one's place.
        {R"({"Width": 4, "Tiles": [{"Id": 3, "Width": 1, "Height": 1}, {"Id": 4, "Top": 1, "Width": 1, "Height": 1},
            {"Id": 3, "Left": 2, "Width": 2, "Height": 1}]})",
         4, 4, QString(""), "3@0,2 2x1 4@1,0 1x1"},
        // Outside the board: read as stored.
        {R"({"Width": 5, "Height": 1, "Tiles": [{"Id": 1, "Top": 3, "Left": 4, "Width": 2, "Height": 2}]})", 5, 1,
         QString(""), "1@3,4 2x2"},
        // A tile without an id is numbered after the others, not taken for an empty cell.
        {R"({"Tiles": [{"Top": 1, "Width": 1, "Height": 1}, {"Id": 7, "Width": 1, "Height": 1}]})", 4, 4, QString(""),
         "7@0,0 1x1 8@1,0 1x1"},
        // After the largest id there is, the lowest free ones.
        {R"({"Tiles": [{"Id": 9223372036854775807, "Width": 1, "Height": 1}, {"Id": 1, "Left": 1, "Width": 1,
            "Height": 1}, {"Top": 1, "Width": 1, "Height": 1}, {"Top": 2, "Width": 1, "Height": 1}]})",
         4, 4, QString(""), "9223372036854775807@0,0 1x1 1@0,1 1x1 2@1,0 1x1 3@2,0 1x1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const TileView v = TileView::fromJson(parseTile(c.json));
        EXPECT_EQ(v.width, c.columns);
        EXPECT_EQ(v.height, c.rows);
        EXPECT_EQ(v.viewId, c.viewId);
        EXPECT_EQ(layout(v), c.tiles);
    }
}

// Wrong types and sizes out of range throw, so no partial board comes back, while the null and
// missing values of the test above are accepted. A board width of 0 throws, but a tile width of 0
// only drops that tile. The Top of 99999999999 is beyond a 32-bit int and has to be refused
// instead of being cut down.
TEST(TileBoardRead, AWrongElementFailsTheWholeBoard)
{
    for (const char *text : {
             R"({"Tiles": [{"Id": 1, "Width": 1, "Height": 1}, 5]})",
             R"({"Tiles": [{"Id": 1, "Width": 1.5, "Height": 1}]})",
             R"({"Tiles": [{"Id": "1", "Width": 1, "Height": 1}]})",
             R"({"Tiles": {"Id": 1}})",
             R"({"Width": "4"})",
             R"({"Width": 0, "Tiles": []})",
             R"({"Height": 100000, "Tiles": []})",
             R"({"Tiles": [{"Id": 1, "Top": 99999999999, "Width": 1, "Height": 1}]})",
             R"([1, 2])",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TileView::fromJson(parseTile(text)), KxException);
    }
}

// The id is 2^53 + 1, which a double would round to 9007199254740992, so the test fails if ids
// ever pass through floating point. Known keys are updated where they stand, here Top from 0 to 1;
// unknown ones keep their place and value, and the missing Width, Height and ViewID are appended.
TEST(TileBoardWrite, KeepsEveryKeyItDoesNotRead)
{
    TileView v = TileView::fromJson(parseTile(
        R"({"RootItemIds": ["r1"], "Tiles": [{"Banner": {"Type": "3"}, "Id": 9007199254740993, "Extra": 1, "Top": 0,
            "Left": 1, "Width": 1, "Height": 1, "Title": {"Text": "t"}, "ItemIds": ["o1"]}], "Other": {"k": true}})"));
    ASSERT_EQ(v.getTiles().size(), 1u);
    EXPECT_EQ(v.getTiles()[0].id, 9007199254740993LL);
    v.moveTileTo(9007199254740993LL, 1, 1);
    EXPECT_EQ(json::dump(v.toJson()).toStdString(),
              R"({"RootItemIds":["r1"],"Tiles":[{"Banner":{"Type":"3"},"Id":9007199254740993,"Extra":1,"Top":1,)"
              R"("Left":1,"Width":1,"Height":1,"Title":{"Text":"t"},"ItemIds":["o1"]}],"Other":{"k":true},)"
              R"("Width":4,"Height":4,"ViewID":""})");
    // toJson brings raw up to date and returns that same map, not a copy, so a caller may call it
    // and then send raw.
    EXPECT_EQ(&v.toJson(), &v.raw);
}

// ViewID is written as null only where the map had none: the second case reads as nullopt, yet its
// stored "v" survives the save.
TEST(TileBoardWrite, ABoardWithoutTilesKeepsItsMapOnSave)
{
    struct Case {
        const char *read;
        const char *written;
    } cases[] = {
        {R"({"RootItemIds": ["a", "b"]})",
         R"({"RootItemIds":["a","b"],"Width":4,"Height":4,"ViewID":null,"Tiles":[]})"},
        {R"({"ViewID": "v", "RootItemIds": []})", R"({"ViewID":"v","RootItemIds":[],"Width":4,"Height":4,"Tiles":[]})"},
        {R"({})", R"({"Width":4,"Height":4,"ViewID":null,"Tiles":[]})"},
    };
    for (const Case &c : cases) {
        TileView v = TileView::fromJson(parseTile(c.read));
        EXPECT_EQ(json::dump(v.toJson()).toStdString(), c.written) << c.read;
    }
    TileView fresh = TileView::fromJson(parseTile(R"({"RootItemIds": ["a"]})"));
    // maxTileId is 0 on an empty board, so the first tile gets id 1.
    fresh.putTile(Tile(0, 0, 1, 1, fresh.maxTileId() + 1));
    EXPECT_EQ(fresh.toString().toStdString(),
              R"({"RootItemIds":["a"],"Width":4,"Height":4,"ViewID":null,"Tiles":[{"Id":1,"Top":0,"Left":0,)"
              R"("Width":1,"Height":1}]})");
}

TEST(TileBoardModel, Queries)
{
    // A created board starts with 2 rows, whereas one read without a Height gets 4.
    const TileView created = TileView::createWithViewID(QStringLiteral("x"));
    EXPECT_EQ(layout(created), "");
    EXPECT_EQ(created.width, 4);
    EXPECT_EQ(created.height, 2);
    EXPECT_EQ(created.viewId, QString("x"));
    EXPECT_EQ(created.maxTileId(), 0);

    const TileView v = board(4, 4, {{1, 0, 0, 1, 1}, {5, 0, 1, 2, 2}, {2, 3, 3, 1, 1}});
    EXPECT_EQ(v.maxTileId(), 5);
    // Only the id counts: tile 2 really lies at row 3, column 3, and id 3 is unknown although the
    // cell given with it is taken.
    EXPECT_TRUE(v.isExistTile(Tile(0, 0, 1, 1, 2)));
    EXPECT_FALSE(v.isExistTile(Tile(0, 0, 1, 1, 3)));
    EXPECT_FALSE(created.isExistTile(Tile(0, 0, 1, 1, 0)));
    // The arguments are top, left, width, height. Tile 5 covers rows 0 to 1 and columns 1 to 2, so
    // row 2 and column 3 are the first ones clear of it.
    EXPECT_FALSE(v.isEmpty(1, 2, 1, 1)); // shares one cell with tile 5
    EXPECT_TRUE(v.isEmpty(2, 1, 2, 1));  // touches tile 5's lower edge
    EXPECT_TRUE(v.isEmpty(0, 3, 1, 1));  // touches tile 5's right edge

    const TileView again = TileView::fromJson(v.raw);
    // Keys are made anew by each read and do not come from the JSON, so they cannot match tiles
    // across two reads; the id can.
    EXPECT_NE(again.getTiles()[0].key, v.getTiles()[0].key);
    EXPECT_FALSE(again.getTiles()[0].key.isEmpty());
}

// Tiles are tried in order and the earlier one wins: 2 lies under tile 1, the third repeats id 1,
// 3 would need a fifth column, and 4 starts above the board. Tile 5 fills rows 2 and 3 across all
// four columns and stays.
TEST(TileBoardModel, CreateAddsOnlyTilesThatFit)
{
    const TileView v =
        TileView::create({Tile(0, 0, 2, 2, 1, Json{{"Banner", 1}}), Tile(1, 1, 1, 1, 2), Tile(0, 2, 1, 1, 1),
                          Tile(3, 3, 2, 1, 3), Tile(-1, 0, 1, 1, 4), Tile(2, 0, 4, 2, 5)});
    EXPECT_EQ(layout(v), "1@0,0 2x2 5@2,0 4x2");
    // The map given with tile 1 is not taken over; its raw starts empty.
    EXPECT_EQ(json::dump(v.getTiles()[0].raw).toStdString(), "{}");
}

// An overshoot to the right or the bottom is clamped, so column 3 becomes 2 for a tile two wide on
// four columns, while a negative row is refused. A move that ends where it began counts as no
// move, also when only the clamp brought it there.
TEST(TileLayoutRules, Moves)
{
    struct Case {
        const char *what;
        TileView board;
        qint64 id;
        int top, left;
        // Ids in the order moveTileTo reports them: the mover first, or last when the reverse move
        // did the work. Empty when nothing moved.
        const char *moved;
        const char *after;
    };
    // Traced for the second case: 1 cannot displace the 2x2 tile 3, so 3 moves one column left
    // instead, to 0,0. That takes column 0 and frees column 2, so tile 1 is carried to 0,2 and not
    // to the requested 0,1.
    Case cases[] = {
        {"swap of two 1x1", board(4, 2, {{1, 0, 0, 1, 1}, {2, 0, 1, 1, 1}}), 1, 0, 1, "1 2", "1@0,1 1x1 2@0,0 1x1"},
        {"onto a bigger tile: it takes the place", board(4, 2, {{1, 0, 0, 1, 1}, {3, 0, 1, 2, 2}}), 1, 0, 1, "3 1",
         "1@0,2 1x1 3@0,0 2x2"},
        {"clamped to the right edge", board(4, 2, {{1, 0, 0, 2, 1}}), 1, 0, 3, "1", "1@0,2 2x1"},
        {"clamped to the bottom edge", board(4, 2, {{1, 0, 0, 1, 1}}), 1, 9, 0, "1", "1@1,0 1x1"},
        {"negative row refused", board(4, 2, {{1, 1, 0, 1, 1}}), 1, -1, 0, "", "1@1,0 1x1"},
        {"own cell", board(4, 2, {{1, 0, 0, 1, 1}}), 1, 0, 0, "", "1@0,0 1x1"},
        {"own cell after the clamp", board(4, 2, {{1, 0, 2, 2, 1}}), 1, 0, 3, "", "1@0,2 2x1"},
        {"unknown tile", board(4, 2, {{1, 0, 0, 1, 1}}), 7, 0, 1, "", "1@0,0 1x1"},
        {"2x2 down one row lifts the 2x1 below by two", board(4, 3, {{1, 0, 0, 2, 2}, {2, 2, 0, 2, 1}}), 1, 1, 0, "1 2",
         "1@1,0 2x2 2@0,0 2x1"},
        {"bigger tile does not fit the mover's place", board(4, 3, {{1, 2, 3, 1, 1}, {2, 0, 0, 2, 2}, {3, 0, 2, 1, 2}}),
         1, 1, 1, "", "1@2,3 1x1 2@0,0 2x2 3@0,2 1x2"},
        {"partial overlap: the reverse move takes over", board(4, 2, {{1, 0, 0, 2, 1}, {2, 0, 2, 2, 1}}), 1, 0, 1,
         "2 1", "1@0,2 2x1 2@0,0 2x1"},
        {"right by one over a 1x2 beside it", board(4, 2, {{1, 0, 0, 1, 2}, {2, 0, 1, 1, 2}}), 1, 0, 1, "1 2",
         "1@0,1 1x2 2@0,0 1x2"},
        {"left by one, two tiles shift", board(4, 2, {{1, 0, 2, 2, 2}, {2, 0, 1, 1, 1}, {3, 1, 1, 1, 1}}), 1, 0, 1,
         "1 2 3", "1@0,1 2x2 2@0,3 1x1 3@1,3 1x1"},
        {"up by one", board(4, 3, {{1, 1, 0, 1, 2}, {2, 0, 0, 1, 1}}), 1, 0, 0, "1 2", "1@0,0 1x2 2@2,0 1x1"},
        // A diagonal move whose target holds a tile inside neither strip:
        // it would end under the mover, so the move is refused.
        {"diagonal with a tile across both strips", board(3, 3, {{1, 0, 0, 2, 2}, {2, 1, 2, 1, 2}}), 1, 1, 1, "",
         "1@0,0 2x2 2@1,2 1x2"},
        {"diagonal with free strips", board(3, 3, {{1, 0, 0, 2, 2}}), 1, 1, 1, "1", "1@1,1 2x2"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Asked before the move, because the move changes the board the question is about.
        const bool could = c.board.canMoveTileTo(c.id, c.top, c.left);
        const QList<Tile> moved = c.board.moveTileTo(c.id, c.top, c.left);
        EXPECT_EQ(ids(moved), c.moved);
        EXPECT_EQ(layout(c.board), c.after);
        EXPECT_EQ(could, !moved.isEmpty());
        EXPECT_TRUE(c.board.isWellPlaced());
    }
}

TEST(TileLayoutRules, CheckNamesTheTileInTheWay)
{
    const TileView v = board(4, 2, {{1, 0, 0, 1, 1}, {3, 0, 1, 2, 2}, {4, 0, 3, 1, 1}});
    // Tile 3 covers rows 0 to 1 and columns 1 to 2, so the 1x1 mover would land inside it and
    // cannot push it aside.
    const auto holds = v.checkMoveTileTo(1, 1, 2); // inside 3, which is bigger
    EXPECT_FALSE(holds.canMove);
    ASSERT_NE(holds.conflict, nullptr);
    EXPECT_EQ(holds.conflict->id, 3);
    const auto inside = v.checkMoveTileTo(1, 0, 3); // 4 lies inside the target: no conflict
    EXPECT_TRUE(inside.canMove);
    EXPECT_EQ(inside.conflict, nullptr);
    // Refusals with no tile to blame: the mover's own cell, then one row below, one column right
    // of and one row above the board. There is no clamping here: row 2 is refused, where
    // moveTileTo would pull it back to row 1.
    for (auto [t, l] : {std::pair{0, 0}, {2, 0}, {0, 4}, {-1, 0}}) {
        const auto c = v.checkMoveTileTo(1, t, l);
        EXPECT_FALSE(c.canMove);
        EXPECT_EQ(c.conflict, nullptr);
    }
}

// Each pair holds the strip a move enters and the strip it frees, both of one size, so a tile in
// the first can shift into the second and keep its offset. Sliding a 2x2 from row 0 to row 1
// enters row 2 and frees row 0, so a tile there goes up by two. In the diagonal case the vertical
// pair comes first and takes the corner cell at row 2, column 2; the sideways pair is then only
// one row high, and no cell is entered twice.
TEST(TileLayoutRules, StripPairs)
{
    using P = std::vector<StripPair>;
    struct Case {
        TileRect from;
        int top, left;
        P pairs;
    } cases[] = {
        {{0, 0, 1, 1}, 0, 1, P{{{0, 1, 1, 1}, {0, 0, 1, 1}}}},
        {{0, 0, 2, 2}, 1, 0, P{{{2, 0, 2, 1}, {0, 0, 2, 1}}}},
        {{1, 0, 2, 2}, 0, 0, P{{{0, 0, 2, 1}, {2, 0, 2, 1}}}},
        {{0, 0, 2, 2}, 0, 1, P{{{0, 2, 1, 2}, {0, 0, 1, 2}}}},
        {{0, 1, 2, 2}, 0, 0, P{{{0, 0, 1, 2}, {0, 2, 1, 2}}}},
        {{0, 0, 2, 2}, 1, 1, P{{{2, 1, 2, 1}, {0, 0, 2, 1}}, {{1, 2, 1, 1}, {1, 0, 1, 1}}}},
    };
    for (const Case &c : cases) EXPECT_EQ(TileView::stripPairs(c.from, c.top, c.left), c.pairs);
}

// Unlike a move, a resize pushes nothing aside, so an overlap refuses it. Tile 1 can grow over the
// free column 1, but a third column would hit tile 2. A width of 0 and an unknown id are refused
// as well.
TEST(TileLayoutRules, Resizes)
{
    // 1 at (0,0) 1x1, 2 at (0,2) 2x1, 3 at (1,0) 1x1 on 4 x 2.
    TileView v = board(4, 2, {{1, 0, 0, 1, 1}, {2, 0, 2, 2, 1}, {3, 1, 0, 1, 1}});
    struct Case {
        qint64 id;
        TileRect to;
        bool ok;
    } cases[] = {
        {1, {0, 0, 2, 1}, true},  {1, {0, 0, 3, 1}, false}, // into tile 2
        {1, {0, 0, 1, 2}, false},                           // into tile 3
        {1, {0, 0, 0, 1}, false}, {2, {0, 2, 3, 1}, false}, // past the right edge
        {3, {1, 0, 4, 1}, true},  {9, {0, 0, 1, 1}, false},
    };
    for (const Case &c : cases) {
        // A fresh copy keeps an accepted resize from changing the ground for the next case.
        TileView copy = v;
        const std::string before = layout(copy);
        EXPECT_EQ(copy.canResizeTileTo(c.id, c.to.top, c.to.left, c.to.width, c.to.height), c.ok);
        EXPECT_EQ(copy.resizeTileTo(c.id, c.to.top, c.to.left, c.to.width, c.to.height), c.ok);
        if (c.ok)
            EXPECT_EQ(copy.tile(c.id)->rect(), c.to);
        else
            EXPECT_EQ(layout(copy), before);
    }
}

// Each flag stands for moving one edge by one cell. Expanding needs free cells inside the board;
// reducing needs at least two cells in that direction, which is why the boxed-in 2x1 tile may
// shrink at the left and right but not at the top or bottom.
TEST(TileLayoutRules, ScaleOptions)
{
    struct Case {
        const char *what;
        TileView board;
        qint64 id;
        const char *json;
    };
    Case cases[] = {
        {"1x1 in the corner with free neighbours", board(4, 2, {{1, 0, 0, 1, 1}}), 1,
         R"({"expandTop":false,"expandBottom":true,"expandLeft":false,"expandRight":true,"reduceTop":false,)"
         R"("reduceBottom":false,"reduceLeft":false,"reduceRight":false})"},
        {"2x2 in the middle", board(4, 4, {{1, 1, 1, 2, 2}}), 1,
         R"({"expandTop":true,"expandBottom":true,"expandLeft":true,"expandRight":true,"reduceTop":true,)"
         R"("reduceBottom":true,"reduceLeft":true,"reduceRight":true})"},
        {"2x1 boxed in", board(4, 1, {{1, 0, 1, 2, 1}, {2, 0, 0, 1, 1}, {3, 0, 3, 1, 1}}), 1,
         R"({"expandTop":false,"expandBottom":false,"expandLeft":false,"expandRight":false,"reduceTop":false,)"
         R"("reduceBottom":false,"reduceLeft":true,"reduceRight":true})"},
    };
    // Comparing the text also pins the order of the keys.
    for (const Case &c : cases)
        EXPECT_EQ(json::dump(c.board.scaleOption(c.id).toJson()).toStdString(), c.json) << c.what;
}

// The cell side is 100, so (150, 10) lies in row 0, column 1. Note the order: x picks the column,
// but DropTarget names the row first. A NaN coordinate or an unknown id gives no target.
TEST(TileLayoutRules, DropProbe)
{
    const TileView v = board(4, 2, {{1, 0, 0, 1, 1}, {2, 0, 1, 2, 1}, {3, 1, 3, 1, 1}});
    struct Case {
        double x, y;
        qint64 id;
        std::optional<DropTarget> target;
    } cases[] = {
        {150, 10, 1, DropTarget{0, 1}},  // onto 2: the reverse move
        {10, 10, 1, std::nullopt},       // released over its own cell
        {-50, 150, 1, DropTarget{1, 0}}, // half a cell left of the board still gives column 0
        {50, 50, 2, DropTarget{0, 0}},   // 2 takes 1's cell, 1 goes to the cell 2 left
        {std::nan(""), 10, 1, std::nullopt}, {350, 150, 3, std::nullopt}, // the walk meets only its own cell
        {10, 10, 9, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(v.dropProbe(c.x, c.y, 100, c.id), c.target) << c.x << "," << c.y;
}

// These limits keep a board between one and four rows. Changing the rows also refits the columns
// to the tiles, though not below four: five columns that no tile needs become 4, and six with a
// tile at left 4 become 5.
TEST(TileBoardSize, RowsAddAndRemove)
{
    struct Case {
        const char *what;
        TileView board;
        bool add;
        bool changed;
        int columns, rows;
    };
    Case cases[] = {
        {"four rows stay four", board(4, 4, {}), true, false, 4, 4},
        {"one row stays one", board(4, 1, {}), false, false, 4, 1},
        {"a tile in the last row blocks", board(4, 2, {{1, 0, 0, 1, 2}}), false, false, 4, 2},
        {"an empty last row goes", board(4, 2, {{1, 0, 0, 1, 1}}), false, true, 4, 1},
        {"five columns become four", board(5, 2, {{1, 0, 0, 1, 1}}), true, true, 4, 3},
        {"a tile beyond column four keeps its columns", board(6, 2, {{1, 0, 4, 1, 1}}), true, true, 5, 3},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One call per case; where it returns false, the expected size equals the starting one.
        EXPECT_EQ(c.add ? c.board.addRow() : c.board.removeRow(), c.changed);
        EXPECT_EQ(c.board.width, c.columns);
        EXPECT_EQ(c.board.height, c.rows);
        EXPECT_TRUE(c.board.isWellPlaced());
    }
}

// Random moves and resizes from a fixed seed: every board stays inside its
// bounds, without overlap, with its ids; canMoveTileTo agrees with the move.
TEST(TileLayoutRules, RandomMovesKeepThePlacementRule)
{
    // The fixed seed lets a failing run be repeated on the same build.
    std::mt19937 rng(20261215);
    // Both ends are included.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TileView v;
    for (int step = 0; step < 10000; ++step) {
        if (step % 500 == 0) {
            // A fresh full-ish board of random tiles.
            QList<Tile> tiles;
            // These can overlap or reach past an edge, such as a tile two wide at column 3; create
            // leaves such tiles out, so a board may hold fewer than twelve.
            for (int i = 1; i <= 12; ++i) tiles.append(Tile(pick(0, 3), pick(0, 3), pick(1, 2), pick(1, 2), i));
            v = TileView::create(tiles);
            // Gives each board four rows whatever tiles were kept, so the targets -1 and 4 below
            // lie just outside on either side.
            v.height = 4;
        }
        std::vector<qint64> before;
        for (const Tile &t : v.getTiles()) before.push_back(t.id);
        // With no tiles, the pick below would get the invalid range 0 to -1.
        if (before.empty()) continue;
        const qint64 id = before[size_t(pick(0, int(before.size()) - 1))];
        const Tile t = *v.tile(id);
        if (pick(0, 1)) {
            const int top = pick(-1, 4), left = pick(-1, 4);
            const bool could = v.canMoveTileTo(id, top, left);
            const std::string was = layout(v);
            const QList<Tile> moved = v.moveTileTo(id, top, left);
            ASSERT_EQ(could, !moved.isEmpty()) << was << " move " << id << " to " << top << "," << left;
            if (moved.isEmpty()) {
                // A refused move must leave no trace, not even a tile shifted before the refusal.
                ASSERT_EQ(layout(v), was);
            }
        } else {
            const ScaleOption o = v.scaleOption(id);
            // Pairs each flag with the rectangle it promises. Moving the top or left edge changes
            // the position as well as the size, so that the opposite edge stays: a 2x2 at 1,1
            // expanded at the top becomes 0,1 with height 3.
            const std::pair<bool, TileRect> options[] = {
                {o.expandTop, {t.top - 1, t.left, t.width, t.height + 1}},
                {o.expandBottom, {t.top, t.left, t.width, t.height + 1}},
                {o.expandLeft, {t.top, t.left - 1, t.width + 1, t.height}},
                {o.expandRight, {t.top, t.left, t.width + 1, t.height}},
                {o.reduceTop, {t.top + 1, t.left, t.width, t.height - 1}},
                {o.reduceBottom, {t.top, t.left, t.width, t.height - 1}},
                {o.reduceLeft, {t.top, t.left + 1, t.width - 1, t.height}},
                {o.reduceRight, {t.top, t.left, t.width - 1, t.height}},
            };
            const auto &[allowed, r] = options[pick(0, 7)];
            // The option is picked without regard to its flag, so forbidden ones are tried too and
            // must be refused, such as reducing a width of 1 to 0.
            ASSERT_EQ(v.resizeTileTo(id, r.top, r.left, r.width, r.height), allowed);
        }
        // ASSERT ends the run at the first breach, since each further step builds on this board.
        ASSERT_TRUE(v.isWellPlaced()) << layout(v);
        std::vector<qint64> after;
        for (const Tile &x : v.getTiles()) after.push_back(x.id);
        // Compared in board order: a move or resize must neither lose a tile nor reorder the list.
        ASSERT_EQ(after, before);
    }
}
