// What a tile draws, decided from its banner and title, and the fallbacks
// that keep a bad tile from stopping the board.
#include "config/config.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/tile_board/tile_view.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/widgets/tile_view/object_tile_plan.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kx;
using Kind = ObjectTilePlan::Kind;

namespace {

// Feeds tile JSON through ObjectTilePlan::decide and checks the finished plan: the kind of
// content, zoom, colours, address, tap behaviour and title. The fixture sets up global config and
// a signed-in session, builds a tile from a banner or title snippet and passes it on with a size.
// Tables pair good input with broken input, since a value that cannot be read must end in a
// fallback plan, not an exception.
constexpr const char *kObject = "0b1ec700-0000-4000-8000-000000000001";
constexpr const char *kObjectTileView = "f1e2d3c4-0000-4000-8000-000000000002";

// Config and Data hold static state shared by the whole test program, so SetUp fills it before a
// plan is decided and TearDown resets it to keep one test's session out of the next.
class ObjectTilePlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config::restUrl = QStringLiteral("https://api.example.test/CloudServer/api/");
        // The web page cases compare a tunnel address with this host to tell whether a tunnel id
        // can be taken from it.
        Config::serverRootUrl = QStringLiteral("https://kavendrix.example.test");
        auto auth = std::make_shared<AuthInfo>();
        auth->token = QStringLiteral("session-secret");
        Data::authInfo() = auth;
    }
    void TearDown() override
    {
        Data::reset();
        Config::reset();
    }

    // Merges the snippet with a fixed id, position and size. The fixed keys are set after parsing,
    // so they replace any of the same name in the snippet; expected values such as referer 7 and
    // identity 7.2.1 rest on them.
    static Tile tile(const char *extra)
    {
        Json raw = json::parse(QByteArray(extra));
        raw["Id"] = 7;
        raw["Top"] = 1;
        raw["Left"] = 2;
        raw["Width"] = 1;
        raw["Height"] = 1;
        return Tile::fromJson(raw);
    }
    static ObjectTilePlan plan(const char *extra, bool large = false, double width = 100,
                               std::optional<QString> viewId = QString::fromLatin1(kObjectTileView))
    {
        return ObjectTilePlan::decide(QString::fromLatin1(kObject), viewId, tile(extra), large, width);
    }
    static QUrlQuery query(const QString &url) { return QUrlQuery(QUrl(url)); }
};

} // namespace

