#pragma once
// A small pool of threads for blocking work (files, SQLite, HTTP). Work submitted here must not
// touch observable state; it hands its result back to the MainLoop (see runtime::background).
// Destruction waits for running work and drops work not yet started.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::runtime {

class BackgroundExecutor {
public:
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
    std::vector<std::thread> threads_;
};

}  // namespace platform::runtime
