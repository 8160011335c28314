#pragma once
// What ticking a category in the category tree does to the selection: a
// ticked category takes the place of its direct parent and of all its
// descendants; unticking removes only that category. Categories are the
// same when their ids are.
#include "models/category_search_hierarchy.h"

#include <QList>

namespace kx {

class CategoryTickRules {
public:
    using Entity = CategorySearchHierarchyEntity;

    static bool isSelected(const QList<Entity> &selection, const QString &categoryID);
    // The first node, depth first in order, one of whose direct children has
    // `categoryID`; nullptr when none.
    static const Entity *findParent(const QList<Entity> &tree, const QString &categoryID);
    static void tick(QList<Entity> &selection, const QList<Entity> &tree, const Entity &node, bool ticked);
};

} // namespace kx
