#include "platform/runtime/MainLoop.h"

#include "platform/runtime/BackgroundExecutor.h"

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
    {
        std::lock_guard lock(loop->mutex_);
        loop->posted_.push_back(std::move(work));
        --loop->external_;
    }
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
    background_.reset();
    if (currentLoop == this) currentLoop = nullptr;
}

MainLoop* MainLoop::current() { return currentLoop; }

bool MainLoop::isLoopThread() const { return std::this_thread::get_id() == thread_; }

void MainLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    wake_.notify_all();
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
    auto due = clock_->monotonicNow() + std::chrono::duration_cast<MonotonicTime::duration>(delay);
    {
        std::lock_guard lock(mutex_);
        timers_.emplace(std::make_pair(due, nextTimerSequence_++), Timer{state, std::move(work)});
        if (interval > Duration::zero()) repeating_[state.get()] = interval;
    }
    wake_.notify_all();
    return TimerHandle(state);
}

void MainLoop::externalDone() {
    {
        std::lock_guard lock(mutex_);
        --external_;
    }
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
    work();
    return true;
}

bool MainLoop::runDueTimers() {
    auto now = clock_->monotonicNow();
    std::shared_ptr<detail::TimerState> state;
    std::function<void()> work;
    MonotonicTime due;
    Duration interval = Duration::zero();
    {
        std::lock_guard lock(mutex_);
        // Drop cancelled timers first so they do not count as pending work.
        for (auto it = timers_.begin(); it != timers_.end();) {
            std::lock_guard stateLock(it->second.state->mutex);
            if (!it->second.state->active) {
                repeating_.erase(it->second.state.get());
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
        if (timers_.empty() || timers_.begin()->first.first > now) return false;
        auto node = timers_.extract(timers_.begin());
        due = node.key().first;
        state = std::move(node.mapped().state);
        work = std::move(node.mapped().work);
        if (auto r = repeating_.find(state.get()); r != repeating_.end()) interval = r->second;
    }
    if (interval == Duration::zero()) {
        std::lock_guard stateLock(state->mutex);
        state->active = false;
    }
    work();
    if (interval > Duration::zero()) {
        std::lock_guard lock(mutex_);
        std::lock_guard stateLock(state->mutex);
        if (state->active) {
            // Re-arm from the time it was due, so a repeating timer does not drift.
            auto next = due + std::chrono::duration_cast<MonotonicTime::duration>(interval);
            if (next <= now && !manual_) next = now + std::chrono::duration_cast<MonotonicTime::duration>(interval);
            timers_.emplace(std::make_pair(next, nextTimerSequence_++), Timer{state, std::move(work)});
        } else {
            repeating_.erase(state.get());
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
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    for (;;) {
        while (runOnePosted() || runDueTimers()) {
            std::lock_guard lock(mutex_);
            if (quit_) return;
        }
        auto due = nextTimerDue();
        std::unique_lock lock(mutex_);
        if (quit_) return;
        if (!posted_.empty()) continue;
        auto wakeUp = [this] { return quit_ || !posted_.empty(); };
        if (due == MonotonicTime::max() || manual_) {
            wake_.wait(lock, wakeUp);
        } else {
            auto realDeadline =
                std::chrono::steady_clock::now() + (due - clock_->monotonicNow());
            wake_.wait_until(lock, realDeadline, wakeUp);
        }
    }
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace platform::runtime
