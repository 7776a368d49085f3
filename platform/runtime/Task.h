#pragma once
// Coroutine tasks that run on the MainLoop.
//
// A Task<T> is a move-only owner of a coroutine frame. It is lazy: it starts when awaited (and
// then runs inside the awaiting task, sharing its loop and cancellation) or when spawned (then
// it starts at once, runs until its first suspension, and continues on the loop). Exceptions
// thrown in a task are rethrown at its `co_await`.
//
//   Task<int> answer() { co_await runtime::sleep(1s); co_return 42; }
//   Task<void> flow() {
//       int a = co_await answer();
//       auto text = co_await runtime::background([] { return readFile(); });  // off the loop
//   }
//   TaskHandle h = runtime::spawn(flow(), loop);   // fire and forget; h.cancel() to stop it
//
// Every await resumes on the loop thread. Cancellation is cooperative: sleep and suspendUntil
// end early with CancelledError; other code checks `co_await currentCancellation()`.
//
// Lifetime: a spawned task belongs to its loop until it ends; if the loop dies first, the task's
// frame (and every task it awaits) is destroyed without resuming, releasing its locals.

#include "platform/runtime/BackgroundExecutor.h"
#include "platform/runtime/Cancellation.h"
#include "platform/runtime/MainLoop.h"

#include <atomic>
#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::runtime {

struct EmptyTaskError : std::logic_error {
    EmptyTaskError() : std::logic_error("awaited an empty task") {}
};

struct BrokenPromiseError : std::runtime_error {
    BrokenPromiseError() : std::runtime_error("the operation ended without a result") {}
};

// What a running task carries from awaiter to awaited: its loop and its cancellation.
struct TaskContext {
    MainLoop* loop = nullptr;
    CancellationToken token;
};

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    TaskContext context;
    std::exception_ptr error;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T result() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void result() const {
        if (error) std::rethrow_exception(error);
    }
};

// Reads the awaiting coroutine's context; every coroutine that awaits our awaitables is a task.
template <class P>
TaskContext& contextOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "only tasks can await this");
    return h.promise().context;
}

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) noexcept : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }

    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> caller) noexcept {
            h.promise().continuation = caller;
            h.promise().context = detail::contextOf(caller);
            return h;
        }
        T await_resume() {
            if (!h) throw EmptyTaskError();
            return h.promise().result();
        }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{h_}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{h_}; }

private:
    Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// The loop keeps the frames of spawned tasks, so a task still suspended when the loop dies is
// destroyed with it instead of leaking.
struct FrameOwnership {
    static void adopt(MainLoop& loop, std::coroutine_handle<> frame) {
        std::lock_guard lock(loop.mutex_);
        loop.frames_.insert(frame.address());
    }
    static void release(MainLoop& loop, std::coroutine_handle<> frame) {
        std::lock_guard lock(loop.mutex_);
        loop.frames_.erase(frame.address());
    }
};

struct SpawnState {
    MainLoop* loop = nullptr;
    CancellationSource cancel;
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

// The frame that owns a spawned task until it finishes. Starts eagerly, destroys itself at the end.
struct Detached {
    struct promise_type : PromiseBase {
        template <class... Args>
        explicit promise_type(Task<void>&, const std::shared_ptr<SpawnState>& s, Args&...) {
            context = TaskContext{s->loop, s->cancel.token()};
            FrameOwnership::adopt(*context.loop, std::coroutine_handle<promise_type>::from_promise(*this));
        }
        ~promise_type() {
            FrameOwnership::release(*context.loop, std::coroutine_handle<promise_type>::from_promise(*this));
        }
        promise_type(const promise_type&) = delete;
        promise_type& operator=(const promise_type&) = delete;
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

void reportUnhandled(const std::exception_ptr& error);

inline Detached runSpawned(Task<void> task, std::shared_ptr<SpawnState> state) {
    try {
        co_await std::move(task);
    } catch (const CancelledError&) {
    } catch (...) {
        state->error = std::current_exception();
        reportUnhandled(state->error);
    }
    state->done = true;
    auto waiters = std::move(state->waiters);
    for (auto w : waiters) state->loop->post([w] { w.resume(); });
}
}  // namespace detail

// A spawned task. Dropping the handle does not cancel the task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::SpawnState> s) : state_(std::move(s)) {}

