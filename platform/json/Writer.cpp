/*
 * Walks a Value recursively and appends its JSON text to one output string. Strings and object
 * keys share one route: the UTF-8 is validated as a whole, bad bytes are replaced if there are
 * any, and then the characters JSON reserves are escaped. Compact and pretty output run through
 * the same code and differ only in the line breaks, the indentation and the space after a colon.
 * The depth passed down serves the indentation alone.
 */
#include "platform/json/Writer.h"

#include "platform/json/ISO8601.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// 0 = copy as is, 'u' = \u00XX, anything else = the letter after the backslash.
constexpr auto escapeTable = [] {
    std::array<char, 256> table{};
    // This loop must come before the assignments below, which overwrite some of the same control
    // characters with their short escapes.
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

void appendEscaped(std::string& out, std::string_view text) {
    // Start of the stretch not yet copied. Characters that need no escape are appended a run at a
    // time: for a"b, the quote at index 1 flushes a, writes the escape and moves runStart to 2,
    // and the append after the loop adds b.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise become huge
        // indexes.
        const char escape = escapeTable[static_cast<unsigned char>(text[i])];
        if (escape == 0)
            continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        out += '\\';
        out += escape;
        if (escape == 'u') {
            const auto c = static_cast<unsigned char>(text[i]);
            out += "00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t validSequenceLength(std::string_view text, std::size_t i) {
    // The index i must be less than text.size(). The checks on left come first in each condition,
    // so a sequence cut off at the end is refused before a byte past it is read.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    const std::size_t left = text.size() - i;
    const auto continuation = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so they fall through to the final
    // 0, as do stray continuation bytes and anything above 0xF4.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && continuation(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !continuation(i + 1) || !continuation(i + 2))
            return 0;
        if (c == 0xE0 && at(i + 1) < 0xA0)  // overlong
            return 0;
        if (c == 0xED && at(i + 1) >= 0xA0)  // surrogate
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return 0;
        if (c == 0xF0 && at(i + 1) < 0x90)  // overlong
            return 0;
        if (c == 0xF4 && at(i + 1) >= 0x90)  // beyond U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

void appendRepaired(std::string& out, std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = validSequenceLength(text, i);
        if (n == 0) {
            repaired += "\xEF\xBF\xBD";
            // Skips a single byte, so valid text right after a broken sequence survives: E2 82 41
            // gives two replacement characters and then A.
            ++i;
        } else {
            repaired.append(text.data() + i, n);
            i += n;
        }
    }
    // Escaping still has to follow, since the repaired text can contain quotes, backslashes and
    // control characters.
    appendEscaped(out, repaired);
}

void appendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buffer[32];
    // Without a precision argument, to_chars gives the shortest text that reads back to the same
    // double, at most 24 characters. 93.0 comes out as 93 and needs the suffix below; 1e100 comes
    // out as 1e+100 and does not.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // "1" would read back as an integer.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

// Holds a reference to the output string, which must outlive the writer.
class Writer {
public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    void write(const Value& value, int depth) {
        switch (value.type()) {
            case Value::Type::null: out_ += "null"; break;
            case Value::Type::boolean: out_ += value.asBool() ? "true" : "false"; break;
            case Value::Type::integer: {
                // The longest 64-bit integer takes 20 characters, sign included. to_chars adds no
                // terminating NUL, hence the append up to result.ptr.
                char buffer[24];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.getIf<std::int64_t>());
                out_.append(buffer, result.ptr);
                break;
            }
            case Value::Type::number: appendDouble(out_, *value.getIf<double>()); break;
            case Value::Type::string: appendQuoted(out_, *value.getIf<std::string>()); break;
            case Value::Type::timestamp:
                out_ += '"';
                appendISO8601(out_, *value.getIf<Date>());
                out_ += '"';
                break;
            case Value::Type::array: writeArray(*value.getIf<Array>(), depth); break;
            case Value::Type::object: writeObject(*value.getIf<Object>(), depth); break;
        }
    }

private:
    void writeArray(const Array& array, int depth) {
        // Returning early keeps an empty array as [] in pretty output too, instead of splitting
        // the brackets over two lines.
        if (array.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const Value& element : array) {
            if (!first)
                out_ += ',';
            first = false;
            // In pretty mode each element starts its own line one level deeper, and the closing
            // bracket returns to this level. In compact mode these calls add nothing.
            newline(depth + 1);
            write(element, depth + 1);
        }
        newline(depth);
        out_ += ']';
    }

    void writeObject(const Object& object, int depth) {
        if (object.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, element] : object) {
            if (!first)
                out_ += ',';
            first = false;
            newline(depth + 1);
            appendQuoted(out_, key);
            out_ += pretty_ ? ": " : ":";
            write(element, depth + 1);
        }
        newline(depth);
        out_ += '}';
    }

    void newline(int depth) {
        if (!pretty_)
            return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::string& out_;
    bool pretty_;
};

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    // Text that is already valid, the usual case, is escaped straight into the output without the
    // extra copy that repairing makes.
    if (simdjson::validate_utf8(text.data(), text.size()))
        appendEscaped(out, text);
    else
        appendRepaired(out, text);
    out += '"';
}

std::string write(const Value& value) {
    std::string out;
    Writer(out, false).write(value, 0);
    return out;
}

std::string writePretty(const Value& value) {
    std::string out;
    Writer(out, true).write(value, 0);
    return out;
}

}  // namespace platform::json
