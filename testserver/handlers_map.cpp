// The map services beside the cloud server: generated tiles and geocoding
// in the public service's answer shape.
#include "endpoint_handlers.h"
#include "test_server.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QUrlQuery>
#include <cmath>

namespace kx::testserver {
namespace {

// 3 x 5 cells per glyph, a row a string; '1' is a filled cell.
const char *glyph(QChar c)
{
    static const char *digits[] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                   "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                   "111101111101111", "111101111001111"};
    // isDigit also accepts digits of other scripts, and digitValue maps those to 0..9 too, so the
    // index stays inside the table.
    if (c.isDigit()) return digits[c.digitValue()];
    if (c == QLatin1Char('/')) return "001001010100100";
    // An unknown character is drawn as nothing but still takes its full width in drawText.
    return "000000000000000";
}

// No fonts needed: the server runs without a GUI application.
void drawText(QImage &image, const QString &text, int x, int y, int cell, QRgb colour)
{
    // Nothing is clipped here: the caller picks a position and cell size that keep the text inside
    // the image.
    for (QChar c : text) {
        const char *g = glyph(c);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row * 3 + col] == '1')
                    for (int dy = 0; dy < cell; ++dy)
                        for (int dx = 0; dx < cell; ++dx)
                            image.setPixel(x + col * cell + dx, y + row * cell + dy, colour);
        // Three columns for the glyph and one for the gap: with a cell of 3 the next character
        // starts 12 pixels further right.
        x += 4 * cell;
    }
}

