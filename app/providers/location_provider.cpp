/*
 * Answers where the device is, what address a point has, where a searched text lies and which
 * country the user is in. Positions come from a replaceable PositionSource, whose system version
 * falls back to a lookup by IP address, and addresses from a replaceable Geocoder. The web lookups
 * share getJson(), which limits address, time and size, and their bodies are parsed and
 * range-checked before use. Source, geocoder, service address and cached country live in one
 * process-wide LocationState.
 */
#include "providers/location_provider.h"

#include "helpers/utils.h"
#include "platform/json.h"
#include "platform/json_input.h"
#include "platform/permissions.h"
#include "providers/api/api_provider.h"
#include "registry.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <charconv>
#include <memory>
#include <optional>

namespace kx {
namespace {

// Texts, parsed when first used: nothing runs when the library loads.
constexpr QLatin1StringView kDefaultIpService("https://freeipapi.com/api/json");
constexpr QLatin1StringView kDefaultGeocoder("https://nominatim.openstreetmap.org/");

// The source and the geocoder are shared pointers so that a waiting coroutine can keep the one it
// started with after a replacement. In country, no value means not looked up yet, while an empty
// string means looked up without a usable result.
struct LocationState {
    QUrl ipUrl = QUrl(kDefaultIpService);
    std::optional<QString> country; // once per run
    std::shared_ptr<PositionSource> source;
    std::shared_ptr<Geocoder> geocoder;
};

LocationState &locationState()
{
    static LocationState s;
    return s;
}

struct LocationReplyDeleter {
    // Deferred, because the waiting coroutine may be resumed from inside the reply's own finished
    // signal, where deleting it directly would pull the object from under its caller.
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};

struct Answer {
    int status = 0;
    QByteArray body;
};

// An answer is read under the limits of every outside reader; one it refuses reads as nothing.
Json parsed(const QByteArray &body)
{
    try {
        return jsoninput::parseText(body);
    } catch (const KxException &) {
        // A null value is neither object nor array, so the type checks of the callers reject it
        // like any other wrong answer.
        return Json();
    }
}

// GET of a small JSON document from an outside service; none when the
// address is not acceptable, the request fails or the answer is too large.
QCoro::Task<std::optional<Answer>> getJson(QUrl url, QString *why)
{
    if (!map::acceptedServiceUrl(url)) {
        *why = QStringLiteral("the service address is not https");
        co_return std::nullopt;
    }
    QNetworkRequest request(url);
    // Ends a transfer that stalls, so the wait below cannot last forever on a silent server.
    request.setTransferTimeout(LocationProvider::kTimeoutMs);
    // Redirects are followed, but not from https down to http, which would undo the check of the
    // address above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, LocationReplyDeleter> reply(APIProvider::network().get(request));
    // The buffer is bounded while data arrives. The one byte over the limit lets the read below
    // tell an answer of exactly kMaxAnswerBytes from a longer one.
    reply->setReadBufferSize(LocationProvider::kMaxAnswerBytes + 1);
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports HTTP errors such as 404 through error() as well, but those carry a status and are
    // returned for the caller to judge. Status 0 means no HTTP answer came at all.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        *why = reply->errorString();
        co_return std::nullopt;
    }
    const QByteArray body = reply->read(LocationProvider::kMaxAnswerBytes + 1);
    if (body.size() > LocationProvider::kMaxAnswerBytes) {
        *why = QStringLiteral("answer too large");
        co_return std::nullopt;
    }
    Answer answer;
    answer.status = status;
    answer.body = body;
    co_return answer;
}

bool okStatus(int status) { return status == 200 || status == 201; }

// Accepts a JSON number or a string holding one, since Nominatim sends its coordinates as text:
// 52.5 and "52.5" both give 52.5. A missing key, another type or unreadable text gives none.
std::optional<double> number(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (!it->is_string()) return std::nullopt;
    bool ok = false;
    const double v = QString::fromStdString(it->get<std::string>()).toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// The limits themselves are valid: latitude 90 with longitude -180 passes, latitude 90.1 does not.
// Both values must be present.
std::optional<map::LatLng> validPoint(std::optional<double> lat, std::optional<double> lon)
{
    // Written so that a NaN ("nan" is a number to the text reader) fails too.
    if (!lat || !lon || !(std::abs(*lat) <= 90) || !(std::abs(*lon) <= 180)) return std::nullopt;
    return map::LatLng{*lat, *lon};
}

} // namespace

// One fix from the system's source: the first position or error after a request.
class PositionFix : public QObject {
    Q_OBJECT
public:
    // The connections use this object as context, so they end with it when the coroutine that
    // holds it finishes.
    explicit PositionFix(QGeoPositionInfoSource *source)
    {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            // An invalid position still finishes the wait, only without a result; the waiter then
            // takes its fallback instead of hanging.
            if (info.isValid()) result = info;
            Q_EMIT finished();
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this] { Q_EMIT finished(); });
    }
    std::optional<QGeoPositionInfo> result;

