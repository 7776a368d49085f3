#include "Tovrenna/model/Dispatch.h"

#include <chrono>
#include <cmath>

namespace tovrenna {

void dispatchOnMainAfter(platform::runtime::MainLoop& loop, double seconds, std::function<void()> action) {
    using Seconds = std::chrono::duration<double>;
    // Converting a NaN or out-of-range double to integer ticks is undefined, so clamp first.
    constexpr double longest = 100.0 * 365 * 24 * 3600;
    if (!(seconds > 0)) seconds = 0;
    seconds = std::fmin(seconds, longest);
    auto delay = std::chrono::duration_cast<platform::Duration>(Seconds{seconds});
    loop.postAfter(delay, std::move(action));
}

}  // namespace tovrenna
