#pragma once
// Objects as pins on a map: close pins join into numbered clusters, a tap on
// a pin opens a card of its object, and the map positions itself on the
// objects once it is shown. Offline the map gives way to "Network broken".
#include "helpers/map_math.h"
#include "views/widgets/map/object_map_body.h"

#include <QList>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class MapWidget;
class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace ObjectMapPlan {

inline constexpr double kPlaceZoom = 16;
inline constexpr double kMaxFitZoom = 17;
inline constexpr double kMinZoom = 2;
inline constexpr double kMaxZoom = 18;
inline constexpr map::LatLng kDefaultCentre{50.5, 30.51};

// Objects that get a pin: both coordinates other than 0.
QList<ObjectModelPtr> pinned(const QList<ObjectModelPtr> &objects);
// Points the map fits to: either coordinate other than 0, west and south too.
QList<map::LatLng> fitPoints(const QList<ObjectModelPtr> &objects);

struct Positioning {
    enum class Kind { None, Centre, Fit };
    Kind kind = Kind::None;
    map::LatLng centre;
    std::optional<map::LatLngBounds> bounds;
};
// No point: nothing; one: centre on it at zoom 16; more: fit their box.
Positioning positioning(const QList<ObjectModelPtr> &objects);

// Whether the new objects need new pins: another count, an id gone, or a moved object.
bool checkDifferent(const QList<ObjectModelPtr> &before, const QList<ObjectModelPtr> &after);

} // namespace ObjectMapPlan

class ObjectMapView : public ObjectMapBody {
    Q_OBJECT
public:
    explicit ObjectMapView(QWidget *parent = nullptr);
    ~ObjectMapView() override;

    void setObjects(const QList<std::shared_ptr<ObjectModel>> &objects, bool loading) override;
    std::optional<map::LatLngBounds> visibleBounds() const override;
    void setSearching(bool on) override;
    QWidget *searchingBar() const { return m_searchingBar; }

    MapWidget *map() const { return m_map; }
    QLabel *offlineLabel() const { return m_offline; }
    const QList<ObjectModelPtr> &markers() const { return m_pinned; }
    // Opens the card of the pin `index` (what a tap on it does).
    void openPopup(int index);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildMarkers();
    void position();

    MapWidget *m_map = nullptr;
    QLabel *m_offline = nullptr;
    QList<ObjectModelPtr> m_objects;
    QList<ObjectModelPtr> m_pinned;
    bool m_positioned = false;
    // A drag of the map is reported once it ends.
    bool m_dragMoved = false;
    QWidget *m_searchingBar = nullptr;
};

} // namespace kx
