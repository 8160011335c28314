#pragma once
// The map body of an object list page: the page's objects as markers, the
// page's loading flag and the current-location control. Made through
// Registry::sheets().makeObjectMap().
#include <QList>
#include <QWidget>
#include <memory>

namespace kx {

class ObjectModel;

class ObjectMapBody : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setObjects(const QList<std::shared_ptr<ObjectModel>> &objects, bool loading) = 0;
};

} // namespace kx
