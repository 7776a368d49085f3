/*
 * Pins down how coroutine tasks start, pass on results and errors, get cancelled and are cleaned
 * up. Spawned tasks run at once up to their first suspension, then continue on the loop, which the
 * tests drive with advance, runUntilIdle or runBlocking. The manual clock moves only through
 * advance, so due times can be checked exactly. Tasks report through references to the tests'
 * locals, which must outlive the tasks that write to them.
 */
#include "platform/runtime/Task.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace platform;
using namespace platform::runtime;
using namespace std::chrono_literals;

namespace {

struct TaskTest : ::testing::Test {
    // The clock is declared before the loop because members are initialized in declaration order
    // and the loop is built from it. The tests keep this pointer to read the time that the loop
    // moves.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};
    MonotonicTime start = clock->monotonicNow();

    Duration elapsed() const { return clock->monotonicNow() - start; }
};

Task<int> valueAfter(Duration delay, int value) {
    co_await sleep(delay);
    co_return value;
}

// The message is taken by value so that the coroutine frame owns it across the sleep; a reference
// to a temporary string would dangle by the time of the throw.
Task<int> failAfter(Duration delay, std::string message) {
    co_await sleep(delay);
    throw std::runtime_error(message);
    co_return 0;
}

// Records how a task that sleeps ended: normally, or with CancelledError.
Task<void> sleepRecording(Duration delay, std::optional<std::string>& outcome) {
    try {
        co_await sleep(delay);
        outcome = "slept";
    } catch (const CancelledError&) {
        outcome = "cancelled";
    }
}

// Keeps `witness` alive in its frame for as long as it waits.
Task<void> holdWhileSleeping(std::shared_ptr<int> witness, Duration delay) {
    co_await sleep(delay);
    ++*witness;
}

// Turns the outcome of a call into text that can be compared. A call that throws nothing yields
// "no error", so a missing exception shows up as a readable mismatch.
std::string errorMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// ---- Starting, results and errors ----

TEST_F(TaskTest, SpawnRunsTheTaskUntilItsFirstSuspensionThenOnTheLoopClock) {
    std::optional<std::string> outcome;
    // The one-second sleep is already pending when spawn returns, so it is due at exactly 999ms +
    // 1ms.
    auto handle = spawn(sleepRecording(1s, outcome), loop);
    EXPECT_FALSE(handle.isDone());
    loop.advance(999ms);
    EXPECT_FALSE(outcome);
    loop.advance(1ms);
    EXPECT_EQ(outcome, "slept");
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.error());
}

TEST_F(TaskTest, ValuesAndErrorsCrossEveryAwait) {
    // Two levels of tasks between the error and the awaiter; the error is raised on a worker
    // thread and must surface on the loop at the outer co_await.
    auto inner = [](bool fail) -> Task<int> {
        // The flag is copied into the work because that closure runs on a worker thread, apart
        // from this coroutine's frame.
        co_return co_await background([fail] {
            if (fail) throw std::runtime_error("disk unreadable");
            return 7;
        });
    };
    // The inner task is moved into the outer frame, which owns it while waiting. On success the
    // value is 1 + 7 = 8; on error the addition is skipped and the exception passes straight
    // through.
    auto outer = [](Task<int> t) -> Task<int> { co_return 1 + co_await std::move(t); };
    EXPECT_EQ(runBlocking(loop, outer(inner(false))), 8);
    EXPECT_EQ(errorMessage([&] { runBlocking(loop, outer(inner(true))); }), "disk unreadable");
}

TEST_F(TaskTest, AwaitingAnEmptyTaskThrows) {
    auto awaitIt = [](Task<int> t) -> Task<int> { co_return co_await std::move(t); };
    // A default-constructed Task has no coroutine to resume, so awaiting it must give an error of
    // its own instead of waiting for a result that cannot come.
    EXPECT_THROW(runBlocking(loop, awaitIt(Task<int>{})), EmptyTaskError);
}

TEST_F(TaskTest, BackgroundWorkRunsOffTheLoopAndResumesOnIt) {
    const auto loopThread = std::this_thread::get_id();
    auto task = []() -> Task<std::pair<std::thread::id, std::thread::id>> {
        auto worker = co_await background([] { return std::this_thread::get_id(); });
        // The second id is read after the co_await, so it names the thread on which the coroutine
        // was resumed.
        co_return std::pair{worker, std::this_thread::get_id()};
    };
    auto [worker, resumedOn] = runBlocking(loop, task());
    EXPECT_NE(worker, loopThread);
    EXPECT_EQ(resumedOn, loopThread);
}

