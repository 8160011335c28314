#pragma once
// Choosing one point on a map: a tap places the pin, the check button hands
// back its coordinates and street address. Optional: a switch that removes
// the location, a place search, a distance slider with its circle.
// LocationMapPicker is the page callers open as a dialog.
#include "platform/location_picker.h"
#include "helpers/map_math.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace kx {

class MapWidget;
class LoadingView;
class LocationNavigationOptions;

struct LocationPickerOptions {
    std::optional<double> longitude;
    std::optional<double> latitude;
    bool showSearch = false;
    bool showSwitch = false;
    bool initiallyOff = false;
    QString title; // empty: "Location"
    bool readOnly = false;
    bool showDistance = false;
    std::optional<double> initialDistance; // km
};

namespace map {

// The picker itself (the seam of the same name above is how screens open it).
class LocationPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChosenMarker = 1;
    static constexpr int kDeviceMarker = 2;
    static constexpr double kZoom = 16;
    static constexpr double kFitCap = 17;
    static constexpr int kSearchDebounceMs = 600;
    static constexpr int kMaxDistanceKm = 100;

    explicit LocationPicker(const LocationPickerOptions &options, QWidget *parent = nullptr);

    MapWidget *map() const { return m_map; }
    QAbstractButton *checkButton() const { return m_check; }
    QCheckBox *locationSwitch() const { return m_switch; }
    QLineEdit *searchBox() const { return m_search; }
    QSlider *distanceSlider() const { return m_slider; }
    QLabel *distanceText() const { return m_distanceText; }
    LocationNavigationOptions *navigation() const { return m_navigation; }

    bool isLoading() const { return m_loading; }
    bool isSwitchedOff() const { return m_off; }
    // The device position asked and the map placed.
    bool isReady() const { return m_ready; }
    std::optional<LatLng> chosenPoint() const { return m_chosen; }
    std::optional<LatLng> devicePosition() const { return m_device; }
    double distance() const { return m_distance; }

    // The check button: gives a result when switched off or a point is chosen.
    void confirm();

Q_SIGNALS:
    void started(); // the device position asked
    // The address is none when switched off.
    void picked(double latitude, double longitude, const std::optional<QString> &address);
    // Each distance set on the slider (a drag's when it is let go).
    void distanceChosen(double km);
    void loadingChanged(bool loading);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void setLoading(bool on);
    void setSwitchedOff(bool off);
    void choose(const LatLng &p, bool openPopup);
    void refreshMarkers();
    void refreshCircle();
    void fitCircle();
    // A distance set on the slider: the circle fitted and the value reported.
    void commitDistance();
    void showDistance();
    void onCentred();
    QCoro::Task<> searchLater(quint64 generation);
    QCoro::Task<> finish();
    void layoutCover();

    LocationPickerOptions m_options;
    bool m_started = false;
    bool m_ready = false;
    bool m_fitPending = false; // the circle is fitted once the map has its size
    bool m_loading = false;
    bool m_off = false;
    double m_distance = 0;
    std::optional<LatLng> m_chosen;
    std::optional<LatLng> m_device;
    quint64 m_searchGeneration = 0;

    MapWidget *m_map;
    QWidget *m_cover;
    LoadingView *m_spinner;
    QWidget *m_header = nullptr;
    QCheckBox *m_switch = nullptr;
    QLineEdit *m_search = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_distanceText = nullptr;
    QLabel *m_sliderValue = nullptr;
    QAbstractButton *m_check;
    LocationNavigationOptions *m_navigation = nullptr;
};

} // namespace map

// The dialog page: its result is (latitude, longitude, address), the address
// "" when there is none; the dialog closes exactly when a result is given.
class LocationMapPicker : public QWidget {
    Q_OBJECT
public:
    explicit LocationMapPicker(const LocationPickerOptions &options, QWidget *parent = nullptr);
    map::LocationPicker *picker() const { return m_picker; }

    // Opens the page as a dialog over `context` that a tap outside does not
    // close; none when it was left without a result.
    // `distanceChosen` gets each distance the slider reports.
    static QCoro::Task<std::optional<PickedLocation>> open(QWidget *context, LocationPickerOptions options,
                                                           std::function<void(double km)> distanceChosen = {});

Q_SIGNALS:
    void result(double latitude, double longitude, const QString &address);
    void distanceChosen(double km);

private:
    map::LocationPicker *m_picker;
};

} // namespace kx

Q_DECLARE_METATYPE(kx::PickedLocation)
