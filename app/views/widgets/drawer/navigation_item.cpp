#include "views/widgets/drawer/navigation_item.h"

#include "config/app_theme.h"

namespace kx {

NavigationItem NavigationItem::forRoute(const QString &route)
{
    NavigationItem item;
    item.icon = AppTheme::getNavigationIcon(route);
    item.label = AppTheme::getNavigationLabel(route);
    item.route = route;
    return item;
}

} // namespace kx
