/*
 * Fetches two plain C functions from a module and converts between QString and char buffers around
 * them.
 */
#include "platform/phone_numbers.h"

#include "platform/app_modules.h"

namespace kx::PhoneNumbers {
namespace {

using CountryCodeFn = int (*)(const char *);
using RegionFn = int (*)(int, char *, int);

const char *const kModule = "phone.so";

} // namespace

int countryCodeForRegion(const QString &region)
{
    // The static keeps the first lookup's result, null included, so resolve is not called again.
    static const auto countryCode =
        reinterpret_cast<CountryCodeFn>(AppModules::resolve(kModule, "kx_phone_country_code_for_region"));
    if (!countryCode) return 0;
    const QByteArray latin = region.toLatin1();
    return countryCode(latin.constData());
}

QString mainRegionForCountryCode(int code)
{
    static const auto regionOf =
        reinterpret_cast<RegionFn>(AppModules::resolve(kModule, "kx_phone_region_for_country_code"));
    if (!regionOf) return {};
    // Holds seven characters and the NUL; a region that does not fit comes back as 0.
    char out[8] = {};
    const int n = regionOf(code, out, int(sizeof out));
    return n > 0 ? QString::fromLatin1(out, n) : QString();
}

} // namespace kx::PhoneNumbers
