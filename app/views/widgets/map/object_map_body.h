#pragma once
// The map body of an object list page: the page's objects as markers, the
// page's loading flag and the current-location control. Made through
// Registry::sheets().makeObjectMap().
#include "helpers/map_math.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;

class ObjectMapBody : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setObjects(const QList<std::shared_ptr<ObjectModel>> &objects, bool loading) = 0;

    // The area shown now; none while the map has no size.
    virtual std::optional<map::LatLngBounds> visibleBounds() const { return std::nullopt; }
    // A thin bar across the top of the map while a search runs.
    virtual void setSearching(bool on) { Q_UNUSED(on); }

Q_SIGNALS:
    // The area shown after the user ended a move of the map, after a move
    // by the zoom bar or to the device's place, and after the map placed
    // itself when shown.
    void boundsReported(const kx::map::LatLngBounds &bounds);
};

} // namespace kx
