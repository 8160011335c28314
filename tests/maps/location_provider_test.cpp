// Positions and geocoding against the stand-in server's geocoder and
// IP-geolocation service.
#include "maps_fixture.h"

#include "test_util.h"

using namespace kx;
using namespace mapstest;
using kxtest::await;

namespace {

class LocationProviderTest : public MapsFixture {};

TEST(LocationProviderText, CoordinatesInTheirShortestForm)
{
    struct Case {
        double value;
        const char *text;
    };
    // The text is the shortest that reads back as the same number, so 0.1 + 0.2 keeps all its
    // digits while -33.868820000000001 shrinks to -33.86882. Whole numbers keep ".0", and very
    // small ones use an exponent of at least two digits.
    const Case cases[] = {{48.1, "48.1"},
                          {-74.0, "-74.0"},
                          {1, "1.0"},
                          {0, "0.0"},
                          {0.1 + 0.2, "0.30000000000000004"},
                          {-33.868820000000001, "-33.86882"},
                          {1e-7, "1e-07"}};
    for (const Case &c : cases) EXPECT_EQ(LocationProvider::coordinateText(c.value), QLatin1String(c.text)) << c.text;
}

TEST_F(LocationProviderTest, ReverseGeocodingGivesTheAddressOrNothing)
{
    EXPECT_EQ(await(LocationProvider::getLocationAddress(48.1374, 11.5755)),
              QStringLiteral("Marienplatz, Altstadt, München, Bayern, 80331, Deutschland"));
    ASSERT_EQ(es().geocodeRequests.size(), 1);
    // The whole query is compared, so the order of the parameters and the form of the coordinates
    // are fixed too.
    EXPECT_EQ(es().geocodeRequests.first(),
              QStringLiteral("/geo/reverse?format=jsonv2&zoom=18&addressdetails=1&lat=48.1374&lon=11.5755"));
    // Nothing near: the service's error answer has no name.
    EXPECT_EQ(await(LocationProvider::getLocationAddress(-10.0, -10.0)), QString());
    // Whole degrees go out as -10.0, in the form coordinateText() gives them.
    EXPECT_TRUE(es().geocodeRequests.last().endsWith(QLatin1String("lat=-10.0&lon=-10.0")));
    // The coordinates had an address above, so only the status can make these answers empty.
    for (int status : {404, 500}) {
        es().geocodeStatus = status;
        EXPECT_EQ(await(LocationProvider::getLocationAddress(48.1374, 11.5755)), QString()) << status;
    }
}

TEST_F(LocationProviderTest, ForwardGeocodingFindsTheFirstPlace)
{
    const auto found = await(LocationProvider::searchLocation(QStringLiteral("Zürich 8001")));
    EXPECT_FALSE(found.has_value()); // no place's name holds that text
    const auto zurich = await(LocationProvider::searchLocation(QStringLiteral("Bahnhofstrasse, Zürich")));
    ASSERT_TRUE(zurich.has_value());
    EXPECT_NEAR(zurich->latitude, 47.3717, 1e-9);
    EXPECT_NEAR(zurich->longitude, 8.539, 1e-9);
    // The text is percent-encoded as UTF-8: the comma becomes %2C, the space %20 and ü the two
    // bytes %C3%BC.
    EXPECT_TRUE(es().geocodeRequests.last().startsWith(
        QLatin1String("/geo/search?addressdetails=1&format=json&limit=1&q=Bahnhofstrasse%2C%20Z%C3%BCrich")));

    // Taken before the empty search, so the comparison shows whether that search added a request.
    const qsizetype asked = es().geocodeRequests.size();
    EXPECT_FALSE(await(LocationProvider::searchLocation(QString())).has_value());
    EXPECT_EQ(es().geocodeRequests.size(), asked); // no request for an empty text
    es().geocodeStatus = 500;
    EXPECT_FALSE(await(LocationProvider::searchLocation(QStringLiteral("Broadway"))).has_value());
}

TEST_F(LocationProviderTest, OutsideServicesOnlyOverHttps)
{
    // Plain http to another host is never asked; the answers are empty.
    LocationProvider::setGeocoder(std::make_shared<WebGeocoder>(QUrl(QStringLiteral("http://geo.example.org/"))));
    EXPECT_EQ(await(LocationProvider::getLocationAddress(48.1374, 11.5755)), QString());
    EXPECT_FALSE(await(LocationProvider::searchLocation(QStringLiteral("Broadway"))).has_value());
    // The position guess and the country lookup both depend on this address, so both have to come
    // back empty.
    LocationProvider::setIpServiceUrl(QUrl(QStringLiteral("http://ip.example.org/json")));
    EXPECT_FALSE(await(LocationProvider::ipLocation()).has_value());
    EXPECT_EQ(await(LocationProvider::lookupUserCountry()), QString());
    EXPECT_EQ(es().ipLookups, 0);
}

TEST_F(LocationProviderTest, CurrentLocationNeedsTheServiceAndThePermission)
{
    setDevice(LatLng{40.7, -74.0});
    struct Case {
        bool serviceOn;
        PermissionStatus status;
        PermissionStatus afterRequest;
        bool located;
        bool asked; // the permission was requested
    };
    // Limited counts as granted. A denied permission is requested once more, and the state after
    // the request decides: denied then granted gives a position, denied twice gives none. With the
    // service off there is no position even though the permission is granted.
    const Case cases[] = {
        {true, PermissionStatus::Granted, PermissionStatus::Granted, true, false},
        {true, PermissionStatus::Limited, PermissionStatus::Limited, true, false},
        {true, PermissionStatus::Denied, PermissionStatus::Granted, true, true},
        {true, PermissionStatus::Denied, PermissionStatus::Denied, false, true},
        {true, PermissionStatus::PermanentlyDenied, PermissionStatus::PermanentlyDenied, false, true},
        {false, PermissionStatus::Granted, PermissionStatus::Granted, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        position->enabled = c.serviceOn;
        permissions->statuses[DevicePermission::Location] = c.status;
        permissions->afterRequest[DevicePermission::Location] = c.afterRequest;
        // The list would otherwise keep the requests of earlier cases and make `asked` look true.
        permissions->requested.clear();
        const auto here = await(LocationProvider::getCurrentLocation());
        EXPECT_EQ(here.has_value(), c.located);
        // Guarded because half of the cases rightly give no position to compare.
        if (here) {
            EXPECT_EQ(*here, (LatLng{40.7, -74.0}));
        }
        EXPECT_EQ(!permissions->requested.empty(), c.asked);
    }
}

TEST_F(LocationProviderTest, TheAddressGuessGivesACoarsePosition)
{
    const auto guess = await(LocationProvider::ipLocation());
    ASSERT_TRUE(guess.has_value());
    // The service's coordinates come through exactly, without rounding or conversion.
    EXPECT_EQ(*guess, (LatLng{47.37, 8.54}));
    es().ipLatitude = 0;
    es().ipLongitude = 0;
    EXPECT_FALSE(await(LocationProvider::ipLocation()).has_value()); // (0, 0) is no position
    es().ipStatus = 503;
    EXPECT_FALSE(await(LocationProvider::ipLocation()).has_value());
}

} // namespace
