#include "platform/cloud/ValueCodec.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace platform::cloud {

namespace {

// Layout: one tag byte, then
//   integer, timestamp (nanoseconds since 1970 UTC): zigzag LEB128 varint
//   number: the IEEE-754 bits, 8 bytes little-endian
//   string: varint byte count, bytes
//   array: varint count, values
//   object: varint count, then per entry: varint key length, key bytes, value
enum Tag : std::uint8_t {
    nullTag = 0,
    falseTag = 1,
    trueTag = 2,
    integerTag = 3,
    numberTag = 4,
    stringTag = 5,
    timestampTag = 6,
    arrayTag = 7,
    objectTag = 8,
};

constexpr std::uint8_t documentFormat = 1;

void appendVarint(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::uint64_t zigzag(std::int64_t n) {
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t unzigzag(std::uint64_t n) {
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

void appendText(std::string& out, std::string_view text) {
    appendVarint(out, text.size());
    out.append(text);
}

void append(std::string& out, const json::Value& value, std::size_t depth);

void appendObject(std::string& out, const json::Object& object, std::size_t depth) {
    out.push_back(static_cast<char>(objectTag));
    appendVarint(out, object.size());
    for (const auto& [key, member] : object) {
        appendText(out, key);
        append(out, member, depth + 1);
    }
}

void append(std::string& out, const json::Value& value, std::size_t depth) {
    if (depth > maxValueDepth) throw EncodingError("the value nests more than 256 levels deep");
    switch (value.type()) {
        case json::Value::Type::null:
            out.push_back(static_cast<char>(nullTag));
            return;
        case json::Value::Type::boolean:
            out.push_back(static_cast<char>(value.asBool() ? trueTag : falseTag));
            return;
        case json::Value::Type::integer:
            out.push_back(static_cast<char>(integerTag));
            appendVarint(out, zigzag(value.asInt()));
            return;
        case json::Value::Type::number: {
            out.push_back(static_cast<char>(numberTag));
            auto bits = std::bit_cast<std::uint64_t>(*value.getIf<double>());
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
            return;
        }
        case json::Value::Type::string:
            out.push_back(static_cast<char>(stringTag));
            appendText(out, value.asString());
            return;
        case json::Value::Type::timestamp: {
            out.push_back(static_cast<char>(timestampTag));
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(value.asDate().time_since_epoch());
            appendVarint(out, zigzag(ns.count()));
            return;
        }
        case json::Value::Type::array: {
            const json::Array& array = value.asArray();
            out.push_back(static_cast<char>(arrayTag));
            appendVarint(out, array.size());
            for (const json::Value& element : array) append(out, element, depth + 1);
            return;
        }
        case json::Value::Type::object:
            appendObject(out, value.asObject(), depth);
            return;
    }
}

struct Damaged {};

// Reads the layout above from untrusted bytes; throws Damaged at the first inconsistency.
class Reader {
public:
    explicit Reader(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool atEnd() const { return at_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }

    std::uint8_t byte() {
        if (at_ == end_) throw Damaged{};
        return static_cast<std::uint8_t>(*at_++);
    }

    std::uint64_t varint() {
        std::uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = byte();
            // The tenth byte may only carry the top bit of a 64-bit number.
            if (shift == 63 && b > 1) throw Damaged{};
            n |= std::uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) return n;
        }
        throw Damaged{};
    }

    // A count of items that each take at least `minBytes`, checked against what is left, so a
    // damaged count can neither overrun the input nor reserve huge amounts of memory.
    std::size_t count(std::size_t minBytes) {
        std::uint64_t n = varint();
        if (n > remaining() / minBytes) throw Damaged{};
        return static_cast<std::size_t>(n);
    }

    std::string_view text() {
        std::size_t n = count(1);
        std::string_view s(at_, n);
        at_ += n;
        return s;
    }

    json::Value value(std::size_t depth) {
        if (depth > maxValueDepth) throw Damaged{};
        switch (byte()) {
            case nullTag: return json::Value();
            case falseTag: return json::Value(false);
            case trueTag: return json::Value(true);
            case integerTag: return json::Value(unzigzag(varint()));
            case numberTag: {
                if (remaining() < 8) throw Damaged{};
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte()} << (8 * i);
                return json::Value(std::bit_cast<double>(bits));
            }
            case stringTag: return json::Value(std::string(text()));
            case timestampTag: {
                std::chrono::nanoseconds ns{unzigzag(varint())};
                return json::Value(Date(std::chrono::duration_cast<Date::duration>(ns)));
            }
            case arrayTag: {
                std::size_t n = count(1);
                json::Array array;
                array.reserve(n);
                for (std::size_t i = 0; i < n; ++i) array.push_back(value(depth + 1));
                return json::Value(std::move(array));
            }
            case objectTag: return json::Value(object(depth));
            default: throw Damaged{};
        }
    }

    // After the object tag.
    json::Object object(std::size_t depth) {
        std::size_t n = count(2);
        json::Object object;
        object.reserve(n);
        // Keys are unique in every object the encoder sees; a repeat means damage. Large maps
        // check through a set so damaged input cannot make the check quadratic.
        std::unordered_set<std::string_view> seen;
        const bool useSet = n > 16;
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view key = text();
            if (useSet ? !seen.insert(key).second : object.contains(key)) throw Damaged{};
            json::detail::Builder::appendNew(object, std::string(key), value(depth + 1));
        }
        return object;
    }

private:
    const char* at_;
    const char* end_;
};

}  // namespace

void appendValue(std::string& out, const json::Value& value) { append(out, value, 0); }

std::string encodeValue(const json::Value& value) {
    std::string out;
    append(out, value, 0);
    return out;
}

std::optional<json::Value> decodeValue(std::string_view bytes) {
    try {
        Reader reader(bytes);
        json::Value value = reader.value(0);
        if (!reader.atEnd()) return std::nullopt;
        return value;
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

std::string encodeDocument(const json::Object& document) {
    std::string out;
    out.reserve(256);
    out.push_back(static_cast<char>(documentFormat));
    appendObject(out, document, 0);
    return out;
}

std::optional<json::Object> decodeDocument(std::string_view bytes) {
    try {
        Reader reader(bytes);
        if (reader.byte() != documentFormat || reader.byte() != objectTag) return std::nullopt;
        json::Object document = reader.object(0);
        if (!reader.atEnd()) return std::nullopt;
        return document;
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

}  // namespace platform::cloud
