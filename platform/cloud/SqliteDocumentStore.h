#pragma once
// SqliteDocumentStore: the embedded DocumentStore, keeping every collection in one SQLite file.
//
//     auto store = SqliteDocumentStore::open(loop, dataFolder / "documents.sqlite");
//     auto test = SqliteDocumentStore::open(loop, ":memory:");   // tests
//
// Documents are stored in the compact binary form of ValueCodec. A top-level field becomes indexed
// the first time a query filters on it (the index is built then, persisted, and kept current by
// every later write), so equality and "in" queries read only the documents they return; each
// candidate is still checked against the filters, so the index only narrows and never decides.
// Array and map values are not indexed; filters on them check every document. Documents are read
// in the order they lie in the file and put in id order afterwards, and they are checked and
// handed over in their stored form (see ResultBuilder): a listener that makes records of them
// never has an Object made of any.
//
// Each write is one transaction, committed before its task completes, and runs synchronously on
// the main loop: SQLite writes one document in microseconds, and writes in call order keep every
// later read seeing every earlier write. Single-document reads run on the loop too. Queries (and
// the first result of a query listener) run on the loop's background executor through a second
// connection to the file, which the write-ahead log lets read while the loop writes; they see
// every write committed before they began. An in-memory store has one connection, which the loop
// and the background take turns at. A document whose stored bytes cannot be decoded reads as a
// CloudError dataLoss from get, is left out of query results, and refuses merge writes (a replace
// write repairs it).
//
// A new (missing or empty) file holds no document: open returns at once and the file is set up on
// a thread of its own (platform/runtime/DatabaseFiles.h). A write or read on the loop waits for the
// set-up, a query waits for it in the background, and a set-up that fails is their CloudError.
//
// A query listener's result is read once. After that the store keeps nothing of it: a write
// compares the document's content before and after against the query and tells the listener
// only the one document it added, changed or removed (see ResultListener). Writes made while the
// first result is read are told afterwards, except those the result already holds. Listeners are
// told about writes made through this store object; another store opened on the same file is not
// watched. Call on the main loop thread; the loop must outlive the store.

#include "platform/cloud/DocumentStore.h"
#include "platform/runtime/MainLoop.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloud {

namespace detail {
class DocumentDatabase;
class ReadHelpers;
struct CommitCount;
struct QueryPlan;
struct Connections {
    std::shared_ptr<DocumentDatabase> primary;  // the loop's: writes and single reads
    std::shared_ptr<DocumentDatabase> reader;   // queries, off the loop (the primary itself in memory)
    std::shared_ptr<ReadHelpers> helpers;       // threads that share large reads (none in memory)
};
}

class SqliteDocumentStore final : public DocumentStore,
                                  public std::enable_shared_from_this<SqliteDocumentStore> {
public:
    // Opens or creates the file (not its folder). Throws CloudError when the file cannot be
    // opened or is not a document store this version can read.
    static std::shared_ptr<SqliteDocumentStore> open(runtime::MainLoop& loop, const std::filesystem::path& file);

    ~SqliteDocumentStore() override;
    SqliteDocumentStore(const SqliteDocumentStore&) = delete;
    SqliteDocumentStore& operator=(const SqliteDocumentStore&) = delete;

    std::string newDocumentId() override;
    runtime::Task<DocumentSnapshot> get(std::string collection, std::string id) override;
    runtime::Task<void> set(std::string collection, std::string id, Object data, Write mode) override;
    runtime::Task<void> remove(std::string collection, std::string id) override;
    runtime::Task<QuerySnapshot> query(Query q) override;
    // Reads only the named fields of each stored document; the others are never decoded.
    runtime::Task<QuerySnapshot> queryFields(Query q, std::vector<std::string> fields) override;
    ListenerRegistration listen(std::string collection, std::string id, DocumentListener listener) override;
    ListenerRegistration listen(Query q, QueryListener listener) override;
    ListenerRegistration listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                         ErrorListener onError) override;

private:
    struct Watch;
    struct DocumentWatch;
    struct QueryWatch;
    struct Change;

    explicit SqliteDocumentStore(runtime::MainLoop& loop, std::shared_future<detail::Connections> connections);

    // The loop's connection, once a new file is set up; throws the CloudError of a failed set-up.
    detail::DocumentDatabase& primary() const;

    // The work behind get, set and remove, run synchronously on the loop.
    DocumentSnapshot read(const std::string& collection, const std::string& id);
    void write(const std::string& collection, const std::string& id, Object data, Write mode);
    void erase(const std::string& collection, const std::string& id);
    // On the loop: checks `q` and makes sure the index can answer its filters.
    detail::QueryPlan prepare(Query q);
    // On any thread: hands the documents matching the plan to `builder`, then puts them in id
    // order. Returns how many writes had been committed when the read began: the result holds
    // those and no later ones.
    // With `release` false, a large read leaves the cache and the freed memory for the caller to
    // give back through releaseAfterRead, once it has handed the result on.
    // `helpers` (when there are any) may take a share of a large read.
    static std::uint64_t build(detail::DocumentDatabase& db, detail::ReadHelpers* helpers, detail::CommitCount& commits,
                               const detail::QueryPlan& plan, ResultBuilder& builder, bool release = true,
                               std::size_t* read = nullptr);
    static void releaseAfterRead(detail::DocumentDatabase& db, std::size_t read);
    // Builds the index of each of `fields` in `collection` the first time a query filters on it.
    void ensureIndexed(const std::string& collection, const std::vector<std::string>& fields);

    // On the loop: a listener's first result has been read (it holds the writes up to
    // `version`); a change reaches a listener; an error ends one.
    static void deliverFirst(const std::shared_ptr<QueryWatch>& watch, std::uint64_t version);
    static void receive(const std::shared_ptr<QueryWatch>& watch, const Change& change);
    static void fail(const std::shared_ptr<QueryWatch>& watch, const CloudError& error);

    // Whether a change to document `id` of `collection` needs its earlier content to tell the
    // listeners about it.
    bool isWatched(const std::string& collection) const;
    // Tells the listeners of `collection` that document `id` held `before` and now holds `data`
    // (nothing: absent, or unreadable before), written as commit number `version`.
    void documentChanged(const std::string& collection, const std::string& id, const std::optional<Object>& before,
                         const std::optional<Object>& data, std::uint64_t version);
    ListenerRegistration registration(const std::shared_ptr<Watch>& watch);
    void forget(std::uint64_t watchId);

    runtime::MainLoop& loop_;
    // Ready at once for a file that was there; a new file's are made on a thread of their own.
    std::shared_future<detail::Connections> connections_;
    std::shared_ptr<detail::CommitCount> commits_;
    std::uint64_t nextWatchId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<DocumentWatch>> documentWatches_;
    std::map<std::uint64_t, std::shared_ptr<QueryWatch>> queryWatches_;
};

}  // namespace platform::cloud
