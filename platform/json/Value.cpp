/*
 * Keeps an object's entries in a vector in insertion order, searches them linearly, and gives out
 * a value's content only after checking its type. Insertion by key searches first, which keeps
 * keys unique; the two append helpers skip that search and rely on their caller. A checked
 * accessor probes the variant and, on a mismatch, throws a message naming the wanted and the found
 * type. Pointers and references given out point into the vector, so appending or erasing can
 * invalidate them.
 */
#include "platform/json/Value.h"

#include <algorithm>
#include <tuple>

namespace platform::json {

namespace {

[[noreturn]] void throwTypeError(Value::Type expected, Value::Type found) {
    std::string message = "expected ";
    message += typeName(expected);
    message += ", found ";
    message += typeName(found);
    throw TypeError(message);
}

}  // namespace

std::string_view typeName(Value::Type type) {
    switch (type) {
        case Value::Type::null: return "null";
        case Value::Type::boolean: return "boolean";
        case Value::Type::integer: return "integer";
        case Value::Type::number: return "number";
        case Value::Type::string: return "string";
        case Value::Type::timestamp: return "timestamp";
        case Value::Type::array: return "array";
        case Value::Type::object: return "object";
    }
    return "unknown";
}

// Object

Object::Object(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // The list's entries are const, so each key and value is copied into set. {{"a", 1}, {"b", 2},
    // {"a", 3}} ends as a=3, b=2.
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

const Value* Object::find(std::string_view key) const {
    for (const Entry& entry : entries_)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

const Value* Object::find(std::string_view key, std::size_t& hint) const {
    const std::size_t n = entries_.size();
    // A hint kept from a longer object may lie past the end. A hint equal to n is fine: the first
    // loop is then empty and the second covers everything.
    if (hint > n)
        hint = 0;
    for (std::size_t i = hint; i < n; ++i) {
        if (entries_[i].first == key) {
            hint = i + 1;
            return &entries_[i].second;
        }
    }
    // The wrapped part: with 4 entries and hint 2 the order is 2, 3, 0, 1. A miss leaves the hint
    // here, so the next search starts at the same place.
    for (std::size_t i = 0; i < hint; ++i) {
        if (entries_[i].first == key) {
            hint = i + 1;
            return &entries_[i].second;
        }
    }
    return nullptr;
}

Value& Object::operator[](std::string_view key) {
    if (Value* existing = find(key))
        return *existing;
    // Piecewise construction builds the key straight from the view and the value from no
    // arguments, which makes it null.
    return entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::tuple<>()).second;
}

void Object::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Object::erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

bool Object::operator==(const Object& other) const {
    if (entries_.size() != other.entries_.size())
        return false;
    // With equal sizes and unique keys on both sides, finding every entry of one in the other is
    // enough.
    std::size_t hint = 0;  // equal objects usually share their order
    for (const Entry& entry : entries_) {
        const Value* theirs = other.find(entry.first, hint);
        if (!theirs || !(*theirs == entry.second))
            return false;
    }
    return true;
}

// The key must be absent: a duplicate would stay hidden behind the first match in find.
void Object::appendNew(std::string key, Value value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

Value& Object::appendNull(std::string key) {
    return entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)), std::tuple<>())
        .second;
}

// Value

bool Value::asBool() const {
    if (const bool* b = std::get_if<bool>(&data_))
        return *b;
    throwTypeError(Type::boolean, type());
}

std::int64_t Value::asInt() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&data_))
        return *i;
    throwTypeError(Type::integer, type());
}

double Value::asDouble() const {
    if (const double* d = std::get_if<double>(&data_))
        return *d;
    // Integers beyond 2^53 in magnitude may be rounded here.
    if (const std::int64_t* i = std::get_if<std::int64_t>(&data_))
        return static_cast<double>(*i);
    throwTypeError(Type::number, type());
}

const std::string& Value::asString() const {
    if (const std::string* s = std::get_if<std::string>(&data_))
        return *s;
    throwTypeError(Type::string, type());
}

Date Value::asDate() const {
    if (const Date* d = std::get_if<Date>(&data_))
        return *d;
    throwTypeError(Type::timestamp, type());
}

const Array& Value::asArray() const {
    if (const Array* a = std::get_if<Array>(&data_))
        return *a;
    throwTypeError(Type::array, type());
}

Array& Value::asArray() {
    return const_cast<Array&>(std::as_const(*this).asArray());
}

const Object& Value::asObject() const {
    if (const Object* o = std::get_if<Object>(&data_))
        return *o;
    throwTypeError(Type::object, type());
}

Object& Value::asObject() {
    return const_cast<Object&>(std::as_const(*this).asObject());
}

}  // namespace platform::json