// ---- Cancellation ----

TEST_F(TaskTest, CancelWakesASleeperAtOnceAndItsTimerNeverFires) {
    std::optional<std::string> outcome;
    auto handle = spawn(sleepRecording(1h, outcome), loop);
    // Spawn has already run the task into its sleep, so this cancels a waiting task, not one that
    // has yet to start.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(handle.error());  // a cancellation is not an error
    EXPECT_EQ(elapsed(), 0s);
    // This goes past the original due time of 1h to show that nothing from the abandoned sleep
    // changes the outcome.
    loop.advance(2h);
    EXPECT_EQ(outcome, "cancelled");
}

// A task cancelled while busy elsewhere meets the cancellation at its next await: sleep throws
// without waiting, and suspendUntil never calls its start.
TEST_F(TaskTest, AwaitsAfterCancellationThrowAtOnce) {
    auto busyThenSleep = [](std::optional<std::string>& outcome, bool& started) -> Task<void> {
        // This await stands outside the try blocks. If it threw on cancellation, the task would
        // end here and the outcome would stay empty, so the expected text also shows that
        // background work already under way is waited for and completes normally.
        co_await background([] {});
        try {
            co_await sleep(1h);
        } catch (const CancelledError&) {
            outcome = "sleep cancelled";
        }
        // Catching CancelledError once does not clear the cancellation; the next await meets it
        // again.
        try {
            co_await suspendUntil<int>([&started](Resolver<int> r) {
                started = true;
                r.resolve(1);
            });
        } catch (const CancelledError&) {
            *outcome += ", suspendUntil cancelled";
        }
    };
    std::optional<std::string> outcome;
    bool started = false;
    auto handle = spawn(busyThenSleep(outcome, started), loop);
    handle.cancel();  // while the background work runs
    loop.runUntilIdle();
    EXPECT_EQ(outcome, "sleep cancelled, suspendUntil cancelled");
    EXPECT_FALSE(started);
    EXPECT_EQ(elapsed(), 0s);
}

// The token reaches tasks awaited inside the spawned one.
TEST_F(TaskTest, CurrentCancellationIsTheSpawnedTasksToken) {
    auto readToken = []() -> Task<CancellationToken> { co_return co_await currentCancellation(); };
    auto outer = [](Task<CancellationToken> inner, std::optional<CancellationToken>& out) -> Task<void> {
        // Nothing suspends for long before this assignment, so the token is there as soon as spawn
        // returns, without running the loop. The sleep then keeps the task alive to be cancelled.
        out = co_await std::move(inner);
        co_await sleep(1h);
    };
    std::optional<CancellationToken> token;
    auto handle = spawn(outer(readToken(), token), loop);
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->canBeCancelled());
    EXPECT_FALSE(token->isCancelled());
    EXPECT_NO_THROW(token->throwIfCancelled());
    handle.cancel();
    // The copy taken before the cancel sees it immediately: tokens share the task's state and need
    // no turn of the loop to be updated.
    EXPECT_TRUE(token->isCancelled());
    EXPECT_THROW(token->throwIfCancelled(), CancelledError);
    // A default token belongs to no task, so nothing can cancel it.
    EXPECT_FALSE(CancellationToken{}.canBeCancelled());
}

// ---- suspendUntil and Resolver ----

namespace {
// Suspends until the test settles the resolver from outside. The copy in `keep` holds the promise
// open after the start function returns; without it the last resolver would be dropped and the
// await would fail. The cancel handler writes to the counter later, so both references must
// outlive the task.
template <class T>
Task<T> awaitResolver(std::optional<Resolver<T>>& keep, int& cancelHandlerRuns) {
    co_return co_await suspendUntil<T>([&](Resolver<T> r) {
        r.setCancelHandler([&cancelHandlerRuns] { ++cancelHandlerRuns; });
        keep = r;
    });
}
}  // namespace

