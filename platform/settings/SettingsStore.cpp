#include "platform/settings/SettingsStore.h"

#include "platform/runtime/DatabaseFiles.h"

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <system_error>
#include <limits>
#include <utility>

namespace platform::settings {

namespace {

// Each row carries the name of its value's type, so a value reads back exactly as written. The
// names are stored on disk: never rename one.
constexpr std::string_view boolTag = "bool";
constexpr std::string_view integerTag = "int";
constexpr std::string_view doubleTag = "double";
constexpr std::string_view stringTag = "string";
constexpr std::string_view dataTag = "data";
constexpr std::string_view dateTag = "date";            // nanoseconds since 1970 UTC
constexpr std::string_view stringArrayTag = "strings";  // see encodeStrings

std::string_view tagFor(const SettingValue& value) {
    static constexpr std::string_view tags[] = {boolTag, integerTag, doubleTag,     stringTag,
                                                dataTag, dateTag,    stringArrayTag};
    static_assert(std::size(tags) == std::variant_size_v<SettingValue>);
    return tags[value.index()];
}

// A list of strings as one blob: a 4-byte count, then each string as a 4-byte length and its
// bytes, all little-endian. Strings may hold any bytes, NUL included.
void appendLength(Data& out, std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw SettingsError("a list setting is too large to store");
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
}

Data encodeStrings(const std::vector<std::string>& strings) {
    Data out;
    appendLength(out, strings.size());
    for (const std::string& s : strings) {
        appendLength(out, s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Nothing on a damaged blob: a bad length or bytes left over.
std::optional<std::vector<std::string>> decodeStrings(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    auto readLength = [&]() -> std::optional<std::size_t> {
        if (size - at < 4) return std::nullopt;
        std::size_t n = 0;
        for (int i = 0; i < 4; ++i) n |= std::size_t{bytes[at + i]} << (8 * i);
        at += 4;
        return n;
    };
    auto count = readLength();
    // Each string needs at least its length field, which bounds the count before reserving.
    if (!count || *count > (size - at) / 4) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        auto length = readLength();
        if (!length || *length > size - at) return std::nullopt;
        strings.emplace_back(reinterpret_cast<const char*>(bytes + at), *length);
        at += *length;
    }
    if (at != size) return std::nullopt;
    return strings;
}

std::string sqliteMessage(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// A prepared statement, finalized on scope exit. Values are only ever bound, never spliced into
// the SQL text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw SettingsError(sqliteMessage(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }

    void bindText(int index, std::string_view text) {
        // An empty view may have a null data pointer, which SQLite would store as NULL.
        const char* bytes = text.empty() ? "" : text.data();
        check(sqlite3_bind_text64(stmt_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindBlob(int index, const Data& data) {
        // A null pointer would bind NULL; an empty value must stay an empty blob.
        if (data.empty())
            check(sqlite3_bind_zeroblob(stmt_, index, 0));
        else
            check(sqlite3_bind_blob64(stmt_, index, data.data(), data.size(), SQLITE_TRANSIENT));
    }
    void bindInteger(int index, std::int64_t n) { check(sqlite3_bind_int64(stmt_, index, n)); }
    void bindDouble(int index, double d) { check(sqlite3_bind_double(stmt_, index, d)); }

    // Runs a statement that returns no rows.
    void run() {
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_DONE) throw SettingsError(sqliteMessage(db_));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw SettingsError(sqliteMessage(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void bindValue(Statement& statement, int index, const SettingValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                statement.bindInteger(index, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                statement.bindInteger(index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                statement.bindDouble(index, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                statement.bindText(index, v);
            } else if constexpr (std::is_same_v<T, Data>) {
                statement.bindBlob(index, v);
            } else if constexpr (std::is_same_v<T, platform::Date>) {
                statement.bindInteger(
                    index,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(v.time_since_epoch()).count());
            } else {
                statement.bindBlob(index, encodeStrings(v));
            }
        },
        value);
}

// Builds the result in place: moving a finished variant into an optional trips GCC 12's
// maybe-uninitialized warning under the sanitizers.
template <class T>
std::optional<SettingValue> someValue(T&& value) {
    return std::optional<SettingValue>(std::in_place, std::in_place_type<std::decay_t<T>>, std::forward<T>(value));
}

// The value of one row, or nothing when its tag is unknown or its stored form does not fit it.
std::optional<SettingValue> readValue(std::string_view tag, sqlite3_stmt* row, int column) {
    const int type = sqlite3_column_type(row, column);
    auto blob = [&] {
        auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, column));
        return std::pair{bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, column))};
    };
    if (tag == boolTag) {
        if (type != SQLITE_INTEGER) return std::nullopt;
        auto n = sqlite3_column_int64(row, column);
        if (n != 0 && n != 1) return std::nullopt;
        return someValue(n == 1);
    }
    if (tag == integerTag) {
        if (type != SQLITE_INTEGER) return std::nullopt;
        return someValue(std::int64_t{sqlite3_column_int64(row, column)});
    }
    if (tag == doubleTag) {
        // SQLite stores a NaN as NULL.
        if (type == SQLITE_NULL) return someValue(std::numeric_limits<double>::quiet_NaN());
        if (type != SQLITE_FLOAT) return std::nullopt;
        return someValue(sqlite3_column_double(row, column));
    }
    if (tag == stringTag) {
        if (type != SQLITE_TEXT) return std::nullopt;
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
        return someValue(text ? std::string(text, size) : std::string());
    }
    if (tag == dataTag) {
        if (type != SQLITE_BLOB) return std::nullopt;
        auto [bytes, size] = blob();
        return someValue(bytes ? Data(bytes, bytes + size) : Data());
    }
    if (tag == dateTag) {
        if (type != SQLITE_INTEGER) return std::nullopt;
        std::chrono::nanoseconds sinceEpoch{sqlite3_column_int64(row, column)};
        return someValue(platform::Date{std::chrono::duration_cast<platform::Date::duration>(sinceEpoch)});
    }
    if (tag == stringArrayTag) {
        if (type != SQLITE_BLOB) return std::nullopt;
        auto [bytes, size] = blob();  // null only when empty, which decodeStrings never reads
        auto strings = decodeStrings(bytes, bytes ? size : 0);
        if (!strings) return std::nullopt;
        return someValue(std::move(*strings));
    }
    return std::nullopt;
}

constexpr const char* upsertSql =
    "INSERT INTO settings (key, tag, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET tag = excluded.tag, value = excluded.value";

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqliteMessage(db);
        sqlite3_free(error);
        throw SettingsError(message);
    }
}

}  // namespace

SettingsStore::SettingsStore(sqlite3* db, std::string name) : db_(db), name_(std::move(name)) {}

SettingsStore::~SettingsStore() {
    if (ready_.valid()) ready_.wait();
    sqlite3_close_v2(db_);
}

std::shared_ptr<SettingsStore> SettingsStore::open(const std::filesystem::path& file) {
    // An absolute path can never be taken for an SQLite "file:" URI.
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    if (absolute.empty()) absolute = file;
    const std::string name = absolute.string();

    std::shared_ptr<SettingsStore> store(new SettingsStore(nullptr, name));
    try {
        // A new file has nothing to read: the store starts empty at once, and the file is set up
        // on a thread of its own, which a write waits for (see platform/runtime/DatabaseFiles.h).
        if (auto setUp = runtime::setUpIfEmpty(absolute, [raw = store.get()] { raw->db_ = connect(raw->name_); })) {
            store->ready_ = std::move(*setUp);
            return store;
        }
    } catch (const std::system_error& error) {
        throw SettingsError("cannot open settings file '" + name + "': " + error.code().message());
    }
    store->db_ = connect(name);
    try {
        store->load();
    } catch (const SettingsError& error) {
        throw SettingsError("cannot open settings file '" + name + "': " + error.what());
    }
    return store;
}

std::shared_ptr<SettingsStore> SettingsStore::inMemory() {
    std::shared_ptr<SettingsStore> store(new SettingsStore(connect(":memory:"), ":memory:"));
    store->load();
    return store;
}

sqlite3* SettingsStore::connect(const std::string& name) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        if (rc != SQLITE_OK) throw SettingsError(sqliteMessage(db));
        if (sqlite3_db_readonly(db, "main") == 1) throw SettingsError("the file is read-only");
        sqlite3_extended_result_codes(db, 1);
        // Another process (or a second store) may hold the file briefly while it commits.
        sqlite3_busy_timeout(db, 5000);
        // A write-ahead log commits without waiting for the disk: a crash of the app never loses a
        // committed write (the log is in the system's cache), only a power cut may drop the last
        // ones, and the file is never left damaged. Rolled-back journals cost four disk flushes per
        // write. The synchronous mode comes first, so that turning a new file to the log is itself
        // written that way. (An in-memory store keeps its own mode.)
        execute(db, "PRAGMA synchronous = NORMAL");
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        // The value column has no declared type, so SQLite keeps each value's own storage class.
        execute(db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, tag TEXT NOT NULL, value)");
        // A table of the same name but another shape would only fail at the first write; find out now.
        Statement probe(db, upsertSql);
    } catch (const SettingsError& error) {
        sqlite3_close_v2(db);
        throw SettingsError("cannot open settings file '" + name + "': " + error.what());
    }
    return db;
}

void SettingsStore::load() {
    Statement select(db_, "SELECT key, tag, value FROM settings");
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        auto column = [&](int i) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
            return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, i)))
                        : std::string();
        };
        std::string key = column(0);
        std::string tag = column(1);
        if (auto value = readValue(tag, row, 2))
            values_.insert_or_assign(std::move(key), std::move(*value));
        else
            unreadable_.insert(std::move(key));
    }
    if (rc != SQLITE_DONE) throw SettingsError(sqliteMessage(db_));
}

