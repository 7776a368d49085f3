#pragma once
// A small pool of threads for blocking work (files, SQLite, HTTP). Work submitted here must not
// touch observable state; it hands its result back to the MainLoop (see runtime::background).
// Destruction waits for running work and drops work not yet started.
//
// A worker that runs out of work looks for more for a moment before it sleeps (one worker at a
// time), and work submitted meanwhile goes to it without a wake-up: waking a sleeping thread
// costs the submitting thread a system call that, on a virtual machine, can take tens to hundreds
// of microseconds, and the loop's work often comes in pairs (a computation, then the freeing of
// what it replaced).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::runtime {

class BackgroundExecutor {
public:
    // How long a worker that ran out of work looks for more before it sleeps.
    static constexpr std::chrono::microseconds lookForWork{200};

    explicit BackgroundExecutor(unsigned threads);
    ~BackgroundExecutor();
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // Work submitted after shutdown is dropped.
    void submit(std::function<void()> work);
    // Waits for running work, drops work not yet started and stops the threads. Idempotent.
    void shutdown();

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::size_t looking_ = 0;          // workers looking for work, not asleep (under mutex_)
    std::atomic<std::size_t> queued_{0};  // queue_.size(), for a worker looking without the lock
    std::vector<std::thread> threads_;
};

}  // namespace platform::runtime
