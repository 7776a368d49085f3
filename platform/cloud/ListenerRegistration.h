#pragma once
// ListenerRegistration: the handle of a snapshot listener. Removing it (or destroying it) stops
// the listener: after remove() returns, its callback is not called again, not even for snapshots
// already on their way to the main loop.
//
//     registration_ = store->listen("EmotionsList", "EmotionsListDocument",
//                                   [this](const DocumentSnapshot* s, const CloudError* e) { ... });
//
// Move-only. Use on the main loop thread. A registration may outlive its store (removing it then
// does nothing).

#include <functional>

namespace platform::cloud {

class [[nodiscard]] ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::function<void()> remover) : remover_(std::move(remover)) {}
    ListenerRegistration(ListenerRegistration&& other) noexcept : remover_(std::move(other.remover_)) {
        other.remover_ = nullptr;
    }
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration() { remove(); }

    // Stops the listener. A second call does nothing.
    void remove();
    bool isActive() const { return static_cast<bool>(remover_); }

private:
    std::function<void()> remover_;
};

}  // namespace platform::cloud
