#pragma once
// The title laid over a tile of a tile board: its text, style, placement on
// the tile and background, and its JSON form under the tile's "Title".
#include "platform/json_fwd.h"
#include "helpers/text_style_rules.h"

#include <QColor>
#include <optional>

namespace kx {

class TileTitle {
public:
    QString text;
    std::optional<TextStyle> style;
    std::optional<Qt::Alignment> alignment;
    std::optional<QColor> backgroundColor;

    // What the text editor confirmed (its text alignment is not kept).
    static TileTitle fromEditor(const TextEditorValue &value);
    // The editor's start: a title without a style is white heading text.
    TextEditorValue toEditor() const;

    // Throws KxException when a size or a colour is not a number.
    static TileTitle fromJson(const Json &map);
    Json toJson() const;

    // "Alignment.bottomLeft" ...; empty for anything but the nine placements.
    static QString alignmentName(Qt::Alignment alignment);
    static std::optional<Qt::Alignment> alignmentOf(const QString &name);
};

} // namespace kx
