#include "platform/phone_numbers.h"

#include "helpers/utils.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace kx::PhoneNumbers {
namespace {

using CountryCodeFn = int (*)(const char *);
using RegionFn = int (*)(int, char *, int);

struct Module {
    CountryCodeFn countryCode = nullptr;
    RegionFn region = nullptr;
};

// Beside the library this code is in.
QString modulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&countryCodeForRegion), &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/phone.so");
}

const Module &module()
{
    static const Module loaded = [] {
        Module m;
        auto *lib = new QLibrary(modulePath()); // kept loaded for the process
        if (lib->load()) {
            m.countryCode = reinterpret_cast<CountryCodeFn>(lib->resolve("kx_phone_country_code_for_region"));
            m.region = reinterpret_cast<RegionFn>(lib->resolve("kx_phone_region_for_country_code"));
        }
        if (!m.countryCode || !m.region) {
            Utils::logError(QStringLiteral("Phone numbers unavailable: ") + lib->errorString());
            m = {};
        }
        return m;
    }();
    return loaded;
}

} // namespace

int countryCodeForRegion(const QString &region)
{
    const Module &m = module();
    if (!m.countryCode) return 0;
    const QByteArray latin = region.toLatin1();
    return m.countryCode(latin.constData());
}

QString mainRegionForCountryCode(int code)
{
    const Module &m = module();
    if (!m.region) return {};
    char out[8] = {};
    const int n = m.region(code, out, int(sizeof out));
    return n > 0 ? QString::fromLatin1(out, n) : QString();
}

} // namespace kx::PhoneNumbers
