#pragma once
// A subject without a value: each send() reaches the subscribers of that moment, and nothing is
// replayed to later ones. PassthroughSubject<void> carries bare events (`send()`).
//
// Subscription, lifetime and thread rules are those of Published: main loop only; subscribers
// may cancel or subscribe during delivery; the subject may die before its Cancellables.

#include "platform/observe/Cancellable.h"
#include "platform/observe/detail/SubscriberList.h"

#include <functional>
#include <utility>

namespace platform::observe {

template <class T>
class PassthroughSubject : public detail::SubscriberOwner {
public:
    using value_type = T;

    PassthroughSubject() = default;

    void send(const T& value) { deliver(&value); }

    [[nodiscard]] Cancellable subscribe(std::function<void(const T&)> onValue) const {
        return addSubscriber<T>(std::move(onValue), nullptr);
    }
};

template <>
class PassthroughSubject<void> : public detail::SubscriberOwner {
public:
    using value_type = void;

    PassthroughSubject() = default;

    void send() { deliver(nullptr); }

    [[nodiscard]] Cancellable subscribe(std::function<void()> onEvent) const {
        return addSignalSubscriber(std::move(onEvent));
    }
};

}  // namespace platform::observe
