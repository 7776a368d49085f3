/*
 * Turns text into numbers in two stages: a syntax check decides which spellings are allowed, then
 * std::from_chars computes the value. Both must accept the whole text, so a number followed by
 * other characters is rejected. Failure of either stage gives nullopt, with no partial result.
 */
#include "platform/text/NumberParsing.h"

#include <charconv>
#include <system_error>

namespace platform::text {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t countDigits(std::string_view text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at - from;
}

// The decimal grammar above; from_chars alone would also take "inf", "nan" and "0x1p3".
bool isDecimalSyntax(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    std::size_t whole = countDigits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = countDigits(text, ++at);
        at += fraction;
    }
    // Refuses ".", "-" and "e5"; ".5" passes with whole 0 and fraction 1, "1." the other way
    // round.
    if (whole == 0 && fraction == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponent = countDigits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

template <typename T>
std::optional<T> convert(std::string_view text, auto... format) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format...);
    // A value out of range shows in error, leftover characters in end; the value counts only when
    // neither occurs.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
    if (!isDecimalSyntax(text)) return std::nullopt;
    return convert<double>(text, std::chars_format::general);
}

std::optional<int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || countDigits(digits, 0) != digits.size()) return std::nullopt;
    // The sign goes along with the digits, so the lowest value, -9223372036854775808, parses
    // although its magnitude alone would not fit.
    return convert<int64_t>(text, 10);
}

std::optional<uint64_t> parseHex(std::string_view text) {
    for (char c : text)
        if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    if (text.empty()) return std::nullopt;
    return convert<uint64_t>(text, 16);
}

}  // namespace platform::text
