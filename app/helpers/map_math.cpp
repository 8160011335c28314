/*
 * Converts between coordinates, world pixels, screen points and tiles, and measures distances on
 * the sphere and the ellipsoid. Screen work goes through project() and unproject(): the camera's
 * centre is projected at its zoom, and everything else is an offset from that pixel. Fitting and
 * the button zooms build on the same pair, while the tile functions work in multiples of the drawn
 * tile size. The geodesy works in radians internally and takes and returns degrees. No state is
 * kept between calls, so the functions can be called in any order.
 */
#include "helpers/map_math.h"

#include <QHostAddress>
#include <QHash>
#include <QLineF>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx::map {
namespace {

constexpr double kPi = std::numbers::pi;
double rad(double deg) { return deg * kPi / 180.0; }
double deg(double rad) { return rad * 180.0 / kPi; }
double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

} // namespace

std::optional<LatLngBounds> LatLngBounds::around(const QList<LatLng> &points)
{
    if (points.isEmpty()) return std::nullopt;
    // Starts from the first point, not from zeros, which would pull (0, 0) into every box.
    LatLngBounds b{points.first().latitude, points.first().longitude, points.first().latitude,
                   points.first().longitude};
    for (const LatLng &p : points) {
        b.south = std::min(b.south, p.latitude);
        b.north = std::max(b.north, p.latitude);
        b.west = std::min(b.west, p.longitude);
        b.east = std::max(b.east, p.longitude);
    }
    return b;
}

// Without the clamp a pole would give s = 1 and a division by zero in the logarithm; at the limit
// latitude y lands on the world's edge instead. Longitude is neither clamped nor wrapped. At zoom
// 0 the point (0, 0) gives (128, 128), and longitude 180 gives x = 256.
QPointF project(const LatLng &p, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude);
    const double x = (p.longitude + 180.0) / 360.0 * size;
    const double s = std::sin(rad(lat));
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * size;
    return {x, y};
}

