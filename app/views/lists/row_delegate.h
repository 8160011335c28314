#pragma once
// The base of list delegates: a subclass paints a row and says its height;
// heights are cached per row (by object id where the model gives one) and
// dropped when the row's data changes or the width does.
//
//   class ContactDelegate : public RowDelegate {
//   protected:
//       void paintRow(QPainter &p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
//       {
//           paint::avatarCircle(p, avatarRect(o.rect), lookOf(i));
//           p.drawText(textRect(o.rect), i.data().toString());
//       }
//       int rowHeight(const QStyleOptionViewItem &, const QModelIndex &) const override { return 56; }
//   };
#include <QHash>
#include <QStyledItemDelegate>

namespace kx {

class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Beyond this many cached heights the cache starts over.
    static constexpr int kMaxCachedHeights = 20000;

    explicit RowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Follows the changes of `model` (the one the view shows).
    void setModel(QAbstractItemModel *model);
    int cachedHeightCount() const { return int(m_heights.size()); }

protected:
    // Into option.rect; the selection and hover background are already drawn.
    virtual void paintRow(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const = 0;
    virtual int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const = 0;

    // Drops the kept heights of the rows and tells the view they changed.
    void forget(const QModelIndex &topLeft, const QModelIndex &bottomRight);

private:
    static QString keyOf(const QModelIndex &index);
    static bool isPositionKey(const QString &key);

    QAbstractItemModel *m_model = nullptr;
    QList<QMetaObject::Connection> m_connections;
    mutable QHash<QString, int> m_heights;
    mutable int m_positionKeys = 0; // keys of m_heights that are row positions
    mutable int m_width = -1;
};

} // namespace kx