// A small tile gets zoom small whatever its banner, a large one cover up to 640 and fullscreen
// above it. A NaN width is not greater than 640, so it gets cover. A banner that is missing,
// unreadable, of an unknown kind, or lacking its file, code point or address falls back to the
// default picture.
TEST_F(ObjectTilePlanTest, PicturesAndZoom)
{
    struct Case {
        const char *what;
        const char *tile;
        bool large;
        double width;
        Kind kind;
        const char *zoom;
        const char *referer; // of a composed picture; "" for a shared file
    } cases[] = {
        {"no banner", "{}", false, 100, Kind::DefaultPicture, "small", "7"},
        {"no banner, large at 640", "{}", true, 640, Kind::DefaultPicture, "cover", "7"},
        {"no banner, large at 641", "{}", true, 641, Kind::DefaultPicture, "fullscreen", "7"},
        {"large at a width that is no number", "{}", true, std::nan(""), Kind::DefaultPicture, "cover", "7"},
        {"uploaded picture without a file", R"({"Banner": {"Type": "0", "ImageFileID": ""}})", false, 100,
         Kind::DefaultPicture, "small", "7"},
        {"composed picture", R"({"Banner": {"Type": "4", "ImageFileDynamicId": "d1"}})", false, 100, Kind::Picture,
         "small", "7_d1"},
        {"unknown kind", R"({"Banner": {"Type": "12"}})", false, 100, Kind::DefaultPicture, "small", "7"},
        {"no kind", R"({"Banner": {}})", false, 100, Kind::DefaultPicture, "small", "7"},
        {"banner that cannot be read", R"({"Banner": {"Type": "0", "ImageFileID": 5}})", false, 100,
         Kind::DefaultPicture, "small", "7"},
        {"icon without a code point", R"({"Banner": {"Type": "7", "IconCodePoint": ""}})", false, 100,
         Kind::DefaultPicture, "small", "7"},
        {"icon code point that is no number", R"({"Banner": {"Type": "7", "IconCodePoint": "star"}})", false, 100,
         Kind::DefaultPicture, "small", "7"},
        {"live page without any address", R"({"Banner": {"Type": "6"}})", false, 100, Kind::DefaultPicture, "small",
         "7"},
        {"uploaded picture", R"({"Banner": {"Type": "0", "ImageFileID": "f-1"}})", true, 700, Kind::Picture,
         "fullscreen", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectTilePlan p = plan(c.tile, c.large, c.width);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.zoom, c.zoom);
        const QUrlQuery q = query(p.imageUrl);
        EXPECT_EQ(q.queryItemValue("Zoom"), c.zoom);
        EXPECT_EQ(q.queryItemValue("ObjectID"), kObjectTileView);
        // An empty referer marks the shared file row: there the URL must name the file by FileID.
        if (*c.referer)
            EXPECT_EQ(q.queryItemValue("Referer"), c.referer);
        else
            EXPECT_EQ(q.queryItemValue("FileID"), "f-1");
        // The identity must be empty for the default picture and filled for a real one; one
        // comparison covers both directions.
        EXPECT_EQ(p.imageIdentity.isEmpty(), c.kind == Kind::DefaultPicture);
    }
    // Without a view id the object's own id names the pictures.
    EXPECT_EQ(query(plan("{}", false, 100, std::nullopt).imageUrl).queryItemValue("ObjectID"), kObject);
    // A picture given by URL is used as it stands, with no zoom or object id added.
    EXPECT_EQ(plan(R"({"Banner": {"Type": "1", "ImageFileUrl": "https://p.example/a.png"}})").imageUrl,
              "https://p.example/a.png");
    // With no dynamic id the identity is built from the tile itself: id 7, left 2, top 1, in that
    // order.
    EXPECT_EQ(plan(R"({"Banner": {"Type": "4"}})").imageIdentity, "7.2.1");
}

// Colours arrive as decimal ARGB text, signed or unsigned: 4283215696 is 0xFF4CAF50, and -16777216
// wraps in 32 bits to 0xFF000000. Text that is empty or no number gives 0xFF443A49 on a colour
// tile, while an icon tile falls back to a transparent background and an opaque black icon.
TEST_F(ObjectTilePlanTest, ColoursAndIcons)
{
    struct Case {
        const char *tile;
        Kind kind;
        QRgb colour;
        QRgb iconColour;
    } cases[] = {
        {R"({"Banner": {"Type": "3", "BackgroundColor": ""}})", Kind::Colour, 0xFF443A49, 0},
        {R"({"Banner": {"Type": 3, "BackgroundColor": "4283215696"}})", Kind::Colour, 0xFF4CAF50, 0},
        {R"({"Banner": {"Type": "3", "BackgroundColor": "-16777216"}})", Kind::Colour, 0xFF000000, 0},
        {R"({"Banner": {"Type": "3", "BackgroundColor": "green"}})", Kind::Colour, 0xFF443A49, 0},
        {R"({"Banner": {"Type": "7", "IconCodePoint": "57445", "IconColor": "4294967295",
             "IconBackgroundColor": "4278190080"}})",
         Kind::Icon, 0xFF000000, 0xFFFFFFFF},
        {R"({"Banner": {"Type": "7", "IconCodePoint": "57445", "IconColor": "x", "IconBackgroundColor": ""}})",
         Kind::Icon, 0x00000000, 0xFF000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tile);
        const ObjectTilePlan p = plan(c.tile);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.colour.rgba(), c.colour);
        if (c.kind == Kind::Icon) {
            EXPECT_EQ(p.iconColour.rgba(), c.iconColour);
            EXPECT_EQ(p.icon.codePoint, char32_t(57445));
        }
    }
    EXPECT_EQ(plan(R"({"Banner": {"Type": "7", "IconCodePoint": "57445"}})", true, 300).iconMargin, 48);
}

