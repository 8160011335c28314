#pragma once
// Objects as pins on a map, each pin holding the object's avatar: close
// pins join into numbered clusters, a tap on a pin opens a card of its
// object, and the map positions itself on the objects once it is shown (on
// the device's place when there is none). Offline the map gives way to
// "Network broken".
#include "helpers/map_math.h"
#include "views/widgets/map/object_map_body.h"

#include <QCoroTask>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace kx {

class LocationNavigationOptions;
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

// Around the fitted pins: more room at the top, where the cards of the pins open.
inline const QMarginsF kFitInsets{40, 80, 40, 40};
// A pin's 96 x 96 box is centred on its point: the fit keeps the insets free of whole pins.
inline constexpr double kFitPinHalfBox = 48;
// The camera that fits `bounds` into `view` less the insets and half a pin
// each side, at most zoom 17: the bounds' centre sits in the middle of what is left.
map::Camera fitCamera(const map::LatLngBounds &bounds, const QSizeF &view);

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

    // Where the map stands and what it takes as the device's place instead
    // of asking for it. Taken only when none was given before: the map then
    // moves there at once.
    void setInitialCentre(const std::optional<map::LatLng> &centre);
    const std::optional<map::LatLng> &initialCentre() const { return m_initialCentre; }
    // Without the zoom bar's "Show current location" button.
    void setHideLocationButton(bool hide);

    // The marker id of the device's place.
    static constexpr int kCurrentMarker = -1;

    MapWidget *map() const { return m_map; }
    QLabel *offlineLabel() const { return m_offline; }
    LocationNavigationOptions *navigation() const { return m_navigation; }
    QProgressBar *progress() const { return m_progress; }
    const QList<ObjectModelPtr> &markers() const { return m_pinned; }
    // The device's place once known, and its address (empty when none was found).
    const std::optional<map::LatLng> &currentLocation() const { return m_current; }
    const QString &currentAddress() const { return m_address; }
    // True while the map positions itself after it was shown.
    bool isBusy() const { return m_busy; }
    // Opens the card of the pin `index` (what a tap on it does).
    void openPopup(int index);
    // Opens or closes the address card of the device's place.
    void toggleCurrentPopup();

Q_SIGNALS:
    // Positioning after the map was shown ended.
    void positioned();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildMarkers();
    // The map while online, else "Network broken": checked each time the view is given objects or shown.
    void followOnline();
    bool mapShown() const;
    void position();
    // Fits the camera to the pins placed when the map was shown, at its size now.
    void fit();
    QCoro::Task<> locateDevice();
    void setBusy(bool busy);

    MapWidget *m_map = nullptr;
    QLabel *m_offline = nullptr;
    LocationNavigationOptions *m_navigation = nullptr;
    QProgressBar *m_progress = nullptr;
    QList<ObjectModelPtr> m_objects;
    QList<ObjectModelPtr> m_pinned;
    std::optional<map::LatLng> m_initialCentre;
    std::optional<map::LatLng> m_current;
    QString m_address;
    bool m_positioned = false;
    bool m_busy = false;
    bool m_loading = false;
    // A drag of the map is reported once it ends.
    bool m_dragMoved = false;
    // The camera still shows the pins as fitted when shown: a new size fits
    // those again (not pins that came later).
    std::optional<map::LatLngBounds> m_fitted;
    bool m_showsFit = false;
    bool m_fitting = false;
    QWidget *m_searchingBar = nullptr;
};

} // namespace kx
