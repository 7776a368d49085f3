#include "platform/observe/Cancellable.h"

#include <utility>

namespace platform::observe {

Cancellable::Cancellable(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}

Cancellable::Cancellable(Cancellable&& other) noexcept : onCancel_(std::exchange(other.onCancel_, nullptr)) {}

Cancellable& Cancellable::operator=(Cancellable&& other) noexcept {
    if (this != &other) {
        cancel();
        onCancel_ = std::exchange(other.onCancel_, nullptr);
    }
    return *this;
}

Cancellable::~Cancellable() { cancel(); }

void Cancellable::cancel() {
    // Taken out first: the callback may destroy or reassign this very Cancellable.
    if (auto onCancel = std::exchange(onCancel_, nullptr)) onCancel();
}

}  // namespace platform::observe
