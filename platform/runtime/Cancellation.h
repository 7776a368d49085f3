#pragma once
// Cooperative cancellation. A CancellationSource cancels; the tokens it hands out are checked by
// tasks at their awaits (sleep, suspendUntil) or explicitly (`throwIfCancelled`).
//
// Thread rule: cancel, register and unregister on the main loop thread. A registration's
// destructor guarantees its callback will not run afterwards.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace platform::runtime {

struct CancelledError : std::runtime_error {
    CancelledError() : std::runtime_error("the task was cancelled") {}
};

namespace detail {
struct CancelState {
    bool cancelled = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};
}  // namespace detail

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    CancellationRegistration(CancellationRegistration&& o) noexcept
        : state_(std::move(o.state_)), id_(o.id_) {
        o.state_.reset();
    }
    CancellationRegistration& operator=(CancellationRegistration&& o) noexcept {
        if (this != &o) {
            reset();
            state_ = std::move(o.state_);
            id_ = o.id_;
            o.state_.reset();
        }
        return *this;
    }
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { reset(); }

    void reset() {
        if (auto s = state_.lock()) s->callbacks.erase(id_);
        state_.reset();
    }

private:
    std::weak_ptr<detail::CancelState> state_;
    std::uint64_t id_ = 0;
};

class CancellationToken {
public:
    // A token that can never be cancelled.
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

    bool canBeCancelled() const { return state_ != nullptr; }
    bool isCancelled() const { return state_ && state_->cancelled; }
    void throwIfCancelled() const {
        if (isCancelled()) throw CancelledError();
    }
    // Runs `callback` when cancellation is requested; at once if it already was.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const {
        if (!state_) return {};
        if (state_->cancelled) {
            callback();
            return {};
        }
        auto id = state_->nextId++;
        state_->callbacks.emplace(id, std::move(callback));
        return CancellationRegistration(state_, id);
    }

private:
    std::shared_ptr<detail::CancelState> state_;
};

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<detail::CancelState>()) {}

    CancellationToken token() const { return CancellationToken(state_); }
    bool isCancelled() const { return state_->cancelled; }
    void cancel() {
        if (state_->cancelled) return;
        state_->cancelled = true;
        // Callbacks may unregister others (or themselves) while we run them.
        while (!state_->callbacks.empty()) {
            auto node = state_->callbacks.extract(state_->callbacks.begin());
            node.mapped()();
        }
    }

private:
    std::shared_ptr<detail::CancelState> state_;
};

}  // namespace platform::runtime
