#include "platform/runtime/BackgroundExecutor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform::runtime {

namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

BackgroundExecutor::BackgroundExecutor(unsigned threads) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

BackgroundExecutor::~BackgroundExecutor() { shutdown(); }

void BackgroundExecutor::shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        queued_.store(0, std::memory_order_relaxed);
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    // Dropped work dies outside the lock: its captures may submit or post as they go.
}

void BackgroundExecutor::submit(std::function<void()> work) {
    bool wakeOne = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(work));
        queued_.store(queue_.size(), std::memory_order_release);
        // A worker looking for work takes this without a wake-up; more work than lookers wakes one.
        wakeOne = queue_.size() > looking_;
    }
    if (wakeOne) wake_.notify_one();
}

void BackgroundExecutor::workerLoop() {
    std::unique_lock lock(mutex_);
    bool looked = false;  // since its last work: a worker looks once, then sleeps
    for (;;) {
        if (stopping_) return;
        if (!queue_.empty()) {
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_relaxed);
            lock.unlock();
            work();
            work = nullptr;  // its captures go outside the lock too
            lock.lock();
            looked = false;
            continue;
        }
        // Out of work: one worker at a time looks for more a moment before sleeping. `looking_`
        // changes only under the lock, and the queue is read again under it before sleeping, so
        // work that submit left to a looker is never left unseen.
        if (!looked && looking_ == 0) {
            ++looking_;
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + lookForWork;
            while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until) pause();
            lock.lock();
            --looking_;
            looked = true;
            continue;
        }
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    }
}

}  // namespace platform::runtime
