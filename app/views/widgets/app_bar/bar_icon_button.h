#pragma once
// The icon button of a screen's own title bar (back, check, settings ...):
// the glyph in the theme's icon colour, painted again whenever another
// theme is in force, so no screen has to remember to. `glyph` is the size
// the glyph is drawn at (the button's icon size by default).
class QToolButton;
class QWidget;

namespace kx {

struct IconData;

QToolButton *barIconButton(const char *name, const IconData &icon, QWidget *parent = nullptr, int glyph = 0);

} // namespace kx
