#pragma once
// The arithmetic of every map: Web Mercator (256-pixel tiles, XYZ scheme),
// camera and screen points, fitting bounds, the zoom steps of the buttons,
// tile addresses and the geodesy the pickers use. Pure functions only.
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QUrl;

namespace kx::map {

struct LatLng {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const LatLng &, const LatLng &) = default;
};

// (0, 0) counts as no point; anything else, west or south included, is one.
inline bool isPoint(const LatLng &p) { return !(p.latitude == 0 && p.longitude == 0); }

struct LatLngBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
    // The box around `points`; none for an empty list.
    static std::optional<LatLngBounds> around(const QList<LatLng> &points);
    LatLng southWest() const { return {south, west}; }
    LatLng northEast() const { return {north, east}; }
};

struct Camera {
    LatLng center;
    double zoom = 0;
};

inline constexpr int kTileSize = 256;
inline constexpr int kMinTileZoom = 0;
inline constexpr int kMaxTileZoom = 18;
inline constexpr double kMaxLatitude = 85.0511287798066;
inline constexpr double kEarthRadius = 6378137.0; // the projection's sphere, metres
inline constexpr LatLng kDefaultCenter{50.5, 30.51};

// World pixels at `zoom` (the world is 256 * 2^zoom pixels wide), and back.
QPointF project(const LatLng &p, double zoom);
LatLng unproject(const QPointF &world, double zoom);

// Screen point of `p` in a view of `view` size showing `camera`, and back
// (the point a click at `screen` names).
QPointF toScreen(const Camera &camera, const QSizeF &view, const LatLng &p);
LatLng fromScreen(const Camera &camera, const QSizeF &view, const QPointF &screen);
LatLngBounds visibleBounds(const Camera &camera, const QSizeF &view);

// The zoom at which `bounds` fits `view` with `margin` pixels on every side,
// at most `maxZoom` (and at least 0); its centre in projected space.
double fitZoom(const LatLngBounds &bounds, const QSizeF &view, double margin, double maxZoom);
LatLng boundsCenter(const LatLngBounds &bounds);

// The zoom buttons: the visible area fitted with a 12-pixel margin and capped
// at 17, then one level in (at most 18) or out (at least `minZoom`).
inline constexpr double kButtonMargin = 12;
inline constexpr double kButtonFitCap = 17;
double zoomInFrom(const Camera &camera, const QSizeF &view);
double zoomOutFrom(const Camera &camera, const QSizeF &view, double minZoom);

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileId &, const TileId &) = default;
};
// The tile zoom drawn for a camera zoom: rounded, within 0..18.
int tileZoom(double zoom);
// Tiles covering the view, nearest the centre first; columns wrap around the
// world, rows outside it are left out.
QList<TileId> visibleTiles(const Camera &camera, const QSizeF &view);
// Screen rectangle of tile (z, x, y) drawn at the camera (x as given, unwrapped).
QRectF tileRect(const Camera &camera, const QSizeF &view, int z, int x, int y);

// `urlTemplate` with {z}, {x} and {y} replaced by the tile's numbers.
QString tileUrl(const QString &urlTemplate, const TileId &tile);
// Addresses of outside map services are used only over https; plain http
// only to this machine (the stand-in server).
bool acceptedServiceUrl(const QUrl &url);
bool acceptedTileTemplate(const QString &urlTemplate);

// Great-circle distance in metres on the projection's sphere.
double haversineMeters(const LatLng &a, const LatLng &b);
// Great-circle midpoint of two points.
LatLng midpoint(const LatLng &a, const LatLng &b);
// The point `meters` from `from` along the initial `bearingDeg` on the WGS 84
// ellipsoid (Vincenty's direct formula).
LatLng destination(const LatLng &from, double bearingDeg, double meters);
// The distance in metres between two points on the WGS 84 ellipsoid
// (Vincenty's inverse formula). Nearly antipodal points, where the formula
// does not settle, fall back to the great-circle distance.
double vincentyDistance(const LatLng &from, const LatLng &to);
// The box of `center` and the four points `meters` due north, south, east, west.
LatLngBounds circleBounds(const LatLng &center, double meters);
// Metres per screen pixel at `latitude` and `zoom`.
double metersPerPixel(double latitude, double zoom);

// Markers close together on screen join into one cluster: a point joins the
// nearest group whose first point lies within `radius` pixels of it, else it
// starts a group. Groups come in the order of their first point, members in
// the order given. Pixel positions in world pixels, so panning keeps them.
QList<QList<int>> clusterGroups(const QList<QPointF> &points, double radius);

} // namespace kx::map

Q_DECLARE_METATYPE(kx::map::LatLng)