// Longitude is not wrapped: at zoom 0, x = 384 gives 360 degrees. This keeps a view reaching past
// the date line continuous, with its east edge greater than its west one.
LatLng unproject(const QPointF &world, double zoom)
{
    const double size = worldSize(zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = kPi - 2 * kPi * world.y() / size;
    const double lat = deg(std::atan(std::sinh(n)));
    return {lat, lon};
}

// The camera's centre sits in the middle of the view, so half the view size is added after
// subtracting it; fromScreen() undoes the same steps in reverse.
QPointF toScreen(const Camera &camera, const QSizeF &view, const LatLng &p)
{
    const QPointF c = project(camera.center, camera.zoom);
    return project(p, camera.zoom) - c + QPointF(view.width() / 2, view.height() / 2);
}

LatLng fromScreen(const Camera &camera, const QSizeF &view, const QPointF &screen)
{
    const QPointF c = project(camera.center, camera.zoom);
    return unproject(c + screen - QPointF(view.width() / 2, view.height() / 2), camera.zoom);
}

LatLngBounds visibleBounds(const Camera &camera, const QSizeF &view)
{
    const LatLng nw = fromScreen(camera, view, QPointF(0, 0));
    const LatLng se = fromScreen(camera, view, QPointF(view.width(), view.height()));
    // World y grows downwards, so the top left corner supplies north and west, the bottom right
    // one south and east.
    return {se.latitude, nw.longitude, nw.latitude, se.longitude};
}

double fitZoom(const LatLngBounds &bounds, const QSizeF &view, double margin, double maxZoom)
{
    // At zoom 0 the box is measured in base pixels, so the ratio of free space to box size is the
    // power of two sought. A box 1 pixel wide in a 1048-pixel view with margin 12 leaves 1024
    // pixels, hence zoom 10 if the height allows it.
    const QPointF sw = project(bounds.southWest(), 0);
    const QPointF ne = project(bounds.northEast(), 0);
    const double dx = std::abs(ne.x() - sw.x());
    const double dy = std::abs(sw.y() - ne.y());
    // A view smaller than its margins still counts as one pixel, so the logarithm never sees zero
    // or a negative size.
    const double w = std::max(1.0, view.width() - 2 * margin);
    const double h = std::max(1.0, view.height() - 2 * margin);
    // A box without any extent, such as a single point, keeps this value; a box flat in one
    // direction is fitted by the other alone.
    double zoom = maxZoom;
    if (dx > 0 || dy > 0) {
        const double scale = std::min(dx > 0 ? w / dx : INFINITY, dy > 0 ? h / dy : INFINITY);
        zoom = std::log2(scale);
    }
    return std::clamp(zoom, 0.0, maxZoom);
}

// Averaging is done in projected space because Mercator stretches latitudes towards the poles: the
// mean latitude would not appear in the middle of the box on screen.
LatLng boundsCenter(const LatLngBounds &bounds)
{
    const QPointF sw = project(bounds.southWest(), 0);
    const QPointF ne = project(bounds.northEast(), 0);
    return unproject((sw + ne) / 2, 0);
}

double zoomInFrom(const Camera &camera, const QSizeF &view)
{
    // The margin makes the fitted zoom slightly lower than the camera's, so a step is a little
    // under one level. A 1024 by 768 view at zoom 10 fits at about 9.95 (744 / 768 of the height)
    // and goes to 10.95.
    const double fitted = fitZoom(visibleBounds(camera, view), view, kButtonMargin, kButtonFitCap);
    return std::min(fitted + 1, double(kMaxTileZoom));
}

double zoomOutFrom(const Camera &camera, const QSizeF &view, double minZoom)
{
    // For the same reason a step out is slightly more than one level: that view goes from 10 to
    // about 8.95.
    const double fitted = fitZoom(visibleBounds(camera, view), view, kButtonMargin, kButtonFitCap);
    return std::max(fitted - 1, minZoom);
}

int tileZoom(double zoom) { return std::clamp(int(std::lround(zoom)), kMinTileZoom, kMaxTileZoom); }

QRectF tileRect(const Camera &camera, const QSizeF &view, int z, int x, int y)
{
    // Tiles exist only at whole zooms, so they are stretched by the remainder: camera zoom 3.4
    // draws tiles of zoom 3 at 2^0.4, about 338 pixels each.
    const double scale = std::exp2(camera.zoom - z);
    const QPointF c = project(camera.center, camera.zoom);
    const QPointF origin =
        QPointF(x * kTileSize * scale, y * kTileSize * scale) - c + QPointF(view.width() / 2, view.height() / 2);
    return {origin, QSizeF(kTileSize * scale, kTileSize * scale)};
}

QList<TileId> visibleTiles(const Camera &camera, const QSizeF &view)
{
    const int z = tileZoom(camera.zoom);
    const double scale = std::exp2(camera.zoom - z);
    const double tile = kTileSize * scale;
    const QPointF c = project(camera.center, camera.zoom);
    const double left = c.x() - view.width() / 2;
    const double top = c.y() - view.height() / 2;
    const int x0 = int(std::floor(left / tile));
    // The tiny subtraction keeps an edge lying exactly on a tile boundary from adding a column
    // outside the view. With zoom 1, centre (0, 0) and a 512 by 512 view, the columns are 0 and 1,
    // not 0 to 2.
    const int x1 = int(std::floor((left + view.width() - 1e-9) / tile));
    const int y0 = std::max(0, int(std::floor(top / tile)));
    const int count = 1 << z;
    const int y1 = std::min(count - 1, int(std::floor((top + view.height() - 1e-9) / tile)));
    struct Ranked {
        TileId id;
        double distance;
    };
    QList<Ranked> ranked;
    // The centre in tile units, comparable with x + 0.5 and y + 0.5, the middles of the tiles.
    // Squared distances are enough for ranking.
    const QPointF mid = c / tile;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - mid.x();
            const double dy = y + 0.5 - mid.y();
            ranked.append({TileId{z, x, y}, dx * dx + dy * dy});
        }
    }
    // Stable, so tiles equally far away stay in row order and the result is the same for the same
    // camera.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.distance < b.distance; });
    QList<TileId> out;
    for (const Ranked &r : ranked) out.append(r.id);
    return out;
}

QString tileUrl(const QString &urlTemplate, const TileId &tile)
{
    // The clamp keeps the shift within range whatever z a caller passes.
    const int count = 1 << std::clamp(tile.z, kMinTileZoom, kMaxTileZoom);
    // The remainder of a negative number is negative in C++, hence the second step: at z = 2,
    // column -1 becomes 3 and column 4 becomes 0. Rows need no such step, since visibleTiles()
    // keeps them inside the world.
    const int x = ((tile.x % count) + count) % count;
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    return url;
}

