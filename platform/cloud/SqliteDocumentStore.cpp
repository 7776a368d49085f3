#include "platform/cloud/SqliteDocumentStore.h"

#include "platform/runtime/DatabaseFiles.h"

#include "platform/cloud/DocumentId.h"
#include "platform/cloud/ValueCodec.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/Memory.h"
#include "platform/runtime/Task.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace platform::cloud {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// Bumped when the tables change shape; a file from a newer version is refused, not guessed at.
constexpr int schemaVersion = 1;

// `doc` and `slot` are explicit INTEGER PRIMARY KEYs so that VACUUM cannot renumber them.
// A field is indexed from the first query that filters on it, so writes only pay for the fields
// somebody asks about: indexed_fields gives each indexed (collection, field) a small slot number,
// and field_index holds one row per document and indexed field holding a single value: (slot,
// key of the value, document). Short numeric slots keep index rows small, so a range of them
// reads fast.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
    doc INTEGER PRIMARY KEY,
    collection TEXT NOT NULL,
    id TEXT NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (collection, id)
);
CREATE TABLE IF NOT EXISTS indexed_fields (
    slot INTEGER PRIMARY KEY,
    collection TEXT NOT NULL,
    field TEXT NOT NULL,
    UNIQUE (collection, field)
);
CREATE TABLE IF NOT EXISTS field_index (
    slot INTEGER NOT NULL,
    value BLOB NOT NULL,
    doc INTEGER NOT NULL,
    PRIMARY KEY (slot, value, doc)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS field_index_by_doc ON field_index (doc);
)sql";

// SQLite counts every allocation it makes in process-wide figures, under one lock that all
// connections share, which threads reading at once then queue at. Nothing here reads the
// figures. Set before SQLite first starts, so at load; a later call would be refused anyway.
const bool uncounted = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();

CloudError::Code codeFor(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM: return CloudError::Code::unavailable;
        case SQLITE_FULL: return CloudError::Code::resourceExhausted;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return CloudError::Code::dataLoss;
        default: return CloudError::Code::internal;
    }
}

// Longer keys are replaced by a digest, so a long text field (a transcript) costs the index a
// few bytes; matches are re-checked on the decoded document, so the digest only has to narrow.
constexpr std::size_t maxLiteralKey = 40;
constexpr char digestTag = '\xFF';  // never a ValueCodec tag, so digests and literals never meet

// The index key of a single value; nothing for arrays and maps (not indexed) and for NaN (which
// equals nothing). Numbers with a whole value share the integer's key, as 1 == 1.0 in queries.
std::optional<std::string> indexKey(const Value& value) {
    std::string key;
    switch (value.type()) {
        case Value::Type::array:
        case Value::Type::object: return std::nullopt;
        case Value::Type::number: {
            double d = *value.getIf<double>();
            if (std::isnan(d)) return std::nullopt;
            if (std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63)
                key = encodeValue(Value(static_cast<std::int64_t>(d)));
            else
                key = encodeValue(value);
            break;
        }
        default: key = encodeValue(value);
    }
    if (key.size() <= maxLiteralKey) return key;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (libcrypto().EVP_Digest(key.data(), key.size(), digest, &length, libcrypto().EVP_sha256(), nullptr) != 1)
        throw CloudError(CloudError::Code::internal, "the index digest failed");
    std::string hashed(1, digestTag);
    hashed.append(reinterpret_cast<const char*>(digest), 16);
    return hashed;
}

bool isSingleValue(const Value& value) { return !value.isArray() && !value.isObject(); }

// The index keys a filter accepts, or nothing when the index cannot answer it (a filter on an
// array or map value), in which case the documents themselves are checked.
std::optional<std::vector<std::string>> filterKeys(const Filter& filter) {
    std::vector<std::string> keys;
    auto add = [&](const Value& value) {
        if (!isSingleValue(value)) return false;
        if (auto key = indexKey(value)) keys.push_back(std::move(*key));
        return true;
    };
    if (filter.op == Filter::Op::equal) {
        if (!add(filter.value)) return std::nullopt;
    } else {
        for (const Value& value : filter.value.asArray())
            if (!add(value)) return std::nullopt;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::string documentName(std::string_view collection, std::string_view id) {
    std::string name(collection);
    name += '/';
    name += id;
    return name;
}

}  // namespace

namespace detail {

// The connection and its prepared statements. Values only ever reach SQLite as bound
// parameters; the SQL texts are fixed or differ only in their number of placeholders.
class DocumentDatabase {
public:
    // The connection the loop writes through makes the file ready; a reader only reads a file
    // that connection has made ready. A helper is a reader opened for one large read, to take a
    // share of it on a thread of its own (see SharedRead), and closed after it.
    enum class Role { primary, reader, helper };

    explicit DocumentDatabase(const std::filesystem::path& file, Role role = Role::primary)
        : name_(file.string()), role_(role) {
        // One thread at a time uses the connection (see `mutex`), so SQLite's own locking is dropped.
        int rc = sqlite3_open_v2(name_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string message = "cannot open the document store " + name_ + ": " +
                                  (db_ ? sqlite3_errmsg(db_) : "out of memory");
            sqlite3_close(db_);
            throw CloudError(codeFor(rc), message);
        }
        sqlite3_busy_timeout(db_, 2000);
        try {
            if (role == Role::primary) {
                prepareSchema();
            } else if (role == Role::reader) {
                exec("PRAGMA query_only = 1", "configure the file");
                exec("PRAGMA cache_size = -2048", "configure the file");
            } else {
                exec("PRAGMA query_only = 1", "configure the file");
                // A helper streams its share of a read through a small cache of its own.
                exec("PRAGMA cache_size = -256", "configure the file");
            }
        } catch (...) {
            closeAll();
            throw;
        }
    }
    ~DocumentDatabase() { closeAll(); }
    DocumentDatabase(const DocumentDatabase&) = delete;
    DocumentDatabase& operator=(const DocumentDatabase&) = delete;

    [[noreturn]] void fail(int rc, std::string_view doing) const {
        throw CloudError(codeFor(rc), "the document store " + name_ + " could not " + std::string(doing) + ": " +
                                          sqlite3_errmsg(db_));
    }

    // Frees the pages the connection caches (those no statement holds).
    void releaseCache() { sqlite3_db_release_memory(db_); }

    void exec(const char* sql, std::string_view doing) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc, doing);
    }

    sqlite3_stmt* statement(const std::string& sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(rc, "prepare a statement");
        statements_.emplace(sql, stmt);
        return stmt;
    }

    std::int64_t lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

    const std::string& name() const { return name_; }
    Role role() const { return role_; }

    // Held by whoever uses the connection: the loop for writes, a background thread for a query.
    std::mutex mutex;
    // Whether the file keeps a write-ahead log, so a second connection can read while this one
    // writes. An in-memory store has none and is read through this connection.
    bool writeAheadLog = false;

    // The slot of each indexed field of each collection, as committed in indexed_fields.
    std::map<std::string, std::map<std::string, std::int64_t, std::less<>>, std::less<>> indexedFields;

    std::optional<std::int64_t> slotOf(std::string_view collection, std::string_view field) const {
        auto fields = indexedFields.find(collection);
        if (fields == indexedFields.end()) return std::nullopt;
        auto slot = fields->second.find(field);
        if (slot == fields->second.end()) return std::nullopt;
        return slot->second;
    }

private:
    void prepareSchema() {
        // Only a new file takes this. Documents are about a kilobyte each and a query reads
        // thousands of them: twice SQLite's usual page fetches them in half the reads, while each
        // write still rewrites little.
        exec("PRAGMA page_size = 8192", "configure the file");
        // With WAL, NORMAL still never corrupts the file; a power cut may drop the last commits.
        // Set before the log is turned on, so that turning a new file to it waits on the disk
        // less often too.
        exec("PRAGMA synchronous = NORMAL", "configure the file");
        {
            sqlite3_stmt* mode = nullptr;  // stays "memory" for :memory:
            int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &mode, nullptr);
            if (rc == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
                writeAheadLog = text && std::string_view(text) == "wal";
            }
            sqlite3_finalize(mode);
            if (rc != SQLITE_OK) fail(rc, "read the file");
        }
        // SQLite's own small cache: a query streams its documents through it once, so a cache
        // as large as a user's journal would only double the memory that reading it takes.
        exec("PRAGMA cache_size = -2048", "configure the file");
        int version = 0;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK) fail(rc, "read the file");
        if (version > schemaVersion)
            throw CloudError(CloudError::Code::failedPrecondition,
                             "the document store " + name_ + " was written by a newer version of the app");
        // A file of this version has its tables: writing them again would make every start wait
        // on the disk for a commit that changes nothing.
        if (version < schemaVersion) createTables();
        sqlite3_stmt* fields = nullptr;
        rc = sqlite3_prepare_v2(db_, "SELECT slot, collection, field FROM indexed_fields", -1, &fields, nullptr);
        if (rc != SQLITE_OK) fail(rc, "read its indexes");
        while ((rc = sqlite3_step(fields)) == SQLITE_ROW) {
            auto text = [&](int column) {
                auto* p = reinterpret_cast<const char*>(sqlite3_column_text(fields, column));
                return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(fields, column)));
            };
            indexedFields[text(1)][text(2)] = sqlite3_column_int64(fields, 0);
        }
        sqlite3_finalize(fields);
        if (rc != SQLITE_DONE) fail(rc, "read its indexes");
    }

    void createTables() {
        exec("BEGIN IMMEDIATE", "create its tables");
        try {
            exec(schema, "create its tables");
            exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str(), "create its tables");
            exec("COMMIT", "create its tables");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void closeAll() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        statements_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
    }

    std::string name_;
    Role role_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Which query filters the field index can answer, and from which of its slots.