    void cancel() {
        if (state_ && !state_->done) state_->cancel.cancel();
    }
    bool isDone() const { return !state_ || state_->done; }
    bool isCancelled() const { return state_ && state_->cancel.isCancelled(); }
    // The error that ended the task, if any (a cancellation is not an error).
    std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

    // Awaiting a handle waits for the task to end; it does not rethrow the task's error.
    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::SpawnState> s;
            bool await_ready() const noexcept { return !s || s->done; }
            void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{state_};
    }

private:
    std::shared_ptr<detail::SpawnState> state_;
};

// Starts `task` now on the calling (loop) thread; it continues on `loop` after each suspension.
inline TaskHandle spawn(Task<void> task, MainLoop& loop) {
    auto state = std::make_shared<detail::SpawnState>();
    state->loop = &loop;
    detail::runSpawned(std::move(task), state);
    return TaskHandle(state);
}
inline TaskHandle spawn(Task<void> task) {
    MainLoop* loop = MainLoop::current();
    assert(loop && "spawn needs a MainLoop on this thread");
    return spawn(std::move(task), *loop);
}

// A join-all group of spawned tasks, e.g. the listener tasks an object owns.
class TaskGroup {
public:
    TaskHandle spawn(Task<void> task, MainLoop& loop) {
        prune();
        handles_.push_back(runtime::spawn(std::move(task), loop));
        return handles_.back();
    }
    void cancelAll() {
        for (auto& h : handles_) h.cancel();
    }
    std::size_t running() {
        prune();
        return handles_.size();
    }
    // Waits until every task spawned so far has ended.
    Task<void> join() {
        auto handles = handles_;
        for (auto& h : handles) co_await h;
        prune();
    }

private:
    void prune() { std::erase_if(handles_, [](const TaskHandle& h) { return h.isDone(); }); }
    std::vector<TaskHandle> handles_;
};

// ---- Awaitables for use inside tasks ----

// The cancellation token of the awaiting task.
namespace detail {
struct CancellationAwaiter {
        CancellationToken token;
        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) noexcept {
            token = detail::contextOf(h).token;
            return false;
        }
        CancellationToken await_resume() const noexcept { return token; }
};
struct ContextAwaiter {
        TaskContext context;
        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) noexcept {
            context = detail::contextOf(h);
            return false;
        }
        TaskContext await_resume() const noexcept { return context; }
};
}  // namespace detail

inline detail::CancellationAwaiter currentCancellation() noexcept { return {}; }

// The loop and token of the awaiting task.
inline detail::ContextAwaiter currentContext() noexcept { return {}; }

// Suspends for `delay` on the loop's clock (a ManualClock in tests). Throws CancelledError when
// the task is cancelled before or while sleeping.
namespace detail {
struct SleepAwaiter {
        Duration delay;
        std::shared_ptr<bool> settled = std::make_shared<bool>(false);
        bool cancelled = false;
        TimerHandle timer;
        CancellationRegistration registration;

        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            auto& ctx = detail::contextOf(h);
            if (ctx.token.isCancelled()) {
                cancelled = true;
                return false;
            }
            MainLoop* loop = ctx.loop;
            timer = loop->postAfter(delay, [h, s = settled] {
                if (*s) return;
                *s = true;
                h.resume();
            });
            registration = ctx.token.onCancel([this, h, loop, s = settled] {
                if (*s) return;
                *s = true;
                cancelled = true;
                timer.cancel();
                loop->post([h] { h.resume(); });
            });
            return true;
        }
        void await_resume() const {
            if (cancelled) throw CancelledError();
        }
};
}  // namespace detail

