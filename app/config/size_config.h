#pragma once
// Screen size and the choice of the side-menu layout.
#include <QSizeF>

class QWidget;

namespace kx {

class SizeConfig {
public:
    static SizeConfig &instance();
    static void reset();

    // Stores the size of `context`'s window (logical points) and the safe-area
    // inset sums (none on the desktop).
    void init(const QWidget *context);

    double screenWidth = 0;
    double screenHeight = 0;
    double safeAreaHorizontal = 0;
    double safeAreaVertical = 0;

    // Always on the desktop; elsewhere a screen wider than high and at least
    // 1024 points wide.
    static bool isLandscapeLayout(const QWidget *context);
    static bool isLandscapeSize(const QSizeF &size);

    // The app's sizes in logical points; layouts and the style sheet take them
    // from here, never from literals.
    static constexpr int gapTiny = 4;
    static constexpr int gapSmall = 8;
    static constexpr int gapMedium = 12;
    static constexpr int gapLarge = 16;
    static constexpr int gapPage = 20; // a page's side margin
    static constexpr int gapWide = 24;
    static constexpr int gapDialog = 40; // around a dialog standing alone
    static constexpr int iconSmall = 20;
    static constexpr int icon = 24;
    static constexpr int iconTarget = 32; // an icon with room for its badge
    static constexpr int iconLarge = 48;
    static constexpr int logoHeight = 40;
    static constexpr int progressRing = 36;
    static constexpr int formWidth = 460; // the PIN form and its buttons
    static constexpr int pinBoxWidth = 40;
    static constexpr int pinBoxHeight = 48;
    static constexpr int dialogMinWidth = 280;
    static constexpr int dialogMaxWidth = 400;
    static constexpr int sheetRadius = 15;
    static constexpr int errorMinHeight = 500;
    static constexpr int badgeHeight = 16;
    static constexpr int badgeFont = 10; // pixels
    // Font sizes in points.
    static constexpr int fontTitle = 20;
    static constexpr int fontHeading = 16;
    static constexpr int fontBody = 14;
    static constexpr int fontCaption = 12;
    // Named sizes of shared parts, in logical pixels.
    static constexpr int kImageSpinner = 20;    // the ring of an image still loading
    static constexpr int kProgressSpinner = 50; // the ring of a download with its percentage
    static constexpr int kImageErrorGlyph = 24; // the glyph of an image that failed
    static constexpr int kCaptionFont = 13;     // the date line under a viewed file
    static constexpr int kCaptionTitleFont = 15;
    static constexpr int kFilterRadius = 18;  // the filter box, fully rounded
    static constexpr int kCardRadius = 10;    // collapsible cards
    static constexpr int kChipRadius = 16;    // choice chips
    static constexpr int kToolBarRadius = 20; // the text editor's tool bar
    static constexpr int kSharePreview = 80;  // the strip of shared text or file thumbnails
    static constexpr int kShareTabBar = 64;   // the share destination tabs
    static constexpr int kShareHeader = 320;  // the share destination header, open
    static constexpr int kOfferRadius = 12;   // the panel offering a scanned object

    // The tile editor's banner cards.
    static constexpr int kTileBannerPreview = 200; // a card's picture box
    static constexpr int kTileBannerSwatch = 100;  // the colour card's swatch
};

} // namespace kx
