#pragma once
// The category tree with a check box on every row, fetched from the server
// once per run into Data::searchCategories (a failed fetch leaves it empty,
// so the next tree tries again). Every tick reports the whole selection.
#include "models/category_search_hierarchy.h"

#include <QList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace kx {

class LoadingView;

class ExpandableCategories : public QWidget {
    Q_OBJECT
public:
    explicit ExpandableCategories(QWidget *parent = nullptr);

    const QList<CategorySearchHierarchyEntity> &selection() const { return m_selection; }
    bool isLoading() const { return m_loading; }
    QTreeWidget *tree() const { return m_tree; }
    // The row of a category, or nullptr.
    QTreeWidgetItem *itemOf(const QString &categoryID) const;

Q_SIGNALS:
    void selectionChanged(const QList<kx::CategorySearchHierarchyEntity> &selection);
    // The tree could not be loaded: the server's (or the request's) message.
    void loadFailed(const QString &message);

protected:
    void changeEvent(QEvent *event) override;

private:
    void load();
    void setLoading(bool loading);
    void showTree();
    void refreshMarks();
    void onItemChanged(QTreeWidgetItem *item, int column);

    QTreeWidget *m_tree;
    LoadingView *m_loadingView;
    QList<CategorySearchHierarchyEntity> m_selection;
    bool m_loading = false;
    bool m_filling = false;
};

} // namespace kx
