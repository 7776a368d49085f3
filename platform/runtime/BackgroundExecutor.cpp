#include "platform/runtime/BackgroundExecutor.h"

namespace platform::runtime {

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
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    // Dropped work dies outside the lock: its captures may submit or post as they go.
}

void BackgroundExecutor::submit(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void BackgroundExecutor::workerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

}  // namespace platform::runtime
