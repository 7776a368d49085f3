#pragma once
// Reachability: the device's network path, watched by a path monitor and offered to screens as
// an observable value and as a publisher that hands a new subscriber the current path first.
//
//     auto reachability = Reachability::create(NetlinkPathMonitor::open(loop));
//     auto sub = reachability->publisher([](const net::NetworkPath& p) {
//         if (!p.isSatisfied()) showNoInternetToast();
//     });
//
// The app makes one shared instance at start (`installShared`); tests make their own over a
// ManualPathMonitor. The monitor is started at creation and cancelled when the instance goes;
// its updates reach the instance weakly, so the monitor never keeps it alive.
//
// Main loop only.

#include "platform/net/PathMonitor.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"

#include <functional>
#include <memory>

namespace tovrenna {

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> create(std::shared_ptr<platform::net::PathMonitor> monitor);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The shared instance, or null before installShared.
    static std::shared_ptr<Reachability> shared();
    static void installShared(std::shared_ptr<Reachability> reachability);

    // The latest path the monitor reported; set at creation from the monitor's current path.
    platform::observe::Published<platform::net::NetworkPath> currentPath;

    // Delivers the current path at once, then every change.
    [[nodiscard]] platform::observe::Cancellable publisher(std::function<void(const platform::net::NetworkPath&)> onPath) const;

private:
    explicit Reachability(std::shared_ptr<platform::net::PathMonitor> monitor);
    std::shared_ptr<platform::net::PathMonitor> monitor_;
};

}  // namespace tovrenna