QByteArray tilePng(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // The parity of x + y gives tiles that share an edge different backgrounds: 3 + 4 is odd, 4 +
    // 4 is even.
    image.fill((x + y) % 2 ? qRgb(0xe8, 0xee, 0xe4) : qRgb(0xf2, 0xef, 0xe6));
    const QRgb line = qRgb(0xb8, 0xc4, 0xcc);
    // Just the top and left edges are drawn; the tiles to the right and below bring the other two,
    // so grid lines stay one pixel wide.
    for (int i = 0; i < 256; ++i) {
        image.setPixel(i, 0, line);
        image.setPixel(0, i, line);
    }
    const QString label = QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
    // The longest label, 18/262143/262143, has 16 characters of 12 pixels and ends near pixel 204,
    // inside the tile.
    drawText(image, label, 12, 12, 3, qRgb(0x70, 0x80, 0x90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

double haversineKm(double lat1, double lon1, double lat2, double lon2)
{
    const double r = 3.14159265358979323846 / 180;
    const double h = std::pow(std::sin((lat2 - lat1) * r / 2), 2)
                     + std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    // Rounding can lift h slightly above 1, where asin would give NaN, hence the cap. One degree
    // of latitude comes out at about 111.2 km.
    return 2 * 6371 * std::asin(std::sqrt(std::min(1.0, h)));
}

QHttpServerResponse json(const Json &j, int status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(j.dump()),
                               QHttpServerResponder::StatusCode(status));
}

Json placeJson(const EndpointState::Place &p)
{
    Json j = Json::object();
    j["place_id"] = qHash(p.name) % 100000;
    // Coordinates go out as texts with seven decimals, not as numbers: 48.1374 becomes
    // "48.1374000".
    j["lat"] = QString::number(p.latitude, 'f', 7).toStdString();
    j["lon"] = QString::number(p.longitude, 'f', 7).toStdString();
    j["display_name"] = p.name.toStdString();
    return j;
}

} // namespace

// The route lambdas keep es by reference, so it has to outlive the server's routes. In return a
// change to es.places, es.missingTiles or es.geocodeStatus takes effect with the next request.
void installMapHandlers(TestServer &server, EndpointState &es)
{
    es.places = {{QStringLiteral("Marienplatz, Altstadt, München, Bayern, 80331, Deutschland"), 48.1374, 11.5755},
                 {QStringLiteral("Khreshchatyk, Kyiv, 01001, Ukraine"), 50.4474, 30.5225},
                 {QStringLiteral("Bahnhofstrasse, Zürich, 8001, Schweiz"), 47.3717, 8.5390},
                 {QStringLiteral("Broadway, Manhattan, New York, 10007, United States"), 40.7127, -74.0059}};

    server.http().route(QStringLiteral("/tiles/<arg>/<arg>/<arg>"), QHttpServerRequest::Method::Get,
                        [&es](const QString &zText, const QString &xText, QString yText) {
                            // The suffix is optional; it is cut before the number is parsed and
                            // before the id is built.
                            if (yText.endsWith(QLatin1String(".png"))) yText.chop(4);
                            bool okZ = false, okX = false, okY = false;
                            const int z = zText.toInt(&okZ);
                            const int x = xText.toInt(&okX);
                            const int y = yText.toInt(&okY);
                            // The id uses the texts as sent, not the parsed numbers, so an entry
                            // of missingTiles has to be spelled like the request.
                            const QString id = QStringLiteral("%1/%2/%3").arg(zText, xText, yText);
                            // Recorded before the checks, so requests answered with NotFound are
                            // listed too.
                            es.tileRequests.append(id);
                            // The range is checked before the shift. Zoom 3 gives 8 tiles a side,
                            // so 0..7 is valid; a bad zoom gives 0, which no x or y can be below.
                            const int count = okZ && z >= 0 && z <= 18 ? 1 << z : 0;
                            if (!okX || !okY || x < 0 || y < 0 || x >= count || y >= count || es.missingTiles.count(id))
                                return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
                            return QHttpServerResponse(QByteArrayLiteral("image/png"), tilePng(z, x, y));
                        });

    server.http().route(QStringLiteral("/geo/reverse"), QHttpServerRequest::Method::Get,
                        [&es](const QHttpServerRequest &request) {
                            // Recorded ahead of the status switch, so a request made to fail is
                            // listed as well.
                            es.geocodeRequests.append(request.url().path() + QLatin1Char('?')
                                                      + request.url().query(QUrl::FullyEncoded));
                            if (es.geocodeStatus != 200) return json(Json::object(), es.geocodeStatus);
                            const QUrlQuery q(request.url());
                            bool okLat = false, okLon = false;
                            const double lat = q.queryItemValue(QStringLiteral("lat")).toDouble(&okLat);
                            const double lon = q.queryItemValue(QStringLiteral("lon")).toDouble(&okLon);
                            const EndpointState::Place *best = nullptr;
                            // The search radius in km, shrinking to the nearest place so far.
                            // 48.2, 11.6 lies about 7 km from Marienplatz and finds it; a point 50
                            // km or more from each place finds none.
                            double bestKm = 50;
                            for (const auto &p : es.places) {
                                const double km = haversineKm(lat, lon, p.latitude, p.longitude);
                                // A missing or malformed coordinate parses as 0, so the flags are
                                // needed to keep it from counting as a real position.
                                if (okLat && okLon && km < bestKm) {
                                    bestKm = km;
                                    best = &p;
                                }
                            }
                            Json error = Json::object();
                            // No match is reported in the body while the HTTP status stays 200.
                            error["error"] = "Unable to geocode";
                            return json(best ? placeJson(*best) : error, 200);
                        });

    server.http().route(
        QStringLiteral("/geo/search"), QHttpServerRequest::Method::Get, [&es](const QHttpServerRequest &request) {
            es.geocodeRequests.append(request.url().path() + QLatin1Char('?')
                                      + request.url().query(QUrl::FullyEncoded));
            if (es.geocodeStatus != 200) return json(Json::array(), es.geocodeStatus);
            // Percent escapes are decoded, but QUrlQuery leaves a plus sign as a plus and does not
            // turn it into a space.
            const QString text = QUrlQuery(request.url()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            Json list = Json::array();
            for (const auto &p : es.places)
                if (!text.trimmed().isEmpty() && p.name.contains(text.trimmed(), Qt::CaseInsensitive)) {
                    // The first match in the order of es.places ends the search, so the list holds
                    // one place at most. Blank text is ruled out beforehand because an empty
                    // string is contained in every name.
                    list.push_back(placeJson(p));
                    break;
                }
            return json(list, 200);
        });
}

} // namespace kx::testserver