void SettingsStore::waitForFile() const {
    if (ready_.valid()) ready_.get();
}

std::optional<SettingValue> SettingsStore::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool SettingsStore::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

std::vector<std::string> SettingsStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) keys.push_back(entry.first);
    return keys;
}

void SettingsStore::set(std::string_view key, SettingValue value) {
    try {
        // Reads go on from the copy while a new file is still being set up.
        waitForFile();
        std::lock_guard lock(mutex_);
        Statement upsert(db_, upsertSql);
        upsert.bindText(1, key);
        upsert.bindText(2, tagFor(value));
        bindValue(upsert, 3, value);
        upsert.run();
        // Only a committed write reaches the in-memory copy, so reads never show what the file lacks.
        if (auto found = values_.find(key); found != values_.end())
            found->second = std::move(value);
        else
            values_.emplace(std::string(key), std::move(value));
        if (auto found = unreadable_.find(key); found != unreadable_.end()) unreadable_.erase(found);
    } catch (const SettingsError& error) {
        throw SettingsError("cannot save setting '" + std::string(key) + "' in " + name_ + ": " + error.what());
    }
}

void SettingsStore::remove(std::string_view key) {
    try {
        {
            // A key with no row to delete is not written for (nor waited on, in a new file).
            std::lock_guard lock(mutex_);
            if (values_.find(key) == values_.end() && unreadable_.find(key) == unreadable_.end()) return;
        }
        waitForFile();
        std::lock_guard lock(mutex_);
        Statement erase(db_, "DELETE FROM settings WHERE key = ?1");
        erase.bindText(1, key);
        erase.run();
        if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
        if (auto found = unreadable_.find(key); found != unreadable_.end()) unreadable_.erase(found);
    } catch (const SettingsError& error) {
        throw SettingsError("cannot remove setting '" + std::string(key) + "' in " + name_ + ": " + error.what());
    }
}

void SettingsStore::synchronize() {}

}  // namespace platform::settings
