/*
 * Converts the category tree to and from JSON by mutual recursion: a node's fromJson() reads its
 * children through readChildren(), which calls fromJson() again for each entry, and toJson()
 * descends the same way through childrenJson(). The root carries no title or id, only the optional
 * list.
 */
#include "models/category_search_hierarchy.h"

#include "platform/json.h"
#include "platform/json_input.h"

namespace kx {

using namespace kx::json;

namespace {

// A template because the root keeps its children in a QList and a node in a std::vector;
// emplace_back() works on both.
template <typename Out>
void readChildren(const Json &map, Out &out)
{
    for (const Json &e : readList(map, "Categories")) {
        if (!e.is_object()) throw JsonTypeError("Categories", "array of objects", e);
        out.emplace_back(CategorySearchHierarchyEntity::fromJson(e));
    }
}

template <typename List>
Json childrenJson(const std::optional<List> &children)
{
    // A missing list is written as null and an empty one as [], so the two stay distinct in the
    // output.
    if (!children) return nullptr;
    Json list = Json::array();
    for (const CategorySearchHierarchyEntity &e : *children) list.push_back(e.toJson());
    return list;
}

} // namespace

CategorySearchHierarchyEntity CategorySearchHierarchyEntity::fromJson(const Json &map)
{
    requireObject(map, "category");
    CategorySearchHierarchyEntity e;
    e.categoryTitle = readString(map, "CategoryTitle");
    e.categoryID = readString(map, "CategoryID");
    e.matchedCount = readInt(map, "MatchedCount");
    // emplace() makes the list before the entries are read, so an empty array gives a present but
    // empty list.
    if (has(map, "Categories")) readChildren(map, e.categories.emplace());
    return e;
}

Json CategorySearchHierarchyEntity::toJson() const
{
    Json j = Json::object();
    j["CategoryTitle"] = ss(categoryTitle);
    j["CategoryID"] = ss(categoryID);
    j["MatchedCount"] = matchedCount;
    j["Categories"] = childrenJson(categories);
    return j;
}

CategorySearchHierarchy CategorySearchHierarchy::fromJson(const Json &map)
{
    requireObject(map, "category tree");
    CategorySearchHierarchy h;
    if (has(map, "Categories")) readChildren(map, h.categories.emplace());
    return h;
}

Json CategorySearchHierarchy::toJson() const
{
    Json j = Json::object();
    j["Categories"] = childrenJson(categories);
    return j;
}

} // namespace kx
