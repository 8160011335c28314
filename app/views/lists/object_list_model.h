#pragma once
// The one model of object lists: rows of cached objects, paged in from an
// ObjectPager as the view scrolls (canFetchMore / fetchMore), each row kept
// up to date by the change bus (a change of an object updates its row only).
// A subclass writes only the row conversion:
//
//   class ContactRows : public ObjectListModel {
//   public:
//       using ObjectListModel::ObjectListModel;
//   protected:
//       QVariant rowData(const ObjectModel &o, int role) const override
//       {
//           return role == Qt::DisplayRole ? QVariant(o.name) : QVariant();
//       }
//   };
#include <QAbstractListModel>
#include <QHash>
#include <memory>
#include <vector>

namespace kx {

class ObjectModel;
class ObjectPager;

class ObjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectIdRole = Qt::UserRole + 1, // the row's object id (QString)
        FirstRowRole = Qt::UserRole + 16 // subclasses number their roles from here
    };
    static constexpr int kMaxPageSize = 200;

    // `pageSize` is held to 1 .. kMaxPageSize; without a pager the rows come
    // from setObjects only.
    ObjectListModel(std::unique_ptr<ObjectPager> pager, int pageSize, QObject *parent = nullptr);
    ~ObjectListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    std::shared_ptr<ObjectModel> objectAt(int row) const;
    int rowOf(const QString &objectID) const; // -1 when not a row
    bool isFetching() const { return m_fetching; }
    bool hasFailed() const { return m_failed; }
    bool isComplete() const { return m_complete; }
    // After a failed page: paging may go on.
    void retry();
    // Makes the rows these objects, in this order, by removing, moving and
    // inserting rows (never a reset): for a list whose holder decides the
    // rows (filtered, sorted), with no pager of its own.
    void setObjects(const QList<std::shared_ptr<ObjectModel>> &objects);

Q_SIGNALS:
    void fetchingChanged(bool fetching);

protected:
    // The row's value for `role` (Qt's roles and the subclass's own).
    virtual QVariant rowData(const ObjectModel &object, int role) const = 0;

private:
    void setFetching(bool fetching);
    void appendPage(const QList<std::shared_ptr<ObjectModel>> &objects);
    void updateObject(const std::shared_ptr<ObjectModel> &object);
    // Brings the id index up to date with the rows, when a change left it behind.
    void reindex() const;

    std::shared_ptr<ObjectPager> m_pager;
    int m_pageSize;
    // The rows; while setObjects takes rows out, the kept ones close up
    // behind a gap of m_gapSize entries at m_gapAt that no view sees.
    int shownCount() const { return int(m_rows.size()) - m_gapSize; }
    const std::shared_ptr<ObjectModel> &shownRow(int row) const
    {
        return m_rows[size_t(row < m_gapAt ? row : row + m_gapSize)];
    }
    std::vector<std::shared_ptr<ObjectModel>> m_rows;
    int m_gapAt = 0;
    int m_gapSize = 0;
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_indexStale = false;
    bool m_fetching = false;
    bool m_failed = false;
    bool m_complete = false;
};

} // namespace kx
