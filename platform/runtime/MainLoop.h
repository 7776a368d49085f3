#pragma once
// The app's one main loop: posted work, delayed work and repeating timers, all run on the thread
// that runs the loop. Observable state changes only there.
//
//   runtime::MainLoop loop{clock};
//   auto place = loop.post([] { ... });          // any thread
//   if (loop.isLastPosted(place)) ...            // nothing posted since that work
//   auto t = loop.postAfter(4s, [] { ... });     // t.cancel() stops it
//   loop.runUntilIdle();                         // tests: run everything that is ready
//   loop.advance(60s);                           // tests on a ManualClock: move time, firing timers
//
// Blocking work (files, SQLite, HTTP) runs on the loop's BackgroundExecutor and posts its result
// back. Work that will post back later is tracked (`trackExternalWork`), so `runUntilIdle` in a
// test waits for it instead of returning early.
//
// Thread rules: post, postAfter, repeat and trackExternalWork may be called from any thread;
// runUntilIdle, advance, run and the work itself run on the loop thread.
//
// Lifetime: destroying the loop stops its background threads, drops pending work and timers, and
// destroys the frames of spawned tasks that never finished (their locals are released, nothing
// resumes). ExternalWork tokens and resolvers must not be used after the loop is gone.

#include "platform/runtime/Clock.h"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

namespace platform::runtime {

class BackgroundExecutor;
class MainLoop;

namespace detail {
struct TimerState;
struct FrameOwnership;
}

// Cancels a delayed or repeating piece of work. Dropping the handle does NOT cancel: keep it
// (or wrap it in an observe::Cancellable) when the work must stop with its owner.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}

    void cancel();
    // True until the timer has fired (one-shot) or been cancelled.
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerState> state_;
};

// Keeps the loop from counting as idle while some thread still owes it a post.
class ExternalWork {
public:
    ExternalWork() = default;
    explicit ExternalWork(MainLoop* loop);
    ExternalWork(ExternalWork&& other) noexcept : loop_(std::exchange(other.loop_, nullptr)) {}
    ExternalWork& operator=(ExternalWork&& other) noexcept;
    ExternalWork(const ExternalWork&) = delete;
    ExternalWork& operator=(const ExternalWork&) = delete;
    ~ExternalWork() { finish(); }

    // Posts `work` to the loop and ends the tracking in one step, so the loop never looks idle
    // between the two.
    void finishWith(std::function<void()> work);
    void finish();

private:
    MainLoop* loop_ = nullptr;
};

class MainLoop {
public:
    explicit MainLoop(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>(),
                      unsigned backgroundThreads = 4);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The loop constructed on (or running on) the calling thread, if any.
    static MainLoop* current();

    Clock& clock() const { return *clock_; }
    const std::shared_ptr<Clock>& sharedClock() const { return clock_; }
    Date now() const { return clock_->now(); }
    bool isLoopThread() const;

    // Returns the work's place among all work posted to this loop (1 for the first).
    std::uint64_t post(std::function<void()> work);
    // True while nothing has been posted after the work at `place`, from any thread: a producer
    // may then add to what that work will do (if it has not run yet) and keep the loop's order.
    bool isLastPosted(std::uint64_t place) const { return postedCount_.load(std::memory_order_acquire) == place; }
    TimerHandle postAfter(Duration delay, std::function<void()> work);
    // Runs `work` every `interval`, the first time one interval from now.
    TimerHandle repeat(Duration interval, std::function<void()> work);

    // Runs posted work and due timers until none is left and no tracked external work is in
    // flight. Waits in real time for external work (at most `realTimeout`, then throws
    // std::runtime_error, so a hung test fails instead of hanging). Never moves a manual clock.
    void runUntilIdle(std::chrono::milliseconds realTimeout = std::chrono::seconds{30});

    // ManualClock only: runs until idle, then moves time forward to each due timer in turn,
    // running it and everything it causes, and ends with the clock exactly `by` later.
    void advance(Duration by);

    // Real clock: processes work, sleeping until the next timer or post, until quit().
    void run();
    void quit();

    ExternalWork trackExternalWork() { return ExternalWork(this); }

    // Benchmarks: `observer` hears how long each turn of the loop took (one piece of posted work
    // or one timer), right after it. Set it on the loop thread; an empty function stops it.
    using TurnObserver = std::function<void(std::chrono::steady_clock::duration)>;
    void setTurnObserver(TurnObserver observer) { turnObserver_ = std::move(observer); }
    BackgroundExecutor& background() { return *background_; }

private:
    friend class ExternalWork;
    friend class TimerHandle;
    friend struct detail::FrameOwnership;
    struct Timer {
        std::shared_ptr<detail::TimerState> state;
        std::function<void()> work;
        Duration interval{};  // zero for one-shot work
    };

    bool runOnePosted();
    // Runs one turn's work, timed when a turn observer is set.
    void runTurn(std::function<void()>& work, bool release);
    bool runDueTimers();
    MonotonicTime nextTimerDue() const;  // max() when none
    TimerHandle schedule(Duration delay, Duration interval, std::function<void()> work);
    void externalDone();
    void dropPendingWork();

    std::shared_ptr<Clock> clock_;
    ManualClock* manual_ = nullptr;
    std::atomic<std::thread::id> thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::atomic<std::uint64_t> postedCount_{0};
    std::multimap<std::pair<MonotonicTime, std::uint64_t>, Timer> timers_;
    std::uint64_t nextTimerSequence_ = 0;  // also wakes run() when a timer is added
    int external_ = 0;
    bool quit_ = false;
    // Frames of spawned tasks still under way; the loop owns them so they die with it.
    std::unordered_set<void*> frames_;

    std::unique_ptr<BackgroundExecutor> background_;
    TurnObserver turnObserver_;
};

}  // namespace platform::runtime
