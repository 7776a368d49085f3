/*
 * Reads and writes take their failure from begin at the moment of the call, then run through
 * complete, which awaits the wrapped store's task, keeps its result or error, and delivers it only
 * after waitIfHolding lets it pass. Listener calls use begin too, but a failing one is answered by
 * failListener through a task posted to the loop, and holding does not affect it. The failure
 * tables, the counters and the list of held resolvers are shared by these paths without a lock.
 */
#include "platform/cloud/FaultInjectingDocumentStore.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace platform::cloud {

std::shared_ptr<FaultInjectingDocumentStore> FaultInjectingDocumentStore::create(runtime::MainLoop& loop,
                                                                                 std::shared_ptr<DocumentStore> inner) {
    return std::shared_ptr<FaultInjectingDocumentStore>(new FaultInjectingDocumentStore(loop, std::move(inner)));
}

void FaultInjectingDocumentStore::failNext(Operation op, CloudError error) {
    nextFailures_[index(op)].push_back(std::move(error));
}

// Turning it off ignores the error argument and leaves failures queued by failNext in place.
void FaultInjectingDocumentStore::failAll(Operation op, bool on, CloudError error) {
    if (on)
        allFailures_[index(op)] = std::move(error);
    else
        allFailures_[index(op)].reset();
}

void FaultInjectingDocumentStore::releaseHeld() {
    // The list is emptied before anything resolves, so an operation that gets held as a result
    // joins a fresh list and neither disturbs this loop nor is released by it.
    auto held = std::exchange(held_, {});
    for (const auto& resolver : held) resolver.resolve();
}

// With A queued by failNext and B set by failAll, the first call returns A and later ones B, until
// failAll is turned off. B is copied, so it stays in place.
std::optional<CloudError> FaultInjectingDocumentStore::begin(Operation op) {
    ++calls_[index(op)];
    auto& queued = nextFailures_[index(op)];
    if (!queued.empty()) {
        CloudError error = std::move(queued.front());
        queued.pop_front();
        return error;
    }
    return allFailures_[index(op)];
}

// The flag is read when an operation finishes, not when it is called. Switching holding off does
// not wake tasks already waiting here; only releaseHeld does.
runtime::Task<void> FaultInjectingDocumentStore::waitIfHolding() {
    if (!holding_) co_return;
    co_await runtime::suspendUntil<void>(
        [this](runtime::Resolver<void> resolver) { held_.push_back(std::move(resolver)); });
}

// Static with an owning self, so the store outlives a task that is still waiting. A due failure
// means work is dropped without being awaited. Errors are stored and rethrown after the wait, both
// because co_await is not allowed inside a catch handler and so that failures are held just like
// successes.
template <class T>
runtime::Task<T> FaultInjectingDocumentStore::complete(std::shared_ptr<FaultInjectingDocumentStore> self,
                                                       std::optional<CloudError> failure, runtime::Task<T> work) {
    // The optional spares T a default constructor; for void the bool is only a placeholder.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr error;
    if (failure) {
        error = std::make_exception_ptr(*failure);
    } else {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
            } else {
                result.emplace(co_await std::move(work));
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    co_await self->waitIfHolding();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

runtime::Task<DocumentSnapshot> FaultInjectingDocumentStore::get(std::string collection, std::string id) {
    // Decided here rather than inside the coroutine, so failures are handed out in the order of
    // the calls, whenever the tasks are awaited.
    auto failure = begin(Operation::get);
    return complete(shared_from_this(), std::move(failure), inner_->get(std::move(collection), std::move(id)));
}

runtime::Task<void> FaultInjectingDocumentStore::set(std::string collection, std::string id, Object data, Write mode) {
    auto failure = begin(Operation::set);
    return complete(shared_from_this(), std::move(failure),
                    inner_->set(std::move(collection), std::move(id), std::move(data), mode));
}

runtime::Task<void> FaultInjectingDocumentStore::remove(std::string collection, std::string id) {
    auto failure = begin(Operation::remove);
    return complete(shared_from_this(), std::move(failure), inner_->remove(std::move(collection), std::move(id)));
}

runtime::Task<QuerySnapshot> FaultInjectingDocumentStore::query(Query q) {
    auto failure = begin(Operation::query);
    return complete(shared_from_this(), std::move(failure), inner_->query(std::move(q)));
}

// Posting lets the caller receive its registration before the listener runs. The shared flag ties
// the two together: once the registration's callback has cleared it, the posted task does nothing.
// The error pointer given to the listener points into the posted task, so it must not be kept.
template <class Listener>
ListenerRegistration FaultInjectingDocumentStore::failListener(Listener listener, CloudError error) {
    auto active = std::make_shared<bool>(true);
    loop_.post([active, listener = std::move(listener), error = std::move(error)] {
        if (!*active) return;
        *active = false;
        listener(nullptr, &error);
    });
    return ListenerRegistration([active] { *active = false; });
}

ListenerRegistration FaultInjectingDocumentStore::listen(std::string collection, std::string id,
                                                         DocumentListener listener) {
    if (auto failure = begin(Operation::listen)) return failListener(std::move(listener), std::move(*failure));
    return inner_->listen(std::move(collection), std::move(id), std::move(listener));
}

ListenerRegistration FaultInjectingDocumentStore::listen(Query q, QueryListener listener) {
    if (auto failure = begin(Operation::listen)) return failListener(std::move(listener), std::move(*failure));
    return inner_->listen(std::move(q), std::move(listener));
}

ListenerRegistration FaultInjectingDocumentStore::listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                                                  ErrorListener onError) {
    // Both listen overloads and this one share a single counter and failure queue. The lambda
    // adapts onError to the two-argument call failListener makes, and an empty onError is skipped.
    if (auto failure = begin(Operation::listen)) {
        return failListener([onError = std::move(onError)](std::nullptr_t, const CloudError* error) {
            if (onError) onError(*error);
        }, std::move(*failure));
    }
    return inner_->listenToResults(std::move(q), std::move(listener), std::move(onError));
}

}  // namespace platform::cloud
