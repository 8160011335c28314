/*
 * Provides the one process-wide set of hooks and the helpers that call them. Two entries are
 * filled by default, the package information and the server sign-out; the rest stay empty, and the
 * helpers skip an empty entry.
 */
#include "blocs/application/app_hooks.h"

#include "providers/api/api_provider.h"
#include "providers/api/endpoint_guid.h"
#include "spawn.h"

#ifndef KX_CLIENT_VERSION
#define KX_CLIENT_VERSION "1.0.0+1"
#endif

namespace kx {
namespace {

PackageInfo builtPackageInfo()
{
    const QString built = QStringLiteral(KX_CLIENT_VERSION);
    // Splits at the first plus: "2.5.17+4" gives version "2.5.17" and build "4"; without a plus
    // the build number stays empty.
    const qsizetype plus = built.indexOf(QLatin1Char('+'));
    PackageInfo info;
    info.appName = QStringLiteral("kavendrix");
    info.packageName = QStringLiteral("com.kavendrix.messenger");
    info.version = plus < 0 ? built : built.left(plus);
    info.buildNumber = plus < 0 ? QString() : built.mid(plus + 1);
    return info;
}

AppHooks defaults()
{
    AppHooks h;
    h.packageInfo = builtPackageInfo;
    h.userSignOut = [] { spawn(APIProvider::createHttpPost(QString::fromLatin1(EndpointGuid::User::signOut))); };
    return h;
}

} // namespace

AppHooks &AppHooks::instance()
{
    static AppHooks h = defaults();
    return h;
}

void AppHooks::reset() { instance() = defaults(); }

void callHook(const std::function<void()> &f)
{
    if (f) f();
}

QCoro::Task<> awaitHook(std::function<QCoro::Task<>()> f)
{
    if (f) co_await f();
}

} // namespace kx
