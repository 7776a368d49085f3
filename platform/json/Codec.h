#pragma once
// Turning records and other C++ values into Values (documents or JSON) and back.
//
//     json::Object doc = json::encodeObject(entry);                // dates as timestamps
//     JournalEntry back = json::decode<JournalEntry>(doc);         // throws DecodingError
//     std::string text = json::encodeJSON(user);                   // dates as ISO-8601 text
//     User same = json::decodeJSON<User>(text);
//
// Supported out of the box: bool, the integer types, double and float, std::string,
// platform::Date, json::Value / Array / Object (taken as they are), std::vector<X>,
// std::optional<X> (null when empty), std::map<std::string, X>, and records with a describe()
// key map (see Keys.h). Anything else gets a specialisation of Codec<T>; StringEnumCodec and
// IntegerEnumCodec below make one for an enum from a table of its cases.
//
// Decoding is strict: each type accepts only its own kind of value, with two widenings that
// lose nothing: a double accepts an integer, and an integer accepts a whole double that fits.
// Pure functions, safe from any thread.

#include "platform/json/CodingPath.h"
#include "platform/json/ISO8601.h"
#include "platform/json/Keys.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::json {

template <class T>
concept Describable = requires(Keys<T>& keys) { describe(keys); };

namespace detail {

// Throws DecodingError "expected <what>, found <type of value>" at `path`.
[[noreturn]] void throwMismatch(const CodingPath& path, std::string_view expected, const Value& found);
// A whole double that fits in int64, else nothing.
std::optional<std::int64_t> wholeNumber(double d);

// Codecs that can take the parts of a value they are allowed to empty (strings, arrays) offer
// `take(Value&&, Form, CodingPath&)` besides `decode`.
template <class M>
concept Taking = requires(Value&& value, Form form, CodingPath& path) {
    { Codec<M>::take(std::move(value), form, path) } -> std::same_as<M>;
};

template <class M>
M decodeMember(const Value& value, bool moving, Form form, CodingPath& path) {
    if constexpr (Taking<M>) {
        if (moving)
            return Codec<M>::take(std::move(const_cast<Value&>(value)), form, path);
    }
    return Codec<M>::decode(value, form, path);
}

// Parses `text` and hands it to `visit`: as a LazyObject when `lazyObject` is set and the top level
// is an object, else as a Value. Text that is not JSON throws a DecodingError.
using ParsedVisitor = void (*)(void* context, LazyObject* object, Value* value);
void visitParsed(std::string_view text, bool lazyObject, ParsedVisitor visit, void* context);

template <class T>
struct RecordCoder {
    static Object encode(const T& record, Form form) {
        Keys<T> counter(Keys<T>::Mode::count, form);
        describe(counter);
        Object out;
        out.reserve(counter.count_);
        Keys<T> keys(Keys<T>::Mode::encode, form);
        keys.source_ = &record;
        keys.out_ = &out;
        describe(keys);
        return out;
    }

    static T decode(const Value& value, Form form, CodingPath& path, bool moving = false) {
        T record{};
        decodeInto(record, value, form, path, moving);
        return record;
    }

    static void decodeInto(T& record, const Value& value, Form form, CodingPath& path, bool moving) {
        const Object* object = value.getIf<Object>();
        if (!object)
            throwMismatch(path, "object", value);
        decodeInto(record, *object, form, path, moving);
    }

    static void decodeInto(T& record, const Object& object, Form form, CodingPath& path, bool moving) {
        Keys<T> keys(Keys<T>::Mode::decode, form);
        keys.target_ = &record;
        keys.in_ = &object;
        keys.moving_ = moving;
        keys.path_ = &path;
        describe(keys);
    }

    // The record's layout for planned reads (see RecordPlan.h), made once.
    static const RecordPlan& plan() {
        static const RecordPlan made = [] {
            RecordPlan out;
            T probe{};
            Keys<T> keys(Keys<T>::Mode::plan, Form::json);
            keys.target_ = &probe;
            keys.plan_ = &out;
            describe(keys);
            return out;
        }();
        return made;
    }

