/*
 * Gives each map test its own window, navigator and fake services by pointing process-wide state
 * at objects the fixture owns. SetUp starts the server first, because the tile template, the
 * geocoder and the IP service addresses are all built from its host and port. TearDown destroys
 * the window before it clears the cache folders, the location provider and the registry entries.
 * Tests move the device with setDevice() and wait on tilesSettled() before looking at the map.
 */
#pragma once
// Maps end to end: the stand-in server on loopback serving tiles and
// geocoding, the shared file cache in a temporary folder, a scripted device
// position and a granted location permission, a root window with a
// navigator for dialogs.
#include "config/config.h"
#include "endpoint_handlers.h"
#include "fixture_base.h"
#include "helpers/file_cache_manager.h"
#include "locale/kx_localization.h"
#include "platform/navigator.h"
#include "platform/permissions.h"
#include "providers/location_provider.h"
#include "screenshots.h"
#include "spawn.h"
#include "test_util.h"
#include "views/widgets/map/map_widget.h"
#include "registry.h"

#include <QSignalSpy>
#include <QVBoxLayout>

namespace mapstest {

using kx::map::LatLng;

inline const QColor kMapBackground(0xE5, 0xE3, 0xDF);

class MapsFixture : public kxtest::FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        startServer();
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("index")));
        kx::Config::osmTemplateUrl = base() + QStringLiteral("tiles/{z}/{x}/{y}.png");
        kx::LocationProvider::reset();
        kx::LocationProvider::setGeocoder(std::make_shared<kx::WebGeocoder>(QUrl(base() + QStringLiteral("geo/"))));
        kx::LocationProvider::setIpServiceUrl(QUrl(base() + QStringLiteral("json")));
        position = std::make_shared<kx::FakePositionSource>();
        kx::LocationProvider::setPositionSource(position);
        permissions = std::make_shared<kx::FakePermissionService>();
        permissions->statuses[kx::DevicePermission::Location] = kx::PermissionStatus::Granted;
        // The registry gets a bare pointer, so the permissions member has to keep the fake alive
        // until TearDown sets the entry back to null.
        kx::Registry::instance().setPermissions(permissions.get());

        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        kx::Registry::instance().setNavigator(navigator);
        // Ignores the route settings, so whatever name is pushed shows a blank widget. It is in
        // place before /home is pushed.
        navigator->setRouteFactory([](const kx::RouteSettings &) -> QWidget * { return new QWidget; });
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders({}, {});
        kx::LocationProvider::reset();
        kx::Registry::instance().setPermissions(nullptr);
        FixtureBase::TearDown();
    }

    // Ends in a slash, so callers append paths such as "json" without a leading one. Needs the
    // server to be running.
    QString base() const { return QStringLiteral("https://%1/").arg(server->hostAndPort()); }
    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(*server); }

    // No value clears the scripted position, so the fake source has none to give.
    void setDevice(std::optional<LatLng> p)
    {
        if (!p) {
            position->position.reset();
            return;
        }
        kx::GeoPosition g;
        g.point = *p;
        position->position = g;
    }

    // Every tile in and drawn in full.
    static bool tilesSettled(kx::MapWidget *map)
    {
        // Both conditions count: with no tile pending, the last ones can still be fading in. Gives
        // false after ten seconds.
        return waitFor([&] { return map->pendingTiles() == 0 && !map->isFading(); }, 10000);
    }

    std::unique_ptr<QWidget> window;
    // Not owned here: the window deletes it as its child.
    kx::Navigator *navigator = nullptr;
    std::shared_ptr<kx::FakePositionSource> position;
    std::shared_ptr<kx::FakePermissionService> permissions;
};

} // namespace mapstest
