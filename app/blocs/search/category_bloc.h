#pragma once
// The state behind the category picker: the category tree (cached for the
// run in Data::searchCategories), the selected category and the category
// switch.
#include "models/category_search_hierarchy.h"
#include "platform/bloc.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

namespace kx {

struct CategoryEvent {};
struct RequestCategoryHierarchyEvent : CategoryEvent {
    QStringList categoryIDs; // the wanted initial selection; its first one counts
};
struct CategorySelectedEvent : CategoryEvent {
    CategorySearchHierarchyEntity entity;
};
struct CategorySwitchOffEvent : CategoryEvent {
    bool value = false;
};

struct CategoryState {
    enum class Kind { Initial, Changed, SwitchOff };
    Kind kind = Kind::Initial;
    bool value = false; // Changed: loading; SwitchOff: the switch

    static CategoryState changed(bool loading) { return {Kind::Changed, loading}; }
    static CategoryState switchOff(bool on) { return {Kind::SwitchOff, on}; }
    friend bool operator==(const CategoryState &, const CategoryState &) = default;
};

class CategoryBloc : public QObject, public Bloc<CategoryEvent, CategoryState> {
    Q_OBJECT
public:
    explicit CategoryBloc(QObject *parent = nullptr);
    ~CategoryBloc() override;

    const QList<CategorySearchHierarchyEntity> &tree() const { return m_tree; }
    const std::optional<CategorySearchHierarchyEntity> &selected() const { return m_selected; }
    bool switchOn() const { return m_switchOn; }

    // The selected category is this one or lies anywhere below it.
    bool isSelected(const CategorySearchHierarchyEntity &entity) const;
    // The last entity of the tree with this id, walking depth first and
    // descending only into entities that do not match.
    static std::optional<CategorySearchHierarchyEntity>
    findPreselected(const QList<CategorySearchHierarchyEntity> &tree, const QString &categoryID);

private:
    QList<CategorySearchHierarchyEntity> m_tree;
    std::optional<CategorySearchHierarchyEntity> m_selected;
    bool m_switchOn = false;
};

} // namespace kx
