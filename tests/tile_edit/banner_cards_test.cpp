// The banner kind cards of the tile editor: what each card's input writes
// into the working copy, the colour text round trip, the zoom word of the
// server images, the shared web address, emptied addresses, and the rules
// the cards validate by.
#include "tile_edit_fixture.h"

#include "providers/api/file_api.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/form/tunnel_dropdown.h"

#include <functional>

using namespace kxtest;
using kx::ObjectTileEditScreen;
using kx::TileBannerCards;
namespace Plan = kx::TileEditPlan;

namespace {

// Two ways of checking alternate here. The pure functions of `Plan` are called directly with text,
// and the cards are driven through a real editor, whose `state().editing` is then read as the
// working copy. Typed addresses reach that copy after a delay, so a test calls `settle()` between
// typing and reading. Loops that open several editors leave each one through the discard dialog,
// so the next case starts from the same server board.
class BannerCardsTest : public TileEditFixture {};

// Runs each case on tile 1, a colour banner of kind "3", so an expected "3" means that the act
// left the kind alone and another value means that the act switched it. The acts are lambdas: a
// failing ASSERT inside one leaves just that lambda, and the checks after it in the loop still
// run.
TEST_F(BannerCardsTest, EachCardWritesItsFields)
{
    using Act = std::function<void(BannerCardsTest &, TileBannerCards *)>;
    using Check = std::function<void(const kx::TileBanner &)>;
    struct Case {
        const char *name;
        Act act;
        // For tile 1 this starts as "3".
        const char *type; // the kind afterwards
        Check check;
    };
    const Case cases[] = {
        {"colour swatch",
         [](auto &t, auto *c) {
             // The colour is stored as decimal ARGB: 0x2E, 0x7D, 0x32 with full alpha is
             // 0xFF2E7D32, which reads 4281236786.
             tap(c->colourSwatch());
             ASSERT_TRUE(t.answerColour(QColor(0x2E, 0x7D, 0x32)));
         },
         "3", [](const kx::TileBanner &b) { EXPECT_EQ(b.backgroundColor, "4281236786"); }},
        // Picking the icon alone does not choose the icon kind.
        {"icon picked",
         [](auto &t, auto *c) {
             tap(c->iconPreview());
             // The word `template` is needed because `t` is a generic parameter, so the compiler
             // can't know that `dialogContent` is a template.
             auto *panel = t.template dialogContent<kx::IconSearchPanel>();
             ASSERT_NE(panel, nullptr);
             ASSERT_FALSE(panel->shown().isEmpty());
             panel->pickRow(0);
             ASSERT_TRUE(t.dialogsClosed());
         },
         "3", [](const kx::TileBanner &b) { EXPECT_FALSE(b.iconCodePoint.isEmpty()); }},
        {"icon colour",
         [](auto &t, auto *c) {
             tap(c->iconColourButton());
             ASSERT_TRUE(t.answerColour(QColor(0xFF, 0xFF, 0xFF)));
         },
         "7", [](const kx::TileBanner &b) { EXPECT_EQ(b.iconColor, "4294967295"); }},
        {"icon ground",
         [](auto &t, auto *c) {
             tap(c->iconGroundButton());
             ASSERT_TRUE(t.answerColour(QColor(0, 0, 0)));
         },
         "7", [](const kx::TileBanner &b) { EXPECT_EQ(b.iconBackgroundColor, "4278190080"); }},
        {"photo address with blanks",
         [](auto &t, auto *c) {
             // Blanks around the address are dropped on the way into the working copy, while the
             // text in between is stored as typed.
             type(c->imageUrlField(), QStringLiteral("  https://img.example/pond.jpg  "));
             t.settle();
         },
         "1", [](const kx::TileBanner &b) { EXPECT_EQ(b.imageFileUrl, "https://img.example/pond.jpg"); }},
        {"web address without scheme",
         [](auto &t, auto *c) {
             type(c->webUrlField(), QStringLiteral("garden.example/beds"));
             t.settle();
         },
         "5", [](const kx::TileBanner &b) { EXPECT_EQ(b.webViewUrl, "https://garden.example/beds"); }},
        {"web address with its scheme",
         [](auto &t, auto *c) {
             type(c->webUrlField(), QStringLiteral("http://garden.example/"));
             t.settle();
         },
         "5", [](const kx::TileBanner &b) { EXPECT_EQ(b.webViewUrl, "http://garden.example/"); }},
        {"live web address",
         [](auto &t, auto *c) {
             type(c->liveUrlField(), QStringLiteral("cam.example"));
             t.settle();
         },
         "6",
         [](const kx::TileBanner &b) {
             EXPECT_EQ(b.webViewUrl, "https://cam.example");
             EXPECT_EQ(b.tunnelUrl, "");
         }},
        {"tunnel chosen",
         [](auto &t, auto *c) {
             type(c->liveUrlField(), QStringLiteral("cam.example"));
             t.settle();
             // The entries come from the server, so index 0 means nothing until loading has ended.
             ASSERT_TRUE(t.until([c] { return !c->tunnels()->isLoading(); }));
             // QComboBox emits `activated` for a choice by the user and not for `setCurrentIndex`,
             // so the test emits it itself. Index 0 is the first web resource that the fixture
             // serves, the allotment board, whose address and object id are expected below.
             Q_EMIT c->tunnels()->combo()->activated(0);
             // The shared address text goes with it.
             EXPECT_EQ(c->webUrlField()->text(), "");
             EXPECT_EQ(c->liveUrlField()->text(), "");
         },
         "6",
         [](const kx::TileBanner &b) {
             // The address typed first must be gone: a live banner takes either a typed address or
             // a tunnel, and the last input decides. The case before this one shows the reverse, a
             // typed address with an empty tunnel.
             EXPECT_EQ(b.webViewUrl, "");
             EXPECT_EQ(b.tunnelUrl, "https://allotment.kavendrix.example/");
             EXPECT_EQ(b.tunnelId, "d1000000-0000-4000-8000-000000000101");
         }},
        {"dynamic photo",
         [](auto &, auto *c) {
             tap(c->dynamicBox());
             // Handled on the next turn of the loop.
             QCoreApplication::processEvents();
         },
         "4", [](const kx::TileBanner &b) { EXPECT_NE(b.imageFileDynamicId, "dyn-1"); }},
        {"title row", [](auto &, auto *c) { tap(c->card(6)->titleRow()); }, "4",
         [](const kx::TileBanner &b) { EXPECT_EQ(b.backgroundColor, "4283215696"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectTileEditScreen *screen = openEditor(1);
        ASSERT_NE(screen, nullptr);
        screen->findChild<QWidget *>(QStringLiteral("kxTileEditPage"))->setFocus();
        // A copy, not a reference, because the act changes `editing` in place of it and the old
        // values are needed for the comparison afterwards.
        const kx::TileBanner before = screen->state().editing;
        c.act(*this, screen->cards());
        const kx::TileBanner &after = screen->state().editing;
        // Read after the act has let its own delay or dialog finish; the loop itself does not
        // wait.
        EXPECT_EQ(after.type, c.type);
        c.check(after);
        // The marked card follows the kind.
        for (int i = 0; i < screen->cards()->cardCount(); ++i)
            EXPECT_EQ(screen->cards()->card(i)->isSelected(), screen->cards()->card(i)->kind() == after.type) << i;
        // Other kinds' fields stay as they were.
        if (after.type != "3") {
            // Skipped for kind "3", as the colour swatch case changes this very field.
            EXPECT_EQ(after.backgroundColor, before.backgroundColor);
        }
        // The card inputs describe the look of the tile, so what a tap on it does must come
        // through unchanged.
        EXPECT_EQ(after.actionType, before.actionType);
        EXPECT_EQ(after.targetUrl, before.targetUrl);
        back();
        answerTopDialog(window.get(), true);
        // The next `openEditor` needs this editor off the navigator first, otherwise the new page
        // would be stacked on the old one.
        ASSERT_TRUE(waitFor([this] { return !editorShown(); }));
    }
}

// Covers text to colour, colour to text, and the full way through the dialog. The value is the
// unsigned 32-bit ARGB number in decimal, so 0x80123456 becomes "2148676694", which no longer fits
// a signed 32-bit integer.
TEST_F(BannerCardsTest, ColoursAreStoredAsDecimalArgb)
{
    // Red is the fallback argument; getting another colour back proves that the text was parsed.
    EXPECT_EQ(Plan::colourOf(QStringLiteral("4282661449"), Qt::red), QColor::fromRgba(0xFF443A49u));
    EXPECT_EQ(Plan::colourText(QColor::fromRgba(0xFF443A49u)), "4282661449");
    // Alpha is kept both ways.
    EXPECT_EQ(Plan::colourText(QColor::fromRgba(0x80123456u)), QString::number(0x80123456u));
    EXPECT_EQ(Plan::colourOf(QString::number(0x80123456u), Qt::red).alpha(), 0x80);
    // Empty text, a word, a negative number and 4294967296, one above the largest 32-bit value,
    // all give the fallback instead of a wrapped colour.
    for (const char *bad : {"", "teal", "-1", "4294967296"})
        EXPECT_EQ(Plan::colourOf(QString::fromLatin1(bad), Qt::red), QColor(Qt::red)) << bad;

    // Through the dialog, with alpha, and back onto the swatch.
    ObjectTileEditScreen *screen = openEditor(2);
    // Tile 2 has no banner, so the swatch shows the default colour that the dialog is expected to
    // start from.
    ASSERT_NE(screen, nullptr);
    tap(screen->cards()->colourSwatch());
    auto *panel = dialogContent<kx::ColorPickerPanel>();
    ASSERT_NE(panel, nullptr);
    // The dialog starts at the swatch's colour.
    EXPECT_EQ(panel->chooser()->currentColor(), QColor::fromRgba(0xFF443A49u));
    panel->chooser()->setCurrentColor(QColor::fromRgba(0x80123456u));
    panel->confirm();
    ASSERT_TRUE(dialogsClosed());
    // An alpha of 0x80 must survive the dialog too, not just the two conversion functions.
    EXPECT_EQ(screen->state().editing.backgroundColor, QString::number(0x80123456u));
}

TEST_F(BannerCardsTest, ServerImagesAskForTheZoomOfTheWindowWidth)
{
    // The limit belongs to the smaller size: 640 still asks for "cover", and one pixel more asks
    // for "fullscreen".
    EXPECT_EQ(Plan::zoomWord(640), "cover");
    EXPECT_EQ(Plan::zoomWord(641), "fullscreen");
    // Tile 6 has both an uploaded photo and a dynamic one, so a single editor shows both kinds of
    // server image.
    ObjectTileEditScreen *screen = openEditor(6);
    ASSERT_NE(screen, nullptr);
    struct Case {
        int width;
        const char *zoom;
    };
    // The same editor stays open for both widths, so the second round passes only if images
    // already on screen get a new address when the window grows by a pixel.
    for (const Case c : {Case{640, "cover"}, Case{641, "fullscreen"}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 700);
        QCoreApplication::processEvents();
        // Built by the same API class with the expected zoom word, so the test does not depend on
        // how the address is spelled.
        const QString dynamic = kx::FileAPI::instance().getDynamicFileShareImageUrl(kGarden, "dyn-6", c.zoom);
        const QString photo = kx::FileAPI::instance().getFileSharedImageUrl("f-6", kGarden, c.zoom);
        // A lambda called on the spot, which gathers the addresses anew after each resize.
        const auto addresses = [screen] {
            QStringList out;
            for (auto *image : screen->cards()->findChildren<kx::CachedImage *>()) out << image->address();
            return out;
        }();
        // Looks for membership and not equality, so further images on the cards do not matter.
        EXPECT_TRUE(addresses.contains(dynamic));
        EXPECT_TRUE(addresses.contains(photo));
    }
}

TEST_F(BannerCardsTest, TheWebCardsShareOneAddress)
{
    ObjectTileEditScreen *screen = openEditor(2);
    ASSERT_NE(screen, nullptr);
    TileBannerCards *cards = screen->cards();
    // The other field follows at once; `settle()` is not needed for the mirrored text, just for
    // the stored address.
    type(cards->liveUrlField(), QStringLiteral("cam.example"));
    EXPECT_EQ(cards->webUrlField()->text(), "cam.example");
    // Typed on the web card last, the web page kind wins.
    type(cards->webUrlField(), QStringLiteral("/north"));
    EXPECT_EQ(cards->liveUrlField()->text(), "cam.example/north");
    // Both fields were typed in without a pause between them. After the delay the kind is that of
    // the field typed in last, "5" for web page and not "6" for live, and the scheme is added to
    // the joined text.
    settle();
    EXPECT_EQ(screen->state().editing.type, "5");
    EXPECT_EQ(screen->state().editing.webViewUrl, "https://cam.example/north");
}

// An emptied address stores nothing, typed away or cleared.
TEST_F(BannerCardsTest, AnEmptiedAddressStoresNoAddress)
{
    struct Case {
        const char *name;
        bool clearButton;
        bool live;
    };
    // The live case runs through the same shared address, so it must empty the web field as well,
    // which is checked at the end of the loop.
    for (const Case c :
         {Case{"typed away", false, false}, Case{"typed away, live", false, true}, Case{"clear button", true, false}}) {
        SCOPED_TRACE(c.name);
        ObjectTileEditScreen *screen = openEditor(2);
        ASSERT_NE(screen, nullptr);
        TileBannerCards *cards = screen->cards();
        QLineEdit *field = c.live ? cards->liveUrlField() : cards->webUrlField();
        type(field, QStringLiteral("garden.example"));
        settle();
        // An address has to be stored first, otherwise the empty result below would prove nothing.
        ASSERT_EQ(screen->state().editing.webViewUrl, "https://garden.example");
        if (c.clearButton)
            cards->clearAction(field)->trigger();
        else
            erase(field);
        settle();
        EXPECT_EQ(screen->state().editing.webViewUrl, "");
        EXPECT_EQ(cards->webUrlField()->text(), "");
        back();
        answerTopDialog(window.get(), true);
        ASSERT_TRUE(waitFor([this] { return !editorShown(); }));
    }
}

// Validity and the stored form are separate questions. " garden.example " is not valid as typed,
// because the check does not trim, yet its stored form is the trimmed address with a scheme. The
// stored form of a bad address is therefore no sign that it passed.
TEST_F(BannerCardsTest, AddressRules)
{
    struct Case {
        const char *text;
        bool valid;
        const char *stored; // what a web card stores
    };
    const Case cases[] = {
        {"https://garden.example/beds?x=1", true, "https://garden.example/beds?x=1"},
        {"http://garden.example", true, "http://garden.example"},
        {"garden.example", true, "https://garden.example"},
        {"HTTPS://garden.example", true, "HTTPS://garden.example"},
        {" garden.example ", false, "https://garden.example"},
        {"garden", false, "https://garden"},
        {"ftp://garden.example", false, "ftp://garden.example"},
        {"javascript:alert(1)", false, "https://javascript:alert(1)"},
        {"https://", false, "https://"},
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Plan::isValidUrl(QString::fromLatin1(c.text)), c.valid);
        EXPECT_EQ(Plan::webAddress(QString::fromLatin1(c.text)), QString::fromLatin1(c.stored));
    }
    // Which kinds each validator looks at.
    kx::TileBanner b;
    // A colour banner is checked for neither address, even with bad or empty text, so leftovers in
    // a card that is not chosen do not block a save.
    b.type = QStringLiteral("3");
    EXPECT_EQ(Plan::webUrlError(b, QStringLiteral("no")), "");
    EXPECT_EQ(Plan::imageUrlError(b, QString()), "");
    b.type = QStringLiteral("6");
    EXPECT_EQ(Plan::webUrlError(b, QString()), "Url cannot be empty");
    // With a tunnel set, the live kind no longer needs an address of its own.
    b.tunnelUrl = QStringLiteral("https://allotment.kavendrix.example/");
    EXPECT_EQ(Plan::webUrlError(b, QString()), "");
    // The target is judged by the action, not by the banner kind: the same "no" passes for action
    // "4" and fails for action "1".
    b.actionType = QStringLiteral("4");
    EXPECT_EQ(Plan::targetError(b, QStringLiteral("no")), "");
    b.actionType = QStringLiteral("1");
    EXPECT_EQ(Plan::targetError(b, QStringLiteral("no")), "This is not the correct url");
    // A blank target is accepted, unlike a blank web address above.
    EXPECT_EQ(Plan::targetError(b, QStringLiteral("  ")), "");
}

} // namespace