struct QueryPlan {
    Query query;
    std::vector<std::optional<std::int64_t>> slots;  // per filter
};

// Counts committed writes, so a query knows which writes the result it read includes.
struct CommitCount {
    std::mutex mutex;
    std::uint64_t count = 0;
};

}  // namespace detail

namespace {

using Database = detail::DocumentDatabase;

// One use of a cached statement: binds, steps, and leaves it reset for the next use.
class Use {
public:

    Use(Database& db, const std::string& sql, std::string_view doing)
        : db_(db), stmt_(db.statement(sql)), doing_(doing) {}
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    // Bound texts and blobs are not copied: they must outlive the next step or reset.
    Use& text(int index, std::string_view value) {
        check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Use& blob(int index, std::string_view value) {
        check(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_STATIC));
        return *this;
    }
    Use& integer(int index, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }

    // True for a row, false when done.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        db_.fail(rc, doing_);
    }
    void run() {
        while (step()) {
        }
    }
    void reset() { sqlite3_reset(stmt_); }

    std::int64_t integerAt(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view textAt(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
    }
    std::string_view blobAt(int column) const {
        auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) db_.fail(rc, doing_);
    }

    Database& db_;
    sqlite3_stmt* stmt_;
    std::string_view doing_;
};

// Rolls back unless committed, so a write that throws half-way leaves nothing behind. A read
// transaction gives a query one consistent view and takes the file's read lock once instead of
// once per statement.
class Transaction {
public:
    enum class Kind { read, write };

