#pragma once
// Pictures of what UI tests show, for a look: build/screenshots/<name>-<light|dark>.png.
#include "config/app_theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace kxtest {

// Grabs `widget` as it is now into build/screenshots/<name>-<light|dark>.png
// (the theme in force names it). False when the file could not be written.
inline bool screenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(KX_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString theme = kx::AppTheme::current().dark ? QStringLiteral("dark") : QStringLiteral("light");
    return widget->grab().save(folder + QLatin1Char('/') + name + QLatin1Char('-') + theme + QStringLiteral(".png"));
}

// Lets what a theme or size change posted (rows made anew are shown by
// their layout a turn later) reach the screen before a grab.
inline void settleForGrab()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// `widget` at its size in both themes; the theme in force before is applied again.
inline bool screenshotThemes(QWidget *widget, const QString &name)
{
    const kx::ThemeData &before = kx::AppTheme::current();
    bool written = true;
    for (const char *theme : {"Light", "Dark"}) {
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
        settleForGrab();
        written = screenshot(widget, name) && written;
    }
    kx::AppTheme::apply(before);
    QCoreApplication::processEvents();
    return written;
}

// `window` at 800x600 and 1280x800 in both themes, as <name>-<w>x<h>-<theme>.png;
// the theme in force before is applied again afterwards.
inline bool screenshotSizesAndThemes(QWidget *window, const QString &name)
{
    const kx::ThemeData &before = kx::AppTheme::current();
    bool written = true;
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        for (const char *theme : {"Light", "Dark"}) {
            kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
            window->resize(size);
            settleForGrab();
            written =
                screenshot(window, name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height())) && written;
        }
    }
    kx::AppTheme::apply(before);
    QCoreApplication::processEvents();
    return written;
}

} // namespace kxtest
