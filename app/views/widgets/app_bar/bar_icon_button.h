#pragma once
// The icon button of a screen's own title bar (back, check, settings ...):
// the glyph in the theme's icon colour, painted again whenever another
// theme is in force, so no screen has to remember to. `glyph` is the size
// the glyph is drawn at (the button's icon size by default).
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace kx {

struct IconData;

QToolButton *barIconButton(const char *name, const IconData &icon, QWidget *parent = nullptr, int glyph = 0);

// The top row of a page shown as a dialog: a back arrow, the title taking
// the room left ("kxPageTitle") and, unless `checkName` is null, a check.
struct PageBar {
    QHBoxLayout *row;
    QToolButton *back;
    QLabel *title;
    QToolButton *check;
};
PageBar pageBar(QWidget *owner, const char *backName, const char *checkName);

} // namespace kx
