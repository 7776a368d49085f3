/*
 * Checks a document store wrapper that injects failures, holds back completions and counts calls,
 * by running it over a real in-memory SQLite store. Writes go through the wrapper, while the check
 * of what was stored asks the wrapped store directly, so a refused write can be told from one that
 * happened but was reported late. Both stores share one loop. A test drives it either by blocking
 * on a single task or by spawning several and running until idle, which lets it look at tasks that
 * are still waiting.
 */
#include "platform/cloud/FaultInjectingDocumentStore.h"

#include "platform/cloud/SqliteDocumentStore.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::cloud;
using Operation = FaultInjectingDocumentStore::Operation;
using runtime::Task;

namespace {

class FaultInjectingDocumentStoreTest : public ::testing::Test {
protected:
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    std::shared_ptr<SqliteDocumentStore> inner = SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<FaultInjectingDocumentStore> store = FaultInjectingDocumentStore::create(loop, inner);

    // The error code a task ends with, or nothing when it succeeds.
    std::optional<CloudError::Code> outcome(Task<void> task) {
        try {
            runtime::runBlocking(loop, std::move(task));
        } catch (const CloudError& e) {
            return e.code;
        }
        return std::nullopt;
    }
    Task<void> write(std::string id, int value) {
        return store->set("C", std::move(id), Object{{"v", value}}, Write::replace);
    }
    // Asks the wrapped store, so this read is neither failed nor held by the wrapper and does not
    // show up in its call counts.
    bool stored(const std::string& id) { return runtime::runBlocking(loop, inner->get("C", id)).exists(); }
};

// Drops the snapshot to get the Task<void> that outcome() takes. The pointer is passed by value
// because the coroutine frame copies its parameters, which keeps the store alive while the read is
// suspended.
Task<void> readDocument(std::shared_ptr<DocumentStore> store) { co_await store->get("C", "a"); }

// An empty error alone could mean success or a task still waiting; done tells the two apart.
struct Outcome {
    bool done = false;
    std::optional<CloudError::Code> error;
};

// The coroutine holds only a pointer, so the Outcome has to outlive the spawned task.
Task<void> recordOutcome(Task<void> task, Outcome* outcome) {
    try {
        co_await std::move(task);
    } catch (const CloudError& e) {
        outcome->error = e.code;
    }
    outcome->done = true;
}

}  // namespace

TEST_F(FaultInjectingDocumentStoreTest, FailuresStopTheOperationBeforeTheWrappedStore) {
    store->failNext(Operation::set, CloudError(CloudError::Code::unavailable, "offline"));
    store->failNext(Operation::set, CloudError(CloudError::Code::permissionDenied, "no"));
    // Queued failures are used up one per call and in the order they were given; the third write
    // finds the queue empty and goes through.
    EXPECT_EQ(outcome(write("a", 1)), CloudError::Code::unavailable);
    EXPECT_EQ(outcome(write("a", 1)), CloudError::Code::permissionDenied);
    EXPECT_FALSE(stored("a"));
    EXPECT_EQ(outcome(write("a", 1)), std::nullopt);
    EXPECT_TRUE(stored("a"));

    store->failAll(Operation::get, true);
    EXPECT_EQ(outcome(readDocument(store)), CloudError::Code::unavailable);
    EXPECT_EQ(outcome(readDocument(store)), CloudError::Code::unavailable);
    store->failAll(Operation::get, false);
    EXPECT_EQ(outcome(readDocument(store)), std::nullopt);

    // Failed calls count as well: two refused writes and one stored make 3, and so do two refused
    // reads and one answered.
    EXPECT_EQ(store->calls(Operation::set), 3u);
    EXPECT_EQ(store->calls(Operation::get), 3u);
    EXPECT_EQ(store->calls(Operation::query), 0u);
}

TEST_F(FaultInjectingDocumentStoreTest, HeldCompletionsWaitForReleaseAfterTheWorkIsDone) {
    store->holdCompletions(true);
    store->failNext(Operation::set, CloudError(CloudError::Code::unavailable, "offline"));
    Outcome failing, succeeding;
    runtime::spawn(recordOutcome(write("a", 1), &failing), loop);
    runtime::spawn(recordOutcome(write("b", 2), &succeeding), loop);
    loop.runUntilIdle();
    EXPECT_FALSE(failing.done);
    EXPECT_FALSE(succeeding.done);
    EXPECT_EQ(store->heldCount(), 2u);
    EXPECT_TRUE(stored("b")) << "the write itself is not held, only its completion";

    store->holdCompletions(false);
    store->releaseHeld();
    loop.runUntilIdle();
    EXPECT_TRUE(failing.done);
    EXPECT_TRUE(succeeding.done);
    EXPECT_EQ(failing.error, CloudError::Code::unavailable);
    EXPECT_EQ(succeeding.error, std::nullopt);
    EXPECT_EQ(store->heldCount(), 0u);
}

TEST_F(FaultInjectingDocumentStoreTest, AFailedListenerGetsItsErrorOnTheLoopUnlessRemovedFirst) {
    store->failAll(Operation::listen, true, CloudError(CloudError::Code::permissionDenied, "no"));
    std::vector<CloudError::Code> errors;
    // Reads the error without checking it, which holds here because both listens using this
    // callback are made to fail.
    auto onError = [&](const DocumentSnapshot*, const CloudError* e) { errors.push_back(e->code); };
    auto kept = store->listen("C", "a", onError);
    auto removed = store->listen("C", "a", onError);
    EXPECT_TRUE(errors.empty());
    removed.remove();
    loop.runUntilIdle();
    EXPECT_EQ(errors, (std::vector{CloudError::Code::permissionDenied}));

    store->failAll(Operation::listen, false);
    int snapshots = 0;
    auto working = store->listen("C", "a", [&](const DocumentSnapshot* s, const CloudError*) { snapshots += s != nullptr; });
    loop.runUntilIdle();
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(store->calls(Operation::listen), 3u);
}
