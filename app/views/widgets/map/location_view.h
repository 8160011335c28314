#pragma once
// A map of one place: as a full page (device position, address popup, the
// buttons, taps move the camera) or bare (the map alone, no input).
// LocationMapView is the fixed 200-pixel preview that opens the full page.
#include "helpers/map_math.h"

#include <QWidget>
#include <optional>

class QStackedLayout;

namespace kx {

class MapWidget;
class LocationNavigationOptions;
class LoadingView;

class LocationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlaceMarker = 1;
    static constexpr int kDeviceMarker = 2;
    static constexpr double kZoom = 16;
    static constexpr double kMinZoom = 4;

    LocationView(std::optional<double> longitude, std::optional<double> latitude, bool fullPage,
                 QWidget *parent = nullptr);

    MapWidget *map() const { return m_map; }
    // The bare map shows another place, as one made for it would.
    void setPlace(const map::LatLng &place);
    LocationNavigationOptions *navigation() const { return m_navigation; }
    bool isLoading() const { return m_loading; }
    std::optional<map::LatLng> devicePosition() const { return m_device; }

Q_SIGNALS:
    void ready(); // the device position asked (full page) and the map shown

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void showMarkers();
    void toggleMarker(int id);

    map::LatLng m_place;
    bool m_fullPage;
    bool m_started = false;
    bool m_loading = false;
    std::optional<map::LatLng> m_device;
    MapWidget *m_map;
    LocationNavigationOptions *m_navigation = nullptr;
    QStackedLayout *m_stack = nullptr;
    LoadingView *m_spinner = nullptr;
};

class LocationMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    LocationMapView(std::optional<double> longitude, std::optional<double> latitude, QWidget *parent = nullptr);
    LocationView *view() const { return m_view; }
    void setPlace(std::optional<double> longitude, std::optional<double> latitude);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    std::optional<double> m_longitude;
    std::optional<double> m_latitude;
    LocationView *m_view;
};

} // namespace kx
