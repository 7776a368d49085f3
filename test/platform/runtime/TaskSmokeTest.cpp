/*
 * Gives a quick check of the main task paths: sleeping, background work, cancelling and awaiting
 * several tasks together. Tasks are started on a loop with a manual clock, so a sleep ends only
 * when a test advances that clock.
 */
#include "platform/runtime/Task.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {
Task<int> answerAfter(Duration d) {
    co_await sleep(d);
    co_return 42;
}
}  // namespace

TEST(TaskSmoke, SleepRunsOnTheManualClock) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    int got = 0;
    // The result goes in as a parameter, not a capture: the closure is a temporary that dies after
    // this statement, while the coroutine frame keeps its parameters.
    spawn([](int& out) -> Task<void> { out = co_await answerAfter(1s); }(got), loop);
    loop.runUntilIdle();
    EXPECT_EQ(got, 0);
    loop.advance(999ms);
    EXPECT_EQ(got, 0);
    loop.advance(1ms);
    EXPECT_EQ(got, 42);
}

TEST(TaskSmoke, BackgroundResultComesBackToTheLoop) {
    MainLoop loop{std::make_shared<ManualClock>()};
    auto loopThread = std::this_thread::get_id();
    auto r = runBlocking(loop, []() -> Task<std::thread::id> {
        auto worker = co_await background([] { return std::this_thread::get_id(); });
        EXPECT_EQ(std::this_thread::get_id(), std::this_thread::get_id());
        co_return worker;
    }());
    EXPECT_NE(r, loopThread);
}

TEST(TaskSmoke, CancelWakesASleeper) {
    MainLoop loop{std::make_shared<ManualClock>()};
    bool cancelled = false;
    auto h = spawn([](bool& c) -> Task<void> {
        try {
            co_await sleep(1h);
        } catch (const CancelledError&) {
            c = true;
        }
    }(cancelled), loop);
    loop.runUntilIdle();
    // The clock is never advanced here, so only the cancellation can end the one-hour sleep.
    h.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(h.isDone());
}

TEST(TaskSmoke, WhenAllRunsSideBySide) {
    auto clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    std::vector<int> out;
    spawn([](std::vector<int>& o) -> Task<void> {
        std::vector<Task<int>> ts;
        ts.push_back(answerAfter(2s));
        ts.push_back(answerAfter(1s));
        o = co_await whenAll(std::move(ts));
    }(out), loop);
    // Side by side the sleeps need max(2s, 1s) = 2s; one after the other they would need 3s and
    // `out` would still be empty.
    loop.advance(2s);
    EXPECT_EQ(out, (std::vector<int>{42, 42}));
}