// sleep, background and suspendUntil are tasks of their own rather than bare awaiters: GCC 12
// destroys a prvalue awaiter with non-trivial members twice when it is awaited inline, so each
// awaiter lives, named, in its own frame instead.
inline Task<void> sleep(Duration delay) {
    detail::SleepAwaiter awaiter{delay, std::make_shared<bool>(false), false, {}, {}};
    co_await awaiter;
}

// Runs `work` on the loop's background executor and resumes on the loop with its result (or
// rethrows its exception). The loop counts as busy meanwhile, so tests' runUntilIdle waits.
namespace detail {
template <class F>
struct BackgroundAwaiter {
        using R = std::invoke_result_t<F&>;
        F work;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
        std::exception_ptr error;

        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            MainLoop* loop = detail::contextOf(h).loop;
            auto tracking = std::make_shared<ExternalWork>(loop->trackExternalWork());
            loop->background().submit([this, h, tracking] {
                try {
                    if constexpr (std::is_void_v<R>) {
                        work();
                    } else {
                        result.emplace(work());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                tracking->finishWith([h] { h.resume(); });
            });
        }
        R await_resume() {
            if (error) std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>) return std::move(*result);
        }
};
}  // namespace detail

template <class F>
Task<std::invoke_result_t<F&>> background(F work) {
    detail::BackgroundAwaiter<F> awaiter{std::move(work), {}, {}};
    co_return co_await awaiter;
}

// Bridges a callback API into a task. `start` receives a Resolver and must eventually call
// resolve or reject on it, from any thread; the awaiting task then resumes on the loop. A resolver
// whose every copy is dropped unresolved rejects with BrokenPromiseError. When the task is
// cancelled first, it resumes with CancelledError and the cancel handler (if set) runs.
template <class T>
class Resolver;

namespace detail {
template <class T>
struct ResolverSlot {
    MainLoop* loop = nullptr;
    std::coroutine_handle<> handle;
    std::atomic<bool> settled{false};
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::function<void()> onCancel;  // loop thread only

    bool settle() { return !settled.exchange(true); }
    void resumeOnLoop() {
        auto h = handle;
        loop->post([h] { h.resume(); });
    }
};
// Shared by every copy of one Resolver; the last copy to go breaks the promise if unresolved.
template <class T>
struct ResolverGuard {
    std::shared_ptr<ResolverSlot<T>> slot;
    explicit ResolverGuard(std::shared_ptr<ResolverSlot<T>> s) : slot(std::move(s)) {}
    ResolverGuard(const ResolverGuard&) = delete;
    ResolverGuard& operator=(const ResolverGuard&) = delete;
    ~ResolverGuard() {
        if (slot->settle()) {
            slot->error = std::make_exception_ptr(BrokenPromiseError());
            slot->resumeOnLoop();
        }
    }
};
}  // namespace detail

template <class T>
class Resolver {
public:
    explicit Resolver(std::shared_ptr<detail::ResolverSlot<T>> slot)
        : guard_(std::make_shared<detail::ResolverGuard<T>>(std::move(slot))) {}

    template <class U = T>
        requires(!std::is_void_v<U>)
    void resolve(U value) const {
        auto& s = *guard_->slot;
        if (!s.settle()) return;
        s.value.emplace(std::move(value));
        s.resumeOnLoop();
    }
    void resolve() const
        requires std::is_void_v<T>
    {
        auto& s = *guard_->slot;
        if (!s.settle()) return;
        s.resumeOnLoop();
    }
    void reject(std::exception_ptr error) const {
        auto& s = *guard_->slot;
        if (!s.settle()) return;
        s.error = std::move(error);
        s.resumeOnLoop();
    }
    bool isSettled() const { return guard_->slot->settled.load(); }
    // Runs on the loop thread if the awaiting task is cancelled before the result arrives.
    void setCancelHandler(std::function<void()> handler) const { guard_->slot->onCancel = std::move(handler); }

private:
    std::shared_ptr<detail::ResolverGuard<T>> guard_;
};

namespace detail {
template <class T, class Start>
struct SuspendAwaiter {
    Start start;
    std::shared_ptr<detail::ResolverSlot<T>> slot = std::make_shared<detail::ResolverSlot<T>>();
    CancellationRegistration registration;

