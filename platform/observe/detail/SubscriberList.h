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
//
// Reads can be observed: while a ReadObserver is installed on the thread (the ui host does so
// while it evaluates a window), every value() of an observable reports the observable's list, so
// the observer can subscribe to exactly what was read.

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

class SubscriberList;

// Told about each observable read on this thread while installed. Install with ReadObservation.
class ReadObserver {
public:
    virtual void observedRead(SubscriberList& list) = 0;
    static ReadObserver* current();

protected:
    ~ReadObserver() = default;
    friend class ReadObservation;
    static void setCurrent(ReadObserver* observer);
};

// Installs an observer for its own lifetime (nests: the previous one is restored).
class ReadObservation {
public:
    explicit ReadObservation(ReadObserver* observer) : previous_(ReadObserver::current()) {
        ReadObserver::setCurrent(observer);
    }
    ~ReadObservation() { ReadObserver::setCurrent(previous_); }
    ReadObservation(const ReadObservation&) = delete;
    ReadObservation& operator=(const ReadObservation&) = delete;

private:
    ReadObserver* previous_;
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
    // Called by value(): reports the read to an installed observer (a cheap check otherwise).
    void noteRead() const {
        if (auto* observer = ReadObserver::current()) observer->observedRead(list());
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
