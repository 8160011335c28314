/*
 * Builds menu entries from top-level routes or from the actions enabled for an object, and turns
 * an action entry's route back into its action. The writing and reading sides share the prefix and
 * actionTypeName, so a change to either must keep both in step or taps no longer resolve.
 */
#include "views/widgets/drawer/navigation_item.h"

#include "config/action_type.h"
#include "config/app_theme.h"
#include "models/object_model.h"
#include "views/widgets/list_view/item_feature_flag.h"

namespace kx {
namespace {
const QLatin1String kActionPrefix("action:");
} // namespace

NavigationItem NavigationItem::forRoute(const QString &route)
{
    NavigationItem item;
    item.icon = AppTheme::getNavigationIcon(route);
    item.label = AppTheme::getNavigationLabel(route);
    item.route = route;
    return item;
}

NavigationItems objectActionItems(const ObjectModel &object)
{
    NavigationItems items;
    const ActionTypeHelper helper;
    for (ActionType action : allActionTypes()) {
        if (!ItemFeatureFlag::enableActionType(action, object)) continue;
        NavigationItem item;
        try {
            item.icon = helper.getIconData(action);
        } catch (const std::exception &) {
            continue; // no row: nothing to draw it with
        }
        item.label = helper.getIconLabel(action);
        item.route = kActionPrefix + actionTypeName(action);
        // One badge sums four counters: 3 likes, 1 dislike, 10 views and 2 comments show 16.
        if (action == ActionType::Reactions)
            item.badgeCount = int(object.likeCount + object.dislikeCount + object.viewCount + object.commentCount);
        if (action == ActionType::TagLabel) item.tagId = object.tag;
        items << item;
    }
    return items;
}

std::optional<ActionType> objectActionOfRoute(const QString &route)
{
    if (!route.startsWith(kActionPrefix)) return std::nullopt;
    const QString name = route.mid(kActionPrefix.size());
    // Names are compared whole and case-sensitively; a prefixed route with an unknown name falls
    // through to no action.
    for (ActionType action : allActionTypes())
        if (actionTypeName(action) == name) return action;
    return std::nullopt;
}

} // namespace kx