// An address without a scheme gets https, and a tunnel address is preferred to the plain web
// address. The tunnel id comes from the banner if stored, otherwise from the address when its
// whole host equals the configured one: /t/abc yields abc. A tap opens the page only on a large
// tile with no tunnel id.
TEST_F(ObjectTilePlanTest, WebPages)
{
    struct Case {
        const char *what;
        const char *tile;
        bool large;
        const char *address;
        bool live;
        const char *tunnelId;
        bool tapOpens;
    } cases[] = {
        {"preview of a page", R"({"Banner": {"Type": "2", "WebThumbnailUrl": "news.example/a"}})", false,
         "https://news.example/a", false, "", false},
        {"preview, large: a tap opens it", R"({"Banner": {"Type": "5", "WebViewUrl": "http://w.example"}})", true,
         "http://w.example", false, "", true},
        {"live: the tunnel address wins",
         R"({"Banner": {"Type": "6", "WebViewUrl": "https://w.example", "TunnelUrl": "https://t.example/x"}})", true,
         "https://t.example/x", true, "", true},
        {"live on the own web host: the tunnel id from the address",
         R"({"Banner": {"Type": "6", "TunnelUrl": "https://kavendrix.example.test/t/abc", "TunnelID": ""}})", true,
         "https://kavendrix.example.test/t/abc", true, "abc", false},
        {"a host that only contains the own host is not it",
         R"({"Banner": {"Type": "6", "TunnelUrl": "https://kavendrix.example.test.evil.example/abc"}})", true,
         "https://kavendrix.example.test.evil.example/abc", true, "", true},
        {"a stored tunnel id wins", R"({"Banner": {"Type": "6", "WebViewUrl": "https://w.example", "TunnelID": "t9"}})",
         true, "https://w.example", true, "t9", false},
        {"another scheme is left for the launcher to refuse",
         R"({"Banner": {"Type": "5", "WebViewUrl": "file:///etc/passwd"}})", true, "file:///etc/passwd", false, "",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectTilePlan p = plan(c.tile, c.large, 300);
        // A wrong kind ends the whole test here, since the web fields checked next belong to a web
        // page plan.
        ASSERT_EQ(p.kind, Kind::WebPage);
        EXPECT_EQ(p.web.address, c.address);
        EXPECT_EQ(p.web.live, c.live);
        EXPECT_EQ(p.web.tunnelId, c.tunnelId);
        EXPECT_EQ(p.web.tapOpens, c.tapOpens);
        // The signed-in session never rides along with a page's address.
        EXPECT_FALSE(p.web.address.contains("session-secret"));
        EXPECT_FALSE(p.web.address.contains("Token", Qt::CaseInsensitive));
    }
}

// A large tile doubles the font size, 16 to 32 and 20 to 40, and widens the margin from 4 to 16. A
// font size or background colour of the wrong type discards the whole title, not just that field,
// and the plan keeps size 16.
TEST_F(ObjectTilePlanTest, Titles)
{
    struct Case {
        const char *tile;
        bool large;
        bool title;
        double size;
        int margin;
    } cases[] = {
        {R"({"Title": {"Text": "A"}})", false, true, 16, 4},
        {R"({"Title": {"Text": "A"}})", true, true, 32, 16},
        {R"({"Title": {"Text": "A", "Style": {"FontSize": 20}}})", true, true, 40, 16},
        {R"({"Title": {"Text": "A", "Style": {"FontSize": "big"}}})", false, false, 16, 4},
        {R"({"Title": {"Text": "A", "BackgroundColor": "dark"}})", false, false, 16, 4},
        {"{}", false, false, 16, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tile);
        const ObjectTilePlan p = plan(c.tile, c.large, 300);
        EXPECT_EQ(p.title.has_value(), c.title);
        EXPECT_DOUBLE_EQ(p.titleFontSize, c.size);
        EXPECT_EQ(p.titleMargin, c.margin);
    }
    const ObjectTilePlan plain = plan(R"({"Title": {"Text": "A"}})");
    EXPECT_FALSE(plain.title->style.has_value()); // drawn white at 16
}
