/*
 * Loads the category tree for the picker and tracks which category is chosen and whether the
 * category switch is on. The emitted states carry only a loading or switch flag; a listener reads
 * the tree and the selection from the bloc itself, so the handlers update the members before they
 * emit their closing state. A request takes the tree from the run's cache if it has one and asks
 * the server otherwise.
 */
#include "blocs/search/category_bloc.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "platform/json.h"
#include "providers/api/general_api.h"

namespace kx {
namespace {

template <typename List>
bool categoryBelow(const List &entities, const QString &categoryID)
{
    for (const CategorySearchHierarchyEntity &e : entities) {
        if (e.categoryID == categoryID) return true;
        if (e.categories && categoryBelow(*e.categories, categoryID)) return true;
    }
    return false;
}

// There is no early return on a match, so a later one overwrites an earlier: with the id under
// both A and B, in that order, the entity under B is found.
template <typename List>
void categoryPreselectWalk(const List &entities, const QString &categoryID,
                           std::optional<CategorySearchHierarchyEntity> &found)
{
    for (const CategorySearchHierarchyEntity &e : entities) {
        if (e.categoryID == categoryID)
            found = e;
        else if (e.categories)
            categoryPreselectWalk(*e.categories, categoryID, found);
    }
}

} // namespace

CategoryBloc::CategoryBloc(QObject *parent)
    : QObject(parent)
    , Bloc(CategoryState{})
{
    on<RequestCategoryHierarchyEvent>([this](const RequestCategoryHierarchyEvent &e, Emit out) -> QCoro::Task<> {
        const QStringList wanted = e.categoryIDs; // the event is gone after the first wait
        out(CategoryState::changed(true));
        if (!Data::searchCategories().isEmpty()) {
            m_tree = Data::searchCategories();
        } else {
            // Taken before the wait and tested right after it: once it has expired, `this` is gone
            // and no member may be touched.
            std::weak_ptr<bool> alive = lifetime();
            APIResult result = co_await GeneralAPI::instance().categorySearchHierarchy();
            if (alive.expired()) co_return;
            if (result.success) {
                try {
                    m_tree = CategorySearchHierarchy::fromJson(result.data)
                                 .categories.value_or(QList<CategorySearchHierarchyEntity>());
                    Data::searchCategories().clear();
                    // An empty tree is not cached, so the next request asks the server again.
                    if (!m_tree.isEmpty()) Data::searchCategories() = m_tree;
                } catch (const std::exception &error) {
                    // An unreadable tree is no tree: the next opening asks again.
                    Utils::logWarning(QStringLiteral("CategoryBloc: the category tree is not readable: ")
                                      + QString::fromUtf8(error.what()));
                    m_tree.clear();
                }
            }
        }
        // A wanted id that the tree lacks leaves the current selection as it was.
        if (!wanted.isEmpty())
            if (auto found = findPreselected(m_tree, wanted.first())) m_selected = std::move(found);
        out(CategoryState::changed(false));
    });
    onSync<CategorySelectedEvent>([this](const CategorySelectedEvent &e, Emit out) {
        m_selected = e.entity;
        m_switchOn = true;
        out(CategoryState::changed(false));
    });
    // The selection is dropped whichever value the event carries, even when it turns the switch
    // on.
    onSync<CategorySwitchOffEvent>([this](const CategorySwitchOffEvent &e, Emit out) {
        m_selected.reset();
        m_switchOn = e.value;
        out(CategoryState::switchOff(e.value));
    });
}

CategoryBloc::~CategoryBloc() { close(); }

bool CategoryBloc::isSelected(const CategorySearchHierarchyEntity &entity) const
{
    if (!m_selected) return false;
    if (entity.categoryID == m_selected->categoryID) return true;
    return entity.categories && categoryBelow(*entity.categories, m_selected->categoryID);
}

std::optional<CategorySearchHierarchyEntity>
CategoryBloc::findPreselected(const QList<CategorySearchHierarchyEntity> &tree, const QString &categoryID)
{
    std::optional<CategorySearchHierarchyEntity> found;
    categoryPreselectWalk(tree, categoryID, found);
    return found;
}

} // namespace kx
