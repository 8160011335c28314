#pragma once
// The tree of search categories.
#include "platform/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace kx {

class CategorySearchHierarchyEntity {
public:
    QString categoryTitle;
    QString categoryID;
    qint64 matchedCount = 0;
    std::optional<std::vector<CategorySearchHierarchyEntity>> categories; // children; none without "Categories"

    static CategorySearchHierarchyEntity fromJson(const Json &map);
    Json toJson() const;
};

class CategorySearchHierarchy {
public:
    std::optional<QList<CategorySearchHierarchyEntity>> categories;

    static CategorySearchHierarchy fromJson(const Json &map);
    Json toJson() const;
};

// The path of a category id in a tree: titles from the top down joined by
// "/"; empty when the id is not in it. A later match replaces an earlier one.
template <typename List>
QString getCategoryTreeText(const QString &categoryID, const List &entities)
{
    QString result;
    for (const CategorySearchHierarchyEntity &e : entities) {
        if (e.categoryID == categoryID) {
            result = e.categoryTitle;
        } else if (e.categories) {
            const QString below = getCategoryTreeText(categoryID, *e.categories);
            if (!below.isEmpty()) result = e.categoryTitle + QLatin1Char('/') + below;
        }
    }
    return result;
}

} // namespace kx
