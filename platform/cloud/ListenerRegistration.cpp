#include "platform/cloud/ListenerRegistration.h"

#include <utility>

namespace platform::cloud {

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
    if (this != &other) {
        remove();
        remover_ = std::exchange(other.remover_, nullptr);
    }
    return *this;
}

void ListenerRegistration::remove() {
    // Cleared before the call, so a remover that ends up destroying this handle cannot recurse.
    if (auto remover = std::exchange(remover_, nullptr)) remover();
}

}  // namespace platform::cloud
