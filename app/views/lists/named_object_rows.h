#pragma once
// Rows of objects shown by name: for lists whose rows draw themselves from
// the object (the row tile) and whose holder sets the rows (setObjects).
#include "views/lists/object_list_model.h"

namespace kx {

class NamedObjectRows : public ObjectListModel {
    Q_OBJECT
public:
    explicit NamedObjectRows(QObject *parent = nullptr);

protected:
    QVariant rowData(const ObjectModel &object, int role) const override;
};

} // namespace kx
