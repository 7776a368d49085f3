#pragma once
// NetlinkRouteState: the machine's links, addresses and default routes as rtnetlink messages
// describe them, and the network path they make.
//
//     NetlinkRouteState state;
//     state.apply(bytes);            // one datagram from a NETLINK_ROUTE socket: dumps or events
//     NetworkPath path = state.path();
//
// The path is satisfied when an interface that is up and not the loopback has an address, and a
// default route exists (IPv4 or IPv6, main table, unicast).
//
// Messages come from the kernel, but are read defensively: a message too short for its kind, or
// an attribute that runs past its message, is skipped and counted; a length that runs past the
// datagram ends the datagram, since nothing after it can be found. Nothing here throws.
//
// A plain value; not thread-safe.

#include "platform/net/NetworkPath.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>

namespace platform::net {

class NetlinkRouteState {
public:
    // Applies every message of one datagram. Returns how many messages were skipped as malformed.
    std::size_t apply(std::span<const std::byte> datagram);

    NetworkPath path() const;
    std::size_t skippedMessages() const { return skipped_; }

private:
    struct Link {
        std::string name;
        bool up = false;
        bool loopback = false;
    };
    // (interface index, family, address bytes and prefix length)
    using AddressKey = std::tuple<int, int, std::string>;
    // (family, table, output interface, gateway bytes)
    using RouteKey = std::tuple<int, std::uint32_t, int, std::string>;

    bool applyMessage(std::uint16_t type, std::span<const std::byte> payload);

    std::map<int, Link> links_;
    std::set<AddressKey> addresses_;
    std::set<RouteKey> defaultRoutes_;
    std::size_t skipped_ = 0;
};

}  // namespace platform::net
