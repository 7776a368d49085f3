#pragma once
// LocationManager: the app's one source of the device's location and of the person's answer to
// "may the app use your location?".
//
//     auto manager = LocationManager::shared();
//     auto sub = manager->locationStatus.subscribe([&](auto status) { ... });
//     manager->startLocationUpdates();
//     auto placemark = co_await manager->reverseGeocodeLastLocation();
//
// This machine has no location service yet: the shared manager is idle. It never publishes a
// status or a location, and reverse geocoding answers none, so the watchers that use it wait.
// A working manager replaces it through installShared.
//
// Main loop only.

#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <optional>
#include <string>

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

    // The app's manager: the idle one until a working one is installed.
    static std::shared_ptr<LocationManager> shared();
    static void installShared(std::shared_ptr<LocationManager> manager);
};

}  // namespace tovrenna
