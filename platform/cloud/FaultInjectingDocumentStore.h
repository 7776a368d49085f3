#pragma once
// FaultInjectingDocumentStore: a DocumentStore for tests that wraps a real one and can make its
// operations fail or keep their completions waiting, so the error and "still saving" paths of
// the code above can be driven on purpose.
//
//     auto sqlite = SqliteDocumentStore::open(loop, ":memory:");
//     auto store = FaultInjectingDocumentStore::create(loop, sqlite);
//     store->failNext(FaultInjectingDocumentStore::Operation::set,
//                     CloudError(CloudError::Code::unavailable, "offline"));
//     store->holdCompletions(true);   // operations run, but their tasks wait for releaseHeld()
//
// A failed operation never reaches the wrapped store (nothing is written). A held operation has
// already run against the wrapped store (listeners see the change); only its completion waits.
// Failures are decided when an operation is called; held completions resume on the loop, in the
// order they were held. Call on the main loop thread.

#include "platform/cloud/DocumentStore.h"
#include "platform/runtime/MainLoop.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace platform::cloud {

class FaultInjectingDocumentStore final : public DocumentStore,
                                          public std::enable_shared_from_this<FaultInjectingDocumentStore> {
public:
    enum class Operation { get, set, remove, query, listen };

    static std::shared_ptr<FaultInjectingDocumentStore> create(runtime::MainLoop& loop,
                                                               std::shared_ptr<DocumentStore> inner);

    // The next call of `op` fails with `error`. Several calls queue up, one failure per call.
    void failNext(Operation op, CloudError error);
    // While on, every call of `op` fails with `error` (after any queued failNext errors).
    void failAll(Operation op, bool on,
                 CloudError error = CloudError(CloudError::Code::unavailable, "the document store is unavailable"));

    // While on, each get/set/remove/query completes only at the next releaseHeld().
    void holdCompletions(bool hold) { holding_ = hold; }
    // Lets every held completion resume (on the loop, in order); later ones are held again while
    // holding stays on.
    void releaseHeld();
    std::size_t heldCount() const { return held_.size(); }

    // How many times `op` was called, failed calls included.
    std::size_t calls(Operation op) const { return calls_[index(op)]; }

    std::string newDocumentId() override { return inner_->newDocumentId(); }
    runtime::Task<DocumentSnapshot> get(std::string collection, std::string id) override;
    runtime::Task<void> set(std::string collection, std::string id, Object data, Write mode) override;
    runtime::Task<void> remove(std::string collection, std::string id) override;
    runtime::Task<QuerySnapshot> query(Query q) override;
    ListenerRegistration listen(std::string collection, std::string id, DocumentListener listener) override;
    ListenerRegistration listen(Query q, QueryListener listener) override;
    ListenerRegistration listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                         ErrorListener onError) override;

private:
    static constexpr std::size_t operationCount = 5;
    static std::size_t index(Operation op) { return static_cast<std::size_t>(op); }

    FaultInjectingDocumentStore(runtime::MainLoop& loop, std::shared_ptr<DocumentStore> inner)
        : loop_(loop), inner_(std::move(inner)) {}

    // Counts the call and takes the failure it is due, if any.
    std::optional<CloudError> begin(Operation op);
    template <class T>
    static runtime::Task<T> complete(std::shared_ptr<FaultInjectingDocumentStore> self,
                                     std::optional<CloudError> failure, runtime::Task<T> work);
    runtime::Task<void> waitIfHolding();
    template <class Listener>
    ListenerRegistration failListener(Listener listener, CloudError error);

    runtime::MainLoop& loop_;
    std::shared_ptr<DocumentStore> inner_;
    std::array<std::deque<CloudError>, operationCount> nextFailures_;
    std::array<std::optional<CloudError>, operationCount> allFailures_;
    std::array<std::size_t, operationCount> calls_{};
    bool holding_ = false;
    std::vector<runtime::Resolver<void>> held_;
};

}  // namespace platform::cloud
