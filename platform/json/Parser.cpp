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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A planned read goes once through the text itself, by hand: no copy, no parser. The grammar it
// takes is small (one object of strings, flags, nulls, plain numbers and arrays of strings) and
// anything else makes it give up. It must never take a text the keyed read refuses: each string
// is checked for raw control characters and, where it holds bytes above 0x7F, for valid UTF-8;
// outside strings only JSON's own ASCII is taken; so the whole text is checked as the parser
// checks it.
class PlannedReader {
public:
    PlannedReader(std::string_view text, std::string& scratch)
        : p_(text.data()), end_(text.data() + text.size()), scratch_(scratch) {}

    bool read(const detail::RecordPlan& plan, void* record) {
        skipSpace();
        if (!take('{'))
            return false;
        detail::PlannedWriter writer(plan, record);
        std::size_t next = 0;
        skipSpace();
        if (!take('}')) {
            const std::size_t count = plan.members.size();
            for (;;) {
                if (!take('"'))
                    return false;
                // Documents mostly list their keys in the record's order: the next member's key is
                // tried first, as it would be written.
                const detail::PlannedMember* member;
                if (next < count && startsWith(plan.quotedKeys[next])) {
                    p_ += plan.quotedKeys[next].length;
                    member = &plan.members[next++];
                } else {
                    std::string_view key;
                    if (!rawKey(key))
                        return false;
                    member = plan.find(key, next);
                }
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                if (member) {
                    if (!writer.give(*member) || !value(*member, writer))
                        return false;
                } else if (!skipScalar()) {
                    return false;
                }
                skipSpace();
                if (take('}'))
                    break;
                if (!take(','))
                    return false;
                skipSpace();
            }
        }
        skipSpace();  // and nothing else may follow the object
        return p_ == end_ && writer.finish();
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    [[gnu::always_inline]] void skipSpace() {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    [[gnu::always_inline]] bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // From `s`, the first '"', '\\' or control character, or the end; sets `high` when a byte
    // before it is above 0x7F.
    const char* stop(const char* s, bool& high) const {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they lie inside the text.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end_ - s >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
            const auto specialMask = static_cast<unsigned>(_mm_movemask_epi8(special));
            const auto highMask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (specialMask) {
                const auto at = static_cast<unsigned>(__builtin_ctz(specialMask));
                high |= (highMask & ((1u << at) - 1)) != 0;
                return s + at;
            }
            high |= highMask != 0;
            s += 16;
        }
#endif
        for (; s < end_; ++s) {
            const auto c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\' || c < 0x20)
                return s;
            high |= c >= 0x80;
        }
        return s;
    }

    // Whether the text goes on with `key`.
    bool startsWith(const detail::QuotedKey& key) const {
        const std::size_t n = key.length;
        if (n == 0)
            return false;
#if defined(__SSE2__)
        if (end_ - p_ >= 32) {
            const auto same = [&](std::size_t at) {
                const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + at));
                const __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(key.bytes + at));
                return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, want)));
            };
            const unsigned first = n >= 16 ? 0xFFFFu : (1u << n) - 1;
            if ((same(0) & first) != first)
                return false;
            if (n <= 16)
                return true;
            const unsigned second = (1u << (n - 16)) - 1;
            return (same(16) & second) == second;
        }
