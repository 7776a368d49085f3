#pragma once
// The subscriber list behind Published, CurrentValueSubject and PassthroughSubject.
//
// Subscribers are called in subscription order. A delivery works on a snapshot, so a subscriber
// may cancel itself or others, or add subscribers, while it runs: a cancelled one is not called
// again, even later in the same delivery, and one added during a delivery first hears the next.
// The owning observable closes the list as it dies; that ends a delivery under way and turns
// outstanding Cancellables into no-ops.
//
// Values travel type-erased as `const void*`; SubscriberOwner's typed wrappers are the only
// code that casts them back. Thread rule: one thread (the main loop).

#include "platform/observe/Cancellable.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::observe::detail {

class SubscriberList : public std::enable_shared_from_this<SubscriberList> {
public:
    using Callback = std::function<void(const void*)>;

    // When `initial` is given, the new subscriber alone receives it at once.
    Cancellable add(Callback callback, const void* initial);
    void deliver(const void* value);
    void close();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Callback callback;
        bool active = true;
    };
    void remove(const std::shared_ptr<Entry>& entry);

    std::vector<std::shared_ptr<Entry>> entries_;
    bool closed_ = false;
};

// Base of the observables: owns the list (made on first subscription) and closes it on
// destruction. Moving an observable carries its subscribers along.
class SubscriberOwner {
protected:
    SubscriberOwner() = default;
    SubscriberOwner(SubscriberOwner&&) noexcept = default;
    SubscriberOwner& operator=(SubscriberOwner&& other) noexcept {
        if (this != &other) {
            close();
            list_ = std::move(other.list_);
        }
        return *this;
    }
    SubscriberOwner(const SubscriberOwner&) = delete;
    SubscriberOwner& operator=(const SubscriberOwner&) = delete;
    ~SubscriberOwner() { close(); }

    template <class T, class F>
    Cancellable addSubscriber(F onValue, const T* initial) const {
        return list().add([onValue = std::move(onValue)](const void* v) { onValue(*static_cast<const T*>(v)); },
                          initial);
    }
    template <class F>
    Cancellable addSignalSubscriber(F onSignal) const {
        return list().add([onSignal = std::move(onSignal)](const void*) { onSignal(); }, nullptr);
    }
    void deliver(const void* value) const {
        if (auto list = list_) list->deliver(value);
    }

public:
    std::size_t subscriberCount() const { return list_ ? list_->size() : 0; }

private:
    SubscriberList& list() const {
        if (!list_) list_ = std::make_shared<SubscriberList>();
        return *list_;
    }
    void close() {
        if (list_) list_->close();
    }

    mutable std::shared_ptr<SubscriberList> list_;
};

}  // namespace platform::observe::detail
