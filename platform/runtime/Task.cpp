/*
 * Joins many tasks under one awaiting coroutine, and prints errors that end a spawned task.
 * whenAll starts a runChild coroutine per task, and they share one JoinState: each child stores
 * its error there and counts down, and the last one posts the waiting parent back to the loop. The
 * count has no lock, as children start and resume on the loop thread.
 */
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
    std::vector<std::coroutine_handle<>> children;  // null once a child has ended
    std::coroutine_handle<> waiter;
    MainLoop* loop = nullptr;
};

// Owns one child of whenAll; shares the parent's context, so cancelling the parent cancels it.
struct ChildRunner {
    struct promise_type : PromiseBase {
        // Receives runChild's own arguments, which is why that function takes a context it never
        // reads. The handle is recorded before the body runs.
        promise_type(Task<void>&, const TaskContext& ctx, const std::shared_ptr<JoinState>& state, std::size_t index) {
            context = ctx;
            state->children[index] = std::coroutine_handle<promise_type>::from_promise(*this);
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
    // The frame frees itself on return, so its slot is emptied first or ChildrenOwner would
    // destroy it twice.
    state->children[index] = nullptr;
    // No waiter yet means all children ended while whenAll was still starting them; Join then does
    // not suspend.
    if (--state->remaining == 0 && state->waiter) {
        auto waiter = state->waiter;
        state->loop->post([waiter] { waiter.resume(); });
    }
}

// Children still suspended when whenAll's own frame is destroyed (its loop died) go with it.
struct ChildrenOwner {
    std::shared_ptr<JoinState> state;
    explicit ChildrenOwner(std::shared_ptr<JoinState> s) : state(std::move(s)) {}
    ChildrenOwner(const ChildrenOwner&) = delete;
    ChildrenOwner& operator=(const ChildrenOwner&) = delete;
    ~ChildrenOwner() {
        // Destroying a child's frame also destroys the task it holds.
        for (auto& child : state->children)
            if (auto frame = std::exchange(child, nullptr)) frame.destroy();
    }
};

}  // namespace
}  // namespace detail

Task<void> whenAll(std::vector<Task<void>> tasks) {
    if (tasks.empty()) co_return;
    TaskContext ctx = co_await currentContext();
    auto state = std::make_shared<detail::JoinState>();
    state->remaining = tasks.size();
    state->errors.resize(tasks.size());
    // Sized before any child starts, since each writes to its own index at once.
    state->children.resize(tasks.size());
    state->loop = ctx.loop;
    detail::ChildrenOwner owner(state);
    for (std::size_t i = 0; i < tasks.size(); ++i) detail::runChild(std::move(tasks[i]), ctx, state, i);

    struct Join {
        std::shared_ptr<detail::JoinState> state;
        bool await_ready() const noexcept { return state->remaining == 0; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        void await_resume() const noexcept {}
    };
    Join join{state};
    co_await join;
    // Task order, not time: if task 2 fails before task 0, task 0's error is thrown and the other
    // dropped.
    for (const auto& e : state->errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace platform::runtime
