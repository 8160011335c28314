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

    // Named sizes of shared parts, in logical pixels.
    static constexpr int kImageSpinner = 20;    // the ring of an image still loading
    static constexpr int kProgressSpinner = 50; // the ring of a download with its percentage
    static constexpr int kImageErrorGlyph = 24; // the glyph of an image that failed
    static constexpr int kCaptionFont = 13;     // the date line under a viewed file
    static constexpr int kCaptionTitleFont = 15;
};

} // namespace kx
