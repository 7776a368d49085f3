#pragma once
// DocumentStore: collections of JSON-like documents, the app's durable record storage. The
// embedded SqliteDocumentStore is the default; a hosted database can implement the same interface.
//
//     std::string id = store->newDocumentId();
//     co_await store->set("JournalEntries", id, entry, Write::merge);
//     DocumentSnapshot s = co_await store->get("JournalEntries", id);
//     auto q = Query{"JournalEntries"}.whereEqual("User_FK", userId).whereEqual("IsDeleted", false);
//     registration_ = store->listen(q, [this](const QuerySnapshot* s, const CloudError* e) { ... });
//     registration_ = store->listenToResults(q, recordList, onError);  // records, change by change
//
// Contracts shared by every implementation:
// - A collection name or document id must be one non-empty path segment: no "/", not "." or "..".
//   Anything else is CloudError invalidArgument, and nothing is written.
// - Failures throw CloudError through the awaited task; a missing document is not a failure.
// - Values keep their types: an integer reads back as an integer, a double as a double, a
//   timestamp as a timestamp, and maps keep their key order.
// - Listener callbacks run on the main loop, never inside the call that caused the change. Each
//   listener receives a first snapshot, then one per change; an error ends the listener.
// - Queries and the first result of a query listener are read off the loop (on its background
//   executor) and reach the loop when done; a query sees every write that completed before it.
//
// Thread rule: call the store on the main loop thread.

#include "platform/cloud/CloudError.h"
#include "platform/cloud/DocumentSnapshot.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/cloud/Query.h"
#include "platform/json/Keys.h"
#include "platform/json/Value.h"
#include "platform/runtime/Task.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::cloud {

using json::Object;
using json::Value;

// How a write treats fields the document already holds.
enum class Write {
    replace,  // the document becomes exactly the written data
    merge,    // written fields replace stored ones (maps merge key by key, arrays are replaced
              // whole); fields the write lacks keep their stored values
};

using DocumentListener = std::function<void(const DocumentSnapshot*, const CloudError*)>;
using QueryListener = std::function<void(const QuerySnapshot*, const CloudError*)>;

// Makes a query listener's own value (its records, say) out of one query result, document by
// document, while the store reads the result: a store that keeps documents in a form of its own
// hands each one over as a json::FieldSource, so no Object need ever be made of it, and no copy
// of the whole result is kept.
//
// The store adds the matching documents in the order it reads them, then, only when that was not
// id order, calls arrange() once. These calls may run on a background thread; they must not call
// the store or touch observable state.
class ResultBuilder {
public:
    virtual ~ResultBuilder() = default;

    // About how many documents will come, when the store knows before it reads them.
    virtual void reserve(std::size_t) {}
    // One matching document; `fields` is valid during the call only. Returns whether the builder
    // kept it (a document of another shape may be left out).
    virtual bool add(std::string_view id, json::FieldSource& fields) = 0;
    // Puts the kept documents in id order: place i gets the kept document that was added
    // `order[i]`-th, counting kept documents from 0.
    virtual void arrange(const std::vector<std::size_t>& order) = 0;

    // Building one large result on several threads at once. A builder that can be built in parts
    // returns a new, empty builder of its own kind; the store may make several, fill each on a
    // thread of its own with some of the matching documents (reserve, add and arrange as above,
    // so each part ends in id order) and then hand them all to join() instead of adding to this
    // builder. Null, the default: the whole result is added here, on one thread.
    virtual std::unique_ptr<ResultBuilder> part() { return nullptr; }
    // Takes in the documents of `parts` (made by part(), each in id order) so that this builder
    // holds them in id order: its i-th document is the first one of parts[from[i]] not yet taken.
    virtual void join(std::vector<std::unique_ptr<ResultBuilder>>& /*parts*/,
                      const std::vector<std::uint32_t>& /*from*/) {}
};

// How one write changed a listened result: the document entered it, changed while in it, or
// left it.
enum class ResultChange { added, modified, removed };

// A query listener that keeps its own value and follows it change by change: the first result is
// built into it (see ResultBuilder, off the loop), delivered once, and from then on each write
// that changes the result reaches it as the one document it touched, in the order of the writes.
// The store never reads the result again for it.
class ResultListener : public ResultBuilder {
public:
    // The first result is complete. Runs on the loop, after the call that started the listener
    // has returned, and not at all once the listener is removed.
    virtual void deliver() = 0;
    // After deliver(), on the loop: the write of document `id` changed the result by `kind`.
    // `fields` is the document's new content, valid during the call only, and null for removed.
    virtual void change(ResultChange kind, std::string_view id, json::FieldSource* fields) = 0;
};

using ErrorListener = std::function<void(const CloudError&)>;

class DocumentStore {
public:
    virtual ~DocumentStore();

    // A fresh 20-character id of letters and digits from a secure random source, usable before
    // anything is written under it.
    virtual std::string newDocumentId() = 0;

    virtual runtime::Task<DocumentSnapshot> get(std::string collection, std::string id) = 0;
    virtual runtime::Task<void> set(std::string collection, std::string id, Object data, Write mode) = 0;
    // Removing a document that does not exist succeeds.
    virtual runtime::Task<void> remove(std::string collection, std::string id) = 0;
    // Matching documents ordered by id. Documents that cannot be read are left out.
    virtual runtime::Task<QuerySnapshot> query(Query q) = 0;
    // As query(q), each document holding only those of the top-level `fields` it has: for a
    // caller that needs a few fields of many documents. This default trims query(q).
    virtual runtime::Task<QuerySnapshot> queryFields(Query q, std::vector<std::string> fields);

    virtual ListenerRegistration listen(std::string collection, std::string id, DocumentListener listener) = 0;
    virtual ListenerRegistration listen(Query q, QueryListener listener) = 0;

    // As listen(q, ...), with the result built into `listener` and followed change by change
    // instead of whole QuerySnapshots; `onError` hears the error that ends the listener. This
    // default compares each snapshot of listen(q, ...) with the one before.
    virtual ListenerRegistration listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                                 ErrorListener onError);
};

// Moves `items` into the order arrange() describes: place i gets the item that was at `order[i]`.
// In place, one item moved at a time, so arranging a large result needs no second copy of it.
template <class T>
void applyOrder(std::vector<T>& items, std::vector<std::size_t> order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // Follow the cycle through `start`, pulling each place's item in from where it waits.
        T held = std::move(items[start]);
        std::size_t place = start;
        while (order[place] != start) {
            const std::size_t from = order[place];
            // The items lie at random: ask for the next one to move while this one moves.
            const char* next = reinterpret_cast<const char*>(&items[order[from]]);
            for (std::size_t offset = 0; offset < sizeof(T); offset += 64) __builtin_prefetch(next + offset);
            items[place] = std::move(items[from]);
            order[place] = place;
            place = from;
        }
        items[place] = std::move(held);
        order[place] = place;
    }
}

// Throw CloudError invalidArgument unless the name is one non-empty path segment.
void checkCollectionName(std::string_view collection);
void checkDocumentPath(std::string_view collection, std::string_view id);

// `stored` with `changes` merged in: maps merge key by key at every depth (new keys go at the
// end, existing keys keep their place), any other value (arrays included) replaces the stored one.
Object mergeFields(Object stored, Object changes);

}  // namespace platform::cloud
