#pragma once
// DocumentStore: collections of JSON-like documents, the app's durable record storage. The
// embedded SqliteDocumentStore is the default; a hosted database can implement the same interface.
//
//     std::string id = store->newDocumentId();
//     co_await store->set("JournalEntries", id, entry, Write::merge);
//     DocumentSnapshot s = co_await store->get("JournalEntries", id);
//     auto q = Query{"JournalEntries"}.whereEqual("User_FK", userId).whereEqual("IsDeleted", false);
//     registration_ = store->listen(q, [this](const QuerySnapshot* s, const CloudError* e) { ... });
//
// Contracts shared by every implementation:
// - A collection name or document id must be one non-empty path segment: no "/", not "." or "..".
//   Anything else is CloudError invalidArgument, and nothing is written.
// - Failures throw CloudError through the awaited task; a missing document is not a failure.
// - Values keep their types: an integer reads back as an integer, a double as a double, a
//   timestamp as a timestamp, and maps keep their key order.
// - Listener callbacks run on the main loop, never inside the call that caused the change. Each
//   listener receives a first snapshot, then one per change; an error ends the listener.
//
// Thread rule: call the store on the main loop thread.

#include "platform/cloud/CloudError.h"
#include "platform/cloud/DocumentSnapshot.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/cloud/Query.h"
#include "platform/json/Value.h"
#include "platform/runtime/Task.h"

#include <functional>
#include <string>
#include <string_view>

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

    virtual ListenerRegistration listen(std::string collection, std::string id, DocumentListener listener) = 0;
    virtual ListenerRegistration listen(Query q, QueryListener listener) = 0;
};

// Throw CloudError invalidArgument unless the name is one non-empty path segment.
void checkCollectionName(std::string_view collection);
void checkDocumentPath(std::string_view collection, std::string_view id);

// `stored` with `changes` merged in: maps merge key by key at every depth (new keys go at the
// end, existing keys keep their place), any other value (arrays included) replaces the stored one.
Object mergeFields(Object stored, Object changes);

}  // namespace platform::cloud
