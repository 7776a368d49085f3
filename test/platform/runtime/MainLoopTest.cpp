#include "platform/runtime/MainLoop.h"

#include "platform/runtime/BackgroundExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {

struct MainLoopTest : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    MonotonicTime start = clock->monotonicNow();

    Duration elapsed() const { return clock->monotonicNow() - start; }
};

// What ran and what the clock read when it did.
struct Firing {
    std::string label;
    Duration at;
    bool operator==(const Firing&) const = default;
};

void PrintTo(const Firing& f, std::ostream* os) {
    *os << f.label << "@" << std::chrono::duration_cast<std::chrono::milliseconds>(f.at).count() << "ms";
}

}  // namespace

TEST_F(MainLoopTest, PostedWorkRunsInPostingOrderAfterWorkAlreadyQueued) {
    std::vector<std::string> ran;
    loop.post([&] {
        ran.push_back("a");
        loop.post([&] { ran.push_back("c"); });
    });
    loop.post([&] { ran.push_back("b"); });
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

// Delayed work runs by due time, ties in posting order, each with the clock at its own due time;
// runUntilIdle alone never moves a manual clock.
TEST_F(MainLoopTest, DelayedWorkRunsByDueTimeWithTiesInPostingOrder) {
    std::vector<Firing> ran;
    for (auto [label, delay] : {std::pair{"3s", Duration{3s}}, std::pair{"1s first", Duration{1s}},
                                std::pair{"2s", Duration{2s}}, std::pair{"1s second", Duration{1s}},
                                std::pair{"now", Duration{0s}}, std::pair{"negative", Duration{-5s}},
                                std::pair{"never", Duration::max()}}) {
        loop.postAfter(delay, [&, label = std::string(label)] { ran.push_back({label, elapsed()}); });
    }
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<Firing>{{"now", 0s}, {"negative", 0s}}));
    EXPECT_EQ(elapsed(), 0s);

    loop.advance(3s);
    EXPECT_EQ(ran, (std::vector<Firing>{{"now", 0s}, {"negative", 0s}, {"1s first", 1s}, {"1s second", 1s},
                                        {"2s", 2s}, {"3s", 3s}}));
    EXPECT_EQ(elapsed(), 3s);
    loop.advance(24h * 365 * 100);
    EXPECT_EQ(ran.size(), 6u);
}

// Timers scheduled by a timer during advance run within the same advance when they fall due in
// it; those beyond the end wait, and the clock ends exactly `by` later.
TEST_F(MainLoopTest, AdvanceRunsTimersScheduledOnTheWay) {
    std::vector<Firing> ran;
    loop.postAfter(1s, [&] {
        ran.push_back({"outer", elapsed()});
        loop.postAfter(500ms, [&] { ran.push_back({"inner", elapsed()}); });
        loop.postAfter(5s, [&] { ran.push_back({"late", elapsed()}); });
        loop.post([&] { ran.push_back({"posted", elapsed()}); });
    });
    loop.postAfter(2s, [&] { ran.push_back({"at the end", elapsed()}); });

    loop.advance(2s);
    EXPECT_EQ(ran, (std::vector<Firing>{{"outer", 1s}, {"posted", 1s}, {"inner", 1500ms}, {"at the end", 2s}}));
    EXPECT_EQ(elapsed(), 2s);

    loop.advance(10s);
    EXPECT_EQ(ran.back(), (Firing{"late", 6s}));
    EXPECT_EQ(elapsed(), 12s);
}

TEST_F(MainLoopTest, OneShotTimerHandle) {
    int fired = 0, cancelledFired = 0;
    auto kept = loop.postAfter(1s, [&] { ++fired; });
    auto cancelled = loop.postAfter(1s, [&] { ++cancelledFired; });
    loop.postAfter(1s, [&] { ++fired; });  // dropping the handle does not cancel
    EXPECT_TRUE(kept.isActive());

    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    loop.advance(1s);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(cancelledFired, 0);
    EXPECT_FALSE(kept.isActive());
    kept.cancel();  // after firing: harmless
    EXPECT_FALSE(TimerHandle{}.isActive());
}

// A repeating timer fires once per interval at exact multiples (even when one advance spans
// several), and stops when cancelled from outside or from inside its own callback.
TEST_F(MainLoopTest, RepeatingTimerFiresEachIntervalUntilCancelled) {
    struct Case {
        const char* name;
        bool cancelInsideSecondFiring;
        std::vector<Duration> expected;
    };
    for (const Case& c : {Case{"cancelled from outside after 3.5s", false, {1s, 2s, 3s}},
                          Case{"cancelled inside its second firing", true, {1s, 2s}}}) {
        SCOPED_TRACE(c.name);
        auto caseClock = std::make_shared<ManualClock>();
        MainLoop caseLoop{caseClock};
        auto begin = caseClock->monotonicNow();
        std::vector<Duration> firings;
        TimerHandle timer;
        timer = caseLoop.repeat(1s, [&] {
            firings.push_back(caseClock->monotonicNow() - begin);
            if (c.cancelInsideSecondFiring && firings.size() == 2) timer.cancel();
        });
        caseLoop.advance(3500ms);
        timer.cancel();
        EXPECT_FALSE(timer.isActive());
        caseLoop.advance(10s);
        EXPECT_EQ(firings, c.expected);
    }
    for (Duration bad : {Duration{0s}, Duration{-1s}}) EXPECT_THROW(loop.repeat(bad, [] {}), std::invalid_argument);
}