Q_SIGNALS:
    void finished();
};

namespace {

GeoPosition fromInfo(const QGeoPositionInfo &info)
{
    GeoPosition p;
    p.point = {info.coordinate().latitude(), info.coordinate().longitude()};
    // An attribute the device did not report becomes 0, so a reader cannot tell an unknown speed
    // or heading from a real zero.
    auto attr = [&](QGeoPositionInfo::Attribute a) { return info.hasAttribute(a) ? info.attribute(a) : 0.0; };
    // A two-dimensional coordinate has no defined altitude, so 0 stands in for it.
    p.altitude = info.coordinate().type() == QGeoCoordinate::Coordinate3D ? info.coordinate().altitude() : 0;
    p.accuracy = attr(QGeoPositionInfo::HorizontalAccuracy);
    p.heading = attr(QGeoPositionInfo::Direction);
    p.headingAccuracy = attr(QGeoPositionInfo::DirectionAccuracy);
    p.speed = attr(QGeoPositionInfo::GroundSpeed);
    p.timestamp = info.timestamp().toMSecsSinceEpoch();
    return p;
}

} // namespace

SystemPositionSource::SystemPositionSource(QObject *parent)
    : PositionSource(parent)
    , m_source(QGeoPositionInfoSource::createDefaultSource(this))
{
    // A system without a positioning backend yields no source. The object remains usable:
    // currentPosition() then relies on the IP lookup, and startUpdates() returns false.
    if (!m_source) return;
    m_source->setUpdateInterval(0);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        // requestUpdate() for a single fix reports through this same signal. Without the
        // m_updating test, a one-time question would look like a live position to the listeners of
        // the stream.
        if (m_updating && info.isValid()) Q_EMIT positionUpdated(fromInfo(info));
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        // Filtered for the same reason: the timeout of a single request must not be reported as a
        // failure of the stream.
        if (m_updating) Q_EMIT updateFailed(QStringLiteral("position error %1").arg(int(error)));
    });
}

SystemPositionSource::~SystemPositionSource() = default;

bool SystemPositionSource::serviceEnabled() { return true; }

QCoro::Task<std::optional<GeoPosition>> SystemPositionSource::currentPosition()
{
    QPointer<QGeoPositionInfoSource> source(m_source);
    if (source) {
        PositionFix fix(source);
        // The timeout is reported as an error by the source, which finishes the fix without a
        // result and leads on to the IP lookup.
        source->requestUpdate(kTimeoutMs);
        co_await qCoro(&fix, &PositionFix::finished);
        if (fix.result) co_return fromInfo(*fix.result);
    }
    // Reached without a source, and after an error, a timeout or an invalid fix.
    const auto guess = co_await LocationProvider::ipLocation();
    if (!guess) co_return std::nullopt;
    GeoPosition p;
    p.point = *guess;
    // An IP address places the device only roughly, so a wide radius is given, in metres like the
    // HorizontalAccuracy used for real fixes.
    p.accuracy = 5000;
    co_return p;
}

bool SystemPositionSource::startUpdates()
{
    if (!m_source) return false;
    // Set before the start, or a position emitted during startUpdates() would be dropped by the
    // filter in the constructor.
    m_updating = true;
    m_source->startUpdates();
    // True says only that the stream was asked for; a failure after this arrives through
    // updateFailed().
    return true;
}

void SystemPositionSource::stopUpdates()
{
    m_updating = false;
    if (m_source) m_source->stopUpdates();
}

QCoro::Task<std::optional<GeoPosition>> FakePositionSource::currentPosition()
{
    ++currentAsked;
    co_return position;
}

bool FakePositionSource::startUpdates()
{
    // With canStart false the fake acts like a device without a stream, and deliver() then drops
    // its positions.
    m_updating = canStart;
    return canStart;
}

void FakePositionSource::deliver(const GeoPosition &p)
{
    if (m_updating) Q_EMIT positionUpdated(p);
}

WebGeocoder::WebGeocoder(QUrl root)
    : m_root(std::move(root))
{}

