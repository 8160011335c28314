#include "views/lists/row_delegate.h"

#include "views/lists/object_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace kx {

RowDelegate::RowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = {};
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    painter->save();
    paintRow(*painter, option, index);
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view's own layout asks without a width; rows are as wide as its
    // viewport. Measured at width 0 the cache would start over at each pass.
    QStyleOptionViewItem measured = option;
    if (measured.rect.width() <= 0)
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            measured.rect.setWidth(view->viewport()->width());
    const int width = measured.rect.width();
    if (width != m_width || m_heights.size() >= kMaxCachedHeights) {
        m_heights.clear();
        m_positionKeys = 0;
        m_width = width;
    }
    const QString key = keyOf(index);
    auto it = m_heights.constFind(key);
    if (it != m_heights.cend()) return {width, *it};
    const int height = rowHeight(measured, index);
    m_heights.insert(key, height);
    if (isPositionKey(key)) ++m_positionKeys;
    return {width, height};
}

void RowDelegate::setModel(QAbstractItemModel *model)
{
    for (const auto &c : m_connections) disconnect(c);
    m_connections.clear();
    m_heights.clear();
    m_positionKeys = 0;
    m_model = model;
    if (!model) return;
    m_connections << connect(model, &QAbstractItemModel::dataChanged, this, &RowDelegate::forget);
    // A reset brings new rows; the others move rows, and only the keys that
    // fall back to positions go stale (a row's own changes come as dataChanged).
    m_connections << connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_heights.clear();
        m_positionKeys = 0;
    });
    // Filtering moves rows in thousands of runs: with no position keys there
    // is nothing to walk.
    const auto forgetPositions = [this] {
        if (m_positionKeys == 0) return;
        m_heights.removeIf([](const auto &it) { return isPositionKey(it.key()); });
        m_positionKeys = 0;
    };
    m_connections << connect(model, &QAbstractItemModel::layoutChanged, this, forgetPositions);
    m_connections << connect(model, &QAbstractItemModel::rowsRemoved, this, forgetPositions);
    m_connections << connect(model, &QAbstractItemModel::rowsInserted, this, forgetPositions);
    m_connections << connect(model, &QAbstractItemModel::rowsMoved, this, forgetPositions);
    m_connections << connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); });
}

QString RowDelegate::keyOf(const QModelIndex &index)
{
    const QString id = index.data(ObjectListModel::ObjectIdRole).toString();
    return id.isEmpty() ? QStringLiteral("#%1").arg(index.row()) : id;
}

bool RowDelegate::isPositionKey(const QString &key) { return key.startsWith(QLatin1Char('#')); }

void RowDelegate::forget(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex changed = topLeft.siblingAtRow(row);
        const QString key = keyOf(changed);
        if (m_heights.remove(key) && isPositionKey(key)) --m_positionKeys;
        Q_EMIT sizeHintChanged(changed);
    }
}

} // namespace kx
