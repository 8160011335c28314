#pragma once
// The tag chooser (one tag, for the tag action on objects) and the tag filter
// dialog (several tags, for filter fields), both over the fixed tag table.
#include "views/widgets/others/category_item.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace kx {

// The tags picked in the filter dialog, in the order they were picked. A
// tag is picked when any item has its identifier.
class TagSelection {
public:
    TagSelection() = default;
    explicit TagSelection(QList<CategoryItem> items)
        : m_items(std::move(items))
    {}

    bool isSelected(const QString &categoryID) const;
    // Picked: every item with its identifier goes; else it is appended.
    void toggle(const CategoryItem &item);
    void clear() { m_items.clear(); }
    const QList<CategoryItem> &items() const { return m_items; }
    QStringList ids() const;

private:
    QList<CategoryItem> m_items;
};

// Shown with showDialog(). A tag (or "No tag", the Empty tag) is handed to
// tagSelected; the dialog stays open, its host closes it. The close button
// closes it with no result.
class DialogTag : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTagSize = 24;
    explicit DialogTag(QWidget *parent = nullptr);

Q_SIGNALS:
    void tagSelected(const kx::CategoryItem &tag);
};

// Shown with showDialog(); closes with the confirmed selection as a
// QList<CategoryItem> (possibly empty), or with no result from its close
// button.
class DialogFilterTag : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTagSize = 24;
    static constexpr int kTagPadding = 5;
    explicit DialogFilterTag(QList<CategoryItem> selection, QWidget *parent = nullptr);

    const TagSelection &selection() const { return m_selection; }

private:
    void rebuild();

    TagSelection m_selection;
    QWidget *m_rows = nullptr;
};

} // namespace kx
