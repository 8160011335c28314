#pragma once
// The app's look: the light and dark themes, the named colours screens share,
// the logo, the two round app-bar buttons, and the navigation table that gives
// every top-level route its icons and label.
#include "platform/icon_font.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QToolButton;
class QWidget;

namespace kx {

struct ThemeData {
    QString name; // "Light" or "Dark"
    bool dark = false;
    QPalette palette;
    QColor primaryColor; // the theme's primary colour (not the scheme's)
    QColor schemePrimary;
    QColor error;
    QColor scaffoldBackground;
    QColor dividerColor;
    QColor dialogBackground;
    int dialogRadius = 8;
    QColor iconColor;
    QColor bottomBarBackground;
};

// One row of the navigation table. Entries are optional so a route that lacks
// one answers the fallback.
struct NavigationEntry {
    std::optional<IconData> icon;
    std::optional<IconData> iconActive;
    std::optional<QString> label;
};

// Announces that another theme is in force (palette and sheet already set).
class ThemeChanges : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void themeChanged();
};

class AppTheme {
public:
    static const QColor primary;                      // #009DDC
    static const QColor errorColor;                   // #F0343E
    static const QColor toggleActiveColor;            // black, 87 %
    static const QColor bottomIconBackgroundSelected; // #D7F1FA
    static const QColor chatScreenBackground;         // #3B5998 at 6 %
    // chatScreenBackground laid over the current theme's page: opaque, so a
    // scrolled list repaints only itself.
    static QColor chatBackground();
    // The opaque colour of `top` at `alpha` laid over the opaque `under`.
    static QColor over(const QColor &under, const QColor &top, qreal alpha);
    static const QColor slidableActionDisableColor; // white at 30 %
    static const QColor placeholderGrey;            // grey #9E9E9E: loading tracks, failed images
    static const QColor avatarDisc;                 // light grey #EEEEEE: behind the switcher's avatars
    static const QColor progressTeal;               // teal #009688: download progress

    // The dark theme for exactly "Dark", the light one for anything else.
    static const ThemeData &getThemeData(const QString &name);
    // Palette and style sheet of `theme` for the whole application, then
    // themeChanged. `theme` must be one getThemeData gave.
    static void apply(const ThemeData &theme);
    // The theme applied last; the light one before any.
    static const ThemeData &current();
    static ThemeChanges &changes();
    // Tests: no theme applied, the toolkit's own palette and no sheet.
    static void reset();
    // True while the palette and sheet are set: the toolkit then walks over
    // every widget, so none may be deleted at once.
    static bool isInstalling();
    // The one application style sheet: the theme's colours and SizeConfig's
    // sizes, selecting by objectName and by the properties kxScreen and kxStyle.
    static QString styleSheet(const ThemeData &theme);

    static IconData getNavigationIcon(const QString &route, bool active = false);
    static QString getNavigationLabel(const QString &route);
    static const std::vector<std::pair<QString, NavigationEntry>> &navigationConfig();

    // "assets/logo.svg", 40 points high.
    static QWidget *widgetLogo(QWidget *parent = nullptr);
    // 24 x 24 white circles with a thin black border and a #009DDC glyph.
    static QWidget *iconMoreVerCircle(QWidget *parent = nullptr);
    static QWidget *iconNavigateBeforeCircle(QWidget *parent = nullptr);
};

// `button` shows `icon` in the theme's icon colour, drawn again whenever
// another theme is put in force.
void setThemedIcon(QToolButton *button, const IconData &icon, int size);
// `view` draws in the theme's icon colour, also after a theme change.
void followThemeIconColor(IconView *view);

} // namespace kx