    static void decodeInto(T& record, FieldSource& source, Form form, CodingPath& path) {
        if (form == Form::document) {
            const RecordPlan& planned = plan();
            if (planned.direct) {
                if (source.decodePlanned(planned, &record))
                    return;
                record = T{};  // the keyed read starts afresh and says what is wrong
            }
        }
        Keys<T> keys(Keys<T>::Mode::decode, form);
        keys.target_ = &record;
        keys.fields_ = &source;
        keys.moving_ = true;
        keys.path_ = &path;
        describe(keys);
    }

    static void decodeInto(T& record, LazyObject& object, Form form, CodingPath& path) {
        Keys<T> keys(Keys<T>::Mode::decode, form);
        keys.target_ = &record;
        keys.lazy_ = &object;
        keys.moving_ = true;
        keys.path_ = &path;
        describe(keys);
    }
};

// Gives an element of a container as the container was given: moved from if it may be emptied.
template <class V, class X>
decltype(auto) forwardElement(X& element) {
    if constexpr (std::is_lvalue_reference_v<V>)
        return static_cast<const X&>(element);
    else
        return std::move(element);
}

template <class M, class V>
M decodeForwarded(V&& value, Form form, CodingPath& path) {
    return decodeMember<M>(value, !std::is_lvalue_reference_v<V>, form, path);
}

}  // namespace detail

// Records: everything listed by their describe().
template <class T>
struct Codec {
    static_assert(Describable<T>,
                  "no coding for this type: give it a describe(json::Keys<T>&) key map or specialise json::Codec<T>");

    // Lets decodeJSON read straight from the parsed text instead of a Value.
    static constexpr bool isRecord = true;

    static Value encode(const T& record, Form form) { return Value(detail::RecordCoder<T>::encode(record, form)); }
    static T decode(const Value& value, Form form, CodingPath& path) {
        return detail::RecordCoder<T>::decode(value, form, path);
    }
    static T take(Value&& value, Form form, CodingPath& path) {
        return detail::RecordCoder<T>::decode(value, form, path, true);
    }
};

template <>
struct Codec<bool> {
    static Value encode(bool b, Form) { return Value(b); }
    static bool decode(const Value& value, Form, CodingPath& path) {
        if (const bool* b = value.getIf<bool>())
            return *b;
        detail::throwMismatch(path, "boolean", value);
    }
};

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
    static Value encode(I i, Form) { return Value(i); }
    static I decode(const Value& value, Form, CodingPath& path) {
        std::optional<std::int64_t> whole;
        if (const std::int64_t* i = value.getIf<std::int64_t>())
            whole = *i;
        else if (const double* d = value.getIf<double>())
            whole = detail::wholeNumber(*d);
        if (!whole) {
            // Unsigned values beyond int64 come back from JSON as doubles.
            if constexpr (std::is_same_v<I, std::uint64_t>) {
                if (const double* d = value.getIf<double>(); d && *d >= 0 && *d < 18446744073709551616.0 &&
                                                             std::trunc(*d) == *d)
                    return static_cast<I>(*d);
            }
            detail::throwMismatch(path, "integer", value);
        }
        if (!std::in_range<I>(*whole))
            throw DecodingError(path, "integer " + std::to_string(*whole) + " out of range");
        return static_cast<I>(*whole);
    }
};

template <std::floating_point F>
struct Codec<F> {
    static Value encode(F f, Form form) {
        if (form == Form::json && !std::isfinite(f))
            throw EncodingError("a NaN or infinite number has no JSON form");
        return Value(static_cast<double>(f));
    }
    static F decode(const Value& value, Form, CodingPath& path) {
        if (const double* d = value.getIf<double>())
            return static_cast<F>(*d);
        if (const std::int64_t* i = value.getIf<std::int64_t>())
            return static_cast<F>(*i);
        detail::throwMismatch(path, "number", value);
    }
};

template <>
struct Codec<std::string> {
    static Value encode(const std::string& s, Form) { return Value(s); }
    static std::string decode(const Value& value, Form, CodingPath& path) {
        if (const std::string* s = value.getIf<std::string>())
            return *s;
        detail::throwMismatch(path, "string", value);
    }
    static std::string take(Value&& value, Form, CodingPath& path) {
        if (std::string* s = value.getIf<std::string>())
            return std::move(*s);
        detail::throwMismatch(path, "string", value);
    }
};

