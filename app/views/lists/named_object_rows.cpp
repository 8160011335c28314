/*
 * Gives the object's name for the display role and an invalid QVariant for others.
 */
#include "views/lists/named_object_rows.h"

#include "models/object_model.h"
#include "views/lists/object_pager.h"

namespace kx {

// Without a pager canFetchMore stays false, so the page size of 1 goes unused.
NamedObjectRows::NamedObjectRows(QObject *parent)
    : ObjectListModel(nullptr, 1, parent)
{}

QVariant NamedObjectRows::rowData(const ObjectModel &object, int role) const
{
    return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
}

} // namespace kx
