#pragma once
// Where the user is, as far as the phone field needs it: the country of the
// caller's address by a public IP-geolocation service over https. The
// desktop has no platform geocoder, so there is no position fallback.
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace kx {

class LocationProvider {
public:
    // Lower-case ISO 3166-1 alpha-2 code, or "" when it cannot be told.
    // Asks the service once per run; never fails.
    static QCoro::Task<QString> lookupUserCountry();

    // The service's JSON document for the caller ("countryCode" in it).
    // Only https addresses are asked.
    static QUrl ipServiceUrl();
    static void setIpServiceUrl(const QUrl &url);

    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 10000;

    // Forgets the answer and the address (tests).
    static void reset();
};

} // namespace kx
