#include "Tovrenna/account/LocationManager.h"

#include <mutex>

namespace tovrenna {

namespace {

class IdleLocationManager final : public LocationManager {
public:
    void startLocationUpdates() override {}
    platform::runtime::Task<std::optional<Placemark>> reverseGeocodeLastLocation() override { return none(); }

private:
    static platform::runtime::Task<std::optional<Placemark>> none() { co_return std::nullopt; }
};

std::mutex sharedMutex;
std::shared_ptr<LocationManager>& sharedManager() {
    static std::shared_ptr<LocationManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedManager()) sharedManager() = std::make_shared<IdleLocationManager>();
    return sharedManager();
}

void LocationManager::installShared(std::shared_ptr<LocationManager> manager) {
    std::lock_guard lock(sharedMutex);
    sharedManager() = std::move(manager);
}

}  // namespace tovrenna
