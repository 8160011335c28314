#pragma once
// Laid over every map: the zoom and "current location" buttons, and
// the address popup of a marker.
#include "helpers/map_math.h"

#include <QWidget>
#include <optional>

class QLabel;
class QAbstractButton;

namespace kx {

class MapWidget;
class LoadingView;

// A compact row of square grey buttons at the bottom centre of `map`.
class LocationNavigationOptions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButton = 36;
    static constexpr int kCurrentZoom = 16;

    LocationNavigationOptions(MapWidget *map, double minZoom, std::optional<map::LatLng> point,
                              bool showCurrentLocation);

    QAbstractButton *zoomInButton() const { return m_in; }
    QAbstractButton *zoomOutButton() const { return m_out; }
    QAbstractButton *currentButton() const { return m_current; }

    void zoomIn();
    void zoomOut();
    void showCurrentLocation();
    // Shows or hides the "Show current location" button of a bar made with it.
    void setCurrentLocationShown(bool shown);

Q_SIGNALS:
    // After a "Show current location" move.
    void centred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    MapWidget *m_map;
    double m_minZoom;
    std::optional<map::LatLng> m_point;
    QAbstractButton *m_in;
    QAbstractButton *m_out;
    QAbstractButton *m_current = nullptr;
};

// A white 300 x 80 box with the address of a point, looked up once.
class MarkerAddress : public QWidget {
    Q_OBJECT
public:
    explicit MarkerAddress(map::LatLng point, QWidget *parent = nullptr);
    // A box with a fixed text, no lookup (the trace's labels).
    static MarkerAddress *withText(const QString &text, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString text() const;

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    MarkerAddress(QWidget *parent);
    void setAddress(const QString &text);

    QLabel *m_label;
    LoadingView *m_spinner = nullptr;
    bool m_loading = false;
};

} // namespace kx
