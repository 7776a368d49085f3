#pragma once
// The handle a subscription returns. Destroying it, or calling cancel(), ends the subscription;
// after that its callback never runs again. Keep it as a member of the object whose `this` the
// callback captures, so the two die together:
//
//   subscriptions_.push_back(store_->user.subscribe([this](const User& u) { ... }));
//
// Move-only. A default-constructed Cancellable holds nothing. Cancelling twice is harmless.
// Thread rule: cancel on the thread the subscription delivers on (the main loop for observables).

#include <functional>
#include <vector>

namespace platform::observe {

class Cancellable {
public:
    Cancellable() = default;
    // `onCancel` runs once, on cancel() or destruction, whichever comes first.
    explicit Cancellable(std::function<void()> onCancel);
    Cancellable(Cancellable&& other) noexcept;
    // Cancels what this one held before taking the other's.
    Cancellable& operator=(Cancellable&& other) noexcept;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable();

    void cancel();
    bool isActive() const { return static_cast<bool>(onCancel_); }

private:
    std::function<void()> onCancel_;
};

// The usual member for an owner of several subscriptions.
using CancellableBag = std::vector<Cancellable>;

}  // namespace platform::observe
