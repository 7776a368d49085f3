#include "platform/runtime/Task.h"

#include <cstdio>

namespace platform::runtime {

namespace detail {

void reportUnhandled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled error in task: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled error in task\n");
    }
}

namespace {

struct JoinState {
    std::size_t remaining = 0;
    std::vector<std::exception_ptr> errors;
    std::coroutine_handle<> waiter;
    MainLoop* loop = nullptr;
};

// Owns one child of whenAll; shares the parent's context, so cancelling the parent cancels it.
struct ChildRunner {
    struct promise_type : PromiseBase {
        promise_type(Task<void>&, const TaskContext& ctx, const std::shared_ptr<JoinState>&, std::size_t) {
            context = ctx;
        }
        ChildRunner get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

ChildRunner runChild(Task<void> task, TaskContext, std::shared_ptr<JoinState> state, std::size_t index) {
    try {
        co_await std::move(task);
    } catch (...) {
        state->errors[index] = std::current_exception();
    }
    if (--state->remaining == 0 && state->waiter) {
        auto waiter = state->waiter;
        state->loop->post([waiter] { waiter.resume(); });
    }
}

}  // namespace
}  // namespace detail

Task<void> whenAll(std::vector<Task<void>> tasks) {
    if (tasks.empty()) co_return;
    TaskContext ctx = co_await currentContext();
    auto state = std::make_shared<detail::JoinState>();
    state->remaining = tasks.size();
    state->errors.resize(tasks.size());
    state->loop = ctx.loop;
    for (std::size_t i = 0; i < tasks.size(); ++i) detail::runChild(std::move(tasks[i]), ctx, state, i);

    struct Join {
        std::shared_ptr<detail::JoinState> state;
        bool await_ready() const noexcept { return state->remaining == 0; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        void await_resume() const noexcept {}
    };
    Join join{state};
    co_await join;
    for (const auto& e : state->errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace platform::runtime