#endif
        return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, key.bytes, n) == 0;
    }

    // A key as written, after its opening quote. One with an escape gives up: it might unescape
    // to a member's name.
    bool rawKey(std::string_view& key) {
        bool high = false;
        const char* close = stop(p_, high);
        if (close == end_ || *close != '"')
            return false;
        key = std::string_view(p_, static_cast<std::size_t>(close - p_));
        if (high && !simdjson::validate_utf8(key.data(), key.size()))
            return false;
        p_ = close + 1;
        return true;
    }

    // A string, unescaped: a view of the text itself when it holds no escape, else of the
    // scratch text.
    bool string(std::string_view& out) {
        if (!take('"'))
            return false;
        const char* const start = p_;
        bool high = false;
        const char* s = stop(start, high);
        if (s < end_ && *s == '"') {
            out = std::string_view(start, static_cast<std::size_t>(s - start));
            p_ = s + 1;
            return !high || simdjson::validate_utf8(out.data(), out.size());
        }
        scratch_.clear();
        const char* piece = start;
        for (;;) {
            if (s == end_ || *s != '\\')
                return false;  // unterminated, or a raw control character
            scratch_.append(piece, s);
            p_ = s + 1;
            if (!unescape())
                return false;
            piece = p_;
            s = stop(piece, high);
            if (s < end_ && *s == '"') {
                scratch_.append(piece, s);
                // Escapes are ASCII and what they make is valid, so the bytes as written are what
                // needs checking.
                if (high && !simdjson::validate_utf8(start, static_cast<std::size_t>(s - start)))
                    return false;
                p_ = s + 1;
                out = scratch_;
                return true;
            }
        }
    }

    bool hex4(unsigned& code) {
        if (end_ - p_ < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            unsigned digit;
            if (isDigit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            code = code << 4 | digit;
        }
        return true;
    }

    // The escape after a backslash onto the scratch text. A lone surrogate gives up.
    bool unescape() {
        if (p_ == end_)
            return false;
        const char c = *p_++;
        switch (c) {
            case '"':
            case '\\':
            case '/': scratch_ += c; return true;
            case 'b': scratch_ += '\b'; return true;
            case 'f': scratch_ += '\f'; return true;
            case 'n': scratch_ += '\n'; return true;
            case 'r': scratch_ += '\r'; return true;
            case 't': scratch_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        unsigned code;
        if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            if (!takeWord("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            scratch_ += static_cast<char>(code);
        } else if (code < 0x800) {
            scratch_ += static_cast<char>(0xC0 | code >> 6);
            scratch_ += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            scratch_ += static_cast<char>(0xE0 | code >> 12);
            scratch_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            scratch_ += static_cast<char>(0xF0 | code >> 18);
            scratch_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // A number of no more than 17 digits and no exponent, which the parser always takes (an
    // integer within 64 bits, a finite double). Longer ones and exponents are left to the keyed
    // read, which knows which of them it takes.
    bool number() {
        const char* s = p_;
        if (s < end_ && *s == '-')
            ++s;
        const char* const digits = s;
        if (s == end_ || !isDigit(*s))
            return false;
        if (*s == '0')
            ++s;  // no leading zeros: a digit after this one is refused by the caller
        else
            while (s < end_ && isDigit(*s))
                ++s;
        std::size_t count = static_cast<std::size_t>(s - digits);
        if (s < end_ && *s == '.') {
            const char* const fraction = ++s;
            while (s < end_ && isDigit(*s))
                ++s;
            if (s == fraction)
                return false;
            count += static_cast<std::size_t>(s - fraction);
        }
        if (count > 17 || (s < end_ && (*s == 'e' || *s == 'E')))
            return false;
        p_ = s;
        return true;
    }

    // The value of a member the record does not name, checked and passed over. Only scalars;
    // an array or object is left to the keyed read.
    bool skipScalar() {
        if (p_ == end_)
            return false;
        switch (*p_) {
            case '"': {
                std::string_view ignored;
                return string(ignored);
            }
            case 't': return takeWord("true");
            case 'f': return takeWord("false");
            case 'n': return takeWord("null");
            default: return number();
        }
    }

    // One member's value into the record, as its kind says.
    bool value(const detail::PlannedMember& member, detail::PlannedWriter& writer) {
        using detail::MemberKind;
        if (p_ < end_ && *p_ == 'n')
            return takeWord("null") && writer.null(member);
        switch (member.kind) {
            case MemberKind::text: {
                std::string_view text;
                if (!string(text))
                    return false;
                writer.text(member, text);
                return true;
            }
            case MemberKind::flag: {
                bool flag = true;
                if (!takeWord("true")) {
                    if (!takeWord("false"))
                        return false;
                    flag = false;
                }
                writer.flag(member, flag);
                return true;
            }
            case MemberKind::date: {
                std::string_view text;
                if (!string(text))
                    return false;
                const std::optional<Date> date = parseISO8601(text);
                if (!date)
                    return false;
                writer.date(member, *date);
                return true;
            }
            case MemberKind::textList: {
                if (!take('['))
                    return false;
                std::vector<std::string>& list = writer.textList(member);
                skipSpace();
                if (take(']'))
                    return true;
                for (;;) {
                    std::string_view text;
                    if (!string(text))
                        return false;
                    if (list.empty())
                        list.reserve(4);  // lists of a few labels, grown once at most
                    list.emplace_back(text);
                    skipSpace();
                    if (take(']'))
                        return true;
                    if (!take(','))
                        return false;
                    skipSpace();
                }
            }
        }
        return false;
    }

    const char* p_;
    const char* const end_;
    std::string& scratch_;
};

}  // namespace

namespace detail {

bool decodePlannedJSON(std::string_view text, const RecordPlan& plan, void* record) {
    thread_local std::string scratch;  // unescaped strings; nothing the read calls reads JSON
    return PlannedReader(text, scratch).read(plan, record);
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
