// A tile's banner and title maps and the tap predicates the hosts choose by.
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "models/tile_title.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// Checks how banner and title maps are read from JSON, written back, and turned into answers about
// what a tap does. Text goes through parse into fromJson; the tests then compare toJson output as
// text or query the predicates row by row. Malformed banner fields must throw, whereas an absent
// title gives an empty one.
Json parse(const char *text) { return json::parse(QByteArray(text)); }
} // namespace

// A missing or null Type becomes the word null, not an empty string, so code comparing types has
// to expect it.
TEST(TileBanner, ReadsTypeAsText)
{
    struct Case {
        const char *json;
        const char *type;
    } cases[] = {
        {R"({"Type": 3})", "3"},
        {R"({"Type": "3"})", "3"},
        {R"({})", "null"},
        {R"({"Type": null})", "null"},
    };
    for (const Case &c : cases) EXPECT_EQ(TileBanner::fromJson(parse(c.json)).type, c.type) << c.json;
}

TEST(TileBanner, RefusesFieldsThatAreNotText)
{
    // The last input is an array, so the banner as a whole is refused; in the others one field has
    // the wrong JSON type.
    for (const char *text : {R"({"ImageFileID": 5})", R"({"TargetUrl": {"a": 1}})", R"({"Actions": {"a": 1}})",
                             R"({"TunnelID": true})", R"([1])"}) {
        EXPECT_THROW(TileBanner::fromJson(parse(text)), KxException) << text;
    }
}

TEST(TileBanner, WritesTheSeventeenKeysInOrder)
{
    // The keys are out of order and Extra is unknown: the output drops Extra, writes the numeric
    // type as text and turns the null file id into an empty string.
    const TileBanner b = TileBanner::fromJson(parse(R"({"Extra": 1, "TunnelID": "t", "Type": 6, "Actions": [{"a": 1}],
                                       "WebViewUrl": "https://w.example", "ImageFileID": null})"));
    const QString written = json::dump(b.toJson());
    EXPECT_EQ(written.toStdString(),
              R"({"Type":"6","IconCodePoint":"","IconColor":"","IconBackgroundColor":"","BackgroundColor":"",)"
              R"("ImageFileID":"","ImageFileUrl":"","WebThumbnailUrl":"","WebViewUrl":"https://w.example",)"
              R"("ImageFileDynamicId":"","TargetUrl":"","ActionType":"","Actions":[{"a":1}],"TunnelUrl":"",)"
              R"("TunnelID":"t","ResponseActionOpen":"","OpenObjectOption":""})");
    EXPECT_EQ(json::dump(TileBanner::fromJson(b.toJson()).toJson()), written);
    // Actions that were never set are written as null, which stays distinct from an empty list.
    EXPECT_TRUE(TileBanner().toJson()["Actions"].is_null());
}

// The predicates overlap: type 5 with a filled list answers yes to both open object and open tile,
// so the order in which a caller asks matters. Types 1 and 4 need a target address; type 3 needs a
// list, though an empty one will do.
TEST(TileBanner, TapPredicates)
{
    struct Case {
        const char *json;
        bool targetUrl, openObject, openTile, responseAction;
    } cases[] = {
        {R"({"ActionType": "1", "TargetUrl": "https://a"})", true, false, false, false},
        {R"({"ActionType": "4", "TargetUrl": "https://a"})", true, false, false, false},
        {R"({"ActionType": "1"})", false, false, false, false},
        {R"({"ActionType": "2", "TargetUrl": "x", "Actions": [1]})", false, false, false, false},
        {R"({"ActionType": "3", "Actions": []})", false, false, false, true},
        {R"({"ActionType": "3"})", false, false, false, false},
        {R"({"ActionType": "5", "Actions": [{"ID": "o"}]})", false, true, true, false},
        {R"({"ActionType": "5", "Actions": []})", false, false, true, false},
        {R"({"ActionType": ""})", false, false, true, false},
        {R"({"ActionType": "0"})", false, false, true, false},
        {R"({"ActionType": "9"})", false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const TileBanner b = TileBanner::fromJson(parse(c.json));
        EXPECT_EQ(b.hasTargetUrl(), c.targetUrl);
        EXPECT_EQ(b.hasOpenObject(), c.openObject);
        EXPECT_EQ(b.hasOpenTile(), c.openTile);
        EXPECT_EQ(b.hasResponseAction(), c.responseAction);
    }
    EXPECT_TRUE(TileBanner::fromJson(parse(R"({"ResponseActionOpen": "1"})")).isOpenResponseAction());
    EXPECT_FALSE(TileBanner::fromJson(parse(R"({"ResponseActionOpen": "0"})")).isOpenResponseAction());
}

TEST(TileTitle, FromTheBoard)
{
    const TileView v = TileView::fromJson(parse(R"({"Tiles": [{"Id": 1, "Width": 1, "Height": 1,
        "Title": {"Text": "A", "TextAlign": "Alignment.topRight"}}, {"Id": 2, "Left": 1, "Width": 1, "Height": 1}]})"));
    const TileTitle a = tileTitleOf(v, 1);
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.alignment, Qt::AlignTop | Qt::AlignRight);
    // Tile 2 has no title and tile 3 does not exist; both must give the same empty title.
    for (qint64 id : {2, 3}) {
        const TileTitle empty = tileTitleOf(v, id);
        EXPECT_EQ(empty.text, "");
        EXPECT_FALSE(empty.style || empty.alignment || empty.backgroundColor);
    }
    // Fields left out of the input are written with their defaults, not skipped.
    EXPECT_EQ(json::dump(TileTitle::fromJson(parse(R"({"Text": "A"})")).toJson()).toStdString(),
              R"({"Text":"A","TextAlign":"Alignment.bottomLeft","Style":{"FontSize":16.0,"FontStyle":0,)"
              R"("FontWeight":0,"Color":null},"BackgroundColor":0})");
}
