/*
 * Keeps printed lines in memory under one mutex, so lines() returns a copy that later print() or
 * clear() calls cannot change.
 */
#include "platform/cloud/CapturingConsole.h"

#include <utility>

namespace platform::cloud {

void CapturingConsole::print(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> CapturingConsole::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void CapturingConsole::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace platform::cloud
