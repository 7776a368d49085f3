#pragma once
// The one value type of the app: a JSON value that also keeps integers, doubles and timestamps
// apart, as cloud documents do. Documents, JSON replies, settings and coded records all travel as
// `Value`s.
//
//     json::Object doc{{"Title", "Morning"}, {"Duration", 93}, {"CreatedAt", clock.now()}};
//     doc["IsNotes"] = false;
//     if (const json::Value* title = doc.find("Title")) use(title->asString());
//
// `Object` keeps its keys in insertion order, so a document or a JSON text is written back with
// the key order it was read or built in. Lookups are linear, which is the fast choice for the
// dozens of keys a document holds.
//
// Values are plain data: copyable, movable, no sharing. Not synchronised; a value shared between
// threads must not be written while it is read.

#include "platform/runtime/Clock.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::json {

class Value;
using Array = std::vector<Value>;

namespace detail {
struct Builder;
}

// A checked accessor found a value of another type ("expected string, found integer").
struct TypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Map from text keys to values that remembers insertion order. Keys are unique: `set` and
// `operator[]` replace an existing key in place. Equality ignores key order (two documents with
// the same keys and values are equal however they were built).
class Object {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    Object() = default;
    // Later duplicates replace earlier ones, as with `set`.
    Object(std::initializer_list<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Searches from `hint` onwards (wrapping round) and leaves `hint` just past the match, so a
    // reader asking for keys in their stored order finds each one at the first comparison.
    const Value* find(std::string_view key, std::size_t& hint) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Inserts a null value at the end when the key is absent.
    Value& operator[](std::string_view key);
    // Replaces the value in place when the key exists, else appends.
    void set(std::string key, Value value);
    bool erase(std::string_view key);

    // Defined after `Value`, which must be complete before the entry vector is used.
    std::size_t size() const;
    bool empty() const;
    void reserve(std::size_t n);
    void clear();

    // Iterating gives std::pair<std::string, Value>. Changing a key through an iterator is the
    // caller's risk: it must stay unique.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    // Order-insensitive: same keys, equal values.
    bool operator==(const Object& other) const;

private:
    friend struct detail::Builder;

    void appendNew(std::string key, Value value);
    Value& appendNull(std::string key);

    std::vector<Entry> entries_;
};

class Value {
public:
    // The variant below holds its alternatives in this order.
    enum class Type { null, boolean, integer, number, string, timestamp, array, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(std::int64_t{i}) {}
    Value(std::int64_t i) : data_(i) {}
    // Other integer types (long long, unsigned, size_t...). Unsigned values beyond the int64
    // range become numbers, as they would when read back from JSON.
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, int> &&
                 !std::is_same_v<I, std::int64_t> && !std::is_same_v<I, char>)
    Value(I i) {
        if constexpr (std::is_unsigned_v<I>) {
            if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                data_ = static_cast<double>(i);
                return;
            }
        }
        data_ = static_cast<std::int64_t>(i);
    }
    Value(double d) : data_(d) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(Date d) : data_(d) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isInteger() const { return type() == Type::integer; }
    bool isDouble() const { return type() == Type::number; }
    // Integer or double.
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::string; }
    bool isTimestamp() const { return type() == Type::timestamp; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }

    // Checked access: a value of another type throws TypeError.
    bool asBool() const;
    std::int64_t asInt() const;
    // Integer or double.
    double asDouble() const;
    const std::string& asString() const;
    Date asDate() const;
    const Array& asArray() const;
    Array& asArray();
    const Object& asObject() const;
    Object& asObject();

    // Null unless the value holds exactly T (bool, int64_t, double, std::string, Date, Array or
    // Object); no conversions, so getIf<double>() of an integer is null.
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&data_);
    }
    template <class T>
    T* getIf() {
        return std::get_if<T>(&data_);
    }

    // Strict: types must match, so the integer 1 differs from the double 1.0 (the writer keeps
    // them apart too, writing the double as "1.0"). Objects compare without regard to key order.
    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    friend struct detail::Builder;

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Array, Object> data_;
};

inline std::size_t Object::size() const { return entries_.size(); }
inline bool Object::empty() const { return entries_.empty(); }
inline void Object::reserve(std::size_t n) { entries_.reserve(n); }
inline void Object::clear() { entries_.clear(); }
inline Object::iterator Object::begin() { return entries_.begin(); }
inline Object::iterator Object::end() { return entries_.end(); }
inline Object::const_iterator Object::begin() const { return entries_.begin(); }
inline Object::const_iterator Object::end() const { return entries_.end(); }

namespace detail {
// For the parser and the record encoder: they append keys they already know to be new, skipping
// the duplicate search, and build values in place.
struct Builder {
    static void appendNew(Object& object, std::string key, Value value) {
        object.appendNew(std::move(key), std::move(value));
    }
    static Value& appendNull(Object& object, std::string key) { return object.appendNull(std::move(key)); }
    template <class T, class... Args>
    static T& emplace(Value& value, Args&&... args) {
        return value.data_.emplace<T>(std::forward<Args>(args)...);
    }
};
}  // namespace detail

// "null", "boolean", "integer", "number", "string", "timestamp", "array", "object".
std::string_view typeName(Value::Type type);

}  // namespace platform::json