TEST_F(TaskTest, CancellingSuspendUntilRunsTheCancelHandlerAndIgnoresALateResult) {
    std::optional<Resolver<int>> resolver;
    int cancelHandlerRuns = 0;
    std::optional<std::string> outcome;
    auto wrap = [](Task<int> t, std::optional<std::string>& out) -> Task<void> {
        try {
            out = std::to_string(co_await std::move(t));
        } catch (const CancelledError&) {
            out = "cancelled";
        }
    };
    auto handle = spawn(wrap(awaitResolver(resolver, cancelHandlerRuns), outcome), loop);
    ASSERT_TRUE(resolver);
    EXPECT_FALSE(resolver->isSettled());
    // The second cancel must change nothing: the handler count below stays at 1.
    handle.cancel();
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(cancelHandlerRuns, 1);
    // Cancellation settles the resolver, which is why the late value 5 has nowhere to go.
    EXPECT_TRUE(resolver->isSettled());
    resolver->resolve(5);  // too late: ignored
    loop.runUntilIdle();
    EXPECT_EQ(outcome, "cancelled");
}

TEST_F(TaskTest, ResolvedTaskDoesNotRunTheCancelHandler) {
    std::optional<Resolver<int>> resolver;
    int cancelHandlerRuns = 0;
    std::optional<int> result;
    auto wrap = [](Task<int> t, std::optional<int>& out) -> Task<void> { out = co_await std::move(t); };
    auto handle = spawn(wrap(awaitResolver(resolver, cancelHandlerRuns), result), loop);
    resolver->resolve(5);
    resolver->resolve(6);  // only the first result counts
    handle.cancel();       // the result is already on its way
    loop.runUntilIdle();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(cancelHandlerRuns, 0);
}

TEST_F(TaskTest, ResolverWorksFromAnotherThread) {
    std::thread worker;
    auto task = [](MainLoop& loop, std::thread& worker) -> Task<std::thread::id> {
        co_return co_await suspendUntil<std::thread::id>([&](Resolver<std::thread::id> r) {
            // The closure owns the external work, so the loop does not count as idle until the
            // thread lets go of it. Without that, runBlocking could find nothing left to run
            // before the thread resolves, and fail as it does for a stuck task.
            worker = std::thread([r, owed = std::make_shared<ExternalWork>(loop.trackExternalWork())] {
                r.resolve(std::this_thread::get_id());
            });
        });
    };
    auto resolvedOn = runBlocking(loop, task(loop, worker));
    // The ids are compared before the join, because a joined std::thread no longer reports the id
    // it had.
    EXPECT_EQ(resolvedOn, worker.get_id());
    worker.join();
}

// However the last copy of a resolver goes away unresolved, the awaiter gets BrokenPromiseError.
TEST_F(TaskTest, DroppedResolverBreaksThePromise) {
    // The start function takes the resolver by value and lets it go on return, so the promise
    // breaks before anything has resolved it.
    auto droppedAtOnce = []() -> Task<void> { co_await suspendUntil<void>([](Resolver<void>) {}); };
    auto droppedOnAnotherThread = [](MainLoop& loop, std::thread& worker) -> Task<int> {
        co_return co_await suspendUntil<int>([&](Resolver<int> r) {
            // The optional lets the worker destroy its copy at a definite point. The start
            // function's own copy goes away on the loop thread, so the last one may die on either
            // thread.
            worker = std::thread([r = std::optional(r), owed = std::make_shared<ExternalWork>(loop.trackExternalWork())]() mutable {
                r.reset();
            });
        });
    };
    EXPECT_THROW(runBlocking(loop, droppedAtOnce()), BrokenPromiseError);
    std::thread worker;
    EXPECT_THROW(runBlocking(loop, droppedOnAnotherThread(loop, worker)), BrokenPromiseError);
    worker.join();
}

TEST_F(TaskTest, SuspendUntilRethrowsRejectionsAndStartErrors) {
    auto rejected = []() -> Task<void> {
        // The rejection comes while the start function is still running, before it has returned to
        // the await; it must reach the awaiter all the same.
        co_await suspendUntil<void>(
            [](Resolver<void> r) { r.reject(std::make_exception_ptr(std::runtime_error("denied"))); });
    };
    auto startThrows = []() -> Task<int> {
        // The resolver is left unresolved here too, yet the awaiter must see the start function's
        // own error and not BrokenPromiseError.
        co_return co_await suspendUntil<int>([](Resolver<int>) { throw std::runtime_error("no microphone"); });
    };
    EXPECT_EQ(errorMessage([&] { runBlocking(loop, rejected()); }), "denied");
    EXPECT_EQ(errorMessage([&] { runBlocking(loop, startThrows()); }), "no microphone");
    loop.runUntilIdle();  // nothing else is left to resume
}

// ---- whenAll ----

