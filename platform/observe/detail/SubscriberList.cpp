/*
 * Keeps type-erased subscribers in registration order and calls them with a pointer to the value;
 * it also holds each thread's current ReadObserver. add() returns a handle that removes its entry,
 * and close() deactivates the entries and makes later additions return an empty handle.
 */
#include "platform/observe/detail/SubscriberList.h"

#include <algorithm>

namespace platform::observe::detail {

namespace {
thread_local ReadObserver* currentReadObserver = nullptr;
}
ReadObserver* ReadObserver::current() { return currentReadObserver; }
void ReadObserver::setCurrent(ReadObserver* observer) { currentReadObserver = observer; }

Cancellable SubscriberList::add(Callback callback, const void* initial) {
    if (closed_) return {};
    auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
    entries_.push_back(entry);
    Cancellable subscription([list = weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry)] {
        auto self = list.lock();
        auto entry = weakEntry.lock();
        if (self && entry) self->remove(entry);
    });
    // Comes after registration, so a callback that triggers a delivery during this first call
    // hears that one too.
    if (initial) entry->callback(initial);
    return subscription;
}

void SubscriberList::deliver(const void* value) {
    auto keepAlive = shared_from_this();
    // The copy keeps iteration valid while callbacks change the list: additions wait for the next
    // delivery, and removed entries are skipped by their flag.
    auto snapshot = entries_;
    for (const auto& entry : snapshot) {
        if (closed_) return;  // the owner died, and `value` with it
        if (entry->active) entry->callback(value);
    }
}

void SubscriberList::close() {
    closed_ = true;
    // Moved out first: a dying callback may own another subscription and cancel it meanwhile.
    auto dying = std::move(entries_);
    entries_.clear();
    for (auto& entry : dying) entry->active = false;
}

void SubscriberList::remove(const std::shared_ptr<Entry>& entry) {
    entry->active = false;
    std::erase(entries_, entry);
}

}  // namespace platform::observe::detail
