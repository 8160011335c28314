#pragma once
// Where a place is picked on a map: one seam, so the screens that ask for a
// place do not depend on the map. The desktop implementation opens the
// views' map picker as a dialog (search box on), through the registry's
// sheets; the fake answers what a test scripts.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

// A missing address is an empty text.
struct PickedLocation {
    double latitude = 0;
    double longitude = 0;
    QString address;
};

// How the picker opens: its title (empty: "Location"), its location on/off
// switch and whether that starts off.
struct LocationPickOptions {
    QString title;
    bool showSwitch = false;
    bool switchedOff = false;
    // Only the device's position: no search box, taps do not move the marker.
    bool currentLocationOnly = false;
    // The distance slider from `initialDistance` (km); each distance the user
    // lets go of is handed to `distanceChosen` at once.
    bool showDistance = false;
    std::optional<double> initialDistance;
    std::function<void(double km)> distanceChosen;
};

class LocationPicker {
public:
    virtual ~LocationPicker();
    // Opens the picker over `context`, at `start` when given; none when
    // nothing was picked.
    virtual QCoro::Task<std::optional<PickedLocation>>
    pickLocation(QWidget *context, std::optional<PickedLocation> start = {}, LocationPickOptions options = {}) = 0;

    static LocationPicker &instance();
    static void setInstance(std::shared_ptr<LocationPicker> picker);
    static void reset(); // back to the desktop implementation
};

class DesktopLocationPicker : public LocationPicker {
public:
    QCoro::Task<std::optional<PickedLocation>> pickLocation(QWidget *context, std::optional<PickedLocation> start = {},
                                                            LocationPickOptions options = {}) override;
};

// Answers `answer`; counts the openings and keeps the last start point.
class FakeLocationPicker : public LocationPicker {
public:
    std::optional<PickedLocation> answer;
    // Handed to the distance callback, in order, before the answer.
    QList<double> distances;
    int opened = 0;
    std::optional<PickedLocation> lastStart;
    LocationPickOptions lastOptions;
    QCoro::Task<std::optional<PickedLocation>> pickLocation(QWidget *context, std::optional<PickedLocation> start = {},
                                                            LocationPickOptions options = {}) override;
};

} // namespace kx