template <>
struct Codec<Date> {
    static Value encode(Date date, Form form) {
        return form == Form::json ? Value(formatISO8601(date)) : Value(date);
    }
    static Date decode(const Value& value, Form form, CodingPath& path) {
        if (form == Form::document) {
            if (const Date* date = value.getIf<Date>())
                return *date;
            detail::throwMismatch(path, "timestamp", value);
        }
        const std::string* text = value.getIf<std::string>();
        if (!text)
            detail::throwMismatch(path, "ISO-8601 date text", value);
        if (std::optional<Date> date = parseISO8601(*text))
            return *date;
        throw DecodingError(path, "expected ISO-8601 date text, found \"" + *text + "\"");
    }
};

template <>
struct Codec<Value> {
    static Value encode(const Value& value, Form) { return value; }
    static Value decode(const Value& value, Form, CodingPath&) { return value; }
    static Value take(Value&& value, Form, CodingPath&) { return std::move(value); }
};

template <>
struct Codec<Object> {
    static Value encode(const Object& object, Form) { return Value(object); }
    static Object decode(const Value& value, Form, CodingPath& path) {
        if (const Object* object = value.getIf<Object>())
            return *object;
        detail::throwMismatch(path, "object", value);
    }
    static Object take(Value&& value, Form, CodingPath& path) {
        if (Object* object = value.getIf<Object>())
            return std::move(*object);
        detail::throwMismatch(path, "object", value);
    }
};

template <class X>
struct Codec<std::vector<X>> {
    static Value encode(const std::vector<X>& elements, Form form) {
        Array out;
        out.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            try {
                out.push_back(Codec<X>::encode(elements[i], form));
            } catch (const EncodingError& error) {
                detail::rethrowWithin(error, i);
            }
        }
        return Value(std::move(out));
    }
    static std::vector<X> decode(const Value& value, Form form, CodingPath& path) { return read(value, form, path); }
    static std::vector<X> take(Value&& value, Form form, CodingPath& path) {
        return read(std::move(value), form, path);
    }

private:
    template <class V>
    static std::vector<X> read(V&& value, Form form, CodingPath& path) {
        auto* array = value.template getIf<Array>();
        if (!array)
            detail::throwMismatch(path, "array", value);
        std::vector<X> out;
        out.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            try {
                out.push_back(detail::decodeForwarded<X>(detail::forwardElement<V>((*array)[i]), form, path));
            } catch (const DecodingError& error) {
                detail::rethrowWithin(error, path.size(), i);
            }
        }
        return out;
    }
};

template <class X>
struct Codec<std::optional<X>> {
    static Value encode(const std::optional<X>& held, Form form) {
        return held ? Codec<X>::encode(*held, form) : Value();
    }
    static std::optional<X> decode(const Value& value, Form form, CodingPath& path) {
        if (value.isNull())
            return std::nullopt;
        return Codec<X>::decode(value, form, path);
    }
    static std::optional<X> take(Value&& value, Form form, CodingPath& path) {
        if (value.isNull())
            return std::nullopt;
        return detail::decodeMember<X>(value, true, form, path);
    }
};

template <class X>
struct Codec<std::map<std::string, X>> {
    static Value encode(const std::map<std::string, X>& map, Form form) {
        Object out;
        out.reserve(map.size());
        for (const auto& [key, element] : map) {
            try {
                detail::Builder::appendNew(out, key, Codec<X>::encode(element, form));
            } catch (const EncodingError& error) {
                detail::rethrowWithin(error, key);
            }
        }
        return Value(std::move(out));
    }
    static std::map<std::string, X> decode(const Value& value, Form form, CodingPath& path) {
        return read(value, form, path);
    }
    static std::map<std::string, X> take(Value&& value, Form form, CodingPath& path) {
        return read(std::move(value), form, path);
    }

private:
    template <class V>
    static std::map<std::string, X> read(V&& value, Form form, CodingPath& path) {
        auto* object = value.template getIf<Object>();
        if (!object)
            detail::throwMismatch(path, "object", value);
        std::map<std::string, X> out;
        for (auto& [key, element] : *object) {
            try {
                out.emplace(key, detail::decodeForwarded<X>(detail::forwardElement<V>(element), form, path));
            } catch (const DecodingError& error) {
                detail::rethrowWithin(error, path.size(), key);
            }
        }
        return out;
    }
};

