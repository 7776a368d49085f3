#pragma once
// Operators over anything with `subscribe(fn)` and a `value_type` (Published, the subjects).
// Each returns the Cancellable of the whole chain: dropping it ends the upstream subscriptions
// and any pending timer, and `fn` is not called afterwards.
//
//   searchSub_ = observe::debounce(loop, 300ms, model->query, [this](const std::string& q) { ... });
//   formSub_ = observe::combineLatest(email, password, [this](const auto& e, const auto& p) { ... });
//
// Thread rule: main loop only, like the sources.

#include "platform/observe/Cancellable.h"
#include "platform/observe/Deliver.h"
#include "platform/runtime/MainLoop.h"

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::observe {

namespace detail {

template <class Source>
using ValueOf = typename std::remove_cvref_t<Source>::value_type;

// Value-holding sources (Published, CurrentValueSubject) start with the value they hold.
template <class Source, class F>
Cancellable subscribeFromCurrent(const Source& source, F onValue) {
    if constexpr (requires { source.subscribe(onValue, Deliver::currentValueFirst); }) {
        return source.subscribe(std::move(onValue), Deliver::currentValueFirst);
    } else {
        return source.subscribe(std::move(onValue));
    }
}

}  // namespace detail

// Calls `fn` with the latest value once `quiet` has passed on the loop's clock without a newer
// one; each new value restarts the wait. Values come as the source's own subscribe() gives them
// (a Published: changes only).
template <class Source, class F>
[[nodiscard]] Cancellable debounce(runtime::MainLoop& loop, Duration quiet, const Source& source, F fn) {
    using T = detail::ValueOf<Source>;
    struct State {
        runtime::MainLoop& loop;
        Duration quiet;
        F fn;
        std::optional<T> latest;
        runtime::TimerHandle timer;
        Cancellable upstream;
    };
    auto state = std::make_shared<State>(State{loop, quiet, std::move(fn), std::nullopt, {}, {}});
    std::weak_ptr<State> weak = state;
    state->upstream = source.subscribe([weak](const T& value) {
        auto s = weak.lock();
        if (!s) return;
        s->latest = value;
        s->timer.cancel();
        s->timer = s->loop.postAfter(s->quiet, [weak] {
            auto s = weak.lock();
            if (!s || !s->latest) return;
            T settled = std::move(*s->latest);
            s->latest.reset();
            s->fn(settled);
        });
    });
    return Cancellable([state] {
        state->timer.cancel();
        state->upstream.cancel();
    });
}

// Calls `fn(a, b)` with the latest of each once both have a value, then on every value of
// either. A Published or CurrentValueSubject counts its current value.
template <class SourceA, class SourceB, class F>
[[nodiscard]] Cancellable combineLatest(const SourceA& a, const SourceB& b, F fn) {
    using A = detail::ValueOf<SourceA>;
    using B = detail::ValueOf<SourceB>;
    struct State {
        F fn;
        std::optional<A> a;
        std::optional<B> b;
        Cancellable subA, subB;
        void emit() {
            if (a && b) fn(*a, *b);
        }
    };
    auto state = std::make_shared<State>(State{std::move(fn), std::nullopt, std::nullopt, {}, {}});
    std::weak_ptr<State> weak = state;
    state->subA = detail::subscribeFromCurrent(a, [weak](const A& value) {
        if (auto s = weak.lock()) {
            s->a = value;
            s->emit();
        }
    });
    state->subB = detail::subscribeFromCurrent(b, [weak](const B& value) {
        if (auto s = weak.lock()) {
            s->b = value;
            s->emit();
        }
    });
    return Cancellable([state] {
        state->subA.cancel();
        state->subB.cancel();
    });
}

// Calls `fn` with every value of either source, as each source's subscribe() gives them.
template <class SourceA, class SourceB, class F>
[[nodiscard]] Cancellable merge(const SourceA& a, const SourceB& b, F fn) {
    using T = detail::ValueOf<SourceA>;
    static_assert(std::is_same_v<T, detail::ValueOf<SourceB>>, "merge needs sources of one value type");
    struct State {
        F fn;
        Cancellable subA, subB;
    };
    auto state = std::make_shared<State>(State{std::move(fn), {}, {}});
    std::weak_ptr<State> weak = state;
    auto forward = [weak](const T& value) {
        if (auto s = weak.lock()) s->fn(value);
    };
    state->subA = a.subscribe(forward);
    state->subB = b.subscribe(forward);
    return Cancellable([state] {
        state->subA.cancel();
        state->subB.cancel();
    });
}

}  // namespace platform::observe
