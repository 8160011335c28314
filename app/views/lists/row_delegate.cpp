#include "views/lists/row_delegate.h"

#include "views/lists/object_list_model.h"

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
    const int width = option.rect.width();
    if (width != m_width || m_heights.size() >= kMaxCachedHeights) {
        m_heights.clear();
        m_width = width;
    }
    const QString key = keyOf(index);
    auto it = m_heights.constFind(key);
    const int height = it != m_heights.cend() ? *it : *m_heights.insert(key, rowHeight(option, index));
    return {width, height};
}

void RowDelegate::setModel(QAbstractItemModel *model)
{
    for (const auto &c : m_connections) disconnect(c);
    m_connections.clear();
    m_heights.clear();
    m_model = model;
    if (!model) return;
    m_connections << connect(model, &QAbstractItemModel::dataChanged, this, &RowDelegate::forget);
    // Row keys fall back to positions, which these move.
    const auto clear = [this] { m_heights.clear(); };
    m_connections << connect(model, &QAbstractItemModel::modelReset, this, clear);
    m_connections << connect(model, &QAbstractItemModel::layoutChanged, this, clear);
    m_connections << connect(model, &QAbstractItemModel::rowsRemoved, this, clear);
    m_connections << connect(model, &QAbstractItemModel::rowsInserted, this, clear);
    m_connections << connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); });
}

QString RowDelegate::keyOf(const QModelIndex &index)
{
    const QString id = index.data(ObjectListModel::ObjectIdRole).toString();
    return id.isEmpty() ? QStringLiteral("#%1").arg(index.row()) : id;
}

void RowDelegate::forget(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex changed = topLeft.siblingAtRow(row);
        m_heights.remove(keyOf(changed));
        Q_EMIT sizeHintChanged(changed);
    }
}

} // namespace kx
