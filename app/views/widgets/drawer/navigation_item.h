#pragma once
// One entry of the side menu and of the home screen's menus: an icon over
// (or beside) a translated label, with optional decorations.
#include "platform/icon_font.h"

#include <QList>
#include <QString>
#include <optional>

namespace kx {

class ObjectModel;
enum class ActionType;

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

// The side-menu entries of the actions a screen offers for `object` now
// (ItemFeatureFlag::enableActionType), in declaration order, each routed
// "action:<name>": Reactions carries the reaction count, TagLabel the tag.
NavigationItems objectActionItems(const ObjectModel &object);
// The action of such an entry; none for any other route.
std::optional<ActionType> objectActionOfRoute(const QString &route);

} // namespace kx
