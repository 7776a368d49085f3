#pragma once
// Named notifications: anyone posts a name (with an optional object), and every observer of that
// name hears it at once, synchronously, on the posting thread, in registration order.
//
//   auto token = center.addObserver("userDidSignOut", [this](const Notification&) { reset(); });
//   center.post("userDidSignOut");
//
// The token removes its observer when destroyed or cancelled. Observers added during a post hear
// only later posts; one removed during a post is not called afterwards, even by that post.
// The centre may die before its tokens, which then do nothing.
//
// Thread rules: adding, removing and posting are safe from any thread, and an observer runs on the
// poster's thread (hop to the main loop yourself if you touch observable state). Removal does not
// wait for a call already running on another thread.

#include "platform/observe/Cancellable.h"

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace platform::observe {

struct Notification {
    std::string name;
    std::any object;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The one process-wide centre the app uses. Tests make their own instances instead.
    static NotificationCenter& defaultCenter();

    [[nodiscard]] Cancellable addObserver(std::string name, std::function<void(const Notification&)> fn);
    void post(std::string name, std::any object = {});

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::observe
