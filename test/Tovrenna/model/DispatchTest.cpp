#include "Tovrenna/model/Dispatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::runtime;
using namespace std::chrono_literals;

// The action runs once, on the loop, when the delay has passed on the loop's clock; odd delays
// run it at once instead of never.
TEST(DispatchOnMainAfter, RunsOnceOnTheLoopAfterTheDelay) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    const auto start = clock->monotonicNow();
    std::vector<std::pair<std::string, Duration>> ran;
    auto record = [&](std::string what) {
        return [&, what] { ran.emplace_back(what, clock->monotonicNow() - start); };
    };

    tovrenna::dispatchOnMainAfter(loop, 1.5, record("one and a half"));
    std::thread other([&] { tovrenna::dispatchOnMainAfter(loop, 0.25, record("from another thread")); });
    other.join();
    tovrenna::dispatchOnMainAfter(loop, -3, record("negative"));
    tovrenna::dispatchOnMainAfter(loop, std::numeric_limits<double>::quiet_NaN(), record("nan"));
    tovrenna::dispatchOnMainAfter(loop, std::numeric_limits<double>::infinity(), record("forever"));
    EXPECT_TRUE(ran.empty());  // returns at once

    loop.advance(1499ms);
    loop.advance(1ms);
    loop.advance(1h);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, Duration>>{
                       {"negative", 0s}, {"nan", 0s}, {"from another thread", 250ms}, {"one and a half", 1500ms}}));
}
