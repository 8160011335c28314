#pragma once
// The rules of the tile-title text editor without its widgets: the style
// record, the palette, the size slider's steps, bold and italic toggles, the
// colour swap that keeps text and background apart, and the placement table
// of the alignment tool.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace kx {

// A text style; a field left unset is "none".
struct TextStyle {
    std::optional<QColor> color;
    std::optional<double> fontSize;
    std::optional<int> weight;  // 400 or 700
    std::optional<bool> italic; // slant

    // `other`'s set fields over these.
    TextStyle merged(const TextStyle &other) const;
    bool operator==(const TextStyle &) const = default;
};

// What the editor hands back when confirmed.
struct TextEditorValue {
    QString text;
    TextStyle style;
    Qt::Alignment textAlign = Qt::AlignLeft;
    QColor background = Qt::transparent;
    Qt::Alignment placement = Qt::AlignBottom | Qt::AlignLeft;
};

class TextStyleRules {
public:
    static constexpr double kMinSize = 12;
    static constexpr double kMaxSize = 50;
    static constexpr int kSizeSteps = 50;
    static constexpr double kDefaultSize = 16;

    // The twenty swatches, row by row.
    static const QList<QColor> &palette();

    // The slider's step `k` (0..50) and back.
    static double sizeOfStep(int step);
    static int stepOfSize(double size);

    static TextStyle toggleBold(const TextStyle &style);
    static TextStyle toggleItalic(const TextStyle &style);

    // The page's reaction to a new style from the tool bar: when its colour
    // is the background's, the background becomes black (for white text) or
    // white.
    static void applyStyle(TextEditorValue &value, const TextStyle &style);
    // And to a new background: when it is the text's colour, the text
    // becomes white (on opaque black) or black, the style made anew from
    // colour, size, weight and slant.
    static void applyBackground(TextEditorValue &value, const QColor &background);

    // The alignment tool: 0 top, 1 centre, 2 bottom.
    static int positionOf(Qt::Alignment placement);
    static Qt::Alignment placementFor(int position, Qt::Alignment textAlign);
};

} // namespace kx
