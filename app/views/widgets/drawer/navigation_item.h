#pragma once
// One entry of the side menu and of the home screen's menus: an icon over
// (or beside) a translated label, with optional decorations.
#include "platform/icon_font.h"

#include <QList>
#include <QString>

namespace kx {

enum class NavigationItemAlign { horizontal, vertical };

struct NavigationItem {
    IconData icon;
    QString label; // English; translated when shown
    // The route name or action identifier ("/moments", "create_chat" ...):
    // what a tap reports and what selects the special drawings.
    QString route;
    int badgeCount = 0;
    QString tagId;
    bool plusMark = false;
    NavigationItemAlign align = NavigationItemAlign::vertical;

    bool operator==(const NavigationItem &) const = default;

    // An entry for a top-level route from the navigation table.
    static NavigationItem forRoute(const QString &route);
};

using NavigationItems = QList<NavigationItem>;

} // namespace kx