// Entry points. Each decode starts a fresh path.

template <class T>
Value encode(const T& value, Form form = Form::document) {
    return Codec<T>::encode(value, form);
}

template <class T>
Object encodeObject(const T& value, Form form = Form::document) {
    if constexpr (Describable<T>) {
        return detail::RecordCoder<T>::encode(value, form);
    } else {
        Value encoded = Codec<T>::encode(value, form);
        if (!encoded.isObject())
            throw EncodingError("expected to encode an object, got " + std::string(typeName(encoded.type())));
        return std::move(encoded.asObject());
    }
}

template <class T>
T decode(const Value& value, Form form = Form::document) {
    CodingPath path;
    return Codec<T>::decode(value, form, path);
}

// As above, but the value's strings and arrays are moved into the result instead of copied.
template <class T>
T decode(Value&& value, Form form = Form::document) {
    CodingPath path;
    return detail::decodeMember<T>(value, true, form, path);
}

// A record from an object that stays as it is: only the members the record names are copied,
// where decoding a Value made of the object would copy all of it first.
template <Describable T>
T decodeObject(const Object& object, Form form = Form::document) {
    T record{};
    CodingPath path;
    detail::RecordCoder<T>::decodeInto(record, object, form, path, false);
    return record;
}

// A record from the members of `source`, without building the object they belong to.
template <Describable T>
T decodeFields(FieldSource& source, Form form = Form::document) {
    T record{};
    CodingPath path;
    detail::RecordCoder<T>::decodeInto(record, source, form, path);
    return record;
}

// As above, into a default-made record that is already in place (the end of a list), saving a
// move of the whole record. After a DecodingError the record holds some members and not others.
template <Describable T>
void decodeFields(FieldSource& source, T& record, Form form = Form::document) {
    CodingPath path;
    detail::RecordCoder<T>::decodeInto(record, source, form, path);
}

// The members of an Object as a FieldSource, for code written against field sources that is
// handed a plain document. The object must outlive the source and stay unchanged meanwhile.
class ObjectFields final : public FieldSource {
public:
    explicit ObjectFields(const Object& object) : object_(object) {}

    Field find(std::string_view key, std::size_t& hint) override {
        const Value* found = object_.find(key, hint);
        if (!found)
            return Field{};
        Field field{.found = true, .isText = false, .index = hint - 1, .text = {}};
        if (const std::string* text = found->getIf<std::string>()) {
            field.isText = true;
            field.text = *text;
        }
        return field;
    }
    Value* value(std::size_t index) override {
        scratch_ = (object_.begin() + static_cast<std::ptrdiff_t>(index))->second;
        return &scratch_;
    }
    bool textList(std::size_t, std::vector<std::string>&) override { return false; }
    Object object() override { return object_; }

private:
    const Object& object_;
    Value scratch_;  // a copy of the member last asked for, which the decoder may empty
};

// Parses and decodes JSON text with ISO-8601 dates into a default-made record already in place
// (the end of a list), saving a move of the whole record. Text that is not JSON fails with a
// DecodingError too, so callers have one error to catch; after one the record holds some members
// and not others. The record is read straight from the parsed text: only the members it names are
// ever turned into Values.
template <class T>
    requires requires { Codec<T>::isRecord; }
void decodeJSON(std::string_view text, T& record) {
    // One pass over the text in its own order where the record allows; anything that pass does
    // not take as it is goes the keyed way below, which also names what is wrong.
    const detail::RecordPlan& plan = detail::RecordCoder<T>::plan();
    if (plan.direct) {
        if (detail::decodePlannedJSON(text, plan, &record))
            return;
        record = T{};
    }
    detail::visitParsed(
        text, true,
        [](void* context, detail::LazyObject* object, Value* value) {
            T& out = *static_cast<T*>(context);
            CodingPath path;
            if (object)
                detail::RecordCoder<T>::decodeInto(out, *object, Form::json, path);
            else
                detail::RecordCoder<T>::decodeInto(out, *value, Form::json, path, true);
        },
        &record);
}

