#pragma once
// An observable property: a current value, the stream of its changes and a change counter.
//
//   observe::Published<bool> isSaving{false};
//   auto sub = model->isSaving.subscribe([](bool saving) { ... });   // keep `sub`
//   isSaving.set(true);                                              // sub hears true
//
// Reading value() while a window is evaluated subscribes that window to the value (see
// detail::ReadObserver): a later change evaluates it again.
//
// Every set() or modify() is one change: it bumps changeCount() and then notifies each subscriber
// synchronously with the new value, whether or not the value differs. Tests use changeCount() to
// assert "exactly one observable change".
//
// Subscribers may cancel themselves or others, or subscribe, while being notified (see
// detail::SubscriberList). The Published may die before its Cancellables, which then do nothing;
// if it dies during a notification, the remaining subscribers are skipped.
//
// Thread rule: main loop only, like all observable state. Background work posts its result back.

#include "platform/observe/Cancellable.h"
#include "platform/observe/Deliver.h"
#include "platform/observe/detail/SubscriberList.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace platform::observe {

template <class T>
class Published : public detail::SubscriberOwner {
public:
    using value_type = T;

    Published() : value_() {}
    explicit Published(T initial) : value_(std::move(initial)) {}

    const T& value() const {
        noteRead();
        return value_;
    }
    const T& operator()() const { return value(); }

    void set(T v) {
        value_ = std::move(v);
        changed();
    }
    // Edits the value in place (`items.modify([](auto& v) { v.push_back(x); })`): one change.
    template <class F>
    void modify(F&& f) {
        std::forward<F>(f)(value_);
        changed();
    }

    std::uint64_t changeCount() const { return changeCount_; }

    [[nodiscard]] Cancellable subscribe(std::function<void(const T&)> onValue,
                                        Deliver mode = Deliver::changesOnly) const {
        return addSubscriber<T>(std::move(onValue), mode == Deliver::currentValueFirst ? &value_ : nullptr);
    }

private:
    void changed() {
        ++changeCount_;
        deliver(&value_);
    }

    T value_;
    std::uint64_t changeCount_ = 0;
};

}  // namespace platform::observe
