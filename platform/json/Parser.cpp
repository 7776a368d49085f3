#include "platform/json/Parser.h"

#include "platform/json/Codec.h"
#include "platform/json/RecordPlan.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <limits>
#include <optional>
#include <string>

namespace platform::json {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Inputs above this size get a parser of their own, so one large reply does not pin its memory to
// the thread for good.
constexpr std::size_t reusableCapacity = 1 << 20;

// A set of keys that may answer "maybe" for a key it has not seen but never "no" for one it has:
// the linear searches for repeated keys, and for keys a record asks for but a document lacks,
// then run only on the rare false "maybe".
class KeyFilter {
public:
    // Adds the key; true when it may have been added before.
    bool add(std::string_view key) {
        const auto [word, mask] = slot(key);
        const bool seen = bits_[word] & mask;
        bits_[word] |= mask;
        return seen;
    }
    bool mayContain(std::string_view key) const {
        const auto [word, mask] = slot(key);
        return bits_[word] & mask;
    }

private:
    static std::pair<unsigned, std::uint64_t> slot(std::string_view key) {
        std::uint64_t h = key.size();
        if (!key.empty())
            h ^= static_cast<std::uint64_t>(static_cast<unsigned char>(key.front())) << 8 ^
                 static_cast<std::uint64_t>(static_cast<unsigned char>(key.back())) << 16 ^
                 static_cast<std::uint64_t>(static_cast<unsigned char>(key[key.size() / 2])) << 24 ^
                 static_cast<std::uint64_t>(static_cast<unsigned char>(key[key.size() / 3])) << 32;
        h *= 0x9E3779B97F4A7C15ull;
        const auto bit = static_cast<unsigned>(h >> 56);  // 0..255
        return {bit >> 6, std::uint64_t{1} << (bit & 63)};
    }

    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// Builds in place, replacing whatever `out` held: values are never moved once made, which matters
// at a few hundred per document.
void convert(element e, Value& out) {
    switch (e.type()) {
        case element_type::ARRAY: {
            const simdjson::dom::array array = e.get_array().value_unsafe();
            Array& elements = detail::Builder::emplace<Array>(out);
            elements.reserve(array.size());
            for (element child : array)
                convert(child, elements.emplace_back());
            return;
        }
        case element_type::OBJECT: {
            const simdjson::dom::object object = e.get_object().value_unsafe();
            Object& fields = detail::Builder::emplace<Object>(out);
            fields.reserve(object.size());
            KeyFilter seen;
            for (simdjson::dom::key_value_pair field : object) {
                if (seen.add(field.key)) {
                    if (Value* existing = fields.find(field.key)) {
                        convert(field.value, *existing);
                        continue;
                    }
                }
                convert(field.value, detail::Builder::appendNull(fields, std::string(field.key)));
            }
            return;
        }
        case element_type::INT64:
            detail::Builder::emplace<std::int64_t>(out, e.get_int64().value_unsafe());
            return;
        case element_type::UINT64:  // above the int64 range
            detail::Builder::emplace<double>(out, static_cast<double>(e.get_uint64().value_unsafe()));
            return;
        case element_type::DOUBLE:
            detail::Builder::emplace<double>(out, e.get_double().value_unsafe());
            return;
        case element_type::STRING:
            detail::Builder::emplace<std::string>(out, e.get_string().value_unsafe());
            return;
        case element_type::BOOL:
            detail::Builder::emplace<bool>(out, e.get_bool().value_unsafe());
            return;
        case element_type::NULL_VALUE:
            detail::Builder::emplace<std::monostate>(out);
            return;
    }
}

// simdjson refuses integers beyond 64 bits, which are valid JSON. Such input is rare, so it goes
// through a slower parser that reads them as doubles; everything else about it must be the same
// (order kept, last repeat wins, UTF-8 checked, depth capped).
Value convertSlow(const nlohmann::ordered_json& j, std::size_t depth) {
    using nlohmann::ordered_json;
    switch (j.type()) {
        case ordered_json::value_t::array: {
            if (depth >= maxDepth)
                throw ParseError("invalid JSON: nested too deeply");
            Array out;
            out.reserve(j.size());
            for (const ordered_json& child : j)
                out.push_back(convertSlow(child, depth + 1));
            return Value(std::move(out));
        }
        case ordered_json::value_t::object: {
            if (depth >= maxDepth)
                throw ParseError("invalid JSON: nested too deeply");
            Object out;
            out.reserve(j.size());
            for (const auto& [key, child] : j.items())
                detail::Builder::appendNew(out, key, convertSlow(child, depth + 1));
            return Value(std::move(out));
        }
        case ordered_json::value_t::number_integer:
            return Value(j.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned: {
            const std::uint64_t u = j.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? Value(static_cast<double>(u))
                       : Value(static_cast<std::int64_t>(u));
        }
        case ordered_json::value_t::number_float:
            return Value(j.get<double>());
        case ordered_json::value_t::string:
            return Value(j.get_ref<const std::string&>());
        case ordered_json::value_t::boolean:
            return Value(j.get<bool>());
        default:
            return Value();
    }
}

std::optional<Value> parseWithWideIntegers(std::string_view text) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return convertSlow(j, 0);
}

[[noreturn]] void fail(simdjson::error_code error) {
    throw ParseError(std::string("invalid JSON: ") + simdjson::error_message(error));
}

simdjson::dom::parser makeParser(std::size_t capacity) {
    simdjson::dom::parser parser;
    // The depth is set here once; later growth of the buffers keeps it.
    if (const simdjson::error_code error = parser.allocate(capacity, maxDepth))
        fail(error);
    return parser;
}

// One member of a top-level object as decodeJSON indexes it.
struct MemberSlot {
    std::string_view key;
    element value;
};

// The thread's reusable parser; its buffers are most of simdjson's speed on small documents.
// decodeJSON keeps reading from it while it decodes, so a parse that starts meanwhile on the same
// thread (a codec reading text embedded in a member) must not reuse it; it gets a parser of its
// own, as does text too large to keep buffers for.
struct ThreadParser {
    simdjson::dom::parser parser = makeParser(64 * 1024);
    std::vector<MemberSlot> members;  // reused so that indexing a document allocates nothing
    bool leased = false;
};

class ParserLease {
public:
    explicit ParserLease(std::size_t textSize) {
        if (textSize <= reusableCapacity) {
            thread_local ThreadParser shared;
            if (!shared.leased) {
                shared.leased = true;
                shared_ = &shared;
                parser_ = &shared.parser;
                members_ = &shared.members;
                return;
            }
        }
        own_.emplace(makeParser(std::max<std::size_t>(textSize, 4096)));
        parser_ = &*own_;
        members_ = &ownMembers_;
    }
    ~ParserLease() {
        if (shared_)
            shared_->leased = false;
    }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    simdjson::dom::parser& parser() { return *parser_; }
    std::vector<MemberSlot>& members() { return *members_; }

private:
    ThreadParser* shared_ = nullptr;
    std::optional<simdjson::dom::parser> own_;
    std::vector<MemberSlot> ownMembers_;
    simdjson::dom::parser* parser_ = nullptr;
    std::vector<MemberSlot>* members_ = nullptr;
};

// The parsed top level: an element of the lease's parser or, for text with integers too wide for
// simdjson, an already converted Value.
struct Parsed {
    std::optional<element> root;
    Value value;
};

Parsed parseText(ParserLease& lease, std::string_view text) {
    // JSON holds no raw NUL byte anywhere, and simdjson would take one after a number or a literal
    // for the end of the text.
    if (text.find('\0') != std::string_view::npos)
        throw ParseError("invalid JSON: a NUL byte");
    // Copies the text into the parser's padded buffer: callers hand us views into strings they own.
    auto result = lease.parser().parse(text.data(), text.size(), true);
    if (result.error() == simdjson::NUMBER_ERROR) {
        if (std::optional<Value> value = parseWithWideIntegers(text))
            return Parsed{std::nullopt, std::move(*value)};
    }
    if (result.error())
        fail(result.error());
    return Parsed{result.value_unsafe(), Value()};
}

// ---- Planned reads (RecordPlan.h) ----

namespace ondemand = simdjson::ondemand;

// Texts above this size go the keyed way: records are small, and the buffers below stay with the
// thread.
constexpr std::size_t plannedCapacity = 64 * 1024;

// The thread's on-demand parser and the padded copy of the text it reads. A planned read calls
// nothing outside this file while it reads, so no second read on the thread can start meanwhile.
struct PlannedParser {
    ondemand::parser parser{plannedCapacity};
    std::unique_ptr<char[]> buffer{new char[plannedCapacity + simdjson::SIMDJSON_PADDING]};
};

// The scalar's text as written, whitespace after it left out.
std::string_view scalarToken(ondemand::value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

bool readNull(ondemand::value& value) {
    bool isNull = false;
    return !value.is_null().get(isNull) && isNull;
}

bool readFlag(ondemand::value& value, bool& flag) {
    return !value.get_bool().get(flag);
}

// Reads the value of an unknown member, so that it is known to be well-formed JSON: the keyed
// read parses every member, named or not, and refuses a text with any bad value. Only scalars;
// an array or object is left to the keyed read.
bool skipScalar(ondemand::value& value) {
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
        case ondemand::json_type::string: {
            std::string_view ignored;
            return !value.get_string().get(ignored);
        }
        case ondemand::json_type::number: {
            ondemand::number ignored;
            return !value.get_number().get(ignored);
        }
        case ondemand::json_type::boolean: {
            bool ignored;
            return readFlag(value, ignored);
        }
        case ondemand::json_type::null: return readNull(value);
        default: return false;
    }
}

// A string value as a view: of the text itself when it holds no escape (stage 1 has checked its
// UTF-8 and that it holds no raw control character), else of its unescaped copy.
// `escapes`: whether the document holds a backslash anywhere.
// The value is always consumed here, never left for the iterator to step over: stepping over a
// value only counts brackets, and would let anything through up to the next member.
bool readText(ondemand::value& value, std::string_view& out, bool escapes) {
    const std::string_view token = scalarToken(value);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (!escapes || std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
        ondemand::raw_json_string raw;
        if (value.get_raw_json_string().get(raw))
            return false;
        out = inner;
        return true;
    }
    return !value.get_string().get(out);
}

// One member's value into the record, as its kind says; false to give up.
bool readPlanned(ondemand::value& value, const detail::PlannedMember& member, detail::PlannedWriter& writer,
                 bool escapes) {
    using detail::MemberKind;
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type == ondemand::json_type::null)
        return readNull(value) && writer.null(member);
    switch (member.kind) {
        case MemberKind::text: {
            std::string_view text;
            if (type != ondemand::json_type::string || !readText(value, text, escapes))
                return false;
            writer.text(member, text);
            return true;
        }
        case MemberKind::flag: {
            bool flag = false;
            if (type != ondemand::json_type::boolean || !readFlag(value, flag))
                return false;
            writer.flag(member, flag);
            return true;
        }
        case MemberKind::date: {
            std::string_view text;
            if (type != ondemand::json_type::string || !readText(value, text, escapes))
                return false;
            const std::optional<Date> date = parseISO8601(text);
            if (!date)
                return false;
            writer.date(member, *date);
            return true;
        }
        case MemberKind::textList: {
            ondemand::array array;
            if (type != ondemand::json_type::array || value.get_array().get(array))
                return false;
            std::vector<std::string>& list = writer.textList(member);
            for (auto result : array) {
                ondemand::value item;
                std::string_view text;
                if (std::move(result).get(item) || item.type().get(type) || type != ondemand::json_type::string ||
                    !readText(item, text, escapes))
                    return false;
                if (list.empty())
                    list.reserve(4);  // lists of a few labels, grown once at most
                list.emplace_back(text);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

namespace detail {

bool decodePlannedJSON(std::string_view text, const RecordPlan& plan, void* record) {
    if (text.size() > plannedCapacity)
        return false;
    thread_local PlannedParser planned;
    char* const copy = planned.buffer.get();
    std::memcpy(copy, text.data(), text.size());
    std::memset(copy + text.size(), 0, simdjson::SIMDJSON_PADDING);
    // The keyed read refuses a NUL byte anywhere (see parseText). Looked for in the copy, which
    // the line above has just brought into the cache.
    if (std::memchr(copy, '\0', text.size()))
        return false;
    // Without a backslash anywhere, every string is its own text between its quotes.
    const bool escapes = std::memchr(copy, '\\', text.size()) != nullptr;
    ondemand::document document;
    if (planned.parser.iterate(copy, text.size(), text.size() + simdjson::SIMDJSON_PADDING).get(document))
        return false;
    ondemand::object object;
    if (document.get_object().get(object))
        return false;
    PlannedWriter writer(plan, record);
    std::size_t next = 0;
    for (auto result : object) {
        ondemand::field field;
        if (std::move(result).get(field))
            return false;
        // Keys are read as written; one with an escape goes the keyed way.
        const char* start = field.key().raw();
        const char* end = start;
        while (*end != '"' && *end != '\\')
            ++end;
        if (*end != '"')
            return false;
        const std::string_view key(start, static_cast<std::size_t>(end - start));
        ondemand::value& value = field.value();
        const PlannedMember* member = plan.find(key, next);
        if (!member) {
            if (!skipScalar(value))
                return false;
            continue;
        }
        if (!writer.give(*member) || !readPlanned(value, *member, writer, escapes))
            return false;
    }
    // Nothing but whitespace may follow the object: the read must have reached the end.
    const char* after = nullptr;
    if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS)
        return false;
    return writer.finish();
}

// The members of a parsed top-level object, each converted to a Value only when a record asks
// for it; members the record does not name cost nothing. Lives inside one decodeJSON call, while
// its ParserLease holds the parsed text.
class LazyObject {
public:
    // `slots` is storage lent for the object's lifetime.
    LazyObject(simdjson::dom::object object, std::vector<MemberSlot>& slots) : fields_(slots) {
        fields_.clear();
        fields_.reserve(object.size());
        for (simdjson::dom::key_value_pair field : object) {
            if (keys_.add(field.key)) {
                auto repeat = std::find_if(fields_.begin(), fields_.end(),
                                           [&](const MemberSlot& f) { return f.key == field.key; });
                if (repeat != fields_.end()) {
                    repeat->value = field.value;  // the last one wins, as in parse()
                    continue;
                }
            }
            fields_.push_back(MemberSlot{field.key, field.value});
        }
    }

    LazyField find(std::string_view key, std::size_t& hint) const {
        const std::size_t n = fields_.size();
        if (hint > n)
            hint = 0;
        // Records name many keys that a document leaves out; most are turned away here.
        if (!(hint < n && fields_[hint].key == key) && !keys_.mayContain(key))
            return LazyField{};
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = hint + k < n ? hint + k : hint + k - n;
            if (fields_[i].key == key) {
                hint = i + 1;
                LazyField field{.found = true, .isText = false, .index = i, .text = {}};
                if (fields_[i].value.is_string()) {
                    field.isText = true;
                    field.text = fields_[i].value.get_string().value_unsafe();
                }
                return field;
            }
        }
        return LazyField{};
    }

    Value* value(std::size_t index) {
        convert(fields_[index].value, scratch_);
        return &scratch_;
    }

    bool readTextList(std::size_t index, std::vector<std::string>& out) const {
        simdjson::dom::array array;
        if (fields_[index].value.get(array))
            return false;
        out.clear();
        out.reserve(array.size());
        for (element item : array) {
            std::string_view text;
            if (item.get(text))
                return false;
            out.emplace_back(text);
        }
        return true;
    }

private:
    std::vector<MemberSlot>& fields_;
    KeyFilter keys_;
    Value scratch_;  // the member last asked for; the decoder moves out of it
};

LazyField findField(LazyObject& object, std::string_view key, std::size_t& hint) {
    return object.find(key, hint);
}

Value* fieldValue(LazyObject& object, std::size_t index) {
    return object.value(index);
}

bool readTextList(LazyObject& object, std::size_t index, std::vector<std::string>& out) {
    return object.readTextList(index, out);
}

void visitParsed(std::string_view text, bool lazyObject, ParsedVisitor visit, void* context) {
    ParserLease lease(text.size());
    Parsed parsed;
    try {
        parsed = parseText(lease, text);
    } catch (const ParseError& error) {
        throw DecodingError(CodingPath(), error.what());
    }
    if (!parsed.root) {
        visit(context, nullptr, &parsed.value);
        return;
    }
    if (lazyObject && parsed.root->is_object()) {
        LazyObject object(parsed.root->get_object().value_unsafe(), lease.members());
        visit(context, &object, nullptr);
        return;
    }
    Value value;
    convert(*parsed.root, value);
    visit(context, nullptr, &value);
}

}  // namespace detail

Value parse(std::string_view text) {
    ParserLease lease(text.size());
    Parsed parsed = parseText(lease, text);
    if (!parsed.root)
        return std::move(parsed.value);
    Value value;
    convert(*parsed.root, value);
    return value;
}
Object parseObject(std::string_view text) {
    Value value = parse(text);
    if (!value.isObject())
        throw ParseError("expected a JSON object");
    return std::move(value.asObject());
}

Array parseArray(std::string_view text) {
    Value value = parse(text);
    if (!value.isArray())
        throw ParseError("expected a JSON array");
    return std::move(value.asArray());
}

}  // namespace platform::json
