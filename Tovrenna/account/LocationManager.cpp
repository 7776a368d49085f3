/*
 * Publishes location permission and positions from the browser page, and turns the last position
 * into a place name on request. Two implementations stand behind one interface: an idle one that
 * publishes nothing, and one that forwards the page's callbacks into the observable fields. Those
 * callbacks hold weak pointers, so a subscription does not keep its manager alive. The shared
 * instance sits behind a mutex and is created on first use unless one was installed earlier.
 */
#include "Tovrenna/account/LocationManager.h"

#include "platform/cloud/Console.h"
#include "platform/device/HttpGeocoder.h"
#include "platform/device/PageGeolocation.h"

#include <mutex>

namespace tovrenna {

namespace {

class IdleLocationManager final : public LocationManager {
public:
    void startLocationUpdates() override {}
    // Returns a real task that finishes with no placemark, so callers can await the idle manager
    // just as they do the working one.
    platform::runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() override { return none(); }

private:
    static platform::runtime::Task<std::optional<Placemark>> none() { co_return std::nullopt; }
};

namespace device = platform::device;

// An unknown permission stays empty instead of becoming notDetermined, which keeps "not known yet"
// apart from "the person has not decided".
std::optional<LocationAuthorizationStatus> statusOf(const std::optional<device::GeolocationPermission>& permission) {
    if (!permission) return std::nullopt;
    switch (*permission) {
        case device::GeolocationPermission::granted: return LocationAuthorizationStatus::authorizedWhenInUse;
        case device::GeolocationPermission::denied: return LocationAuthorizationStatus::denied;
        case device::GeolocationPermission::prompt: return LocationAuthorizationStatus::notDetermined;
    }
    // Reached only if the value matches none of the enumerators above.
    return std::nullopt;
}

class PageLocationManager final : public LocationManager, public std::enable_shared_from_this<PageLocationManager> {
public:
    PageLocationManager(std::shared_ptr<device::PageGeolocation> geolocation, std::shared_ptr<device::HttpGeocoder> geocoder,
                        std::shared_ptr<platform::cloud::Console> console)
        : geolocation_(std::move(geolocation)), geocoder_(std::move(geocoder)), console_(std::move(console)) {}

    // Kept out of the constructor because weak_from_this yields an empty pointer until a
    // shared_ptr owns the object; subscribed there, the callback would never find its manager.
    void follow() {
        permissionWatch_ = geolocation_->permission.subscribe(
            [weak = weak_from_this()](const std::optional<device::GeolocationPermission>& permission) {
                auto self = weak.lock();
                if (!self) return;
                auto status = statusOf(permission);
                // Publishes changes only. If the first delivered permission is empty, it equals
                // the initial empty status and subscribers hear nothing.
                if (status != self->locationStatus.value()) self->locationStatus.set(status);
            },
            platform::observe::Deliver::currentValueFirst);
    }

    // Asking for permission is the watch itself: the page's browser asks while undecided.
    void startLocationUpdates() override {
        // Tests that a handle was stored, not that the watch is still running, so a call after an
        // error returns here too.
        if (locationUpdateTask_) return;
        locationUpdateTask_ = geolocation_->watchPosition(
            [weak = weak_from_this()](device::Coordinate where) {
                if (auto self = weak.lock()) self->lastLocation.set(Location{where.latitude, where.longitude});
            },
            [weak = weak_from_this()](const device::GeolocationError& error) {
                auto self = weak.lock();
                if (self && self->console_) self->console_->print("Could not start location updates " + error.description());
            });
    }

    platform::runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() override {
        // Hands the coroutine a shared pointer, so the manager outlives the geocoding request even
        // if its other owners let go meanwhile.
        return reverseGeocode(shared_from_this());
    }

private:
    static platform::runtime::Task<std::optional<Placemark>> reverseGeocode(std::shared_ptr<PageLocationManager> self) {
        // Copied before the await: a position that arrives during the request does not change
        // which place is being looked up.
        const std::optional<Location> where = self->lastLocation.value();
        if (!where) co_return std::nullopt;
        const device::Coordinate coordinate{where->latitude, where->longitude};
        // There is no catch here, so a geocoder error goes to whoever awaits the task.
        std::vector<device::GeocodedPlace> places = co_await self->geocoder_->reverseGeocode(coordinate);
        if (places.empty()) co_return std::nullopt;
        co_return Placemark{places.front().locality, places.front().country};
    }

    std::shared_ptr<device::PageGeolocation> geolocation_;
    std::shared_ptr<device::HttpGeocoder> geocoder_;
    std::shared_ptr<platform::cloud::Console> console_;
    platform::observe::Cancellable permissionWatch_;
    // Set by the first start and kept once the updates have ended, so they start only once.
    std::optional<platform::observe::Cancellable> locationUpdateTask_;
};

std::mutex sharedMutex;
// A function-local static, built on first call. Callers hold sharedMutex while they use the
// returned reference, because it exposes the pointer itself.
std::shared_ptr<LocationManager>& sharedManager() {
    static std::shared_ptr<LocationManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::create(std::shared_ptr<device::PageGeolocation> geolocation,
                                                         std::shared_ptr<device::HttpGeocoder> geocoder,
                                                         std::shared_ptr<platform::cloud::Console> console) {
    auto manager = std::make_shared<PageLocationManager>(std::move(geolocation), std::move(geocoder), std::move(console));
    // Must follow make_shared, as the subscription needs the owning pointer. The current
    // permission is requested at once, so the status can be set before the manager is returned.
    manager->follow();
    return manager;
}

std::shared_ptr<LocationManager> LocationManager::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedManager()) sharedManager() = std::make_shared<IdleLocationManager>();
    return sharedManager();
}

// Replaces the pointer for later shared() calls only; code that already fetched the idle manager
// keeps it along with its subscriptions. Installing null makes the next shared() create a fresh
// idle manager.
void LocationManager::installShared(std::shared_ptr<LocationManager> manager) {
    std::lock_guard lock(sharedMutex);
    sharedManager() = std::move(manager);
}

}  // namespace tovrenna
