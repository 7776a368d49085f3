#pragma once
// NetworkPath: what the device's network looks like right now, as a path monitor reports it.
//
// Plain values; safe to copy between threads.

#include <string>
#include <vector>

namespace platform::net {

enum class PathStatus {
    satisfied,           // an interface is up with an address, and there is a default route
    unsatisfied,         // no usable route out of the device
    requiresConnection,  // kept for callers that tell the three apart; the monitor never reports it
};

struct NetworkPath {
    PathStatus status = PathStatus::unsatisfied;
    // The names of the up, non-loopback interfaces that have an address, in index order.
    std::vector<std::string> interfaces;

    bool isSatisfied() const { return status == PathStatus::satisfied; }
    bool operator==(const NetworkPath&) const = default;
};

}  // namespace platform::net
