#include "views/widgets/app_bar/bar_icon_button.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QToolButton>

namespace kx {

QToolButton *barIconButton(const char *name, const IconData &icon, QWidget *parent, int glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    const int size = glyph > 0 ? glyph : SizeConfig::icon;
    const auto paint = [button, icon, size] {
        button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, size));
    };
    paint();
    QObject::connect(&AppTheme::changes(), &ThemeChanges::themeChanged, button, paint);
    return button;
}

} // namespace kx
