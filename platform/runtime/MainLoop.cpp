#include "platform/runtime/MainLoop.h"

#include "platform/runtime/BackgroundExecutor.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace platform::runtime {

namespace detail {
struct TimerState {
    std::mutex mutex;
    bool active = true;
    MainLoop* loop = nullptr;
};
}  // namespace detail

namespace {
thread_local MainLoop* currentLoop = nullptr;
}

void TimerHandle::cancel() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->active = false;
}

bool TimerHandle::isActive() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

ExternalWork::ExternalWork(MainLoop* loop) : loop_(loop) {
    std::lock_guard lock(loop_->mutex_);
    ++loop_->external_;
}

ExternalWork& ExternalWork::operator=(ExternalWork&& other) noexcept {
    if (this != &other) {
        finish();
        loop_ = std::exchange(other.loop_, nullptr);
    }
    return *this;
}

void ExternalWork::finishWith(std::function<void()> work) {
    if (!loop_) return;
    MainLoop* loop = std::exchange(loop_, nullptr);
    // Woken under the lock: once the loop sees the work it may run it and be destroyed, so this
    // thread must not touch the loop after letting go of it.
    std::lock_guard lock(loop->mutex_);
    loop->posted_.push_back(std::move(work));
    loop->postedCount_.fetch_add(1, std::memory_order_release);
    --loop->external_;
    loop->wake_.notify_all();
}

void ExternalWork::finish() {
    if (auto* loop = std::exchange(loop_, nullptr)) loop->externalDone();
}

MainLoop::MainLoop(std::shared_ptr<Clock> clock, unsigned backgroundThreads)
    : clock_(std::move(clock)),
      manual_(dynamic_cast<ManualClock*>(clock_.get())),
      thread_(std::this_thread::get_id()),
      background_(std::make_unique<BackgroundExecutor>(backgroundThreads)) {
    currentLoop = this;
}

MainLoop::~MainLoop() {
    // Background work may still post back, so stop it while the queues are alive.
    background_->shutdown();
    dropPendingWork();
    // Destroying a frame releases its locals, which may post or schedule more; drop that too.
    std::unordered_set<void*> frames;
    {
        std::lock_guard lock(mutex_);
        frames.swap(frames_);
    }
    for (void* frame : frames) std::coroutine_handle<>::from_address(frame).destroy();
    dropPendingWork();
    if (currentLoop == this) currentLoop = nullptr;
}

void MainLoop::dropPendingWork() {
    for (;;) {
        std::deque<std::function<void()>> posted;
        std::multimap<std::pair<MonotonicTime, std::uint64_t>, Timer> timers;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty() && timers_.empty()) return;
            posted.swap(posted_);
            timers.swap(timers_);
        }
        for (auto& [key, timer] : timers) {
            std::lock_guard stateLock(timer.state->mutex);
            timer.state->active = false;
        }
        // The closures die here, outside the lock, since their captures may post again.
    }
}

MainLoop* MainLoop::current() { return currentLoop; }

bool MainLoop::isLoopThread() const { return std::this_thread::get_id() == thread_.load(); }

std::uint64_t MainLoop::post(std::function<void()> work) {
    // Woken under the lock, as in ExternalWork::finishWith: a post from another thread may be the
    // last thing the loop waits for before it goes.
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
    const std::uint64_t place = postedCount_.fetch_add(1, std::memory_order_release) + 1;
    wake_.notify_all();
    return place;
}

TimerHandle MainLoop::postAfter(Duration delay, std::function<void()> work) {
    return schedule(delay, Duration::zero(), std::move(work));
}

TimerHandle MainLoop::repeat(Duration interval, std::function<void()> work) {
    if (interval <= Duration::zero()) throw std::invalid_argument("repeat needs a positive interval");
    return schedule(interval, interval, std::move(work));
}

TimerHandle MainLoop::schedule(Duration delay, Duration interval, std::function<void()> work) {
    auto state = std::make_shared<detail::TimerState>();
    state->loop = this;
    if (delay < Duration::zero()) delay = Duration::zero();
    auto now = clock_->monotonicNow();
    // A huge delay ("never") must not wrap around into the past.
    auto room = MonotonicTime::max() - now;
    auto due = std::chrono::duration_cast<MonotonicTime::duration>(delay) >= room
                   ? MonotonicTime::max() - std::chrono::nanoseconds{1}
                   : now + std::chrono::duration_cast<MonotonicTime::duration>(delay);
    std::lock_guard lock(mutex_);
    timers_.emplace(std::make_pair(due, nextTimerSequence_++), Timer{state, std::move(work), interval});
    wake_.notify_all();
    return TimerHandle(state);
}

void MainLoop::externalDone() {
    std::lock_guard lock(mutex_);
    --external_;
    wake_.notify_all();
}

