/*
 * Supplies the desktop's stand-alone answers for the service hooks. Apart from the package details
 * and the sign-out request, each method here is a coroutine that finishes at once without touching
 * its arguments, so awaiting one costs a caller nothing.
 */
#include "blocs/application/app_services.h"
#include "spawn.h"

#include "providers/api/api_provider.h"
#include "providers/api/endpoint_guid.h"

#ifndef KX_CLIENT_VERSION
#define KX_CLIENT_VERSION "2.5.17+4"
#endif

namespace kx {

AppServices::~AppServices() = default;

PackageInfo AppServices::packageInfo()
{
    const QString built = QStringLiteral(KX_CLIENT_VERSION);
    const qsizetype plus = built.indexOf(QLatin1Char('+'));
    PackageInfo info;
    info.appName = QStringLiteral("kavendrix");
    info.packageName = QStringLiteral("com.kavendrix.messenger");
    // "2.5.17+4" splits at the plus into version "2.5.17" and build number "4". A text without a
    // plus becomes the version whole and leaves the build number empty.
    info.version = plus < 0 ? built : built.left(plus);
    info.buildNumber = plus < 0 ? QString() : built.mid(plus + 1);
    return info;
}

QCoro::Task<> AppServices::initializeLocation() { co_return; }
QCoro::Task<> AppServices::closeLocation() { co_return; }
QCoro::Task<> AppServices::setAppLanguage(QString) { co_return; }
QCoro::Task<> AppServices::setUserAgreement() { co_return; }
QCoro::Task<> AppServices::clearApplicationData() { co_return; }

void AppServices::userSignOut()
{
    spawn(APIProvider::createHttpPost(QString::fromLatin1(EndpointGuid::User::signOut)));
}

QCoro::Task<> AppServices::loadAuthenticateDataFromLocal() { co_return; }
QCoro::Task<> AppServices::loadDataAfterSignIn() { co_return; }
QCoro::Task<> AppServices::storageAuthenticate(const APIResult &, QString, QString) { co_return; }

} // namespace kx
