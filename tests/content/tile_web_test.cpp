// Web pages on tiles against the stand-in server: the page's preview card
// with its title, the live box that takes the pointer only with a tunnel,
// and which taps open the page.
#include "config/config.h"
#include "content_fixture.h"
#include "models/tile_board/tile_view.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/web_view/webview_widget.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace kxtest::content {
namespace {

// Used twice: as the key of the object on the test server and as the TunnelID in the live tile's
// banner. The two must match for the tunnel to be found.
const QString kTileTunnel = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d7f2");

class TileWebTest : public ContentFixture {
protected:
    // The base SetUp has to run first, because the root URL needs the port of the fixture's server
    // and the tunnel object is put into that server's state.
    void SetUp() override
    {
        ContentFixture::SetUp();
        kx::Config::serverRootUrl = QStringLiteral("https://127.0.0.1:%1/").arg(server->port());
        server->state().objects[kx::ss(kTileTunnel)] = Json{{"ObjectID", kx::ss(kTileTunnel)},
                                                            {"ObjectTypeID", "f8d5566e-ce54-4892-9722-e02914736666"},
                                                            {"ObjectOwnerID", kx::ss(kMe)},
                                                            {"Name", "Plot camera"},
                                                            {"Security", "private"}};
    }
};

// Each case builds a tile from its banner, checks which widget it holds, then taps it and compares
// the launched addresses with the expected list.
TEST_F(TileWebTest, PreviewCardsAndLiveBoxesAndWhatATapOpens)
{
    const QString card = page(QStringLiteral("og.html"));
    enum class Shows { Card, LiveBox };
    struct Case {
        const char *name;
        Json banner;
        bool large;
        Shows shows;
        // Also stands for "has a tunnel": the check of the live box's tunnelId below derives the
        // expected ID from this flag.
        bool boxTakesPointer; // the live box answers taps itself
        QStringList opened;   // by a tap in the middle of the tile
    };
    // The same page opens from a large tile but not from the small thumbnail on a board. A live
    // box without a tunnel lets the tap through to the tile, which opens the page, while one with
    // a tunnel keeps the tap, so nothing is launched.
    const Case cases[] = {
        {"a web page on its own tile page",
         {{"Type", "5"}, {"WebViewUrl", kx::ss(card)}},
         true,
         Shows::Card,
         false,
         {card}},
        {"a web thumbnail on a board",
         {{"Type", "2"}, {"WebThumbnailUrl", kx::ss(card)}},
         false,
         Shows::Card,
         false,
         {}},
        {"live without a tunnel", {{"Type", "6"}, {"WebViewUrl", kx::ss(card)}}, true, Shows::LiveBox, false, {card}},
        {"live with a tunnel",
         {{"Type", "6"}, {"WebViewUrl", "https://cams.example.org/plot14"}, {"TunnelID", kx::ss(kTileTunnel)}},
         true,
         Shows::LiveBox,
         true,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launcher->launched.clear();
        const kx::Tile tile(0, 0, 1, 1, 3, Json{{"Banner", c.banner}});
        const kx::TileView board = kx::TileView::createWithViewID(QStringLiteral("v"));
        kx::ObjectTile drawn(QStringLiteral("o"), board, tile, c.large);
        drawn.resize(400, 300);
        // The title's isVisible check below needs this, since a child counts as visible only when
        // its parents are shown.
        drawn.show();
        auto *web = drawn.findChild<kx::ImageThumbnailWeb *>();
        ASSERT_NE(web, nullptr);
        ASSERT_NE(web->page(), nullptr);
        EXPECT_TRUE(web->rect().contains(web->page()->geometry()));
        if (c.shows == Shows::Card) {
            auto *preview = qobject_cast<kx::ItemLinkPreview *>(web->page());
            ASSERT_NE(preview, nullptr);
            // The title comes from the fetched page, so it is read only once the fetch has ended.
            ASSERT_TRUE(waitFor([&] { return !preview->isFetching(); }));
            auto *title = preview->findChild<QLabel *>(QStringLiteral("kxLinkPreviewTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), QStringLiteral("First title"));
            EXPECT_TRUE(title->isVisible());
        } else {
            auto *live = qobject_cast<kx::WebViewKavo *>(web->page());
            ASSERT_NE(live, nullptr);
            EXPECT_TRUE(live->options().border);
            EXPECT_EQ(live->options().tunnelId, c.boxTakesPointer ? kTileTunnel : QString());
            ASSERT_TRUE(waitFor([&] { return !live->isLoading(); }));
        }
        // A tap on the card's title or the box's middle goes to whatever is under it there, as
        // the window would send it.
        const auto *title = web->page()->findChild<QLabel *>(QStringLiteral("kxLinkPreviewTitle"));
        // Live boxes have no such title, so their centre is used. A card is tapped on its title,
        // whose centre is translated into web's coordinates because childAt below expects those.
        const QPoint middle = title ? title->mapTo(web, title->rect().center()) : web->rect().center();
        // childAt passes over widgets that are transparent for mouse events and returns null when
        // no child takes the point.
        QWidget *hit = web->childAt(middle);
        // The hit must lie in the page for cards and for the box with a tunnel. For the box
        // without one it must not.
        EXPECT_EQ(hit != nullptr && (hit == web->page() || web->page()->isAncestorOf(hit)),
                  c.shows == Shows::Card || c.boxTakesPointer);
        QWidget *receiver = hit ? hit : web;
        // The click is sent straight to the widget found, so the point is translated once more,
        // from web's coordinates into the receiver's own.
        QTest::mouseClick(receiver, Qt::LeftButton, {}, receiver->mapFrom(web, middle));
        QStringList opened;
        for (const QUrl &u : std::as_const(launcher->launched)) opened << u.toString();
        EXPECT_EQ(opened, c.opened);
    }
}

} // namespace
} // namespace kxtest::content