TEST_F(TaskTest, WhenAllReturnsResultsInTaskOrderOnceAllEnd) {
    auto all = [](std::vector<Task<int>> tasks, std::vector<int>& out) -> Task<void> {
        out = co_await whenAll(std::move(tasks));
    };
    std::vector<Task<int>> tasks;
    tasks.push_back(valueAfter(3s, 1));
    tasks.push_back(valueAfter(1s, 2));
    tasks.push_back(valueAfter(2s, 3));
    std::vector<int> results;
    spawn(all(std::move(tasks), results), loop);
    // The tasks end in the order second, third, first, at 1s, 2s and 3s. At 2999ms two values are
    // ready but nothing is handed over, and the final list follows the tasks' positions, not their
    // finishing order.
    loop.advance(2999ms);
    EXPECT_TRUE(results.empty());
    loop.advance(1ms);
    EXPECT_EQ(results, (std::vector<int>{1, 2, 3}));

    auto pair = []() -> Task<std::tuple<int, std::string>> {
        auto text = []() -> Task<std::string> { co_return "text"; };
        // Given separate tasks instead of a vector, whenAll returns a tuple, so the result types
        // may differ. The 0s sleep is due at once, so runBlocking can finish it without moving the
        // clock.
        co_return co_await whenAll(valueAfter(0s, 4), text());
    };
    EXPECT_EQ(runBlocking(loop, pair()), (std::tuple<int, std::string>{4, "text"}));

    // With no children there is no last one to resume the awaiter, so an empty list must complete
    // by itself.
    auto none = []() -> Task<std::vector<int>> { co_return co_await whenAll(std::vector<Task<int>>{}); };
    EXPECT_TRUE(runBlocking(loop, none()).empty());
}

TEST_F(TaskTest, WhenAllRethrowsTheFirstErrorInTaskOrderAfterAllEnd) {
    auto all = [](std::vector<Task<int>> tasks, std::string& out) -> Task<void> {
        try {
            co_await whenAll(std::move(tasks));
        } catch (const std::exception& e) {
            out = e.what();
        }
    };
    std::vector<Task<int>> tasks;
    tasks.push_back(failAfter(2s, "first"));
    tasks.push_back(failAfter(1s, "second"));
    tasks.push_back(valueAfter(3s, 0));
    std::string error;
    spawn(all(std::move(tasks), error), loop);
    // By now "second" has failed at 1s and "first" at 2s. Both errors are held back until the last
    // task ends at 3s, and then position decides: "first" is rethrown although it happened later.
    loop.advance(2s);
    EXPECT_EQ(error, "");  // the third task is still running
    loop.advance(1s);
    EXPECT_EQ(error, "first");
}

TEST_F(TaskTest, CancellingWhenAllReachesEveryChild) {
    std::optional<std::string> a, b;
    auto all = [](std::optional<std::string>& a, std::optional<std::string>& b) -> Task<void> {
        std::vector<Task<void>> children;
        children.push_back(sleepRecording(1h, a));
        children.push_back(sleepRecording(2h, b));
        co_await whenAll(std::move(children));
    };
    auto handle = spawn(all(a, b), loop);
    // Only the parent is cancelled. Both children must be woken through it, since the clock does
    // not move and neither sleep could end by itself.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(a, "cancelled");
    EXPECT_EQ(b, "cancelled");
    EXPECT_TRUE(handle.isDone());
}

// ---- Handles, groups and runBlocking ----

// Awaiting a handle waits for the task's end without rethrowing its error; the handle keeps it.
TEST_F(TaskTest, AwaitingAHandleWaitsForTheEndWithoutRethrowing) {
    auto failing = []() -> Task<void> { co_await failAfter(1s, "lost connection"); };
    // The handle is passed as a copy, and both copies refer to the same task, so the test can
    // still read the error from its own after this one has been awaited.
    auto waiter = [](TaskHandle h, Duration& endedAt, const TaskTest& test) -> Task<void> {
        co_await h;
        endedAt = test.elapsed();
    };
    auto failed = spawn(failing(), loop);
    Duration endedAt{-1};
    auto waiting = spawn(waiter(failed, endedAt, *this), loop);
    // A single advance runs past the failure, but the waiter reads the clock when it resumes, so
    // it records 1s and not 5s. The initial -1 would show that it never resumed.
    loop.advance(5s);
    EXPECT_EQ(endedAt, 1s);
    EXPECT_TRUE(waiting.isDone());
    EXPECT_FALSE(waiting.error());
    ASSERT_TRUE(failed.error());
    EXPECT_EQ(errorMessage([&] { std::rethrow_exception(failed.error()); }), "lost connection");
}

