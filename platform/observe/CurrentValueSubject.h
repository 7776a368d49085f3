#pragma once
// A subject that holds its latest value: new subscribers hear it first (unless they ask for
// changes only), then every send().
//
// Subscription, lifetime and thread rules are those of Published: main loop only; subscribers
// may cancel or subscribe during delivery; the subject may die before its Cancellables.

#include "platform/observe/Cancellable.h"
#include "platform/observe/Deliver.h"
#include "platform/observe/detail/SubscriberList.h"

#include <functional>
#include <utility>

namespace platform::observe {

template <class T>
class CurrentValueSubject : public detail::SubscriberOwner {
public:
    using value_type = T;

    explicit CurrentValueSubject(T initial) : value_(std::move(initial)) {}

    const T& value() const {
        noteRead();
        return value_;
    }
    void send(T v) {
        value_ = std::move(v);
        deliver(&value_);
    }

    [[nodiscard]] Cancellable subscribe(std::function<void(const T&)> onValue,
                                        Deliver mode = Deliver::currentValueFirst) const {
        return addSubscriber<T>(std::move(onValue), mode == Deliver::currentValueFirst ? &value_ : nullptr);
    }

private:
    T value_;
};

}  // namespace platform::observe
