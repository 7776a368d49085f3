#include "platform/cloud/ValueCodec.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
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

// Throws Damaged when a key comes twice within one map. A map's keys are unique in every map the
// encoder sees, so a repeat means damage. Small maps compare keys directly; large ones go through
// a set, so damaged input cannot make the check quadratic.
class UniqueKeys {
public:
    explicit UniqueKeys(std::size_t count) : useSet_(count > smallCount) {}

    void add(std::string_view key) {
        if (useSet_) {
            if (!set_.insert(key).second) throw Damaged{};
            return;
        }
        for (std::size_t i = 0; i < size_; ++i)
            if (small_[i] == key) throw Damaged{};
        small_[size_++] = key;
    }

private:
    static constexpr std::size_t smallCount = 16;
    bool useSet_;
    std::string_view small_[smallCount];
    std::size_t size_ = 0;
    std::unordered_set<std::string_view> set_;
};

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

    const char* position() const { return at_; }

    // Checks one value as value() would read it, without building it.
    void skip(std::size_t depth) {
        if (depth > maxValueDepth) throw Damaged{};
        skipAfter(byte(), depth);
    }

    // As skip(), the tag already read.
    void skipAfter(std::uint8_t tag, std::size_t depth) {
        switch (tag) {
            case nullTag:
            case falseTag:
            case trueTag: return;
            case integerTag:
            case timestampTag: varint(); return;
            case numberTag:
                if (remaining() < 8) throw Damaged{};
                at_ += 8;
                return;
            case stringTag: text(); return;
            case arrayTag: {
                std::size_t n = count(1);
                for (std::size_t i = 0; i < n; ++i) skip(depth + 1);
                return;
            }
            case objectTag: {
                std::size_t n = count(2);
                UniqueKeys keys(n);
                for (std::size_t i = 0; i < n; ++i) {
                    keys.add(text());
                    skip(depth + 1);
                }
                return;
            }
            default: throw Damaged{};
        }
    }

    json::Value value(std::size_t depth) {
        json::Value out;
        valueInto(out, depth);
        return out;
    }

    // Builds the value in `out` itself, members and elements included, so no value is moved once
    // made.
    void valueInto(json::Value& out, std::size_t depth) {
        using json::detail::Builder;
        if (depth > maxValueDepth) throw Damaged{};
        switch (byte()) {
            case nullTag: Builder::emplace<std::monostate>(out); return;
            case falseTag: Builder::emplace<bool>(out, false); return;
            case trueTag: Builder::emplace<bool>(out, true); return;
            case integerTag: Builder::emplace<std::int64_t>(out, unzigzag(varint())); return;
            case numberTag: {
                if (remaining() < 8) throw Damaged{};
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte()} << (8 * i);
                Builder::emplace<double>(out, std::bit_cast<double>(bits));
                return;
            }
            case stringTag: Builder::emplace<std::string>(out, text()); return;
            case timestampTag: {
                std::chrono::nanoseconds ns{unzigzag(varint())};
                Builder::emplace<Date>(out, std::chrono::duration_cast<Date::duration>(ns));
                return;
            }
            case arrayTag: {
                std::size_t n = count(1);
                json::Array& array = Builder::emplace<json::Array>(out);
                array.reserve(n);
                for (std::size_t i = 0; i < n; ++i) valueInto(array.emplace_back(), depth + 1);
                return;
            }
            case objectTag: objectInto(Builder::emplace<json::Object>(out), depth); return;
            default: throw Damaged{};
        }
    }

    // After the object tag.
    json::Object object(std::size_t depth) {
        json::Object out;
        objectInto(out, depth);
        return out;
    }

    void objectInto(json::Object& object, std::size_t depth) {
        std::size_t n = count(2);
        object.reserve(n);
        UniqueKeys keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view key = text();
            keys.add(key);
            valueInto(json::detail::Builder::appendNull(object, std::string(key)), depth + 1);
        }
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