bool acceptedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    // A host that is a name rather than a numeric address gives a null QHostAddress, so over http
    // only "localhost" passes by name.
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

bool acceptedTileTemplate(const QString &urlTemplate)
{
    if (!urlTemplate.contains(QLatin1String("{z}")) || !urlTemplate.contains(QLatin1String("{x}"))
        || !urlTemplate.contains(QLatin1String("{y}")))
        return false;
    // The placeholders are filled with tile 0/0/0 first, so that strict parsing judges an address
    // of the form that is requested.
    return acceptedServiceUrl(QUrl(tileUrl(urlTemplate, TileId{}), QUrl::StrictMode));
}

double haversineMeters(const LatLng &a, const LatLng &b)
{
    const double p1 = rad(a.latitude);
    const double p2 = rad(b.latitude);
    const double dp = p2 - p1;
    const double dl = rad(b.longitude - a.longitude);
    // Rounding can push h just above 1 for opposite points, where asin() would give NaN; the min()
    // below prevents that.
    const double h = std::pow(std::sin(dp / 2), 2) + std::pow(std::sin(dl / 2), 2) * std::cos(p1) * std::cos(p2);
    return 2 * std::asin(std::sqrt(std::min(1.0, h))) * kEarthRadius;
}

LatLng midpoint(const LatLng &a, const LatLng &b)
{
    const double p1 = rad(a.latitude);
    const double p2 = rad(b.latitude);
    const double l1 = rad(a.longitude);
    const double dl = rad(b.longitude - a.longitude);
    // Adds both points as unit vectors, in axes turned to the meridian of `a`; the sum points at
    // the midpoint. (0, 0) and (0, 90) give bx = 0, by = 1 and so longitude 45. Longitudes 170 and
    // -170 meet at the 180 meridian, not at 0.
    const double bx = std::cos(p2) * std::cos(dl);
    const double by = std::cos(p2) * std::sin(dl);
    const double p = std::atan2(std::sin(p1) + std::sin(p2), std::sqrt(std::pow(std::cos(p1) + bx, 2) + by * by));
    const double l = l1 + std::atan2(by, std::cos(p1) + bx);
    return {deg(p), std::remainder(deg(l), 360.0)};
}

LatLng destination(const LatLng &from, double bearingDeg, double meters)
{
    // WGS 84.
    constexpr double a = 6378137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double b = a * (1 - f);
    const double alpha1 = rad(bearingDeg);
    const double sinA1 = std::sin(alpha1);
    const double cosA1 = std::cos(alpha1);
    // The reduced latitude moves the start onto an auxiliary sphere, where the path is a great
    // circle. sinAlpha, the sine of its azimuth at the equator, is constant along it; A and B
    // correct the arc length for the flattening.
    const double tanU1 = (1 - f) * std::tan(rad(from.latitude));
    const double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1);
    const double sinU1 = tanU1 * cosU1;
    const double sigma1 = std::atan2(tanU1, cosA1);
    const double sinAlpha = cosU1 * sinA1;
    const double cosSqAlpha = 1 - sinAlpha * sinAlpha;
    const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    double sigma = meters / (b * A);
    double cos2SigmaM = 0;
    double sinSigma = 0;
    double cosSigma = 0;
    // Refines the arc until it changes by less than 1e-12 radians, some micrometres on the ground;
    // the cap guarantees an end.
    for (int i = 0; i < 200; ++i) {
        cos2SigmaM = std::cos(2 * sigma1 + sigma);
        sinSigma = std::sin(sigma);
        cosSigma = std::cos(sigma);
        const double dSigma =
            B * sinSigma
            * (cos2SigmaM
               + B / 4
                     * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                        - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
        const double next = meters / (b * A) + dSigma;
        if (std::abs(next - sigma) < 1e-12) {
            sigma = next;
            break;
        }
        sigma = next;
    }
    // The loop's values belong to the arc before its last update, so they are computed again for
    // the final one.
    cos2SigmaM = std::cos(2 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    const double x = sinU1 * sinSigma - cosU1 * cosSigma * cosA1;
    const double lat2 =
        std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosA1, (1 - f) * std::sqrt(sinAlpha * sinAlpha + x * x));
    const double lambda = std::atan2(sinSigma * sinA1, cosU1 * cosSigma - sinU1 * sinSigma * cosA1);
    // Turns the sphere's longitude difference into the ellipsoid's. Going due east from (0, 0), C
    // is 0 and L becomes meters / a, so 111319.49 metres is one degree.
    const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
    const double L = lambda
                     - (1 - C) * f * sinAlpha
                           * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    return {deg(lat2), std::remainder(from.longitude + deg(L), 360.0)};
}

