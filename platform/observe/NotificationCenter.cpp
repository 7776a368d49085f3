/*
 * Delivers named notifications synchronously to the observers registered under that name. The
 * observer lists sit in shared state behind one mutex; post() copies a list and calls out without
 * the lock, while a token reaches the state through weak pointers to deactivate and unlist its
 * observer.
 */
#include "platform/observe/NotificationCenter.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace platform::observe {

namespace {
struct Observer {
    std::function<void(const Notification&)> fn;
    bool active = true;  // guarded by State::mutex
};
}  // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    std::map<std::string, std::vector<std::shared_ptr<Observer>>, std::less<>> observers;
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Cancellable NotificationCenter::addObserver(std::string name, std::function<void(const Notification&)> fn) {
    auto observer = std::make_shared<Observer>(Observer{std::move(fn)});
    {
        std::lock_guard lock(state_->mutex);
        state_->observers[name].push_back(observer);
    }
    // Weak pointers let the token outlive the centre, and keep it from prolonging the observer's
    // life.
    return Cancellable([weakState = std::weak_ptr<State>(state_), weakObserver = std::weak_ptr<Observer>(observer),
                        name = std::move(name)] {
        auto state = weakState.lock();
        auto observer = weakObserver.lock();
        if (!state || !observer) return;
        std::lock_guard lock(state->mutex);
        // The flag reaches posts already walking a snapshot, which erasing from the list cannot.
        observer->active = false;
        if (auto it = state->observers.find(name); it != state->observers.end()) {
            std::erase(it->second, observer);
            // Dropping the emptied entry keeps the map from growing with names no one observes.
            if (it->second.empty()) state->observers.erase(it);
        }
    });
}

void NotificationCenter::post(std::string name, std::any object) {
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->observers.find(name);
        if (it == state_->observers.end()) return;
        snapshot = it->second;
    }
    const Notification notification{std::move(name), std::move(object)};
    // Keeps the state alive should an observer destroy the centre while we deliver.
    auto state = state_;
    for (const auto& observer : snapshot) {
        {
            std::lock_guard lock(state->mutex);
            if (!observer->active) continue;
        }
        // Called without the lock, so an observer may add, cancel or post; if A, registered before
        // B, cancels B here, this same post skips B.
        observer->fn(notification);
    }
}

}  // namespace platform::observe
