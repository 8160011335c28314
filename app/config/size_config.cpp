#include "config/size_config.h"

#include <QWidget>

namespace kx {

SizeConfig &SizeConfig::instance()
{
    static SizeConfig s;
    return s;
}

void SizeConfig::reset() { instance() = SizeConfig{}; }

void SizeConfig::init(const QWidget *context)
{
    if (!context) return;
    const QSize size = context->window()->size();
    screenWidth = size.width();
    screenHeight = size.height();
    safeAreaHorizontal = 0;
    safeAreaVertical = 0;
}

bool SizeConfig::isLandscapeLayout(const QWidget *context)
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    Q_UNUSED(context);
    return true;
#else
    return context && isLandscapeSize(QSizeF(context->window()->size()));
#endif
}

bool SizeConfig::isLandscapeSize(const QSizeF &size) { return size.width() > size.height() && size.width() >= 1024; }

} // namespace kx
