#include "views/widgets/others/category_tick_rules.h"

#include <QStringList>

namespace kx {
namespace {

template <typename List>
const CategorySearchHierarchyEntity *parentIn(const List &nodes, const QString &id)
{
    for (const CategorySearchHierarchyEntity &n : nodes) {
        if (!n.categories) continue;
        for (const CategorySearchHierarchyEntity &child : *n.categories)
            if (child.categoryID == id) return &n;
        if (const auto *found = parentIn(*n.categories, id)) return found;
    }
    return nullptr;
}

void collectDescendants(const CategorySearchHierarchyEntity &node, QStringList &ids)
{
    if (!node.categories) return;
    for (const CategorySearchHierarchyEntity &child : *node.categories) {
        ids << child.categoryID;
        collectDescendants(child, ids);
    }
}

void removeId(QList<CategorySearchHierarchyEntity> &selection, const QString &id)
{
    selection.removeIf([&](const CategorySearchHierarchyEntity &e) { return e.categoryID == id; });
}

} // namespace

bool CategoryTickRules::isSelected(const QList<Entity> &selection, const QString &categoryID)
{
    for (const Entity &e : selection)
        if (e.categoryID == categoryID) return true;
    return false;
}

const CategorySearchHierarchyEntity *CategoryTickRules::findParent(const QList<Entity> &tree, const QString &categoryID)
{
    return parentIn(tree, categoryID);
}

void CategoryTickRules::tick(QList<Entity> &selection, const QList<Entity> &tree, const Entity &node, bool ticked)
{
    if (!ticked) {
        removeId(selection, node.categoryID);
        return;
    }
    if (const Entity *parent = findParent(tree, node.categoryID)) removeId(selection, parent->categoryID);
    // Ticked once only, however often the box reports it.
    if (!isSelected(selection, node.categoryID)) selection.append(node);
    QStringList below;
    collectDescendants(node, below);
    for (const QString &id : below) removeId(selection, id);
}

} // namespace kx