    explicit Transaction(Database& db, Kind kind = Kind::write) : db_(db), kind_(kind) {
        if (kind == Kind::write)
            Use(db_, "BEGIN IMMEDIATE", "start a write").run();
        else
            Use(db_, "BEGIN", "start a read").run();
    }
    ~Transaction() {
        if (!committed_) {
            try {
                Use(db_, "ROLLBACK", "roll back").run();
            } catch (const CloudError&) {
                // SQLite may already have rolled back on its own; nothing more can be done here.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        Use(db_, "COMMIT", kind_ == Kind::write ? "commit a write" : "finish a read").run();
        committed_ = true;
    }

private:
    Database& db_;
    Kind kind_;
    bool committed_ = false;
};

// Commits a write and returns its number. Counted under the lock a reader takes to start reading,
// so a reader knows which writes it sees.
std::uint64_t commitCounted(detail::CommitCount& commits, Transaction& transaction) {
    std::lock_guard lock(commits.mutex);
    transaction.commit();
    return ++commits.count;
}

std::vector<std::int64_t> intersect(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    std::vector<std::int64_t> out;
    out.reserve(std::min(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Keeps those of `candidates` (ascending) that `lookup` lists (also ascending: one key's index
// rows come in row order), merging as it reads. A filter that turns out to remove next to
// nothing (a flag most documents share) is dropped part way, its remaining rows unread, and the
// candidates stay as they were: every document is checked against every filter anyway, so the
// index only ever saves reading documents. Returns whether it dropped the filter.
bool narrow(std::vector<std::int64_t>& candidates, Use& lookup) {
    // Candidates decided before the filter may be dropped.
    const std::size_t trial = std::min<std::size_t>(256, candidates.size() / 2 + 1);
    std::vector<std::int64_t> kept;
    kept.reserve(candidates.size());
    std::size_t decided = 0;
    while (lookup.step()) {
        const std::int64_t doc = lookup.integerAt(0);
        while (decided < candidates.size() && candidates[decided] < doc) ++decided;  // not listed: removed
        if (decided == candidates.size()) break;
        if (candidates[decided] == doc) {
            kept.push_back(doc);
            ++decided;
        }
        if (decided >= trial && decided - kept.size() < decided / 8) return true;  // removes under an eighth
    }
    candidates = std::move(kept);
    return false;
}

// Whether the field index can answer some filter of the plan.
bool usesIndex(const detail::QueryPlan& plan) {
    for (std::size_t f = 0; f < plan.query.filters.size(); ++f)
        if (plan.slots[f] && filterKeys(plan.query.filters[f])) return true;
    return false;
}

// The row numbers, ascending and within rows [from, to], of the documents that every filter the
// index can answer admits; nothing when it can answer none. `dropped` (one flag per filter, or
// null) marks the filters found to remove next to nothing, which are left out from then on.
std::optional<std::vector<std::int64_t>> indexedCandidates(Database& db, const detail::QueryPlan& plan,
                                                           std::int64_t from, std::int64_t to,
                                                           std::atomic<bool>* dropped = nullptr) {
    const Query& q = plan.query;
    std::optional<std::vector<std::int64_t>> candidates;
    for (std::size_t f = 0; f < q.filters.size(); ++f) {
        const Filter& filter = q.filters[f];
        auto keys = filterKeys(filter);
        if (!keys || !plan.slots[f]) continue;
        if (keys->empty()) return std::vector<std::int64_t>();
        if (candidates && dropped && dropped[f].load(std::memory_order_relaxed)) continue;
        std::string sql = "SELECT doc FROM field_index WHERE slot = ?1 AND doc BETWEEN ?2 AND ?3 AND value IN (?4";
        for (std::size_t i = 1; i < keys->size(); ++i) sql += ", ?" + std::to_string(i + 4);
        // One key's rows lie in row order in the index already; several keys are sorted below.
        sql += keys->size() == 1 ? ") ORDER BY doc" : ")";
        Use lookup(db, sql, "query the index");
        lookup.integer(1, *plan.slots[f]).integer(2, from).integer(3, to);
        for (std::size_t i = 0; i < keys->size(); ++i) lookup.blob(static_cast<int>(i + 4), (*keys)[i]);
        if (candidates && keys->size() == 1) {
            if (narrow(*candidates, lookup) && dropped) dropped[f].store(true, std::memory_order_relaxed);
        } else {
            std::vector<std::int64_t> docs;
            while (lookup.step()) docs.push_back(lookup.integerAt(0));
            if (keys->size() > 1) {
                std::sort(docs.begin(), docs.end());
                docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
            }
            candidates = candidates ? intersect(*candidates, docs) : std::move(docs);
        }
        if (candidates->empty()) break;
    }
    return candidates;
}

bool accepts(const Filter& filter, const Value& stored) {
    if (filter.op == Filter::Op::equal) return sameValue(stored, filter.value);
    const json::Array* accepted = filter.value.getIf<json::Array>();
    return accepted && std::any_of(accepted->begin(), accepted->end(),
                                   [&](const Value& candidate) { return sameValue(stored, candidate); });
}

// matches() on a document that is still in its stored form. `hints` holds, for each filter, where
// its field was in the document checked before: the documents of a collection mostly share one
// layout, so each field is then found at the first try.
// Whether `candidate` equals the stored member `field` (as sameValue has it), for the members
// read() takes in passing: texts, flags and timestamps equal only their own kind. Nothing for
// the others, which are decoded and compared as Values.
std::optional<bool> sameAsField(const json::FieldSource::Field& field, const Value& candidate) {
    using Scalar = json::FieldSource::Field::Scalar;
    if (field.isText) {
        const std::string* text = candidate.getIf<std::string>();
        return text && *text == field.text;
    }
    if (field.scalar == Scalar::boolean) {
        const bool* flag = candidate.getIf<bool>();
        return flag && *flag == field.boolean;
    }
    if (field.scalar == Scalar::timestamp) {
        const Date* date = candidate.getIf<Date>();
        return date && *date == field.timestamp;
    }
    return std::nullopt;
}

std::optional<bool> acceptsField(const Filter& filter, const json::FieldSource::Field& field) {
    if (filter.op == Filter::Op::equal) return sameAsField(field, filter.value);
    const json::Array* accepted = filter.value.getIf<json::Array>();
    if (!accepted) return false;
    bool any = false;
    for (const Value& candidate : *accepted) {
        const std::optional<bool> same = sameAsField(field, candidate);
        if (!same) return std::nullopt;
        any = any || *same;
    }
    return any;
}

bool matchesStored(const Query& q, EncodedDocument& document, std::vector<std::size_t>& hints) {
    hints.resize(q.filters.size());
    for (std::size_t i = 0; i < q.filters.size(); ++i) {
        const Filter& filter = q.filters[i];
        const json::FieldSource::Field field = document.find(filter.field, hints[i]);
        if (!field.found) return false;
        --hints[i];  // find() leaves it just past the field; the next document has it here
        // Texts and flags (a user's id, a deleted mark) are compared as they lie in the bytes.
        const std::optional<bool> decided = acceptsField(filter, field);
        if (decided ? !*decided : !accepts(filter, *document.value(field.index))) return false;
    }
    return true;
}

// A builder whose result is a QuerySnapshot. Its parts are builders of the same kind.
class SnapshotCollector : public ResultBuilder {
public:
    void reserve(std::size_t count) override { snapshot.documents.reserve(count); }
    void arrange(const std::vector<std::size_t>& order) override { applyOrder(snapshot.documents, order); }
    void join(std::vector<std::unique_ptr<ResultBuilder>>& parts, const std::vector<std::uint32_t>& from) override {
        joinDocuments(snapshot.documents, parts, from);
    }

    // Moves the documents of `parts` (SnapshotCollectors) into `documents` as join() has it.
    static void joinDocuments(std::vector<DocumentSnapshot>& documents, std::vector<std::unique_ptr<ResultBuilder>>& parts,
                              const std::vector<std::uint32_t>& from) {
        std::vector<std::size_t> taken(parts.size());
        documents.reserve(documents.size() + from.size());
        for (std::uint32_t k : from)
            documents.push_back(std::move(static_cast<SnapshotCollector&>(*parts[k]).snapshot.documents[taken[k]++]));
    }

    QuerySnapshot snapshot;
};

// Collects a QuerySnapshot, for query().
class SnapshotBuilder final : public SnapshotCollector {
public:
    bool add(std::string_view id, json::FieldSource& fields) override {
        snapshot.documents.push_back(DocumentSnapshot{std::string(id), fields.object()});
        return true;
    }
    std::unique_ptr<ResultBuilder> part() override { return std::make_unique<SnapshotBuilder>(); }
};

// Keeps a QuerySnapshot current for the listeners that want whole snapshots: each change edits
// it in place and hands it over again.
class SnapshotListener final : public ResultListener {
public:
    explicit SnapshotListener(QueryListener listener) : listener_(std::move(listener)) {}

    void reserve(std::size_t count) override { snapshot_.documents.reserve(count); }
    bool add(std::string_view id, json::FieldSource& fields) override {
        snapshot_.documents.push_back(DocumentSnapshot{std::string(id), fields.object()});
        return true;
    }
    void arrange(const std::vector<std::size_t>& order) override { applyOrder(snapshot_.documents, order); }
    std::unique_ptr<ResultBuilder> part() override { return std::make_unique<SnapshotBuilder>(); }
    void join(std::vector<std::unique_ptr<ResultBuilder>>& parts, const std::vector<std::uint32_t>& from) override {
        SnapshotCollector::joinDocuments(snapshot_.documents, parts, from);
    }
    void deliver() override { listener_(&snapshot_, nullptr); }
    void change(ResultChange kind, std::string_view id, json::FieldSource* fields) override {
        auto& documents = snapshot_.documents;
        auto place = std::lower_bound(documents.begin(), documents.end(), id,
                                      [](const DocumentSnapshot& d, std::string_view key) { return d.id < key; });
        const bool held = place != documents.end() && place->id == id;
        if (kind == ResultChange::removed) {
            if (!held) return;
            documents.erase(place);
        } else if (held) {
            place->data = fields->object();
        } else {
            documents.insert(place, DocumentSnapshot{std::string(id), fields->object()});
        }
        listener_(&snapshot_, nullptr);
    }
    void fail(const CloudError& error) { listener_(nullptr, &error); }

private:
    QueryListener listener_;
    QuerySnapshot snapshot_;
};

// Collects a QuerySnapshot of the named fields only, for queryFields().
class FieldsBuilder final : public SnapshotCollector {
public:
    explicit FieldsBuilder(std::vector<std::string> fields) : fields_(std::move(fields)), hints_(fields_.size()) {}

    std::unique_ptr<ResultBuilder> part() override { return std::make_unique<FieldsBuilder>(fields_); }
    bool add(std::string_view id, json::FieldSource& source) override {
        Object kept;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const json::FieldSource::Field field = source.find(fields_[i], hints_[i]);
            if (!field.found) continue;
            if (Value* value = source.value(field.index)) kept.set(fields_[i], std::move(*value));
        }
        snapshot.documents.push_back(DocumentSnapshot{std::string(id), std::move(kept)});
        return true;
    }

private:
    std::vector<std::string> fields_;
    std::vector<std::size_t> hints_;
};

// The ids of the documents a builder kept, end to end in one buffer, to put them in id order
// once all are read.
class KeptIds {
public:
    void add(std::string_view id) {
        text_.append(id);
        ends_.push_back(text_.size());
    }

    // Calls arrange() when the ids did not come in order. The ids stay sorted here after, for
    // merge().
    void arrange(ResultBuilder& builder) {
        sorted_.clear();
        sorted_.reserve(ends_.size());
        std::size_t start = 0;
        for (std::size_t end : ends_) {
            const std::string_view text = std::string_view(text_).substr(start, end - start);
            std::uint64_t prefix = 0;
            for (std::size_t i = 0; i < 8; ++i)
                prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
            sorted_.push_back(Id{prefix, text, sorted_.size()});
            start = end;
        }
        if (std::is_sorted(sorted_.begin(), sorted_.end())) return;
        std::sort(sorted_.begin(), sorted_.end());
        std::vector<std::size_t> order;
        order.reserve(sorted_.size());
        for (const Id& id : sorted_) order.push_back(id.added);
        builder.arrange(order);
    }

    // The order in which to take the documents of several parts, each arranged already, so that
    // together they are in id order: the part of each document in turn (see ResultBuilder::join).
    static std::vector<std::uint32_t> merge(const std::vector<KeptIds>& parts) {
        std::size_t total = 0;
        for (const KeptIds& part : parts) total += part.sorted_.size();
        std::vector<std::uint32_t> from;
        from.reserve(total);
        std::vector<std::size_t> next(parts.size());
        while (from.size() < total) {
            std::size_t best = parts.size();
            for (std::size_t k = 0; k < parts.size(); ++k) {
                if (next[k] == parts[k].sorted_.size()) continue;
                if (best == parts.size() || parts[k].sorted_[next[k]] < parts[best].sorted_[next[best]]) best = k;
            }
            from.push_back(static_cast<std::uint32_t>(best));
            ++next[best];
        }
        return from;
    }

private:
    // Ids compare by their first eight bytes as one number, which settles nearly every comparison
    // of generated ids; only equal prefixes compare the rest.
    struct Id {
        std::uint64_t prefix;
        std::string_view text;
        std::size_t added;
        bool operator<(const Id& other) const {
            return prefix != other.prefix ? prefix < other.prefix : text < other.text;
        }
    };

    std::string text_;
    std::vector<std::size_t> ends_;
    std::vector<Id> sorted_;
};

// How far apart (in row numbers) two wanted documents may lie for the fetch to step from one to
// the next instead of seeking the second from the top of the table. Every row stepped over costs
// a copy of its document, so only next-door neighbours are worth stepping to.
constexpr std::int64_t maxStep = 2;

// Documents a read must have looked at for its memory to be handed back afterwards (see build).
constexpr std::size_t largeRead = 1000;

// The row numbers of every document of `collection`, ascending. Read from the index of
// (collection, id) alone, without touching the documents.
std::vector<std::int64_t> documentsOf(Database& db, const std::string& collection) {
    std::vector<std::int64_t> docs;
    Use scan(db, "SELECT doc FROM documents WHERE collection = ?1", "run a query");
    scan.text(1, collection);
    while (scan.step()) docs.push_back(scan.integerAt(0));
    std::sort(docs.begin(), docs.end());
    return docs;
}

// Hands `consider` (row number, id, stored bytes) for each of `docs` (ascending row numbers) that
// exists. Rows are read in row order, the order they lie in the file: one statement walks
// forward, stepping over the rows between close neighbours and seeking afresh only across a wide
// gap, where reading in id order would seek every document from the top of the table.
template <class Consider>
void fetchInRowOrder(Database& db, std::span<const std::int64_t> docs, std::string_view doing, Consider&& consider) {
    Use fetch(db, "SELECT doc, id, data FROM documents WHERE doc >= ?1 ORDER BY doc", doing);
    bool onRow = false;
    std::int64_t row = 0;
    for (std::int64_t doc : docs) {
        if (!onRow || doc - row > maxStep) {
            fetch.reset();
            fetch.integer(1, doc);
            onRow = fetch.step();
            if (onRow) row = fetch.integerAt(0);
        }
        while (onRow && row < doc) {
            onRow = fetch.step();
            if (onRow) row = fetch.integerAt(0);
        }
        if (!onRow) return;  // past the last row: no later document exists either
        if (row == doc) consider(doc, fetch.textAt(1), fetch.blobAt(2));
    }
}

// One large result is read by several threads at once: the one that started the read and the
// store's read helpers (ReadHelpers), each on a connection of its own (the write-ahead log lets
// them all read the file together). They take the candidates a stretch at a time and build a part
// of the result each. A fresh process spends much of a first load having the system hand it new
// memory page by page, which is work the threads share as well.

// Threads that may read one result together, the starting one included.
std::size_t readThreads() {
    static const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return threads;
}

// Candidates a thread must have for its help to pay, and how many a thread takes at a time.
constexpr std::size_t documentsPerThread = 512;
constexpr std::size_t stretch = 128;

// Rows a thread takes at a time when the read is shared out by rows.
constexpr std::int64_t rowStretch = 256;

// About what one document read costs a thread's heap, as records or snapshots, and what a helper
// readies its heap for when it starts (see runtime::prepareThreadHeap).
constexpr std::size_t heapPerDocument = 2048;
constexpr std::size_t firstHeap = std::size_t{4} << 20;

// A file this large holds enough documents for a read of them to be shared out.
constexpr std::uintmax_t helpersFromBytes = std::uintmax_t{1} << 20;

// What the threads of one read share.
struct SharedRead {
    SharedRead(const detail::QueryPlan& plan, detail::CommitCount& commits, std::uint64_t version, std::size_t threads)
        : plan(plan), commits(commits), version(version), dropped(new std::atomic<bool>[plan.query.filters.size()]{}),
          kept(threads), took(threads, false), errors(threads) {}

    const detail::QueryPlan& plan;
    detail::CommitCount& commits;
    std::uint64_t version;  // the commits the read's view of the file holds
    // Either the candidates, found beforehand, or the last row number: each thread then finds the
    // candidates of its ranges of rows itself, with the filters one of them found to narrow next
    // to nothing `dropped`.
    std::span<const std::int64_t> candidates;
    std::int64_t lastRow = 0;
    std::unique_ptr<std::atomic<bool>[]> dropped;
    std::atomic<std::int64_t> next{0};  // the first candidate (or row, from 1) no thread has taken yet
    std::atomic<std::size_t> read{0};   // candidates looked at
    std::size_t heap = 0;               // what each thread readies its heap for
    // One per thread that may take part, the starting one first.
    std::vector<std::unique_ptr<ResultBuilder>> parts;
    std::vector<KeptIds> kept;  // sized once, never moved: sorted ids point into them
    std::vector<char> took;     // whether the part's thread took a stretch
    std::vector<std::exception_ptr> errors;
    std::size_t joined = 1;  // parts handed out, the starting thread's included
};

// Reads stretches of the candidates into part `k` until none is left.
void readStretches(Database& db, SharedRead& read, std::size_t k) {
    EncodedDocument document;
    std::vector<std::size_t> hints;
    const Query& q = read.plan.query;
    ResultBuilder& part = *read.parts[k];
    KeptIds& kept = read.kept[k];
    auto consider = [&](std::int64_t, std::string_view id, std::string_view bytes) {
        // A document that cannot be read is left out rather than failing the whole query.
        if (!document.read(bytes) || !matchesStored(q, document, hints)) return;
        if (part.add(id, document)) kept.add(id);
    };
    for (;;) {
        if (read.lastRow > 0) {
            const std::int64_t first = read.next.fetch_add(rowStretch, std::memory_order_relaxed) + 1;
            if (first > read.lastRow) return;
            read.took[k] = true;
            const auto docs =
                indexedCandidates(db, read.plan, first, std::min(first + rowStretch - 1, read.lastRow), read.dropped.get());
            read.read += docs->size();
            fetchInRowOrder(db, *docs, "run a query", consider);
        } else {
            const auto size = static_cast<std::int64_t>(read.candidates.size());
            const std::int64_t first = read.next.fetch_add(static_cast<std::int64_t>(stretch), std::memory_order_relaxed);
            if (first >= size) return;
            read.took[k] = true;
            const auto docs = read.candidates.subspan(static_cast<std::size_t>(first),
                                                      static_cast<std::size_t>(std::min(first + static_cast<std::int64_t>(stretch), size) - first));
            read.read += docs.size();
            fetchInRowOrder(db, docs, "run a query", consider);
        }
    }
}

}  // namespace

namespace detail {

// The store's read helpers: up to readThreads() - 1 threads, each with a connection of its own
// to the file, started by the first read that may want them and then waiting, blocked, for the
// next large read until the store is gone. Each joins a read it finds under way, if its view of
// the file is the one the read started with (no write committed in between): otherwise, or when
// its connection could not be opened, it stays out and the others read its share.
class ReadHelpers {
public:
    explicit ReadHelpers(std::string file) : file_(std::move(file)) {}
    ~ReadHelpers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    ReadHelpers(const ReadHelpers&) = delete;
    ReadHelpers& operator=(const ReadHelpers&) = delete;

    // Starts the threads, which open their connections meanwhile; nothing once started.
    void start() {
        std::lock_guard lock(mutex_);
        if (!threads_.empty() || stopping_) return;
        for (std::size_t i = 1; i < readThreads(); ++i) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers, then
            }
        }
    }
    bool started() {
        std::lock_guard lock(mutex_);
        return !threads_.empty();
    }

    // Reads `read` with the calling thread (through `db`, its part the first) and the helpers
    // that join; returns when all of them are done.
    void run(Database& db, SharedRead& read) {
        {
            std::lock_guard lock(mutex_);
            read_ = &read;
            ++readNumber_;
        }
        wake_.notify_all();
        try {
            readStretches(db, read, 0);
        } catch (...) {
            read.errors[0] = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        read_ = nullptr;  // every stretch is taken: nobody else need join
        done_.wait(lock, [&] { return busy_ == 0; });
    }

private:
    void serve() {
        runtime::prepareThreadHeap(firstHeap);
        std::unique_ptr<Database> db;
        try {
            db = std::make_unique<Database>(file_, Database::Role::helper);
        } catch (const std::exception&) {
            return;  // the reads go on without this one
        }
        std::unique_lock lock(mutex_);
        std::uint64_t seen = 0;  // a read under way once the connection is open is joined too
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (read_ && readNumber_ != seen); });
            if (stopping_) return;
            seen = readNumber_;
            SharedRead& read = *read_;
            if (read.joined == read.parts.size()) continue;
            const std::size_t k = read.joined++;
            ++busy_;
            lock.unlock();
            help(*db, read, k);
            lock.lock();
            if (--busy_ == 0) done_.notify_all();
        }
    }

    static void help(Database& db, SharedRead& read, std::size_t k) noexcept {
        try {
            {
                Transaction transaction(db, Transaction::Kind::read);
                {
                    std::lock_guard lock(read.commits.mutex);
                    Use(db, "SELECT 1 FROM documents LIMIT 1", "start a read").step();
                    if (read.commits.count != read.version) return;
                }
                runtime::prepareThreadHeap(read.heap);
                readStretches(db, read, k);
                transaction.commit();
            }
            read.kept[k].arrange(*read.parts[k]);
        } catch (...) {
            read.errors[k] = std::current_exception();
        }
        db.releaseCache();
    }

    const std::string file_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    SharedRead* read_ = nullptr;  // the read under way, while others may join it
    std::uint64_t readNumber_ = 0;
    std::size_t busy_ = 0;  // helpers in a read
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace detail

struct SqliteDocumentStore::Watch {
    virtual ~Watch() = default;
    std::uint64_t id = 0;
    // False once removed: what is already on its way is then dropped, and a first result not yet
    // read is not read at all. Read by the background thread that builds a first result.
    std::atomic<bool> active{true};
};

struct SqliteDocumentStore::DocumentWatch : Watch {
    std::string collection;
    std::string documentId;
    DocumentListener callback;
    std::optional<Object> last;  // what the listener last saw, so writes that change nothing stay quiet
};

// One write's effect on one query listener, on its way to the loop.
struct SqliteDocumentStore::Change {
    ResultChange kind = ResultChange::modified;
    std::string id;
    std::shared_ptr<const Object> data;  // the document after the write; null when it left
    std::uint64_t version = 0;           // the write's place in the store's sequence of commits
};

// The loop's side of a query listener. Its listener is built off the loop until `delivered`;
// after that only the loop touches it.
struct SqliteDocumentStore::QueryWatch : Watch {
    Query query;
    std::shared_ptr<ResultListener> listener;
    ErrorListener onError;
    bool failed = false;     // its error is on its way; no more changes are made for it
    bool delivered = false;  // the first result has reached the listener
    // The commits the first result includes: changes from those are in it already.
    std::uint64_t resultVersion = 0;
    // Changes that reached the loop before the first result did.
    std::vector<Change> pending;
};

std::shared_ptr<SqliteDocumentStore> SqliteDocumentStore::open(runtime::MainLoop& loop,
                                                               const std::filesystem::path& file) {
    auto connect = [file] {
        auto db = std::make_shared<detail::DocumentDatabase>(file);
        // Queries read through a connection of their own, so a write on the loop never waits for
        // one. Without a write-ahead log (an in-memory store) they take turns on the one connection.
        if (!db->writeAheadLog) return detail::Connections{db, db, nullptr};
        auto reader = std::make_shared<detail::DocumentDatabase>(file, detail::DocumentDatabase::Role::reader);
        auto helpers = std::make_shared<detail::ReadHelpers>(file.string());
        // A file that holds years of entries will be read at large soon (the entry list): the
        // helpers open their connections meanwhile.
        std::error_code unknown;
        if (std::filesystem::file_size(file, unknown) >= helpersFromBytes && !unknown) helpers->start();
        return detail::Connections{std::move(db), std::move(reader), std::move(helpers)};
    };
    std::optional<std::shared_future<detail::Connections>> setUp;
    try {
        setUp = runtime::setUpIfEmpty(file, connect);
    } catch (const std::system_error& error) {
        throw CloudError(CloudError::Code::unavailable,
                         "cannot open the document store " + file.string() + ": " + error.code().message());
    }
    std::shared_future<detail::Connections> connections;
    if (setUp) {
        connections = std::move(*setUp);
    } else {
        std::promise<detail::Connections> opened;
        opened.set_value(connect());
        connections = opened.get_future().share();
    }
    return std::shared_ptr<SqliteDocumentStore>(new SqliteDocumentStore(loop, std::move(connections)));
}

SqliteDocumentStore::SqliteDocumentStore(runtime::MainLoop& loop, std::shared_future<detail::Connections> connections)
    : loop_(loop), connections_(std::move(connections)), commits_(std::make_shared<detail::CommitCount>()) {}

detail::DocumentDatabase& SqliteDocumentStore::primary() const { return *connections_.get().primary; }

SqliteDocumentStore::~SqliteDocumentStore() = default;

std::string SqliteDocumentStore::newDocumentId() { return generateDocumentId(); }

runtime::Task<DocumentSnapshot> SqliteDocumentStore::get(std::string collection, std::string id) {
    co_return read(collection, id);
}

runtime::Task<void> SqliteDocumentStore::set(std::string collection, std::string id, Object data, Write mode) {
    write(collection, id, std::move(data), mode);
    co_return;
}

runtime::Task<void> SqliteDocumentStore::remove(std::string collection, std::string id) {
    erase(collection, id);
    co_return;
}

runtime::Task<QuerySnapshot> SqliteDocumentStore::query(Query q) {
    auto plan = std::make_shared<const detail::QueryPlan>(prepare(std::move(q)));
    auto work = [plan, connections = connections_, commits = commits_] {
        SnapshotBuilder builder;
        build(*connections.get().reader, connections.get().helpers.get(), *commits, *plan, builder);
        return std::move(builder.snapshot);
    };
    co_return co_await runtime::background(std::move(work));
}

runtime::Task<QuerySnapshot> SqliteDocumentStore::queryFields(Query q, std::vector<std::string> fields) {
    auto plan = std::make_shared<const detail::QueryPlan>(prepare(std::move(q)));
    auto work = [plan, fields = std::move(fields), connections = connections_, commits = commits_] {
        FieldsBuilder builder(fields);
        build(*connections.get().reader, connections.get().helpers.get(), *commits, *plan, builder);
        return std::move(builder.snapshot);
    };
    co_return co_await runtime::background(std::move(work));
}

DocumentSnapshot SqliteDocumentStore::read(const std::string& collection, const std::string& id) {
    checkDocumentPath(collection, id);
    detail::DocumentDatabase& db = primary();
    std::lock_guard lock(db.mutex);
    Use select(db, "SELECT data FROM documents WHERE collection = ?1 AND id = ?2", "read a document");
    select.text(1, collection).text(2, id);
    if (!select.step()) return DocumentSnapshot{id, std::nullopt};
    auto data = decodeDocument(select.blobAt(0));
    if (!data)
        throw CloudError(CloudError::Code::dataLoss,
                         "the stored document " + documentName(collection, id) + " cannot be read");
    return DocumentSnapshot{id, std::move(*data)};
}

void SqliteDocumentStore::write(const std::string& collection, const std::string& id, Object data, Write mode) {
    checkDocumentPath(collection, id);
    const bool watched = isWatched(collection);
    detail::DocumentDatabase& db = primary();
    std::lock_guard lock(db.mutex);
    Transaction transaction(db);
    std::optional<std::int64_t> doc;
    std::optional<Object> before;
    {
        Use select(db, "SELECT doc, data FROM documents WHERE collection = ?1 AND id = ?2", "read a document");
        select.text(1, collection).text(2, id);
        if (select.step()) {
            doc = select.integerAt(0);
            if (mode == Write::merge) {
                auto stored = decodeDocument(select.blobAt(1));
                // Merging into fields we cannot read would silently drop them.
                if (!stored)
                    throw CloudError(CloudError::Code::dataLoss, "the stored document " +
                                                                     documentName(collection, id) +
                                                                     " cannot be read, so nothing was merged into it");
                if (watched) before = *stored;
                data = mergeFields(std::move(*stored), std::move(data));
            } else if (watched) {
                before = decodeDocument(select.blobAt(1));
            }
        }
    }
    std::string bytes;
    try {
        bytes = encodeDocument(data);
    } catch (const EncodingError& e) {
        throw CloudError(CloudError::Code::invalidArgument, e.what());
    }
    if (doc) {
        Use update(db, "UPDATE documents SET data = ?2 WHERE doc = ?1", "write a document");
        update.integer(1, *doc).blob(2, bytes).run();
        Use unindex(db, "DELETE FROM field_index WHERE doc = ?1", "write a document");
        unindex.integer(1, *doc).run();
    } else {
        Use insert(db, "INSERT INTO documents (collection, id, data) VALUES (?1, ?2, ?3)", "write a document");
        insert.text(1, collection).text(2, id).blob(3, bytes).run();
        doc = db.lastInsertRowid();
    }
    auto indexed = db.indexedFields.find(collection);
    if (indexed != db.indexedFields.end()) {
        Use index(db, "INSERT INTO field_index (slot, value, doc) VALUES (?1, ?2, ?3)", "index a document");
        for (const auto& [field, value] : data) {
            auto slot = indexed->second.find(field);
            if (slot == indexed->second.end()) continue;
            auto key = indexKey(value);
            if (!key) continue;
            index.integer(1, slot->second).blob(2, *key).integer(3, *doc).run();
            index.reset();
        }
    }
    documentChanged(collection, id, before, data, commitCounted(*commits_, transaction));
}

void SqliteDocumentStore::erase(const std::string& collection, const std::string& id) {
    checkDocumentPath(collection, id);
    const bool watched = isWatched(collection);
    detail::DocumentDatabase& db = primary();
    std::lock_guard lock(db.mutex);
    Transaction transaction(db);
    std::int64_t doc = 0;
    std::optional<Object> before;
    {
        Use select(db, "SELECT doc, data FROM documents WHERE collection = ?1 AND id = ?2", "read a document");
        select.text(1, collection).text(2, id);
        if (!select.step()) return;  // already gone; the transaction ends with nothing done
        doc = select.integerAt(0);
        if (watched) before = decodeDocument(select.blobAt(1));
    }
    Use unindex(db, "DELETE FROM field_index WHERE doc = ?1", "delete a document");
    unindex.integer(1, doc).run();
    Use remove(db, "DELETE FROM documents WHERE doc = ?1", "delete a document");
    remove.integer(1, doc).run();
    documentChanged(collection, id, before, std::nullopt, commitCounted(*commits_, transaction));
}

detail::QueryPlan SqliteDocumentStore::prepare(Query q) {
    validate(q);
    std::vector<std::string> indexable;
    for (const Filter& filter : q.filters)
        if (filterKeys(filter)) indexable.push_back(filter.field);
    ensureIndexed(q.collection, indexable);
    detail::DocumentDatabase& db = primary();
    detail::QueryPlan plan;
    for (const Filter& filter : q.filters)
        plan.slots.push_back(filterKeys(filter) ? db.slotOf(q.collection, filter.field) : std::nullopt);
    plan.query = std::move(q);
    return plan;
}

std::uint64_t SqliteDocumentStore::build(detail::DocumentDatabase& db, detail::ReadHelpers* helpers,
                                         detail::CommitCount& commits, const detail::QueryPlan& plan,
                                         ResultBuilder& builder, bool release, std::size_t* readCount) {
    const Query& q = plan.query;
    std::lock_guard connection(db.mutex);
    std::uint64_t version = 0;
    std::size_t read = 0;
    {
    Transaction transaction(db, Transaction::Kind::read);
    // The first read fixes what the whole transaction sees; the count taken with it says which
    // writes that is.
    {
        std::lock_guard lock(commits.mutex);
        Use(db, "SELECT 1 FROM documents LIMIT 1", "start a read").step();
        version = commits.count;
    }
    // A read that may be large starts the helpers, which open their connections while the
    // candidates are found. The last row number bounds the documents the file holds.
    std::unique_ptr<ResultBuilder> first = helpers ? builder.part() : nullptr;
    std::int64_t lastRow = 0;
    if (first) {
        Use last(db, "SELECT max(doc) FROM documents", "start a read");
        if (last.step()) lastRow = last.integerAt(0);
        if (lastRow >= 2 * static_cast<std::int64_t>(documentsPerThread)) helpers->start();
    }

    // Narrow to the documents every indexable filter admits; nothing narrowed means all of the
    // collection's documents. A large read the index can narrow is shared out by ranges of rows,
    // each thread finding its own candidates; any other finds them first and shares them out.
    const bool byRows = helpers && first && usesIndex(plan) &&
                        lastRow >= 2 * static_cast<std::int64_t>(documentsPerThread);
    std::optional<std::vector<std::int64_t>> candidates;
    if (!byRows) {
        candidates = indexedCandidates(db, plan, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max());
        if (!candidates) candidates = documentsOf(db, q.collection);
    }
    // Each document is checked and handed over in its stored form; only what the builder asks
    // for is ever decoded.
    const std::size_t threads =
        !helpers || !helpers->started() ? 1
        : byRows ? std::min(readThreads(), static_cast<std::size_t>(lastRow) / documentsPerThread)
                                        : std::min(readThreads(), candidates->size() / documentsPerThread);
    if (!first || threads < 2) {
        if (!candidates)
            candidates = indexedCandidates(db, plan, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
        builder.reserve(candidates->size());
        EncodedDocument document;
        std::vector<std::size_t> hints;
        KeptIds kept;
        fetchInRowOrder(db, *candidates, "run a query", [&](std::int64_t, std::string_view id, std::string_view bytes) {
            // A document that cannot be read is left out rather than failing the whole query.
            if (!document.read(bytes) || !matchesStored(q, document, hints)) return;
            if (builder.add(id, document)) kept.add(id);
        });
        transaction.commit();
        kept.arrange(builder);
        read = candidates->size();
    } else {
        SharedRead shared(plan, commits, version, threads);
        if (candidates)
            shared.candidates = *candidates;
        else
            shared.lastRow = lastRow;
        shared.parts.push_back(std::move(first));
        while (shared.parts.size() < threads) shared.parts.push_back(builder.part());
        const std::size_t expected = candidates ? candidates->size() : static_cast<std::size_t>(lastRow);
        for (auto& part : shared.parts) part->reserve(expected / threads + stretch);
        shared.heap = (expected / threads + stretch) * heapPerDocument;
        runtime::prepareThreadHeap(shared.heap);
        helpers->run(db, shared);
        if (!shared.errors[0]) {
            try {
                shared.kept[0].arrange(*shared.parts[0]);
            } catch (...) {
                shared.errors[0] = std::current_exception();
            }
        }
        // A thread that failed before it took a stretch lost nothing: the others read it all.
        for (std::size_t k = 0; k < threads; ++k)
            if (shared.errors[k] && (shared.took[k] || k == 0)) std::rethrow_exception(shared.errors[k]);
        transaction.commit();
        builder.join(shared.parts, KeptIds::merge(shared.kept));
        read = shared.read.load();
    }
    }
    if (readCount) *readCount = read;
    if (release && read >= largeRead) {  // as releaseAfterRead, the connection already held
        db.releaseCache();
        runtime::returnFreedMemory();
    }
    return version;
}

void SqliteDocumentStore::releaseAfterRead(detail::DocumentDatabase& db, std::size_t read) {
    // A read of many documents leaves the connection's cache full of pages the next read would
    // fetch again anyway, and the allocator holding what the read freed: both go back to the
    // system, so years of entries read at a start do not stay resident.
    if (read < largeRead) return;
    {
        std::lock_guard connection(db.mutex);
        db.releaseCache();
    }
    runtime::returnFreedMemory();
}

void SqliteDocumentStore::ensureIndexed(const std::string& collection, const std::vector<std::string>& fields) {
    struct Added {
        std::string field;
        std::int64_t slot = 0;
        std::size_t hint = 0;  // see matchesStored
    };
    detail::DocumentDatabase& db = primary();
    std::vector<Added> added;
    for (const std::string& field : fields) {
        if (db.slotOf(collection, field)) continue;
        if (std::any_of(added.begin(), added.end(), [&](const Added& a) { return a.field == field; })) continue;
        added.push_back(Added{field});
    }
    if (added.empty()) return;

    std::lock_guard lock(db.mutex);
    // One pass over the collection enters the fields' current values; from here on every write
    // keeps them current. Documents that cannot be read have nothing to enter.
    Transaction transaction(db);
    for (Added& a : added) {
        Use mark(db, "INSERT INTO indexed_fields (collection, field) VALUES (?1, ?2)", "index a field");
        mark.text(1, collection).text(2, a.field).run();
        a.slot = db.lastInsertRowid();
    }
    {
        Use index(db, "INSERT INTO field_index (slot, value, doc) VALUES (?1, ?2, ?3)", "index a field");
        EncodedDocument document;
        fetchInRowOrder(db, documentsOf(db, collection), "index a field",
                        [&](std::int64_t doc, std::string_view, std::string_view bytes) {
                            if (!document.read(bytes)) return;
                            for (Added& a : added) {
                                const Value* value = document.member(a.field, a.hint);
                                if (!value) continue;
                                --a.hint;  // as in matchesStored
                                auto key = indexKey(*value);
                                if (!key) continue;
                                index.integer(1, a.slot).blob(2, *key).integer(3, doc).run();
                                index.reset();
                            }
                        });
    }
    transaction.commit();
    for (const Added& a : added) db.indexedFields[collection][a.field] = a.slot;
}

ListenerRegistration SqliteDocumentStore::listen(std::string collection, std::string id, DocumentListener listener) {
    auto watch = std::make_shared<DocumentWatch>();
    watch->id = nextWatchId_++;
    watch->collection = std::move(collection);
    watch->documentId = std::move(id);
    watch->callback = std::move(listener);
    try {
        DocumentSnapshot first = read(watch->collection, watch->documentId);
        watch->last = first.data;
        documentWatches_.emplace(watch->id, watch);
        loop_.post([watch, first = std::move(first)] {
            if (watch->active) watch->callback(&first, nullptr);
        });
    } catch (const CloudError& error) {
        loop_.post([watch, error] {
            if (!watch->active.exchange(false)) return;
            watch->callback(nullptr, &error);
        });
    }
    return registration(watch);
}

ListenerRegistration SqliteDocumentStore::listen(Query q, QueryListener listener) {
    auto snapshots = std::make_shared<SnapshotListener>(std::move(listener));
    return listenToResults(std::move(q), snapshots, [snapshots](const CloudError& error) { snapshots->fail(error); });
}

ListenerRegistration SqliteDocumentStore::listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                                          ErrorListener onError) {
    auto watch = std::make_shared<QueryWatch>();
    watch->id = nextWatchId_++;
    watch->listener = std::move(listener);
    watch->onError = std::move(onError);
    try {
        auto plan = std::make_shared<const detail::QueryPlan>(prepare(std::move(q)));
        watch->query = plan->query;
        // Watched from now on: writes made while the first result is read are told afterwards,
        // those the result already holds left out.
        queryWatches_.emplace(watch->id, watch);
        auto tracking = std::make_shared<runtime::ExternalWork>(loop_.trackExternalWork());
        loop_.background().submit([watch, plan, connections = connections_, commits = commits_, tracking] {
            if (!watch->active) return;  // removed before its turn came: nothing to read
            std::uint64_t version = 0;
            std::size_t read = 0;
            std::optional<CloudError> error;
            try {
                version = build(*connections.get().reader, connections.get().helpers.get(), *commits, *plan,
                                *watch->listener, false, &read);
            } catch (const CloudError& e) {
                error = e;
            } catch (const std::exception& e) {
                error = CloudError(CloudError::Code::internal, e.what());
            }
            tracking->finishWith([watch, version, error = std::move(error)] {
                if (error)
                    fail(watch, *error);
                else
                    deliverFirst(watch, version);
            });
            // Only now: the list should not wait for the memory its reading freed.
            if (read > 0) releaseAfterRead(*connections.get().reader, read);  // read: the set-up succeeded
        });
    } catch (const CloudError& error) {
        loop_.post([watch, error] { fail(watch, error); });
    }
    return registration(watch);
}

void SqliteDocumentStore::deliverFirst(const std::shared_ptr<QueryWatch>& watch, std::uint64_t version) {
    if (!watch->active || watch->failed) return;
    watch->delivered = true;
    watch->resultVersion = version;
    watch->listener->deliver();
    for (const Change& change : std::exchange(watch->pending, {})) receive(watch, change);
}

void SqliteDocumentStore::receive(const std::shared_ptr<QueryWatch>& watch, const Change& change) {
    if (!watch->active || watch->failed) return;
    if (!watch->delivered) {
        watch->pending.push_back(change);
        return;
    }
    if (change.version <= watch->resultVersion) return;  // the first result holds it already
    if (change.data) {
        json::ObjectFields fields(*change.data);
        watch->listener->change(change.kind, change.id, &fields);
    } else {
        watch->listener->change(change.kind, change.id, nullptr);
    }
}

void SqliteDocumentStore::fail(const std::shared_ptr<QueryWatch>& watch, const CloudError& error) {
    // An error ends the listener.
    watch->failed = true;
    watch->pending.clear();
    if (!watch->active.exchange(false)) return;
    if (watch->onError) watch->onError(error);
}

bool SqliteDocumentStore::isWatched(const std::string& collection) const {
    return std::any_of(queryWatches_.begin(), queryWatches_.end(), [&](const auto& entry) {
        return !entry.second->failed && entry.second->query.collection == collection;
    });
}

namespace {

// Whether a write left a document exactly as it was: values as stored, so 0.0 and -0.0 (equal as
// numbers) differ and a NaN equals itself; key order aside, as for Object's own equality.
bool sameContent(const json::Value& a, const json::Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case json::Value::Type::number:
            return std::bit_cast<std::uint64_t>(*a.getIf<double>()) == std::bit_cast<std::uint64_t>(*b.getIf<double>());
        case json::Value::Type::array: {
            const json::Array& x = a.asArray();
            const json::Array& y = b.asArray();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!sameContent(x[i], y[i])) return false;
            return true;
        }
        case json::Value::Type::object: {
            const json::Object& x = a.asObject();
            const json::Object& y = b.asObject();
            if (x.size() != y.size()) return false;
            for (const auto& [key, value] : x) {
                const json::Value* other = y.find(key);
                if (!other || !sameContent(value, *other)) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

bool sameContent(const std::optional<Object>& a, const std::optional<Object>& b) {
    if (!a || !b) return !a && !b;
    return sameContent(json::Value(*a), json::Value(*b));
}

}  // namespace

void SqliteDocumentStore::documentChanged(const std::string& collection, const std::string& id,
                                          const std::optional<Object>& before, const std::optional<Object>& data,
                                          std::uint64_t version) {
    // Snapshots are taken now and posted, so each listener sees every change in order even when
    // several writes happen before the loop runs again.
    for (auto& [key, watch] : documentWatches_) {
        if (watch->collection != collection || watch->documentId != id || sameContent(watch->last, data)) continue;
        watch->last = data;
        loop_.post([watch = watch, snapshot = DocumentSnapshot{id, data}] {
            if (watch->active) watch->callback(&snapshot, nullptr);
        });
    }
    // A result changes when the document enters it, leaves it, or changes while in it; the
    // listener hears just that document.
    std::shared_ptr<const Object> after;  // one copy, shared by every listener it reaches
    for (auto& [key, watch] : queryWatches_) {
        if (watch->failed || watch->query.collection != collection) continue;
        const bool was = before && matches(watch->query, *before);
        const bool now = data && matches(watch->query, *data);
        if (!was && !now) continue;
        if (was && now && sameContent(before, data)) continue;
        Change change;
        change.kind = !was ? ResultChange::added : now ? ResultChange::modified : ResultChange::removed;
        change.id = id;
        if (now) {
            if (!after) after = std::make_shared<const Object>(*data);
            change.data = after;
        }
        change.version = version;
        loop_.post([watch = watch, change = std::move(change)] { receive(watch, change); });
    }
}

ListenerRegistration SqliteDocumentStore::registration(const std::shared_ptr<Watch>& watch) {
    return ListenerRegistration([store = weak_from_this(), weakWatch = std::weak_ptr<Watch>(watch)] {
        auto w = weakWatch.lock();
        if (!w) return;
        w->active = false;
        if (auto s = store.lock()) s->forget(w->id);
    });
}

void SqliteDocumentStore::forget(std::uint64_t watchId) {
    documentWatches_.erase(watchId);
    queryWatches_.erase(watchId);
}

}  // namespace platform::cloud
