#pragma once
// LocationManager: the app's one source of the device's location and of the person's answer to
// "may the app use your location?".
//
//     auto manager = LocationManager::shared();
//     auto sub = manager->locationStatus.subscribe([&](auto status) { ... });
//     manager->startLocationUpdates();
//     auto placemark = co_await manager->reverseGeocodeLastLocation();
//
// The working manager (`create`) follows the browser page's Geolocation API: its status is the
// page's permission (granted: when in use, denied, prompt: not determined), the first
// startLocationUpdates watches the page's positions and publishes each one, and reverse
// geocoding asks the geocoding service. A refused permission or any other error of the updates
// prints "Could not start location updates" with the error's description and ends them for the
// manager's life, as a finished update task would. Until the app installs it, the shared manager
// is an idle one that never publishes and whose reverse geocoding answers none.
//
// Main loop only.

#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::cloud {
class Console;
}
namespace platform::device {
class HttpGeocoder;
class PageGeolocation;
}

namespace tovrenna {

enum class LocationAuthorizationStatus { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

struct Location {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Location&) const = default;
};

struct Placemark {
    std::optional<std::string> locality;
    std::optional<std::string> country;
    bool operator==(const Placemark&) const = default;
};

class LocationManager {
public:
    virtual ~LocationManager() = default;

    platform::observe::Published<std::optional<LocationAuthorizationStatus>> locationStatus;
    platform::observe::Published<std::optional<Location>> lastLocation;

    // Asks for when-in-use permission and starts publishing locations (once).
    virtual void startLocationUpdates() = 0;
    // The first placemark of the last location, or none without one. Throws the geocoder's error.
    virtual platform::runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() = 0;

    // The manager over the page's geolocation and the geocoding service; the console hears why
    // updates stopped.
    static std::shared_ptr<LocationManager> create(std::shared_ptr<platform::device::PageGeolocation> geolocation,
                                                   std::shared_ptr<platform::device::HttpGeocoder> geocoder,
                                                   std::shared_ptr<platform::cloud::Console> console);

    // The app's manager: the idle one until a working one is installed.
    static std::shared_ptr<LocationManager> shared();
    static void installShared(std::shared_ptr<LocationManager> manager);
};

}  // namespace tovrenna
