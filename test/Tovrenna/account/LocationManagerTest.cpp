// The app's location manager over the page's geolocation and a loopback geocoding service.

#include "Tovrenna/account/LocationManager.h"

#include "platform/cloud/CapturingConsole.h"
#include "platform/device/HttpGeocoder.h"
#include "platform/device/PageGeolocation.h"
#include "test/support/LoopbackGeocoder.h"

#include <gtest/gtest.h>

using namespace tovrenna;
namespace device = platform::device;
namespace runtime = platform::runtime;

namespace {

// Runs the location manager against a page and a geocoding service that the test plays itself.
// Page messages enter through page(), pass through the geolocation object and the main loop, and
// show up in the manager's published values; its requests to the page go out through the sender
// set in SetUp. Members are built in order and destroyed in reverse, so the clock and loop must
// stay above what uses them.
struct LocationManagerTest : ::testing::Test {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    test_support::LoopbackGeocoder service{clock};
    std::shared_ptr<device::PageGeolocation> geolocation = device::PageGeolocation::create(loop);
    std::shared_ptr<platform::cloud::CapturingConsole> console = platform::cloud::CapturingConsole::create();
    // The geocoder gets a function, not a string, so the service's address is read when that
    // function is called.
    std::shared_ptr<LocationManager> manager =
        LocationManager::create(geolocation, device::HttpGeocoder::create([this] { return service.url(); }), console);
    int watches = 0;

    void SetUp() override {
        // Adds one for each outgoing message containing "watch" in quotes, so a test can tell a
        // new watch from a repeated call.
        geolocation->setPageSender([this](std::string m) { watches += m.find("\"watch\"") != std::string::npos; });
    }
    // A failed ASSERT leaves only this helper, not the calling test. Draining the loop lets queued
    // work finish before the caller checks values.
    void page(const std::string& body) {
        ASSERT_EQ(geolocation->handlePagePost(body).first, 200);
        loop.runUntilIdle();
    }
};

TEST_F(LocationManagerTest, TheStatusIsThePagesPermission) {
    // Empty until the page reports a permission, which differs from notDetermined.
    EXPECT_FALSE(manager->locationStatus.value());
    for (auto [state, status] : {std::pair{"prompt", LocationAuthorizationStatus::notDetermined},
                                 std::pair{"granted", LocationAuthorizationStatus::authorizedWhenInUse},
                                 std::pair{"denied", LocationAuthorizationStatus::denied}}) {
        page(std::string(R"({"op":"permission","state":")") + state + "\"}");
        EXPECT_EQ(manager->locationStatus.value(), status) << state;
    }
}

TEST_F(LocationManagerTest, UpdatesStartOnceAndAnErrorEndsThemForGood) {
    manager->startLocationUpdates();
    manager->startLocationUpdates();
    EXPECT_EQ(watches, 1);
    page(R"({"op":"position","id":"w1","latitude":48.85,"longitude":2.35})");
    EXPECT_EQ(manager->lastLocation.value(), (Location{48.85, 2.35}));
    page(R"({"op":"error","id":"w1","code":3,"message":"Timeout expired"})");
    // The line joins the page's own message with a wording for code 3, the timeout code of browser
    // geolocation.
    EXPECT_EQ(console->lines(), std::vector<std::string>{"Could not start location updates Timeout expired (timed out)"});
    manager->startLocationUpdates();
    EXPECT_EQ(watches, 1);  // the ended task stays set, as on the device
    EXPECT_EQ(manager->lastLocation.value(), (Location{48.85, 2.35}));  // the last location stays
}

TEST_F(LocationManagerTest, ReverseGeocodingNeedsALocationAndThrowsTheGeocodersError) {
    service.answerPlace("Paris", "France");
    // Without a location the result is empty and the service is never asked, although an answer is
    // ready.
    EXPECT_EQ(runtime::runBlocking(loop, manager->reverseGeocodeLastLocation()), std::nullopt);
    EXPECT_TRUE(service.queries().empty());

    manager->startLocationUpdates();
    page(R"({"op":"position","id":"w1","latitude":48.85,"longitude":2.35})");
    EXPECT_EQ(runtime::runBlocking(loop, manager->reverseGeocodeLastLocation()), (Placemark{"Paris", "France"}));
    // A well-formed error reply gives no placemark; only the malformed JSON below throws.
    service.answer(200, R"({"error":"Unable to geocode"})");
    EXPECT_EQ(runtime::runBlocking(loop, manager->reverseGeocodeLastLocation()), std::nullopt);
    service.answer(200, "]");
    EXPECT_THROW(runtime::runBlocking(loop, manager->reverseGeocodeLastLocation()), device::GeocodingError);
}

}  // namespace
