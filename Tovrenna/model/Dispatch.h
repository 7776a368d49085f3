#pragma once
// Runs a closure on the main loop after a delay on the loop's monotonic clock.
//
// Fire-and-forget: it returns at once and cannot be cancelled, so an `action` that may outlive
// its owner captures a weak_ptr. May be called from any thread; `action` runs on the loop thread.

#include "platform/runtime/MainLoop.h"

#include <functional>

namespace tovrenna {

// A delay that is negative or not a number runs `action` as soon as the loop is free.
void dispatchOnMainAfter(platform::runtime::MainLoop& loop, double seconds, std::function<void()> action);

}  // namespace tovrenna