// runUntilIdle must not return while a tracked thread still owes the loop a post.
TEST_F(MainLoopTest, RunUntilIdleWaitsForTrackedBackgroundWork) {
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> results;
    bool allOnLoopThread = true;
    for (int i = 0; i < 8; ++i) {
        auto tracking = std::make_shared<ExternalWork>(loop.trackExternalWork());
        loop.background().submit([&, i, tracking] {
            int computed = i * i;
            tracking->finishWith([&, computed] {
                allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
                results.push_back(computed);
            });
        });
    }
    loop.runUntilIdle();
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
    EXPECT_TRUE(allOnLoopThread);
}

TEST_F(MainLoopTest, RunUntilIdleGivesUpOnWorkThatNeverReportsBack) {
    auto owed = loop.trackExternalWork();
    EXPECT_THROW(loop.runUntilIdle(1ms), std::runtime_error);
    owed.finish();
    loop.runUntilIdle();  // no longer waits
}

// A thread's report may be the last thing the loop waits for: the test (or the app) may destroy
// the loop as soon as it has run it, while that thread is still returning from the post. The
// thread must be done with the loop by then (a sanitizer build sees it if not).
TEST(MainLoop, ALoopMayGoAsSoonAsItHasRunAnotherThreadsReport) {
    for (int round = 0; round < 200; ++round) {
        auto loop = std::make_unique<MainLoop>(std::make_shared<ManualClock>(), 1);
        bool ran = false;
        std::thread reporter;
        {
            auto tracking = loop->trackExternalWork();
            reporter = std::thread([tracking = std::move(tracking), &ran]() mutable {
                tracking.finishWith([&ran] { ran = true; });
            });
            loop->runUntilIdle();
        }
        loop.reset();
        reporter.join();
        ASSERT_TRUE(ran);
    }
}

// Destroying the loop drops what never ran and frees what its closures captured.
TEST(MainLoop, DestructionDropsPendingWorkWithoutRunningIt) {
    auto witness = std::make_shared<int>(0);
    auto ran = std::make_shared<bool>(false);
    {
        MainLoop loop{std::make_shared<ManualClock>()};
        loop.post([witness, ran] { *ran = true; });
        loop.postAfter(1h, [witness, ran] { *ran = true; });
        loop.repeat(1s, [witness, ran] { *ran = true; });
    }
    EXPECT_FALSE(*ran);
    EXPECT_EQ(witness.use_count(), 1);
}

// run() must notice a timer added from another thread while it waits with nothing else to do.
TEST(MainLoop, RunWakesForATimerAddedFromAnotherThread) {
    MainLoop loop;  // real clock: run() waits on it
    bool fired = false;
    std::thread adder;
    loop.post([&] {
        adder = std::thread([&] {
            loop.postAfter(0ms, [&] {
                fired = true;
                loop.quit();
            });
        });
    });

    // A regression would wait forever; the watchdog turns that into a failure.
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::atomic<bool> watchdogStepped{false};
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finishedChanged.wait_for(lock, 10s, [&] { return finished; })) {
            watchdogStepped = true;
            loop.quit();
        }
    });
    loop.run();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finishedChanged.notify_all();
    watchdog.join();
    adder.join();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(watchdogStepped);
}

// A worker that has just run out of work looks for more before it sleeps, and work submitted
// meanwhile is left to it without a wake-up. Two pieces submitted together must still run side by
// side: each here waits for the other, so leaving both to the one looker would never finish.
TEST(BackgroundExecutorTest, WorkSubmittedTogetherRunsSideBySideWhileAWorkerLooksForMore) {
    BackgroundExecutor pool(2);
    std::mutex mutex;
    std::condition_variable changed;
    for (int round = 0; round < 100; ++round) {
        int arrived = 0, done = 0, met = 0;
        // A piece of work just finished, so a worker is looking for more when the pair comes.
        pool.submit([&] {
            std::lock_guard lock(mutex);
            ++done;
            changed.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return done == 1; }));
        }
        for (int i = 0; i < 2; ++i) {
            pool.submit([&] {
                std::unique_lock lock(mutex);
                ++arrived;
                changed.notify_all();
                if (changed.wait_for(lock, 10s, [&] { return arrived == 2; })) ++met;
                ++done;
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return done == 3; }));
        ASSERT_EQ(met, 2) << "round " << round << ": the two ran one after the other";
    }
}

TEST(BackgroundExecutorTest, ShutdownStopsWorkersThatAreLookingForWork) {
    BackgroundExecutor pool(3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) pool.submit([&] { ++ran; });
    pool.shutdown();  // returns: no worker keeps looking, or sleeping, past it
    const int before = ran;
    pool.submit([&] { ++ran; });  // dropped
    pool.shutdown();
    EXPECT_EQ(ran.load(), before);
}