// As above, into a new value.
template <class T>
T decodeJSON(std::string_view text) {
    if constexpr (requires { Codec<T>::isRecord; }) {
        T record{};  // decoded in place: records can be large, and this is the hot path
        decodeJSON(text, record);
        return record;
    } else {
        std::optional<T> result;
        detail::visitParsed(
            text, false,
            [](void* context, detail::LazyObject*, Value* value) {
                CodingPath path;
                static_cast<std::optional<T>*>(context)->emplace(
                    detail::decodeMember<T>(*value, true, Form::json, path));
            },
            &result);
        return std::move(*result);
    }
}

template <class T>
std::string encodeJSON(const T& value) {
    return write(encode(value, Form::json));
}

// Decodes a member of a payload object, with its key on the path; for hand-written codecs.
template <class X>
X decodeField(const Object& object, std::string_view key, Form form, CodingPath& path) {
    CodingPath::Scope scope(path, key);
    const Value* value = object.find(key);
    if (!value)
        throw DecodingError(path, "required key not found");
    return Codec<X>::decode(*value, form, path);
}

// As decodeField, but a missing or null member gives nothing.
template <class X>
std::optional<X> decodeOptionalField(const Object& object, std::string_view key, Form form, CodingPath& path) {
    const Value* value = object.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    CodingPath::Scope scope(path, key);
    return Codec<X>::decode(*value, form, path);
}

// Enum codecs from a table of cases, for use as a specialisation's base:
//
//     enum class Mood { calm, tense };
//     inline constexpr json::EnumName<Mood> moodNames[] = {{Mood::calm, "calm"}, {Mood::tense, "tense"}};
//     template <> struct platform::json::Codec<Mood> : platform::json::StringEnumCodec<Mood, moodNames> {};
//
// A value missing from the table fails to encode (EncodingError) and to decode (DecodingError).

template <class E>
struct EnumName {
    E value;
    std::string_view name;
};

template <class E, const auto& names>
struct StringEnumCodec {
    static std::optional<std::string_view> nameOf(E e) {
        for (const EnumName<E>& entry : names)
            if (entry.value == e)
                return entry.name;
        return std::nullopt;
    }
    static std::optional<E> fromName(std::string_view name) {
        for (const EnumName<E>& entry : names)
            if (entry.name == name)
                return entry.value;
        return std::nullopt;
    }
    static Value encode(E e, Form) {
        if (std::optional<std::string_view> name = nameOf(e))
            return Value(*name);
        throw EncodingError("no name for enum value " +
                            std::to_string(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(e))));
    }
    static E decode(const Value& value, Form, CodingPath& path) {
        const std::string* text = value.getIf<std::string>();
        if (!text)
            detail::throwMismatch(path, "string", value);
        if (std::optional<E> e = fromName(*text))
            return *e;
        throw DecodingError(path, "unknown case \"" + *text + "\"");
    }
};

// Coded as the enum's underlying integer; `cases` lists the valid values.
//     inline constexpr Level levels[] = {Level::low, Level::high};
//     template <> struct platform::json::Codec<Level> : platform::json::IntegerEnumCodec<Level, levels> {};
template <class E, const auto& cases>
struct IntegerEnumCodec {
    static bool isCase(E e) {
        for (const E& c : cases)
            if (c == e)
                return true;
        return false;
    }
    static Value encode(E e, Form) {
        const auto raw = static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(e));
        if (!isCase(e))
            throw EncodingError("no case for enum value " + std::to_string(raw));
        return Value(raw);
    }
    static E decode(const Value& value, Form form, CodingPath& path) {
        using Raw = std::underlying_type_t<E>;
        const Raw raw = Codec<Raw>::decode(value, form, path);
        const E e = static_cast<E>(raw);
        if (!isCase(e))
            throw DecodingError(path, "unknown case " + std::to_string(static_cast<std::int64_t>(raw)));
        return e;
    }
};

}  // namespace platform::json
