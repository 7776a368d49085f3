#pragma once
// Typed entries over the settings store: one key, one default, no copy kept in memory.
//
//     UserDefault<std::vector<std::string>> lastSyncIds{settings, "LastSyncIds", {}};
//     lastSyncIds.set({"a", "b"});
//     for (auto& id : lastSyncIds.value()) ...
//
//     CodableUserDefault<std::vector<Contact>> trustedContacts{settings, "TrustedContacts", {}};
//
// Every read goes to the store and every write goes straight through, so two entries on the same
// key, or code that uses the store directly, always agree. A missing, mistyped or undecodable
// value reads as the default; nothing is reported.
//
// Entries are small values, used from the main loop like the store they wrap; they keep the store
// alive.

#include "platform/json/Codec.h"
#include "platform/settings/SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tovrenna {

namespace detail {
// An optional entry stores its wrapped type and holds nothing when absent.
template <class T>
struct StoredType {
    using type = T;
};
template <class T>
struct StoredType<std::optional<T>> {
    using type = T;
};
}  // namespace detail

// A plain value (bool, integer, double, text, data, date, list of text, or an optional of one of
// them) under one key.
template <class T>
class UserDefault {
    using Stored = typename detail::StoredType<T>::type;
    static_assert(platform::settings::isSettingType<Stored>,
                  "a UserDefault holds only the value types of the settings store");

public:
    UserDefault(std::shared_ptr<platform::settings::SettingsStore> store, std::string key, T defaultValue = T{})
        : store_(std::move(store)), key_(std::move(key)), defaultValue_(std::move(defaultValue)) {}

    const std::string& key() const { return key_; }
    const T& defaultValue() const { return defaultValue_; }

    // The stored value when the key holds one of this entry's type, else the default.
    T value() const {
        if (auto stored = store_->get<Stored>(key_)) return T(std::move(*stored));
        return defaultValue_;
    }

    // Writing an absent optional removes the key, so the next read yields the default.
    void set(T newValue) {
        if constexpr (std::is_same_v<T, Stored>) {
            store_->set(key_, std::move(newValue));
        } else if (newValue) {
            store_->set(key_, std::move(*newValue));
        } else {
            store_->remove(key_);
        }
    }

    void remove() { store_->remove(key_); }

private:
    std::shared_ptr<platform::settings::SettingsStore> store_;
    std::string key_;
    T defaultValue_;
};

// Any value the JSON codec can write and read (a record with `describe`, or a list of them),
// stored as JSON data with ISO-8601 dates under one key.
template <class T>
class CodableUserDefault {
public:
    CodableUserDefault(std::shared_ptr<platform::settings::SettingsStore> store, std::string key,
                       std::optional<T> defaultValue = std::nullopt)
        : store_(std::move(store)), key_(std::move(key)), defaultValue_(std::move(defaultValue)) {}

    const std::string& key() const { return key_; }
    const std::optional<T>& defaultValue() const { return defaultValue_; }

    // The decoded value when the key holds data that decodes as T, else the default.
    std::optional<T> value() const {
        auto data = store_->data(key_);
        // Empty data is never JSON; it also has no buffer for the parser to read.
        if (!data || data->empty()) return defaultValue_;
        std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        try {
            return platform::json::decodeJSON<T>(text);
        } catch (const platform::json::DecodingError&) {  // also raised for text that is not JSON
            return defaultValue_;
        }
    }

    // An absent value removes the key. A value that cannot be encoded is not written, and the
    // key keeps what it held.
    void set(const std::optional<T>& newValue) {
        if (!newValue) {
            store_->remove(key_);
            return;
        }
        std::string encoded;
        try {
            encoded = platform::json::encodeJSON(*newValue);
        } catch (const platform::json::EncodingError&) {
            return;
        }
        store_->set(key_, platform::settings::Data(encoded.begin(), encoded.end()));
    }

    void remove() { store_->remove(key_); }

private:
    std::shared_ptr<platform::settings::SettingsStore> store_;
    std::string key_;
    std::optional<T> defaultValue_;
};

}  // namespace tovrenna
