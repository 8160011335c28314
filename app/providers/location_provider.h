#pragma once
// The app's one location service: where the device is (the system's
// positioning service, else a guess from the caller's address by a public
// IP-geolocation service), addresses of points and points of place names
// (one Geocoder), and the country for the phone field. Outside services are
// asked over https only.
#include "helpers/map_math.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

namespace kx {

struct GeoPosition {
    map::LatLng point;
    double altitude = 0;
    double accuracy = 0;
    double heading = 0;
    double headingAccuracy = 0;
    double speed = 0;
    double speedAccuracy = 0;
    bool mocked = false;
    qint64 timestamp = 0; // ms since the epoch
};

// Where positions come from.
class PositionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the system's location service is off.
    virtual bool serviceEnabled() = 0;
    // One position now; none when there is none to be had.
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition() = 0;
    // The stream of positions; false when it cannot start.
    virtual bool startUpdates() = 0;
    virtual void stopUpdates() = 0;
    virtual bool updating() const = 0;

Q_SIGNALS:
    void positionUpdated(const kx::GeoPosition &position);
    void updateFailed(const QString &error);
};

// The system's positioning service; when it has no position to give, the
// caller's address located by the IP-geolocation service (a coarse guess,
// marked by its large accuracy).
class SystemPositionSource : public PositionSource {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 20000;
    explicit SystemPositionSource(QObject *parent = nullptr);
    ~SystemPositionSource() override;
    bool serviceEnabled() override;
    QCoro::Task<std::optional<GeoPosition>> currentPosition() override;
    bool startUpdates() override;
    void stopUpdates() override;
    bool updating() const override { return m_updating; }

private:
    QGeoPositionInfoSource *m_source = nullptr;
    bool m_updating = false;
};

// Scripted positions for tests.
class FakePositionSource : public PositionSource {
    Q_OBJECT
public:
    bool enabled = true;
    std::optional<GeoPosition> position;
    bool canStart = true;
    int currentAsked = 0;

    bool serviceEnabled() override { return enabled; }
    QCoro::Task<std::optional<GeoPosition>> currentPosition() override;
    bool startUpdates() override;
    void stopUpdates() override { m_updating = false; }
    bool updating() const override { return m_updating; }
    // Delivers `p` to the stream when it runs.
    void deliver(const GeoPosition &p);

private:
    bool m_updating = false;
};

// Addresses of points and points of place names.
class Geocoder {
public:
    virtual ~Geocoder() = default;
    // "" when there is none.
    virtual QCoro::Task<QString> reverse(map::LatLng point) = 0;
    // None when nothing is found.
    virtual QCoro::Task<std::optional<map::LatLng>> search(QString text) = 0;
};

// The public geocoding service's JSON interface under a root address
// ("reverse?..." and "search?..." below it).
class WebGeocoder : public Geocoder {
public:
    explicit WebGeocoder(QUrl root);
    QUrl root() const { return m_root; }
    QCoro::Task<QString> reverse(map::LatLng point) override;
    QCoro::Task<std::optional<map::LatLng>> search(QString text) override;

    // Readers of the service's answers: "display_name" of a reverse answer
    // ("" when none); "lat" and "lon" of the first entry of a search answer.
    static QString addressFrom(const QByteArray &body);
    static std::optional<map::LatLng> placeFrom(const QByteArray &body);

private:
    QUrl m_root;
};

class LocationProvider {
public:
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 10000;

    // True when the location service is on and the permission is not refused
    // (it is asked for once when it was refused).
    static QCoro::Task<bool> isLocationPermissionGranted();
    static QCoro::Task<std::optional<map::LatLng>> getCurrentLocation();
    static QCoro::Task<QString> getLocationAddress(double latitude, double longitude);
    static QCoro::Task<std::optional<map::LatLng>> searchLocation(QString text);

    // Lower-case ISO 3166-1 alpha-2 code, or "" when it cannot be told.
    // Asks the service once per run; never fails.
    static QCoro::Task<QString> lookupUserCountry();

    // The IP-geolocation service's JSON document for the caller
    // ("countryCode", "latitude", "longitude" in it).
    static QUrl ipServiceUrl();
    static void setIpServiceUrl(const QUrl &url);
    // The caller's address located by that service; none on any failure.
    static QCoro::Task<std::optional<map::LatLng>> ipLocation();
    // Reader of that document's position; none for (0, 0) or a bad value.
    static std::optional<map::LatLng> positionFrom(const QByteArray &body);

    static PositionSource &positionSource();
    static void setPositionSource(std::shared_ptr<PositionSource> source);
    static Geocoder &geocoder();
    static void setGeocoder(std::shared_ptr<Geocoder> geocoder);

    // "12.5", "-74.0", "1.0": the shortest text that reads back the same,
    // a whole number keeping ".0".
    static QString coordinateText(double value);

    // Forgets the answers, the addresses and the sources (tests).
    static void reset();
};

} // namespace kx
