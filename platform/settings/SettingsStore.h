#pragma once
// SettingsStore: the app's persisted key/value store for the user's choices and sync markers.
//
//   auto settings = SettingsStore::open(dataFolder / "settings.sqlite");
//   settings->set("IsTouchIdFailed", true);
//   bool failed = settings->boolValue("IsTouchIdFailed");
//
// Every value keeps the exact type it was written with: an integer reads back as an integer, a
// double as a double, a date to the nanosecond. Reading a key as another type finds nothing.
//
// Each write is committed to SQLite before `set` or `remove` returns, so a crash of the app never
// loses an acknowledged write (the file keeps a write-ahead log; only a power cut may drop the
// last writes, never damaging the file), and a write that cannot be saved throws SettingsError and leaves the store
// as it was. Reads come from an in-memory copy loaded at open, so a second store on the same file
// sees this one's writes only once it is reopened; the app keeps one store per data folder. A new
// (missing or empty) file has nothing to load: open returns at once and the file is set up on a
// thread of its own, which only the first write waits for (platform/runtime/DatabaseFiles.h); a
// set-up that fails is that write's SettingsError.
//
// Thread-safe: every member locks. A row this version cannot read (unknown type, damaged value)
// counts as absent and stays on disk untouched until the key is written again.

#include "platform/runtime/Clock.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

namespace platform::settings {

// Raw bytes, such as the JSON form of a record.
using Data = std::vector<std::uint8_t>;

using SettingValue = std::variant<bool, std::int64_t, double, std::string, Data, platform::Date,
                                  std::vector<std::string>>;

// True for the types a setting can hold (the alternatives of SettingValue).
template <class T, class Variant = SettingValue>
inline constexpr bool isSettingType = false;
template <class T, class... Types>
inline constexpr bool isSettingType<T, std::variant<Types...>> = (std::is_same_v<T, Types> || ...);

// The store file cannot be opened, created or written.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsStore {
public:
    // Opens the SQLite file, creating it (not its folder) when missing. Throws SettingsError
    // naming the file when it cannot be opened for writing or is not a settings file (for a new
    // file, whatever goes wrong setting it up is told by the first write).
    static std::shared_ptr<SettingsStore> open(const std::filesystem::path& file);
    // A store that lives only as long as the object, for tests.
    static std::shared_ptr<SettingsStore> inMemory();

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value stored under `key`, whatever its type.
    std::optional<SettingValue> object(std::string_view key) const;

    // The value under `key` when it has type T; a value of another type counts as absent.
    template <class T>
    std::optional<T> get(std::string_view key) const {
        static_assert(isSettingType<T>, "a setting holds only the types of SettingValue");
        auto stored = object(key);
        if (!stored) return std::nullopt;
        if (T* value = std::get_if<T>(&*stored)) return std::move(*value);
        return std::nullopt;
    }

    // Typed reads. The scalar ones return zero/false when the key holds no value of that type.
    bool boolValue(std::string_view key) const { return get<bool>(key).value_or(false); }
    std::int64_t integer(std::string_view key) const { return get<std::int64_t>(key).value_or(0); }
    double doubleValue(std::string_view key) const { return get<double>(key).value_or(0.0); }
    std::optional<std::string> string(std::string_view key) const { return get<std::string>(key); }
    std::optional<Data> data(std::string_view key) const { return get<Data>(key); }
    std::optional<platform::Date> date(std::string_view key) const { return get<platform::Date>(key); }
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }

    bool contains(std::string_view key) const;
    // All keys holding a readable value, in byte order.
    std::vector<std::string> keys() const;

    // Replaces whatever `key` held. Throws SettingsError when the write cannot be committed.
    void set(std::string_view key, SettingValue value);
    // Removing a key that has no row does nothing and writes nothing: neither read at open (an
    // unreadable row counts as a row here) nor written since by this store. Throws SettingsError
    // when the write cannot be committed.
    void remove(std::string_view key);

    // Every write is already committed when set/remove return; kept so callers can mark the
    // points where the settings must be on disk (before exit, after sign-out).
    void synchronize();

private:
    SettingsStore(sqlite3* db, std::string name);
    // Opens and configures the file `name`, making its table; throws SettingsError naming it.
    static sqlite3* connect(const std::string& name);
    // Reads every row into the in-memory copy.
    void load();
    // Waits until a new file is set up; throws its SettingsError if that failed.
    void waitForFile() const;

    mutable std::mutex mutex_;
    sqlite3* db_;       // set by the set-up thread of a new file, which ready_ waits for
    std::string name_;  // the file path, for error messages
    std::shared_future<void> ready_;  // a new file's set-up; none for a file that was there
    std::map<std::string, SettingValue, std::less<>> values_;
    std::set<std::string, std::less<>> unreadable_;  // keys whose rows this version cannot read
};

}  // namespace platform::settings