    explicit SuspendAwaiter(Start s) : start(std::move(s)) {}
    SuspendAwaiter(SuspendAwaiter&&) = default;
    // A frame destroyed while waiting (its loop died) must not be resumed by a late resolve.
    ~SuspendAwaiter() {
        if (slot) slot->settle();
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        auto& ctx = detail::contextOf(h);
        slot->loop = ctx.loop;
        slot->handle = h;
        if (ctx.token.isCancelled()) {
            slot->settle();
            slot->error = std::make_exception_ptr(CancelledError());
            return false;
        }
        Resolver<T> resolver(slot);
        try {
            start(resolver);
        } catch (...) {
            // Resume at once with start's error, unless a result was already sent on its way.
            if (!slot->settle()) return true;
            slot->error = std::current_exception();
            return false;
        }
        registration = ctx.token.onCancel([s = slot] {
            if (!s->settle()) return;
            s->error = std::make_exception_ptr(CancelledError());
            if (s->onCancel) s->onCancel();
            s->resumeOnLoop();
        });
        return true;
    }
    T await_resume() {
        registration.reset();
        if (slot->error) std::rethrow_exception(slot->error);
        if constexpr (!std::is_void_v<T>) return std::move(*slot->value);
    }
};
}  // namespace detail

template <class T, class Start>
Task<T> suspendUntil(Start start) {
    detail::SuspendAwaiter<T, Start> awaiter(std::move(start));
    co_return co_await awaiter;
}

// Runs the tasks side by side in the awaiting task's context and returns when all have ended.
// Rethrows the first error (in task order) after all have ended.
Task<void> whenAll(std::vector<Task<void>> tasks);

template <class T>
    requires(!std::is_void_v<T>)
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    std::vector<std::optional<T>> results(tasks.size());
    std::vector<Task<void>> wrapped;
    wrapped.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        wrapped.push_back([](Task<T> t, std::optional<T>& out) -> Task<void> {
            out.emplace(co_await std::move(t));
        }(std::move(tasks[i]), results[i]));
    }
    co_await whenAll(std::move(wrapped));
    std::vector<T> out;
    out.reserve(results.size());
    for (auto& r : results) out.push_back(std::move(*r));
    co_return out;
}

template <class A, class B>
Task<std::tuple<A, B>> whenAll(Task<A> a, Task<B> b) {
    std::optional<A> ra;
    std::optional<B> rb;
    std::vector<Task<void>> wrapped;
    wrapped.push_back([](Task<A> t, std::optional<A>& out) -> Task<void> { out.emplace(co_await std::move(t)); }(
        std::move(a), ra));
    wrapped.push_back([](Task<B> t, std::optional<B>& out) -> Task<void> { out.emplace(co_await std::move(t)); }(
        std::move(b), rb));
    co_await whenAll(std::move(wrapped));
    co_return std::tuple<A, B>{std::move(*ra), std::move(*rb)};
}

namespace detail {
template <class T>
struct BlockingState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr error;
    bool finished = false;
};

// Shared state rather than references to runBlocking's locals: a task that did not finish in time
// is left behind and may still run later.
template <class T>
Task<void> runToEnd(Task<T> task, std::shared_ptr<BlockingState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
}
}  // namespace detail

// Runs a task to completion on `loop`, driving the loop until it ends. For tests and main();
// rethrows the task's error. A task still waiting when the loop goes idle (e.g. on a manual clock)
// is cancelled and std::runtime_error is thrown.
template <class T>
T runBlocking(MainLoop& loop, Task<T> task) {
    auto state = std::make_shared<detail::BlockingState<T>>();
    auto handle = spawn(detail::runToEnd<T>(std::move(task), state), loop);
    loop.runUntilIdle();
    if (!state->finished) {
        handle.cancel();
        throw std::runtime_error("runBlocking: the task did not finish (is it waiting on time?)");
    }
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}

}  // namespace platform::runtime