TEST_F(TaskTest, TaskGroupJoinsEveryTaskAndCancelsThemAll) {
    auto joiner = [](TaskGroup& group, Duration& joinedAt, const TaskTest& test) -> Task<void> {
        co_await group.join();
        joinedAt = test.elapsed();
    };
    TaskGroup group;
    std::optional<std::string> outcomes[3];
    group.spawn(sleepRecording(3s, outcomes[0]), loop);
    group.spawn(sleepRecording(1s, outcomes[1]), loop);
    EXPECT_EQ(group.running(), 2u);
    Duration joinedAt{-1};
    spawn(joiner(group, joinedAt, *this), loop);
    // At 2s the one-second task has left the group and the three-second one has not, so join must
    // still be waiting.
    loop.advance(2s);
    EXPECT_EQ(group.running(), 1u);
    EXPECT_EQ(joinedAt, Duration{-1});
    loop.advance(1s);
    EXPECT_EQ(joinedAt, 3s);
    EXPECT_EQ(group.running(), 0u);

    // A group can be used again after a join has finished. The first two slots still say "slept"
    // from the earlier round, so "cancelled" can only come from these new tasks.
    auto first = group.spawn(sleepRecording(1h, outcomes[0]), loop);
    auto second = group.spawn(sleepRecording(2h, outcomes[1]), loop);
    group.spawn(sleepRecording(0s, outcomes[2]), loop);
    group.cancelAll();
    loop.runUntilIdle();
    EXPECT_EQ(group.running(), 0u);
    EXPECT_TRUE(first.isCancelled() && second.isCancelled());
    EXPECT_EQ(outcomes[0], "cancelled");
    EXPECT_EQ(outcomes[1], "cancelled");
}

// A task left waiting on time makes runBlocking fail; the task is cancelled, not left to write
// into runBlocking's finished frame later.
TEST_F(TaskTest, RunBlockingFailsOnATaskWaitingOnTimeAndCancelsIt) {
    std::optional<std::string> outcome;
    EXPECT_THROW(runBlocking(loop, sleepRecording(1s, outcome)), std::runtime_error);
    // The clock passes the task's due time while `outcome` is still alive; a sleep left running
    // would now record "slept".
    loop.advance(2s);
    EXPECT_EQ(outcome, "cancelled");
    // The failed call must leave the loop usable for another task.
    EXPECT_EQ(runBlocking(loop, valueAfter(0s, 3)), 3);
}

// ---- Loop lifetime ----

// Tasks still waiting when the loop dies are destroyed with it (their locals released), whatever
// they wait on, and a resolver that outlives the loop resolves into nothing.
TEST(TaskLifetime, LoopDestructionDestroysUnfinishedTasks) {
    // Each waiting frame holds a copy of this pointer, so a use count back at 1 proves that the
    // frames were destroyed. The value counts how often a task got past its wait.
    auto witness = std::make_shared<int>(0);
    std::optional<Resolver<int>> outliving;
    {
        MainLoop loop{std::make_shared<ManualClock>()};
        spawn(holdWhileSleeping(witness, 1h), loop);
        auto all = [](std::shared_ptr<int> w) -> Task<void> {
            std::vector<Task<void>> children;
            // This child wakes at 1s and raises the value to 1, while its sibling keeps whenAll,
            // and with it the parent frame, waiting when the loop is destroyed.
            children.push_back(holdWhileSleeping(w, 1s));
            children.push_back(holdWhileSleeping(w, 1h));
            co_await whenAll(std::move(children));
        };
        spawn(all(witness), loop);
        // If this task were ever resumed with 5, it would add that to the value.
        auto waitOnResolver = [](std::shared_ptr<int> w, std::optional<Resolver<int>>& keep) -> Task<void> {
            *w += co_await suspendUntil<int>([&keep](Resolver<int> r) { keep = r; });
        };
        spawn(waitOnResolver(witness, outliving), loop);
        loop.advance(1s);  // one whenAll child ends; the rest still wait
        EXPECT_EQ(*witness, 1);
    }
    EXPECT_EQ(witness.use_count(), 1);
    ASSERT_TRUE(outliving);
    // The waiting frame is gone, so the value must stay at 1; resuming the task would have made it
    // 6.
    outliving->resolve(5);
    EXPECT_EQ(*witness, 1);
}
