#pragma once
// NetlinkPathMonitor: the machine's network path, from the kernel's routing socket.
//
//     auto monitor = NetlinkPathMonitor::open(loop);   // reads links, addresses, routes now
//     monitor->start([](const NetworkPath& p) { ... });
//
// At open it dumps the links, addresses and routes, so currentPath() is right at once; then a
// thread of its own reads the kernel's change events and posts each new path to the loop. Only
// datagrams from the kernel itself (port 0) are read; malformed messages are skipped (see
// NetlinkRouteState). When the socket fails the monitor reports what it last knew and stops
// listening, with one line on stderr.
//
// Thread rules: open, start, cancel and currentPath on the loop thread; the handler runs there.
// Destroying the monitor (or cancel) stops its thread before returning.

#include "platform/net/PathMonitor.h"
#include "platform/runtime/MainLoop.h"

#include <memory>

namespace platform::net {

class NetlinkPathMonitor final : public PathMonitor {
public:
    // Throws std::system_error when the routing socket cannot be opened.
    static std::shared_ptr<NetlinkPathMonitor> open(runtime::MainLoop& loop);
    ~NetlinkPathMonitor() override;

    NetworkPath currentPath() const override;
    void start(UpdateHandler onUpdate) override;
    void cancel() override;

    struct Impl;

private:
    explicit NetlinkPathMonitor(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net