namespace {

// A member's slot in EncodedDocument's key filter, from its length and a few of its bytes.
std::pair<unsigned, std::uint64_t> keySlot(std::string_view key) {
    std::uint64_t h = key.size();
    if (!key.empty())
        h ^= std::uint64_t{static_cast<unsigned char>(key.front())} << 8 ^
             std::uint64_t{static_cast<unsigned char>(key.back())} << 16 ^
             std::uint64_t{static_cast<unsigned char>(key[key.size() / 2])} << 24 ^
             std::uint64_t{static_cast<unsigned char>(key[key.size() / 3])} << 32;
    h *= 0x9E3779B97F4A7C15ull;
    const auto bit = static_cast<unsigned>(h >> 56);  // 0..255
    return {bit >> 6, std::uint64_t{1} << (bit & 63)};
}

// Key equality without a library call: keys are short, and a record looks up every one of its
// keys in every document it reads.
bool sameKey(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    auto same = [&](std::size_t at, auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a.data() + at, sizeof x);
        std::memcpy(&y, b.data() + at, sizeof y);
        return x == y;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (!same(i, std::uint64_t{})) return false;
        return same(n - 8, std::uint64_t{});  // the last eight bytes, overlapping what came before
    }
    if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

bool EncodedDocument::read(std::string_view bytes) {
    members_.clear();
    std::fill(std::begin(keyBits_), std::end(keyBits_), 0);
    bytes_ = {};
    try {
        Reader reader(bytes);
        if (reader.byte() != documentFormat || reader.byte() != objectTag) throw Damaged{};
        const std::size_t n = reader.count(2);
        members_.reserve(n);
        // A document's keys are checked for repeats against the members indexed so far, through
        // the key filter; a large map (damaged, most likely) goes through a set instead, so the
        // check cannot turn quadratic.
        const bool large = n > 64;
        std::optional<UniqueKeys> keys;
        if (large) keys.emplace(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view key = reader.text();
            const auto [word, mask] = keySlot(key);
            if (large) {
                keys->add(key);
            } else if (keyBits_[word] & mask) {
                for (const Member& earlier : members_)
                    if (earlier.key == key) throw Damaged{};
            }
            keyBits_[word] |= mask;
            const char* start = reader.position();
            Field field;
            field.found = true;
            // Texts, booleans and timestamps are taken in passing, for find() to hand out.
            switch (const std::uint8_t tag = reader.byte()) {
                case stringTag:
                    field.isText = true;
                    field.text = reader.text();
                    break;
                case falseTag:
                case trueTag:
                    field.scalar = Field::Scalar::boolean;
                    field.boolean = tag == trueTag;
                    break;
                case timestampTag:
                    field.scalar = Field::Scalar::timestamp;
                    field.timestamp = Date(std::chrono::duration_cast<Date::duration>(
                        std::chrono::nanoseconds{unzigzag(reader.varint())}));
                    break;
                default: reader.skipAfter(tag, 1);
            }
            members_.push_back(
                Member{key, std::string_view(start, static_cast<std::size_t>(reader.position() - start)), field});
        }
        if (!reader.atEnd()) throw Damaged{};
    } catch (const Damaged&) {
        members_.clear();
        return false;
    }
    bytes_ = bytes;
    return true;
}

const json::Value* EncodedDocument::member(std::string_view key, std::size_t& hint) {
    const Field field = find(key, hint);
    return field.found ? value(field.index) : nullptr;
}

json::FieldSource::Field EncodedDocument::find(std::string_view key, std::size_t& hint) {
    const std::size_t n = members_.size();
    if (hint >= n) hint = 0;
    std::size_t at = hint;
    if (!(at < n && sameKey(members_[at].key, key))) {
        // Records name many keys that a document leaves out; most are turned away here.
        const auto [word, mask] = keySlot(key);
        if (!(keyBits_[word] & mask)) return Field{};
        at = n;
        for (std::size_t k = 1; k < n; ++k) {
            const std::size_t i = hint + k < n ? hint + k : hint + k - n;
            if (sameKey(members_[i].key, key)) {
                at = i;
                break;
            }
        }
        if (at == n) return Field{};
    }
    hint = at + 1;
    Field field = members_[at].field;
    field.index = at;
    return field;
}

json::Value* EncodedDocument::value(std::size_t index) {
    // read() has checked these bytes, so reading them again cannot fail.
    Reader reader(members_.at(index).value);
    scratch_ = reader.value(1);
    return &scratch_;
}

bool EncodedDocument::textList(std::size_t index, std::vector<std::string>& out) {
    Reader reader(members_.at(index).value);
    if (reader.byte() != arrayTag) return false;
    const std::size_t n = reader.count(1);
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (reader.byte() != stringTag) return false;
        out.emplace_back(reader.text());
    }
    return true;
}

bool EncodedDocument::decodePlanned(const json::detail::RecordPlan& plan, void* record) {
    using json::detail::MemberKind;
    if (bytes_.empty()) return false;
    json::detail::PlannedWriter writer(plan, record);
    std::size_t next = 0;
    for (std::size_t index = 0; index < members_.size(); ++index) {
        const Member& stored = members_[index];
        // Members the record does not name were checked by read() and are of no concern here.
        const json::detail::PlannedMember* member = plan.find(stored.key, next);
        if (!member) continue;
        writer.give(*member);  // read() refuses repeated keys
        const Field& field = stored.field;
        if (static_cast<std::uint8_t>(stored.value.front()) == nullTag) {
            if (!writer.null(*member)) return false;
            continue;
        }
        switch (member->kind) {
            case MemberKind::text:
                if (!field.isText) return false;
                writer.text(*member, field.text);
                break;
            case MemberKind::flag:
                if (field.scalar != Field::Scalar::boolean) return false;
                writer.flag(*member, field.boolean);
                break;
            case MemberKind::date:
                if (field.scalar != Field::Scalar::timestamp) return false;
                writer.date(*member, field.timestamp);
                break;
            case MemberKind::textList:
                if (!textList(index, writer.textList(*member))) return false;
                break;
        }
    }
    return writer.finish();
}

json::Object EncodedDocument::object() {
    if (bytes_.empty()) return json::Object();
    Reader reader(bytes_);
    reader.byte();
    reader.byte();
    return reader.object(0);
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