double vincentyDistance(const LatLng &from, const LatLng &to)
{
    // WGS 84.
    constexpr double a = 6378137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double b = a * (1 - f);
    // This may lie outside ±180 degrees when the points straddle the date line; that does no harm,
    // as lambda is used only through its sine and cosine and its change.
    const double L = rad(to.longitude - from.longitude);
    const double U1 = std::atan((1 - f) * std::tan(rad(from.latitude)));
    const double U2 = std::atan((1 - f) * std::tan(rad(to.latitude)));
    const double sinU1 = std::sin(U1);
    const double cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2);
    const double cosU2 = std::cos(U2);
    double lambda = L;
    double sinSigma = 0;
    double cosSigma = 0;
    double sigma = 0;
    double cosSqAlpha = 0;
    double cos2SigmaM = 0;
    bool settled = false;
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        // Must precede the division by sinSigma below.
        if (sinSigma == 0) return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // On the equator cos^2(alpha) is 0 and the term drops out.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
        const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        // Each round corrects the longitude difference on the sphere from the arc it produced. For
        // two equator points one degree apart it settles at L / (1 - f), and the result is a * L,
        // 111319.49 metres.
        lambda = L
                 + (1 - C) * f * sinAlpha
                       * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) < 1e-12) {
            settled = true;
            break;
        }
    }
    if (!settled) return haversineMeters(from, to);
    const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double dSigma =
        B * sinSigma
        * (cos2SigmaM
           + B / 4
                 * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                    - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return b * A * (sigma - dSigma);
}

LatLngBounds circleBounds(const LatLng &center, double meters)
{
    QList<LatLng> points{center};
    for (double bearing : {0.0, 90.0, 180.0, 270.0}) points.append(destination(center, bearing, meters));
    // The list holds at least the centre, so around() has a value to dereference.
    return *LatLngBounds::around(points);
}

double metersPerPixel(double latitude, double zoom)
{
    // The equator's length over the world's width, shrunk by the cosine of the latitude: about
    // 156543 metres at zoom 0 on the equator, half that at 60 degrees.
    return 2 * kPi * kEarthRadius * std::cos(rad(latitude)) / worldSize(zoom);
}

QList<QList<int>> clusterGroups(const QList<QPointF> &points, double radius)
{
    QList<QList<int>> groups;
    // Written as a negation so that NaN also ends here, along with zero and negative radii; each
    // point then stands alone and nothing is divided by the radius.
    if (!(radius > 0)) {
        for (int i = 0; i < points.size(); ++i) groups.append(QList<int>{i});
        return groups;
    }
    // Groups by the grid cell of their first point: a point only has to look
    // at its own cell and the eight around it.
    QHash<QPair<qint64, qint64>, QList<int>> cells;
    // Runs parallel to `groups`: seeds[g] is the first point of group g and never moves, so
    // clusters do not creep along a chain. With radius 50, points at x = 0, 40 and 80 give {0, 1}
    // and {2}, as 80 is measured from 0.
    QList<QPointF> seeds;
    auto cellOf = [radius](const QPointF &p) {
        // floor() rather than a plain cast, which would merge the cells on either side of zero
        // into one.
        return QPair<qint64, qint64>(qint64(std::floor(p.x() / radius)), qint64(std::floor(p.y() / radius)));
    };
    for (int i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        const auto cell = cellOf(p);
        int best = -1;
        double bestDistance = radius;
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = cells.constFind({cell.first + dx, cell.second + dy});
                if (it == cells.cend()) continue;
                for (int g : *it) {
                    const double d = QLineF(seeds[g], p).length();
                    // The equality case admits a seed at exactly `radius` and gives ties to the
                    // earlier group, so the outcome does not depend on the order in which cells
                    // are scanned.
                    if (d < bestDistance || (d == bestDistance && (best < 0 || g < best))) {
                        bestDistance = d;
                        best = g;
                    }
                }
            }
        }
        if (best >= 0) {
            groups[best].append(i);
            continue;
        }
        // Taken before the append below, the size is the index the new group is about to get.
        cells[cell].append(int(groups.size()));
        seeds.append(p);
        groups.append(QList<int>{i});
    }
    return groups;
}

} // namespace kx::map
