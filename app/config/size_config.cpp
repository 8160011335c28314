/*
 * Keeps one process-wide record of a window's size and decides between the layouts. The layout
 * choice measures the window passed in, not the stored size.
 */
#include "config/size_config.h"

#include "config/config.h"

#include <QStringList>
#include <QWidget>

namespace kx {

SizeConfig &SizeConfig::instance()
{
    static SizeConfig s;
    return s;
}

// Assigns over the one object, so references taken earlier from instance() stay valid and read
// zeros.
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
    // Before the configuration is loaded, the running system decides.
    static const QStringList desktops{QStringLiteral("windows"), QStringLiteral("linux"), QStringLiteral("macos")};
    const QString os = Config::operatingSystem.isEmpty() ? Config::runningOperatingSystem() : Config::operatingSystem;
    if (desktops.contains(os)) return true;
    return context && isLandscapeSize(QSizeF(context->window()->size()));
}

// 1024 x 1023 passes; 1024 x 1024 does not, as equal sides are not landscape.
bool SizeConfig::isLandscapeSize(const QSizeF &size) { return size.width() > size.height() && size.width() >= 1024; }

} // namespace kx
