#pragma once
// Filter and order over a list model: rows whose filter-role text holds the
// filter text (trimmed, any case), ordered by the sort role with texts
// compared as people read them ("B9" before "B10", case ignored). Both
// follow changes of the rows. A subclass adds its own conditions by
// overriding filterAcceptsRow and asking this one too.
#include <QSortFilterProxyModel>

namespace kx {

class ObjectFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ObjectFilterModel(QObject *parent = nullptr);

    void setFilterText(const QString &text);
    const QString &filterText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString m_text;
};

} // namespace kx
