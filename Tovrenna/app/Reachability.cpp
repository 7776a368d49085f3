/*
 * Forwards a path monitor's updates into an observable value and guards one process-wide instance
 * with a mutex. create() must be used, as it is what starts the monitor.
 */
#include "Tovrenna/app/Reachability.h"

#include <mutex>

namespace tovrenna {

namespace net = platform::net;

namespace {
std::mutex sharedMutex;
std::shared_ptr<Reachability>& sharedInstance() {
    static std::shared_ptr<Reachability> instance;
    return instance;
}
}  // namespace

std::shared_ptr<Reachability> Reachability::create(std::shared_ptr<net::PathMonitor> monitor) {
    std::shared_ptr<Reachability> self(new Reachability(std::move(monitor)));
    // Started only once a shared_ptr owns the object, since the weak pointer needs an owner. An
    // update arriving after destruction finds no instance and is dropped.
    self->monitor_->start([weak = std::weak_ptr<Reachability>(self)](const net::NetworkPath& path) {
        if (auto me = weak.lock()) me->currentPath.set(path);
    });
    return self;
}

// currentPath is declared before monitor_, so it reads the monitor before the pointer is moved
// away.
Reachability::Reachability(std::shared_ptr<net::PathMonitor> monitor)
    : currentPath(monitor->currentPath()), monitor_(std::move(monitor)) {}

Reachability::~Reachability() { monitor_->cancel(); }

std::shared_ptr<Reachability> Reachability::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedInstance();
}

void Reachability::installShared(std::shared_ptr<Reachability> reachability) {
    std::lock_guard lock(sharedMutex);
    sharedInstance() = std::move(reachability);
}

platform::observe::Cancellable Reachability::publisher(std::function<void(const net::NetworkPath&)> onPath) const {
    return currentPath.subscribe(std::move(onPath), platform::observe::Deliver::currentValueFirst);
}

}  // namespace tovrenna
