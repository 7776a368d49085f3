#pragma once
// PathMonitor: watches the device's network path and reports every change.
//
//     auto monitor = NetlinkPathMonitor::open(loop);            // the machine's interfaces
//     monitor->start([](const NetworkPath& path) { ... });       // on the loop, on each change
//     NetworkPath now = monitor->currentPath();
//
// Implementations: NetlinkPathMonitor (the machine, over rtnetlink) and ManualPathMonitor
// (tests set the path themselves).
//
// Thread rules: start, cancel and currentPath on the loop thread; the update handler runs there.
// After cancel() the handler is never called again.

#include "platform/net/NetworkPath.h"

#include <functional>

namespace platform::net {

class PathMonitor {
public:
    using UpdateHandler = std::function<void(const NetworkPath&)>;

    virtual ~PathMonitor() = default;

    virtual NetworkPath currentPath() const = 0;
    // Calls `onUpdate` with each later path that differs from the one before.
    virtual void start(UpdateHandler onUpdate) = 0;
    virtual void cancel() = 0;
};

// A monitor whose path the test sets: set() reports at once (synchronously) when started.
class ManualPathMonitor final : public PathMonitor {
public:
    explicit ManualPathMonitor(NetworkPath initial = {}) : path_(std::move(initial)) {}

    NetworkPath currentPath() const override { return path_; }
    void start(UpdateHandler onUpdate) override { handler_ = std::move(onUpdate); }
    void cancel() override { handler_ = nullptr; }

    void set(NetworkPath path) {
        const bool changed = !(path == path_);
        path_ = std::move(path);
        if (changed && handler_) handler_(path_);
    }
    bool isStarted() const { return static_cast<bool>(handler_); }

    static NetworkPath satisfied() { return {PathStatus::satisfied, {"eth0"}}; }
    static NetworkPath unsatisfied() { return {PathStatus::unsatisfied, {}}; }

private:
    NetworkPath path_;
    UpdateHandler handler_;
};

}  // namespace platform::net
