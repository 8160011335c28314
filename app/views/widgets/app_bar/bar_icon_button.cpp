/*
 * Builds the icon buttons and the top row used by pages that draw their own title bar. The row
 * gets its buttons from the same function as single buttons, so size and theme handling agree.
 */
#include "views/widgets/app_bar/bar_icon_button.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kx {

QToolButton *barIconButton(const char *name, const IconData &icon, QWidget *parent, int glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    // A glyph size of 0 or less means the standard icon size. The button's outer size is fixed
    // above and does not follow the glyph.
    setThemedIcon(button, icon, glyph > 0 ? glyph : SizeConfig::icon);
    return button;
}

PageBar pageBar(QWidget *owner, const char *backName, const char *checkName)
{
    // The row has no parent yet, so the caller must add it to a layout. The check stays null
    // unless a name is given, so callers test it before use.
    PageBar bar{new QHBoxLayout, barIconButton(backName, Icons::arrow_back, owner), new QLabel(owner), nullptr};
    bar.row->setContentsMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
    bar.row->addWidget(bar.back);
    bar.title->setObjectName(QStringLiteral("kxPageTitle"));
    bar.row->addWidget(bar.title, 1);
    if (checkName) {
        bar.check = barIconButton(checkName, Icons::check, owner);
        bar.row->addWidget(bar.check);
    }
    return bar;
}

} // namespace kx
