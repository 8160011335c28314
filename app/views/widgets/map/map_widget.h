#pragma once
// A slippy map: Web Mercator camera, 256-pixel XYZ tiles through the shared
// file cache (fading in), drag to pan, wheel to zoom, painted markers,
// lines and a circle, popups (child widgets) held above markers, and, when
// asked, markers close together joined into numbered clusters.
// Tiles that cannot be fetched leave their square blank.
#include "helpers/map_math.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>

namespace kx {

enum class MarkerLook {
    PlacePin,        // red place icon 48 px high centred on the point (30 x 30 hit box)
    TracePin,        // red place pin in a 46 x 46 box whose lower edge sits on the point
    CurrentPosition, // light-blue disc 96 px wide with a blue 16 px dot
    AvatarPin,       // red place pin 96 px high in a 96 x 96 box centred on the point; its head
                     // holds what paintMarkerFace() draws
};

struct MapMarker {
    int id = 0;
    map::LatLng point;
    MarkerLook look = MarkerLook::PlacePin;
};

// Markers drawn as one red disc with their count.
struct MapCluster {
    QList<int> ids;
    map::LatLng center; // the mean of the members' points on screen
};

class MapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 100;
    static constexpr int kMaxKeptTiles = 256;
    static constexpr double kClusterRadius = 80; // pixels
    static constexpr int kClusterDisc = 40;      // diameter, pixels

    explicit MapWidget(QWidget *parent = nullptr);

    map::Camera camera() const { return m_camera; }
    // Moves the camera (zoom held within the limits) and reports `mark`.
    void moveTo(const map::LatLng &center, double zoom, const QString &mark = {});
    // The centre of `bounds` at the zoom they fit with `margin`, at most `maxZoom`.
    void fitBounds(const map::LatLngBounds &bounds, double margin, double maxZoom, const QString &mark = {});
    void setZoomLimits(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }

    // Input: drag and taps (off for a preview that takes no input), wheel zoom.
    void setInteractive(bool on);
    void setWheelZoom(bool on) { m_wheelZoom = on; }
    bool wheelZoom() const { return m_wheelZoom; }

    void setMarkers(const QList<MapMarker> &markers);
    const QList<MapMarker> &markers() const { return m_markers; }
    // Markers (all but the current position) within kClusterRadius of each
    // other on screen join into clusters; a tap on one zooms in to its
    // members, or, at the highest zoom, reports them (clusterTapped).
    void setClustering(bool on);
    bool clustering() const { return m_clustering; }
    // The clusters of two or more markers at the current zoom.
    QList<MapCluster> clusters() const;
    void setPolylines(const QList<QList<map::LatLng>> &lines, const QColor &colour, int width);
    const QList<QList<map::LatLng>> &polylines() const { return m_lines; }
    // A ring of `meters` on the ground around `center`; none hides it.
    void setCircle(const std::optional<map::LatLng> &center, double meters, const QColor &colour, int width);

    // `popup` (a child of the map) is kept centred above marker `markerId`;
    // a null popup removes it. closePopups() deletes every popup.
    void setPopup(int markerId, QWidget *popup);
    QWidget *popup(int markerId) const;
    void closePopups();

    QPointF screenPoint(const map::LatLng &p) const;
    map::LatLng pointAt(const QPointF &screen) const;

    // Tiles asked for and not yet in (or failed); tiles failed so far.
    int pendingTiles() const { return m_pending; }
    bool isFading() const;

    QSize sizeHint() const override { return {640, 480}; }
    QSize minimumSizeHint() const override { return {200, 150}; }

Q_SIGNALS:
    void tapped(const kx::map::LatLng &point);
    void markerTapped(int markerId);
    // A cluster tapped at the highest zoom, where its members cannot part.
    void clusterTapped(const QList<int> &markerIds);
    void cameraMoved(const QString &mark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Draws into the head of an AvatarPin marker whose box is `box`.
    virtual void paintMarkerFace(QPainter &painter, const MapMarker &marker, const QRectF &box)
    {
        Q_UNUSED(painter);
        Q_UNUSED(marker);
        Q_UNUSED(box);
    }

private:
    struct Tile {
        QImage image;
        bool loading = false;
        bool failed = false;
        qint64 readyAt = -1; // fade start; -1: shown at once
        qint64 usedAt = 0;
    };

    void requestTiles();
    void loadTile(const QString &url);
    void tileArrived(const QString &url, const QString &path, bool failed);
    void dropUnusedTiles();
    void layoutPopups();
    std::optional<int> markerAt(const QPointF &pos) const;
    const QList<MapCluster> &groups() const;
    bool inCluster(int markerId) const;
    std::optional<MapCluster> clusterAt(const QPointF &pos) const;
    void openCluster(const MapCluster &cluster);
    QRectF markerBox(const MapMarker &marker) const;

    map::Camera m_camera{map::kDefaultCenter, 13};
    double m_minZoom = 0;
    double m_maxZoom = map::kMaxTileZoom;
    QString m_template;
    QHash<QString, Tile> m_tiles;
    int m_pending = 0;
    QElapsedTimer m_clock;
    qint64 m_use = 0;

    bool m_interactive = true;
    bool m_wheelZoom = true;
    std::optional<QPointF> m_pressPos;
    QPointF m_lastPos;
    bool m_dragging = false;

    QList<MapMarker> m_markers;
    bool m_clustering = false;
    // Every group at m_groupsZoom, singles included; worked out when drawn.
    mutable QList<MapCluster> m_groups;
    mutable std::optional<double> m_groupsZoom;
    QList<QList<map::LatLng>> m_lines;
    QColor m_lineColour;
    int m_lineWidth = 4;
    std::optional<map::LatLng> m_circleCenter;
    double m_circleMeters = 0;
    QColor m_circleColour;
    int m_circleWidth = 2;
    std::map<int, QPointer<QWidget>> m_popups;
};

// The two marker looks, shared by every map.
void paintMarker(QPainter &painter, const QPointF &at, MarkerLook look);

} // namespace kx