QCoro::Task<QString> WebGeocoder::reverse(map::LatLng point)
{
    const QString query = QStringLiteral("reverse?format=jsonv2&zoom=18&addressdetails=1&lat=")
                          + LocationProvider::coordinateText(point.latitude) + QStringLiteral("&lon=")
                          + LocationProvider::coordinateText(point.longitude);
    QString why;
    // Resolved relative to the root, so a root with a path needs its final slash: /geo/ leads to
    // /geo/reverse, but /geo to /reverse.
    const QUrl url = m_root.resolved(QUrl(query));
    const auto answer = co_await getJson(url, &why);
    auto fail = [&](const QString &error) {
        Utils::logDebug(QStringLiteral("----getLocationAddress: ") + LocationProvider::coordinateText(point.latitude)
                        + QStringLiteral(", ") + LocationProvider::coordinateText(point.longitude)
                        + QStringLiteral(" : ") + error);
    };
    if (!answer) {
        fail(why);
        co_return QString();
    }
    // Every failure ends as an empty address; callers cannot tell a refused request from a point
    // without one.
    if (!okStatus(answer->status)) co_return QString();
    co_return addressFrom(answer->body);
}

QCoro::Task<std::optional<map::LatLng>> WebGeocoder::search(QString text)
{
    if (text.isEmpty()) co_return std::nullopt;
    // The text is user input and must stay a single parameter: "A & B" becomes "A%20%26%20B", so
    // its ampersand cannot start another one. The encoded form is pure ASCII, which makes the
    // Latin-1 conversion lossless.
    const QString query = QStringLiteral("search?addressdetails=1&format=json&limit=1&q=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(text));
    const QUrl url = m_root.resolved(QUrl(query));
    QString why;
    const auto answer = co_await getJson(url, &why);
    if (!answer) {
        Utils::logDebug(QStringLiteral("LocationProvider.searchLocation() ==>  ERROR: ") + why);
        co_return std::nullopt;
    }
    if (!okStatus(answer->status)) co_return std::nullopt;
    co_return placeFrom(answer->body);
}

QString WebGeocoder::addressFrom(const QByteArray &body)
{
    const Json doc = parsed(body);
    if (!doc.is_object()) {
        Utils::logDebug(QStringLiteral("----getLocationAddress: not a JSON object"));
        return {};
    }
    const auto it = doc.find("display_name");
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<map::LatLng> WebGeocoder::placeFrom(const QByteArray &body)
{
    const Json doc = parsed(body);
    // An empty array is the normal answer for a text that matches nothing, so it is not logged. It
    // also has to be excluded before front() is called.
    if (!doc.is_array() || doc.empty()) return std::nullopt;
    const Json &first = doc.front();
    if (!first.is_object()) {
        Utils::logDebug(QStringLiteral("LocationProvider.searchLocation() ==>  ERROR: an entry is not an object"));
        return std::nullopt;
    }
    const auto point = validPoint(number(first, "lat"), number(first, "lon"));
    if (!point) Utils::logDebug(QStringLiteral("LocationProvider.searchLocation() ==>  ERROR: unreadable position"));
    return point;
}

// Asks the user only if the present status is a refusal, and counts every status other than the
// two refusals as granted. Calling positionSource() has a side effect that getCurrentLocation()
// relies on: it creates the source when none is set.
QCoro::Task<bool> LocationProvider::isLocationPermissionGranted()
{
    if (!positionSource().serviceEnabled()) co_return false;
    auto &permissions = Registry::instance().permissions();
    PermissionStatus status = co_await permissions.status(DevicePermission::Location);
    auto refused = [](PermissionStatus s) {
        return s == PermissionStatus::Denied || s == PermissionStatus::PermanentlyDenied;
    };
    if (refused(status)) status = co_await permissions.request(DevicePermission::Location);
    co_return !refused(status);
}

QCoro::Task<std::optional<map::LatLng>> LocationProvider::getCurrentLocation()
{
    const bool granted = co_await isLocationPermissionGranted();
    if (!granted) co_return std::nullopt;
    // Held for the wait: a test may swap the source meanwhile.
    std::shared_ptr<PositionSource> source = locationState().source;
    // The permission check has just created a source if there was none, so null here means it was
    // removed during that wait, by reset() or by setting null.
    if (!source) co_return std::nullopt;
    const auto position = co_await source->currentPosition();
    if (!position) co_return std::nullopt;
    co_return position->point;
}

QCoro::Task<QString> LocationProvider::getLocationAddress(double latitude, double longitude)
{
    // Called only so that the default geocoder exists; the shared copy on the next line keeps it
    // alive through the wait, even if setGeocoder() replaces it.
    geocoder();
    std::shared_ptr<Geocoder> held = locationState().geocoder;
    const map::LatLng point{latitude, longitude};
    co_return co_await held->reverse(point);
}

QCoro::Task<std::optional<map::LatLng>> LocationProvider::searchLocation(QString text)
{
    if (text.isEmpty()) co_return std::nullopt;
    geocoder();
    std::shared_ptr<Geocoder> held = locationState().geocoder;
    co_return co_await held->search(text);
}

QCoro::Task<std::optional<map::LatLng>> LocationProvider::ipLocation()
{
    QString why;
    const QUrl url = locationState().ipUrl;
    const auto answer = co_await getJson(url, &why);
    // The reason is dropped here: for this lookup a failure simply means no position.
    if (!answer || !okStatus(answer->status)) co_return std::nullopt;
    co_return positionFrom(answer->body);
}

std::optional<map::LatLng> LocationProvider::positionFrom(const QByteArray &body)
{
    const Json doc = parsed(body);
    if (!doc.is_object()) return std::nullopt;
    const auto point = validPoint(number(doc, "latitude"), number(doc, "longitude"));
    if (!point || !map::isPoint(*point)) return std::nullopt;
    return point;
}

// Gives a lower-case two-letter code, or an empty string when none could be found. The outcome is
// kept either way, so after a failure no new request is made until setIpServiceUrl() or reset()
// clears it.
QCoro::Task<QString> LocationProvider::lookupUserCountry()
{
    if (locationState().country) co_return *locationState().country;
    auto logFailure = [](const QString &why) {
        Utils::logDebug(QStringLiteral("LocationProvider.lookupUserCountry().ERROR: ") + why);
    };
    QString why;
    const QUrl url = locationState().ipUrl;
    const auto answer = co_await getJson(url, &why);
    QString code;
    if (!answer) {
        logFailure(why);
    } else if (!okStatus(answer->status)) {
        logFailure(QStringLiteral("status %1").arg(answer->status));
    } else {
        const Json doc = parsed(answer->body);
        // Both branches give end() when there is nothing to read, so the single test below covers
        // a wrong document type and a missing key.
        const auto it = doc.is_object() ? doc.find("countryCode") : doc.end();
        if (it == doc.end() || !it->is_string()) {
            logFailure(QStringLiteral("no countryCode in the answer"));
        } else {
            // Normalised before the check: " DE " becomes "de" and passes, while "DEU" becomes
            // "deu", is logged and ends as an empty code.
            code = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
            static const QRegularExpression alpha2(QStringLiteral("^[a-z]{2}$"));
            if (!alpha2.match(code).hasMatch()) {
                if (!code.isEmpty()) logFailure(QStringLiteral("not a country code"));
                code.clear();
            }
        }
    }
    // Two lookups may overlap, as the cache is filled only after the wait. The first to finish
    // decides, and the other returns that same value.
    if (!locationState().country) locationState().country = code;
    co_return *locationState().country;
}

QUrl LocationProvider::ipServiceUrl() { return locationState().ipUrl; }

void LocationProvider::setIpServiceUrl(const QUrl &url)
{
    locationState().ipUrl = url;
    // The cached country came from the previous service, so the next lookup has to ask the new
    // one.
    locationState().country.reset();
}

PositionSource &LocationProvider::positionSource()
{
    if (!locationState().source) locationState().source = std::make_shared<SystemPositionSource>();
    return *locationState().source;
}

void LocationProvider::setPositionSource(std::shared_ptr<PositionSource> source)
{
    // Setting null is allowed: the next positionSource() call then creates the system source
    // again.
    locationState().source = std::move(source);
}

Geocoder &LocationProvider::geocoder()
{
    if (!locationState().geocoder) locationState().geocoder = std::make_shared<WebGeocoder>(QUrl(kDefaultGeocoder));
    return *locationState().geocoder;
}

void LocationProvider::setGeocoder(std::shared_ptr<Geocoder> geocoder)
{
    locationState().geocoder = std::move(geocoder);
}

// Writes the shortest text that reads back as the same double, with a point as separator whatever
// the locale. Whole numbers get a fraction: 52 becomes "52.0", while 13.405 stays as it is. Text
// with an exponent, and "nan" or "inf", which the letter tests catch, is left alone.
QString LocationProvider::coordinateText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// Also forgets the country and a changed service address. A lookup already waiting keeps its own
// copy of the source or geocoder and finishes with that.
void LocationProvider::reset() { locationState() = LocationState{}; }

} // namespace kx

#include "location_provider.moc"