bool MainLoop::runOnePosted() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return false;
        work = std::move(posted_.front());
        posted_.pop_front();
    }
    runTurn(work, true);
    return true;
}

void MainLoop::runTurn(std::function<void()>& work, bool release) {
    if (!turnObserver_) return work();
    const auto start = std::chrono::steady_clock::now();
    work();
    // What one-shot work held goes with its turn.
    if (release) work = nullptr;
    turnObserver_(std::chrono::steady_clock::now() - start);
}

bool MainLoop::runDueTimers() {
    auto now = clock_->monotonicNow();
    Timer timer;
    MonotonicTime due;
    {
        std::lock_guard lock(mutex_);
        // Drop cancelled timers first so they do not count as pending work.
        for (auto it = timers_.begin(); it != timers_.end();) {
            bool active = false;
            {
                std::lock_guard stateLock(it->second.state->mutex);
                active = it->second.state->active;
            }
            // Erasing may free the state, mutex included, so only after unlocking it.
            it = active ? std::next(it) : timers_.erase(it);
        }
        if (timers_.empty() || timers_.begin()->first.first > now) return false;
        auto node = timers_.extract(timers_.begin());
        due = node.key().first;
        timer = std::move(node.mapped());
    }
    const bool repeating = timer.interval > Duration::zero();
    if (!repeating) {
        std::lock_guard stateLock(timer.state->mutex);
        timer.state->active = false;
    }
    runTurn(timer.work, !repeating);
    if (repeating) {
        std::lock_guard lock(mutex_);
        std::lock_guard stateLock(timer.state->mutex);
        if (timer.state->active) {
            // Re-arm from the time it was due, so a repeating timer does not drift.
            auto step = std::chrono::duration_cast<MonotonicTime::duration>(timer.interval);
            auto next = due + step;
            if (next <= now && !manual_) next = now + step;
            timers_.emplace(std::make_pair(next, nextTimerSequence_++), std::move(timer));
        }
    }
    return true;
}

MonotonicTime MainLoop::nextTimerDue() const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, timer] : timers_) {
        std::lock_guard stateLock(timer.state->mutex);
        if (timer.state->active) return key.first;
    }
    return MonotonicTime::max();
}

void MainLoop::runUntilIdle(std::chrono::milliseconds realTimeout) {
    auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        bool didWork = false;
        while (runOnePosted() || runDueTimers()) didWork = true;
        std::unique_lock lock(mutex_);
        if (!posted_.empty()) continue;
        if (external_ == 0) {
            if (!didWork) return;
            continue;
        }
        // Some other thread still owes us a post: wait for it in real time.
        if (!wake_.wait_until(lock, deadline, [this] { return !posted_.empty() || external_ == 0; }))
            throw std::runtime_error("MainLoop::runUntilIdle: background work did not finish in time");
    }
}

void MainLoop::advance(Duration by) {
    if (!manual_) throw std::logic_error("MainLoop::advance needs a ManualClock");
    auto end = manual_->monotonicNow() + std::chrono::duration_cast<MonotonicTime::duration>(by);
    runUntilIdle();
    for (;;) {
        auto due = nextTimerDue();
        if (due > end) break;
        auto now = manual_->monotonicNow();
        if (due > now) manual_->advance(due - now);
        runUntilIdle();
    }
    auto now = manual_->monotonicNow();
    if (end > now) manual_->advance(end - now);
    runUntilIdle();
}

void MainLoop::run() {
    MainLoop* previous = std::exchange(currentLoop, this);
    thread_ = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    for (;;) {
        bool stop = false;
        while (!stop && (runOnePosted() || runDueTimers())) {
            std::lock_guard lock(mutex_);
            stop = quit_;
        }
        if (stop) break;
        std::uint64_t timersSeen = 0;
        {
            std::lock_guard lock(mutex_);
            timersSeen = nextTimerSequence_;
        }
        auto due = nextTimerDue();
        std::unique_lock lock(mutex_);
        if (quit_) break;
        if (!posted_.empty()) continue;
        // A timer added since we looked (from any thread) may be due before the one we wait for.
        auto wakeUp = [this, timersSeen] {
            return quit_ || !posted_.empty() || nextTimerSequence_ != timersSeen;
        };
        if (due == MonotonicTime::max() || manual_) {
            wake_.wait(lock, wakeUp);
        } else {
            // Waits at most an hour at a time, so far-off timers need no care with huge deadlines.
            auto wait = std::min<Duration>(due - clock_->monotonicNow(), std::chrono::hours{1});
            wake_.wait_until(lock, std::chrono::steady_clock::now() + wait, wakeUp);
        }
    }
    currentLoop = previous;
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace platform::runtime
